// Pictures whose headers declare more than their data holds: a file of a few kilobytes that
// declares a giant picture is refused, saying so, before any room is made for it; an RLE BMP that
// lost or gained a byte is refused, where it would open changed; a JPEG 2000 of 12 bits reads at
// the brightness its writer's tool gives; a Sun raster read leaves no file behind.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "imaging/PictureDamage.h"
#include "imaging/PictureFiles.h"
#include "imaging/PictureHelper.h"
#include "tests/support/FileContents.h"
#include "tests/support/JpegFixtures.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/TestPaths.h"

namespace {

std::string Damaged(const std::string& format, const std::string& found) {
  return "This " + format + " file is damaged: " + found + ", so the picture read from it may not be the one that was saved.";
}

std::string BeyondData(const std::string& format, int width, int height, size_t bytes) {
  return Damaged(format, "its header declares a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                             " pixels, more than its " + std::to_string(bytes) + " bytes of data can hold");
}

void PutBig32(std::string* bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

void PutLittle32(std::string* bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>(value >> (8 * i));
}

// A grey TIFF of width x height in one strip (compression 1: none, 8: deflate), of which the file
// holds 16 bytes (as a writer that writes a picture in one strip has it, its size changed).
std::string OneStripTiff(uint32_t width, uint32_t height, uint32_t compression) {
  const uint32_t entries[][3] = {{256, 4, width}, {257, 4, height}, {258, 3, 8},  {259, 3, compression},     {262, 3, 1},
                                 {273, 4, 0},     {277, 3, 1},      {278, 4, height}, {279, 4, 16}};
  const uint32_t count = sizeof entries / sizeof entries[0], data = 8 + 2 + 12 * count + 4;
  std::string file("II*\0\x08\0\0\0", 8);
  file += static_cast<char>(count), file += '\0';
  for (const auto& e : entries) {
    std::string entry(12, '\0');
    entry[0] = static_cast<char>(e[0] & 255), entry[1] = static_cast<char>(e[0] >> 8), entry[2] = static_cast<char>(e[1]);
    entry[4] = 1;
    PutLittle32(&entry, 8, e[0] == 273 ? data : e[2]);
    file += entry;
  }
  return file + std::string(4, '\0') + std::string(16, '\x80');
}

// The JPEG with its frame's size made width x height (the frame found by the segments' lengths).
std::string JpegDeclaring(std::string jpeg, int width, int height) {
  for (size_t at = 2; at + 9 < jpeg.size();) {
    const unsigned char code = static_cast<unsigned char>(jpeg[at + 1]);
    const size_t length = static_cast<unsigned char>(jpeg[at + 2]) << 8 | static_cast<unsigned char>(jpeg[at + 3]);
    if (code == 0xC0 || code == 0xC1 || code == 0xC2 || code == 0xC9 || code == 0xCA) {
      jpeg[at + 5] = static_cast<char>(height >> 8), jpeg[at + 6] = static_cast<char>(height & 0xFF);
      jpeg[at + 7] = static_cast<char>(width >> 8), jpeg[at + 8] = static_cast<char>(width & 0xFF);
      return jpeg;
    }
    at += 2 + length;
  }
  return std::string();
}

// A picture of some grain, w x h.
cv::Mat Grainy(int width, int height) {
  cv::Mat colour(height, width, CV_8UC3);
  cv::RNG random(5);
  random.fill(colour, cv::RNG::UNIFORM, 0, 256);
  cv::GaussianBlur(colour, colour, {5, 5}, 0);
  return colour;
}

// The memory the process may take on from here (its address space), for the length of a scope: a
// reader that makes a giant picture's room fails within it at once, where it would otherwise take
// gigabytes and minutes.
class AddressSpaceLimited {
 public:
  explicit AddressSpaceLimited(unsigned long long more) {
    getrlimit(RLIMIT_AS, &saved_);
#if defined(__SANITIZE_ADDRESS__)
    return;  // the sanitizer maps its shadow as it goes: the limit would be its, not the reader's
#endif
    std::ifstream status("/proc/self/status");
    unsigned long long kilobytes = 0;
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmSize:", 0) == 0) kilobytes = std::strtoull(line.c_str() + 7, nullptr, 10);
    rlimit limited = saved_;
    limited.rlim_cur = kilobytes * 1024 + more;
    if (saved_.rlim_max != RLIM_INFINITY && limited.rlim_cur > saved_.rlim_max) limited.rlim_cur = saved_.rlim_max;
    setrlimit(RLIMIT_AS, &limited);
  }
  ~AddressSpaceLimited() { setrlimit(RLIMIT_AS, &saved_); }

 private:
  rlimit saved_;
};

// The refusal of the file at path, read within the memory limit: what an exception said, where the
// reader threw.
std::string RefusalWithinLimit(const std::string& path, int flags, bool* empty) {
  std::string refusal;
  AddressSpaceLimited limited(768ull << 20);
  try {
    *empty = ReadPictureFile(path, flags, &refusal).empty();
  } catch (const std::exception& e) {
    refusal = std::string("threw: ") + e.what();
  }
  return refusal;
}

bool Ran(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

struct DecodedInProcess {
  DecodedInProcess() { gPicturesDecodedInProcess = true; }
  ~DecodedInProcess() { gPicturesDecodedInProcess = false; }
};

// A JPEG 2000 codestream of 1024 x 1024 in tiles of 512, written by OpenJPEG's tool at a high
// ratio; empty without it.
std::string TiledCodestream() {
  const std::string source = TestTempFile("tiled-source.png"), written = TestTempFile("tiled.j2k");
  cv::Mat shading(1024, 1024, CV_8UC3);
  for (int y = 0; y < shading.rows; ++y)
    for (int x = 0; x < shading.cols; ++x) shading.at<cv::Vec3b>(y, x) = cv::Vec3b(x / 4, y / 4, 90);
  if (!cv::imwrite(source, shading) || !Ran("opj_compress -i '" + source + "' -o '" + written + "' -t 512,512 -r 400"))
    return std::string();
  return ReadWholeFile(written);
}

// Small files of every kind whose headers declare a giant picture (each a writer's file with its
// size changed, as a damaged or hostile header has it): refused saying so, in a limit of memory
// they would pass many times before the check (each read through the reader's own road).
TEST(PictureSizes, ASmallFileDeclaringAGiantPictureIsRefusedBeforeItsRoomIsMade) {
  const cv::Mat colour = Grainy(32, 24);
  cv::Mat grey;
  cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
  // A Sun raster of 32 bits a pixel, RLE: three runs of 256 bytes.
  std::string sunRle(32, '\0');
  const uint32_t sunHead[] = {0x59A66A95u, 16384u, 16384u, 32u, 9u, 2u, 0u, 0u};
  for (int i = 0; i < 8; ++i) PutBig32(&sunRle, 4 * i, sunHead[i]);
  sunRle += std::string("\x80\xFF\x00\x80\xFF\x00\x80\xFF\x00", 9);
  std::string sunStandard = Encoded(".ras", colour);
  PutBig32(&sunStandard, 4, 16384), PutBig32(&sunStandard, 8, 16384);
  // RLE data of 24 rows without its end-of-bitmap code (which would leave the rest of the picture
  // to the palette's first colour, as the format allows).
  RleForm withoutItsEnd;
  withoutItsEnd.endBitmap = false;
  std::string rle8 = RleBmpOf(grey, 8, withoutItsEnd), rle4 = RleBmpOf(grey, 4, withoutItsEnd);
  for (std::string* bmp : {&rle8, &rle4}) PutLittle32(bmp, 18, 32768), PutLittle32(bmp, 22, 32768);
  const std::string baseline = JpegDeclaring(Encoded(".jpg", colour), 30000, 30000),
                    progressive = JpegDeclaring(Encoded(".jpg", colour, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}), 30000, 30000);
  // Arithmetic coding may code a block in less than a bit: the decoder's memory is what is bounded.
  JpegKind arithmetic;
  arithmetic.arithmetic = arithmetic.progressive = true;
  const std::string arithmeticProgressive = JpegDeclaring(EncodedByLibjpeg(colour, arithmetic), 30000, 30000);
  const size_t arithmeticBytes = arithmeticProgressive.size();
  std::string tiled = TiledCodestream();
  ASSERT_FALSE(tiled.empty()) << "opj_compress wrote nothing";
  // SIZ: the picture's size at 8 and 12 (its four tiles of 512 stay whole, 3,477 are missing).
  PutBig32(&tiled, 8, 30000), PutBig32(&tiled, 12, 30000);
  std::string bmp = Encoded(".bmp", colour);
  PutLittle32(&bmp, 18, 30000), PutLittle32(&bmp, 22, 30000);
  const std::string rleEnds = Damaged("BMP", "its RLE data ends before the end of the picture");
  const struct {
    const char* name;
    std::string bytes;
    std::string refusal;
  } cases[] = {
      {"rle32.ras", sunRle, Damaged("Sun raster", "its RLE data ends before the end of the picture")},
      {"standard.ras", sunStandard, Damaged("Sun raster", "it ends before the end of its picture")},
      {"rle8.bmp", rle8, rleEnds},
      {"rle4.bmp", rle4, rleEnds},
      {"baseline.jpg", baseline, BeyondData("JPEG", 30000, 30000, baseline.size())},
      {"progressive.jpg", progressive, BeyondData("JPEG", 30000, 30000, progressive.size())},
      {"arithmetic-progressive.jpg", arithmeticProgressive,
       "This JPEG file cannot be read: its picture of 30000 x 30000 pixels would take its decoder more than the " +
           std::to_string(((256u << 20) + 2048 * arithmeticBytes) >> 20) + " MB it may use for a file of " +
           std::to_string(arithmeticBytes) + " bytes."},
      {"tiled.j2k", tiled, BeyondData("JPEG 2000", 30000, 30000, tiled.size())},
      {"one-strip.tif", OneStripTiff(30000, 30000, 1), CutShortPictureText("TIFF")},
      {"one-deflate-strip.tif", OneStripTiff(30000, 30000, 8),
       "This TIFF file cannot be read: its strips of 30000 x 30000 pixels are larger than this reader decodes in one "
       "piece."},
      {"uncompressed.bmp", bmp, CutShortPictureText("BMP")},
      {"binary.pgm", "P5\n30000 30000\n255\n" + std::string(4000, '\x80'), CutShortPictureText("PGM")},
      {"text.ppm", "P3\n30000 30000\n255\n" + std::string(4000, '7'), CutShortPictureText("PPM")},
      {"deep.pam", "P7\nWIDTH 30000\nHEIGHT 30000\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n" + std::string(4000, 'a'),
       CutShortPictureText("PAM")},
  };
  DecodedInProcess inProcess;  // within this process's limit
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    ASSERT_LT(c.bytes.size(), 16384u);
    const std::string path = TestTempFile(std::string("giant-") + c.name);
    ASSERT_TRUE(WriteWholeFile(path, c.bytes));
    for (const int flags : {cv::IMREAD_UNCHANGED, cv::IMREAD_COLOR}) {
      bool empty = false;
      EXPECT_EQ(RefusalWithinLimit(path, flags, &empty), c.refusal);
      EXPECT_TRUE(empty);
    }
  }
}

// How a test's TIFF is written: its size and samples (grey: 1, RGB: 3) of 8 bits (or 1), rows a
// strip, compression, and the rows' bytes.
struct StripsForm {
  uint32_t width, height;
  int samples, bits;
  uint32_t rowsPerStrip;
  int compression;
  std::function<void(uint32_t y, unsigned char* row)> row;
};

// The file as libtiff writes it.
std::string TiffOfStrips(const StripsForm& form) {
  const std::string path = TestTempFile("strips.tif");
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) return std::string();
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, form.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, form.height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, form.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, form.samples);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, form.samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, form.compression);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, form.rowsPerStrip);
  std::vector<unsigned char> bytes((static_cast<size_t>(form.width) * form.samples * form.bits + 7) / 8);
  bool written = true;
  for (uint32_t y = 0; y < form.height && written; ++y) {
    form.row(y, bytes.data());
    written = TIFFWriteScanline(tiff, bytes.data(), y, 0) >= 0;
  }
  TIFFClose(tiff);
  return written ? ReadWholeFile(path) : std::string();
}

