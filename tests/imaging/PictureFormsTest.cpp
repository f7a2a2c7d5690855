// BMP and Sun raster forms OpenCV's decoder reads otherwise than their writers read them back,
// made here byte by byte: each is read as imread reads a twin of it that holds the same picture
// in a form imread reads as the writers do, with every flag the readers use.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <string>
#include <vector>

#include "imaging/PictureFiles.h"
#include "tests/support/FileContents.h"
#include "tests/support/TestPaths.h"

namespace {

const int kFlagsUsed[] = {cv::IMREAD_UNCHANGED, cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR, cv::IMREAD_GRAYSCALE,
                          cv::IMREAD_COLOR};

// 7 x 5 pixels (rows of 21 or 7 bytes: padded in both formats), colours in runs and alone.
cv::Mat Colours() {
  cv::Mat picture(5, 7, CV_8UC3);
  for (int y = 0; y < picture.rows; ++y)
    for (int x = 0; x < picture.cols; ++x)
      picture.at<cv::Vec3b>(y, x) = x < 3 ? cv::Vec3b(200, 40, 128) : cv::Vec3b(x * 30, y * 50, 255 - x * y * 7);
  return picture;
}

std::string Le(unsigned value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
  return out;
}

std::string Be(unsigned value) {
  std::string out;
  for (int i = 3; i >= 0; --i) out += static_cast<char>(value >> (8 * i) & 0xFF);
  return out;
}

// An OS/2 BMP (12-byte header) of the picture: 24 bits, or 8 with a palette of 3-byte entries.
std::string Os2Bmp(const cv::Mat& bgr, bool palette) {
  std::vector<cv::Vec3b> colours;
  std::string rows;
  for (int y = bgr.rows - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < bgr.cols; ++x) {
      const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
      if (!palette) {
        row += std::string{static_cast<char>(p[0]), static_cast<char>(p[1]), static_cast<char>(p[2])};
        continue;
      }
      size_t i = 0;
      while (i < colours.size() && colours[i] != p) ++i;
      if (i == colours.size()) colours.push_back(p);
      row += static_cast<char>(i);
    }
    rows += row + std::string((4 - row.size() % 4) % 4, '\0');
  }
  std::string map;
  for (size_t i = 0; palette && i < 256; ++i) {
    const cv::Vec3b p = i < colours.size() ? colours[i] : cv::Vec3b();
    map += std::string{static_cast<char>(p[0]), static_cast<char>(p[1]), static_cast<char>(p[2])};
  }
  const unsigned offset = 26 + static_cast<unsigned>(map.size());
  return "BM" + Le(offset + static_cast<unsigned>(rows.size()), 4) + Le(0, 4) + Le(offset, 4) + Le(12, 4) +
         Le(bgr.cols, 2) + Le(bgr.rows, 2) + Le(1, 2) + Le(palette ? 8 : 24, 2) + map + rows;
}

// A Sun raster of the picture in RGB order (type 3), 24 bits, or 32 with alpha first.
std::string SunRasterInRgbOrder(const cv::Mat& bgr, const cv::Mat& alpha) {
  std::string rows;
  for (int y = 0; y < bgr.rows; ++y) {
    std::string row;
    for (int x = 0; x < bgr.cols; ++x) {
      const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
      if (!alpha.empty()) row += static_cast<char>(alpha.at<unsigned char>(y, x));
      row += std::string{static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0])};
    }
    rows += row + std::string(row.size() % 2, '\0');
  }
  return Be(0x59A66A95u) + Be(bgr.cols) + Be(bgr.rows) + Be(alpha.empty() ? 24 : 32) + Be(static_cast<unsigned>(rows.size())) +
         Be(3) + Be(0) + Be(0) + rows;
}

// A standard Sun raster (OpenCV's own, type 1) with its data RLE-coded as a type 2 one: runs of
// three or more bytes as 0x80, count - 1, byte; a 0x80 alone as 0x80 0.
std::string AsRle(const std::string& standard) {
  const std::string data = standard.substr(32);
  std::string coded;
  for (size_t i = 0; i < data.size();) {
    size_t run = 1;
    while (i + run < data.size() && data[i + run] == data[i] && run < 256) ++run;
    if (run >= 3) {
      coded += std::string{'\x80', static_cast<char>(run - 1), data[i]};
    } else {
      run = 1;
      coded += data[i] == '\x80' ? std::string("\x80\0", 2) : std::string(1, data[i]);
    }
    i += run;
  }
  return standard.substr(0, 16) + Be(static_cast<unsigned>(coded.size())) + Be(2) + standard.substr(24, 8) + coded;
}

// The bits of a 13 x 5 picture of one bit a pixel, two bytes a row (padded to 16 bits).
unsigned char RowBits(int y, int byte) {
  return static_cast<unsigned char>(byte == 0 ? 0x0F << (y % 4) : y * 0x30);
}

// A Sun raster of those bits without a colour map (ffmpeg's, type 1).
std::string SunRasterOfBits() {
  std::string rows;
  for (int y = 0; y < 5; ++y) rows += std::string{static_cast<char>(RowBits(y, 0)), static_cast<char>(RowBits(y, 1))};
  return Be(0x59A66A95u) + Be(13) + Be(5) + Be(1) + Be(static_cast<unsigned>(rows.size())) + Be(1) + Be(0) + Be(0) +
         rows;
}

