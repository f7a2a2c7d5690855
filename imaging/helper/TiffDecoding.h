// TIFF decoded in the picture helper as OpenCV's imread decodes it, where that is as the file's
// writers show it (see TiffDecoding.cpp).
#pragma once

#include "imaging/PictureAnswer.h"

// The first picture of the TIFF at path as imread(path, flags) gives it, or as its writers show it
// where imread does not (the orientation left to the reader: turn, turnWhole; LogLuv read as float
// left in XYZ: fromXyz; its pixels in room), or why there is none (a form not read named).
DecodedPicture DecodeTiff(const char* path, int flags, unsigned char* (*room)(size_t));