// The picture written, as imread gives it unchanged (bits spread to 0 and 255, RGB as BGR).
cv::Mat PictureOfStrips(const StripsForm& form) {
  cv::Mat picture(static_cast<int>(form.height), static_cast<int>(form.width), CV_8UC(form.samples));
  std::vector<unsigned char> bytes((static_cast<size_t>(form.width) * form.samples * form.bits + 7) / 8);
  for (uint32_t y = 0; y < form.height; ++y) {
    form.row(y, bytes.data());
    unsigned char* to = picture.ptr<unsigned char>(static_cast<int>(y));
    for (size_t i = 0; i < static_cast<size_t>(form.width) * form.samples; ++i)
      to[i] = form.bits == 1 ? (bytes[i / 8] >> (7 - i % 8) & 1 ? 255 : 0) : bytes[i];
  }
  if (form.samples == 3) cv::cvtColor(picture, picture, cv::COLOR_RGB2BGR);
  return picture;
}

// Compressed strips of more rows than the picture has (RowsPerStrip above the height is one strip)
// open in the memory of their rows, here within a limit (decoded in this process) that a strip's
// buffer of the rows it declares would pass many times: a line of 31 pixels of a bit declaring
// 16,777,216 rows (2 GB as RGBA), LZW strips declaring 65,536 and 1,048,576 rows (refused) and
// 268,435,456 (no words). libtiff itself reads an uncompressed single strip in pieces of its own.
TEST(PictureSizes, AStripOfMoreRowsThanItsPictureOpens) {
  auto shading = [](uint32_t width, int samples) {
    return [=](uint32_t y, unsigned char* row) {
      for (uint32_t x = 0; x < width * samples; ++x) row[x] = static_cast<unsigned char>(x * 7 + y * 13);
    };
  };
  const struct {
    const char* name;
    StripsForm form;
  } cases[] = {
      {"line.tif", {31, 1, 1, 1, 16777216, COMPRESSION_PACKBITS, [](uint32_t, unsigned char* row) { std::memset(row, 0xA5, 4); }}},
      {"wide.tif", {4096, 10, 3, 8, 65536, COMPRESSION_LZW, shading(4096, 3)}},
      {"lzw-1048576.tif", {200, 150, 3, 8, 1048576, COMPRESSION_LZW, shading(200, 3)}},
      {"lzw-268435456.tif", {200, 150, 1, 8, 268435456, COMPRESSION_LZW, shading(200, 1)}},
  };
  DecodedInProcess inProcess;  // within this process's limit
  auto opens = [](const char* name, const StripsForm& form) {
    const std::string bytes = TiffOfStrips(form);
    ASSERT_FALSE(bytes.empty());
    const std::string path = TestTempFile(name);
    ASSERT_TRUE(WriteWholeFile(path, bytes));
    const cv::Mat expected = PictureOfStrips(form);
    std::string refusal = "left";
    cv::Mat read;
    {
      AddressSpaceLimited limited(768ull << 20);
      try {
        read = ReadPictureFile(path, cv::IMREAD_UNCHANGED, &refusal);
      } catch (const std::exception& e) {
        refusal = std::string("threw: ") + e.what();
      }
    }
    EXPECT_EQ(refusal, "");
    ASSERT_EQ(read.type(), expected.type());
    ASSERT_EQ(read.size(), expected.size());
    EXPECT_EQ(cv::norm(read, expected, cv::NORM_INF), 0.0);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    opens(c.name, c.form);
  }
}

