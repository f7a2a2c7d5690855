// PBM, PGM, PPM (text and binary) and PAM files read as netpbm and ImageMagick read them back
// (the picture reader's road for them; see ReadPictureFile in PictureFiles.h). OpenCV's decoder
// scales only the text forms to its depth: a binary file of a largest value other than 255 or
// 65535 came out as its raw values, near black.
#pragma once

#include <string>

#include <opencv2/core/mat.hpp>

// The picture of the PBM, PGM, PPM or PAM at path, in the type imread gives for flags (IMREAD_
// UNCHANGED, ANYDEPTH, ANYCOLOR and COLOR) of a decoder's type of 8 bits for a largest value up
// to 255 and 16 bits above it, each sample scaled to that depth as netpbm scales it (rounded);
// 8 bits asked of a 16-bit file are the high bytes. Grey, grey and alpha (given as BGRA, as the
// PNG reader gives it), RGB and RGB with alpha as BGR and BGRA; colour to grey as imread turns it.
// A PAM without a tuple type is OpenCV's own: its samples are in the order of the picture it
// wrote (blue first). Empty with *refusal saying why where the file ends before its picture
// (CutShortPictureText), its header cannot be read or names what is not read (a largest value of
// 0 or past 65,535, no pixels, a keyword PAM has not, a tuple type other than netpbm's grey and
// RGB ones), a binary sample is above the largest value, or text stands among a text file's
// numbers; and where the picture is larger than OpenCV reads. Nothing is made room for before the
// file is known to hold the whole picture. Values of a text file above its largest are taken as
// the largest (the damage check, PictureDamage.h, refuses them).
cv::Mat ReadPnmFile(const std::string& path, int flags, std::string* refusal);
