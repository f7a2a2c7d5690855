// JPEGs damaged as a disk, a copy or a download damages them, against what OpenCV's decoder says
// of them: wherever it warns, the reader refuses the file in its words, unless the warning says
// nothing of the pixels; where it reads the file's own picture without a word, so does the reader.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "imaging/PictureFiles.h"
#include "tests/support/FileContents.h"
#include "tests/support/JpegFixtures.h"
#include "tests/support/TestPaths.h"

namespace {

// What imread reads of a file, and the first warning its decoder prints (libjpeg prints only the
// first, on standard error; nothing where it stops with an error).
struct ImreadRead {
  cv::Mat picture;
  std::string says;
};

ImreadRead Imread(const std::string& path, int flags = cv::IMREAD_COLOR) {
  ImreadRead read;
  int pipe[2];
  if (pipe2(pipe, O_NONBLOCK | O_CLOEXEC) != 0) return read;
  std::fflush(stderr);
  const int saved = dup(2);
  dup2(pipe[1], 2);
  read.picture = cv::imread(path, flags);
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  close(pipe[1]);
  char heard[4096];
  const ssize_t size = ::read(pipe[0], heard, sizeof heard);
  close(pipe[0]);
  if (size > 0) read.says.assign(heard, static_cast<size_t>(size));
  read.says = read.says.substr(0, read.says.find('\n'));
  return read;
}

// The bytes written as a new file at path: rewriting one in place makes the file system write it
// out, which many copies in a row wait on.
bool WriteAsNewFile(const std::string& path, const std::string& bytes) {
  std::remove(path.c_str());
  return WriteWholeFile(path, bytes);
}

bool SamePicture(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0.0);
}

// The refusal of a damaged JPEG, quoting the decoder.
bool QuotesTheDecoder(const std::string& refusal) {
  return refusal.rfind("This JPEG file is damaged: its decoder reports \"", 0) == 0;
}

// Shading, a disc and heavy grain, 160 x 120: long coded data between restart markers.
cv::Mat Grainy() {
  cv::Mat colour = ShadedDisc();
  cv::Mat grain(colour.size(), CV_8UC3);
  cv::RNG random(5);
  random.fill(grain, cv::RNG::NORMAL, 0, 40);
  cv::add(colour, grain, colour);
  return colour;
}

// The offsets of the restart markers in a JPEG's coded data.
std::vector<size_t> RestartMarkers(const std::string& jpeg) {
  std::vector<size_t> found;
  for (size_t at = jpeg.find("\xFF\xDA"); at != std::string::npos && at + 1 < jpeg.size(); ++at)
    if (static_cast<unsigned char>(jpeg[at]) == 0xFF && (static_cast<unsigned char>(jpeg[at + 1]) & 0xF8) == 0xD0)
      found.push_back(at);
  return found;
}

// JPEGs of the kinds writers make, each of some kilobytes.
std::vector<std::pair<std::string, std::string>> WrittenJpegs() {
  const cv::Mat colour = ShadedDisc();
  cv::Mat grey;
  cv::cvtColor(Grainy(), grey, cv::COLOR_BGR2GRAY);
  JpegKind full;
  full.chromaWidth = full.chromaHeight = 1;
  return {
      {"baseline", EncodedJpeg(colour)},
      {"grey", EncodedJpeg(grey, {cv::IMWRITE_JPEG_QUALITY, 75})},
      {"progressive", EncodedJpeg(colour, {cv::IMWRITE_JPEG_PROGRESSIVE, 1})},
      {"restarts", EncodedJpeg(colour, {cv::IMWRITE_JPEG_RST_INTERVAL, 3})},
      {"optimized", EncodedJpeg(Grainy(), {cv::IMWRITE_JPEG_OPTIMIZE, 1, cv::IMWRITE_JPEG_QUALITY, 80})},
      {"4-4-4", EncodedByLibjpeg(Grainy(), full)},
  };
}