// An 8-bit RGB TIFF in one strip of 537 MB, which imread reads (its bound is a gigabyte of the
// strip's RGBA rows), opens; asked for in grey, as the picture set's pictures are.
TEST(PictureSizes, AStripAsLargeAsImreadReadsOpens) {
  const uint32_t width = 16384, height = 10923;
  // Grey rows (PackBits holds them in a few megabytes) and every 1,000th a row of colours.
  auto colourOf = [](uint32_t x, uint32_t y) { return cv::Vec3b(x % 251, (x + y) % 241, y % 239); };  // RGB
  const std::string tiff = TiffOfStrips({width, height, 3, 8, height, COMPRESSION_PACKBITS, [&](uint32_t y, unsigned char* row) {
    if (y % 1000 != 0) {
      std::memset(row, static_cast<int>(y % 256), width * 3);
      return;
    }
    for (uint32_t x = 0; x < width; ++x) std::memcpy(row + 3 * x, colourOf(x, y).val, 3);
  }});
  ASSERT_FALSE(tiff.empty());
  const std::string path = TestTempFile("one-large-strip.tif");
  ASSERT_TRUE(WriteWholeFile(path, tiff));
  std::string refusal = "left";
  const cv::Mat read = ReadPictureFile(path, cv::IMREAD_GRAYSCALE, &refusal);
  EXPECT_EQ(refusal, "");
  ASSERT_EQ(read.size(), cv::Size(width, height));
  ASSERT_EQ(read.type(), CV_8UC1);
  for (uint32_t y = 0; y < height; y += 999) {
    SCOPED_TRACE(y);
    const unsigned char* row = read.ptr<unsigned char>(static_cast<int>(y));
    for (uint32_t x = 0; x < width; x += 97) {
      const cv::Vec3b rgb = y % 1000 ? cv::Vec3b::all(static_cast<unsigned char>(y % 256)) : colourOf(x, y);
      ASSERT_EQ(row[x], (rgb[0] * 4899 + rgb[1] * 9617 + rgb[2] * 1868 + 8192) >> 14) << x;
    }
  }
}

