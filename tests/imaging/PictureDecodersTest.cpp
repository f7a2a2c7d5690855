// The decoders of our own (PNG, TIFF and JPEG 2000) against imread: every form the writers at hand
// make is read as imread reads it, pixel for pixel, with every flag the readers use, and no word;
// where imread reads a TIFF otherwise than its writers, as imread reads a twin of it that it reads
// as they do.
// TIFF and JPEG 2000 are decoded in this process here (PictureHelperTest holds the helper's road to
// the same pictures).
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/PictureFiles.h"
#include "imaging/PictureHelper.h"
#include "tests/support/FileContents.h"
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

// The TIFF and JPEG 2000 decoders run in this process while it lives.
struct DecodedInProcess {
  DecodedInProcess() { gPicturesDecodedInProcess = true; }
  ~DecodedInProcess() { gPicturesDecodedInProcess = false; }
};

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

// Where imread reads a TIFF otherwise than its writers (ImageMagick, ffmpeg), a twin that imread
// reads as they do: unassociated alpha marked associated (imread multiplies the first into the
// colours), a palette of 16 bits cut to 8 as ImageMagick cuts it. The path itself elsewhere.
// Classic little-endian TIFF, the first directory, as ImageMagick writes it here.
std::string AsWritersReadIt(const std::string& path) {
  std::string file = ReadWholeFile(path);
  if (file.size() < 8 || file.compare(0, 4, std::string("II*\0", 4)) != 0) return path;
  auto at16 = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(file[i]) | static_cast<unsigned char>(file[i + 1]) << 8); };
  auto at32 = [&](size_t i) { return at16(i) | at16(i + 2) << 16; };
  auto put16 = [&](size_t i, unsigned v) { file[i] = static_cast<char>(v & 255), file[i + 1] = static_cast<char>(v >> 8); };
  const size_t directory = at32(4);
  bool changed = false;
  for (size_t e = directory + 2, n = 0; n < at16(directory) && e + 12 <= file.size(); ++n, e += 12) {
    const unsigned tag = at16(e), count = at32(e + 4);
    if (tag == 338 && count == 1 && at16(e + 8) == 2) put16(e + 8, 1), changed = true;  // ExtraSamples
    if (tag != 320) continue;  // ColorMap
    bool sixteen = false;
    for (size_t i = 0; i < count; ++i) sixteen = sixteen || at16(at32(e + 8) + 2 * i) > 255;
    for (size_t i = 0; i < count && sixteen; ++i) put16(at32(e + 8) + 2 * i, at16(at32(e + 8) + 2 * i) / 257 * 257);
    changed = changed || sixteen;
  }
  if (!changed) return path;
  const std::string twin = path + ".as-its-writers-read-it.tif";
  return WriteWholeFile(twin, file) ? twin : path;
}

