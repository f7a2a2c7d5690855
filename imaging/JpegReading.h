// JPEG files read in one decode, as cv::imread reads them, with the decoder heard as it reads (the
// picture reader's JPEG road; see ReadPictureFile in PictureFiles.h).
#pragma once

#include <string>

#include <opencv2/core/mat.hpp>

// Reads the JPEG at path as cv::imread(path, flags) reads it, pixel for pixel (OpenCV's decoder
// settings, its CMYK conversions and the EXIF orientation it applies), hearing libjpeg while it
// decodes. False where this is not done here: the file does not begin as a JPEG, flags ask for
// what imread alone does (reduced sizes, GDAL), or the picture is past OpenCV's size limits (imread
// throws for those). Otherwise *picture is imread's picture, or empty: with *refusal saying why
// where the file is cut short, is shorter than the least its frame's blocks take (found before
// any room is made), would take the decoder more memory than the file's size allows it, or the
// decoder reports damage (a warning, at which it stops, or an error it stops at that is no want of
// its own), or with *refusal empty where the decoder cannot read the file (a process or precision
// it has not, memory).
bool ReadJpegFile(const std::string& path, int flags, cv::Mat* picture, std::string* refusal);
