/*
 * Builds phase maps from picture files offline. Pictures are loaded as a numbered set: the object
 * steps, one colour picture and, optionally, the reference steps. They are checked for count, size
 * and type, flipped, smoothed and wrapped with an N-step method, and unwrapped when the settings
 * ask for it. All maps are built in local sets and only copied into the global phase maps at the
 * end, together with a generation increment. Each public entry catches exceptions from an inner
 * throwing version.
 */
#include "scan/OfflineScan.h"

#include <exception>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/seam/UserInterface.h"
#include "imaging/PictureFiles.h"
#include "imaging/ShortOfMemory.h"
#include "imaging/UnreadPictures.h"
#include "platform/ShellHelpers.h"
#include "scan/LiveScanning.h"
#include "scan/PhaseMaps.h"
#include "scan/PhaseWrapping.h"
#include "scan/ScanState.h"

const char* const kReferencePhaseDoneText =
    "Phase of Reference images have been wrapped and unwrapped successfully!";

// An optional hook for reading settings; when null, the settings come from the unwrap algorithm
// choice.
OfflineScanSettings (*gOfflineSettingsReader)() = nullptr;

std::string MissingPhaseImageText(const std::string& extension) {
  std::string sequence;
  // Lists five numbered names with the given extension, joined by spaces; pop_back removes the
  // trailing space.
  for (int i = 1000000; i <= 1000004; ++i) sequence += "_" + std::to_string(i) + extension + " ";
  sequence.pop_back();
  return "Ops! one of the phase images is missing! \n\nNote: the image sequence should be " + sequence + "...";
}

OfflineScanSettings OfflineSettingsFromUnwrapChoice() {
  const UnwrapAlgorithm& a = gUnwrapAlgorithm;
  OfflineScanSettings settings;
  // Unwrapping is on if any algorithm flag is set.
  settings.unwrap = a.qualityGuided || a.floodFill || a.multiLevel || a.linear;
  settings.method = SelectedUnwrapMethod();
  return settings;
}

OfflineScanSettings CurrentOfflineSettings(float modulationThreshold, float rangeThreshold) {
  OfflineScanSettings settings =
      gOfflineSettingsReader ? gOfflineSettingsReader() : OfflineSettingsFromUnwrapChoice();
  // The thresholds always override whatever the reader returned.
  settings.modulationThreshold = modulationThreshold;
  settings.rangeThreshold = rangeThreshold;
  return settings;
}

void PrepareOfflineConversion() {
  gScanState.convertOnIdle = 1;
  gScanState.convertWithoutReference = 0;
  gScanState.convertWithReference = 0;
  gScanState.virtualScannerRunning = 0;
  gSurfaceScanning = 0;
}

