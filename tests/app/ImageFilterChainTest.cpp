// The image window's filter chain: setter rules, each step against the OpenCV call
// it stands for, channel order (red first), the order of steps and the plot.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <functional>
#include <string>

#include "app/widgets/ImageFilterChain.h"

namespace {

using VelApp::ApplyFilters;
using VelApp::ImageFilterSettings;

// Builds a 20-row, 24-column picture of the given type filled from a seeded generator, so every
// run and every case sees the same pixels; the upper bound 256 is exclusive, so 8-bit channels get
// 0 to 255.
cv::Mat RandomPicture(int type, int seed = 3) {
  cv::Mat m(20, 24, type);
  cv::RNG rng(seed);
  rng.fill(m, cv::RNG::UNIFORM, 0, 256);
  return m;
}

// Checks size and type before cv::norm, because the norm of two matrices needs matching size and
// type; the && stops before the norm on a mismatch. A largest absolute difference of 0 means every
// pixel is equal.
bool Same(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// Uses RGB2GRAY, which reads channel 0 as red, so the reference grey matches the chain's red-first
// channel order.
cv::Mat Gray(const cv::Mat& rgb) {
  cv::Mat gray;
  cv::cvtColor(rgb, gray, cv::COLOR_RGB2GRAY);
  return gray;
}

// Accepted values are applied first and refused ones after, so a refusal is checked against the
// last accepted value rather than the default. For example, gaussian takes 3 and then 9, and each
// of 4, 1, 0 and -3 must leave 9.
TEST(FilterSettings, StrengthSettersKeepTheOldValueOnARefusedOne) {
  using Setter = void (ImageFilterSettings::*)(int);
  // Pairs each setter's member-function pointer with a pointer to the field it writes, so one loop
  // covers every strength setter.
  struct Case {
    const char* name;
    Setter set;
    int ImageFilterSettings::*field;
    std::vector<int> refused, accepted;
  } cases[] = {
      {"gaussian", &ImageFilterSettings::SetGaussianSmoothingStrength, &ImageFilterSettings::gaussianStrength,
       {4, 1, 0, -3}, {3, 9}},
      {"median", &ImageFilterSettings::SetMedianSmoothingStrength, &ImageFilterSettings::medianStrength, {2, 1}, {5}},
      {"blur", &ImageFilterSettings::SetBlurSmoothingStrength, &ImageFilterSettings::blurStrength, {6}, {11}},
      {"bilateral", &ImageFilterSettings::SetBilateralSmoothingStrength, &ImageFilterSettings::bilateralStrength,
       {8}, {3}},
      {"boundary", &ImageFilterSettings::SetBoundryExtractionStrength, &ImageFilterSettings::boundaryStrength,
       {1, 0}, {2, 4}},
      {"adaptive", &ImageFilterSettings::SetAdaptiveThresholdStrength,
       &ImageFilterSettings::adaptiveThresholdStrength, {1, 10}, {3, 11}},
      {"gradient", &ImageFilterSettings::SetGradiantMorphologicalStrength, &ImageFilterSettings::gradientStrength,
       {4}, {5, 8}},
      {"black hat", &ImageFilterSettings::SetBlackHatMorphologicalStrength, &ImageFilterSettings::blackHatStrength,
       {3}, {6}},
      {"top hat", &ImageFilterSettings::SetTopHatMorphologicalStrength, &ImageFilterSettings::topHatStrength, {0},
       {9}},
      {"erode", &ImageFilterSettings::SetErodeMorphologicalStrength, &ImageFilterSettings::erodeStrength, {4}, {5}},
      {"dilate", &ImageFilterSettings::SetDilateMorphologicalStrength, &ImageFilterSettings::dilateStrength, {2},
       {10}},
      {"open", &ImageFilterSettings::SetOpenMorphologicalStrength, &ImageFilterSettings::openStrength, {4}, {5}},
      {"close", &ImageFilterSettings::SetCloseMorphologicalStrength, &ImageFilterSettings::closeStrength, {4}, {5}},
      {"dots", &ImageFilterSettings::SetDotPatternsSize, &ImageFilterSettings::dotPatternsSize, {5, 0}, {6, 12}},
      // OpenCV's Sobel takes 1, 3, 5, 7; Canny 3, 5, 7; the Laplacian odd sizes to 31.
      {"sobel", &ImageFilterSettings::SetApertureSizeForSobelED, &ImageFilterSettings::sobelAperture,
       {9, 31, 2, 0, -1}, {1, 3, 5}},
      {"laplacian", &ImageFilterSettings::SetApertureSizeForLaplcianED, &ImageFilterSettings::laplacianAperture,
       {33, 2, -1}, {1, 31}},
      {"canny", &ImageFilterSettings::SetApertureSizeForCannyED, &ImageFilterSettings::cannyAperture,
       {1, 9, 4, 0}, {3, 5}},
  };
  for (const Case& c : cases) {
    // A fresh settings object per case keeps one setter's accepted values from leaking into the
    // next case.
    ImageFilterSettings settings;
    for (int value : c.accepted) {
      (settings.*c.set)(value);
      EXPECT_EQ(settings.*c.field, value) << c.name << " should accept " << value;
    }
    // Holds the last accepted value; every refused call below must leave exactly this.
    const int kept = settings.*c.field;
    for (int value : c.refused) {
      (settings.*c.set)(value);
      EXPECT_EQ(settings.*c.field, kept) << c.name << " should refuse " << value;
    }
  }
}

TEST(FilterChain, EverythingOffLeavesThePictureUnchanged) {
  // Default settings must be a no-op for 8-bit pictures of one to four channels.
  for (int type : {CV_8UC1, CV_8UC2, CV_8UC3, CV_8UC4}) {
    cv::Mat picture = RandomPicture(type), original = picture.clone();
    ApplyFilters(picture, ImageFilterSettings());
    EXPECT_TRUE(Same(picture, original)) << type;
  }
  // An empty matrix must stay empty even with negative and plot switched on; plot would otherwise
  // replace the picture with a canvas.
  cv::Mat empty;
  ImageFilterSettings all;
  all.negativeOn = all.plotOn = true;
  ApplyFilters(empty, all);
  EXPECT_TRUE(empty.empty());
}

// cv::Mat built from a std::vector shares the vector's buffer by default; clone gives the kernel
// its own copy, because the temporary vector dies at the end of the statement.
cv::Mat Kernel(std::initializer_list<float> values, int size) {
  return cv::Mat(std::vector<float>(values)).reshape(1, size).clone();
}

// Each case switches on one step with default strengths and compares the chain's result with the
// single OpenCV call that step must equal. The 7s in the references are the default strengths, and
// grayInput picks the one-channel picture for steps that only take grey.
TEST(FilterChain, EachStepMatchesItsOpenCVCall) {
  using Reference = std::function<cv::Mat(const cv::Mat&)>;
  struct Case {
    const char* name;
    bool grayInput;
    std::function<void(ImageFilterSettings&)> set;
    Reference reference;
  } cases[] = {
      {"gaussian", false, [](ImageFilterSettings& s) { s.gaussianOn = true; },
       [](const cv::Mat& in) {
         cv::Mat out;
         // Sigma 0 lets OpenCV derive sigma from the 7x7 size; the border is replicated rather
         // than OpenCV's default reflection.
         cv::GaussianBlur(in, out, cv::Size(7, 7), 0, 0, cv::BORDER_REPLICATE);
         return out;
       }},
      {"median", false, [](ImageFilterSettings& s) { s.medianOn = true; },
       [](const cv::Mat& in) {
         cv::Mat out;
         // medianBlur takes a single odd aperture, here the default strength 7.
         cv::medianBlur(in, out, 7);
         return out;
       }},
      {"blur", false, [](ImageFilterSettings& s) { s.blurOn = true; },
       [](const cv::Mat& in) {
         cv::Mat out;
         cv::blur(in, out, cv::Size(7, 7), cv::Point(-1, -1), cv::BORDER_REPLICATE);
         return out;
       }},
      {"bilateral", false, [](ImageFilterSettings& s) { s.bilateralOn = true; },
       [](const cv::Mat& in) {
         cv::Mat out;
         // Diameter 7, colour sigma 14 and space sigma 3 are what the chain must use at the
         // default strength.
         cv::bilateralFilter(in, out, 7, 14, 3);
         return out;
       }},
      {"boundary", false, [](ImageFilterSettings& s) { s.boundaryOn = true; },
       [](const cv::Mat& in) {
         // The boundary is the picture minus its 3x3 erosion; 8-bit matrix subtraction saturates
         // at 0.
         cv::Mat eroded;
         cv::erode(in, eroded, cv::Mat::ones(3, 3, CV_8U));
         return cv::Mat(in - eroded);
       }},
      {"adaptive threshold", true, [](ImageFilterSettings& s) { s.adaptiveThresholdOn = true; },
       [](const cv::Mat& in) {
         cv::Mat out;
         // Maximum 255, a Gaussian-weighted block of 7, constant 5 and an inverted binary result;
         // the chain takes only one-channel input here.
         cv::adaptiveThreshold(in, out, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY_INV, 7, 5);
         return out;
       }},
      {"gradient", false, [](ImageFilterSettings& s) { s.gradientOn = true; },
       [](const cv::Mat& in) {
         cv::Mat out;
         // An elliptical 7x7 element anchored at (1, 1), not at its centre; the same anchor is
         // passed to morphologyEx.
         cv::morphologyEx(in, out, cv::MORPH_GRADIENT,
                          cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(7, 7), cv::Point(1, 1)),
                          cv::Point(1, 1));
         return out;
       }},
      {"black hat", false, [](ImageFilterSettings& s) { s.blackHatOn = true; },
       [](const cv::Mat& in) {
         cv::Mat out;
         // Black hat and top hat use a plain rectangular 7x7 element of ones with the off-centre
         // anchor (1, 1).
         cv::morphologyEx(in, out, cv::MORPH_BLACKHAT, cv::Mat::ones(7, 7, CV_8U), cv::Point(1, 1));
         return out;
       }},
      {"top hat", false, [](ImageFilterSettings& s) { s.topHatOn = true; },
       [](const cv::Mat& in) {
         cv::Mat out;
         cv::morphologyEx(in, out, cv::MORPH_TOPHAT, cv::Mat::ones(7, 7, CV_8U), cv::Point(1, 1));
         return out;
       }},
      {"erode", false, [](ImageFilterSettings& s) { s.erodeOn = true; },
       [](const cv::Mat& in) {
         cv::Mat out;
         // Erode, unlike the other morphology steps, anchors its elliptical element at the centre
         // (3, 3).
         cv::erode(in, out, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(7, 7), cv::Point(3, 3)),
                   cv::Point(3, 3));
         return out;
       }},
      {"dilate", false, [](ImageFilterSettings& s) { s.dilateOn = true; },
       [](const cv::Mat& in) {
         cv::Mat out;
         // Dilate uses a rectangular element with a centred anchor.
         cv::dilate(in, out, cv::Mat::ones(7, 7, CV_8U), cv::Point(3, 3));
         return out;
       }},
      {"open", false, [](ImageFilterSettings& s) { s.openOn = true; },
       [](const cv::Mat& in) {
         cv::Mat out;
         // Open and close use a cross-shaped element anchored at (1, 1).
         cv::morphologyEx(in, out, cv::MORPH_OPEN,
                          cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(7, 7), cv::Point(1, 1)),
                          cv::Point(1, 1));
         return out;
       }},
      {"close", false, [](ImageFilterSettings& s) { s.closeOn = true; },
       [](const cv::Mat& in) {
         cv::Mat out;
         cv::morphologyEx(in, out, cv::MORPH_CLOSE,
                          cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(7, 7), cv::Point(1, 1)),
                          cv::Point(1, 1));
         return out;
       }},
      {"sobel", false,
       [](ImageFilterSettings& s) {
         s.sobelOn = true;
         // Aperture 3 is set explicitly before the reference, which also uses 3.
         s.SetApertureSizeForSobelED(3);
       },
       [](const cv::Mat& in) {
         cv::Mat dx, dy, dx8, dy8, out;
         // Both derivatives come from the grey picture at 16-bit signed. convertTo saturates, so
         // negative gradients become 0 rather than their absolute value, and cv::add saturates the
         // sum at 255.
         cv::Sobel(Gray(in), dy, CV_16S, 0, 1, 3);
         cv::Sobel(Gray(in), dx, CV_16S, 1, 0, 3);
         dy.convertTo(dy8, CV_8U);
         dx.convertTo(dx8, CV_8U);
         cv::add(dy8, dx8, out);
         return out;
       }},
      {"laplacian", false, [](ImageFilterSettings& s) { s.laplacianOn = true; },
       [](const cv::Mat& in) {
         cv::Mat lap, out;
         // Aperture 7 is the Laplacian default; convertScaleAbs takes absolute values before
         // saturating to 8 bits.
         cv::Laplacian(Gray(in), lap, CV_16S, 7);
         cv::convertScaleAbs(lap, out);
         return out;
       }},
      {"canny", false,
       [](ImageFilterSettings& s) {
         s.cannyOn = true;
         s.SetApertureSizeForCannyED(3);
       },
       [](const cv::Mat& in) {
         cv::Mat out;
         // Canny on the grey picture with thresholds 50 and 150 and the aperture 3 set above.
         cv::Canny(Gray(in), out, 50, 150, 3);
         return out;
       }},
      {"equalize", true, [](ImageFilterSettings& s) { s.equalizeHistOn = true; },
       [](const cv::Mat& in) {
         cv::Mat out;
         // equalizeHist takes only single-channel 8-bit input, which is why this case uses the
         // grey picture.
         cv::equalizeHist(in, out);
         return out;
       }},
      {"negative", false, [](ImageFilterSettings& s) { s.negativeOn = true; },
       [](const cv::Mat& in) { return cv::Mat(~in); }},
      {"light sharpness", false, [](ImageFilterSettings& s) { s.lightSharpnessOn = true; },
       [](const cv::Mat& in) {
         cv::Mat out;
         // Depth -1 keeps 8 bits; filter2D saturates, so the centre weight of 5 clips bright areas
         // to 255.
         cv::filter2D(in, out, -1, Kernel({0, -1, 0, -1, 5, -1, 0, -1, 0}, 3));
         return out;
       }},
      {"high sharpness", false, [](ImageFilterSettings& s) { s.highSharpnessOn = true; },
       [](const cv::Mat& in) {
         cv::Mat out;
         cv::filter2D(in, out, -1, Kernel({1, 1, 1, 1, -7, 1, 1, 1, 1}, 3));
         return out;
       }},
      {"light emboss", false, [](ImageFilterSettings& s) { s.lightEmbossOn = true; },
       [](const cv::Mat& in) {
         cv::Mat out;
         // Delta 128 shifts the zero-sum response so flat areas come out mid-grey instead of
         // black.
         cv::filter2D(in, out, -1, Kernel({-1, -1, 0, -1, 0, 1, 0, 1, 1}, 3), cv::Point(-1, -1), 128);
         return out;
       }},
      {"high emboss", false, [](ImageFilterSettings& s) { s.highEmbossOn = true; },
       [](const cv::Mat& in) {
         cv::Mat out;
         // The 5x5 kernel is laid out row by row by Kernel's reshape into 5 rows.
         cv::filter2D(in, out, -1,
                      Kernel({-1, -1, -1, -1, 0, -1, -1, -1, 0, 1, -1, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1, 1, 1, 1},
                             5),
                      cv::Point(-1, -1), 128);
         return out;
       }},
      {"gray", false, [](ImageFilterSettings& s) { s.grayOn = true; }, [](const cv::Mat& in) { return Gray(in); }},
      {"flip horizontal", false, [](ImageFilterSettings& s) { s.flipHorizontalOn = true; },
       [](const cv::Mat& in) {
         cv::Mat out;
         // Flip code 0 mirrors the rows top to bottom; this is what the chain's flipHorizontalOn
         // must produce.
         cv::flip(in, out, 0);
         return out;
       }},
      {"flip vertical", false, [](ImageFilterSettings& s) { s.flipVerticalOn = true; },
       [](const cv::Mat& in) {
         cv::Mat out;
         // Flip code 1 mirrors the columns left to right for flipVerticalOn.
         cv::flip(in, out, 1);
         return out;
       }},
      {"rotation", false,
       [](ImageFilterSettings& s) {
         s.rotationOn = true;
         s.rotationAngle = 25;
       },
       [](const cv::Mat& in) {
         cv::Mat out;
         // (12, 10) is the centre of the 24-wide, 20-tall picture, so the rotation is 25 degrees
         // about the middle at scale 1; corners uncovered after turning are filled with black.
         cv::warpAffine(in, out, cv::getRotationMatrix2D(cv::Point2f(12, 10), 25, 1), in.size(), cv::INTER_LINEAR,
                        cv::BORDER_CONSTANT, cv::Scalar::all(0));
         return out;
       }},
  };
  // Both inputs are built once; each case clones them, so the reference always sees the untouched
  // input.
  const cv::Mat colour = RandomPicture(CV_8UC3), gray = RandomPicture(CV_8UC1);
  for (const Case& c : cases) {
    const cv::Mat& input = c.grayInput ? gray : colour;
    cv::Mat picture = input.clone();
    ImageFilterSettings settings;
    c.set(settings);
    ApplyFilters(picture, settings);
    EXPECT_TRUE(Same(picture, c.reference(input))) << c.name;
  }
}

