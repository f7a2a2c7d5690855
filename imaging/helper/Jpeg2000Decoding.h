// JPEG 2000 decoded in the picture helper as OpenCV's imread decodes it (see Jpeg2000Decoding.cpp).
#pragma once

#include "imaging/PictureAnswer.h"

// The picture of the JPEG 2000 file (a JP2 box structure, or a bare codestream) at path as
// imread(path, flags) gives it (its pixels in room), or why there is none.
DecodedPicture DecodeJpeg2000(const char* path, bool jp2, int flags, unsigned char* (*room)(size_t));
