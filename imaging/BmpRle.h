// RLE8 and RLE4 BMPs decoded by our own code: OpenCV's decoder shifts the rows of files whose runs
// pass a row's end (ImageMagick pads every row to a multiple of 4 pixels so) and fills what it did
// not reach without a word.
#pragma once

#include <string>

#include <opencv2/core/mat.hpp>

// False where the file at path is not an RLE8 or RLE4 BMP of a picture within OpenCV's size
// limits: the caller reads it as any other file. Otherwise true, with *picture as cv::imdecode
// gives the same picture stored uncompressed with these flags, and *found empty; or *picture empty
// and *found saying, as a clause, why the data is not the picture's (it runs past the last row, a
// move leaves the picture, it ends before the picture does, or its length is not the one the
// headers give), found by a walk of the codes before room is made for the picture.
// As the writers read their files back: a run past a row's end is cut at the end; a run that
// begins at the end of a full row followed by the end of the line (or of the bitmap, on the last
// row) is that row's padding; any other begins the next row (a writer that ends no lines); pixels
// no code reaches are index 0; data after the end-of-bitmap code is not read, and where that code
// is missing the data may end once every row has ended.
bool ReadRleBmp(const std::string& path, int flags, cv::Mat* picture, std::string* found);