// One byte lost or one bit changed in a JPEG of some kilobytes was read without a word where
// OpenCV's decoder reports "Corrupt JPEG data: bad Huffman code" (the reader handed the decoder
// more of the file at a time than OpenCV does, and libjpeg's fast road gives a bad code no warning
// while that much is at hand). Across the kinds writers make, at offsets all through each file:
// wherever the decoder warns, the file is refused quoting it, or read as the whole file where the
// warning says nothing of the pixels; where it reads the whole file's picture without a word, the
// reader reads it too; and whatever the reader reads is what the decoder reads.
TEST(JpegDamage, WhereverTheDecoderWarnsTheFileIsRefusedInItsWords) {
  const std::string path = TestTempFile("damaged.jpg");
  int warned = 0;
  for (const auto& [name, jpeg] : WrittenJpegs()) {
    SCOPED_TRACE(name);
    ASSERT_GT(jpeg.size(), 4096u);
    ASSERT_TRUE(WriteWholeFile(path, jpeg));
    const cv::Mat whole = cv::imread(path, cv::IMREAD_COLOR);
    ASSERT_FALSE(whole.empty());
    for (size_t at = 3; at < jpeg.size(); at += 53) {
      for (const bool lost : {true, false}) {
        SCOPED_TRACE(std::string(lost ? "byte lost at " : "bit changed at ") + std::to_string(at));
        std::string damaged = jpeg;
        if (lost)
          damaged.erase(at, 1);
        else
          damaged[at] = static_cast<char>(damaged[at] ^ (1 << at % 8));
        ASSERT_TRUE(WriteAsNewFile(path, damaged));
        const ImreadRead library = Imread(path);
        std::string refusal = "left";
        const cv::Mat read = ReadPictureFile(path, cv::IMREAD_COLOR, &refusal);
        if (!library.says.empty()) ++warned;
        if (!read.empty()) {
          EXPECT_TRUE(SamePicture(read, library.picture));
          EXPECT_TRUE(library.says.empty() || SamePicture(read, whole)) << library.says;
          EXPECT_EQ(refusal, "");
        } else if (!refusal.empty()) {
          EXPECT_FALSE(library.says.empty() && SamePicture(library.picture, whole)) << refusal;
          if (!library.says.empty() && refusal != kJpegCutShortText) {
            EXPECT_EQ(refusal, DamagedJpegText(library.says));
          }
        } else {
          EXPECT_TRUE(library.picture.empty());
        }
      }
    }
  }
  EXPECT_GT(warned, 100);
}

// A byte lost in a scan's header shifts it over the coded data, whose first byte the decoder then
// takes for the scan's last parameters: it warns of parameters a sequential scan has no use for,
// as it does of the zero spectral end some encoders write, but the picture is not the file's. Each
// such file is refused in the decoder's words; the encoders' zeros still open.
TEST(JpegDamage, AByteLostInAScanHeaderIsDamage) {
  const std::string baseline = EncodedJpeg(ShadedDisc());
  const std::string wholePath = TestTempFile("whole.jpg"), path = TestTempFile("scan.jpg");
  ASSERT_TRUE(WriteWholeFile(wholePath, baseline));
  const cv::Mat whole = cv::imread(wholePath, cv::IMREAD_COLOR);
  const size_t scan = baseline.find("\xFF\xDA");
  ASSERT_NE(scan, std::string::npos);
  int shifted = 0;
  for (size_t at = scan + 5; at < scan + 14; ++at) {
    SCOPED_TRACE("byte lost at " + std::to_string(at - scan) + " of the scan header");
    std::string damaged = baseline;
    damaged.erase(at, 1);
    ASSERT_TRUE(WriteAsNewFile(path, damaged));
    const ImreadRead library = Imread(path);
    if (library.says.empty() || SamePicture(library.picture, whole)) continue;
    shifted += library.says.find("Invalid SOS parameters") != std::string::npos;
    std::string refusal;
    EXPECT_TRUE(ReadPictureFile(path, cv::IMREAD_COLOR, &refusal).empty());
    EXPECT_EQ(refusal, DamagedJpegText(library.says));
  }
  EXPECT_GT(shifted, 0);
  // The spectral end written as 0, the rest as it must be.
  std::string zeroEnd = baseline;
  zeroEnd[scan + 2 + (static_cast<unsigned char>(baseline[scan + 2]) << 8 | static_cast<unsigned char>(baseline[scan + 3])) - 2] = 0;
  ASSERT_TRUE(WriteWholeFile(path, zeroEnd));
  ASSERT_NE(Imread(path).says.find("Invalid SOS parameters"), std::string::npos);
  std::string refusal = "left";
  EXPECT_TRUE(SamePicture(ReadPictureFile(path, cv::IMREAD_COLOR, &refusal), whole));
  EXPECT_EQ(refusal, "");
}

