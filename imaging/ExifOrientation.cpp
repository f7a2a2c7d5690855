#include "imaging/ExifOrientation.h"

#include <opencv2/core.hpp>

#include <cstdint>

namespace {

// OpenCV's EXIF reader (exif.cpp): the entries of the first directory
// in order, each of the tags it knows read as it reads them, until one reads past the end (its
// parse then stops, keeping what it had). The first orientation entry read is the one applied.
class OpenCvExif {
 public:
  OpenCvExif(const unsigned char* data, size_t size) : data_(data), size_(size) {
    intel_ = size_ > 0 && (size_ == 1 || data_[0] == data_[1]) && data_[0] == 'I';
  }
  // The orientation (0 where it has none).
  int Orientation() const {
    uint16_t value = 0;
    return Walk(&value) ? value : 0;
  }

 private:
  struct PastTheEnd {};
  uint16_t U16(size_t at) const {
    if (at + 1 >= size_) throw PastTheEnd();
    return intel_ ? static_cast<uint16_t>(data_[at] | data_[at + 1] << 8)
                  : static_cast<uint16_t>(data_[at] << 8 | data_[at + 1]);
  }
  uint32_t U32(size_t at) const {
    if (at + 3 >= size_) throw PastTheEnd();
    const uint32_t b0 = data_[at], b1 = data_[at + 1], b2 = data_[at + 2], b3 = data_[at + 3];
    return intel_ ? b0 | b1 << 8 | b2 << 16 | b3 << 24 : b0 << 24 | b1 << 16 | b2 << 8 | b3;
  }
  // Rationals at the offset of the entry's value, as its readers take them.
  void Rationals(size_t entry, size_t count) const {
    uint32_t at = U32(entry + 8);
    for (size_t i = 0; i < count; ++i, at += 8) {
      U32(at);
      U32(static_cast<size_t>(at) + 4);
    }
  }
  void Text(size_t entry) const {
    const size_t length = U32(entry + 4);
    const size_t at = length > 4 ? U32(entry + 8) : 8;
    if (at > size_ || at + length > size_) throw PastTheEnd();
  }
  bool Walk(uint16_t* orientation) const {
    try {
      if (U16(2) != 0x2A) return false;
      uint32_t entry = U32(4);
      const size_t count = U16(entry);
      entry += 2;
      for (size_t i = 0; i < count; ++i, entry += 12) {
        switch (U16(entry)) {
          case 0x010E: case 0x010F: case 0x0110: case 0x0131: case 0x0132: case 0x8298:
            Text(entry);
            break;
          case 0x0112: {
            const uint16_t value = U16(entry + 8);
            *orientation = value;
            return true;
          }
          case 0x011A: case 0x011B: Rationals(entry, 1); break;
          case 0x013E: Rationals(entry, 2); break;
          case 0x013F: Rationals(entry, 6); break;
          case 0x0211: Rationals(entry, 3); break;
          case 0x0214: Rationals(entry, 6); break;
          case 0x0128: case 0x0213: U16(entry + 8); break;
          default: break;
        }
      }
    } catch (const PastTheEnd&) {
    }
    return false;
  }
  const unsigned char* data_;
  size_t size_;
  bool intel_;
};

}  // namespace

int ExifOrientation(const unsigned char* data, size_t size) { return OpenCvExif(data, size).Orientation(); }

void ApplyExifOrientation(int orientation, cv::Mat* picture) {
  switch (orientation) {
    case 2: cv::flip(*picture, *picture, 1); break;
    case 3: cv::flip(*picture, *picture, -1); break;
    case 4: cv::flip(*picture, *picture, 0); break;
    case 5: cv::transpose(*picture, *picture); break;
    case 6: cv::transpose(*picture, *picture); cv::flip(*picture, *picture, 1); break;
    case 7: cv::transpose(*picture, *picture); cv::flip(*picture, *picture, -1); break;
    case 8: cv::transpose(*picture, *picture); cv::flip(*picture, *picture, 0); break;
    default: break;
  }
}
