// Damage in PNM pictures, which OpenCV reads as pictures without a word: their ASCII data is
// checked here against the picture's size (RLE BMPs are decoded by our own code, BmpRle.h). What no
// format holds a check for (uncompressed and binary data) is not found. And the words every
// picture decoder's refusals are made of.
#pragma once

#include <string>

#include <opencv2/core/mat.hpp>

// The picture of a BMP or PNM (PAM too) as cv::imread(path, flags) reads it (OpenCV's exceptions
// pass through; a PNM as netpbm reads it, ReadPnmFile), with *refusal saying why the picture it
// read is not the file's: DamagedPictureText of what the decoder reported or the check found.
// *refusal is empty where nothing was found, and where imread read nothing (an RLE BMP whose
// data, or a PNM whose header or length, says why excepted).
cv::Mat ReadPictureCheckingDamage(const std::string& path, int flags, std::string* refusal);

// The refusal of a picture file found damaged: the format's name and what was found, a clause.
std::string DamagedPictureText(const std::string& format, const std::string& found);

// The refusal of a picture file its decoder cannot read at all, with why (a clause).
std::string UnreadablePictureText(const std::string& format, const std::string& why);

// The refusal of a picture file that ends before its picture does.
std::string CutShortPictureText(const std::string& format);

// The clause of a decoder's own words: its decoder reports "...".
std::string DecoderReports(const std::string& says);