// The picture as its writers read it back: a set bit black.
cv::Mat PictureOfBits() {
  cv::Mat picture(5, 13, CV_8UC1);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 13; ++x) picture.at<unsigned char>(y, x) = RowBits(y, x / 8) >> (7 - x % 8) & 1 ? 0 : 255;
  return picture;
}

std::string Written(const std::string& name, const std::string& bytes) {
  const std::string path = TestTempFile(name);
  EXPECT_TRUE(WriteWholeFile(path, bytes));
  return path;
}

std::string WrittenByOpenCv(const std::string& name, const cv::Mat& picture) {
  const std::string path = TestTempFile(name);
  EXPECT_TRUE(cv::imwrite(path, picture));
  return path;
}

TEST(PictureForms, EachReadsAsImreadReadsItsTwin) {
  cv::Mat colours = Colours(), grey, alpha(colours.size(), CV_8UC1), bgra;
  colours.at<cv::Vec3b>(4, 6) = cv::Vec3b(0x80, 0x80, 0x80);  // a byte RLE escapes
  cv::extractChannel(colours, grey, 1);
  cv::Mat greyColours;
  cv::merge(std::vector<cv::Mat>{grey, grey, grey}, greyColours);
  for (int x = 0; x < alpha.cols; ++x) alpha.col(x).setTo(x * 40);
  cv::merge(std::vector<cv::Mat>{colours, alpha}, bgra);
  const std::string png = WrittenByOpenCv("bgra.png", bgra);
  const struct {
    std::string file, twin;
    std::string twinWithoutAlpha = "";  // where flags other than IMREAD_UNCHANGED drop alpha; empty: twin
  } cases[] = {
      // OpenCV reads these as grey where the flags leave it the choice.
      {Written("os2-24.bmp", Os2Bmp(colours, false)), WrittenByOpenCv("os2-24-twin.bmp", colours)},
      {Written("os2-palette.bmp", Os2Bmp(colours, true)), WrittenByOpenCv("os2-palette-twin.bmp", colours)},
      {Written("os2-grey-palette.bmp", Os2Bmp(greyColours, true)), WrittenByOpenCv("os2-grey-twin.bmp", grey)},
      // OpenCV drops the alpha of its own 32-bit BMP.
      {WrittenByOpenCv("bgra.bmp", bgra), png, TestTempFile("bgra.bmp")},
      // OpenCV reads no picture from these.
      {Written("rgb-order.ras", SunRasterInRgbOrder(colours, cv::Mat())), WrittenByOpenCv("twin.ras", colours)},
      {Written("rgb-order-alpha.ras", SunRasterInRgbOrder(colours, alpha)), png, TestTempFile("twin.ras")},
      {Written("rle-24.ras", AsRle(ReadWholeFile(WrittenByOpenCv("standard.ras", colours)))), TestTempFile("twin.ras")},
      // OpenCV reads set bits as white (in grey, no bits at all).
      {Written("bits.ras", SunRasterOfBits()), WrittenByOpenCv("bits-twin.png", PictureOfBits())},
      {Written("rle-bits.ras", AsRle(SunRasterOfBits())), TestTempFile("bits-twin.png")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    for (const int flags : kFlagsUsed) {
      SCOPED_TRACE(flags);
      const bool alphaDropped = !c.twinWithoutAlpha.empty() && flags != cv::IMREAD_UNCHANGED;
      const cv::Mat expected = cv::imread(alphaDropped ? c.twinWithoutAlpha : c.twin, flags);
      ASSERT_FALSE(expected.empty());
      std::string refusal = "left";
      const cv::Mat read = ReadPictureFile(c.file, flags, &refusal);
      EXPECT_EQ(refusal, "");
      ASSERT_EQ(read.size(), expected.size());
      ASSERT_EQ(read.type(), expected.type());
      EXPECT_EQ(cv::norm(read, expected, cv::NORM_INF), 0.0);
    }
  }
}

// A 32-bit BMP whose fourth bytes are all 0 (a pad byte) or all 255 is read as imread reads it,
// without alpha; an RLE Sun raster whose data ends before its picture is refused saying so.
TEST(PictureForms, AlphaOnlyWhereItIsHeldAndShortRleRefused) {
  const cv::Mat colours = Colours();
  for (const int fourth : {0, 255}) {
    cv::Mat bgra;
    cv::merge(std::vector<cv::Mat>{colours, cv::Mat(colours.size(), CV_8UC1, cv::Scalar(fourth))}, bgra);
    const std::string path = WrittenByOpenCv("fourth-" + std::to_string(fourth) + ".bmp", bgra);
    std::string refusal = "left";
    const cv::Mat read = ReadPictureFile(path, cv::IMREAD_UNCHANGED, &refusal);
    ASSERT_EQ(read.type(), CV_8UC3);
    EXPECT_EQ(cv::norm(read, colours, cv::NORM_INF), 0.0);
  }
  const std::string rle = AsRle(ReadWholeFile(WrittenByOpenCv("whole.ras", colours)));
  const std::string path = Written("short.ras", rle.substr(0, rle.size() - 5));
  std::string refusal;
  EXPECT_TRUE(ReadPictureFile(path, cv::IMREAD_COLOR, &refusal).empty());
  EXPECT_NE(refusal.find("its RLE data ends before the end of the picture"), std::string::npos) << refusal;
}

}  // namespace