TEST(FilterChain, ColourRulesReadRedFromChannelZero) {
  // Channel 0 holds 255, which the chain must read as red.
  cv::Mat red(2, 2, CV_8UC3, cv::Scalar(255, 0, 0));  // display order: pure red
  ImageFilterSettings gray;
  gray.grayOn = true;
  cv::Mat picture = red.clone();
  ApplyFilters(picture, gray);
  // 0.299 x 255 = 76.2, stored as 76; reading channel 0 as blue would give about 29.
  EXPECT_EQ(picture.at<unsigned char>(0, 0), 76);  // 0.299 x 255, not blue's 0.114

  struct Case {
    const char* name;
    bool ImageFilterSettings::*flag;
    unsigned char expected;
  } planes[] = {{"red", &ImageFilterSettings::redPlaneOn, 10},
                {"green", &ImageFilterSettings::greenPlaneOn, 20},
                {"blue", &ImageFilterSettings::bluePlaneOn, 30},
                {"alpha", &ImageFilterSettings::alphaPlaneOn, 40}};
  for (const Case& c : planes) {
    cv::Mat rgba(2, 2, CV_8UC4, cv::Scalar(10, 20, 30, 40));
    ImageFilterSettings settings;
    settings.*c.flag = true;
    ApplyFilters(rgba, settings);
    ASSERT_EQ(rgba.channels(), 1) << c.name;
    EXPECT_EQ(rgba.at<unsigned char>(1, 1), c.expected) << c.name;
  }
  // Red and green together: 10, not 20, shows the red plane step runs first.
  cv::Mat both(2, 2, CV_8UC3, cv::Scalar(10, 20, 30));
  ImageFilterSettings redAndGreen;
  redAndGreen.redPlaneOn = redAndGreen.greenPlaneOn = true;
  ApplyFilters(both, redAndGreen);
  EXPECT_EQ(both.at<unsigned char>(0, 0), 10);  // the red plane; green then finds one channel
}

