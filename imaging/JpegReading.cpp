// JPEG files read in one decode (declared in JpegReading.h): libjpeg decodes the file with the
// settings OpenCV's JPEG decoder gives it and its warnings are heard as it reads, so a damaged
// file is refused at the cost of one decode. What follows the decoder's settings is OpenCV 4.6's
// own (grfmt_jpeg.cpp, exif.cpp and loadsave.cpp): the result must be imread's, pixel for pixel.
#include "imaging/JpegReading.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "imaging/ExifOrientation.h"
#include "imaging/PictureDamage.h"
#include "imaging/PictureFiles.h"
#include "imaging/PictureSizes.h"

namespace {

// ---- A file cut short, found by its markers

// A file's bytes in order, read a block at a time.
class FileBytes {
 public:
  // Reading on from offset, where the file stands.
  FileBytes(std::FILE* file, unsigned long long offset) : file_(file), block_(1 << 16), base_(offset) {}
  // The offset of the next byte.
  unsigned long long Offset() const { return base_ + at_; }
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
    base_ += end_;
    at_ = 0;
    end_ = std::fread(block_.data(), 1, block_.size(), file_);
    return end_ > 0;
  }
  std::FILE* file_;
  std::vector<unsigned char> block_;
  unsigned long long base_;  // the offset of the block's first byte
  size_t at_ = 0, end_ = 0;
};

