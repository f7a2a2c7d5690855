// Uncompressed BMPs whose headers OpenCV's decoder reads otherwise than their writers read them
// back: an OS/2 BMP (its 12-byte header, ImageMagick's BMP2) in colour, which OpenCV gives as grey
// where the flags leave it the choice, and a 32-bit BMP without an alpha mask whose fourth bytes
// hold alpha (ffmpeg's bgra, OpenCV's own), which OpenCV drops. RLE BMPs are BmpRle's.
#pragma once

#include <string>

#include <opencv2/core/mat.hpp>

// cv::imread(path, flags) of a BMP, with those two read as their writers read them: the OS/2 one
// in colour, the 32-bit one opened as it is (flags below 0) with its alpha where its fourth bytes
// are not all 0 or all 255 (a pad byte left 0, or opaque).
cv::Mat ReadBmpAsWritersReadIt(const std::string& path, int flags);

// Whether the uncompressed BMP at path ends before the rows its header declares (its last row's
// padding may be left out): told before any room is made for the picture.
bool BmpEndsBeforeItsRows(const std::string& path);

// The flags of a colour reading of what flags would read as the decoder gives it (IMREAD_UNCHANGED,
// IMREAD_ANYCOLOR), depth and reduction kept.
int ColourFlags(int flags);

// picture (8-bit BGR) with alpha as its fourth channel, where alpha (8-bit, one channel, the same
// size) holds any value other than one 0 or 255 throughout; otherwise picture.
cv::Mat WithAlphaIfHeld(const cv::Mat& picture, const cv::Mat& alpha);
