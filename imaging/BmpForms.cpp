// BMPs read as their writers read them back (declared in BmpForms.h).
#include "imaging/BmpForms.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Assembles size bytes (at most 4) stored least significant first, starting from the last; bytes
// 36 00 00 00 give 54.
uint32_t LittleEndian(const unsigned char* bytes, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Whether the OS/2 BMP's picture is in colour: more than 8 bits a pixel, or a palette (3 bytes an
// entry, as many as the bits give, as OpenCV reads it) that holds a colour.
bool Os2InColour(std::FILE* file, const unsigned char* head) {
  // Offset 24 is the OS/2 header's bit count: 14 bytes of file header, then 4 of size, 2 of width,
  // 2 of height and 2 of planes.
  const uint32_t bits = LittleEndian(head + 24, 2);
  if (bits > 8) return true;
  if (bits == 0) return false;
  // 3 << bits bytes: 6 for 1 bit, 48 for 4, 768 for 8; the palette starts at 26, right after the
  // 12-byte header.
  std::vector<unsigned char> palette(3u << bits);
  // A palette the file cannot hold whole counts as grey, so the caller's flags stay as given.
  if (std::fseek(file, 26, SEEK_SET) != 0 || std::fread(palette.data(), 1, palette.size(), file) != palette.size())
    return false;
  for (size_t i = 0; i < palette.size(); i += 3)
    if (palette[i] != palette[i + 1] || palette[i + 1] != palette[i + 2]) return true;
  return false;
}

// The fourth bytes of a 32-bit uncompressed BMP whose picture (read by OpenCV) is bgr, as a plane
// in the picture's order; empty where the file does not hold them all.
cv::Mat FourthBytes(std::FILE* file, const unsigned char* head, const cv::Mat& bgr) {
  const uint32_t offset = LittleEndian(head + 10, 4);
  const int32_t width = static_cast<int32_t>(LittleEndian(head + 18, 4)),
                height = static_cast<int32_t>(LittleEndian(head + 22, 4));
  const long long rows = height < 0 ? -static_cast<long long>(height) : height;
  // The fourth bytes are placed only when the header's size matches the picture OpenCV decoded.
  if (width != bgr.cols || rows != bgr.rows || std::fseek(file, 0, SEEK_END) != 0) return cv::Mat();
  const long end = std::ftell(file);
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  // 4-byte pixels need no row padding: width 3 and 2 rows from offset 54 need 54 + 12 * 2 = 78
  // bytes.
  if (end < 0 || offset + rowBytes * static_cast<unsigned long long>(rows) > static_cast<unsigned long long>(end) ||
      std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0)
    return cv::Mat();
  cv::Mat alpha(bgr.rows, bgr.cols, CV_8UC1);
  std::vector<unsigned char> row(rowBytes);
  for (long long r = 0; r < rows; ++r) {
    if (std::fread(row.data(), 1, rowBytes, file) != rowBytes) return cv::Mat();
    // With a positive height the file holds the bottom row first, so file row r goes to picture
    // row rows - 1 - r.
    unsigned char* to = alpha.ptr<unsigned char>(static_cast<int>(height < 0 ? r : rows - 1 - r));
    for (int x = 0; x < width; ++x) to[x] = row[4 * static_cast<size_t>(x) + 3];
  }
  return alpha;
}

}  // namespace

