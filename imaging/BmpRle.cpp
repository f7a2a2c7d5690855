// RLE BMPs decoded here (declared in BmpRle.h): the data is walked into palette indices, which are
// handed to OpenCV as the same file uncompressed, so that every flag gives what imread gives for
// an uncompressed BMP (grey or colour palettes, conversions, reductions).
#include "imaging/BmpRle.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

uint32_t LittleEndian(const unsigned char* bytes, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

void PutLittleEndian(unsigned char* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i) & 0xFF);
}

const char* const kPastTheLastRow = "its RLE data runs past the last row of the picture";
const char* const kMoveLeaves = "a move in its RLE data leaves the picture";
const char* const kEndsEarly = "its RLE data ends before the end of the picture";
const char* const kLongerThanSaid = "its RLE data is longer than its header says";

// The file's bytes from a place on, a block at a time (a large file read whole into new memory
// costs more than its decoding).
class Source {
 public:
  explicit Source(std::FILE* file) : file_(file), block_(1 << 16) {}
  // At least count (at most 1,024) bytes from here on, where the file holds them.
  bool Has(size_t count) {
    if (end_ - at_ >= count) return true;
    std::memmove(block_.data(), block_.data() + at_, end_ - at_);
    end_ -= at_;
    at_ = 0;
    while (end_ < count) {
      const size_t read = std::fread(block_.data() + end_, 1, block_.size() - end_, file_);
      if (read == 0) return false;
      end_ += read;
    }
    return true;
  }
  const unsigned char* Here() const { return block_.data() + at_; }
  void Skip(size_t count) { at_ += count; }

 private:
  std::FILE* file_;
  std::vector<unsigned char> block_;
  size_t at_ = 0, end_ = 0;
};

// The walk of the data over a picture of width x height indices, row 0 at the bottom, written as
// an uncompressed BMP holds them (rows of stride bytes from pixels on; none: the codes walked
// alone); the reason it stops short of the picture, or nullptr.
struct RleWalk {
  Source& source;
  bool four;  // RLE4: two indices a byte, high first
  long long width, height;
  unsigned char* pixels;
  size_t stride;
  long long x = 0, y = 0;

  bool NextIs(unsigned char code) { return source.Has(2) && source.Here()[0] == 0 && source.Here()[1] == code; }
  // Every row reached: what a file without its end-of-bitmap code may end after.
  bool AllRowsEnded() const { return y >= height || (y == height - 1 && x == width); }

  // count pixels of a run (value) or an absolute stretch (from data on), placed at x, y.
  const char* Place(long long count, int value, const unsigned char* data) {
    if (x == width) {
      // A row's padding is dropped; after a full row without its end of line the next row begins.
      if (NextIs(0) || (y == height - 1 && NextIs(1))) return nullptr;
      x = 0, ++y;
    }
    if (y >= height) return kPastTheLastRow;
    const long long kept = std::min(count, width - x);
    if (!pixels) {
      x += kept;
      return nullptr;
    }
    unsigned char* row = pixels + static_cast<size_t>(y) * stride;
    if (!four && value >= 0) {
      for (long long i = 0; i < kept; ++i) row[x + i] = static_cast<unsigned char>(value);  // runs are short
    } else if (!four) {
      std::memcpy(row + x, data, static_cast<size_t>(kept));
    } else {
      for (long long i = 0; i < kept; ++i) {
        const int pair = value >= 0 ? value : data[i / 2];
        const int index = i % 2 ? pair & 0x0F : pair >> 4;
        unsigned char& both = row[(x + i) / 2];
        both = static_cast<unsigned char>((x + i) % 2 ? (both & 0xF0) | index : (both & 0x0F) | index << 4);
      }
    }
    x += kept;
    return nullptr;
  }

  const char* Run() {
    for (;;) {
      if (!source.Has(2)) return AllRowsEnded() ? nullptr : kEndsEarly;
      const unsigned count = source.Here()[0], code = source.Here()[1];
      source.Skip(2);
      const char* wrong = nullptr;
      if (count > 0) {
        wrong = Place(count, static_cast<int>(code), nullptr);
      } else if (code == 0) {  // end of line
        if (y >= height) return kPastTheLastRow;
        x = 0, ++y;
      } else if (code == 1) {  // end of bitmap
        return nullptr;
      } else if (code == 2) {  // a move right and up
        if (!source.Has(2)) return kEndsEarly;
        x += source.Here()[0];
        y += source.Here()[1];
        source.Skip(2);
        if (x > width || y > height || (y == height && x > 0)) return kMoveLeaves;
      } else {  // an absolute stretch, padded to a whole word
        size_t stretch = four ? (code + 1) / 2 : code;
        stretch += stretch % 2;
        if (!source.Has(stretch)) return kEndsEarly;
        unsigned char data[256];  // Place looks ahead, which may move the block
        std::memcpy(data, source.Here(), stretch);
        source.Skip(stretch);
        wrong = Place(code, -1, data);
      }
      if (wrong) return wrong;
    }
  }
};