namespace {

// Only 3-, 4-, 5- and 7-step sets are accepted.
bool ValidStepCount(int steps) { return steps == 3 || steps == 4 || steps == 5 || steps == 7; }

cv::Mat Zeros(int rows, int cols, int type) { return cv::Mat::zeros(rows, cols, type); }

PhaseMapSet NewObjectSet(int rows, int cols) {
  PhaseMapSet s;
  // Only the object set carries a colour texture, stored as 3-channel float.
  s.texture = Zeros(rows, cols, CV_32FC3);
  s.phase = Zeros(rows, cols, CV_32FC1);
  s.validMask = Zeros(rows, cols, CV_8UC1);
  s.modulationMask = Zeros(rows, cols, CV_8UC1);
  s.markerMap = Zeros(rows, cols, CV_32FC1);
  return s;
}

PhaseMapSet NewPhaseAndMasks(int rows, int cols) {
  PhaseMapSet s;
  s.phase = Zeros(rows, cols, CV_32FC1);
  s.validMask = Zeros(rows, cols, CV_8UC1);
  s.modulationMask = Zeros(rows, cols, CV_8UC1);
  return s;
}

// The reference keeps markers too: a point needs both pixels unwrapped.
PhaseMapSet NewReferenceSet(int rows, int cols) {
  PhaseMapSet s = NewPhaseAndMasks(rows, cols);
  s.markerMap = Zeros(rows, cols, CV_32FC1);
  return s;
}

// The caller must keep first + count within the vector. An empty picture fails even when all sizes
// match.
bool SameSize(const std::vector<cv::Mat>& pictures, size_t first, size_t count) {
  for (size_t i = first; i < first + count; ++i)
    if (pictures[i].size() != pictures[first].size() || pictures[i].empty()) return false;
  return true;
}

bool LoadPictureSetOrThrow(const std::vector<std::string>& names, int colourIndex, std::vector<cv::Mat>& pictures) {
  // pictures is cleared at once and filled only by the swap after every file has loaded.
  pictures.clear();
  std::vector<cv::Mat> loaded;
  for (size_t i = 0; i < names.size(); ++i) {
    // Only the picture at colourIndex is read in colour; -1 reads them all as grayscale.
    const int flags = static_cast<int>(i) == colourIndex ? cv::IMREAD_COLOR : cv::IMREAD_GRAYSCALE;
    if (!PictureFileThere(names[i])) {
      ShowMessageBox(MissingPhaseImageText(SplitPath(names[i]).extension), "Error", MessageIcon::Error);
      return false;
    }
    std::string refusal;
    cv::Mat picture = ReadPictureFile(names[i], flags, &refusal);
    if (picture.empty()) {
      // A memory refusal gets its own report instead of the unreadable-picture message.
      if (IsShortOfMemoryRefusal(refusal))
        ReportShortOfMemory(kScanImagesMemory);
      else
        ShowMessageBox(UnreadPictureText("The phase image", names[i], refusal), "Error", MessageIcon::Error);
      return false;
    }
    if (!loaded.empty() && picture.size() != loaded[0].size()) {
      ShowMessageBox("The images of the set differ in size: " + names[i] + " has " + std::to_string(picture.cols) +
                         " x " + std::to_string(picture.rows) + " pixels, the first image " +
                         std::to_string(loaded[0].cols) + " x " + std::to_string(loaded[0].rows) + ".",
                     "Error", MessageIcon::Error);
      return false;
    }
    loaded.push_back(picture);
  }
  pictures.swap(loaded);
  return true;
}

}  // namespace

bool LoadPictureSet(const std::vector<std::string>& names, int colourIndex, std::vector<cv::Mat>& pictures) {
  try {
    return LoadPictureSetOrThrow(names, colourIndex, pictures);
  } catch (const std::exception& e) {
    pictures.clear();
    ReportStoppedRoad(e, kScanImagesMemory);
    return false;
  }
}

void SmoothPictureSet(std::vector<cv::Mat>& pictures, int gaussianSize) {
  // cv::GaussianBlur needs an odd kernel size, so even sizes and sizes of 1 or less leave the
  // pictures unsmoothed. Sigma 0 lets OpenCV derive it from the size.
  if (gaussianSize <= 1 || gaussianSize % 2 == 0) return;
  for (cv::Mat& p : pictures) cv::GaussianBlur(p, p, cv::Size(gaussianSize, gaussianSize), 0, 0);
}

std::string OfflineScanDoneText(int steps, bool withReference, UnwrapMethod method) {
  const std::string wrapped = "Phase has been wrapped using " + std::to_string(steps) + "-step";
  // The 3-step scan with reference words its last two methods in the singular.
  if (withReference && steps == 3 && method == UnwrapMethod::MultiLevel)
    return wrapped + " algorithm and unwrapped using Multi-level Quality Guided phase unwrapping algorithm!";
  if (withReference && steps == 3 && method == UnwrapMethod::Linear)
    return wrapped + " algorithm and unwrapped using Linear phase unwrapping algorithm!";
  const char* name = "quality guided";
  if (method == UnwrapMethod::FloodFill) name = "Flood-fill";
  if (method == UnwrapMethod::MultiLevel) name = "Multi-level Quality Guided";
  if (method == UnwrapMethod::Linear) name = "Linear";
  return wrapped + " and unwrapped using " + name + " phase unwrapping algorithms!";
}

