// TIFF and JPEG 2000 pictures decoded in the helper executable "orvane-picture-helper" (see
// imaging/helper/): libtiff and OpenJPEG end the process on a failed assertion, so they run in a
// process of their own, started directly (posix_spawn) under a memory limit, which stays and reads
// picture after picture, each under a time limit. Its answer comes through a memory file, mapped as
// the picture. A crash, abort or limit there is a refusal here with a reason, and the next picture
// starts a helper anew.
#pragma once

#include <string>

#include <opencv2/core/mat.hpp>

#include "imaging/PictureKinds.h"

// Where the helper is: empty = "orvane-picture-helper" next to the running executable (tests and
// benchmarks set the path their build made).
extern std::string gPictureHelperPath;

// True: the decoders run in this process instead (the decoders' own tests, the fuzz target).
extern bool gPicturesDecodedInProcess;

// The time a picture may take in the helper, in seconds; 0: a minute and a second a megabyte of
// file (tests set less).
extern double gPictureSeconds;

// The picture of the TIFF or JPEG 2000 file (kind) at path as cv::imread(path, flags) reads it,
// decoded in the helper: empty with *refusal saying why where the helper found damage (its
// decoder's reports, the deflate data's check), could not read it (the decoder's words, or that the
// file is cut short), or ended on it (or the system ended it). Readers on several threads take
// turns. A 16-bit, 32-bit or 64-bit TIFF stored plane by plane, which
// imread reads with other pixels, is read as it is stored.
cv::Mat ReadPictureInHelper(const std::string& path, PictureKind kind, int flags, std::string* refusal);
