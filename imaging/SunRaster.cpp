// Sun rasters read through a standard twin (declared in SunRaster.h).
#include "imaging/SunRaster.h"

#include <opencv2/imgcodecs.hpp>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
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

// What imread reads of a standard Sun raster of head, colour map and pixels. OpenCV's decoder reads
// from a file alone (imdecode would write a temporary one, left behind when the reading is
// stopped): the twin is a memory file, which ends with the process whatever stops it.
cv::Mat ImreadOfTwin(const unsigned char* head, const unsigned char* map, size_t mapLength,
                     const std::vector<unsigned char>& pixels, int flags, std::string* refusal) {
  const int twin = memfd_create("orvane-sun-raster", MFD_CLOEXEC);
  if (twin < 0) {
    *refusal = UnreadablePictureText("Sun raster", std::string("no memory file could be made for it (") + std::strerror(errno) + ")");
    return cv::Mat();
  }
  bool written = true;
  for (const auto& part : {std::make_pair(head, size_t{32}), std::make_pair(map, mapLength),
                           std::make_pair(static_cast<const unsigned char*>(pixels.data()), pixels.size())}) {
    for (size_t done = 0; written && done < part.second;) {
      const ssize_t count = write(twin, part.first + done, part.second - done);
      if (count < 0 && errno == EINTR) continue;
      written = count > 0;
      if (written) done += static_cast<size_t>(count);
    }
  }
  cv::Mat picture;
  if (written)
    picture = cv::imread("/proc/self/fd/" + std::to_string(twin), flags);
  else
    *refusal = UnreadablePictureText("Sun raster", std::string("its twin could not be written (") + std::strerror(errno) + ")");
  close(twin);
  return picture;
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
  // Data shorter than the least its picture takes is refused before any room is made for it (a
  // header of a few bytes may declare gigabytes): every byte of it stored, or runs of at most 256
  // bytes in 3.
  const long fileBytes = std::fseek(file.get(), 0, SEEK_END) == 0 ? std::ftell(file.get()) : -1;
  if (fileBytes < 0 || std::fseek(file.get(), sizeof head, SEEK_SET) != 0) return cv::imread(path, flags);
  const bool sized = (depth == 1 || depth == 8 || depth == 24 || depth == 32) && type <= kRgbOrder && width > 0 && height > 0;
  if (sized && static_cast<uint64_t>(fileBytes) >= sizeof head + uint64_t{mapLength}) {
    const uint64_t dataBytes = static_cast<uint64_t>(fileBytes) - sizeof head - mapLength,
                   pictureBytes = (uint64_t{width} * depth + 15) / 16 * 2 * height;
    if (dataBytes < (type == kRle ? pictureBytes / 256 * 3 : pictureBytes)) {
      *refusal = DamagedPictureText("Sun raster", type == kRle ? "its RLE data ends before the end of the picture"
                                                               : "it ends before the end of its picture");
      return cv::Mat();
    }
  }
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
  PutBigEndian(&head[16], static_cast<uint32_t>(size));
  PutBigEndian(&head[20], kStandard);
  const cv::Mat picture = ImreadOfTwin(head, rest.data(), mapLength, pixels, flags, refusal);
  return flags < 0 ? WithAlphaIfHeld(picture, alpha) : picture;
}
