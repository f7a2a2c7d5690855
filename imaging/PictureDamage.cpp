// Damage in BMP and PNM files (declared in PictureDamage.h). Each check runs on a file OpenCV has
// read a picture from, and looks for what the decoder passed over: the RLE data of BMP and the
// numbers of ASCII PNM against the picture's size (OpenCV's decoders stop at the last row).
#include "imaging/PictureDamage.h"

#include <opencv2/imgcodecs.hpp>


#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// ---- What a file begins with

enum class Kind { Other, Bmp, AsciiPnm };

Kind KindOf(const std::string& path) {
  unsigned char head[12] = {};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return Kind::Other;
  const size_t read = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  auto begins = [&](const char* bytes, size_t size) { return read >= size && std::memcmp(head, bytes, size) == 0; };
  if (begins("BM", 2)) return Kind::Bmp;
  if (read >= 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '3') return Kind::AsciiPnm;
  return Kind::Other;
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
  cv::Mat picture = cv::imread(path, flags);
  if (picture.empty()) {
    // Nothing read: an RLE BMP's data may say why.
    const std::string found = kind == Kind::Bmp ? BmpDamage(path) : std::string();
    if (!found.empty()) *refusal = UnreadablePictureText("BMP", found);
    return picture;
  }
  std::string format, found;
  switch (kind) {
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