// A progressive JPEG whose header declares a giant picture, padded with comments to the least data
// such a picture may have (a bit a block), whose first scan holds a small picture's data: the
// decoder warns at the end of that data, and is stopped there, before it would go on through every
// block and make the picture's room, which the memory limit here does not hold beside its own.
TEST(PictureSizes, ADamagedGiantJpegIsRefusedAtItsFirstWarning) {
  cv::Mat grey;
  cv::cvtColor(Grainy(64, 48), grey, cv::COLOR_BGR2GRAY);
  std::string jpeg = JpegDeclaring(Encoded(".jpg", grey, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}), 18000, 18000);
  ASSERT_FALSE(jpeg.empty());
  // 5,062,500 blocks: their coefficients take 648 MB of the decoder, the grey picture 324 MB more.
  std::string comments;
  for (int i = 0; i < 10; ++i) comments += std::string("\xFF\xFE\xFF\xFF", 4) + std::string(65533, 'c');
  jpeg.insert(2, comments);
  const std::string path = TestTempFile("giant-padded.jpg");
  ASSERT_TRUE(WriteWholeFile(path, jpeg));
  bool empty = false;
  EXPECT_EQ(RefusalWithinLimit(path, cv::IMREAD_UNCHANGED, &empty),
            Damaged("JPEG", "its decoder reports \"Corrupt JPEG data: premature end of data segment\""));
  EXPECT_TRUE(empty);
}