namespace {

bool ScanFromPictureSetOrThrow(int steps, bool withReference, std::vector<cv::Mat>& pictures,
                               const OfflineScanSettings& settings) {
  // Example: 4 steps with reference give 9 pictures, with the object steps at 0–3, the colour
  // picture at 4 and the reference steps at 5–8.
  const size_t expected = static_cast<size_t>(withReference ? 2 * steps + 1 : steps + 1);
  if (!ValidStepCount(steps) || pictures.size() != expected) return false;
  if (!SameSize(pictures, 0, expected)) {
    ShowMessageBox("The images of the set differ in size.", "Error", MessageIcon::Error);
    return false;
  }
  for (size_t i = 0; i < expected; ++i) {
    // Only the colour picture at index steps is 3-channel; all others must be single-channel
    // 8-bit.
    const int wantedType = static_cast<int>(i) == steps ? CV_8UC3 : CV_8UC1;
    if (pictures[i].type() != wantedType) return false;
  }
  // The caller's pictures are flipped vertically in place.
  for (cv::Mat& p : pictures) cv::flip(p, p, 0);
  SmoothPictureSet(pictures, settings.gaussianSize);
  const int rows = pictures[0].rows, cols = pictures[0].cols;

  // Everything is made aside first, so a failure leaves the scan's maps as they were.
  PhaseMapSet object = NewObjectSet(rows, cols), display = NewPhaseAndMasks(rows, cols), reference;
  cv::Mat wrappedReference;
  if (withReference) {
    reference = NewReferenceSet(rows, cols);
    wrappedReference = Zeros(rows, cols, CV_32FC1);
  }
  const float m = settings.modulationThreshold, range = settings.rangeThreshold;
  // The object wrap also fills the texture from the colour picture and the display maps.
  if (!WrapPhaseSteps(steps, pictures.data(), &pictures[steps], object.phase, &object.texture, object.validMask,
                      object.modulationMask, &display.phase, &display.validMask, &display.modulationMask, m, range))
    return false;
  if (withReference &&
      !WrapPhaseSteps(steps, pictures.data() + steps + 1, nullptr, reference.phase, nullptr, reference.validMask,
                      reference.modulationMask, &wrappedReference, nullptr, nullptr, m, range))
    return false;
  bool unwrapped = false;
  if (settings.unwrap) {
    unwrapped = UnwrapPhaseMaps(settings.method, object, true);
    // The reference is unwrapped first in the expression, so it runs even when the object unwrap
    // failed.
    if (withReference) unwrapped = UnwrapPhaseMaps(settings.method, reference, true) && unwrapped;
  }

  // The globals are replaced only after every step above succeeded.
  ReleaseObjectPhaseMaps();
  ReleaseDisplayPhaseMaps();
  gObjectMaps = object;
  gDisplayMaps = display;
  if (withReference) {
    ReleaseReferencePhaseMaps();
    gReferenceMaps = reference;
    gWrappedReferencePhase = wrappedReference;
  }
  ++gPhaseMapsGeneration;
  gScanImageWidth = cols;
  gScanImageHeight = rows;
  // A failed unwrap still returns true; it only suppresses the done message.
  if (unwrapped) ShowMessageBox(OfflineScanDoneText(steps, withReference, settings.method), "Done");
  return true;
}

}  // namespace

bool ScanFromPictureSet(int steps, bool withReference, std::vector<cv::Mat>& pictures,
                        const OfflineScanSettings& settings) {
  // Short of memory anywhere in the scan (the pictures' smoothing, the maps, the unwrapping's
  // work), the scan's maps stay as they were: they are replaced only at its end.
  try {
    return ScanFromPictureSetOrThrow(steps, withReference, pictures, settings);
  } catch (const std::exception& e) {
    ReportStoppedRoad(e, kScanImagesMemory);
    return false;
  }
}