// ReadRleBmp of an open file.
bool ReadRleBmp(std::FILE* file, int flags, cv::Mat* picture, std::string* found) {
  unsigned char head[54];
  if (std::fread(head, 1, sizeof head, file) != sizeof head || head[0] != 'B' || head[1] != 'M') return false;
  const uint32_t headerSize = LittleEndian(head + 14, 4), offset = LittleEndian(head + 10, 4);
  const long long width = static_cast<int32_t>(LittleEndian(head + 18, 4)),
                  height = static_cast<int32_t>(LittleEndian(head + 22, 4));
  const uint32_t bits = LittleEndian(head + 28, 2), compression = LittleEndian(head + 30, 4);
  if (headerSize < 40 || headerSize > 1024 || !((bits == 8 && compression == 1) || (bits == 4 && compression == 2)))
    return false;
  // OpenCV's own limits (a bottom-up picture is the only one RLE holds); a palette's place it reads itself.
  if (width <= 0 || height <= 0 || width > (1 << 20) || height > (1 << 20) || width * height > (1LL << 30) ||
      offset < 14 + headerSize)
    return false;
  // A palette past the file's end is not sized (the header may count 4 GB).
  const long here = std::ftell(file);
  const bool measured = here >= 0 && std::fseek(file, 0, SEEK_END) == 0;
  const long end = measured ? std::ftell(file) : -1;
  if (end < 0 || std::fseek(file, here, SEEK_SET) != 0) return false;
  if (offset > static_cast<unsigned long>(end)) {
    *found = kEndsEarly;
    return true;
  }
  // The lengths the headers give (where given) held against the file's, as ImageMagick holds them:
  // a byte lost or gained in the data shifts every code after it, which the walk would read on as
  // other pixels.
  const uint32_t fileSize = LittleEndian(head + 2, 4), dataSize = LittleEndian(head + 34, 4);
  const unsigned long long dataBytes = static_cast<unsigned long long>(end) - offset;
  if ((fileSize != 0 && fileSize > static_cast<unsigned long>(end)) || (dataSize != 0 && dataSize > dataBytes)) {
    *found = kEndsEarly;
    return true;
  }
  if ((fileSize != 0 && fileSize < static_cast<unsigned long>(end)) || (dataSize != 0 && dataSize < dataBytes)) {
    *found = kLongerThanSaid;
    return true;
  }
  // The codes walked alone first: data that ends before the picture, or leaves it, is found
  // before the picture's room is made (a few bytes may declare a gigabyte of it). What the codes
  // cover counts, not every pixel: a move or an early end of the bitmap leaves pixels to the
  // palette's first colour.
  {
    Source codes(file);
    if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) return false;
    RleWalk walk{codes, bits == 4, width, height, nullptr, 0};
    if (const char* wrong = walk.Run()) {
      *found = wrong;
      return true;
    }
    if (std::fseek(file, here, SEEK_SET) != 0) return false;
  }
  // The same file uncompressed: its headers and palette as they are, rows padded to 4 bytes.
  const size_t stride = static_cast<size_t>((width * bits + 31) / 32 * 4), size = offset + stride * static_cast<size_t>(height);
  std::vector<unsigned char> plain(size, 0);
  std::memcpy(plain.data(), head, sizeof head);
  if (std::fread(plain.data() + sizeof head, 1, offset - sizeof head, file) != offset - sizeof head) {
    *found = kEndsEarly;
    return true;
  }
  PutLittleEndian(&plain[2], static_cast<uint32_t>(size));
  PutLittleEndian(&plain[30], 0);
  PutLittleEndian(&plain[34], static_cast<uint32_t>(size - offset));
  Source source(file);
  RleWalk walk{source, bits == 4, width, height, plain.data() + offset, stride};
  if (const char* wrong = walk.Run()) {
    *found = wrong;
    return true;
  }
  *picture = cv::imdecode(plain, flags);
  return true;
}

}  // namespace

bool ReadRleBmp(const std::string& path, int flags, cv::Mat* picture, std::string* found) {
  *picture = cv::Mat();
  found->clear();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  const bool rle = ReadRleBmp(file, flags, picture, found);
  std::fclose(file);
  return rle;
}
