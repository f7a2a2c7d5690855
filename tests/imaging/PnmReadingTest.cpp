// PBM, PGM, PPM and PAM files as their writers write them (netpbm, ImageMagick, ffmpeg, OpenCV),
// of every largest value, text and binary, grey, colour and alpha: each reads as netpbm reads it
// back, at every flag the program reads pictures with; a file that does not hold its picture is
// refused saying why, before room is made for the picture.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "imaging/PictureFiles.h"
#include "tests/support/FileContents.h"
#include "tests/support/TestPaths.h"

namespace {

const int kFlagsUsed[] = {cv::IMREAD_UNCHANGED, cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR, cv::IMREAD_COLOR,
                          cv::IMREAD_GRAYSCALE};

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

bool Ran(const std::string& command) { return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0; }

// Shading and a disc, 13 x 7 (PBM rows end within a byte); the alpha from clear to opaque, the
// 16 bits with low bytes apart from the high ones.
cv::Mat Scene() {
  cv::Mat colour(7, 13, CV_8UC3);
  for (int y = 0; y < colour.rows; ++y)
    for (int x = 0; x < colour.cols; ++x) colour.at<cv::Vec3b>(y, x) = cv::Vec3b(x * 255 / 12, y * 255 / 6, (x * 37 + y * 91) % 256);
  cv::circle(colour, {6, 3}, 2, {30, 220, 240}, cv::FILLED);
  return colour;
}

cv::Mat Source(const std::string& name) {
  const cv::Mat colour = Scene();
  cv::Mat picture;
  if (name == "colour") return colour;
  if (name == "grey") {
    cv::cvtColor(colour, picture, cv::COLOR_BGR2GRAY);
    return picture;
  }
  cv::cvtColor(colour, picture, cv::COLOR_BGR2BGRA);
  for (int x = 0; x < picture.cols; ++x)
    for (int y = 0; y < picture.rows; ++y) picture.at<cv::Vec4b>(y, x)[3] = static_cast<unsigned char>(x * 255 / 12);
  if (name == "alpha") return picture;
  if (name == "deep") picture = colour;
  if (name == "deep-grey") cv::cvtColor(colour, picture, cv::COLOR_BGR2GRAY);
  picture.convertTo(picture, CV_16U, 251, 37);  // deep, deep-grey, deep-alpha
  return picture;
}

// The high bytes of 16 bits, as imread gives 8 bits of them.
cv::Mat HighBytes(const cv::Mat& deep) {
  cv::Mat bytes(deep.size(), CV_MAKETYPE(CV_8U, deep.channels()));
  for (int y = 0; y < deep.rows; ++y)
    for (int i = 0; i < deep.cols * deep.channels(); ++i) bytes.ptr<uchar>(y)[i] = static_cast<uchar>(deep.ptr<uint16_t>(y)[i] >> 8);
  return bytes;
}

// A picture as a decoder gives it (grey, BGR or BGRA) in the type imread makes of it for flags;
// colour made grey as imread makes a PPM of largest value 255 or 65535 grey (alpha left out).
cv::Mat AtFlags(const cv::Mat& decoded, int flags) {
  if (flags == cv::IMREAD_UNCHANGED) return decoded;
  const bool colour = (flags & cv::IMREAD_COLOR) || ((flags & cv::IMREAD_ANYCOLOR) && decoded.channels() > 1);
  cv::Mat picture = (flags & cv::IMREAD_ANYDEPTH) || decoded.depth() == CV_8U ? decoded : HighBytes(decoded), to;
  if (colour && picture.channels() != 3) {
    cv::cvtColor(picture, to, picture.channels() == 1 ? cv::COLOR_GRAY2BGR : cv::COLOR_BGRA2BGR);
  } else if (!colour && picture.channels() != 1) {
    cv::Mat bgr = decoded;
    if (bgr.channels() == 4) cv::cvtColor(decoded, bgr, cv::COLOR_BGRA2BGR);
    const std::string twin = TestTempFile("twin.ppm");
    if (cv::imwrite(twin, bgr)) to = cv::imread(twin, flags);
  } else {
    to = picture;
  }
  return to;
}

// The command by which netpbm reads the file back (its facts, and its samples scaled to 8 bits
// where its largest value is up to 255, else to 16), or ImageMagick in 16 bits, of the samples
// given ("gray", "rgb", "rgba").
std::string ReadBackCommand(const std::string& path, const char* imageMagickReads) {
  if (imageMagickReads)
    return "convert " + Quoted(path) + " -depth 16 -endian LSB " + imageMagickReads + ":" + Quoted(path + ".raw");
  return "pamfile -machine <" + Quoted(path) + " >" + Quoted(path + ".facts") + " && set -- $(cat " + Quoted(path + ".facts") +
         ") && pamdepth $([ $7 -gt 255 ] && echo 65535 || echo 255) " + Quoted(path) + " >" + Quoted(path + ".samples");
}

// The file as netpbm read it back, scaled to 8 bits (a largest value up to 255) or 16: grey, BGR
// or BGRA (grey and alpha as BGRA); empty where netpbm did not. A PAM without a tuple type holds
// its samples in its writer's order (OpenCV's: blue first).
cv::Mat AsNetpbmReadsIt(const std::string& path, std::string* said) {
  std::istringstream words(ReadWholeFile(path + ".facts"));
  std::string name, format, form, tupleType;
  int width = 0, height = 0, depth = 0, largest = 0;
  words >> name >> format >> form >> width >> height >> depth >> largest >> tupleType;
  *said = "netpbm: " + format + " " + form + " of " + std::to_string(depth) + " samples a pixel, largest " +
          std::to_string(largest) + " " + tupleType;
  const bool deep = largest > 255;
  const std::string bytes = ReadWholeFile(path + ".samples");
  const size_t size = static_cast<size_t>(width) * height * depth * (deep ? 2 : 1);
  if (bytes.size() < size) return cv::Mat();
  cv::Mat read(height, width, CV_MAKETYPE(deep ? CV_16U : CV_8U, depth));
  const unsigned char* from = reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size() - size;
  for (int y = 0; y < height; ++y)
    for (int i = 0; i < width * depth; ++i, from += deep ? 2 : 1) {
      if (deep)
        read.ptr<uint16_t>(y)[i] = static_cast<uint16_t>(from[0] << 8 | from[1]);
      else
        read.ptr<uchar>(y)[i] = from[0];
    }
  cv::Mat decoded;
  if (depth == 2) {
    std::vector<cv::Mat> planes;
    cv::split(read, planes);
    cv::merge(std::vector<cv::Mat>{planes[0], planes[0], planes[0], planes[1]}, decoded);
  } else if (depth >= 3 && !tupleType.empty()) {
    cv::cvtColor(read, decoded, depth == 3 ? cv::COLOR_RGB2BGR : cv::COLOR_RGBA2BGRA);
  } else {
    decoded = read;
  }
  return decoded;
}

// The file as ImageMagick read it back, where netpbm does not read it (a BLACKANDWHITE PAM of a
// largest value above 1, as ImageMagick writes one).
cv::Mat AsImageMagickReadsIt(const std::string& path, const std::string& samples, int width, int height) {
  const int channels = samples == "gray" ? 1 : static_cast<int>(samples.size());
  const std::string bytes = ReadWholeFile(path + ".raw");
  if (bytes.size() != static_cast<size_t>(width) * height * channels * 2) return cv::Mat();
  cv::Mat read(height, width, CV_16UC(channels), const_cast<char*>(bytes.data())), decoded;
  if (channels == 1)
    decoded = read.clone();
  else
    cv::cvtColor(read, decoded, channels == 3 ? cv::COLOR_RGB2BGR : cv::COLOR_RGBA2BGRA);
  return decoded;
}

void ExpectReadAs(const std::string& path, const cv::Mat& decoded) {
  for (const int flags : kFlagsUsed) {
    SCOPED_TRACE("flags " + std::to_string(flags));
    const cv::Mat expected = AtFlags(decoded, flags);
    std::string refusal = "left";
    const cv::Mat read = ReadPictureFile(path, flags, &refusal);
    EXPECT_EQ(refusal, "");
    ASSERT_EQ(read.size(), expected.size());
    ASSERT_EQ(read.type(), expected.type());
    EXPECT_EQ(cv::norm(read, expected, cv::NORM_INF), 0.0);
  }
}

// The writers' files: IN is the source picture as a PNG, OUT the file written. OpenCV's (no
// command) are read as it wrote them: its PAM holds the picture's channels as they are.
struct Row {
  const char* name;
  const char* source;
  const char* command;
  const char* imageMagickReads = nullptr;  // the samples it reads back, where netpbm does not read the file
};

const Row kRows[] = {
    {"im-1.pgm", "grey", "convert IN -depth 1 OUT"},
    {"im-4.pgm", "grey", "convert IN -depth 4 OUT"},
    {"im-16.pgm", "deep-grey", "convert IN -depth 16 OUT"},
    {"im-text.pgm", "grey", "convert IN -compress none OUT"},
    {"im-4.ppm", "colour", "convert IN -depth 4 OUT"},
    {"im-16.ppm", "deep", "convert IN -depth 16 OUT"},
    {"im-text-16.ppm", "deep", "convert IN -depth 16 -compress none OUT"},
    {"im-alpha.ppm", "alpha", "convert IN pam:OUT"},
    {"im-4-alpha.ppm", "alpha", "convert IN -depth 4 pam:OUT"},
    {"im-deep-alpha.ppm", "deep-alpha", "convert IN pam:OUT"},
    {"im-grey-alpha.pgm", "alpha", "convert IN -colorspace gray pam:OUT"},
    {"im-grey.pgm", "grey", "convert IN pam:OUT"},
    {"im-bilevel.pgm", "deep-grey", "convert IN -threshold 50% pam:OUT", "gray"},
    {"netpbm-1.pgm", "grey", "pngtopam IN | pamdepth 1 >OUT"},
    {"netpbm-15.ppm", "colour", "pngtopam IN | pamdepth 15 >OUT"},
    {"netpbm-256.pgm", "grey", "pngtopam IN | pamdepth 256 >OUT"},
    {"netpbm-1000.ppm", "colour", "pngtopam IN | pamdepth 1000 >OUT"},
    {"netpbm-4095.pgm", "deep-grey", "pngtopam IN | pamdepth 4095 >OUT"},
    {"netpbm-text-9.pgm", "grey", "pngtopam IN | pamdepth -plain 9 >OUT"},
    {"netpbm-text-100.ppm", "colour", "pngtopam IN | pamdepth -plain 100 >OUT"},
    {"netpbm-text-1000.ppm", "colour", "pngtopam IN | pamdepth -plain 1000 >OUT"},
    {"netpbm-text-4095.pgm", "deep-grey", "pngtopam IN | pamdepth -plain 4095 >OUT"},
    {"netpbm.pbm", "grey", "pngtopam IN | pamditherbw | pamtopnm >OUT"},
    {"netpbm-text.pbm", "grey", "pngtopam IN | pamditherbw | pamtopnm -plain >OUT"},
    {"netpbm-alpha.ppm", "alpha", "pngtopam -alphapam IN >OUT"},
    {"netpbm-deep-alpha.ppm", "deep-alpha", "pngtopam -alphapam IN >OUT"},
    {"netpbm-1000-alpha.ppm", "alpha", "pngtopam -alphapam IN | pamdepth 1000 >OUT"},
    {"netpbm-grey-alpha.pgm", "alpha", "convert IN -colorspace gray png:- | pngtopam -alphapam >OUT"},
    {"netpbm-bilevel.pgm", "grey", "pngtopam IN | pamditherbw >OUT"},
    {"ffmpeg-rgb24.ppm", "colour", "FFMPEG -pix_fmt rgb24"},
    {"ffmpeg-rgba.ppm", "alpha", "FFMPEG -pix_fmt rgba"},
    {"ffmpeg-rgb48be.ppm", "deep", "FFMPEG -pix_fmt rgb48be"},
    {"ffmpeg-rgba64be.ppm", "deep-alpha", "FFMPEG -pix_fmt rgba64be"},
    {"ffmpeg-gray.pgm", "grey", "FFMPEG -pix_fmt gray"},
    {"ffmpeg-ya8.pgm", "alpha", "FFMPEG -pix_fmt ya8"},
    {"ffmpeg-gray16be.pgm", "deep-grey", "FFMPEG -pix_fmt gray16be"},
    {"ffmpeg-ya16be.pgm", "deep-alpha", "FFMPEG -pix_fmt ya16be"},
    {"ffmpeg-monob.pgm", "grey", "FFMPEG -pix_fmt monob"},
    {"opencv.ppm", "colour", nullptr},
    {"opencv-alpha.ppm", "alpha", nullptr},
    {"opencv.pgm", "grey", nullptr},
    {"opencv-deep.pgm", "deep-grey", nullptr},
    {"opencv-deep-alpha.ppm", "deep-alpha", nullptr},
};

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

TEST(PnmReading, APnmOrPamAsItsWritersWriteItReadsAsNetpbmReadsItBack) {
  ASSERT_TRUE(Ran("command -v pamfile && command -v pamdepth && command -v pngtopam")) << "netpbm is needed (scripts/packages.txt)";
  ASSERT_TRUE(Ran("convert -version | grep -q ImageMagick")) << "ImageMagick is needed (scripts/packages.txt)";
  const bool ffmpeg = Ran("command -v ffmpeg");
  if (!ffmpeg) std::printf("ffmpeg is not installed: its rows are not written\n");
  for (const char* source : {"colour", "grey", "alpha", "deep", "deep-grey", "deep-alpha"})
    ASSERT_TRUE(cv::imwrite(TestTempFile(std::string(source) + ".png"), Source(source)));
  // Each writer's file written and read back by one command, a few at once (their start is most
  // of the time); ffmpeg's rows written by one ffmpeg, whose start costs most, first, and read
  // back after.
  const size_t count = sizeof kRows / sizeof kRows[0];
  std::vector<std::string> commands(count), ffmpegSources;
  std::vector<char> byFfmpeg(count, 0);
  std::string ffmpegCommand;
  for (size_t i = 0; i < count; ++i) {
    const Row& row = kRows[i];
    const std::string out = TestTempFile(row.name), in = TestTempFile(std::string(row.source) + ".png");
    const std::string command = row.command ? row.command : "";
    if (command.rfind("FFMPEG", 0) == 0) {
      if (!ffmpeg) continue;
      const size_t input = std::find(ffmpegSources.begin(), ffmpegSources.end(), in) - ffmpegSources.begin();
      if (input == ffmpegSources.size()) ffmpegSources.push_back(in);
      ffmpegCommand += " -map " + std::to_string(input) + " -c:v pam " + command.substr(7) +
                       " -frames:v 1 -update 1 -f image2 " + Quoted(out);
      commands[i] = ReadBackCommand(out, row.imageMagickReads);
      byFfmpeg[i] = 1;
    } else if (!command.empty()) {
      commands[i] = Replaced(Replaced(command, "IN", Quoted(in)), "OUT", Quoted(out)) + " && " + ReadBackCommand(out, row.imageMagickReads);
    }
  }
  if (!ffmpegCommand.empty()) {
    std::string inputs;
    for (const std::string& in : ffmpegSources) inputs += " -i " + Quoted(in);
    ffmpegCommand = "ffmpeg -nostdin -loglevel error -y" + inputs + ffmpegCommand;
  }
  std::vector<char> ran(count, 0);
  bool ffmpegRan = false;
  for (const bool ffmpegRows : {false, true}) {
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    if (!ffmpegRows && !ffmpegCommand.empty()) threads.emplace_back([&] { ffmpegRan = Ran(ffmpegCommand); });
    for (int t = 0; t < 3; ++t)
      threads.emplace_back([&] {
        for (size_t i; (i = next++) < count;)
          if (!commands[i].empty() && (byFfmpeg[i] != 0) == ffmpegRows)
            ran[i] = (!ffmpegRows || ffmpegRan) && Ran(commands[i]);
      });
    for (std::thread& thread : threads) thread.join();
  }
  for (size_t i = 0; i < count; ++i) {
    const Row& row = kRows[i];
    SCOPED_TRACE(row.name);
    const std::string out = TestTempFile(row.name);
    const cv::Mat source = Source(row.source);
    if (!row.command) {
      // Under a .pam name: OpenCV writes a PAM only by that name.
      ASSERT_TRUE(cv::imwrite(out + ".pam", source));
      ASSERT_TRUE(WriteWholeFile(out, ReadWholeFile(out + ".pam")));
      ASSERT_EQ(ReadWholeFile(out).substr(0, 3), "P7\n");
      ExpectReadAs(out, source);
      continue;
    }
    if (commands[i].empty()) continue;
    ASSERT_TRUE(ran[i]) << ffmpegCommand << "\n" << commands[i];
    std::string said = "ImageMagick's reading";
    const cv::Mat truth = row.imageMagickReads ? AsImageMagickReadsIt(out, row.imageMagickReads, source.cols, source.rows)
                                               : AsNetpbmReadsIt(out, &said);
    SCOPED_TRACE(said);
    ASSERT_FALSE(truth.empty());
    ExpectReadAs(out, truth);
  }
}

// Values scaled as netpbm and ImageMagick scale them (rounded to the nearest), text and binary
// alike: a largest value up to 255 to 8 bits, above it to 16, whose high bytes are the 8 bits.
TEST(PnmReading, EachValueIsScaledToTheDepthAsNetpbmScalesItInTextAndBinaryAlike) {
  const struct {
    const char* name;
    std::string text, binary;
    int type;
    std::vector<int> values;  // at IMREAD_UNCHANGED
  } cases[] = {
      {"1.pgm", "P2\n3 1\n1\n0 1 1\n", std::string("P5\n3 1\n1\n\0\1\1", 12), CV_8UC1, {0, 255, 255}},
      {"9.pgm", "P2\n4 1\n9\n0 2 5 9\n", std::string("P5\n4 1\n9\n\0\2\5\x09", 13), CV_8UC1, {0, 57, 142, 255}},
      {"15.ppm", "P3\n1 1\n15\n1 7 15\n", std::string("P6\n1 1\n15\n\1\7\x0f", 13), CV_8UC3, {255, 119, 17}},
      {"256.pgm", "P2\n3 1\n256\n0 128 256\n", std::string("P5\n3 1\n256\n\0\0\0\x80\1\0", 17), CV_16UC1, {0, 32768, 65535}},
      {"1000.pgm", "P2\n4 1\n1000\n0 500 667 1000\n", std::string("P5\n4 1\n1000\n\0\0\1\xf4\2\x9b\3\xe8", 20), CV_16UC1,
       {0, 32768, 43712, 65535}},
      {"4095.ppm", "P3\n1 1\n4095\n4095 1 2048\n", std::string("P6\n1 1\n4095\n\x0f\xff\0\1\x08\0", 18), CV_16UC3,
       {32776, 16, 65535}},
      // A comment right after the type, which netpbm reads past.
      {"comment-after-type.ppm", "P3# by hand\n1 1\n15\n1 7 15\n", "P6# by hand\n1 1\n15\n\1\7\x0f", CV_8UC3,
       {255, 119, 17}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& bytes : {c.text, c.binary}) {
      SCOPED_TRACE(bytes.substr(0, 2));
      const std::string path = TestTempFile(c.name);
      ASSERT_TRUE(WriteWholeFile(path, bytes));
      std::string refusal = "left";
      const cv::Mat read = ReadPictureFile(path, cv::IMREAD_UNCHANGED, &refusal);
      EXPECT_EQ(refusal, "");
      ASSERT_EQ(read.type(), c.type);
      std::vector<int> values;
      for (int i = 0; i < read.cols * read.channels(); ++i)
        values.push_back(read.depth() == CV_8U ? read.ptr<uchar>(0)[i] : read.ptr<uint16_t>(0)[i]);
      EXPECT_EQ(values, c.values);
      cv::Mat decoded(read.size(), c.type);
      for (int i = 0; i < read.cols * read.channels(); ++i) {
        if (read.depth() == CV_8U)
          decoded.ptr<uchar>(0)[i] = static_cast<uchar>(c.values[i]);
        else
          decoded.ptr<uint16_t>(0)[i] = static_cast<uint16_t>(c.values[i]);
      }
      ExpectReadAs(path, decoded);
    }
  }
}

// A file that does not hold its picture, or whose header the reader cannot take, is refused
// saying why at every flag; one whose header asks for more than the file holds is refused before
// room is made for it (a billion pixels here).
TEST(PnmReading, AFileThatDoesNotHoldItsPictureIsRefusedSayingWhy) {
  const std::string cutShort = " file is cut short: it ends before the end of its picture, so part of the picture is "
                               "missing. It may not have been copied, downloaded or saved whole.";
  auto unreadable = [](const std::string& format, const std::string& why) {
    return "This " + format + " file cannot be read: " + why + ".";
  };
  std::string deep = "P6\n40 30\n65535\n" + std::string(40 * 30 * 6, '\x11');
  std::string pam = "P7\nWIDTH 40\nHEIGHT 30\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" + std::string(40 * 30 * 4, 'a');
  const struct {
    const char* name;
    std::string bytes, refusal;
  } cases[] = {
      {"cut.ppm", deep.substr(0, deep.size() - 1), "This PPM" + cutShort},
      {"cut.pbm", "P4\n9 2\n\xff\x80\xff", "This PBM" + cutShort},
      {"cut-text.pgm", "P2\n3 2\n255\n1 2 3\n4 5\n", "This PGM" + cutShort},
      {"cut-header.pgm", "P5\n3 ", "This PGM" + cutShort},
      {"cut.pam", pam.substr(0, pam.size() / 2), "This PAM" + cutShort},
      {"cut-header.pam", pam.substr(0, 30), "This PAM" + cutShort},
      {"vast.ppm", "P6\n1000000 1000\n255\n" + std::string(1000, 'x'), "This PPM" + cutShort},
      {"vast-text.pgm", "P2\n40000 25000\n255\n" + std::string(1000, '1'), "This PGM" + cutShort},
      {"largest-0.pgm", "P5\n2 1\n0\n\0\0", unreadable("PGM", "its largest value is 0")},
      {"largest-65536.ppm", "P3\n1 1\n65536\n1 2 3\n",
       unreadable("PPM", "its largest value is 65536, past the 65,535 the format holds")},
      {"no-pixels.pgm", "P5\n0 4\n255\n", unreadable("PGM", "its picture of 0 x 4 pixels has none")},
      {"wide.pgm", "P5\n2000000 1\n255\n", "Its picture of 2000000 x 1 pixels is larger than this program reads (at most "
                                           "1,048,576 pixels each way and 1,073,741,824 in all)."},
      {"word-in-header.ppm", "P6\n3 two\n255\n", unreadable("PPM", "its header holds text where its height should be")},
      {"word-in-data.pgm", "P2\n3 1\n255\n1 x 3\n", unreadable("PGM", "it holds text among the numbers of its picture")},
      {"above-the-largest.pgm", "P5\n3 1\n15\n\x01\x20\x03",
       "This PGM file is damaged: it holds a value of 32 where its largest is 15, so the picture read from it may not be "
       "the one that was saved."},
      {"above-the-largest-16.pgm", std::string("P5\n2 1\n300\n\x01\x2c\xff\xff", 15),
       "This PGM file is damaged: it holds a value of 65535 where its largest is 300, so the picture read from it may not "
       "be the one that was saved."},
      {"unknown-keyword.ppm", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPF RGB\nENDHDR\nabc",
       unreadable("PAM", "its header holds a line of \"TUPLTYPF\", a keyword PAM has not")},
      {"cmyk.ppm", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\nabcd",
       unreadable("PAM", "its pixels are of the tuple type \"CMYK\", which this program does not read (it reads grey and "
                         "RGB, with or without alpha)")},
      {"no-maxval.ppm", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nTUPLTYPE RGB\nENDHDR\nabc", unreadable("PAM", "its header gives no MAXVAL")},
      {"depth-apart.ppm", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\nabc",
       unreadable("PAM", "its DEPTH of 1 is not the 3 samples a pixel of its tuple type RGB")},
      {"no-type.ppm", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nENDHDR\nabcde",
       unreadable("PAM", "it has 5 samples a pixel and no tuple type to name them")},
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
