// RLE BMPs decoded here (declared in BmpRle.h): the data is walked into palette indices, which are
// handed to OpenCV as the same file uncompressed, so that every flag gives what imread gives for
// an uncompressed BMP (grey or colour palettes, conversions, reductions).
#include "imaging/BmpRle.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

uint32_t LittleEndian(const std::string& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
  return value;
}

void PutLittleEndian(std::string* bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
}

const char* const kPastTheLastRow = "its RLE data runs past the last row of the picture";
const char* const kMoveLeaves = "a move in its RLE data leaves the picture";
const char* const kEndsEarly = "its RLE data ends before the end of the picture";

// The walk of the data from its start over a picture of width x height indices, row 0 at the
// bottom; the reason it stops short of the picture, or nullptr.
struct RleWalk {
  const std::string& bytes;
  size_t at;
  bool four;  // RLE4: two indices a byte, high first
  long long width, height;
  std::vector<unsigned char>* indices;
  long long x = 0, y = 0;

  unsigned char Byte(size_t i) const { return static_cast<unsigned char>(bytes[i]); }
  bool Has(size_t count) const { return at + count <= bytes.size(); }
  bool NextIsEndOfLine() const { return Has(2) && Byte(at) == 0 && Byte(at + 1) == 0; }
  bool NextIsEndOfBitmap() const { return Has(2) && Byte(at) == 0 && Byte(at + 1) == 1; }
  // Every row reached: what a file without its end-of-bitmap code may end after.
  bool AllRowsEnded() const { return y >= height || (y == height - 1 && x == width); }

  // count pixels from a run (value) or an absolute stretch (from data on), placed at x, y.
  const char* Place(long long count, int value, size_t data) {
    if (x == width) {
      // A row's padding is dropped; after a full row without its end of line the next row begins.
      if (NextIsEndOfLine() || (y == height - 1 && NextIsEndOfBitmap())) return nullptr;
      x = 0, ++y;
    }
    if (y >= height) return kPastTheLastRow;
    const long long kept = std::min(count, width - x);
    unsigned char* row = indices->data() + y * width + x;
    for (long long i = 0; i < kept; ++i) {
      if (value >= 0)
        row[i] = static_cast<unsigned char>(four ? (i % 2 ? value & 0x0F : value >> 4) : value);
      else if (four)
        row[i] = static_cast<unsigned char>(i % 2 ? Byte(data + static_cast<size_t>(i / 2)) & 0x0F
                                                  : Byte(data + static_cast<size_t>(i / 2)) >> 4);
      else
        row[i] = Byte(data + static_cast<size_t>(i));
    }
    x += kept;
    return nullptr;
  }

  const char* Run() {
    for (;;) {
      if (!Has(2)) return AllRowsEnded() ? nullptr : kEndsEarly;
      const unsigned count = Byte(at), code = Byte(at + 1);
      at += 2;
      const char* wrong = nullptr;
      if (count > 0) {
        wrong = Place(count, static_cast<int>(code), 0);
      } else if (code == 0) {  // end of line
        if (y >= height) return kPastTheLastRow;
        x = 0, ++y;
      } else if (code == 1) {  // end of bitmap
        return nullptr;
      } else if (code == 2) {  // a move right and up
        if (!Has(2)) return kEndsEarly;
        x += Byte(at);
        y += Byte(at + 1);
        at += 2;
        if (x > width || y > height || (y == height && x > 0)) return kMoveLeaves;
      } else {  // an absolute stretch, padded to a whole word
        size_t size = four ? (code + 1) / 2 : code;
        size += size % 2;
        if (!Has(size)) return kEndsEarly;
        wrong = Place(code, -1, at);
        at += size;
      }
      if (wrong) return wrong;
    }
  }
};

}  // namespace

bool ReadRleBmp(const std::string& path, int flags, cv::Mat* picture, std::string* found) {
  *picture = cv::Mat();
  found->clear();
  std::ifstream in(path, std::ios::binary);
  std::string bytes(54, '\0');
  if (!in.read(&bytes[0], 54) || bytes.compare(0, 2, "BM") != 0) return false;
  const uint32_t headerSize = LittleEndian(bytes, 14, 4), offset = LittleEndian(bytes, 10, 4);
  const long long width = static_cast<int32_t>(LittleEndian(bytes, 18, 4)),
                  height = static_cast<int32_t>(LittleEndian(bytes, 22, 4));
  const uint32_t bits = LittleEndian(bytes, 28, 2), compression = LittleEndian(bytes, 30, 4);
  if (headerSize < 40 || headerSize > 1024 || !((bits == 8 && compression == 1) || (bits == 4 && compression == 2)))
    return false;
  // OpenCV's own limits (a bottom-up picture is the only one RLE holds); a palette's place it reads itself.
  if (width <= 0 || height <= 0 || width > (1 << 20) || height > (1 << 20) || width * height > (1LL << 30) ||
      offset < 14 + headerSize)
    return false;
  bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (offset > bytes.size()) {
    *found = kEndsEarly;
    return true;
  }
  std::vector<unsigned char> indices(static_cast<size_t>(width * height), 0);
  RleWalk walk{bytes, offset, bits == 4, width, height, &indices};
  if (const char* wrong = walk.Run()) {
    *found = wrong;
    return true;
  }
  // The same file uncompressed: its headers and palette as they are, rows padded to 4 bytes.
  const size_t stride = static_cast<size_t>((width * bits + 31) / 32 * 4);
  std::string plain = bytes.substr(0, offset);
  plain.reserve(offset + stride * static_cast<size_t>(height));
  PutLittleEndian(&plain, 2, static_cast<uint32_t>(offset + stride * static_cast<size_t>(height)));
  PutLittleEndian(&plain, 30, 0);
  PutLittleEndian(&plain, 34, static_cast<uint32_t>(stride * static_cast<size_t>(height)));
  std::string row(stride, '\0');
  for (long long y = 0; y < height; ++y) {
    const unsigned char* from = indices.data() + y * width;
    if (bits == 8) {
      std::copy(from, from + width, row.begin());
    } else {
      for (long long x = 0; x < width; ++x)
        row[static_cast<size_t>(x / 2)] = static_cast<char>(x % 2 ? (row[static_cast<size_t>(x / 2)] & 0xF0) | from[x]
                                                                  : from[x] << 4);
    }
    plain += row;
  }
  *picture = cv::imdecode(cv::Mat(1, static_cast<int>(plain.size()), CV_8U, &plain[0]), flags);
  return true;
}