void ExpectReadAsImreadReads(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    for (const int flags : kFlagsUsed) {
      SCOPED_TRACE(flags);
      const cv::Mat expected = cv::imread(AsWritersReadIt(path), flags);
      std::string refusal = "left";
      const cv::Mat read = ReadPictureFile(path, flags, &refusal);
      if (expected.empty()) {  // 32-bit samples asked for in 8 bits: neither reads them
        EXPECT_TRUE(read.empty());
        EXPECT_NE(refusal, "");
        continue;
      }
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

TEST(PictureDecoders, EveryFormOfEightBitTiffReadsAsImreadReadsIt) {
  DecodedInProcess here;
  const std::vector<std::string> paths = MadeByImageMagick({
      {"none8.tif", "-alpha off -depth 8 -compress none"},
      {"lzw8.tif", "-alpha off -depth 8 -compress lzw"},
      {"deflate8.tif", "-alpha off -depth 8 -compress zip"},
      {"deflate8-predictor.tif", "-alpha off -depth 8 -compress zip -define tiff:predictor=2"},
      {"packbits8.tif", "-alpha off -depth 8 -compress rle"},
      {"jpeg8.tif", "-alpha off -depth 8 -compress jpeg"},
      {"big-endian8.tif", "-alpha off -depth 8 -compress zip -endian MSB"},
      {"alpha8.tif", "-depth 8 -compress lzw"},
      {"alpha8-deflate.tif", "-depth 8 -compress zip"},
      {"associated-alpha8.tif", "-depth 8 -compress lzw -define tiff:alpha=associated"},
      {"grey8.tif", "-alpha off -colorspace gray -depth 8 -compress zip"},
      {"grey-alpha8.tif", "-colorspace gray -depth 8 -compress lzw"},
      {"min-is-white8.tif", "-alpha off -colorspace gray -depth 8 -define tiff:photometric=min-is-white"},
      {"bilevel.tif", "-alpha off -monochrome -compress group4"},
      {"palette8.tif", "-alpha off -depth 6 +dither -colors 40 -type palette -compress lzw"},
      {"tiled8.tif", "-alpha off -depth 8 -compress zip -define tiff:tile-geometry=16x16"},
      {"planar8.tif", "-alpha off -depth 8 -interlace plane -compress lzw"},
      {"planar8-deflate.tif", "-alpha off -depth 8 -interlace plane -compress zip"},
      {"turned8.tif", "-alpha off -depth 8 -orient bottom-right"},
      {"transposed8.tif", "-alpha off -depth 8 -orient left-bottom"},
  });
  ASSERT_FALSE(paths.empty());
  ExpectReadAsImreadReads(paths);
}

TEST(PictureDecoders, EveryFormOfDeepTiffReadsAsImreadReadsIt) {
  DecodedInProcess here;
  const std::vector<std::string> paths = MadeByImageMagick({
      {"none16.tif", "-alpha off -depth 16 -compress none"},
      {"lzw16.tif", "-alpha off -depth 16 -compress lzw"},
      {"deflate16.tif", "-alpha off -depth 16 -compress zip"},
      {"deflate16-predictor.tif", "-alpha off -depth 16 -compress zip -define tiff:predictor=2"},
      {"big-endian16.tif", "-alpha off -depth 16 -compress zip -define tiff:predictor=2 -endian MSB"},
      {"alpha16.tif", "-depth 16 -compress zip"},
      {"associated-alpha16.tif", "-depth 16 -compress zip -define tiff:alpha=associated"},
      {"grey16.tif", "-alpha off -colorspace gray -depth 16 -compress zip"},
      {"tiled16.tif", "-alpha off -depth 16 -compress lzw -define tiff:tile-geometry=16x16"},
      {"turned16.tif", "-alpha off -depth 16 -orient bottom-right"},
      {"transposed16.tif", "-alpha off -depth 16 -orient right-top"},
      {"float.tif", "-alpha off -depth 32 -define quantum:format=floating-point -compress zip"},
  });
  ASSERT_FALSE(paths.empty());
  ExpectReadAsImreadReads(paths);
}

TEST(PictureDecoders, EveryFormOfJpeg2000ReadsAsImreadReadsIt) {
  DecodedInProcess here;
  const std::vector<std::string> paths = MadeByImageMagick({
      {"colour.jp2", "-alpha off -depth 8"},
      {"alpha.jp2", "-depth 8"},
      {"grey.jp2", "-alpha off -colorspace gray -depth 8"},
      {"deep.jp2", "-alpha off -depth 16"},
      {"lossy.jp2", "-alpha off -depth 8 -quality 40"},
      {"colour.j2k", "-alpha off -depth 8"},
      {"deep.j2k", "-alpha off -depth 16"},
  });
  ASSERT_FALSE(paths.empty());
  ExpectReadAsImreadReads(paths);
}

// A TIFF of 16 bits stored plane by plane, LZW or not, as ImageMagick writes it: imread reads other
// pixels (its first plane's strip as all the samples), different from run to run. It is read as
// its twin stored pixel by pixel, with every flag.
TEST(PictureDecoders, ATiffStoredPlaneByPlaneReadsAsItsTwinStoredPixelByPixel) {
  DecodedInProcess here;
  const std::vector<std::string> paths = MadeByImageMagick({
      {"contiguous16.tif", "-alpha off -depth 16 -compress lzw"},
      {"planes16.tif", "-alpha off -depth 16 -interlace plane -compress lzw"},
      {"planes16-none.tif", "-alpha off -depth 16 -interlace plane -compress none"},
      {"planes16-alpha.tif", "-depth 16 -interlace plane -compress zip"},
      {"contiguous16-alpha.tif", "-depth 16 -compress zip"},
  });
  ASSERT_EQ(paths.size(), 5u);
  const struct {
    std::string planes, twin;
  } pairs[] = {{paths[1], paths[0]}, {paths[2], paths[0]}, {paths[3], paths[4]}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair.planes);
    for (const int flags : kFlagsUsed) {
      SCOPED_TRACE(flags);
      const cv::Mat twin = cv::imread(AsWritersReadIt(pair.twin), flags);
      std::string refusal = "left";
      const cv::Mat read = ReadPictureFile(pair.planes, flags, &refusal);
      EXPECT_EQ(refusal, "");
      ASSERT_EQ(read.size(), twin.size());
      ASSERT_EQ(read.type(), twin.type());
      EXPECT_EQ(cv::norm(read, twin, cv::NORM_INF), 0.0);
    }
  }
}

// TIFFs of 2 and 4 bits a sample, which imread does not read: grey and palette ones are read as
// ImageMagick reads them (its reading written as an 8-bit TIFF, read by imread), with every flag;
// colour and alpha ones, which libtiff's RGBA reading does not unpack, are refused naming the form.
TEST(PictureDecoders, ATiffOfTwoOrFourBitsReadsAsItsWriterReadsIt) {
  DecodedInProcess here;
  const std::vector<std::string> paths = MadeByImageMagick({
      {"grey2.tif", "-alpha off -colorspace gray -depth 2 -compress lzw"},
      {"grey4.tif", "-alpha off -colorspace gray -depth 4 -compress zip"},
      {"grey4-tiled.tif", "-alpha off -colorspace gray -depth 4 -compress none -define tiff:tile-geometry=16x16"},
      {"palette4.tif", "-alpha off +dither -colors 12 -compress lzw"},
      {"palette2.tif", "-alpha off +dither -colors 4 -compress none"},
      {"colour4.tif", "-alpha off -depth 4 -compress lzw"},
      {"grey-alpha4.tif", "-colorspace gray -depth 4 -compress lzw"},
      {"palette-alpha4.tif", "+dither -colors 12 -compress lzw"},
  });
  ASSERT_EQ(paths.size(), 8u);
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    SCOPED_TRACE(path);
    const bool refused = i >= 5;
    const std::string twin = path + ".8-bit.tif";
    if (!refused) {
      ASSERT_EQ(std::system(("convert '" + path + "' -depth 8 -type " + (i < 3 ? "Grayscale" : "TrueColor") +
                             " -compress none '" + twin + "'").c_str()), 0);
    }
    for (const int flags : kFlagsUsed) {
      SCOPED_TRACE(flags);
      EXPECT_TRUE(cv::imread(path, flags).empty());
      std::string refusal = "left";
      const cv::Mat read = ReadPictureFile(path, flags, &refusal);
      if (refused) {
        EXPECT_TRUE(read.empty());
        EXPECT_NE(refusal.find("its samples are of 4 bits in colour or with alpha, which this program reads only in grey and "
                               "palette pictures without alpha"),
                  std::string::npos) << refusal;
        continue;
      }
      const cv::Mat expected = cv::imread(twin, flags);
      EXPECT_EQ(refusal, "");
      ASSERT_EQ(read.size(), expected.size());
      ASSERT_EQ(read.type(), expected.type());
      EXPECT_EQ(cv::norm(read, expected, cv::NORM_INF), 0.0);
    }
  }
}

