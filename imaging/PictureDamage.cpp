// Damage in picture files other than JPEG (declared in PictureDamage.h). Each check runs on a file
// OpenCV has read a picture from, and looks for what the decoder passed over: libtiff's reports
// while OpenCV reads (its handlers are global; a thread that reads listens to its own), OpenJPEG's
// warnings in a decode of our own (OpenCV keeps its codec's handlers to itself), zlib's check of
// the deflate data of PNG and TIFF (libpng reports a failed check as a warning after the last row,
// and libtiff stops inflating a strip once it has its rows), and the RLE data of BMP and the
// numbers of ASCII PNM against the picture's size (OpenCV's decoders stop at the last row).
#include "imaging/PictureDamage.h"

#include <opencv2/imgcodecs.hpp>

#include <openjpeg.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace {

// ---- What a file begins with

enum class Kind { Other, Tiff, Jp2, J2k, Bmp, AsciiPnm };

Kind KindOf(const std::string& path) {
  unsigned char head[12] = {};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return Kind::Other;
  const size_t read = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  auto begins = [&](const char* bytes, size_t size) { return read >= size && std::memcmp(head, bytes, size) == 0; };
  if (begins("II*\0", 4) || begins("MM\0*", 4) || begins("II+\0", 4) || begins("MM\0+", 4)) return Kind::Tiff;
  if (begins("\0\0\0\x0cjP  \r\n\x87\n", 12)) return Kind::Jp2;
  if (begins("\xFF\x4F\xFF\x51", 4)) return Kind::J2k;
  if (begins("BM", 2)) return Kind::Bmp;
  if (read >= 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '3') return Kind::AsciiPnm;
  return Kind::Other;
}

unsigned long long FileSize(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return 0;
  const bool ended = std::fseek(file, 0, SEEK_END) == 0;
  const long size = ended ? std::ftell(file) : -1;
  std::fclose(file);
  return size > 0 ? static_cast<unsigned long long>(size) : 0;
}

std::string WholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A count with its thousands marked: 57,600.
std::string Counted(unsigned long long count) {
  std::string digits = std::to_string(count);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

// ---- libtiff heard

// The first report of damage libtiff made on this thread since listening began.
thread_local bool tiffListening = false;
thread_local std::string tiffHeard;
thread_local std::string tiffPath;  // the file read: libtiff names some reports by it, the message names it already

TIFFErrorHandlerExt previousTiffError = nullptr, previousTiffWarning = nullptr;

std::string Formatted(const char* module, const char* format, va_list arguments) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, arguments);
  return module && module[0] && tiffPath != module ? std::string(module) + ": " + text : std::string(text);
}

// A warning of a codec's decoding (PackBits discarding bytes, libjpeg's "Corrupt JPEG data") is
// damage; the directory's warnings (unknown tags and the like) are not, nor libjpeg's two that
// change no pixel.
bool TiffWarningIsDamage(const char* module, const std::string& text) {
  if (!module) return false;
  if (std::strcmp(module, "JPEGLib") == 0)
    return text.find("Unsupported JFIF revision") == std::string::npos &&
           text.find("Invalid SOS parameters for sequential JPEG") == std::string::npos;
  return std::strstr(module, "Decode") != nullptr;
}

void HearTiffError(thandle_t handle, const char* module, const char* format, va_list arguments) {
  if (tiffListening && tiffHeard.empty()) {
    va_list copy;
    va_copy(copy, arguments);
    tiffHeard = Formatted(module, format, copy);
    va_end(copy);
  }
  if (previousTiffError) previousTiffError(handle, module, format, arguments);
}

void HearTiffWarning(thandle_t handle, const char* module, const char* format, va_list arguments) {
  if (tiffListening && tiffHeard.empty()) {
    va_list copy;
    va_copy(copy, arguments);
    const std::string text = Formatted(module, format, copy);
    va_end(copy);
    if (TiffWarningIsDamage(module, text)) tiffHeard = text;
  }
  if (previousTiffWarning) previousTiffWarning(handle, module, format, arguments);
}

