// Pictures written to files leave nothing in the shared temporary folder; JPEGs cut short or damaged are not read.
#include "imaging/PictureFiles.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileReplacement.h"
#include "tests/support/EnvironmentKept.h"
#include "tests/support/FileContents.h"
#include "tests/support/JpegFixtures.h"
#include "tests/support/TestPaths.h"

namespace {

// The names made in folder since the watch began.
class CreationWatch {
 public:
  explicit CreationWatch(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) watch_ = inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO);
  }
  ~CreationWatch() {
    if (fd_ >= 0) close(fd_);
  }
  bool Watching() const { return watch_ >= 0; }
  std::vector<std::string> Made() {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[4096];
    ssize_t n;
    while ((n = read(fd_, buffer, sizeof buffer)) > 0)
      for (char* p = buffer; p < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        if (event->len) names.emplace_back(event->name);
        p += sizeof(inotify_event) + event->len;
      }
    return names;
  }

 private:
  int fd_ = -1;
  int watch_ = -1;
};

// The formats OpenCV's encoders write only to a file (it hands them one in the temporary folder,
// under a name it has shown there first): each is written whole, and nothing is made in the
// temporary folder, where another user could plant a link at the name.
TEST(PictureFiles, FormatsEncodedThroughAFileMakeNothingInTheTemporaryFolder) {
  const std::string shared = TestTempFile("shared-tmp");
  std::filesystem::create_directories(shared);
  EnvironmentKept tmpdir("TMPDIR"), opencvTemp("OPENCV_TEMP_PATH");
  setenv("TMPDIR", shared.c_str(), 1);
  setenv("OPENCV_TEMP_PATH", shared.c_str(), 1);
  CreationWatch watch(shared);
  ASSERT_TRUE(watch.Watching());
  cv::Mat colour(24, 33, CV_8UC3), grey(24, 33, CV_8UC1), radiance;
  cv::randu(colour, 0, 256);
  cv::randu(grey, 0, 256);
  colour.convertTo(radiance, CV_32F, 1.0 / 255);
  const struct {
    const char* extension;
    cv::Mat picture;
  } cases[] = {{".ras", colour}, {".sr", grey}, {".exr", radiance}, {".hdr", radiance}, {".pfm", radiance},
               {".pic", radiance}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension);
    const std::string path = TestTempFile(std::string("picture") + c.extension);
    ASSERT_TRUE(WritePictureReplacing(path, c.picture));
    const cv::Mat back = cv::imread(path, cv::IMREAD_UNCHANGED);
    EXPECT_EQ(back.size(), c.picture.size());
  }
  EXPECT_EQ(watch.Made(), std::vector<std::string>{});
  EXPECT_TRUE(std::filesystem::is_empty(shared));
}