TEST(FilterChain, BrightnessAndContrastApplyOnlyWhenSwitchedOn) {
  struct Case {
    bool brightness, contrast;
    int expected;
  } cases[] = {{true, false, 120}, {false, true, 130}, {true, true, 156}};
  for (const Case& c : cases) {
    cv::Mat picture(2, 2, CV_8UC3, cv::Scalar::all(100));
    ImageFilterSettings settings;
    settings.brightnessOn = c.brightness;
    settings.contrastOn = c.contrast;
    // The fractional part must be dropped, so 20.9 adds 20, not 21.
    settings.brightnessStrength = 20.9;  // truncated to 20
    settings.contrastStrength = 30.0;
    ApplyFilters(picture, settings);
    EXPECT_EQ(picture.at<cv::Vec3b>(0, 0)[1], c.expected) << c.brightness << c.contrast;
  }
}

TEST(FilterChain, StepsSkipPicturesTheyDoNotTake) {
  // The adaptive threshold runs before colour to gray, so a colour picture is never thresholded.
  cv::Mat colour = RandomPicture(CV_8UC3), picture = colour.clone();
  ImageFilterSettings settings;
  // The result must equal a plain grey conversion, so the threshold left the colour picture alone
  // and only the grey step acted.
  settings.adaptiveThresholdOn = settings.grayOn = true;
  ApplyFilters(picture, settings);
  EXPECT_TRUE(Same(picture, Gray(colour)));

  cv::Mat two = RandomPicture(CV_8UC2), original = two.clone();
  ImageFilterSettings edges;
  // Each of these steps must leave a two-channel picture untouched, including grey, plot and the
  // red plane.
  edges.sobelOn = edges.cannyOn = edges.laplacianOn = edges.dotPatternsOn = edges.bilateralOn = edges.plotOn = true;
  edges.equalizeHistOn = edges.grayOn = edges.redPlaneOn = true;
  ApplyFilters(two, edges);
  EXPECT_TRUE(Same(two, original));
}

