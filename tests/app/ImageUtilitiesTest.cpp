// Image utilities: resizing, copies between buffers, brightness and contrast,
// thresholds, smoothing and edges against OpenCV, Gray-code stripes, row plots.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

#include "app/widgets/ZelImgUtilities.h"

namespace {

using VelApp::ZelImgUtilities;

// Fills every byte with uniform values in [0, 256) from a generator seeded with seed, so a given
// seed yields the same picture on every run and tests can compare against OpenCV on identical
// input.
cv::Mat RandomPicture(int rows, int cols, int type, int seed = 7) {
  cv::Mat m(rows, cols, type);
  cv::RNG rng(seed);
  rng.fill(m, cv::RNG::UNIFORM, 0, 256);
  return m;
}

// Exact equality: the size and type checks short-circuit first, so cv::norm only runs on matching
// matrices, and NORM_INF of zero means no element differs.
bool Same(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

TEST(ImageResize, AspectKeptSizeFitsBothRequestedSides) {
  struct Case {
    // iw and ih are the input size, w and h the requested box, and ow and oh the expected output
    // size.
    int iw, ih, w, h, ow, oh;
  } cases[] = {
      {400, 200, 100, 300, 100, 50},     // width-limited
      {1000, 500, 800, 600, 800, 400},   // not 600 x 300
      {3000, 2000, 1920, 992, 1488, 992},
      {200, 400, 300, 300, 150, 300},
      {400, 200, 400, 200, 400, 200},    // exact fit stays exact
      {1, 1000, 10, 10, 1, 10},          // never below one pixel
  };
  for (const Case& c : cases) {
    // Both outputs start at -1 so a call that never writes them fails the check.
    int ow = -1, oh = -1;
    ZelImgUtilities::GetNewSizeUsingAspect(c.iw, c.ih, c.w, c.h, ow, oh);
    EXPECT_EQ(ow, c.ow) << c.iw << "x" << c.ih << " into " << c.w << "x" << c.h;
    EXPECT_EQ(oh, c.oh) << c.iw << "x" << c.ih << " into " << c.w << "x" << c.h;
    // The input's pixels are left unset; only the size of the result is checked, with
    // interpolation code 1.
    cv::Mat resized = ZelImgUtilities::GetResizedImageWithAspectRatio(cv::Mat(c.ih, c.iw, CV_8UC3), c.w, c.h, 1);
    EXPECT_EQ(resized.size(), cv::Size(c.ow, c.oh));
  }
  // Both outputs are preset to 7 so the refused call's untouched outputs can be told apart from a
  // computed size.
  int ow = 7, oh = 7;
  ZelImgUtilities::GetNewSizeUsingAspect(100, 100, 0, 50, ow, oh);
  EXPECT_EQ(ow, 7);  // a requested side below 1 leaves the outputs alone
  ZelImgUtilities::GetNewSizeUsingAspect(0, 100, 50, 50, ow, oh);
  EXPECT_EQ(ow, 200);
  EXPECT_EQ(oh, 200);
}

// Codes 0 to 4 select nearest, linear, cubic, area and Lanczos; out-of-range codes such as 9 and
// -1 are expected to fall back to nearest.
TEST(ImageResize, InterpolationCodesMapToOpenCV) {
  cv::Mat picture = RandomPicture(9, 13, CV_8UC3);
  struct Case {
    int code, opencv;
  } cases[] = {{0, cv::INTER_NEAREST}, {1, cv::INTER_LINEAR}, {2, cv::INTER_CUBIC},  {3, cv::INTER_AREA},
               {4, cv::INTER_LANCZOS4}, {9, cv::INTER_NEAREST}, {-1, cv::INTER_NEAREST}};
  for (const Case& c : cases) {
    cv::Mat expected;
    // cv::Size takes width first, so the expected picture is 20 wide and 7 high, which changes the
    // aspect on purpose.
    cv::resize(picture, expected, cv::Size(20, 7), 0, 0, c.opencv);
    EXPECT_TRUE(Same(ZelImgUtilities::GetResizedImageWithoutAspectRatio(picture, 20, 7, c.code), expected))
        << "code " << c.code;
  }
}

// An empty picture or a requested side below 1 yields an empty result, and the in-place forms
// leave their argument as it was.
TEST(ImageResize, RefusedRequestsLeaveThePictureAlone) {
  cv::Mat picture = RandomPicture(10, 20, CV_8UC1);
  EXPECT_TRUE(ZelImgUtilities::GetResizedImageWithAspectRatio(cv::Mat(), 10, 10, 1).empty());
  EXPECT_TRUE(ZelImgUtilities::GetResizedImageWithAspectRatio(picture, 0, 10, 1).empty());
  EXPECT_TRUE(ZelImgUtilities::GetResizedImageWithoutAspectRatio(picture, 10, -1, 1).empty());
  // kept shares picture's buffer, so an unchanged data pointer shows the refused resize did not
  // reallocate.
  cv::Mat kept = picture;
  ZelImgUtilities::ResizeImageWithAspectRatio(kept, 0, 0, 1);
  EXPECT_EQ(kept.data, picture.data);
  ZelImgUtilities::ResizeImageWithOutAspectRatio(kept, 5, 6, 1);
  EXPECT_EQ(kept.size(), cv::Size(5, 6));
  ZelImgUtilities::ResizeImageWithAspectRatio(kept, 100, 100, 1);
  // kept is now 5 x 6; fitting it into 100 x 100 takes the smaller factor, 100 / 6, and 5 times
  // that is 83.3, which is truncated to 83.
  EXPECT_EQ(kept.size(), cv::Size(83, 100));
}

TEST(ImageRotate, MatchesOpenCVAboutTheCentre) {
  cv::Mat picture = RandomPicture(16, 24, CV_8UC3);
  for (int code : {1, 9}) {
    cv::Mat rotated = picture.clone(), expected;
    ZelImgUtilities::RotateImage(rotated, 30, code);
    // The expected picture turns 30 degrees about (cols / 2, rows / 2) = (12, 8) at scale 1 and
    // fills uncovered pixels with black; code 1 is linear and 9 falls back to nearest.
    cv::warpAffine(picture, expected, cv::getRotationMatrix2D(cv::Point2f(12, 8), 30, 1), picture.size(),
                   code == 1 ? cv::INTER_LINEAR : cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    EXPECT_TRUE(Same(rotated, expected)) << code;
  }
}

TEST(ImageCopies, ChannelExchangesAndPackedBuffers) {
  cv::Mat bgr(2, 3, CV_8UC3, cv::Scalar(1, 2, 3));
  // A 2 x 3 BGR picture packs into 2 * 3 * 3 = 18 bytes with blue and red exchanged, so byte 0
  // holds red (3) and byte 2 holds blue (1).
  std::vector<unsigned char> rgb = ZelImgUtilities::GetRGBImageData(bgr);
  ASSERT_EQ(rgb.size(), 18u);
  EXPECT_EQ(rgb[0], 3);
  EXPECT_EQ(rgb[2], 1);
  // Four channels keep their alpha in place: 16 bytes, red first, alpha at byte 3. A
  // single-channel picture gives an empty vector.
  std::vector<unsigned char> rgba = ZelImgUtilities::GetRGBImageData(cv::Mat(2, 2, CV_8UC4, cv::Scalar(1, 2, 3, 4)));
  ASSERT_EQ(rgba.size(), 16u);
  EXPECT_EQ(rgba[0], 3);
  EXPECT_EQ(rgba[3], 4);
  EXPECT_TRUE(ZelImgUtilities::GetRGBImageData(cv::Mat(2, 2, CV_8UC1)).empty());

  unsigned char pixels[] = {1, 2, 3, 4, 5, 6};
  // The swap works in place on one row of two three-byte pixels, turning {1,2,3,4,5,6} into
  // {3,2,1,6,5,4}.
  ZelImgUtilities::ConvertBGRdataToRGBdata(pixels, 2, 1, 3);
  EXPECT_EQ(pixels[0], 3);
  EXPECT_EQ(pixels[3], 6);
  ZelImgUtilities::ConvertBGRdataToRGBdata(pixels, 3, 1, 2);  // two channels: unchanged
  EXPECT_EQ(pixels[0], 3);

  unsigned char source[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, target[12] = {};
  ZelImgUtilities::CopyData(source, target, 2, 2, 3);
  EXPECT_EQ(std::vector<unsigned char>(target, target + 12), std::vector<unsigned char>(source, source + 12));
  unsigned char untouched[12] = {};
  // For an unsupported channel count, CopyData writes nothing and prints a refusal line twice for
  // this 2 by 1 call; the output is captured to pin that text.
  testing::internal::CaptureStdout();
  ZelImgUtilities::CopyData(source, untouched, 2, 1, 5);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "Not supported: chans=5\nNot supported: chans=5\n");
  EXPECT_EQ(untouched[0], 0);
}

TEST(ImageCopies, ThreeChannelFormsAndFloatMatrices) {
  cv::Mat gray(2, 2, CV_8UC1, cv::Scalar(9)), bgra(2, 2, CV_8UC4, cv::Scalar(1, 2, 3, 4)), two(2, 2, CV_8UC2);
  // Gray becomes three equal channels, BGRA loses its alpha, and the two-channel picture is left
  // as it is.
  ZelImgUtilities::ConvertTo3ChannelsBGRImage(gray);
  ZelImgUtilities::ConvertTo3ChannelsBGRImage(bgra);
  ZelImgUtilities::ConvertTo3ChannelsBGRImage(two);
  EXPECT_EQ(gray.type(), CV_8UC3);
  EXPECT_EQ(gray.at<cv::Vec3b>(0, 0), cv::Vec3b(9, 9, 9));
  EXPECT_EQ(bgra.at<cv::Vec3b>(1, 1), cv::Vec3b(1, 2, 3));
  EXPECT_EQ(two.type(), CV_8UC2);

  cv::Mat floats = (cv::Mat_<float>(1, 4) << 1.45f, 30.0f, -0.1f, 29.0f);
  // Each value is multiplied by 10, truncated and kept to its low 8 bits: 1.45 gives 14, 30 gives
  // 300, which is 44, -0.1 gives -1, which is 255, and 29 gives 290, which is 34.
  cv::Mat bytes = ZelImgUtilities::GetIplImage8UFromCvMat(&floats, 1, 10.0f);
  ASSERT_EQ(bytes.type(), CV_8UC1);
  EXPECT_EQ(bytes.at<unsigned char>(0, 0), 14);   // truncated
  EXPECT_EQ(bytes.at<unsigned char>(0, 1), 44);   // 300: its low 8 bits
  EXPECT_EQ(bytes.at<unsigned char>(0, 2), 255);  // -1
  EXPECT_EQ(bytes.at<unsigned char>(0, 3), 34);
  // Asking for three channels from a one-channel matrix, or passing a null matrix, yields an empty
  // picture.
  EXPECT_TRUE(ZelImgUtilities::GetIplImage8UFromCvMat(&floats, 3, 1.0f).empty());  // not 3 channels
  EXPECT_TRUE(ZelImgUtilities::GetIplImage8UFromCvMat(nullptr, 1, 1.0f).empty());

  cv::Mat back;
  // The reverse copy divides by the scale into a CV_32FC3 matrix, so channel 2's value 30 becomes
  // 3.0.
  ZelImgUtilities::CopyIplImage2CvMat(cv::Mat(1, 2, CV_8UC3, cv::Scalar(10, 20, 30)), &back, 10.0f);
  ASSERT_EQ(back.type(), CV_32FC3);
  EXPECT_FLOAT_EQ(back.at<cv::Vec3f>(0, 1)[2], 3.0f);

  // A 16-bit picture is refused with a cv::Exception rather than an empty result.
  EXPECT_THROW(ZelImgUtilities::GetIplImageFromMat(cv::Mat(2, 2, CV_16UC1)), cv::Exception);
  cv::Mat source = RandomPicture(3, 3, CV_8UC3);
  // The copy owns a separate buffer with equal contents.
  cv::Mat copy = ZelImgUtilities::GetMatFromIplImage(source);
  EXPECT_NE(copy.data, source.data);
  EXPECT_TRUE(Same(copy, source));
}

// Brightness is added, then the sum is scaled by (100 + contrast) / 100 and saturated: 100 + 20 =
// 120 times 1.3 gives 156; 200 times 2 gives 400, capped at 255; 20 - 30 gives -10, clamped to 0.
TEST(ImageBrightnessContrast, AddsThenScalesWithSaturation) {
  struct Case {
    int brightness, contrast, in, out;
  } cases[] = {{0, 0, 77, 77},   {0, 100, 77, 154}, {0, 100, 200, 255}, {20, 0, 77, 97},
               {-30, 0, 20, 0},  {20, 30, 100, 156}, {0, -50, 100, 50}};
  for (const Case& c : cases) {
    cv::Mat picture(2, 2, CV_8UC3, cv::Scalar::all(c.in));
    ZelImgUtilities::SetBrightnessAndContrast(picture, c.brightness, c.contrast);
    EXPECT_EQ(picture.at<cv::Vec3b>(1, 1), cv::Vec3b(c.out, c.out, c.out))
        << c.brightness << ", " << c.contrast << " on " << c.in;
  }
}

TEST(ImageThreshold, MarksThePickedChannelsBrightPixels) {
  cv::Mat picture(1, 2, CV_8UC4);
  picture.at<cv::Vec4b>(0, 0) = cv::Vec4b(10, 20, 230, 99);
  picture.at<cv::Vec4b>(0, 1) = cv::Vec4b(250, 250, 199, 98);
  cv::Mat unchanged = picture.clone();
  // With no channel picked, the picture is left unchanged.
  ZelImgUtilities::ThresholdBrightestPixels(unchanged, false, false, false, 200);
  EXPECT_TRUE(Same(unchanged, picture));
  // With two channels picked, only red is tested: pixel 0's red 230 exceeds 200 and becomes pure
  // red, while pixel 1's red 199 turns it black even though its other channels are 250. Alpha is
  // kept in both.
  ZelImgUtilities::ThresholdBrightestPixels(picture, true, true, false, 200);  // red wins
  EXPECT_EQ(picture.at<cv::Vec4b>(0, 0), cv::Vec4b(0, 0, 255, 99));
  EXPECT_EQ(picture.at<cv::Vec4b>(0, 1), cv::Vec4b(0, 0, 0, 98));
}

// Gaussian and box smoothing use a replicated border, and the Gaussian derives its sigma from the
// size; bilateral smoothing of a four-channel picture is expected to drop alpha and use diameter
// 5, colour sigma 10 and space sigma 2.
TEST(ImageSmoothing, MatchesOpenCVForOddSizes) {
  cv::Mat picture = RandomPicture(20, 24, CV_8UC3);
  cv::Mat gaussian = picture.clone(), median = picture.clone(), blur = picture.clone(), bilateral;
  ZelImgUtilities::GaussianSmoothing(gaussian, 5);
  ZelImgUtilities::MedianSmoothing(median, 7);
  ZelImgUtilities::BlurSmoothing(blur, 3);
  cv::Mat expected;
  cv::GaussianBlur(picture, expected, cv::Size(5, 5), 0, 0, cv::BORDER_REPLICATE);
  EXPECT_TRUE(Same(gaussian, expected));
  cv::medianBlur(picture, expected, 7);
  EXPECT_TRUE(Same(median, expected));
  cv::blur(picture, expected, cv::Size(3, 3), cv::Point(-1, -1), cv::BORDER_REPLICATE);
  EXPECT_TRUE(Same(blur, expected));

  cv::Mat withAlpha = RandomPicture(20, 24, CV_8UC4);
  bilateral = withAlpha.clone();
  ZelImgUtilities::BilateralSmoothing(bilateral, 5);
  cv::Mat threeChannels;
  cv::cvtColor(withAlpha, threeChannels, cv::COLOR_BGRA2BGR);
  cv::bilateralFilter(threeChannels, expected, 5, 10, 2);
  EXPECT_TRUE(Same(bilateral, expected));

  // Even, unit and negative sizes are all refused by each of the four filters, leaving the picture
  // as it was.
  for (int size : {4, 1, -3}) {
    cv::Mat same = picture.clone();
    ZelImgUtilities::GaussianSmoothing(same, size);
    ZelImgUtilities::MedianSmoothing(same, size);
    ZelImgUtilities::BlurSmoothing(same, size);
    ZelImgUtilities::BilateralSmoothing(same, size);
    EXPECT_TRUE(Same(same, picture)) << size;
  }
}

// A 40 x 40 black picture with a filled 20 x 20 square at (10, 10), giving strong straight edges
// for the edge tests.
cv::Mat SquarePicture() {
  cv::Mat picture(40, 40, CV_8UC3, cv::Scalar::all(0));
  cv::rectangle(picture, cv::Rect(10, 10, 20, 20), cv::Scalar(50, 200, 90), cv::FILLED);
  return picture;
}

// Canny runs on the gray form of the picture. Aperture 9 or 1 is refused, as is a two-channel
// input.
TEST(ImageEdges, CannyOfTheGrayPictureAndRefusedInputs) {
  cv::Mat picture = SquarePicture(), gray, expected;
  cv::cvtColor(picture, gray, cv::COLOR_BGR2GRAY);
  cv::Canny(gray, expected, 30, 90, 3);
  EXPECT_TRUE(Same(ZelImgUtilities::GetCannyEdgeDetectedImage(picture, 30, 90, 3), expected));
  EXPECT_TRUE(ZelImgUtilities::GetCannyEdgeDetectedImage(picture, 30, 90, 9).empty());
  EXPECT_TRUE(ZelImgUtilities::GetCannyEdgeDetectedImage(picture, 30, 90, 1).empty());
  EXPECT_TRUE(ZelImgUtilities::GetCannyEdgeDetectedImage(cv::Mat(4, 4, CV_8UC2), 30, 90, 3).empty());
}

TEST(ImageEdges, HoughSegmentsInTheirColourOnBlack) {
  cv::Mat lineImage(60, 60, CV_8UC1, cv::Scalar(0));
  cv::line(lineImage, cv::Point(5, 30), cv::Point(55, 30), cv::Scalar(255), 1);
  // The segments are drawn on a black three-channel picture; the colour arguments 255, 0, 0 are
  // read as red, green, blue and stored in BGR order.
  cv::Mat lines = ZelImgUtilities::GetHoughLinesImage(lineImage, 20, 20, 2, 255, 0, 0, 1);
  ASSERT_EQ(lines.type(), CV_8UC3);
  EXPECT_EQ(lines.at<cv::Vec3b>(30, 30), cv::Vec3b(0, 0, 255));  // red is channel 2
  EXPECT_EQ(lines.at<cv::Vec3b>(10, 10), cv::Vec3b(0, 0, 0));
  // A three-channel input is refused by the line finder.
  EXPECT_TRUE(ZelImgUtilities::GetHoughLinesImage(SquarePicture(), 20, 20, 2, 255, 0, 0, 1).empty());

  cv::Mat picture = SquarePicture();
  // Edges are found with thresholds 30 and 90, then the segments are drawn in green onto the
  // picture itself; more than 40 green pixels shows the square's sides were found.
  ZelImgUtilities::DrawHoughLinesOnImage(picture, 30, 90, 3, 10, 10, 2, 0, 255, 0, 1);
  int green = 0;
  for (int y = 0; y < picture.rows; ++y)
    for (int x = 0; x < picture.cols; ++x)
      if (picture.at<cv::Vec3b>(y, x) == cv::Vec3b(0, 255, 0)) ++green;
  EXPECT_GT(green, 40);  // the square's sides
}

TEST(ImageDifference, AbsoluteDifferenceOfMatchingPictures) {
  cv::Mat a(2, 2, CV_8UC3, cv::Scalar(10, 200, 5)), b(2, 2, CV_8UC3, cv::Scalar(20, 100, 5));
  // Per-channel absolute differences: |10 - 20| = 10, |200 - 100| = 100, |5 - 5| = 0. A mismatched
  // type or size gives an empty picture.
  cv::Mat difference = ZelImgUtilities::GetDifferenceImage(a, b);
  EXPECT_EQ(difference.at<cv::Vec3b>(0, 0), cv::Vec3b(10, 100, 0));
  EXPECT_TRUE(ZelImgUtilities::GetDifferenceImage(a, cv::Mat(2, 2, CV_8UC1)).empty());
  EXPECT_TRUE(ZelImgUtilities::GetDifferenceImage(a, cv::Mat(3, 2, CV_8UC3)).empty());
}

TEST(GrayCodePatterns, EnoughPatternsToCodeEveryPosition) {
  struct Case {
    int dimension, count;
  } cases[] = {{1024, 10}, {1025, 11}, {1000, 10}, {8, 3}, {9, 4}, {2, 1}, {1, 1}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(ZelImgUtilities::GrayCodePatternCount(c.dimension), c.count) << c.dimension;
  // Vertical stripes code positions along the width, so 8 columns need 3 patterns whatever the
  // height.
  EXPECT_EQ(ZelImgUtilities::GenerateGrayCodePatterns(8, 5, true, false).size(), 3u);
}

TEST(GrayCodePatterns, StripesDecodeToEveryPosition) {
  for (bool vertical : {true, false}) {
    // 37 positions need 6 patterns, since 2^6 = 64 >= 37; the other side is kept small.
    const int width = vertical ? 37 : 4, height = vertical ? 3 : 37;
    std::vector<cv::Mat> plain = ZelImgUtilities::GenerateGrayCodePatterns(width, height, vertical, false);
    std::vector<cv::Mat> inverse = ZelImgUtilities::GenerateGrayCodePatterns(width, height, vertical, true);
    ASSERT_EQ(plain.size(), 6u);
    for (int p = 0; p < 37; ++p) {
      int gray = 0;
      for (size_t i = 0; i < plain.size(); ++i) {
        // Vertical patterns are read along row 2, and horizontal ones along column 3.
        cv::Point at = vertical ? cv::Point(p, 2) : cv::Point(3, p);
        cv::Vec3b value = plain[i].at<cv::Vec3b>(at);
        // Blue equals red, so stripes are black or white, and the inverse set flips every stripe.
        EXPECT_EQ(value[0], value[2]);
        EXPECT_EQ(inverse[i].at<cv::Vec3b>(at)[1], 255 - value[1]);
        gray = (gray << 1) | (value[0] == 255 ? 1 : 0);  // the last picture holds bit 0
      }
      // Bits read from the first pattern to the last must form the reflected Gray code: position 5
      // gives 5 ^ 2 = 7, or 000111.
      EXPECT_EQ(gray, p ^ (p >> 1)) << "position " << p;
    }
  }
}

// A two-channel picture, an empty one, and row 4 of a four-row picture are each refused.
TEST(RowPlot, RefusesWhatItCannotPlot) {
  EXPECT_TRUE(ZelImgUtilities::GetPlottedImageFromInputImage(cv::Mat(4, 4, CV_8UC2), false, false, false, true,
                                                             false, true, true, 150, 150, 150, "RGB", "x", -1, -1,
                                                             30, -1)
                  .empty());
  EXPECT_TRUE(ZelImgUtilities::GetPlottedImageFromInputImage(cv::Mat(), false, false, false, true, false, true,
                                                             true, 150, 150, 150, "RGB", "x", -1, -1, 30, -1)
                  .empty());
  // A row past the bottom is refused rather than read.
  EXPECT_TRUE(ZelImgUtilities::GetPlottedImageFromInputImage(cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(1)), false,
                                                             false, false, true, false, true, true, 150, 150, 150,
                                                             "RGB", "x", -1, -1, 30, 4)
                  .empty());
}

// Scans every pixel for an exact three-byte match; the picture must be CV_8UC3.
bool HasColour(const cv::Mat& image, const cv::Vec3b& colour) {
  for (int y = 0; y < image.rows; ++y)
    for (int x = 0; x < image.cols; ++x)
      if (image.at<cv::Vec3b>(y, x) == colour) return true;
  return false;
}

TEST(RowPlot, EachChannelsCurveInItsOwnColour) {
  cv::Mat picture = RandomPicture(20, 50, CV_8UC3);
  // Sizes of -1 select the default plot, and row -1 picks no particular row; each enabled channel
  // is drawn at 200 in its own colour.
  cv::Mat plot = ZelImgUtilities::GetPlottedImageFromInputImage(picture, false, false, false, true, false, true,
                                                                true, 150, 150, 150, "RGB", "x", -1, -1, 30, -1);
  ASSERT_EQ(plot.type(), CV_8UC3);
  EXPECT_EQ(plot.size(), cv::Size(300, 200 + 60));  // at least 2 x border + 200 high
  EXPECT_TRUE(HasColour(plot, cv::Vec3b(0, 0, 200)));  // red channel: red curve
  EXPECT_TRUE(HasColour(plot, cv::Vec3b(0, 200, 0)));
  EXPECT_TRUE(HasColour(plot, cv::Vec3b(200, 0, 0)));

  cv::Mat one = ZelImgUtilities::GetPlottedImageFromInputImage(picture, false, true, false, false, false, true,
                                                               false, 10, 20, 240, "G", "x", 400, 300, 20, 3);
  EXPECT_EQ(one.size(), cv::Size(400, 300));
  EXPECT_TRUE(HasColour(one, cv::Vec3b(240, 20, 10)));  // curve colour given as red, green, blue
  EXPECT_FALSE(HasColour(one, cv::Vec3b(0, 0, 200)));

  cv::Mat gray(10, 30, CV_8UC1, cv::Scalar(90));
  // A one-channel picture still yields a three-channel plot.
  EXPECT_EQ(ZelImgUtilities::GetPlottedImageFromInputImage(gray, false, false, false, false, true, false, true, 0,
                                                           0, 255, "L", "level", -1, -1, 30, -1)
                .type(),
            CV_8UC3);
}

}  // namespace
