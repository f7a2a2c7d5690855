// Pictures of every kind the reader takes: a whole one reads as the library reads it, with no
// word; one damaged as a disk or a copy damages it, which the library alone reads as a picture
// that is not the file's, is refused naming what its decoder reports or what our own check found.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <tiffio.h>

#include <string>
#include <vector>

#include "imaging/PictureFiles.h"
#include "tests/support/FileContents.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/TestPaths.h"

namespace {

// Shading, a disc and grain, 160 x 120: compressed data of some kilobytes.
cv::Mat GrainyDisc() {
  cv::Mat colour(120, 160, CV_8UC3);
  for (int y = 0; y < colour.rows; ++y)
    for (int x = 0; x < colour.cols; ++x) colour.at<cv::Vec3b>(y, x) = cv::Vec3b(x * 255 / 159, y * 255 / 119, 40);
  cv::circle(colour, {80, 60}, 40, {20, 200, 250}, cv::FILLED);
  cv::Mat grain(colour.size(), CV_8UC3);
  cv::RNG random(3);
  random.fill(grain, cv::RNG::NORMAL, 0, 20);
  cv::add(colour, grain, colour);
  return colour;
}

// What the reader says of a damaged file.
std::string Damaged(const std::string& format, const std::string& found) {
  return "This " + format + " file is damaged: " + found + ", so the picture read from it may not be the one that was saved.";
}

const int kFlagsUsed[] = {cv::IMREAD_UNCHANGED, cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR, cv::IMREAD_GRAYSCALE,
                          cv::IMREAD_COLOR};

// The picture table: a whole picture of every kind reads as the library reads it, with every flag
// the readers use, and no word.
TEST(PictureDamage, AWholePictureOfEveryKindReadsAsTheLibraryReadsIt) {
  const cv::Mat colour = GrainyDisc();
  cv::Mat grey, alpha, deep, real;
  cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
  cv::cvtColor(colour, alpha, cv::COLOR_BGR2BGRA);
  colour.convertTo(deep, CV_16U, 257);
  colour.convertTo(real, CV_32F, 1.0 / 255);
  const struct {
    const char* name;
    std::string bytes;
  } kinds[] = {
      {"colour.png", Encoded(".png", colour)},
      {"grey.png", Encoded(".png", grey)},
      {"alpha.png", Encoded(".png", alpha)},
      {"deep.png", Encoded(".png", deep)},
      {"none.tif", TiffOf(colour, COMPRESSION_NONE, false)},
      {"lzw.tif", TiffOf(colour, COMPRESSION_LZW, false)},
      {"deflate.tif", TiffOf(colour, COMPRESSION_ADOBE_DEFLATE, false)},
      {"packbits.tif", TiffOf(colour, COMPRESSION_PACKBITS, false)},
      {"jpeg.tif", TiffOf(colour, COMPRESSION_JPEG, false)},
      {"lzw-tiled.tif", TiffOf(colour, COMPRESSION_LZW, true)},
      {"deflate-tiled.tif", TiffOf(colour, COMPRESSION_ADOBE_DEFLATE, true)},
      {"deep.tif", Encoded(".tif", deep)},
      {"real.tif", Encoded(".tif", real)},
      {"colour.jp2", Encoded(".jp2", colour)},
      {"grey.jp2", Encoded(".jp2", grey)},
      {"colour.bmp", Encoded(".bmp", colour)},
      {"rle8.bmp", RleBmpOf(grey, 8)},
      {"rle4.bmp", RleBmpOf(grey, 4)},
      {"ascii.pgm", Encoded(".pgm", grey, {cv::IMWRITE_PXM_BINARY, 0})},
      {"ascii.ppm", Encoded(".ppm", colour, {cv::IMWRITE_PXM_BINARY, 0})},
      {"deep-ascii.ppm", Encoded(".ppm", deep, {cv::IMWRITE_PXM_BINARY, 0})},
      {"binary.ppm", Encoded(".ppm", colour)},
      // A largest value that divides 255, where OpenCV's scaling (cut, not rounded) is netpbm's.
      {"ascii-with-comments.pgm", "P2\n# made by hand\n3 2\n# the largest value\n15\n0 1 2\n# a comment between rows\n7 8 9\n"},
      {"colour.ras", Encoded(".ras", colour)},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    ASSERT_FALSE(kind.bytes.empty());
    const std::string path = TestTempFile(kind.name);
    ASSERT_TRUE(WriteWholeFile(path, kind.bytes));
    for (const int flags : kFlagsUsed) {
      SCOPED_TRACE(flags);
      const cv::Mat expected = cv::imread(path, flags);
      ASSERT_FALSE(expected.empty());
      std::string refusal = "left";
      const cv::Mat read = ReadPictureFile(path, flags, &refusal);
      EXPECT_EQ(refusal, "");
      ASSERT_EQ(read.size(), expected.size());
      ASSERT_EQ(read.type(), expected.type());
      EXPECT_EQ(cv::norm(read, expected, cv::NORM_INF), 0.0);
    }
  }
}

// Damage the library alone reads as a picture whose rows are not the file's: the reader refuses it,
// with every flag, naming what the decoder reports or what the check found.
TEST(PictureDamage, ADamagedPictureOfEveryKindIsRefusedWithItsDecodersWords) {
  const cv::Mat colour = GrainyDisc();
  cv::Mat grey;
  cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
  const std::string lzw = TiffOf(colour, COMPRESSION_LZW, false), deflate = TiffOf(colour, COMPRESSION_ADOBE_DEFLATE, false),
                    packbits = TiffOf(colour, COMPRESSION_PACKBITS, false), jpeg = TiffOf(colour, COMPRESSION_JPEG, false),
                    lzwTiled = TiffOf(colour, COMPRESSION_LZW, true), deflateTiled = TiffOf(colour, COMPRESSION_ADOBE_DEFLATE, true),
                    jp2 = Encoded(".jp2", colour), rle8 = RleBmpOf(grey, 8), png = Encoded(".png", colour),
                    pgm = Encoded(".pgm", grey, {cv::IMWRITE_PXM_BINARY, 0}),
                    ppm = Encoded(".ppm", colour, {cv::IMWRITE_PXM_BINARY, 0});
  const struct {
    const char* name;
    std::string whole, damaged, refusal;
  } cases[] = {
      {"lzw.tif", lzw, ZeroedAt(lzw, 0.3),
       Damaged("TIFF", "its decoder reports \"LZWDecode: Not enough data at scanline 32 (short 233 bytes)\"")},
      // libtiff names some reports by the file, which the message names already.
      {"lzw-code.tif", lzw, ZeroedAt(lzw, 0.5), Damaged("TIFF", "its decoder reports \"Using code not yet in table\"")},
      {"deflate.tif", deflate, ZeroedAt(deflate, 0.3),
       Damaged("TIFF", "the compressed data of its strip 3 fails zlib's check (\"incorrect data check\")")},
      {"packbits.tif", packbits, ZeroedAt(packbits, 0.3),
       Damaged("TIFF", "its decoder reports \"PackBitsDecode: Discarding 2 bytes to avoid buffer overrun\"")},
      {"jpeg.tif", jpeg, ZeroedAt(jpeg, 0.5), Damaged("TIFF", "its decoder reports \"JPEGLib: Corrupt JPEG data: premature end of data segment\"")},
      {"lzw-tiled.tif", lzwTiled, ZeroedAt(lzwTiled, 0.6),
       Damaged("TIFF", "its decoder reports \"LZWDecode: Not enough data at scanline 32 (short 330 bytes)\"")},
      {"deflate-tiled.tif", deflateTiled, ZeroedAt(deflateTiled, 0.6),
       Damaged("TIFF", "the compressed data of its tile 12 fails zlib's check (\"incorrect data check\")")},
      {"half-zeroed.jp2", jp2, jp2.substr(0, jp2.size() / 2) + std::string(jp2.size() - jp2.size() / 2, '\0'),
       Damaged("JPEG 2000", "its decoder reports \"Stream does not end with EOC\"")},
      {"rle8.bmp", rle8, ZeroedAt(rle8, 0.5), Damaged("BMP", "its RLE data runs past the last row of the picture")},
      {"written-twice.pgm", pgm, TwiceAt(pgm, 0.5),
       Damaged("PGM", "it holds a value of 110117 where its largest is 255")},
      {"written-twice.ppm", ppm, TwiceAt(ppm, 0.5),
       Damaged("PPM", "it holds more than the 57,600 numbers of its picture (160 x 120 pixels of 3 channels)")},
      {"a-digit-added.pgm", pgm, InsertedAt(pgm, 0.5, '9'), Damaged("PGM", "it holds a value of 9117 where its largest is 255")},
      {"a-number-added.pbm", "P1\n4 2\n0 1 0 1\n1 0 1 0\n", "P1\n4 2\n0 1 0 1 1\n1 0 1 0\n",
       Damaged("PBM", "it holds more than the 8 numbers of its picture (4 x 2 pixels of 1 channel)")},
      {"a-space-added.ppm", ppm, InsertedAt(ppm, 0.5, ' '),
       Damaged("PPM", "it holds more than the 57,600 numbers of its picture (160 x 120 pixels of 3 channels)")},
      {"zlib-check.png", png, PngFailingZlibsCheck(png, 60 * (1 + 160 * 3) + 100), Damaged("PNG", "its decoder reports \"IDAT: incorrect data check\"")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.damaged.empty());
    const std::string path = TestTempFile(c.name);
    ASSERT_TRUE(WriteWholeFile(path, c.whole));
    const cv::Mat whole = cv::imread(path, cv::IMREAD_UNCHANGED);
    ASSERT_TRUE(WriteWholeFile(path, c.damaged));
    const cv::Mat read = cv::imread(path, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(read.size(), whole.size());
    EXPECT_GT(cv::norm(read, whole, cv::NORM_INF), 0.0);
    for (const int flags : kFlagsUsed) {
      std::string refusal;
      EXPECT_TRUE(ReadPictureFile(path, flags, &refusal).empty()) << flags;
      EXPECT_EQ(refusal, c.refusal) << flags;
    }
  }
}

// Flat runs of every length, some past 255, and rows of grain: runs and absolute stretches.
cv::Mat RunsAndGrain(int width, int height) {
  cv::Mat grey(height, width, CV_8UC1);
  cv::RNG random(5);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      grey.at<unsigned char>(y, x) = y % 3 == 2 ? static_cast<unsigned char>(random.uniform(0, 256))
                                                : static_cast<unsigned char>(x / (1 + 2 * y * y) * 53 % 256);
  return grey;
}

// An RLE BMP as its writer wrote it reads, with every flag, as the same picture uncompressed:
// ImageMagick pads each row's runs to a multiple of 4 pixels (a run past the row's end is cut at
// the end, padding after a full row is not a row), a writer may run its rows on without an end of
// line, and data without its end-of-bitmap code whose rows have all ended is whole.
TEST(PictureDamage, AnRleBmpReadsAsTheSamePictureUncompressed) {
  const struct {
    const char* name;
    RleForm form;
  } forms[] = {
      {"as ImageMagick writes it", {true, true, true}},
      {"as ImageMagick writes it, without an end-of-bitmap code", {true, true, false}},
      {"rows ended, no end-of-bitmap code", {false, true, false}},
      {"rows run on", {false, false, true}},
      {"rows run on, no end-of-bitmap code", {false, false, false}},
  };
  for (const int width : {1, 32, 33, 101, 641, 1023})
    for (const int bits : {8, 4})
      for (const auto& f : forms) {
        SCOPED_TRACE(std::to_string(width) + " pixels wide, RLE" + std::to_string(bits) + ", " + f.name);
        const cv::Mat grey = RunsAndGrain(width, 6);
        const std::string rle = TestTempFile("written.bmp"), plain = TestTempFile("plain.bmp");
        ASSERT_TRUE(WriteWholeFile(rle, RleBmpOf(grey, bits, f.form)));
        ASSERT_TRUE(WriteWholeFile(plain, PlainBmpOf(grey, bits)));
        for (const int flags : kFlagsUsed) {
          SCOPED_TRACE(flags);
          const cv::Mat expected = cv::imread(plain, flags);
          ASSERT_FALSE(expected.empty());
          std::string refusal = "left";
          const cv::Mat read = ReadPictureFile(rle, flags, &refusal);
          EXPECT_EQ(refusal, "");
          ASSERT_EQ(read.size(), expected.size());
          ASSERT_EQ(read.type(), expected.type());
          EXPECT_EQ(cv::norm(read, expected, cv::NORM_INF), 0.0);
        }
      }
}

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (const int value : values) bytes += static_cast<char>(value);
  return bytes;
}

// RLE data in a picture of 3 x 3 palette indices: what stays within the picture reads as the
// writers read it (pixels no code reaches are index 0), what leaves it is refused.
TEST(PictureDamage, RleBmpDataIsReadWithinThePictureAndRefusedPastIt) {
  const std::string pastTheLastRow = Damaged("BMP", "its RLE data runs past the last row of the picture"),
                    moveLeaves = Damaged("BMP", "a move in its RLE data leaves the picture"),
                    endsEarly = Damaged("BMP", "its RLE data ends before the end of the picture");
  const std::string whole = Bytes({3, 1, 0, 0, 3, 2, 0, 0, 3, 3, 0, 1});
  const std::vector<int> wholeRows = {3, 3, 3, 2, 2, 2, 1, 1, 1};  // from the top
  const struct {
    const char* name;
    int bits;
    std::string data;
    std::vector<int> rows;
    std::string refusal;
  } cases[] = {
      {"whole", 8, whole, wholeRows, ""},
      {"bytes after the end-of-bitmap code", 8, whole + Bytes({3, 4, 0, 0, 3, 4, 0, 0, 3, 4}), wholeRows, ""},
      {"an early end of bitmap", 8, Bytes({3, 1, 0, 0, 0, 1}), {0, 0, 0, 0, 0, 0, 1, 1, 1}, ""},
      {"no end of bitmap after the last end of line", 8, Bytes({3, 1, 0, 0, 3, 2, 0, 0, 3, 3, 0, 0}), wholeRows, ""},
      {"no end of bitmap after the last row", 8, Bytes({3, 1, 0, 0, 3, 2, 0, 0, 3, 3}), wholeRows, ""},
      {"rows run on without an end of line", 8, Bytes({3, 1, 3, 2, 3, 3, 0, 1}), wholeRows, ""},
      {"a run past a row's end", 8, Bytes({5, 1, 0, 0, 4, 2, 0, 0, 255, 3, 0, 1}), wholeRows, ""},
      {"each row padded", 8, Bytes({3, 1, 1, 0, 0, 0, 3, 2, 1, 0, 0, 0, 3, 3, 1, 0, 0, 0, 0, 1}), wholeRows, ""},
      {"the last row padded, then the end of bitmap", 8, Bytes({3, 1, 0, 0, 3, 2, 0, 0, 3, 3, 1, 0, 0, 1}), wholeRows, ""},
      {"absolute stretches, one past its row's end", 8, Bytes({0, 3, 7, 8, 9, 0, 0, 0, 0, 5, 4, 5, 6, 7, 8, 0, 0, 1}),
       {0, 0, 0, 4, 5, 6, 7, 8, 9}, ""},
      {"moves", 8, Bytes({3, 1, 0, 0, 0, 2, 1, 1, 2, 3, 0, 1}), {0, 3, 3, 0, 0, 0, 1, 1, 1}, ""},
      {"a move to the end of the last row", 8, Bytes({0, 2, 3, 2, 0, 1}), {0, 0, 0, 0, 0, 0, 0, 0, 0}, ""},
      {"a move to the end of the picture", 8, Bytes({3, 1, 0, 0, 0, 2, 0, 2, 0, 1}), {0, 0, 0, 0, 0, 0, 1, 1, 1}, ""},
      {"RLE4 runs and a stretch", 4, Bytes({5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 0, 2, 0x66, 0, 1}),
       {6, 6, 0, 3, 4, 5, 1, 2, 1}, ""},
      {"a run after the last row's end of line", 8, whole.substr(0, 10) + Bytes({0, 0, 3, 4, 0, 1}), {}, pastTheLastRow},
      {"an end of line after the last row's", 8, whole.substr(0, 10) + Bytes({0, 0, 0, 0, 0, 1}), {}, pastTheLastRow},
      {"rows run on past the last row", 8, Bytes({3, 1, 3, 2, 3, 3, 3, 4, 3, 4, 0, 1}), {}, pastTheLastRow},
      {"a move past a row's end", 8, Bytes({0, 2, 4, 0, 0, 1}), {}, moveLeaves},
      {"a move past the last row", 8, Bytes({3, 1, 0, 0, 0, 2, 0, 3, 0, 1}), {}, moveLeaves},
      {"a move past the end of the picture", 8, Bytes({0, 2, 1, 3, 0, 1}), {}, moveLeaves},
      {"data that ends within the picture", 8, Bytes({3, 1, 0, 0, 3, 2}), {}, endsEarly},
      {"data that ends within the last row", 8, Bytes({3, 1, 0, 0, 3, 2, 0, 0, 2, 3}), {}, endsEarly},
      {"data that ends within a move", 8, Bytes({3, 1, 0, 0, 0, 2, 1}), {}, endsEarly},
      {"data that ends within a stretch", 8, Bytes({0, 5, 1, 2, 3}), {}, endsEarly},
  };
  const std::string path = TestTempFile("codes.bmp");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteWholeFile(path, PaletteBmpOf(3, 3, c.bits, c.bits == 8 ? 1 : 2, c.data)));
    std::string refusal;
    const cv::Mat read = ReadPictureFile(path, cv::IMREAD_UNCHANGED, &refusal);
    EXPECT_EQ(refusal, c.refusal);
    if (!c.refusal.empty()) {
      EXPECT_TRUE(read.empty());
      continue;
    }
    ASSERT_EQ(read.type(), CV_8UC1);
    ASSERT_EQ(read.size(), cv::Size(3, 3));
    std::vector<int> rows;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) rows.push_back(read.at<unsigned char>(y, x) / (c.bits == 4 ? 17 : 1));
    EXPECT_EQ(rows, c.rows);
  }
  // Cut within its palette, and a header that places the data 4 GB on.
  std::string far = PaletteBmpOf(3, 3, 8, 1, whole);
  far.replace(10, 4, "\xF0\xFF\xFF\xFF", 4);
  for (const std::string& file : {PaletteBmpOf(3, 3, 8, 1, whole).substr(0, 100), far}) {
    ASSERT_TRUE(WriteWholeFile(path, file));
    std::string refusal;
    EXPECT_TRUE(ReadPictureFile(path, cv::IMREAD_UNCHANGED, &refusal).empty());
    EXPECT_EQ(refusal, endsEarly);
  }
}