// The code of the next marker, past what the decoder passes before one (stray bytes, fill bytes,
// 0xFF 0x00), and where its first 0xFF byte is; false at the end of the file.
bool NextMarker(FileBytes* bytes, unsigned char* code, unsigned long long* at = nullptr) {
  for (;;) {
    if (!bytes->PastNextFF()) return false;
    if (at) *at = bytes->Offset() - 1;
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

// Whether a segment of length bytes (its length field counted) is metadata the decoder reads nothing
// of the picture from past what it holds: comments and APPn, but for JFIF's APP0 and Adobe's APP14
// (which say how the colours are stored) only one long enough for the decoder to have read all it
// looks at (14 and 12 bytes after the length), so that bytes after it, which a writer's count
// left out, change no pixel.
bool MetadataSegment(unsigned char code, size_t length) {
  if (code == 0xE0) return length >= 2 + 14;
  if (code == 0xEE) return length >= 2 + 12;
  return code == 0xFE || (code >= 0xE1 && code <= 0xEF);
}

enum class JpegEnd {
  Whole,     // the walk met the end-of-image marker, or a marker the decoder stops at
  CutShort,  // the file ends before its picture does
  Overrun,   // a segment's length runs past the end of the file, over an end-of-image marker
};

// The markers of a JPEG walked as the decoder walks them.
struct JpegWalk {
  JpegEnd end = JpegEnd::Whole;
  // Markers that stray bytes after a metadata segment come before: the offsets of their first
  // 0xFF byte and of their code.
  struct Marker {
    unsigned long long firstFF, code;
  };
  std::vector<Marker> afterMetadata;
};

// Whether an end-of-image marker follows in bytes (a 0xFF 0xD9 outside coded data's 0xFF 0x00).
bool EndMarkerFollows(FileBytes* bytes) {
  unsigned char code = 0;
  while (NextMarker(bytes, &code))
    if (code == 0xD9) return true;
  return false;
}

// The file's markers walked as the decoder walks them: segments by their lengths, each scan's
// entropy-coded data up to the marker after it. A file whose walk reaches its end before the
// end-of-image marker is cut short: the decoder reads it as whole and fills what is missing with
// grey, saying so on standard error alone; unless the walk ran out in a segment whose length
// passes over an end-of-image marker, which a file cut short has not (a damaged length, or a
// marker that damage made in coded data). What follows the end-of-image marker is not looked at,
// as the decoder does not, nor what follows a marker it stops at with an error.
JpegWalk WalkJpeg(const std::string& path) {
  JpegWalk walk;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return walk;
  struct ClosedAtTheEnd {
    std::FILE* file;
    ~ClosedAtTheEnd() { std::fclose(file); }
  } closed{file};
  // The signature OpenCV picks its JPEG decoder by.
  unsigned char signature[3];
  if (std::fread(signature, 1, 3, file) != 3 || signature[0] != 0xFF || signature[1] != 0xD8 || signature[2] != 0xFF ||
      std::fseek(file, 2, SEEK_SET) != 0)
    return walk;
  FileBytes bytes(file, 2);
  unsigned char code = 0;
  bool more = NextMarker(&bytes, &code);
  while (more) {
    if (code == 0xD9) return walk;  // the end of the image
    // Markers without a segment: restarts and TEM.
    if ((code >= 0xD0 && code <= 0xD7) || code == 0x01) {
      more = NextMarker(&bytes, &code);
      continue;
    }
    // Any other (a second start of the image, an unknown marker, the frame of a process it has
    // not) the decoder stops at with an error.
    const bool asItComes = SegmentTakenAsItComes(code);
    if (!asItComes && !SegmentChecked(code)) return walk;
    unsigned char high = 0, low = 0;
    if (!bytes.Next(&high) || !bytes.Next(&low)) break;
    const size_t length = static_cast<size_t>(high) << 8 | low;
    if (length < 2 && !asItComes) return walk;  // the decoder refuses it
    const unsigned long long data = bytes.Offset();
    if (length > 2 && !bytes.Skip(length - 2)) {
      if (!bytes.ReadFailed() && std::fseek(file, static_cast<long>(data), SEEK_SET) == 0) {
        FileBytes after(file, data);
        if (EndMarkerFollows(&after)) walk.end = JpegEnd::Overrun;
      }
      if (walk.end == JpegEnd::Whole) walk.end = JpegEnd::CutShort;
      return walk;
    }
    if (code == 0xDA) {
      more = MarkerAfterScan(&bytes, &code);
    } else {
      const unsigned char segment = code;
      const unsigned long long end = bytes.Offset();
      unsigned long long marker = 0;
      more = NextMarker(&bytes, &code, &marker);
      if (more && marker > end && MetadataSegment(segment, length))
        walk.afterMetadata.push_back({marker, bytes.Offset() - 1});
    }
  }
  if (!bytes.ReadFailed()) walk.end = JpegEnd::CutShort;
  return walk;
}

// ---- The file as the decoder reads it, counting the bytes handed to it

// The block libjpeg's own stdio source reads, which OpenCV uses: the decoder decodes a block of
// coded data by its fast road, which gives a bad Huffman code no warning, only while enough of it
// is at hand, so that it warns of the damage imread warns of only when handed the file as imread
// hands it.
constexpr size_t kSourceBlock = 4096;

// As libjpeg's own stdio source reads a file (an empty file is an error; at its end a warning and
// an end-of-image marker in place of the missing bytes), counting what it hands over, so that a
// warning can be placed in the file.
struct CountingSource {
  jpeg_source_mgr manager;  // first: the decoder hands back a pointer to it
  std::FILE* file;
  JOCTET* block;
  unsigned long long handed;  // bytes of the file handed to the decoder
  bool started;
  bool ranOut;  // the decoder was given an end-of-image marker the file has not
};

CountingSource* SourceOf(j_decompress_ptr decoder) { return reinterpret_cast<CountingSource*>(decoder->src); }

void StartSource(j_decompress_ptr) {}
void EndSource(j_decompress_ptr) {}

boolean FillSource(j_decompress_ptr decoder) {
  CountingSource* source = SourceOf(decoder);
  size_t count = std::fread(source->block, 1, kSourceBlock, source->file);
  if (count == 0) {
    if (!source->started) ERREXIT(decoder, JERR_INPUT_EMPTY);
    WARNMS(decoder, JWRN_JPEG_EOF);
    source->block[0] = 0xFF;
    source->block[1] = JPEG_EOI;
    count = 2;
    source->ranOut = true;
  } else {
    source->handed += count;
  }
  source->manager.next_input_byte = source->block;
  source->manager.bytes_in_buffer = count;
  source->started = true;
  return TRUE;
}

void SkipSource(j_decompress_ptr decoder, long count) {
  CountingSource* source = SourceOf(decoder);
  if (count <= 0) return;
  while (count > static_cast<long>(source->manager.bytes_in_buffer)) {
    count -= static_cast<long>(source->manager.bytes_in_buffer);
    FillSource(decoder);
  }
  source->manager.next_input_byte += count;
  source->manager.bytes_in_buffer -= static_cast<size_t>(count);
}

void UseSource(j_decompress_ptr decoder, CountingSource* source, std::FILE* file) {
  source->file = file;
  source->block = static_cast<JOCTET*>(
      (*decoder->mem->alloc_small)(reinterpret_cast<j_common_ptr>(decoder), JPOOL_PERMANENT, kSourceBlock));
  source->handed = 0;
  source->started = false;
  source->ranOut = false;
  source->manager.init_source = StartSource;
  source->manager.fill_input_buffer = FillSource;
  source->manager.skip_input_data = SkipSource;
  source->manager.resync_to_restart = jpeg_resync_to_restart;
  source->manager.term_source = EndSource;
  source->manager.next_input_byte = nullptr;
  source->manager.bytes_in_buffer = 0;
  decoder->src = &source->manager;
}

// The offset in the file of the next byte the decoder takes.
unsigned long long SourceOffset(const CountingSource& source) {
  return source.handed - source.manager.bytes_in_buffer;
}

// Whether the bytes the decoder passed over before a marker (discarded of them, as it counts them:
// one each, a run of 0xFF bytes with the 0x00 after it as two) are fill where writers put it: 0xFF,
// and with zeros where allowed (before the end marker, as many webcams pad a frame; elsewhere zeros
// are coded data lost). The marker's own 0xFF bytes begin where the source stands. The bytes are
// read back from the file: the fill just before the marker is counted back until it holds the bytes
// passed over; a byte of other data among them (coded data a lost sector or a block written twice
// left there) is damage.
bool PassedOnlyFill(const CountingSource& source, unsigned long discarded, bool zerosAllowed) {
  if (source.ranOut) return false;
  unsigned long long at = SourceOffset(source);
  const int descriptor = fileno(source.file);
  unsigned char block[4096];
  unsigned long counted = 0;
  bool afterZero = false;  // the byte after the one looked at is a 0x00 counted alone so far
  while (counted < discarded && at > 0) {
    const size_t size = static_cast<size_t>(std::min<unsigned long long>(at, sizeof block));
    at -= size;
    if (pread(descriptor, block, size, static_cast<off_t>(at)) != static_cast<ssize_t>(size)) return false;
    for (size_t i = size; i-- > 0 && counted < discarded;) {
      const unsigned char byte = block[i];
      if (byte == 0x00) {
        if (!zerosAllowed) return false;
        ++counted;
        afterZero = true;
      } else if (byte == 0xFF) {
        // The 0xFF bytes before a 0x00 and the 0x00 count two together.
        if (afterZero) ++counted;
        afterZero = false;
      } else {
        return false;
      }
    }
  }
  return counted >= discarded;
}

// ---- The decoder heard

// What the decoder said while it read: set by its error manager, which must hold nothing a jump
// would skip the destructor of.
struct DecoderWords {
  jpeg_error_mgr manager;  // first: the decoder hands back a pointer to it
  std::jmp_buf stopped;
  const CountingSource* source;
  const JpegWalk* walk;
  bool rowsRead;
  bool endedEarly;              // "Premature end of JPEG file": the file ran out
  int orientation;              // the EXIF orientation imread applies
  char fault[JMSG_LENGTH_MAX];  // the first warning of damage
  bool stoppedAtDamage;         // the decoder stopped at an error that is no want of its own
  int stopCode;                 // the error's code
  char stop[JMSG_LENGTH_MAX];   // the error it stopped at
  unsigned width, height;       // the frame's
  unsigned long long fileBytes; // the file's length (0 where it cannot be told)
};

DecoderWords* WordsOf(j_common_ptr decoder) { return reinterpret_cast<DecoderWords*>(decoder->err); }

// Whether the decoder stops with an error because it lacks what the file needs (a process,
// precision or colour conversion it has not, memory) rather than because the file breaks its
// own form.
bool DecoderLacks(int code) {
  for (int lacks : {JERR_ARITH_NOTIMPL, JERR_BAD_PRECISION, JERR_CONVERSION_NOTIMPL, JERR_NOT_COMPILED, JERR_NOTIMPL,
                    JERR_SOF_UNSUPPORTED, JERR_COMPONENT_COUNT, JERR_IMAGE_TOO_BIG, JERR_WIDTH_OVERFLOW,
                    JERR_EMPTY_IMAGE, JERR_NO_IMAGE, JERR_BAD_J_COLORSPACE, JERR_OUT_OF_MEMORY})
    if (code == lacks) return true;
  return false;
}

void StopAtError(j_common_ptr decoder) {
  DecoderWords* words = WordsOf(decoder);
  words->stoppedAtDamage = !DecoderLacks(words->manager.msg_code);
  words->stopCode = words->manager.msg_code;
  words->manager.format_message(decoder, words->stop);
  std::longjmp(words->stopped, 1);
}

// Whether the decoder stands at a marker that stray bytes after a metadata segment come before:
// bytes a writer's count of the segment left out, not the picture's.
bool AtMarkerAfterMetadata(const DecoderWords& words) {
  if (!words.source || !words.walk) return false;
  const unsigned long long at = SourceOffset(*words.source);
  for (const JpegWalk::Marker& marker : words.walk->afterMetadata)
    if (marker.firstFF <= at && at <= marker.code) return true;
  return false;
}

// Whether a sequential scan's header holds the spectral end some encoders write as 0 (which the
// decoder has no use for), its other parameters 0 as they must be: not a header that a lost byte
// shifted, taking a byte of coded data for the last.
bool EncodersScanParameters(j_common_ptr decoder) {
  if (!decoder->is_decompressor) return false;
  const auto* scan = reinterpret_cast<j_decompress_ptr>(decoder);
  return scan->Ss == 0 && scan->Ah == 0 && scan->Al == 0;
}

// The decoder's warnings (level -1; trace messages are passed by), in place of its printing them.
// An unknown JFIF revision and a spectral end a sequential scan has no use for say nothing of the
// picture, which the decoder reads whole; nor do fill before a marker and bytes after a metadata
// segment.
void HearWarning(j_common_ptr decoder, int level) {
  if (level >= 0) return;
  DecoderWords* words = WordsOf(decoder);
  ++words->manager.num_warnings;
  const int code = words->manager.msg_code;
  if (code == JWRN_JFIF_MAJOR || (code == JWRN_NOT_SEQUENTIAL && EncodersScanParameters(decoder))) return;
  if (code == JWRN_EXTRANEOUS_DATA && words->source) {
    const bool beforeTheEnd = words->manager.msg_parm.i[1] == JPEG_EOI;
    if (AtMarkerAfterMetadata(*words) ||
        PassedOnlyFill(*words->source, static_cast<unsigned long>(words->manager.msg_parm.i[0]), beforeTheEnd))
      return;
  }
  if (code == JWRN_JPEG_EOF) words->endedEarly = true;
  if (words->fault[0]) return;
  words->manager.format_message(decoder, words->fault);
  // The file is refused for it: the decode stops here, where data that ran out would have the
  // decoder go on through every block of a giant picture its header declares.
  std::longjmp(words->stopped, 1);
}

// ---- The decode

// OpenCV's CMYK conversions (utils.cpp), on the decoder's CMYK or YCCK output.
void CmykRowToBgr(const JSAMPLE* cmyk, int width, unsigned char* bgr) {
  for (int x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    const int k = cmyk[3];
    bgr[2] = static_cast<unsigned char>(k - ((255 - cmyk[0]) * k >> 8));
    bgr[1] = static_cast<unsigned char>(k - ((255 - cmyk[1]) * k >> 8));
    bgr[0] = static_cast<unsigned char>(k - ((255 - cmyk[2]) * k >> 8));
  }
}

void CmykRowToGrey(const JSAMPLE* cmyk, int width, unsigned char* grey) {
  constexpr int kRed = static_cast<int>(0.299 * (1 << 14) + 0.5), kGreen = static_cast<int>(0.587 * (1 << 14) + 0.5),
                kBlue = (1 << 14) - kRed - kGreen;
  for (int x = 0; x < width; ++x, cmyk += 4) {
    const int k = cmyk[3];
    const int c = k - ((255 - cmyk[0]) * k >> 8), m = k - ((255 - cmyk[1]) * k >> 8),
              y = k - ((255 - cmyk[2]) * k >> 8);
    grey[x] = static_cast<unsigned char>((y * kBlue + m * kGreen + c * kRed + (1 << 13)) >> 14);
  }
}

// OpenCV's limits of the pictures it decodes (CV_IO_MAX_IMAGE_WIDTH, _HEIGHT and _PIXELS): past
// them imread throws before decoding.
bool WithinOpenCvLimits(JDIMENSION width, JDIMENSION height) {
  return width > 0 && height > 0 && width <= (1u << 20) && height <= (1u << 20) &&
         static_cast<uint64_t>(width) * height <= (uint64_t{1} << 30);
}

enum class Decoded { Read, Unreadable, LeftToImread, BeyondData };

// The memory the decoder may take for itself: at a Huffman file's least of a bit a block, twice
// its coefficients, and some for its row buffers.
constexpr unsigned long long kDecoderMemoryFloor = 256ull << 20, kDecoderMemoryPerByte = 2048;

// Whether the file's bytes are fewer than the least its frame takes. Huffman data codes each block
// of each component (its DC, in the first scan that holds it) in a bit at least; arithmetic coding
// may code a block in less, and has no such least.
bool ShorterThanItsFrame(const jpeg_decompress_struct& decoder, unsigned long long fileBytes) {
  if (decoder.arith_code) return false;
  unsigned long long blocks = 0;
  for (int i = 0; i < decoder.num_components; ++i)
    blocks += static_cast<unsigned long long>(decoder.comp_info[i].width_in_blocks) * decoder.comp_info[i].height_in_blocks;
  return fileBytes * 8 < blocks;
}

// The picture of the file as imread decodes it with flags, into *picture (which lives outside
// this frame: a jump leaves it as it was), and what the decoder said into *words. An error before
// the last row leaves nothing (imread reads nothing then); one after it (a marker the decoder
// does not know in place of the end of the image) keeps the rows, as imread does.
Decoded DecodeJpeg(std::FILE* file, int flags, const JpegWalk& walk, cv::Mat* picture, DecoderWords* words) {
  jpeg_decompress_struct decoder;
  std::memset(&decoder, 0, sizeof decoder);  // a jump before the decoder is made destroys nothing
  CountingSource source;
  decoder.err = jpeg_std_error(&words->manager);
  words->manager.error_exit = StopAtError;
  words->manager.emit_message = HearWarning;
  words->source = nullptr;
  words->walk = &walk;
  words->rowsRead = false;
  words->endedEarly = false;
  words->orientation = 0;
  words->fault[0] = '\0';
  words->stoppedAtDamage = false;
  words->stop[0] = '\0';
  words->width = words->height = 0;
  words->stopCode = 0;
  words->fileBytes = 0;
  // The jump is set before the decoder is made: making it allocates, and a failed allocation jumps.
  if (setjmp(words->stopped)) {
    jpeg_destroy_decompress(&decoder);
    if (!words->rowsRead) {
      *picture = cv::Mat();
      return Decoded::Unreadable;
    }
    ApplyExifOrientation(words->orientation, picture);
    return Decoded::Read;
  }
  jpeg_create_decompress(&decoder);
  UseSource(&decoder, &source, file);
  words->source = &source;
  jpeg_save_markers(&decoder, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&decoder, TRUE);
  if (!WithinOpenCvLimits(decoder.image_width, decoder.image_height)) {
    jpeg_destroy_decompress(&decoder);
    return Decoded::LeftToImread;
  }
  // Before the picture's room and the decoder's are made: a header of a few bytes may declare
  // gigabytes.
  words->width = decoder.image_width;
  words->height = decoder.image_height;
  struct stat info;
  const unsigned long long fileBytes = fstat(fileno(file), &info) == 0 ? static_cast<unsigned long long>(info.st_size) : 0;
  words->fileBytes = fileBytes;
  if (fileBytes > 0 && ShorterThanItsFrame(decoder, fileBytes)) {
    jpeg_destroy_decompress(&decoder);
    return Decoded::BeyondData;
  }
  // The decoder's own memory (a progressive file's coefficients, 128 bytes a block) bounded by the
  // file's size, which bounds a Huffman file's blocks already; an arithmetic-coded one of a few
  // bytes may declare gigabytes of them. Past it the decoder stops (it keeps no backing store).
  if (fileBytes > 0)
    decoder.mem->max_memory_to_use =
        static_cast<long>(std::min<unsigned long long>(kDecoderMemoryFloor + kDecoderMemoryPerByte * fileBytes, LONG_MAX));
  // The channels imread makes of the decoder's type (colour for more than one component).
  const bool components = decoder.num_components > 1;
  const bool colour = flags == cv::IMREAD_UNCHANGED
                          ? components
                          : (flags & cv::IMREAD_COLOR) != 0 || ((flags & cv::IMREAD_ANYCOLOR) != 0 && components);
  const bool cmyk = decoder.num_components == 4;
  decoder.out_color_space = cmyk ? JCS_CMYK : colour ? JCS_EXT_BGR : JCS_GRAYSCALE;
  if (flags != cv::IMREAD_UNCHANGED && (flags & cv::IMREAD_IGNORE_ORIENTATION) == 0) {
    jpeg_saved_marker_ptr marker = decoder.marker_list;
    while (marker && marker->marker != JPEG_APP0 + 1) marker = marker->next;
    if (marker && marker->data_length > 6)
      words->orientation = ExifOrientation(marker->data + 6, marker->data_length - 6);
  }
  // The decoder's room first: past its bound it stops before the picture's is made.
  jpeg_start_decompress(&decoder);
  try {
    picture->create(static_cast<int>(decoder.image_height), static_cast<int>(decoder.image_width),
                    colour ? CV_8UC3 : CV_8UC1);
  } catch (...) {
    jpeg_destroy_decompress(&decoder);
    throw;
  }
  const int width = picture->cols;
  if (cmyk) {
    JSAMPARRAY row = (*decoder.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&decoder), JPOOL_IMAGE,
                                                  decoder.output_width * 4, 1);
    while (decoder.output_scanline < decoder.output_height) {
      unsigned char* out = picture->ptr(static_cast<int>(decoder.output_scanline));
      jpeg_read_scanlines(&decoder, row, 1);
      if (colour)
        CmykRowToBgr(row[0], width, out);
      else
        CmykRowToGrey(row[0], width, out);
    }
  } else {
    // Straight into the picture's rows, as many as the decoder gives at once.
    JSAMPROW rows[16];
    while (decoder.output_scanline < decoder.output_height) {
      const int first = static_cast<int>(decoder.output_scanline);
      const int count = std::min(16, picture->rows - first);
      for (int i = 0; i < count; ++i) rows[i] = picture->ptr(first + i);
      jpeg_read_scanlines(&decoder, rows, static_cast<JDIMENSION>(count));
    }
  }
  words->rowsRead = true;
  jpeg_finish_decompress(&decoder);
  jpeg_destroy_decompress(&decoder);
  ApplyExifOrientation(words->orientation, picture);
  return Decoded::Read;
}

}  // namespace

