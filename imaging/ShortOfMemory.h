// Pictures, and the maps and textures made of them, when memory runs out. OpenCV says so with a
// cv::Exception of code cv::Error::StsNoMem, the standard library with std::bad_alloc; either is
// told in the out-of-memory family's words, never as a file that is not a picture, and the
// program goes on. Core: OpenCV and the seam only.
#pragma once

#include <exception>
#include <string>

// The family's numbers of the arrays the picture roads make.
constexpr int kWorkArraysMemory = 6;    // a command's work arrays
constexpr int kImageTextureMemory = 7;  // an opened picture and its texture
constexpr int kScanImagesMemory = 10;   // the scanner's pictures and phase maps

// Whether failure is a failed allocation.
bool IsShortOfMemory(const std::exception& failure);

// The refusal the picture reader gives for a picture there was not enough memory to read.
extern const char* const kPictureShortOfMemoryText;
bool IsShortOfMemoryRefusal(const std::string& refusal);

// "Your computer RAM memory is not enough to process this operation." under "Memory Allocation
// Error - #number", the progress bar ended; the program goes on.
void ReportShortOfMemory(int number);

// What a road says of an exception that stopped it, the state it had kept as it was: a failed
// allocation as ReportShortOfMemory(number), anything else as the family's #11 ("Something went
// wrong (might be ...)"), its text printed first.
void ReportStoppedRoad(const std::exception& failure, int number);