TEST(FilterChain, DotPatternsAreDiscsOfCellMeansOnBlack) {
  // A flat 12x12 grey picture of 90 makes every cell mean 90.
  cv::Mat picture(12, 12, CV_8UC1, cv::Scalar(90));
  ImageFilterSettings settings;
  settings.dotPatternsOn = true;
  settings.SetDotPatternsSize(5);  // refused: stays 7
  EXPECT_EQ(settings.dotPatternsSize, 7);
  // 6 is accepted, so the 12x12 picture splits into 2 x 2 cells with centres at 3 and 9, which the
  // checks below probe; the output becomes three channels.
  settings.SetDotPatternsSize(6);
  ApplyFilters(picture, settings);
  ASSERT_EQ(picture.type(), CV_8UC3);
  EXPECT_EQ(picture.at<cv::Vec3b>(3, 3), cv::Vec3b(90, 90, 90));  // centre of the first cell
  EXPECT_EQ(picture.at<cv::Vec3b>(9, 9), cv::Vec3b(90, 90, 90));
  EXPECT_EQ(picture.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0));  // outside radius 2
  EXPECT_EQ(picture.at<cv::Vec3b>(0, 5), cv::Vec3b(0, 0, 0));
  // Column 0 on row 3 lies 3 from the centre (3, 3), past the solid radius, so only a dimmed edge
  // value under half of 90 may appear.
  EXPECT_LT(picture.at<cv::Vec3b>(3, 0)[0], 45);  // the disc's soft edge
}

