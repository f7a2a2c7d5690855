/*
 * Recognises running short of memory and tells the user so. A std::bad_alloc, or an OpenCV
 * exception coded StsNoMem, counts as short of memory; a picture refusal counts only when its text
 * is exactly kPictureShortOfMemoryText. Each report shows an error box, then ends the progress
 * bar.
 */
#include "imaging/ShortOfMemory.h"

#include <cstdio>
#include <new>

#include <opencv2/core.hpp>

#include "app/seam/UserInterface.h"

const char* const kPictureShortOfMemoryText =
    "Your computer RAM memory is not enough to read this picture: the file itself may be sound.";

bool IsShortOfMemory(const std::exception& failure) {
  if (dynamic_cast<const std::bad_alloc*>(&failure)) return true;
  const auto* library = dynamic_cast<const cv::Exception*>(&failure);
  return library && library->code == cv::Error::StsNoMem;
}

// Compares content, not the pointer, so a copied refusal string still matches.
bool IsShortOfMemoryRefusal(const std::string& refusal) { return refusal == kPictureShortOfMemoryText; }

void ReportShortOfMemory(int number) {
  ShowMessageBox("Your computer RAM memory is not enough to process this operation.",
                 "Memory Allocation Error - #" + std::to_string(number), MessageIcon::Error);
  EndProgressBar();
}

void ReportStoppedRoad(const std::exception& failure, int number) {
  if (IsShortOfMemory(failure)) {
    ReportShortOfMemory(number);
    return;
  }
  // Any other failure's text goes to standard output first, flushed before the box blocks.
  std::printf("%s\n", failure.what());
  std::fflush(stdout);
  ShowMessageBox("Something went wrong (might be your computer RAM memory is not enough to process this operation).",
                 "Memory Allocation Error - #11", MessageIcon::Error);
  EndProgressBar();
}