// The most compressible pictures their writers make, in the least data the checks allow, open.
TEST(PictureSizes, AFlatPictureInItsLeastDataOpens) {
  const cv::Mat white(3000, 4000, CV_8UC1, cv::Scalar(255));
  cv::Mat whiteColour;
  cv::cvtColor(white, whiteColour, cv::COLOR_GRAY2BGR);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"flat.jpg", Encoded(".jpg", whiteColour, {cv::IMWRITE_JPEG_OPTIMIZE, 1})},
      {"flat-grey.jpg", Encoded(".jpg", white, {cv::IMWRITE_JPEG_OPTIMIZE, 1})},
      {"flat-progressive.jpg", Encoded(".jpg", whiteColour, {cv::IMWRITE_JPEG_PROGRESSIVE, 1, cv::IMWRITE_JPEG_OPTIMIZE, 1})},
      {"flat-rle8.bmp", RleBmpOf(white, 8)},
      {"flat-rle4.bmp", RleBmpOf(white, 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = TestTempFile(c.name);
    ASSERT_TRUE(WriteWholeFile(path, c.bytes));
    std::string refusal = "left";
    const cv::Mat read = ReadPictureFile(path, cv::IMREAD_GRAYSCALE, &refusal);
    EXPECT_EQ(refusal, "");
    ASSERT_EQ(read.size(), white.size());
    EXPECT_EQ(cv::countNonZero(read != read.at<unsigned char>(0, 0)), 0);
  }
}