TEST(FilterChain, PlotReplacesThePictureInDisplayOrder) {
  cv::Mat picture = RandomPicture(CV_8UC3);
  ImageFilterSettings settings;
  // The plot must size the canvas from plotWidth and plotHeight: cv::Size takes width 320 first,
  // then height 280.
  settings.plotOn = settings.plotRed = true;
  settings.curveRed = 220;
  settings.curveGreen = 10;
  settings.curveBlue = 0;
  settings.plotWidth = 320;
  settings.plotHeight = 280;
  ApplyFilters(picture, settings);
  ASSERT_EQ(picture.size(), cv::Size(320, 280));
  // Scans every pixel for the exact curve colour. Finding (220, 10, 0) with 220 in channel 0 shows
  // the curve is written red first.
  bool redCurve = false;
  for (int y = 0; y < picture.rows; ++y)
    for (int x = 0; x < picture.cols; ++x)
      if (picture.at<cv::Vec3b>(y, x) == cv::Vec3b(220, 10, 0)) redCurve = true;
  EXPECT_TRUE(redCurve);

  // Reuses the same plot settings on a two-channel picture, which the plot must leave unchanged.
  cv::Mat two = RandomPicture(CV_8UC2), original = two.clone();
  ApplyFilters(two, settings);
  EXPECT_TRUE(Same(two, original));
}

}  // namespace