// A picture the image library will not write is not written, and the message says why in the
// program's words, never the library's (a source line and an assertion).
TEST(PictureFiles, ARefusedPictureIsToldInTheProgramsWords) {
  const struct {
    const char* name;
    cv::Mat picture;
    const char* reason;
  } cases[] = {
      {"tiny.jp2", cv::Mat(4, 4, CV_8UC3, cv::Scalar(10, 20, 30)),
       "The image library cannot write this picture (8-bit colour, 4 x 4 pixels) as JP2."},
      {"two-channels.tif", cv::Mat(4, 4, CV_16SC2, cv::Scalar(-5, 5)),
       "TIF holds grey, colour and colour with alpha pictures: this one has 2 channels."},
      {"two-channels.jpg", cv::Mat(4, 4, CV_8UC2, cv::Scalar(1, 2)),
       "JPG holds grey, colour and colour with alpha pictures: this one has 2 channels."},
      // The size limits of the formats' own libraries, named (the library's own text was dropped).
      {"wide.jpg", cv::Mat(2, 70000, CV_8UC3, cv::Scalar(1, 2, 3)),
       "JPG holds pictures of at most 65,500 pixels each way: this one is 70,000 x 2 pixels."},
      {"tall.jpeg", cv::Mat(65501, 1, CV_8UC1, cv::Scalar(9)),
       "JPEG holds pictures of at most 65,500 pixels each way: this one is 1 x 65,501 pixels."},
      {"wide.png", cv::Mat(1, 1000001, CV_16UC1, cv::Scalar(9)),
       "PNG holds pictures of at most 1,000,000 pixels each way: this one is 1,000,001 x 1 pixels."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = TestTempFile(c.name);
    std::filesystem::remove(path);
    EXPECT_FALSE(WritePictureReplacing(path, c.picture));
    EXPECT_EQ(WriteFailureReason(), c.reason);
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  // At the limits they are written.
  for (const auto& [name, picture] : {std::pair<const char*, cv::Mat>{"widest.jpg", cv::Mat(1, 65500, CV_8UC1, cv::Scalar(7))},
                                      {"widest.png", cv::Mat(1, 1000000, CV_8UC1, cv::Scalar(7))}}) {
    SCOPED_TRACE(name);
    const std::string path = TestTempFile(name);
    EXPECT_TRUE(WritePictureReplacing(path, picture));
    EXPECT_EQ(cv::imread(path, cv::IMREAD_UNCHANGED).size(), picture.size());
  }
}

// The JPEG with its JFIF segment's major revision number set.
std::string WithJfifRevision(std::string jpeg, char major) {
  if (jpeg.compare(6, 5, std::string("JFIF\0", 5)) == 0) jpeg[11] = major;
  return jpeg;
}

// The JPEG with its scan's spectral selection and approximation bytes (the last three of the
// start-of-scan segment) all zero, as some baseline encoders write them.
std::string WithZeroScanParameters(std::string jpeg) {
  const size_t scan = jpeg.find("\xFF\xDA");
  if (scan == std::string::npos) return jpeg;
  const size_t length = static_cast<unsigned char>(jpeg[scan + 2]) << 8 | static_cast<unsigned char>(jpeg[scan + 3]);
  const size_t end = scan + 2 + length;
  jpeg.replace(end - 3, 3, 3, '\0');
  return jpeg;
}

// A segment's marker and length, followed by nothing (a length below 2 counts no bytes).
std::string SegmentOfLength(char marker, int length) {
  return std::string("\xFF", 1) + marker + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF);
}

// A JPEG that ends before its picture does was read whole, the rows after the cut grey (55 of the 120
// of this picture cut at half), the decoder's "Premature end of JPEG file" on standard error alone: it
// is not read, and the reason says so, on every kind of JPEG and with every flag the readers use. A
// whole JPEG of each kind reads as the library reads it.
TEST(PictureFiles, AJpegCutShortIsNotReadAndAWholeOneIs) {
  const cv::Mat colour = ShadedDisc();
  cv::Mat grey;
  cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
  const std::string baseline = EncodedJpeg(colour);
  ASSERT_FALSE(baseline.empty());
  JpegKind arithmetic, cmyk, full, across;
  arithmetic.arithmetic = true;
  cmyk.cmyk = true;
  full.chromaWidth = full.chromaHeight = 1;
  across.chromaHeight = 1;
  // The JPEG and what follows it in the file.
  const struct {
    const char* name;
    std::string jpeg, after;
  } kinds[] = {
      {"baseline.jpg", baseline, ""},
      {"grey.jpg", EncodedJpeg(grey), ""},
      {"progressive.jpg", EncodedJpeg(colour, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}), ""},
      {"restarts.jpg", EncodedJpeg(colour, {cv::IMWRITE_JPEG_RST_INTERVAL, 2}), ""},
      // Decoders stop at the end-of-image marker: what follows it is no part of the picture.
      {"bytes-after-the-end.jpg", baseline, std::string("junk\xFF\xD8\xFF\xD9", 8)},
      // A comment holding the bytes of an end marker, where a look for the marker alone would stop.
      {"comment.jpg", baseline.substr(0, 2) + std::string("\xFF\xFE\x00\x06\xFF\xD9\xFF\xD9", 8) + baseline.substr(2),
       ""},
      // The decoder goes by the content, not the name.
      {"a-jpeg.png", baseline, ""},
      // A comment of a length below 2 is one of no bytes to the decoder, which reads on after it.
      {"comment-of-length-0.jpg", baseline.substr(0, 2) + SegmentOfLength('\xFE', 0) + baseline.substr(2), ""},
      {"comment-of-length-1.jpg", baseline.substr(0, 2) + SegmentOfLength('\xFE', 1) + baseline.substr(2), ""},
      // The decoder stops at a marker it does not know after the last row, which OpenCV keeps: the
      // picture is whole, the file not cut.
      {"unknown-marker-at-the-end.jpg", baseline.substr(0, baseline.size() - 1) + "\x87", ""},
      // The decoder warns of these and reads the picture whole: they say nothing of its pixels.
      {"jfif-revision-2.jpg", WithJfifRevision(baseline, 2), ""},
      {"zero-scan-parameters.jpg", WithZeroScanParameters(baseline), ""},
      // Kinds libjpeg writes and OpenCV does not.
      {"arithmetic.jpg", EncodedByLibjpeg(colour, arithmetic), ""},
      {"cmyk.jpg", EncodedByLibjpeg(colour, cmyk), ""},
      {"4-4-4.jpg", EncodedByLibjpeg(colour, full), ""},
      {"4-2-2.jpg", EncodedByLibjpeg(colour, across), ""},
  };
  const int flagsUsed[] = {cv::IMREAD_UNCHANGED, cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR, cv::IMREAD_GRAYSCALE,
                           cv::IMREAD_COLOR};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    ASSERT_FALSE(kind.jpeg.empty());
    const std::string path = TestTempFile(kind.name);
    ASSERT_TRUE(WriteWholeFile(path, kind.jpeg + kind.after));
    for (const int flags : flagsUsed) {
      std::string refusal = "left";
      const cv::Mat read = ReadPictureFile(path, flags, &refusal);
      ASSERT_EQ(read.size(), cv::Size(160, 120)) << flags;
      EXPECT_EQ(cv::norm(read, cv::imread(path, flags), cv::NORM_INF), 0.0) << flags;
      EXPECT_EQ(refusal, "") << flags;
    }
    // Each is the picture, as near as the encoding keeps it.
    EXPECT_LT(cv::norm(ReadPictureFile(path, cv::IMREAD_GRAYSCALE), grey, cv::NORM_L1) / grey.total(), 3.0);
    const struct {
      const char* cut;
      std::string bytes;
    } cuts[] = {{"at 25 %", CutAt(kind.jpeg, 25)},
                {"at 50 %", CutAt(kind.jpeg, 50)},
                {"at 90 %", CutAt(kind.jpeg, 90)},
                {"one byte short", OneByteShort(kind.jpeg)}};
    for (const auto& cut : cuts) {
      SCOPED_TRACE(cut.cut);
      ASSERT_TRUE(WriteWholeFile(path, cut.bytes));
      for (const int flags : flagsUsed) {
        std::string refusal;
        EXPECT_TRUE(ReadPictureFile(path, flags, &refusal).empty()) << flags;
        EXPECT_EQ(refusal, kJpegCutShortText) << flags;
        EXPECT_TRUE(ReadPictureFile(path, flags).empty()) << flags;
      }
    }
  }
  // Said in plain words.
  EXPECT_EQ(std::string(kJpegCutShortText),
            "This JPEG file is cut short: it ends before the end of its picture, so part of the picture is missing. "
            "It may not have been copied, downloaded or saved whole.");
  // A file the decoder cannot read at all has no reason of ours.
  const std::string path = TestTempFile("not-a-picture.jpg");
  ASSERT_TRUE(WriteWholeFile(path, "not a picture"));
  std::string refusal = "left";
  EXPECT_TRUE(ReadPictureFile(path, cv::IMREAD_UNCHANGED, &refusal).empty());
  EXPECT_EQ(refusal, "");
}

