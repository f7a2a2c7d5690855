// Sun rasters read through a standard twin (declared in SunRaster.h).
#include "imaging/SunRaster.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "imaging/BmpForms.h"
#include "imaging/PictureDamage.h"

namespace {

constexpr uint32_t kMagic = 0x59A66A95u;
constexpr uint32_t kStandard = 1, kRle = 2, kRgbOrder = 3;

uint32_t BigEndian(const unsigned char* b) {
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 | b[3];
}

void PutBigEndian(unsigned char* b, uint32_t value) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

// The RLE data decoded into out (its size the picture's bytes): 0x80 0 is one 0x80, 0x80 n v is
// n + 1 bytes of v, any other byte itself. False where the data ends first; bytes past the
// picture are not read.
bool Unpacked(const unsigned char* data, size_t size, std::vector<unsigned char>* out) {
  size_t at = 0, put = 0;
  while (put < out->size()) {
    if (at >= size) return false;
    if (data[at] != 0x80) {
      (*out)[put++] = data[at++];
    } else if (at + 1 < size && data[at + 1] == 0) {
      (*out)[put++] = 0x80, at += 2;
    } else if (at + 2 < size) {
      const size_t count = std::min<size_t>(data[at + 1] + 1u, out->size() - put);
      std::fill_n(out->begin() + static_cast<long>(put), count, data[at + 2]);
      put += count, at += 3;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

cv::Mat ReadSunRaster(const std::string& path, int flags, std::string* refusal) {
  refusal->clear();
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  unsigned char head[32];
  if (!file || std::fread(head, 1, sizeof head, file.get()) != sizeof head || BigEndian(head) != kMagic)
    return cv::imread(path, flags);
  const uint32_t width = BigEndian(head + 4), height = BigEndian(head + 8), depth = BigEndian(head + 12),
                 type = BigEndian(head + 20), mapLength = BigEndian(head + 28);
  const bool wide = depth == 24 || depth == 32;
  // A bit without a colour map is black where set, as Sun's displays and every writer take it;
  // OpenCV takes it the other way.
  const bool unmappedBits = depth == 1 && mapLength == 0;
  // Other standard ones, and what is not a picture's header, go to OpenCV as they are.
  if (!((type == kRgbOrder || type == kRle || (type == kStandard && unmappedBits)) && (wide || depth == 8 || depth == 1)) ||
      width == 0 ||
      height == 0 || width > (1u << 20) || height > (1u << 20) || static_cast<uint64_t>(width) * height > (1u << 30) ||
      mapLength > 768)
    return cv::imread(path, flags);
  std::vector<unsigned char> rest;
  unsigned char block[1 << 16];
  for (size_t read; (read = std::fread(block, 1, sizeof block, file.get())) > 0;) rest.insert(rest.end(), block, block + read);
  if (rest.size() < mapLength) return cv::imread(path, flags);
  // Rows are padded to 16 bits.
  const size_t rowBytes = (static_cast<size_t>(width) * depth + 15) / 16 * 2, size = rowBytes * height;
  std::vector<unsigned char> twin(sizeof head + mapLength + size);
  std::copy(head, head + sizeof head, twin.begin());
  std::copy(rest.begin(), rest.begin() + mapLength, twin.begin() + sizeof head);
  std::vector<unsigned char> pixels(size);
  const unsigned char* data = rest.data() + mapLength;
  const size_t dataSize = rest.size() - mapLength;
  if (type == kRle ? !Unpacked(data, dataSize, &pixels) : dataSize < size) {
    *refusal = DamagedPictureText("Sun raster", type == kRle ? "its RLE data ends before the end of the picture"
                                                             : "it ends before the end of its picture");
    return cv::Mat();
  }
  if (type != kRle) std::copy(data, data + size, pixels.begin());
  if (unmappedBits)
    for (unsigned char& b : pixels) b = static_cast<unsigned char>(~b);
  const size_t pixelBytes = depth / 8, first = depth == 32 ? 1 : 0;
  cv::Mat alpha;
  if (depth == 32) alpha.create(static_cast<int>(height), static_cast<int>(width), CV_8UC1);
  for (size_t y = 0; y < height && wide; ++y) {
    unsigned char* p = pixels.data() + y * rowBytes;
    for (size_t x = 0; x < width; ++x, p += pixelBytes) {
      if (type == kRgbOrder) std::swap(p[first], p[first + 2]);
      if (depth == 32) alpha.at<unsigned char>(static_cast<int>(y), static_cast<int>(x)) = p[0];
    }
  }
  std::copy(pixels.begin(), pixels.end(), twin.begin() + static_cast<long>(sizeof head + mapLength));
  PutBigEndian(&twin[16], static_cast<uint32_t>(size));
  PutBigEndian(&twin[20], kStandard);
  const cv::Mat picture = cv::imdecode(twin, flags);
  return flags < 0 ? WithAlphaIfHeld(picture, alpha) : picture;
}
