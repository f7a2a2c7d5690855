// Damage in picture files other than JPEG (declared in PictureDamage.h). Each check runs on a file
// OpenCV has read a picture from, and looks for what the decoder passed over: libtiff's reports
// while OpenCV reads (its handlers are global; a thread that reads listens to its own), OpenJPEG's
// warnings in a decode of our own (OpenCV keeps its codec's handlers to itself), zlib's check of
// the deflate data of PNG and TIFF (libpng reports a failed check as a warning after the last row,
// and libtiff stops inflating a strip once it has its rows), and the numbers of ASCII PNM against
// the picture's size (OpenCV's decoder stops at the last row). RLE BMPs are decoded by our own
// code (BmpRle.h), which tells what leaves the picture.
#include "imaging/PictureDamage.h"

#include "imaging/BmpRle.h"

#include <opencv2/imgcodecs.hpp>

#include <openjpeg.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// ---- What a file begins with

enum class Kind { Other, Tiff, Jp2, J2k, Bmp, AsciiPnm, Png };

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
  if (begins("\x89PNG\r\n\x1a\n", 8)) return Kind::Png;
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

// ---- PNG

uint32_t BigEndian32(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

// The image data of the IDAT chunks, inflated to the end of its stream, in libpng's words.
std::string PngDamage(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::string();
  std::fseek(file, 8, SEEK_SET);
  std::vector<unsigned char> block(1 << 16);
  uint32_t leftInChunk = 0;
  bool ended = false;
  const std::string failure = InflateFailure([&](const unsigned char** data, size_t* size) {
    while (leftInChunk == 0) {
      if (ended) return false;
      unsigned char head[8];
      if (std::fread(head, 1, 8, file) != 8) return false;
      const uint32_t length = BigEndian32(head);
      if (std::memcmp(head + 4, "IDAT", 4) == 0) {
        leftInChunk = length;
        if (length == 0 && std::fseek(file, 4, SEEK_CUR) != 0) return false;
      } else if (std::memcmp(head + 4, "IEND", 4) == 0) {
        ended = true;
      } else if (std::fseek(file, static_cast<long>(length) + 4, SEEK_CUR) != 0) {
        return false;
      }
    }
    const size_t wanted = std::min<size_t>(leftInChunk, block.size());
    const size_t read = std::fread(block.data(), 1, wanted, file);
    if (read == 0) return false;
    leftInChunk -= static_cast<uint32_t>(read);
    if (leftInChunk == 0) std::fseek(file, 4, SEEK_CUR);  // the chunk's CRC
    *data = block.data();
    *size = read;
    return true;
  });
  std::fclose(file);
  return failure.empty() ? std::string() : DecoderReports("IDAT: " + failure);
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

// ---- ASCII PNM

// The numbers of an ASCII PBM, PGM or PPM read as OpenCV reads them (white space and comments
// between them; in PBM each digit a number), counted against the picture's and each held against
// its largest value. Fewer, or other text among them, OpenCV reads as no picture. Text after the
// whole picture (the next picture of a netpbm sequence, a word) is not the picture's, and OpenCV
// does not read it: the picture is whole. Another number there is.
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
  const long long kEnd = -1, kText = -2, kTooLarge = -3;
  const long long kLargest = 1000000000LL;
  // The next number, past white space and comments.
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
    if (c == EOF) return kEnd;
    if (!std::isdigit(c)) return kText;
    long long value = c - '0';
    while (!oneDigit && peek() != EOF && std::isdigit(peek())) {
      value = value * 10 + (next() - '0');
      if (value > kLargest) {
        while (peek() != EOF && std::isdigit(peek())) next();
        return kTooLarge;
      }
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
    for (unsigned long long counted = 0;; ++counted) {
      const long long value = number(type == 1);
      if (value == kEnd || (value == kText && counted == expected)) break;
      if (value == kText || counted == expected) {
        found = "it holds more than the " + Counted(expected) + " numbers of its picture (" + std::to_string(width) +
                " x " + std::to_string(height) + " pixels of " + std::to_string(channels) +
                (channels == 1 ? " channel)" : " channels)");
        break;
      }
      if (value == kTooLarge || value > largest) {
        found = "it holds a value of " + (value == kTooLarge ? "more than " + Counted(kLargest) : std::to_string(value)) +
                " where its largest is " + std::to_string(largest);
        break;
      }
    }
  }
  std::fclose(file);
  return found;
}

}  // namespace

std::string DamagedPictureText(const std::string& format, const std::string& found) {
  return "This " + format + " file is damaged: " + found + ", so the picture read from it may not be the one that was saved.";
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
  } else if (kind == Kind::Bmp) {
    std::string found;
    if (ReadRleBmp(path, flags, &picture, &found)) {
      if (!found.empty()) *refusal = DamagedPictureText("BMP", found);
      return picture;
    }
    picture = cv::imread(path, flags);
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
    case Kind::AsciiPnm:
      found = AsciiPnmDamage(path, &format);
      break;
    case Kind::Png:
      format = "PNG";
      found = PngDamage(path);
      break;
    case Kind::Bmp:
    case Kind::Other:
      break;
  }
  if (found.empty()) return picture;
  *refusal = DamagedPictureText(format, found);
  return cv::Mat();
}