// Two JPEG 2000 pictures imread reads nothing of: a grey codestream asked for in colour (as the
// calibration asks) gives its grey in each channel, and grey with alpha opened as it is gives its grey.
TEST(PictureDecoders, AJpeg2000ImreadRefusesIsReadAsItsGrey) {
  DecodedInProcess here;
  const std::vector<std::string> paths = MadeByImageMagick({
      {"grey.j2k", "-alpha off -colorspace gray -depth 8"},
      {"grey-alpha.jp2", "-colorspace gray -depth 8"},
  });
  ASSERT_EQ(paths.size(), 2u);
  const struct {
    std::string path;
    int flags, greyFlags;
    bool inColour;
  } cases[] = {{paths[0], cv::IMREAD_COLOR, cv::IMREAD_UNCHANGED, true},
               {paths[1], cv::IMREAD_UNCHANGED, cv::IMREAD_GRAYSCALE, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_TRUE(cv::imread(c.path, c.flags).empty());
    const cv::Mat grey = cv::imread(c.path, c.greyFlags);
    ASSERT_EQ(grey.type(), CV_8UC1);
    cv::Mat expected = grey;
    if (c.inColour) cv::cvtColor(grey, expected, cv::COLOR_GRAY2BGR);
    std::string refusal = "left";
    const cv::Mat read = ReadPictureFile(c.path, c.flags, &refusal);
    EXPECT_EQ(refusal, "");
    ASSERT_EQ(read.type(), expected.type());
    ASSERT_EQ(read.size(), expected.size());
    EXPECT_EQ(cv::norm(read, expected, cv::NORM_INF), 0.0);
  }
}

}  // namespace