bool BmpEndsBeforeItsRows(const std::string& path) {
  File file(std::fopen(path.c_str(), "rb"), std::fclose);
  unsigned char head[54] = {};
  const size_t read = file ? std::fread(head, 1, sizeof head, file.get()) : 0;
  // Fewer than 26 bytes do not reach the OS/2 header's bit count, so nothing is claimed.
  if (read < 26 || std::fseek(file.get(), 0, SEEK_END) != 0) return false;
  const long end = std::ftell(file.get());
  const uint32_t headerSize = LittleEndian(head + 14, 4);
  uint64_t width = 0, rows = 0, bits = 0;
  if (headerSize == 12) {
    width = LittleEndian(head + 18, 2), rows = LittleEndian(head + 20, 2), bits = LittleEndian(head + 24, 2);
  } else if (headerSize >= 40 && read >= 34) {
    const uint32_t compression = LittleEndian(head + 30, 4);
    if (compression != 0 && compression != 3 && compression != 6) return false;  // RLE and others: their own checks
    const int32_t height = static_cast<int32_t>(LittleEndian(head + 22, 4));
    // A negative width becomes 0, which the test below turns into false.
    width = static_cast<int32_t>(LittleEndian(head + 18, 4)) < 0 ? 0 : LittleEndian(head + 18, 4);
    rows = height < 0 ? -static_cast<int64_t>(height) : height;
    bits = LittleEndian(head + 28, 2);
  }
  if (end < 0 || width == 0 || rows == 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
    return false;
  // Rows are padded to 32 bits, the last may not be: width 5 at 24 bits gives rowBytes 16 and
  // lastRow 15.
  const uint64_t rowBytes = (width * bits + 31) / 32 * 4, lastRow = (width * bits + 7) / 8;
  // With offset 54 and 2 such rows the data ends at 54 + 16 + 15 = 85; an 84-byte file answers
  // true.
  return LittleEndian(head + 10, 4) + rowBytes * (rows - 1) + lastRow > static_cast<uint64_t>(end);
}

// Negative flags read as plain colour; otherwise the any-colour bit is swapped for the colour bit,
// other bits kept.
int ColourFlags(int flags) { return flags < 0 ? cv::IMREAD_COLOR : (flags & ~cv::IMREAD_ANYCOLOR) | cv::IMREAD_COLOR; }

cv::Mat WithAlphaIfHeld(const cv::Mat& picture, const cv::Mat& alpha) {
  if (alpha.empty() || picture.type() != CV_8UC3 || alpha.size() != picture.size()) return picture;
  double least = 0, most = 0;
  cv::minMaxLoc(alpha, &least, &most);
  // All 0 or all 255 throughout is a pad byte or opaque, so three channels are kept.
  if (least == most && (least == 0 || least == 255)) return picture;
  cv::Mat bgra;
  const cv::Mat planes[] = {picture, alpha};
  // Input channels are numbered across both mats: 0 to 2 are picture's, 3 is alpha's.
  const int pairs[] = {0, 0, 1, 1, 2, 2, 3, 3};
  bgra.create(picture.size(), CV_8UC4);
  cv::mixChannels(planes, 2, &bgra, 1, pairs, 4);
  return bgra;
}

cv::Mat ReadBmpAsWritersReadIt(const std::string& path, int flags) {
  File file(std::fopen(path.c_str(), "rb"), std::fclose);
  unsigned char head[54] = {};
  const size_t read = file ? std::fread(head, 1, sizeof head, file.get()) : 0;
  const uint32_t headerSize = read >= 18 ? LittleEndian(head + 14, 4) : 0;
  if (headerSize == 12 && read >= 26) {
    // Colour is forced only where the flags leave the decoder the choice and the palette holds a
    // colour.
    const bool choiceLeft = flags < 0 || (flags & cv::IMREAD_ANYCOLOR);
    return cv::imread(path, choiceLeft && Os2InColour(file.get(), head) ? ColourFlags(flags) : flags);
  }
  const cv::Mat picture = cv::imread(path, flags);
  // Only an unchanged read of an uncompressed 32-bit BMP with a header of 40 bytes or more that
  // came back as 8-bit BGR gets its fourth bytes.
  if (flags >= 0 || read < 54 || headerSize < 40 || LittleEndian(head + 28, 2) != 32 || LittleEndian(head + 30, 4) != 0 ||
      picture.type() != CV_8UC3)
    return picture;
  return WithAlphaIfHeld(picture, FourthBytes(file.get(), head, picture));
}
