// PNG files read in one decode (declared in PngReading.h): libpng decodes the file with the
// settings OpenCV 4.6's PNG decoder gives it (grfmt_png.cpp) and the type imread asks of it
// (loadsave.cpp); its errors and warnings come to us in place of standard error, so a damaged
// file is refused at the cost of the one decode.
#include "imaging/PngReading.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/ExifOrientation.h"
#include "imaging/PictureDamage.h"
#include "imaging/PictureSizes.h"

namespace {

// What libpng said while it read. Set from its handlers, which leave by a jump: nothing here
// may need a destructor run.
struct PngWords {
  std::FILE* file;
  bool ranOut;                 // the file ended where libpng wanted more
  char error[256];             // the error it stopped at
  char damage[256];            // the first warning that the image data is not the file's
};

PngWords* WordsOf(png_structp png) { return static_cast<PngWords*>(png_get_error_ptr(png)); }

void Copied(char* to, const char* text) {
  std::strncpy(to, text ? text : "", 255);
  to[255] = '\0';
}

[[noreturn]] void StopAtError(png_structp png, png_const_charp message) {
  PngWords* words = WordsOf(png);
  if (!words->error[0]) Copied(words->error, message);
  png_longjmp(png, 1);
}

// zlib's verdict on the image data after the last row (its check value) comes as a warning, with
// the chunk's name first; the others (profiles, text chunks' CRCs) leave the pixels as they are.
void HearWarning(png_structp png, png_const_charp message) {
  PngWords* words = WordsOf(png);
  if (!words->damage[0] && message && std::strncmp(message, "IDAT: ", 6) == 0) Copied(words->damage, message);
}

void ReadFromFile(png_structp png, png_bytep data, png_size_t length) {
  PngWords* words = static_cast<PngWords*>(png_get_io_ptr(png));
  if (std::fread(data, 1, length, words->file) != length) {
    words->ranOut = !std::ferror(words->file);
    png_error(png, "Read Error");
  }
}

// The type imread makes of the decoder's (loadsave.cpp).
int TypeImreadAsks(int decoderType, int flags) {
  if (flags == cv::IMREAD_UNCHANGED) return decoderType;
  const int depth = (flags & cv::IMREAD_ANYDEPTH) ? CV_MAT_DEPTH(decoderType) : CV_8U;
  const bool colour = (flags & cv::IMREAD_COLOR) != 0 || ((flags & cv::IMREAD_ANYCOLOR) && CV_MAT_CN(decoderType) > 1);
  return CV_MAKETYPE(depth, colour ? 3 : 1);
}

enum class Outcome { Read, Refused, LeftToImread };

// The decode, into *picture (which lives outside this frame: a jump leaves it as it was).
Outcome DecodePng(PngWords* words, int flags, cv::Mat* picture, int* orientation, std::string* refusal) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, words, StopAtError, HearWarning);
  if (!png) return Outcome::LeftToImread;
  png_infop info = png_create_info_struct(png), endInfo = png_create_info_struct(png);
  if (!info || !endInfo) {
    png_destroy_read_struct(&png, &info, &endInfo);
    return Outcome::LeftToImread;
  }
  std::vector<png_bytep>* rows = new std::vector<png_bytep>();  // freed on both ways out
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, &endInfo);
    delete rows;
    *picture = cv::Mat();
    return Outcome::Refused;
  }
  png_set_read_fn(png, words, ReadFromFile);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
  // The decoder's type (readHeader).
  int channels = 1;
  if (colourType == PNG_COLOR_TYPE_RGB || colourType == PNG_COLOR_TYPE_PALETTE) {
    png_bytep trans = nullptr;
    int transCount = 0;
    png_color_16p transValues = nullptr;
    png_get_tRNS(png, info, &trans, &transCount, &transValues);
    channels = transCount > 0 ? 4 : 3;
  } else if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA || colourType == PNG_COLOR_TYPE_RGB_ALPHA) {
    channels = 4;
  }
  const int type = TypeImreadAsks(CV_MAKETYPE(bitDepth == 16 ? CV_16U : CV_8U, channels), flags);
  if (!PictureWithinOpenCvLimits(width, height)) {
    png_destroy_read_struct(&png, &info, &endInfo);
    delete rows;
    *refusal = PictureTooLargeText(width, height);
    return Outcome::Refused;
  }
  try {
    picture->create(static_cast<int>(height), static_cast<int>(width), type);
  } catch (...) {
    png_destroy_read_struct(&png, &info, &endInfo);
    delete rows;
    throw;
  }
  // The transformations of readData.
  if (CV_MAT_DEPTH(type) == CV_8U && bitDepth == 16)
    png_set_strip_16(png);
  else
    png_set_swap(png);  // little-endian machines only are built for
  if (CV_MAT_CN(type) < 4)
    png_set_strip_alpha(png);
  else
    png_set_tRNS_to_alpha(png);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if ((colourType & PNG_COLOR_MASK_COLOR) == 0 && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  const bool colour = CV_MAT_CN(type) > 1;
  if ((colourType & PNG_COLOR_MASK_COLOR) && colour)
    png_set_bgr(png);
  else if (colour)
    png_set_gray_to_rgb(png);
  else
    png_set_rgb_to_gray(png, 1, 0.299, 0.587);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  rows->resize(height);
  for (png_uint_32 y = 0; y < height; ++y) (*rows)[y] = picture->ptr(static_cast<int>(y));
  png_read_image(png, rows->data());
  png_read_end(png, endInfo);
  png_uint_32 exifSize = 0;
  png_bytep exif = nullptr;
  if (png_get_valid(png, info, PNG_INFO_eXIf))
    png_get_eXIf_1(png, info, &exifSize, &exif);
  else if (png_get_valid(png, endInfo, PNG_INFO_eXIf))
    png_get_eXIf_1(png, endInfo, &exifSize, &exif);
  if (exif && exifSize > 0) *orientation = ExifOrientation(exif, exifSize);
  png_destroy_read_struct(&png, &info, &endInfo);
  delete rows;
  return Outcome::Read;
}

}  // namespace

cv::Mat ReadPngFile(const std::string& path, int flags, std::string* refusal) {
  refusal->clear();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return cv::Mat();
  PngWords words;
  std::memset(&words, 0, sizeof words);
  words.file = file;
  cv::Mat picture;
  int orientation = 0;
  const Outcome outcome = DecodePng(&words, flags, &picture, &orientation, refusal);
  std::fclose(file);
  if (outcome == Outcome::LeftToImread) return cv::imread(path, flags);
  if (outcome == Outcome::Refused) {
    if (refusal->empty())
      *refusal = words.ranOut ? CutShortPictureText("PNG") : UnreadablePictureText("PNG", DecoderReports(words.error));
    return cv::Mat();
  }
  if (words.damage[0]) {
    *refusal = DamagedPictureText("PNG", DecoderReports(words.damage));
    return cv::Mat();
  }
  if (flags != cv::IMREAD_UNCHANGED && (flags & cv::IMREAD_IGNORE_ORIENTATION) == 0)
    ApplyExifOrientation(orientation, &picture);
  return picture;
}