bool ReadJpegFile(const std::string& path, int flags, cv::Mat* picture, std::string* refusal) {
  *picture = cv::Mat();
  refusal->clear();
  // Reduced sizes and GDAL are imread's alone; the program asks for neither.
  const int imreadsAlone = cv::IMREAD_LOAD_GDAL | cv::IMREAD_REDUCED_GRAYSCALE_2 | cv::IMREAD_REDUCED_GRAYSCALE_4 |
                           cv::IMREAD_REDUCED_GRAYSCALE_8;
  if (flags != cv::IMREAD_UNCHANGED && (flags & imreadsAlone) != 0) return false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  // The signature OpenCV picks its JPEG decoder by.
  unsigned char signature[3];
  const bool jpeg = std::fread(signature, 1, 3, file) == 3 && signature[0] == 0xFF && signature[1] == 0xD8 &&
                    signature[2] == 0xFF && std::fseek(file, 0, SEEK_SET) == 0;
  if (!jpeg) {
    std::fclose(file);
    return false;
  }
  const JpegWalk walk = WalkJpeg(path);
  if (walk.end == JpegEnd::CutShort) {
    std::fclose(file);
    *refusal = kJpegCutShortText;
    return true;
  }
  DecoderWords words;
  const Decoded decoded = DecodeJpeg(file, flags, walk, picture, &words);
  std::fclose(file);
  if (decoded == Decoded::LeftToImread) return false;
  const unsigned long long bytes = words.fileBytes;
  if (decoded == Decoded::BeyondData) {
    *refusal = DamagedPictureText("JPEG", PictureBeyondDataClause(words.width, words.height, bytes));
    return true;
  }
  if (decoded == Decoded::Unreadable && words.stopCode == JERR_NO_BACKING_STORE) {
    *refusal = UnreadablePictureText(
        "JPEG", "its picture of " + std::to_string(words.width) + " x " + std::to_string(words.height) +
                    " pixels would take its decoder more than the " +
                    std::to_string((kDecoderMemoryFloor + kDecoderMemoryPerByte * bytes) >> 20) +
                    " MB it may use for a file of " + std::to_string(bytes) + " bytes");
    return true;
  }
  // Damage the decoder stopped at before the last row, with no warning before it, is told in the
  // words of the error; an error it stops at for want of its own leaves the file unread, with no
  // reason of ours.
  std::string says = words.fault;
  if (says.empty() && decoded == Decoded::Unreadable && words.stoppedAtDamage) says = words.stop;
  if (says.empty()) return true;
  // A file that ran out over its own end marker is damaged, not cut short.
  *refusal = words.endedEarly && walk.end != JpegEnd::Overrun ? kJpegCutShortText : DamagedJpegText(says);
  *picture = cv::Mat();
  return true;
}