// RLE BMPs with a byte taken out of their data or put into it, at several places: refused, where
// the walk would read the codes after it shifted. RLE8 as ImageMagick writes it, RLE4 as a writer
// of every row's runs does. The files themselves open as ImageMagick reads them back.
TEST(PictureSizes, AnRleBmpThatLostOrGainedAByteIsRefused) {
  const std::string folder = TestTempFile("rle-lengths");
  ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
  const std::string source = folder + "/source.png", rle8 = folder + "/rle8.bmp", back = folder + "/back.png";
  cv::Mat grey;
  cv::cvtColor(Grainy(120, 90), grey, cv::COLOR_BGR2GRAY);
  grey.rowRange(0, 45).setTo(200);  // runs as well as stretches
  ASSERT_TRUE(cv::imwrite(source, grey));
  ASSERT_TRUE(Ran("MAGICK_THREAD_LIMIT=1 convert '" + source + "' -colors 200 -type Palette -compress RLE 'BMP3:" + rle8 +
                  "' && MAGICK_THREAD_LIMIT=1 convert '" + rle8 + "' '" + back + "'"));
  const std::string written = ReadWholeFile(rle8);
  ASSERT_EQ(written.substr(28, 6), std::string("\x08\0\x01\0\0\0", 6)) << "not written as RLE8";
  std::string refusal = "left";
  cv::Mat read = ReadPictureFile(rle8, cv::IMREAD_COLOR, &refusal);
  EXPECT_EQ(refusal, "");
  const cv::Mat expected = cv::imread(back, cv::IMREAD_COLOR);
  ASSERT_EQ(read.size(), expected.size());
  EXPECT_EQ(cv::norm(read, expected, cv::NORM_INF), 0.0);

  const std::string rle4 = RleBmpOf(grey, 4);
  const std::string endsEarly = Damaged("BMP", "its RLE data ends before the end of the picture"),
                    longer = Damaged("BMP", "its RLE data is longer than its header says");
  const std::string path = folder + "/changed.bmp";
  for (const std::string& file : {written, rle4}) {
    const size_t data = static_cast<unsigned char>(file[10]) | static_cast<unsigned char>(file[11]) << 8;
    for (const double at : {0.02, 0.3, 0.5, 0.7, 0.98}) {
      const size_t place = data + static_cast<size_t>((file.size() - data) * at);
      SCOPED_TRACE(std::string(file == written ? "RLE8" : "RLE4") + " at " + std::to_string(place));
      const struct {
        std::string bytes;
        const std::string& refusal;
      } changes[] = {{file.substr(0, place) + file.substr(place + 1), endsEarly},
                     {file.substr(0, place) + file[place] + file.substr(place), longer}};
      for (const auto& change : changes) {
        ASSERT_TRUE(WriteWholeFile(path, change.bytes));
        refusal.clear();
        EXPECT_TRUE(ReadPictureFile(path, cv::IMREAD_COLOR, &refusal).empty());
        EXPECT_EQ(refusal, change.refusal);
      }
    }
  }
}

