// Pictures read from files, every reader through one road, and pictures written to files:
// encoded in memory by OpenCV (where an encoder writes only to a file, through a file in a
// private folder, checked to decode whole), and written with every write and the close checked (OpenCV's own file
// writers do not report a failed write for several formats, and leave a cut file).
#pragma once

#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

// Encodes picture in the format of path's extension and writes it there; false when the
// picture cannot be encoded or the file not written (the library's refusal or the error is
// noted for the message, see WriteFailureReason). A picture a format cannot hold is converted
// first, so that it reads back as the view shows it: a depth the format has not to 8 bits as
// the view maps it (16 bits scaled, float 0..1 onto 0..255), a colour one to grey for PGM, any to
// grey and then dithered black and white for PBM, a grey one to colour for PPM, and alpha dropped
// where the format has none; a colour TIFF (whose encoder takes 8 and 16 bits and float) of signed
// 16 bits gets them from the middle of unsigned ones, of double float, and of other depths 8 bits
// as the view maps them. A picture of other than 1, 3 or 4 channels, one larger than its format's
// library writes (JPEG 65,500 pixels each way, PNG 1,000,000), or one the library refuses, is not
// written and the reason is noted in the program's words. An extension OpenCV cannot write
// throws cv::Exception, as imwrite does.
// params as imwrite takes them (quality and the like).
bool WritePictureFile(const char* path, const cv::Mat& picture, const std::vector<int>& params = {});

// The picture of a file as cv::imread(path, flags) reads it (empty when it cannot be read;
// OpenCV's exceptions pass through, but for a failed allocation: a picture there is not memory
// enough for is refused as such, kPictureShortOfMemoryText of ShortOfMemory.h). Only a file whose first bytes are those of a kind the program
// reads (PictureKinds.h) is handed to a decoder; one of another kind OpenCV reads is refused naming
// what it holds. A grey Sun raster without a colour map (of 8 bits, as
// WritePictureFile writes a grey picture, or fewer), which OpenCV reads as all black unless
// asked for colour, comes back with its grey values. A JPEG is decoded here, with libjpeg as OpenCV
// decodes it, pixel for pixel (see JpegReading.h), a PNG with libpng (PngReading.h), a TIFF or JPEG
// 2000 in the picture helper (PictureHelper.h), an RLE BMP as its writers read it back, given as
// imread gives the same picture uncompressed (see BmpRle.h), a PBM, PGM, PPM or PAM as netpbm reads
// it back, scaled to 8 or 16 bits (PnmReading.h). A picture that OpenCV would read as a whole
// one though the file does not hold one whole and clean is not read (empty), and *refusal (where
// given) says why: a JPEG that ends before its picture does (cut short: no end-of-image marker
// after its scans, or the decoder's "Premature end of JPEG file"), which the decoder fills out
// with grey, kJpegCutShortText; one the decoder warns of ("Corrupt JPEG data: ..." and the like;
// an unknown JFIF revision, unused scan parameters, fill before a marker where writers put it and
// bytes a metadata segment's count leaves out, which change no pixel, excepted) or stops at for
// damage, DamagedJpegText of its first such warning or of the error; a picture of another kind whose
// decoder reports damage or whose data fails a check (see PictureDamage.h), the words of that.
// *refusal is emptied otherwise; a file the decoder cannot read is refused in its words where it
// gives some (PNG, TIFF, JPEG 2000, RLE BMP), or as cut short.
cv::Mat ReadPictureFile(const std::string& path, int flags, std::string* refusal = nullptr);

extern const char* const kJpegCutShortText;

// The refusal of a JPEG the decoder finds damaged, quoting what it says.
std::string DamagedJpegText(const std::string& decoderSays);

// WritePictureFile through WriteReplacing: the old file at path stays whole unless the new one
// is written; false also for an extension OpenCV cannot write (WriteFailureReason then empty).
bool WritePictureReplacing(const std::string& path, const cv::Mat& picture, const std::vector<int>& params = {});