// Beside OpenCV's own handlers (set with the handlers without Ext, which libtiff calls as well).
void ListenToLibtiff() {
  static std::once_flag once;
  std::call_once(once, [] {
    previousTiffError = TIFFSetErrorHandlerExt(HearTiffError);
    previousTiffWarning = TIFFSetWarningHandlerExt(HearTiffWarning);
  });
}

// ---- zlib's check of deflate data

// zlib's words where the deflate stream fed by next (false at the end of the data; it fills the
// bytes and their count) fails: an invalid code, or a check value that does not fit. Empty where
// the stream is whole, or the data ends before the stream does (the decoder reports that itself).
template <typename NextData>
std::string InflateFailure(NextData next) {
  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  if (inflateInit(&stream) != Z_OK) return std::string();
  std::vector<unsigned char> scratch(1 << 16);
  const unsigned char* data = nullptr;
  size_t size = 0;
  std::string failure;
  for (;;) {
    if (stream.avail_in == 0) {
      if (!next(&data, &size)) break;
      stream.next_in = const_cast<Bytef*>(data);
      stream.avail_in = static_cast<uInt>(size);
      continue;
    }
    stream.next_out = scratch.data();
    stream.avail_out = static_cast<uInt>(scratch.size());
    const int result = inflate(&stream, Z_NO_FLUSH);
    if (result == Z_STREAM_END) break;
    if (result == Z_DATA_ERROR || result == Z_NEED_DICT) {
      failure = stream.msg ? stream.msg : "invalid data";
      break;
    }
    if (result != Z_OK && result != Z_BUF_ERROR) break;
  }
  inflateEnd(&stream);
  return failure;
}

// The deflate data of each strip or tile of a deflate TIFF's first picture, inflated to its end.
std::string DeflateTiffDamage(const std::string& path) {
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return std::string();
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
  std::string found;
  if (compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE) {
    const bool tiled = TIFFIsTiled(tiff) != 0;
    const uint32_t count = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    const unsigned long long fileSize = FileSize(path);
    std::vector<unsigned char> raw;
    for (uint32_t i = 0; i < count && found.empty(); ++i) {
      const uint64_t size = TIFFGetStrileByteCount(tiff, i);
      if (size == 0 || size > fileSize) continue;  // none, or past the file: libtiff reports it
      raw.resize(static_cast<size_t>(size));
      const tmsize_t read = tiled ? TIFFReadRawTile(tiff, i, raw.data(), static_cast<tmsize_t>(size))
                                  : TIFFReadRawStrip(tiff, i, raw.data(), static_cast<tmsize_t>(size));
      if (read <= 0) continue;
      bool given = false;
      const std::string failure = InflateFailure([&](const unsigned char** data, size_t* bytes) {
        if (given) return false;
        given = true;
        *data = raw.data();
        *bytes = static_cast<size_t>(read);
        return true;
      });
      if (!failure.empty())
        found = "the compressed data of its " + std::string(tiled ? "tile " : "strip ") + std::to_string(i + 1) +
                " fails zlib's check (\"" + failure + "\")";
    }
  }
  TIFFClose(tiff);
  return found;
}

// ---- JPEG 2000

void HearOpenJpeg(const char* message, void* heard) {
  std::string* words = static_cast<std::string*>(heard);
  if (!words->empty()) return;
  *words = message;
  while (!words->empty() && (words->back() == '\n' || words->back() == ' ')) words->pop_back();
}

// OpenJPEG's first warning or error in a decode of the codestream as OpenCV decodes it (its header,
// then the picture).
std::string Jpeg2000Damage(const std::string& path, bool jp2) {
  opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE);
  if (!stream) return std::string();
  opj_codec_t* codec = opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  std::string heard;
  opj_image_t* image = nullptr;
  if (codec) {
    opj_set_warning_handler(codec, HearOpenJpeg, &heard);
    opj_set_error_handler(codec, HearOpenJpeg, &heard);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (opj_setup_decoder(codec, &parameters) && opj_read_header(stream, codec, &image))
      opj_decode(codec, stream, image);
  }
  if (image) opj_image_destroy(image);
  if (codec) opj_destroy_codec(codec);
  opj_stream_destroy(stream);
  return heard.empty() ? std::string() : DecoderReports(heard);
}

