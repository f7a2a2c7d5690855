/*
 * Turns the phase maps into viewable pictures and writes them as a set. MakePhasePicture copies or
 * converts the chosen map, so normalising never changes the shared maps, then stretches its values
 * to 0 .. top and flips it. SavePhasePictures calls it for every picture with top 255, keeps those
 * that exist in two parallel lists of paths and 8-bit images, asks once about replacing files and
 * writes them in order.
 */
#include "scan/PhasePictures.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "app/seam/UserInterface.h"
#include "imaging/PictureFiles.h"
#include "platform/FileReplacement.h"
#include "scan/PhaseMaps.h"

namespace {

struct PictureRow {
  const char* suffix;
  const char* title;
};

// Indexed by the enum value, so the rows must stay in the order of PhasePicture.
const PictureRow kRows[kPhasePictureCount] = {
    {"_Color_Map", "Object Color Map"},
    {"_Wrapped_Object", "Object Wrapped Phase"},
    {"_Wrapped_Reference", "Reference Wrapped Phase"},
    {"_Unwrapped_Object", "Object Unwrapped Phase"},
    {"_Unwrapped_Reference", "Reference Unwrapped Phase"},
    {"_Phase_Depth", "Object Depth Map"},
};

const PictureRow& Row(PhasePicture which) { return kRows[static_cast<int>(which)]; }

// Prints the exception's text to standard output, shows the allocation error box, then ends the
// progress bar.
void ShowMemoryReport(const std::exception& e) {
  std::printf("%s\n", e.what());
  ShowMessageBox("Something went wrong (might be your computer RAM memory is not enough to process this operation).",
                 "Memory Allocation Error - #11", MessageIcon::Error);
  EndProgressBar();
}

}  // namespace

const char* PhasePictureSuffix(PhasePicture which) { return Row(which).suffix; }
const char* PhasePictureTitle(PhasePicture which) { return Row(which).title; }

bool MakePhasePicture(PhasePicture which, double top, cv::Mat& out) {
  cv::Mat picture;
  switch (which) {
    case PhasePicture::ColorMap:
      if (gObjectMaps.texture.empty()) return false;
      // The texture is stored red-green-blue; the swap gives OpenCV's blue-green-red channel
      // order.
      cv::cvtColor(gObjectMaps.texture, picture, cv::COLOR_RGB2BGR);
      break;
    case PhasePicture::WrappedObject:
      if (gDisplayMaps.phase.empty()) return false;
      picture = gDisplayMaps.phase.clone();
      break;
    case PhasePicture::WrappedReference:
      if (gWrappedReferencePhase.empty()) return false;
      picture = gWrappedReferencePhase.clone();
      break;
    case PhasePicture::UnwrappedObject:
      if (gObjectMaps.phase.empty()) return false;
      picture = gObjectMaps.phase.clone();
      break;
    case PhasePicture::UnwrappedReference:
      if (gReferenceMaps.phase.empty()) return false;
      picture = gReferenceMaps.phase.clone();
      break;
    case PhasePicture::Depth:
      // The depth is computed straight into the fresh local picture, so no clone is needed.
      if (!ComputeDepthMap(picture)) return false;
      break;
  }
  double low = 0.0, high = 0.0;
  // reshape(1) views the colour map as one channel, so minimum and maximum are taken over all
  // three channels together.
  cv::minMaxLoc(picture.reshape(1), &low, &high);
  // Example with top 255: low -2 and high 3 give scale 51, so -2 becomes 0, 0.5 becomes 127.5 and
  // 3 becomes 255; a constant map gets scale 0 and offset 0.
  const double scale = high > low ? top / (high - low) : 0.0;
  picture.convertTo(picture, CV_32F, scale, -low * scale);
  // Flip code 0 reverses the row order, putting row 0 at the bottom.
  cv::flip(picture, picture, 0);
  out = picture;
  return true;
}

int SavePhasePictures(const std::string& base, const std::string& extension) {
  // Every picture is made first: the question about files already there names just those
  // that will be written.
  std::vector<std::string> paths;
  std::vector<cv::Mat> pictures;
  try {
    for (int i = 0; i < kPhasePictureCount; ++i) {
      const PhasePicture which = static_cast<PhasePicture>(i);
      cv::Mat picture;
      if (!MakePhasePicture(which, 255.0, picture)) continue;
      // OpenCV 4 writes float pictures as float TIFFs or not at all: 8 bits, rounded.
      cv::Mat eightBit;
      // The conversion rounds to the nearest integer and clamps to 0 .. 255, which the 0 .. 255
      // normalisation already respects.
      picture.convertTo(eightBit, picture.channels() == 3 ? CV_8UC3 : CV_8UC1);
      paths.push_back(base + PhasePictureSuffix(which) + "." + extension);
      pictures.push_back(eightBit);
    }
  } catch (const std::exception& e) {
    // A failure while making the pictures writes nothing and reports zero files.
    ShowMemoryReport(e);
    return 0;
  }
  // Declining the replacement question writes none and returns 0, although every picture was
  // already made.
  if (!ConfirmReplacingAll(paths)) return 0;
  int written = 0;
  for (size_t i = 0; i < paths.size(); ++i) {
    try {
      if (!WritePictureReplacing(paths[i], pictures[i])) {
        // The set stops at the first picture not written: it and those after it are not saved.
        const std::vector<std::string> notSaved(paths.begin() + static_cast<long>(i), paths.end());
        ShowMessageBox(WithWriteFailureReason(SetNotSavedText(paths, notSaved)), "Error", MessageIcon::Error);
        // Files written before the failure stay on disk and are counted in the return value.
        return written;
      }
      ++written;
    } catch (const std::exception& e) {
      ShowMemoryReport(e);
      return written;
    }
  }
  if (!gDisplayMaps.phase.empty())
    ShowMessageBox("All Images have been saved at " + base, "Done", MessageIcon::Information);
  else
    ShowMessageBox("Ops! Wrapping or Unwrapping is required in order to save images!", "Error", MessageIcon::Error);
  return written;
}
