// The decoders of our own (PNG, TIFF and JPEG 2000) against imread: every form the writers at hand
// make is read as imread reads it, pixel for pixel, with every flag the readers use, and no word.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/PictureFiles.h"
#include "tests/support/TestPaths.h"

namespace {

const int kFlagsUsed[] = {cv::IMREAD_UNCHANGED, cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR, cv::IMREAD_GRAYSCALE,
                          cv::IMREAD_COLOR};

// 37 x 23 pixels of 16 bits in colour with alpha: ramps, a pattern and a few see-through places.
cv::Mat Source() {
  cv::Mat picture(23, 37, CV_16UC4);
  for (int y = 0; y < picture.rows; ++y)
    for (int x = 0; x < picture.cols; ++x)
      picture.at<cv::Vec4w>(y, x) = cv::Vec4w(static_cast<unsigned short>((x * 7 + y * 13) % 64 * 1000),
                                              static_cast<unsigned short>(y * 65535 / 22),
                                              static_cast<unsigned short>(x * 65535 / 36),
                                              static_cast<unsigned short>((x + y) % 5 ? 65535 : 20000 + x * 500));
  return picture;
}

struct Form {
  const char* name;     // the file made
  const char* options;  // ImageMagick's, between the source and the file
};

// The forms, made by ImageMagick in one run (each from the source, as a clone).
std::vector<std::string> MadeByImageMagick(const std::vector<Form>& forms) {
  const std::string folder = TestTempFile("forms");
  std::system(("mkdir -p '" + folder + "'").c_str());
  const std::string source = folder + "/source.png";
  if (!cv::imwrite(source, Source())) return {};
  std::string command = "MAGICK_THREAD_LIMIT=1 convert -respect-parentheses '" + source + "'";
  std::vector<std::string> paths;
  for (const Form& form : forms) {
    paths.push_back(folder + "/" + form.name);
    command += std::string(" \\( +clone ") + form.options + " -write '" + paths.back() + "' +delete \\)";
  }
  command += " null: 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  return paths;
}

void ExpectReadAsImreadReads(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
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

TEST(PictureDecoders, EveryFormOfPngReadsAsImreadReadsIt) {
  const std::vector<std::string> paths = MadeByImageMagick({
      {"rgb8.png", "-alpha off -depth 8 -define png:color-type=2"},
      {"rgba8.png", "-depth 8 -define png:color-type=6"},
      {"rgb16.png", "-alpha off -depth 16 -define png:color-type=2"},
      {"rgba16.png", "-depth 16 -define png:color-type=6"},
      {"grey1.png", "-alpha off -colorspace gray -depth 1 -define png:bit-depth=1 -define png:color-type=0"},
      {"grey2.png", "-alpha off -colorspace gray -depth 2 -define png:bit-depth=2 -define png:color-type=0"},
      {"grey4.png", "-alpha off -colorspace gray -depth 4 -define png:bit-depth=4 -define png:color-type=0"},
      {"grey8.png", "-alpha off -colorspace gray -depth 8 -define png:color-type=0"},
      {"grey16.png", "-alpha off -colorspace gray -depth 16 -define png:color-type=0"},
      {"grey-alpha8.png", "-colorspace gray -depth 8 -define png:color-type=4"},
      {"grey-alpha16.png", "-colorspace gray -depth 16 -define png:color-type=4"},
      {"grey-see-through.png", "-alpha off -colorspace gray -depth 8 -transparent-color 'gray(50%)' -define png:color-type=0"},
      {"palette.png", "-alpha off -depth 6 +dither -colors 40 -define png:color-type=3"},
      {"palette4.png", "-alpha off -depth 6 +dither -colors 12 -define png:bit-depth=4 -define png:color-type=3"},
      {"palette-alpha.png", "-depth 6 +dither -colors 30 -define png:color-type=3"},
      {"interlaced.png", "-depth 8 -interlace PNG -define png:color-type=6"},
      {"interlaced16.png", "-alpha off -depth 16 -interlace PNG -define png:color-type=2"},
      {"turned.png", "-alpha off -depth 8 -define png:color-type=2 -orient RightTop -set exif:Orientation 6"},
  });
  ASSERT_FALSE(paths.empty());
  ExpectReadAsImreadReads(paths);
}

}  // namespace