bool ScanFromImageFiles(int steps, bool withReference, const std::string& chosenPath,
                        const OfflineScanSettings& settings) {
  if (!ValidStepCount(steps)) return false;
  const std::vector<std::string> names = MakeNumberedFileNames(chosenPath, withReference ? 2 * steps + 1 : steps + 1);
  if (names.empty()) return false;
  std::vector<cv::Mat> pictures;
  // The colour picture sits at index steps of the numbered set.
  if (!LoadPictureSet(names, steps, pictures)) return false;
  return ScanFromPictureSet(steps, withReference, pictures, settings);
}

namespace {

bool LoadReferencePhaseOrThrow(int steps, std::vector<cv::Mat>& pictures, const OfflineScanSettings& settings) {
  // A reference set has exactly steps pictures and no colour picture.
  if (!ValidStepCount(steps) || pictures.size() != static_cast<size_t>(steps)) return false;
  if (!SameSize(pictures, 0, pictures.size())) {
    ShowMessageBox("The images of the set differ in size.", "Error", MessageIcon::Error);
    return false;
  }
  for (const cv::Mat& p : pictures)
    if (p.type() != CV_8UC1) return false;
  const int rows = pictures[0].rows, cols = pictures[0].cols;
  const cv::Mat& objectPhase = gObjectMaps.phase;
  // The size check applies only when an object scan already exists.
  if (!objectPhase.empty() && (objectPhase.rows != rows || objectPhase.cols != cols)) {
    ShowMessageBox("The reference images have " + std::to_string(cols) + " x " + std::to_string(rows) +
                       " pixels but the object scan has " + std::to_string(objectPhase.cols) + " x " +
                       std::to_string(objectPhase.rows) + ": a scan with reference needs images of one size.",
                   "Error", MessageIcon::Error);
    return false;
  }
  SmoothPictureSet(pictures, settings.gaussianSize);
  PhaseMapSet reference = NewReferenceSet(rows, cols);
  cv::Mat wrappedReference = Zeros(rows, cols, CV_32FC1);
  if (!WrapPhaseSteps(steps, pictures.data(), nullptr, reference.phase, nullptr, reference.validMask,
                      reference.modulationMask, &wrappedReference, nullptr, nullptr, settings.modulationThreshold,
                      settings.rangeThreshold))
    return false;
  // The unwrap runs only when the settings ask for it.
  const bool unwrapped = settings.unwrap && UnwrapPhaseMaps(settings.method, reference, true);
  ReleaseReferencePhaseMaps();
  gReferenceMaps = reference;
  gWrappedReferencePhase = wrappedReference;
  ++gPhaseMapsGeneration;
  if (unwrapped) ShowMessageBox(kReferencePhaseDoneText, "Done");
  return true;
}

}  // namespace

bool LoadReferencePhaseFromPictures(int steps, std::vector<cv::Mat>& pictures, const OfflineScanSettings& settings) {
  try {
    return LoadReferencePhaseOrThrow(steps, pictures, settings);
  } catch (const std::exception& e) {
    ReportStoppedRoad(e, kScanImagesMemory);
    return false;
  }
}

bool LoadReferencePhaseFromFiles(int steps, const std::string& chosenPath, const OfflineScanSettings& settings) {
  if (!ValidStepCount(steps)) return false;
  const std::vector<std::string> names = MakeNumberedFileNames(chosenPath, steps);
  if (names.empty()) return false;
  std::vector<cv::Mat> pictures;
  // -1 loads every picture as grayscale.
  if (!LoadPictureSet(names, -1, pictures)) return false;
  return LoadReferencePhaseFromPictures(steps, pictures, settings);
}
