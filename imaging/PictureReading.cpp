// Pictures read from files (declared in PictureFiles.h): in a file of its own, so that a reader of
// pictures links with OpenCV alone, not with what the writing side converts with.
#include "imaging/PictureFiles.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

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

// What the decoder said while it read a JPEG: set by its error manager, which must hold nothing
// a jump would skip the destructor of.
struct DecoderWords {
  jpeg_error_mgr manager;  // first: the decoder hands back a pointer to it
  std::jmp_buf stopped;
  bool rowsRead;
  bool endedEarly;               // "Premature end of JPEG file": the file ran out
  char fault[JMSG_LENGTH_MAX];   // the first warning of damage
};

DecoderWords* WordsOf(j_common_ptr decoder) { return reinterpret_cast<DecoderWords*>(decoder->err); }

void StopAtError(j_common_ptr decoder) { std::longjmp(WordsOf(decoder)->stopped, 1); }

// The decoder's warnings (level -1; trace messages are passed by), in place of its printing them.
// An unknown JFIF revision and scan parameters a sequential scan has no use for (some encoders
// write them as 0) say nothing of the picture, which the decoder reads whole.
void HearWarning(j_common_ptr decoder, int level) {
  if (level >= 0) return;
  DecoderWords* words = WordsOf(decoder);
  const int code = words->manager.msg_code;
  if (code == JWRN_JFIF_MAJOR || code == JWRN_NOT_SEQUENTIAL) return;
  if (code == JWRN_JPEG_EOF) words->endedEarly = true;
  if (!words->fault[0]) words->manager.format_message(decoder, words->fault);
}

// OpenCV's limit of the pixels of a picture it decodes (CV_IO_MAX_IMAGE_PIXELS): past it imread
// refuses the file before decoding it, so no pass is made here.
constexpr double kLargestPictureOpenCvDecodes = 1 << 30;

// The JPEG read whole by the decoder OpenCV reads it with, for its warnings alone: the markers and
// every scan's coded data give the same ones at any output size, so the picture is made at an
// eighth of its size, grey where that spares converting, at the least cost. False where the
// decoder stops with an error before the last row (OpenCV reads nothing then) or the picture is
// past OpenCV's limit. An error after the last row (a marker it does not know in place of the
// end of the image), after which OpenCV keeps the rows, leaves the warnings heard until then.
bool HearDecoder(std::FILE* file, DecoderWords* words) {
  jpeg_decompress_struct decoder;
  decoder.err = jpeg_std_error(&words->manager);
  words->manager.error_exit = StopAtError;
  words->manager.emit_message = HearWarning;
  words->rowsRead = false;
  words->endedEarly = false;
  words->fault[0] = '\0';
  jpeg_create_decompress(&decoder);
  if (setjmp(words->stopped)) {
    jpeg_destroy_decompress(&decoder);
    return words->rowsRead;
  }
  jpeg_stdio_src(&decoder, file);
  jpeg_read_header(&decoder, TRUE);
  if (static_cast<double>(decoder.image_width) * decoder.image_height > kLargestPictureOpenCvDecodes) {
    jpeg_destroy_decompress(&decoder);
    return false;
  }
  decoder.scale_num = 1;
  decoder.scale_denom = 8;
  decoder.dct_method = JDCT_IFAST;
  decoder.do_fancy_upsampling = FALSE;
  decoder.do_block_smoothing = FALSE;
  if (decoder.jpeg_color_space == JCS_YCbCr) decoder.out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(&decoder);
  JSAMPARRAY rows = (*decoder.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&decoder), JPOOL_IMAGE,
                                                 decoder.output_width * decoder.output_components,
                                                 decoder.rec_outbuf_height);
  while (decoder.output_scanline < decoder.output_height)
    jpeg_read_scanlines(&decoder, rows, decoder.rec_outbuf_height);
  words->rowsRead = true;
  jpeg_finish_decompress(&decoder);
  jpeg_destroy_decompress(&decoder);
  return true;
}

// Why a JPEG that OpenCV reads as a whole picture is refused: empty where it is not a JPEG, is
// whole and clean, or the decoder cannot read it (OpenCV reads nothing then).
std::string JpegRefusal(const std::string& path) {
  if (IsJpegCutShort(path)) return kJpegCutShortText;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::string();
  DecoderWords words;
  unsigned char signature[3];
  const bool jpeg = std::fread(signature, 1, 3, file) == 3 && signature[0] == 0xFF && signature[1] == 0xD8 &&
                    signature[2] == 0xFF && std::fseek(file, 0, SEEK_SET) == 0;
  const bool heard = jpeg && HearDecoder(file, &words);
  std::fclose(file);
  if (!heard) return std::string();
  if (words.endedEarly) return kJpegCutShortText;
  return words.fault[0] ? DamagedJpegText(words.fault) : std::string();
}

}  // namespace

const char* const kJpegCutShortText =
    "This JPEG file is cut short: it ends before the end of its picture, so part of the picture is missing. It may "
    "not have been copied, downloaded or saved whole.";

std::string DamagedJpegText(const std::string& decoderSays) {
  return "This JPEG file is damaged: its decoder reports \"" + decoderSays +
         "\", so the picture read from it may not be the one that was saved.";
}

cv::Mat ReadPictureFile(const std::string& path, int flags, std::string* refusal) {
  if (refusal) refusal->clear();
  const std::string refused = JpegRefusal(path);
  if (!refused.empty()) {
    if (refusal) *refusal = refused;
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