// An ASCII PBM, PGM or PPM whose numbers are all there is whole whatever text follows them (the
// next picture of a netpbm sequence, a word), and is read as OpenCV reads it; another number after
// them, or a value above the largest, is damage.
TEST(PictureDamage, AnAsciiPnmIsWholeWithTextAfterItsNumbersAndItsValuesUpToTheLargest) {
  const struct {
    const char* name;
    std::string text;
    std::string refusal;
  } cases[] = {
      // Largest values that divide 255 where OpenCV's reading is compared: its scaling (cut, not
      // rounded) is netpbm's there.
      {"sequence.pgm", "P2\n3 2\n15\n0 1 2\n3 4 5\nP2\n3 2\n15\n9 9 9\n9 9 9\n", ""},
      {"a-word-after.pgm", "P2\n3 2\n15\n0 1 2\n3 4 5\nend\n", ""},
      {"a-word-after.ppm", "P3\n2 1\n255\n1 2 3 4 5 6 made by hand", ""},
      {"a-word-after.pbm", "P1\n4 1\n0110\nx", ""},
      {"a-comment-after.pgm", "P2\n3 2\n15\n0 1 2\n3 4 5\n# the end\n", ""},
      {"the-largest.pgm", "P2\n3 1\n9\n0 9 9\n", ""},
      {"the-largest-16-bits.pgm", "P2\n2 1\n65535\n0 65535\n", ""},
      {"above-the-largest.pgm", "P2\n3 1\n9\n0 10 9\n", Damaged("PGM", "it holds a value of 10 where its largest is 9")},
      {"above-the-largest-16-bits.ppm", "P3\n1 1\n65535\n0 65536 1\n",
       Damaged("PPM", "it holds a value of 65536 where its largest is 65535")},
      {"far-above-the-largest.pgm", "P2\n2 1\n255\n1 2000000000\n",
       Damaged("PGM", "it holds a value of more than 1,000,000,000 where its largest is 255")},
      {"a-number-after-a-sequence's-picture.pgm", "P2\n3 1\n9\n0 1 2\n3\nP2\n3 1\n9\n1 1 1\n",
       Damaged("PGM", "it holds more than the 3 numbers of its picture (3 x 1 pixels of 1 channel)")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = TestTempFile(c.name);
    ASSERT_TRUE(WriteWholeFile(path, c.text));
    for (const int flags : kFlagsUsed) {
      SCOPED_TRACE(flags);
      std::string refusal = "left";
      const cv::Mat read = ReadPictureFile(path, flags, &refusal);
      EXPECT_EQ(refusal, c.refusal);
      if (!c.refusal.empty()) {
        EXPECT_TRUE(read.empty());
        continue;
      }
      const cv::Mat expected = cv::imread(path, flags);
      ASSERT_FALSE(expected.empty());
      ASSERT_EQ(read.size(), expected.size());
      ASSERT_EQ(read.type(), expected.type());
      EXPECT_EQ(cv::norm(read, expected, cv::NORM_INF), 0.0);
    }
  }
}

// The PNG with the filter type of its first row set to a value there is none of, its image data
// compressed anew (zlib's check and the chunks' CRCs fit).
std::string PngWithABadFilterType(const std::string& png) {
  PngParts parts;
  if (!SplitPng(png, &parts)) return "";
  parts.data[0] = 9;
  const std::string again = Compressed(parts.data);
  return again.empty() ? "" : "\x89PNG\r\n\x1a\n" + parts.before + IdatChunk(again) + parts.after;
}

// A grey TIFF of width x 16 pixels whose directory comes before its pixels, as some writers put it.
std::string GreyTiffDirectoryFirst(unsigned width = 16) {
  auto u16 = [](unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
  auto u32 = [&](unsigned v) { return u16(v & 0xFFFF) + u16(v >> 16); };
  const unsigned tags[][3] = {{256, 4, width}, {257, 3, 16}, {258, 3, 8},   {259, 3, 1},  {262, 3, 1},
                              {273, 4, 122}, {277, 3, 1}, {278, 3, 16}, {279, 4, 16 * width}};
  std::string tiff = "II*" + std::string(1, '\0') + u32(8) + u16(9);
  for (const auto& tag : tags) tiff += u16(tag[0]) + u16(tag[1]) + u32(1) + (tag[1] == 3 ? u16(tag[2]) + u16(0) : u32(tag[2]));
  tiff += u32(0);
  for (int i = 0; i < 256; ++i) tiff += static_cast<char>(i);
  return tiff;
}

// A file the decoder reads no picture from at all is refused with why: the decoder's words, or that
// the file ends before its picture does (the reader said only that it is not a valid image file).
// A TIFF is cut short where its directory or a strip lies past its end.
TEST(PictureDamage, AFileTheDecoderReadsNothingOfIsRefusedSayingWhy) {
  const cv::Mat colour = GrainyDisc();
  cv::Mat grey;
  cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
  const std::string png = Encoded(".png", colour), tiff = TiffOf(colour, COMPRESSION_LZW, false),
                    jp2 = Encoded(".jp2", colour), rle = RleBmpOf(grey, 8);
  const std::string cutShort = " file is cut short: it ends before the end of its picture, so part of the picture is "
                               "missing. It may not have been copied, downloaded or saved whole.";
  const struct {
    const char* name;
    std::string bytes, refusal;
  } cases[] = {
      {"cut.png", png.substr(0, png.size() / 2), "This PNG" + cutShort},
      {"no-end.png", png.substr(0, png.size() - 12), "This PNG" + cutShort},
      {"bad-filter.png", PngWithABadFilterType(png),
       "This PNG file cannot be read: its decoder reports \"bad adaptive filter value\"."},
      {"cut.tif", tiff.substr(0, tiff.size() / 2), "This TIFF" + cutShort},
      {"cut-strips.tif", GreyTiffDirectoryFirst().substr(0, 200), "This TIFF" + cutShort},
      {"cut.jp2", jp2.substr(0, jp2.size() / 2),
       "This JPEG 2000 file cannot be read: its decoder reports \"Tile part length size inconsistent with stream length\"."},
      {"cut-rle.bmp", rle.substr(0, rle.size() / 2), Damaged("BMP", "its RLE data ends before the end of the picture")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    const std::string path = TestTempFile(c.name);
    ASSERT_TRUE(WriteWholeFile(path, c.bytes));
    EXPECT_TRUE(cv::imread(path, cv::IMREAD_UNCHANGED).empty());
    for (const int flags : kFlagsUsed) {
      std::string refusal;
      EXPECT_TRUE(ReadPictureFile(path, flags, &refusal).empty()) << flags;
      EXPECT_EQ(refusal, c.refusal) << flags;
    }
  }
}

// Pictures larger than OpenCV decodes (imread throws for them): refused saying so, before a pixel
// is decoded. (libpng refuses a PNG that wide itself.)
TEST(PictureDamage, APictureLargerThanTheDecodersTakeIsRefusedSayingSo) {
  const struct {
    const char* name;
    std::string bytes, refusal;
  } cases[] = {
      {"wide.tif", GreyTiffDirectoryFirst(1u << 21),
       "Its picture of 2097152 x 16 pixels is larger than this program reads (at most 1,048,576 pixels each way and "
       "1,073,741,824 in all)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = TestTempFile(c.name);
    ASSERT_TRUE(WriteWholeFile(path, c.bytes));
    for (const int flags : kFlagsUsed) {
      std::string refusal;
      EXPECT_TRUE(ReadPictureFile(path, flags, &refusal).empty()) << flags;
      EXPECT_EQ(refusal, c.refusal) << flags;
    }
  }
}

}  // namespace