// A restart interval whose last coded bytes were lost as zeros (a sector read back as zeros, the
// marker after it whole) was read with the rows of that interval changed and no word: the zeros
// passed as a webcam's fill. Fill passes where writers put it: 0xFF before any marker, zeros only
// before the end marker.
TEST(JpegDamage, ZerosEndingARestartIntervalAreDamage) {
  const std::string jpeg = EncodedJpeg(Grainy(), {cv::IMWRITE_JPEG_RST_INTERVAL, 10});
  const std::vector<size_t> restarts = RestartMarkers(jpeg);
  ASSERT_GE(restarts.size(), 4u);
  const std::string wholePath = TestTempFile("whole.jpg"), path = TestTempFile("zeroed.jpg");
  ASSERT_TRUE(WriteWholeFile(wholePath, jpeg));
  const cv::Mat whole = cv::imread(wholePath, cv::IMREAD_COLOR);
  for (const size_t marker : {restarts[0], restarts[2], restarts.back()}) {
    for (const size_t zeros : {64, 200, 512}) {
      SCOPED_TRACE(std::to_string(zeros) + " zeros before the marker at " + std::to_string(marker));
      std::string damaged = jpeg;
      damaged.replace(marker - zeros, zeros, zeros, '\0');
      ASSERT_TRUE(WriteAsNewFile(path, damaged));
      const ImreadRead library = Imread(path);
      ASSERT_NE(library.says.find("extraneous bytes before marker 0xd"), std::string::npos) << library.says;
      ASSERT_FALSE(SamePicture(library.picture, whole));
      for (const int flags : {cv::IMREAD_COLOR, cv::IMREAD_GRAYSCALE, cv::IMREAD_UNCHANGED}) {
        std::string refusal;
        EXPECT_TRUE(ReadPictureFile(path, flags, &refusal).empty()) << flags;
        EXPECT_EQ(refusal, DamagedJpegText(library.says)) << flags;
      }
    }
  }
  // 0xFF fill before every restart marker and before the end marker changes nothing.
  std::string filled = jpeg;
  filled.insert(filled.size() - 2, std::string(9, '\xFF'));
  for (auto marker = restarts.rbegin(); marker != restarts.rend(); ++marker)
    filled.insert(*marker, std::string(3, '\xFF'));
  ASSERT_TRUE(WriteWholeFile(path, filled));
  std::string refusal = "left";
  EXPECT_TRUE(SamePicture(ReadPictureFile(path, cv::IMREAD_COLOR, &refusal), whole));
  EXPECT_EQ(refusal, "");
}

// A 512-byte sector erased to 0xFF (flash memory reads so), the file whole in length with its end
// marker, was refused as cut short, or with the words of a file that is no picture: it is damaged,
// and the refusal quotes the decoder, its first warning or else what it stopped at.
TEST(JpegDamage, AnErasedSectorIsDamageInTheDecodersWords) {
  const std::string path = TestTempFile("erased.jpg");
  const cv::Mat colour = ShadedDisc();
  int sectors = 0;
  for (const std::string& jpeg :
       {EncodedJpeg(Grainy()), EncodedJpeg(Grainy(), {cv::IMWRITE_JPEG_RST_INTERVAL, 4}),
        EncodedJpeg(colour, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}), EncodedJpeg(colour)}) {
    for (size_t at = 512; at + 512 + 2 <= jpeg.size(); at += 512) {
      SCOPED_TRACE(std::to_string(jpeg.size()) + " bytes erased at " + std::to_string(at));
      ASSERT_TRUE(WriteAsNewFile(path, LostSector(jpeg, at, '\xFF')));
      const ImreadRead library = Imread(path);
      std::string refusal;
      EXPECT_TRUE(ReadPictureFile(path, cv::IMREAD_COLOR, &refusal).empty());
      if (library.says.empty())
        EXPECT_TRUE(QuotesTheDecoder(refusal)) << refusal;
      else
        EXPECT_EQ(refusal, DamagedJpegText(library.says));
      ++sectors;
    }
  }
  EXPECT_GT(sectors, 30);
  // A process or a precision the decoder has not is no damage: the file is not read, with no
  // reason of ours.
  const std::string baseline = EncodedJpeg(colour);
  const size_t frame = SegmentAt(baseline, 0xC0);
  ASSERT_NE(frame, std::string::npos);
  std::string lossless = baseline, twelveBits = baseline;
  lossless[frame + 1] = '\xC3';
  twelveBits[frame + 4] = 12;
  for (const std::string& unread : {lossless, twelveBits}) {
    ASSERT_TRUE(WriteWholeFile(path, unread));
    ASSERT_TRUE(cv::imread(path).empty());
    std::string refusal = "left";
    EXPECT_TRUE(ReadPictureFile(path, cv::IMREAD_COLOR, &refusal).empty());
    EXPECT_EQ(refusal, "");
  }
}

