// Damage in PNM files (declared in PictureDamage.h). The check runs on a file our decoder
// (PnmReading.h) has read a picture from, and looks for what it passed over: the numbers of ASCII
// PNM against the picture's size (the decoder stops at the last row). RLE BMPs are decoded by our
// own code (BmpRle.h), which tells what leaves the picture; other BMPs read as their writers read
// them (BmpForms.h).
#include "imaging/PictureDamage.h"

#include "imaging/BmpForms.h"
#include "imaging/BmpRle.h"
#include "imaging/PnmReading.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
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

// A count with its thousands marked: 57,600.
std::string Counted(unsigned long long count) {
  std::string digits = std::to_string(count);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return digits;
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
  if (kind == Kind::Bmp) {
    std::string found;
    if (ReadRleBmp(path, flags, &picture, &found)) {
      if (!found.empty()) *refusal = DamagedPictureText("BMP", found);
      return picture;
    }
    if (BmpEndsBeforeItsRows(path)) {
      *refusal = CutShortPictureText("BMP");
      return cv::Mat();
    }
    return ReadBmpAsWritersReadIt(path, flags);
  }
  picture = ReadPnmFile(path, flags, refusal);
  if (picture.empty() || kind != Kind::AsciiPnm) return picture;
  std::string format;
  const std::string found = AsciiPnmDamage(path, &format);
  if (found.empty()) return picture;
  *refusal = DamagedPictureText(format, found);
  return cv::Mat();
}
