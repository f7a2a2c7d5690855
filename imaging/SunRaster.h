// Sun rasters OpenCV's decoder reads no picture from, read as their writers read them back: those
// in RGB order (type 3, as ImageMagick writes them) and RLE ones (type 2, as ffmpeg writes them;
// OpenCV reads none of 24 bits, nor ffmpeg's of 8 and 1). Each is handed to OpenCV as its standard twin (type 1, BGR order, uncompressed), so
// that every flag gives what imread gives for that twin. A 32-bit one opened as it is keeps the
// alpha its first bytes hold (ImageMagick's).
#pragma once

#include <string>

#include <opencv2/core/mat.hpp>

// cv::imread(path, flags) of a Sun raster, those forms read through their twins; *refusal says
// (DamagedPictureText) where the data ends before the picture does, found before any room is made
// where the data is shorter than the least its declared picture takes.
cv::Mat ReadSunRaster(const std::string& path, int flags, std::string* refusal);
