// OpenCV's limits of the pictures it decodes (CV_IO_MAX_IMAGE_WIDTH, _HEIGHT and _PIXELS): past
// them imread throws before decoding, and our decoders refuse the picture saying so.
#pragma once

#include <cstdint>
#include <string>

inline bool PictureWithinOpenCvLimits(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= (1u << 20) && height <= (1u << 20) && width * height <= (uint64_t{1} << 30);
}

inline std::string PictureTooLargeText(uint64_t width, uint64_t height) {
  return "Its picture of " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels is larger than this program reads (at most 1,048,576 pixels each way and 1,073,741,824 in all).";
}

// Where a file's data is shorter than the least its declared picture takes (every pixel, row or
// block coded in the fewest bytes the format allows): the clause of a damaged picture's refusal,
// said before any room is made for the picture.
inline std::string PictureBeyondDataClause(uint64_t width, uint64_t height, uint64_t bytes) {
  return "its header declares a picture of " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels, more than its " + std::to_string(bytes) + " bytes of data can hold";
}