// A JPEG with a lost sector (read as zeros, or as 0xFF from erased flash) or a block written twice
// read as a picture whose rows differ from the file's from the damage on, the decoder's own warning
// ("Corrupt JPEG data: ...") on standard error alone. It is not read, and the reason quotes the
// decoder's first warning, with every flag the readers use.
TEST(PictureFiles, AJpegTheDecoderFindsDamagedIsNotRead) {
  const cv::Mat colour = ShadedDisc();
  const std::string baseline = EncodedJpeg(colour);
  const std::string progressive = EncodedJpeg(colour, {cv::IMWRITE_JPEG_PROGRESSIVE, 1});
  const std::string restarts = EncodedJpeg(colour, {cv::IMWRITE_JPEG_RST_INTERVAL, 2});
  const struct {
    const char* name;
    std::string whole, damaged;
    const char* decoderSays;
  } cases[] = {
      {"lost-sector.jpg", baseline, LostSector(baseline, 2048), "Corrupt JPEG data: premature end of data segment"},
      {"lost-early-sector.jpg", baseline, LostSector(baseline, 1024),
       "Corrupt JPEG data: 44 extraneous bytes before marker 0xd9"},
      {"written-twice.jpg", baseline, WrittenTwice(baseline, 2048),
       "Corrupt JPEG data: 209 extraneous bytes before marker 0xd9"},
      {"progressive-lost-sector.jpg", progressive, LostSector(progressive, 2048), "Corrupt JPEG data: bad Huffman code"},
      {"restarts-written-twice.jpg", restarts, WrittenTwice(restarts, 2048),
       "Corrupt JPEG data: found marker 0xd3 instead of RST7"},
      // The decoder also stops at a marker it does not know after the last row, which OpenCV keeps.
      {"erased-sector.jpg", baseline, LostSector(baseline, 2048, '\xFF'),
       "Corrupt JPEG data: premature end of data segment"},
  };
  const int flagsUsed[] = {cv::IMREAD_UNCHANGED, cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR, cv::IMREAD_GRAYSCALE,
                           cv::IMREAD_COLOR};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = TestTempFile(c.name);
    ASSERT_TRUE(WriteWholeFile(path, c.whole));
    const cv::Mat whole = cv::imread(path);
    ASSERT_TRUE(WriteWholeFile(path, c.damaged));
    // Damage the library alone reads as a whole picture.
    const cv::Mat read = cv::imread(path);
    ASSERT_EQ(read.size(), whole.size());
    EXPECT_GT(cv::norm(read, whole, cv::NORM_INF), 0.0);
    for (const int flags : flagsUsed) {
      std::string refusal;
      EXPECT_TRUE(ReadPictureFile(path, flags, &refusal).empty()) << flags;
      EXPECT_EQ(refusal, DamagedJpegText(c.decoderSays)) << flags;
    }
  }
  // Said in plain words, the decoder's quoted.
  EXPECT_EQ(DamagedJpegText("Corrupt JPEG data: bad Huffman code"),
            "This JPEG file is damaged: its decoder reports \"Corrupt JPEG data: bad Huffman code\", so the picture "
            "read from it may not be the one that was saved.");
}


