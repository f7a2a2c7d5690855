// The EXIF orientation as OpenCV's imread reads and applies it (exif.cpp, loadsave.cpp), for the
// decoders of our own that must give imread's picture: JPEG's APP1 segment and PNG's eXIf chunk.
#pragma once

#include <cstddef>

#include <opencv2/core/mat.hpp>

// The orientation of the EXIF data (a TIFF header and its first directory), 0 where it has none.
int ExifOrientation(const unsigned char* data, size_t size);

// The picture turned as imread turns it for an EXIF orientation.
void ApplyExifOrientation(int orientation, cv::Mat* picture);