// A JPEG 2000 of 12-bit samples reads at 16 bits as OpenJPEG's own tool writes it to PNG: its
// white is white.
TEST(PictureSizes, A12BitJpeg2000ReadsAtTheBrightnessOfItsWritersTool) {
  const int width = 64, height = 48;
  std::string pgm = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n4095\n";
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int v = (x * 4095 / (width - 1) + y * 37) % 4096;
      pgm += static_cast<char>(v >> 8), pgm += static_cast<char>(v & 0xFF);
    }
  pgm.replace(pgm.size() - 2, 2, "\x0F\xFF", 2);  // one white sample
  const std::string source = TestTempFile("twelve.pgm");
  ASSERT_TRUE(WriteWholeFile(source, pgm));
  for (const char* extension : {".j2k", ".jp2"}) {
    SCOPED_TRACE(extension);
    const std::string written = TestTempFile(std::string("twelve") + extension), back = TestTempFile("twelve-back.png");
    ASSERT_TRUE(Ran("opj_compress -i '" + source + "' -o '" + written + "' && opj_decompress -i '" + written + "' -o '" +
                    back + "'"));
    const cv::Mat expected = cv::imread(back, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(expected.type(), CV_16UC1);
    double largest = 0;
    cv::minMaxLoc(expected, nullptr, &largest);
    ASSERT_EQ(largest, 65535.0);
    std::string refusal = "left";
    const cv::Mat read = ReadPictureFile(written, cv::IMREAD_UNCHANGED, &refusal);
    EXPECT_EQ(refusal, "");
    ASSERT_EQ(read.type(), CV_16UC1);
    ASSERT_EQ(read.size(), expected.size());
    EXPECT_EQ(cv::norm(read, expected, cv::NORM_INF), 0.0);
  }
}

// A Sun raster read through its twin (ImageMagick writes colours in RGB order) puts no file in the
// temporary folder, where one stays when the reading is stopped.
TEST(PictureSizes, ASunRasterReadWritesNoTemporaryFile) {
  const std::string source = TestTempFile("sun-source.png"), ras = TestTempFile("sun.ras");
  ASSERT_TRUE(cv::imwrite(source, Grainy(64, 48)));
  ASSERT_TRUE(Ran("MAGICK_THREAD_LIMIT=1 convert '" + source + "' -type TrueColor '" + ras + "'"));
  const char* named = std::getenv("OPENCV_TEMP_PATH");
  const std::string folder = named && *named ? named : "/tmp";
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_CREATE), 0);
  std::string refusal = "left";
  const cv::Mat read = ReadPictureFile(ras, cv::IMREAD_COLOR, &refusal);
  EXPECT_EQ(refusal, "");
  EXPECT_EQ(read.size(), cv::Size(64, 48));
  alignas(inotify_event) char events[1 << 14];
  const ssize_t got = ::read(watch, events, sizeof events);
  for (ssize_t at = 0; at < got;) {
    const auto* event = reinterpret_cast<const inotify_event*>(events + at);
    if (event->len > 0) {
      EXPECT_NE(std::string(event->name).rfind("__opencv_temp", 0), 0u) << event->name;
    }
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
  close(watch);
}

}  // namespace