// Whether two pictures are one: size, type and every pixel.
void ExpectSamePicture(const cv::Mat& read, const cv::Mat& expected) {
  ASSERT_EQ(read.size(), expected.size());
  ASSERT_EQ(read.type(), expected.type());
  EXPECT_EQ(cv::norm(read, expected, cv::NORM_INF), 0.0);
}

// The flags the readers use, the orientation ignored, and a reduced size (imread's alone).
const int kJpegFlags[] = {cv::IMREAD_UNCHANGED, cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR, cv::IMREAD_GRAYSCALE,
                          cv::IMREAD_COLOR, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION,
                          cv::IMREAD_REDUCED_COLOR_2};

// The reader decodes a JPEG itself: every kind encoders write reads as the library reads it, pixel
// for pixel, with every flag, turned by its EXIF orientation where the library turns it (and not
// where the library's EXIF reader stops before the orientation or takes another segment for it).
TEST(PictureFiles, AJpegReadsAsTheLibraryReadsIt) {
  const cv::Mat colour = ShadedDisc();
  cv::Mat grey;
  cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
  const std::string baseline = EncodedJpeg(colour);
  JpegKind arithmetic, cmyk, ycck, full, across;
  arithmetic.arithmetic = true;
  cmyk.cmyk = true;
  ycck.cmyk = ycck.ycck = true;
  full.chromaWidth = full.chromaHeight = 1;
  across.chromaHeight = 1;
  const std::string xmp = Segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0<x/>", 33));
  std::vector<std::pair<std::string, std::string>> kinds = {
      {"baseline", baseline},
      {"grey", EncodedJpeg(grey)},
      {"progressive", EncodedJpeg(colour, {cv::IMWRITE_JPEG_PROGRESSIVE, 1})},
      {"restarts", EncodedJpeg(colour, {cv::IMWRITE_JPEG_RST_INTERVAL, 2})},
      {"no Huffman tables", WithoutHuffmanTables(baseline)},
      {"arithmetic", EncodedByLibjpeg(colour, arithmetic)},
      {"cmyk", EncodedByLibjpeg(colour, cmyk)},
      {"ycck", EncodedByLibjpeg(colour, ycck)},
      {"4-4-4", EncodedByLibjpeg(colour, full)},
      {"4-2-2", EncodedByLibjpeg(colour, across)},
      {"exif without orientation", WithSegmentFirst(baseline, ExifSegment(0))},
      {"exif motorola 6", WithSegmentFirst(baseline, ExifSegment(6, true))},
      {"exif 9", WithSegmentFirst(baseline, ExifSegment(9))},
      {"exif model past the end, then 6", WithSegmentFirst(baseline, ExifSegment(6, false, 4000))},
      {"xmp before exif 6", WithSegmentFirst(baseline, xmp + ExifSegment(6))},
      {"grey exif 5", WithSegmentFirst(EncodedJpeg(grey), ExifSegment(5))},
      {"cmyk exif 7", WithSegmentFirst(EncodedByLibjpeg(colour, cmyk), ExifSegment(7))},
  };
  for (int orientation = 1; orientation <= 8; ++orientation)
    kinds.emplace_back("exif " + std::to_string(orientation), WithSegmentFirst(baseline, ExifSegment(orientation)));
  for (const auto& [name, jpeg] : kinds) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(jpeg.empty());
    const std::string path = TestTempFile("kind.jpg");
    ASSERT_TRUE(WriteWholeFile(path, jpeg));
    for (const int flags : kJpegFlags) {
      SCOPED_TRACE(flags);
      std::string refusal = "left";
      ExpectSamePicture(ReadPictureFile(path, flags, &refusal), cv::imread(path, flags));
      EXPECT_EQ(refusal, "");
    }
  }
}

