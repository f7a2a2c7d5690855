// Valid files of forms the reader's checks once refused or misread, each made by a writer at hand
// (ImageMagick, libtiff's tools, netpbm) where one writes it, else byte by byte: the reader gives
// the picture another program reads back (ImageMagick, ffmpeg, netpbm, and imread where it reads
// the file right), or refuses the file naming what it is, as netpbm refuses or names it.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/PictureFiles.h"
#include "tests/support/FileContents.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/TestPaths.h"

namespace {

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

bool Ran(const std::string& command) { return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0; }

// Shading and grain, every value apart from its neighbours.
cv::Mat Scene(int width, int height) {
  cv::Mat colour(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      colour.at<cv::Vec3b>(y, x) = cv::Vec3b(x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1), (x * 7 + y * 13) % 256);
  cv::Mat grain(colour.size(), CV_8UC3);
  cv::RNG random(11);
  random.fill(grain, cv::RNG::UNIFORM, 0, 24);
  return colour + grain;
}

// Alpha from clear on the left to opaque on the right.
cv::Mat WithAlpha(const cv::Mat& colour) {
  cv::Mat bgra;
  cv::cvtColor(colour, bgra, cv::COLOR_BGR2BGRA);
  for (int y = 0; y < bgra.rows; ++y)
    for (int x = 0; x < bgra.cols; ++x) bgra.at<cv::Vec4b>(y, x)[3] = static_cast<unsigned char>(x * 255 / (bgra.cols - 1));
  return bgra;
}

// A BMP of a palette of 256 (or 16) colours, none grey, with the RLE data given (rows from the
// bottom).
std::string RleBmp(int width, int height, int bits, const std::string& data) {
  const int levels = bits == 4 ? 16 : 256;
  auto u16 = [](unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
  auto u32 = [&](unsigned v) { return u16(v & 0xFFFF) + u16(v >> 16); };
  std::string palette;
  for (int i = 0; i < levels; ++i)
    palette += {static_cast<char>(i * 37 % 256), static_cast<char>(i * 91 % 256), static_cast<char>(i * 13 % 256), '\0'};
  const unsigned offset = 14 + 40 + static_cast<unsigned>(palette.size());
  return "BM" + u32(offset + static_cast<unsigned>(data.size())) + u32(0) + u32(offset) + u32(40) +
         u32(static_cast<unsigned>(width)) + u32(static_cast<unsigned>(height)) + u16(1) + u16(static_cast<unsigned>(bits)) +
         u32(bits == 8 ? 1 : 2) + u32(static_cast<unsigned>(data.size())) + u32(2835) + u32(2835) +
         u32(static_cast<unsigned>(levels)) + u32(0) + palette + data;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (const int value : values) bytes += static_cast<char>(value);
  return bytes;
}

// The first occurrence of from made to.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  return at == std::string::npos ? std::string() : text.replace(at, from.size(), to);
}

// The command with OUT (and OUT.step, a writer's step beside it) and BACK made those files' paths.
std::string Placed(std::string command, const std::string& out, const std::string& back) {
  for (size_t at = 0; (at = command.find_first_of("OB", at)) != std::string::npos;) {
    std::string path;
    size_t length = 0;
    if (command.compare(at, 4, "BACK") == 0) {
      path = back, length = 4;
    } else if (command.compare(at, 3, "OUT") == 0) {
      const size_t end = std::min(command.find_first_of(" >", at), command.size());
      path = out + command.substr(at + 3, end - at - 3), length = end - at;
    } else {
      ++at;
      continue;
    }
    command.replace(at, length, Quoted(path));
    at += Quoted(path).size();
  }
  return command;
}

struct Case {
  const char* name;
  std::string make;  // the writer's command, writing OUT from the sources (empty: bytes)
  std::string bytes;
  // A header line changed after the writer: {from, to} (empty: none).
  std::vector<std::string> changed;
  // Another program reading OUT back into BACK (a PNG), or (refused files) looking at OUT.
  std::string back;
  std::string refusal;     // the reader's words refusing the file (empty: it is read)
  bool backReads = true;   // refused files: whether the other program reads the file
  bool alsoImread = false; // imread reads the file itself as the other program does
  int within = 0;          // the largest difference from the other program's picture (its rounding)
};

TEST(PictureReadBack, EachFileReadsAsAnotherProgramReadsItOrIsRefusedNamingWhatItIs) {
  for (const char* tool : {"convert -version", "command -v tiffcp", "command -v pamtoxvmini", "command -v ffmpeg"}) {
    if (Ran(tool)) continue;
    if (std::getenv("CI")) FAIL() << "a writer is not installed (" << tool << " fails)";
    GTEST_SKIP() << "a writer is not installed (" << tool << " fails): the files are not made";
  }
  const std::string folder = TestTempFile("read-back");
  ASSERT_TRUE(Ran("mkdir -p " + Quoted(folder)));
  auto in = [&](const std::string& name) { return Quoted(folder + "/" + name); };
  const cv::Mat scene = Scene(200, 150);
  cv::Mat grey, deepAlpha, line;
  cv::cvtColor(scene, grey, cv::COLOR_BGR2GRAY);
  WithAlpha(scene).convertTo(deepAlpha, CV_16U, 251, 37);
  cv::cvtColor(Scene(31, 1), line, cv::COLOR_BGR2GRAY);
  ASSERT_TRUE(cv::imwrite(folder + "/scene.png", scene) && cv::imwrite(folder + "/wide.png", Scene(4096, 10)) &&
              cv::imwrite(folder + "/grey.png", grey) && cv::imwrite(folder + "/alpha.png", WithAlpha(scene)) &&
              cv::imwrite(folder + "/deep-alpha.png", deepAlpha) && cv::imwrite(folder + "/line.png", line > 100));
  const std::string imageMagick = "MAGICK_THREAD_LIMIT=1 convert ";
  // RowsPerStrip past the height: one strip of the picture's rows (tiffcp writes the count asked;
  // libtiff reads an uncompressed single strip in pieces of its own, whatever the count).
  auto stripsOf = [&](const char* source, const std::string& how, const std::string& options) {
    return imageMagick + in(source) + " " + how + " -compress None TIFF:OUT.plain && tiffcp " + options + " OUT.plain OUT";
  };
  const std::string readByImageMagick = imageMagick + "OUT PNG:BACK", rgbaByImageMagick = imageMagick + "OUT PNG32:BACK",
                    deepRgbaByImageMagick = imageMagick + "OUT PNG64:BACK",
                    readByFfmpeg = "ffmpeg -nostdin -loglevel error -y -i OUT -pix_fmt rgb24 BACK";
  // RLE data that leaves pixels to the palette's first colour: moves (00 02 dx dy), an early end of
  // the bitmap (00 01), rows ended early (00 00); pictures large enough that runs would need more
  // data for every pixel.
  const std::string rle8Moves = Bytes({100, 5, 0, 2, 50, 20, 30, 9, 0, 0, 255, 7, 0, 2, 3, 100, 4, 200, 0, 1});
  const std::string rle8EarlyEnd = Bytes({255, 3, 45, 3, 0, 0, 200, 4, 0, 0, 0, 4, 1, 2, 3, 4, 10, 1, 0, 1});
  const std::string rle4Moves = Bytes({100, 0x12, 0, 2, 7, 30, 33, 0x34, 0, 0, 0, 5, 0x56, 0x78, 0x90, 0, 0, 1});
  const std::string rle4EarlyEnd = Bytes({255, 0x3F, 45, 0x30, 0, 0, 20, 0xAB, 0, 1});
  const std::string notRead = ", not a picture of a kind this program reads (JPEG, JPEG 2000, PNG, BMP, TIFF, PBM, PGM, "
                              "PPM or Sun raster).";
  const std::vector<Case> cases = {
      {"lzw-rows-per-strip-65536.tif", stripsOf("wide.png", "", "-c lzw -r 65536"), "", {}, readByImageMagick, ""},
      {"lzw-rows-per-strip-1048576.tif", stripsOf("scene.png", "", "-c lzw -r 1048576"), "", {}, readByImageMagick, ""},
      {"lzw-rows-per-strip-268435456.tif", stripsOf("scene.png", "", "-c lzw -r 268435456"), "", {}, readByImageMagick, ""},
      {"bilevel-rows-per-strip-16777216.tif", stripsOf("line.png", "-monochrome", "-c packbits -r 16777216"), "", {},
       readByImageMagick, ""},
      {"cmyk-alpha.tif", imageMagick + in("alpha.png") + " -colorspace CMYK TIFF:OUT", "", {}, rgbaByImageMagick,
       "", true, false, 1},
      {"cmyk-alpha-16.tif", imageMagick + in("deep-alpha.png") + " -colorspace CMYK -depth 16 TIFF:OUT", "", {},
       deepRgbaByImageMagick, "", true, false, 1},
      {"cmyk-alpha-planes.tif", imageMagick + in("alpha.png") + " -colorspace CMYK TIFF:OUT.contig && tiffcp -p separate OUT.contig OUT",
       "", {}, rgbaByImageMagick, "", true, false, 1},
      {"cmyk-alpha-16-planes.tif",
       imageMagick + in("deep-alpha.png") + " -colorspace CMYK -depth 16 TIFF:OUT.contig && tiffcrop -p separate OUT.contig OUT", "",
       {}, deepRgbaByImageMagick, "", true, false, 1},
      {"double-alpha.tif", imageMagick + in("deep-alpha.png") + " -define quantum:format=floating-point -depth 64 TIFF:OUT", "",
       {}, deepRgbaByImageMagick, ""},
      {"rle8-moves.bmp", "", RleBmp(300, 200, 8, rle8Moves), {}, readByFfmpeg, "", true, true},
      {"rle8-early-end.bmp", "", RleBmp(300, 200, 8, rle8EarlyEnd), {}, readByFfmpeg, "", true, true},
      {"rle4-moves.bmp", "", RleBmp(300, 200, 4, rle4Moves), {}, readByFfmpeg, ""},
      {"rle4-early-end.bmp", "", RleBmp(300, 200, 4, rle4EarlyEnd), {}, readByFfmpeg, ""},
      {"comment-after-type.pgm", "pngtopam " + in("grey.png") + " >OUT", "", {"P5\n", "P5# written by pngtopam\n"},
       "pnmtopng OUT >BACK", ""},
      {"misspelt-tuple-type.ppm", "pngtopam " + in("scene.png") + " | pamtopam >OUT", "", {"TUPLTYPE", "TUPLTYPF"},
       "pamfile OUT", "This PAM file cannot be read: its header holds a line of \"TUPLTYPF\", a keyword PAM has not.", false},
      {"xv-thumbnail.ppm", "pngtopam " + in("scene.png") + " | pamtoxvmini >OUT", "", {}, "xvminitoppm OUT >BACK",
       "This file holds an XV thumbnail" + notRead, true},
  };
  // Each case's checks (an assertion ends its case alone).
  auto readsAsTheOtherProgram = [&](const Case& c) {
    const std::string out = folder + "/" + c.name, back = out + ".back.png";
    const std::string make = Placed(c.make, out, back), readBack = Placed(c.back, out, back);
    if (make.empty()) {
      ASSERT_TRUE(WriteWholeFile(out, c.bytes));
    } else {
      ASSERT_TRUE(Ran(make)) << make;
    }
    if (!c.changed.empty()) {
      const std::string changed = Replaced(ReadWholeFile(out), c.changed[0], c.changed[1]);
      ASSERT_FALSE(changed.empty()) << "the writer wrote no " << c.changed[0] << ": " << make;
      ASSERT_TRUE(WriteWholeFile(out, changed));
    }
    const bool backRan = Ran(readBack);
    std::string refusal = "left";
    cv::Mat read = ReadPictureFile(out, cv::IMREAD_UNCHANGED, &refusal);
    if (!c.refusal.empty()) {
      EXPECT_EQ(backRan, c.backReads) << readBack;
      EXPECT_TRUE(read.empty());
      EXPECT_EQ(refusal, c.refusal);
      return;
    }
    ASSERT_TRUE(backRan) << readBack;
    EXPECT_EQ(refusal, "");
    const cv::Mat expected = cv::imread(back, cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(expected.empty());
    if (read.depth() == CV_64F && expected.depth() == CV_16U) read.convertTo(read, CV_16U, 65535);
    ASSERT_EQ(read.size(), expected.size());
    ASSERT_EQ(read.type(), expected.type());
    EXPECT_LE(cv::norm(read, expected, cv::NORM_INF), c.within);
    if (c.alsoImread) {
      const cv::Mat byImread = cv::imread(out, cv::IMREAD_UNCHANGED);
      ASSERT_EQ(byImread.size(), read.size());
      ASSERT_EQ(byImread.type(), read.type());
      EXPECT_EQ(cv::norm(read, byImread, cv::NORM_INF), 0.0);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    readsAsTheOtherProgram(c);
  }
}

}  // namespace