// ---- BMP

uint32_t LittleEndian(const std::string& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
  return value;
}

// The RLE data of an RLE8 or RLE4 BMP walked over its picture: each run and absolute stretch
// within its row (a row filled to its end goes on to the next, as OpenCV's decoder goes on), each
// end of line and move within the picture, up to its end-of-bitmap code. OpenCV stops at the last
// row, or at a run past its row, and fills what it did not reach.
std::string BmpDamage(const std::string& path) {
  const std::string bmp = WholeFile(path);
  if (bmp.size() < 54 || LittleEndian(bmp, 14, 4) < 40) return std::string();
  const uint32_t offset = LittleEndian(bmp, 10, 4);
  const int32_t width = static_cast<int32_t>(LittleEndian(bmp, 18, 4)), height = static_cast<int32_t>(LittleEndian(bmp, 22, 4));
  const uint32_t bits = LittleEndian(bmp, 28, 2), compression = LittleEndian(bmp, 30, 4);
  if (!((bits == 8 && compression == 1) || (bits == 4 && compression == 2)) || width <= 0 || height <= 0 ||
      offset >= bmp.size())
    return std::string();
  const char* const pastTheLastRow = "its RLE data runs past the last row of the picture";
  const char* const pastARow = "its RLE data runs past the end of a row of the picture";
  long long x = 0, y = 0;  // y counts rows from the bottom
  // Where pixels are written next: a row filled to its end goes on to the next.
  auto placed = [&](long long count) -> const char* {
    if (x == width && count > 0) x = 0, ++y;
    if (y >= height) return pastTheLastRow;
    if (x + count > width) return pastARow;
    x += count;
    return nullptr;
  };
  size_t at = offset;
  for (;;) {
    if (at + 2 > bmp.size()) return "its RLE data ends before its end-of-bitmap code";
    const unsigned count = static_cast<unsigned char>(bmp[at]), code = static_cast<unsigned char>(bmp[at + 1]);
    at += 2;
    const char* wrong = nullptr;
    if (count > 0) {
      wrong = placed(count);
    } else if (code == 0) {  // end of line
      if (y >= height) wrong = pastTheLastRow;
      x = 0, ++y;
    } else if (code == 1) {  // end of bitmap
      return std::string();
    } else if (code == 2) {  // a move right and up
      if (at + 2 > bmp.size()) return "its RLE data ends before its end-of-bitmap code";
      x += static_cast<unsigned char>(bmp[at]);
      y += static_cast<unsigned char>(bmp[at + 1]);
      at += 2;
      if (x > width) wrong = pastARow;
      if (y > height || (y == height && x > 0)) wrong = pastTheLastRow;
    } else {  // an absolute stretch, padded to a whole word
      size_t bytes = bits == 8 ? code : (code + 1) / 2;
      bytes += bytes % 2;
      if (at + bytes > bmp.size()) return "its RLE data ends before its end-of-bitmap code";
      at += bytes;
      wrong = placed(code);
    }
    if (wrong) return wrong;
  }
}

// ---- ASCII PNM