// Many webcams pad their Motion-JPEG frames with zero bytes before the end marker: the decoder
// warns of "extraneous bytes" and reads the picture whole, as the frame without the padding. Fill
// (0x00 or 0xFF) before the end marker, or after a metadata segment, is no damage: such a JPEG of
// every kind reads as the library reads the unpadded file, with every flag; bytes of other data
// before a marker still refuse it.
TEST(PictureFiles, AJpegWithFillBeforeAMarkerIsRead) {
  const cv::Mat colour = ShadedDisc();
  cv::Mat grey;
  cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
  const std::string baseline = EncodedJpeg(colour);
  JpegKind cmyk;
  cmyk.cmyk = true;
  const std::string icc = Segment(0xE2, std::string("ICC_PROFILE\0\x01\x01", 14) + std::string(128, '\x11'));
  const struct {
    const char* name;
    std::string jpeg;
  } kinds[] = {
      {"baseline", baseline},
      {"grey", EncodedJpeg(grey)},
      {"progressive", EncodedJpeg(colour, {cv::IMWRITE_JPEG_PROGRESSIVE, 1})},
      {"restarts", EncodedJpeg(colour, {cv::IMWRITE_JPEG_RST_INTERVAL, 2})},
      {"webcam frame", WithoutHuffmanTables(baseline)},
      {"phone photograph", WithSegmentFirst(baseline, ExifSegment(6) + icc)},
      {"cmyk", EncodedByLibjpeg(colour, cmyk)},
  };
  const struct {
    const char* name;
    std::string (*filled)(const std::string&);
  } fills[] = {
      {"two zero bytes before the end", [](const std::string& j) { return FilledBeforeTheEnd(j, std::string(2, '\0')); }},
      {"zeros and 0xFF before the end",
       [](const std::string& j) { return FilledBeforeTheEnd(j, std::string("\0\xFF\0\0\xFF\xFF\0", 7)); }},
      {"5000 zero bytes before the end",
       [](const std::string& j) { return FilledBeforeTheEnd(j, std::string(5000, '\0')); }},
      {"zeros between two segments", [](const std::string& j) { return InsertedBefore(j, 0xDB, std::string(3, '\0')); }},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const std::string whole = TestTempFile("whole.jpg"), path = TestTempFile("filled.jpg");
    ASSERT_TRUE(WriteWholeFile(whole, kind.jpeg));
    for (const auto& fill : fills) {
      SCOPED_TRACE(fill.name);
      const std::string filled = fill.filled(kind.jpeg);
      ASSERT_FALSE(filled.empty());
      ASSERT_TRUE(WriteWholeFile(path, filled));
      for (const int flags : kJpegFlags) {
        SCOPED_TRACE(flags);
        std::string refusal = "left";
        ExpectSamePicture(ReadPictureFile(path, flags, &refusal), cv::imread(whole, flags));
        EXPECT_EQ(refusal, "");
      }
    }
  }
  // Coded data before the fill is no fill: the bytes passed over hold it (the decoder takes the
  // first few of what follows the last block as coded data).
  const std::string path = TestTempFile("data-then-fill.jpg");
  const std::string data(40, '\x5A'), zeros(2, '\0');
  const struct {
    std::string before;
    const char* decoderSays;
  } notFill[] = {
      {data + zeros, "Corrupt JPEG data: 36 extraneous bytes before marker 0xd9"},
      {zeros + data + zeros, "Corrupt JPEG data: 38 extraneous bytes before marker 0xd9"},
      {data + std::string("\xFF\0", 2) + zeros, "Corrupt JPEG data: 38 extraneous bytes before marker 0xd9"},
  };
  for (const auto& c : notFill) {
    ASSERT_TRUE(WriteWholeFile(path, FilledBeforeTheEnd(baseline, c.before)));
    std::string refusal;
    EXPECT_TRUE(ReadPictureFile(path, cv::IMREAD_COLOR, &refusal).empty());
    EXPECT_EQ(refusal, DamagedJpegText(c.decoderSays));
  }
}

}  // namespace