// The JPEG with the count of its first segment of marker code made fewer bytes than it holds.
std::string CountingFewer(std::string jpeg, unsigned char code, int fewer) {
  const size_t at = SegmentAt(jpeg, code);
  if (at == std::string::npos) return std::string();
  const int length = (static_cast<unsigned char>(jpeg[at + 2]) << 8 | static_cast<unsigned char>(jpeg[at + 3])) - fewer;
  jpeg[at + 2] = static_cast<char>(length >> 8);
  jpeg[at + 3] = static_cast<char>(length & 0xFF);
  return jpeg;
}

// A metadata segment (EXIF, a comment, an ICC profile) counting a few bytes fewer than it holds was
// refused as damaged, though the decoder passes the bytes left over ("extraneous bytes before
// marker") and reads the pixels whole: it opens as the whole file does, its EXIF orientation
// applied. Bytes left over after a segment the decoder reads the picture by still refuse the
// file: after a table, or after Adobe's segment cut below the colour transform it names.
TEST(JpegDamage, AMetadataSegmentCountingTooFewBytesOpens) {
  const cv::Mat colour = ShadedDisc();
  const std::string baseline = EncodedJpeg(colour);
  const std::string comment = Segment(0xFE, "Made by a scanner of the workshop");
  const std::string icc = Segment(0xE2, std::string("ICC_PROFILE\0\x01\x01", 14) + std::string(96, '\x11'));
  const struct {
    const char* name;
    std::string whole;
    unsigned char code;
    int fewer;
  } opened[] = {
      {"exif one byte fewer", WithSegmentFirst(baseline, ExifSegment(1)), 0xE1, 1},
      {"exif turned, four fewer", WithSegmentFirst(baseline, ExifSegment(6)), 0xE1, 4},
      {"comment three fewer", WithSegmentFirst(baseline, comment), 0xFE, 3},
      {"icc profile two fewer", WithSegmentFirst(baseline, icc), 0xE2, 2},
      {"comment after exif, one fewer", WithSegmentFirst(baseline, ExifSegment(8) + comment), 0xFE, 1},
  };
  const std::string wholePath = TestTempFile("whole.jpg"), path = TestTempFile("counted.jpg");
  for (const auto& c : opened) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteWholeFile(wholePath, c.whole));
    ASSERT_TRUE(WriteWholeFile(path, CountingFewer(c.whole, c.code, c.fewer)));
    ASSERT_NE(Imread(path).says.find("extraneous bytes before marker"), std::string::npos);
    for (const int flags : {cv::IMREAD_COLOR, cv::IMREAD_GRAYSCALE, cv::IMREAD_UNCHANGED}) {
      std::string refusal = "left";
      const cv::Mat read = ReadPictureFile(path, flags, &refusal);
      EXPECT_TRUE(SamePicture(read, cv::imread(wholePath, flags))) << flags;
      EXPECT_TRUE(SamePicture(read, Imread(path, flags).picture)) << flags;
      EXPECT_EQ(refusal, "") << flags;
    }
  }
  JpegKind ycck;
  ycck.cmyk = ycck.ycck = true;
  const struct {
    const char* name;
    std::string damaged;
  } refused[] = {
      {"bytes after a table", InsertedBefore(baseline, 0xC0, "abc")},
      {"adobe's segment one fewer", CountingFewer(EncodedByLibjpeg(colour, ycck), 0xEE, 1)},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.damaged.empty());
    ASSERT_TRUE(WriteWholeFile(path, c.damaged));
    const ImreadRead library = Imread(path);
    ASSERT_NE(library.says.find("extraneous bytes before marker"), std::string::npos);
    std::string refusal;
    EXPECT_TRUE(ReadPictureFile(path, cv::IMREAD_COLOR, &refusal).empty());
    EXPECT_EQ(refusal, DamagedJpegText(library.says));
  }
}

}  // namespace
