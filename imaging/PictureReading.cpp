// Pictures read from files (declared in PictureFiles.h): in a file of its own, so that a reader of
// pictures links with OpenCV alone, not with what the writing side converts with.
#include "imaging/PictureFiles.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A Sun raster of 8 bits or fewer per pixel and no colour map: OpenCV's decoder fills a grey
// result from a table it only makes for a colour map (every value 0), but a colour result from
// its grey ramp.
bool IsMaplessGreySunRaster(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  unsigned char head[32];
  const bool whole = std::fread(head, 1, sizeof head, file) == sizeof head;
  std::fclose(file);
  if (!whole) return false;
  auto word = [&](int i) {
    const unsigned char* b = head + 4 * i;
    return static_cast<unsigned long>(b[0]) << 24 | static_cast<unsigned long>(b[1]) << 16 |
           static_cast<unsigned long>(b[2]) << 8 | b[3];
  };
  return word(0) == 0x59A66A95ul && word(3) <= 8 && word(6) == 0;
}

// A file's bytes in order, read a block at a time.
class FileBytes {
 public:
  explicit FileBytes(std::FILE* file) : file_(file), block_(1 << 16) {}
  // False at the end of the file.
  bool Next(unsigned char* byte) {
    if (at_ == end_ && !Fill()) return false;
    *byte = block_[at_++];
    return true;
  }
  bool Skip(size_t count) {
    while (count > 0) {
      if (at_ == end_ && !Fill()) return false;
      const size_t taken = std::min(count, end_ - at_);
      at_ += taken;
      count -= taken;
    }
    return true;
  }
  // Past the next 0xFF byte; false at the end of the file.
  bool PastNextFF() {
    for (;;) {
      if (at_ == end_ && !Fill()) return false;
      const void* found = std::memchr(block_.data() + at_, 0xFF, end_ - at_);
      if (found) {
        at_ = static_cast<size_t>(static_cast<const unsigned char*>(found) - block_.data()) + 1;
        return true;
      }
      at_ = end_;
    }
  }
  bool ReadFailed() const { return std::ferror(file_) != 0; }

 private:
  bool Fill() {
    at_ = 0;
    end_ = std::fread(block_.data(), 1, block_.size(), file_);
    return end_ > 0;
  }
  std::FILE* file_;
  std::vector<unsigned char> block_;
  size_t at_ = 0, end_ = 0;
};

// The code of the next marker, past what the decoder passes before one (stray bytes, fill bytes,
// 0xFF 0x00); false at the end of the file.
bool NextMarker(FileBytes* bytes, unsigned char* code) {
  for (;;) {
    if (!bytes->PastNextFF()) return false;
    do {
      if (!bytes->Next(code)) return false;
    } while (*code == 0xFF);
    if (*code != 0x00) return true;
  }
}

// The code of the marker that ends a scan's entropy-coded data, past its restart markers (in the
// data a 0xFF followed by 0x00 is a byte of it); false at the end of the file.
bool MarkerAfterScan(FileBytes* bytes, unsigned char* code) {
  for (;;) {
    if (!NextMarker(bytes, code)) return false;
    if (*code < 0xD0 || *code > 0xD7) return true;
  }
}

// Whether the decoder reads the segment of a marker as it comes, a length below 2 counting no bytes
// (APPn, comments, DNL), or checks it and refuses one it cannot hold (tables, frame and scan headers).
bool SegmentTakenAsItComes(unsigned char code) {
  return (code >= 0xE0 && code <= 0xEF) || code == 0xFE || code == 0xDC;
}

// The frames of the processes the decoder reads (baseline, extended and progressive, by Huffman or
// arithmetic coding), the tables (Huffman, arithmetic conditioning, quantization), the restart
// interval and the start of a scan.
bool SegmentChecked(unsigned char code) {
  for (unsigned char checked : {0xC0, 0xC1, 0xC2, 0xC9, 0xCA, 0xC4, 0xCC, 0xDB, 0xDD, 0xDA})
    if (code == checked) return true;
  return false;
}

// Whether the file is a JPEG that ends before its picture does: its markers, walked as the decoder
// walks them (segments by their lengths, each scan's entropy-coded data up to the marker after
// it), reach the end of the file before the end-of-image marker. The decoder reads such a file as
// whole and fills what is missing with grey, saying so on standard error alone. What follows the
// end-of-image marker is not looked at, as the decoder does not, nor what follows a marker it
// stops at with an error.
bool IsJpegCutShort(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  struct ClosedAtTheEnd {
    std::FILE* file;
    ~ClosedAtTheEnd() { std::fclose(file); }
  } closed{file};
  // The signature OpenCV picks its JPEG decoder by.
  unsigned char signature[3];
  if (std::fread(signature, 1, 3, file) != 3 || signature[0] != 0xFF || signature[1] != 0xD8 || signature[2] != 0xFF ||
      std::fseek(file, 2, SEEK_SET) != 0)
    return false;
  FileBytes bytes(file);
  unsigned char code = 0;
  bool more = NextMarker(&bytes, &code);
  while (more) {
    if (code == 0xD9) return false;  // the end of the image
    // Markers without a segment: restarts and TEM.
    if ((code >= 0xD0 && code <= 0xD7) || code == 0x01) {
      more = NextMarker(&bytes, &code);
      continue;
    }
    // Any other (a second start of the image, an unknown marker, the frame of a process it has
    // not) the decoder stops at with an error.
    const bool asItComes = SegmentTakenAsItComes(code);
    if (!asItComes && !SegmentChecked(code)) return false;
    unsigned char high = 0, low = 0;
    if (!bytes.Next(&high) || !bytes.Next(&low)) break;
    const size_t length = static_cast<size_t>(high) << 8 | low;
    if (length < 2 && !asItComes) return false;  // the decoder refuses it
    if (length > 2 && !bytes.Skip(length - 2)) break;
    more = code == 0xDA ? MarkerAfterScan(&bytes, &code) : NextMarker(&bytes, &code);
  }
  return !bytes.ReadFailed();
}

}  // namespace

const char* const kJpegCutShortText =
    "This JPEG file is cut short: it ends before the end of its picture, so part of the picture is missing. It may "
    "not have been copied, downloaded or saved whole.";

cv::Mat ReadPictureFile(const std::string& path, int flags, std::string* refusal) {
  if (refusal) refusal->clear();
  if (IsJpegCutShort(path)) {
    if (refusal) *refusal = kJpegCutShortText;
    return cv::Mat();
  }
  cv::Mat picture = cv::imread(path, flags);
  if (picture.empty() || picture.channels() != 1 || !IsMaplessGreySunRaster(path)) return picture;
  // Read as colour, whose three channels are the grey: one of them is the picture.
  const int colour = flags < 0 ? cv::IMREAD_COLOR : (flags & ~cv::IMREAD_ANYCOLOR) | cv::IMREAD_COLOR;
  const cv::Mat read = cv::imread(path, colour);
  if (read.empty() || read.channels() != 3) return picture;
  cv::extractChannel(read, picture, 0);
  return picture;
}
