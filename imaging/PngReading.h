// PNG files read in one decode, as cv::imread reads them, with libpng heard as it reads (the
// picture reader's PNG road; see ReadPictureFile in PictureFiles.h).
#pragma once

#include <string>

#include <opencv2/core/mat.hpp>

// Reads the PNG at path as cv::imread(path, flags) reads it, pixel for pixel (OpenCV's settings of
// libpng, its row layout and the EXIF orientation it applies), hearing libpng while it decodes.
// Empty with *refusal saying why where the file is cut short, libpng stops at an error, or zlib's
// check of the image data fails after the last row (which libpng says only as a warning); a file
// that does not begin as a PNG gives an empty picture and an empty *refusal. A picture past
// OpenCV's size limits is refused saying so, where imread throws.
cv::Mat ReadPngFile(const std::string& path, int flags, std::string* refusal);