// The numbers of an ASCII PBM, PGM or PPM read as OpenCV reads them (white space and comments
// between them; in PBM each digit a number), counted against the picture's and each held against
// its largest value. Fewer, or other text among them, OpenCV reads as no picture.
std::string AsciiPnmDamage(const std::string& path, std::string* format) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::string();
  std::vector<unsigned char> block(1 << 16);
  size_t at = 0, end = 0;
  auto peek = [&]() -> int {
    if (at == end) {
      end = std::fread(block.data(), 1, block.size(), file);
      at = 0;
      if (end == 0) return EOF;
    }
    return block[at];
  };
  auto next = [&]() -> int {
    const int c = peek();
    if (c != EOF) ++at;
    return c;
  };
  // The next number, past white space and comments; -1 at the end, -2 at other text.
  auto number = [&](bool oneDigit) -> long long {
    int c = next();
    for (;;) {
      if (c == '#') {
        while (c != '\n' && c != '\r' && c != EOF) c = next();
      } else if (c != EOF && std::isspace(c)) {
        c = next();
      } else {
        break;
      }
    }
    if (c == EOF) return -1;
    if (!std::isdigit(c)) return -2;
    long long value = c - '0';
    while (!oneDigit && peek() != EOF && std::isdigit(peek())) {
      value = value * 10 + (next() - '0');
      if (value > 1000000000LL) return -2;
    }
    return value;
  };
  next();
  const int type = next() - '0';
  const long long width = number(false), height = number(false), largest = type == 1 ? 1 : number(false);
  std::string found;
  if (width > 0 && height > 0 && largest > 0) {
    const int channels = type == 3 ? 3 : 1;
    const unsigned long long expected = static_cast<unsigned long long>(width) * height * channels;
    *format = type == 1 ? "PBM" : type == 2 ? "PGM" : "PPM";
    unsigned long long counted = 0;
    for (;;) {
      const long long value = number(type == 1);
      if (value == -1) break;
      if (value == -2 || counted == expected) {
        found = "it holds more than the " + Counted(expected) + " numbers of its picture (" + std::to_string(width) +
                " x " + std::to_string(height) + " pixels of " + std::to_string(channels) +
                (channels == 1 ? " channel)" : " channels)");
        break;
      }
      if (value > largest) {
        found = "it holds a value of " + std::to_string(value) + " where its largest is " + std::to_string(largest);
        break;
      }
      ++counted;
    }
  }
  std::fclose(file);
  return found;
}

}  // namespace

std::string DamagedPictureText(const std::string& format, const std::string& found) {
  return "This " + format + " file is damaged: " + found + ", so the picture read from it may not be the one that was saved.";
}

std::string UnreadablePictureText(const std::string& format, const std::string& why) {
  return "This " + format + " file cannot be read: " + why + ".";
}

std::string CutShortPictureText(const std::string& format) {
  return "This " + format + " file is cut short: it ends before the end of its picture, so part of the picture is "
         "missing. It may not have been copied, downloaded or saved whole.";
}

std::string DecoderReports(const std::string& says) { return "its decoder reports \"" + says + "\""; }

cv::Mat ReadPictureCheckingDamage(const std::string& path, int flags, std::string* refusal) {
  refusal->clear();
  const Kind kind = KindOf(path);
  cv::Mat picture;
  if (kind == Kind::Tiff) {
    ListenToLibtiff();
    tiffHeard.clear();
    tiffPath = path;
    tiffListening = true;
    try {
      picture = cv::imread(path, flags);
    } catch (...) {
      tiffListening = false;
      throw;
    }
    tiffListening = false;
  } else {
    picture = cv::imread(path, flags);
  }
  if (picture.empty()) return picture;
  std::string format, found;
  switch (kind) {
    case Kind::Tiff:
      format = "TIFF";
      found = tiffHeard.empty() ? DeflateTiffDamage(path) : DecoderReports(tiffHeard);
      break;
    case Kind::Jp2:
    case Kind::J2k:
      format = "JPEG 2000";
      found = Jpeg2000Damage(path, kind == Kind::Jp2);
      break;
    case Kind::Bmp:
      format = "BMP";
      found = BmpDamage(path);
      break;
    case Kind::AsciiPnm:
      found = AsciiPnmDamage(path, &format);
      break;
    case Kind::Other:
      break;
  }
  if (found.empty()) return picture;
  *refusal = DamagedPictureText(format, found);
  return cv::Mat();
}
