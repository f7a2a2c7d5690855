/*
 * Tests the camera frame helpers against plain OpenCV operations and hand-worked values:
 * brightness and contrast, each colour and grey filter kind, flips, the guide cross,
 * single-channel colour modes, the FPS text, file names and the label lookups that set
 * `gCaptureState`. The filter tests clone a random frame, run the helper in place and compare it
 * bit for bit with the reference. The label test changes the global capture state and does not put
 * it back.
 */
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "imaging/ImageGrid.h"
#include "scan/CameraFrameProcessing.h"

namespace {

// `randu` takes an exclusive upper bound, so 256 gives every byte value from 0 to 255.
cv::Mat RandomFrame(int rows = 24, int cols = 32, int type = CV_8UC3) {
  cv::Mat frame(rows, cols, type);
  cv::randu(frame, 0, 256);
  return frame;
}

bool Same(const cv::Mat& a, const cv::Mat& b) {
  // Size and type are compared first because `cv::norm` of two arrays needs them to match.
  // `NORM_INF` of 0 means no element differs at all.
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

cv::Mat Correlated(const cv::Mat& frame, cv::Mat kernel, double added) {
  cv::Mat k, out;
  kernel.convertTo(k, CV_32F);
  // `filter2D` correlates without flipping the kernel. Depth -1 keeps 8-bit output, so each sum
  // plus `added` saturates to 0..255. Edges use reflect-101 padding.
  cv::filter2D(frame, out, -1, k, cv::Point(-1, -1), added, cv::BORDER_REFLECT_101);
  return out;
}

}  // namespace

TEST(CameraFrame, BrightnessAndContrastRules) {
  const cv::Mat frame = RandomFrame();
  cv::Mat same = frame.clone();
  AdjustBrightnessContrast(same, 0, 0);
  EXPECT_TRUE(Same(same, frame));

  // Brightness -255 must leave every channel at zero for negative, zero and large contrast alike.
  for (int C : {-20, 0, 100}) {
    cv::Mat black = frame.clone();
    AdjustBrightnessContrast(black, -255, C);
    EXPECT_EQ(cv::countNonZero(black.reshape(1)), 0) << C;
  }
  cv::Mat dark = frame.clone();
  // Contrast -100 blacks the frame out even with positive brightness.
  AdjustBrightnessContrast(dark, 30, -100);
  EXPECT_EQ(cv::countNonZero(dark.reshape(1)), 0);

  cv::Mat flat(2, 2, CV_8UC3, cv::Scalar(10, 40, 50)), six = flat.clone();
  AdjustBrightnessContrast(six, 0, 500);  // times 6, saturated
  EXPECT_EQ(six.at<cv::Vec3b>(1, 1), cv::Vec3b(60, 240, 255));
  cv::Mat brighter = flat.clone();
  // Brightness adds straight onto each channel: (10, 40, 50) plus 5 gives (15, 45, 55).
  AdjustBrightnessContrast(brighter, 5, 0);
  EXPECT_EQ(brighter.at<cv::Vec3b>(0, 0), cv::Vec3b(15, 45, 55));
  // Panel values round to the nearest integer, with the half 2.5 going up to 3 and -0.4 going to
  // 0.
  EXPECT_EQ(RoundPanelValue(2.5), 3);
  EXPECT_EQ(RoundPanelValue(-0.4), 0);
}

TEST(CameraFrame, EachColourFilterMatchesItsOpenCvOperation) {
  const cv::Mat frame = RandomFrame();
  // Maps each filter kind and strength N to the OpenCV call it should match. Bilateral uses
  // sigmaColor 2N and sigmaSpace N/2, for example 6 and 1.5 at N = 3. Kinds not listed expect an
  // unchanged copy.
  auto reference = [&](CameraFilterKind kind, int N) {
    cv::Mat out;
    switch (kind) {
      case CameraFilterKind::Gaussian: cv::GaussianBlur(frame, out, cv::Size(N, N), 0, 0); break;
      case CameraFilterKind::Median: cv::medianBlur(frame, out, N); break;
      case CameraFilterKind::Blur: cv::blur(frame, out, cv::Size(N, N)); break;
      case CameraFilterKind::Bilateral: cv::bilateralFilter(frame, out, N, 2.0 * N, N / 2.0); break;
      case CameraFilterKind::Equalize: out = EqualizeColorHistogram(frame); break;
      case CameraFilterKind::NegativeImage: out = ~frame; break;
      case CameraFilterKind::LightSharpness:
        out = Correlated(frame, (cv::Mat_<float>(3, 3) << 0, -1, 0, -1, 5, -1, 0, -1, 0), 0);
        break;
      case CameraFilterKind::HardSharpness:
        out = Correlated(frame, (cv::Mat_<float>(3, 3) << 1, 1, 1, 1, -7, 1, 1, 1, 1), 0);
        break;
      case CameraFilterKind::LightEmboss:
        out = Correlated(frame, (cv::Mat_<float>(3, 3) << -1, -1, 0, -1, 0, 1, 0, 1, 1), 128);
        break;
      case CameraFilterKind::HardEmboss:
        out = Correlated(frame,
                         (cv::Mat_<float>(5, 5) << -1, -1, -1, -1, 0, -1, -1, -1, 0, 1, -1, -1, 0, 1, 1, -1, 0, 1,
                          1, 1, 0, 1, 1, 1, 1),
                         128);
        break;
      case CameraFilterKind::BoundaryExtraction: {
        cv::Mat eroded;
        // Erosion with an N×N block of ones, subtracted with saturation at 0, leaves only the
        // local rise above the neighbourhood minimum.
        cv::erode(frame, eroded, cv::Mat::ones(N, N, CV_8U));
        out = frame - eroded;
        break;
      }
      default: out = frame.clone(); break;
    }
    return out;
  };
  // Kinds 1 through 12 are reached by casting the index, and the same index picks the label
  // printed on failure.
  for (int k = 1; k < 13; ++k) {
    const auto kind = static_cast<CameraFilterKind>(k);
    for (int N : {3, 5}) {
      cv::Mat got = frame.clone();
      ApplyColorFrameFilter(got, kind, N);
      EXPECT_TRUE(Same(got, reference(kind, N))) << kCameraFilterLabels[k] << " N " << N;
    }
  }
  // An even strength skips the four smoothing filters; the erosion takes it as it is.
  for (auto kind : {CameraFilterKind::Gaussian, CameraFilterKind::Median, CameraFilterKind::Blur,
                    CameraFilterKind::Bilateral}) {
    cv::Mat got = frame.clone();
    ApplyColorFrameFilter(got, kind, 4);
    EXPECT_TRUE(Same(got, frame));
  }
  cv::Mat boundary = frame.clone();
  ApplyColorFrameFilter(boundary, CameraFilterKind::BoundaryExtraction, 4);
  EXPECT_TRUE(Same(boundary, reference(CameraFilterKind::BoundaryExtraction, 4)));
  // A flat grey frame embosses to 128.
  cv::Mat grey(10, 10, CV_8UC3, cv::Scalar::all(77));
  ApplyColorFrameFilter(grey, CameraFilterKind::LightEmboss, 3);
  // Compares each channel to 128 and counts the pixels that differ.
  EXPECT_EQ(cv::countNonZero(grey.reshape(1) != 128), 0);
}

TEST(CameraFrame, GrayFiltersAndAnEvenThresholdBlock) {
  const cv::Mat gray = RandomFrame(24, 32, CV_8UC1);
  cv::Mat expected;
  // The reference uses block 5 and constant 5 with an inverted binary result. The odd and the even
  // strength must both reproduce it.
  cv::adaptiveThreshold(gray, expected, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY_INV, 5, 5);
  cv::Mat odd = gray.clone(), even = gray.clone();
  ApplyGrayFrameFilter(odd, CameraFilterKind::AdaptiveThreshold, 5);
  EXPECT_TRUE(Same(odd, expected));
  // 4 used to reach OpenCV and stop the camera; it takes the block of 5.
  EXPECT_NO_THROW(ApplyGrayFrameFilter(even, CameraFilterKind::AdaptiveThreshold, 4));
  EXPECT_TRUE(Same(even, expected));

  cv::Mat equalised = gray.clone(), reference;
  cv::equalizeHist(gray, reference);
  ApplyGrayFrameFilter(equalised, CameraFilterKind::Equalize, 3);
  EXPECT_TRUE(Same(equalised, reference));
  cv::Mat untouched = gray.clone();
  // A smoothing kind on the grey path leaves the frame as it was.
  ApplyGrayFrameFilter(untouched, CameraFilterKind::Gaussian, 3);
  EXPECT_TRUE(Same(untouched, gray));
}

TEST(CameraFrame, FlipsCrossAndColourModes) {
  cv::Mat frame = RandomFrame(6, 8);
  const cv::Mat original = frame.clone();
  // With true the rows are mirrored, so row 0 of a 6-row frame takes row 5. With false the columns
  // are mirrored, so column 0 of 8 takes column 7.
  FlipFrame(frame, true);
  EXPECT_EQ(frame.at<cv::Vec3b>(0, 1), original.at<cv::Vec3b>(5, 1));
  frame = original.clone();
  FlipFrame(frame, false);
  EXPECT_EQ(frame.at<cv::Vec3b>(2, 0), original.at<cv::Vec3b>(2, 7));

  cv::Mat white(20, 30, CV_8UC3, cv::Scalar::all(255));
  // On a 20×30 frame the cross runs along row 10 and column 15. A point off both lines, such as
  // (2, 3), stays white.
  DrawGuideCross(white);
  EXPECT_EQ(white.at<cv::Vec3b>(10, 3), cv::Vec3b(0, 0, 0));
  EXPECT_EQ(white.at<cv::Vec3b>(2, 15), cv::Vec3b(0, 0, 0));
  EXPECT_EQ(white.at<cv::Vec3b>(2, 3), cv::Vec3b(255, 255, 255));

  const cv::Mat bgr(1, 1, CV_8UC3, cv::Scalar(10, 20, 30));
  cv::Mat gray;
  // The frame is stored as BGR, so red-only reads channel 2 (30) and blue-only reads channel 0
  // (10).
  MakeGrayFrame(bgr, gray, CameraColorMode::RedOnly);
  EXPECT_EQ(gray.at<unsigned char>(0, 0), 30);
  MakeGrayFrame(bgr, gray, CameraColorMode::GreenOnly);
  EXPECT_EQ(gray.at<unsigned char>(0, 0), 20);
  MakeGrayFrame(bgr, gray, CameraColorMode::BlueOnly);
  EXPECT_EQ(gray.at<unsigned char>(0, 0), 10);
  MakeGrayFrame(bgr, gray, CameraColorMode::Gray);
  cv::Mat reference;
  cv::cvtColor(bgr, reference, cv::COLOR_BGR2GRAY);
  EXPECT_EQ(gray.at<unsigned char>(0, 0), reference.at<unsigned char>(0, 0));
}

TEST(CameraFrame, FpsTextAfterMoreThanASecond) {
  FpsCounter counter;
  EXPECT_EQ(counter.Count(10.0f), "");
  for (int k = 1; k < 10; ++k) EXPECT_EQ(counter.Count(10.0f + 0.1f * k), "");
  // Eleven calls from 10.0 s to 11.25 s span 1.25 s, and 11 / 1.25 = 8.80.
  EXPECT_EQ(counter.Count(11.25f), "FPS: 8.80");  // 11 calls in 1.25 s
  EXPECT_EQ(counter.Count(11.5f), "FPS: 8.80");   // kept until the next second is over
}

TEST(CameraFrame, NamesAndChoiceLabels) {
  EXPECT_EQ(SnapshotFileName("/d/", 0), "/d/CapturedImages/C_1000000.png");
  EXPECT_EQ(SnapshotFileName("/d/", 10), "/d/CapturedImages/C_10000010.png");
  EXPECT_EQ(CameraVideoFileName("/d/", 1), "/d/CapturedVideos/CVideo1.avi");

  // Each label sets fields of `gCaptureState`. A null label returns false and leaves `flipOn` as
  // it was, and "None" turns flipping off.
  EXPECT_TRUE(SelectFlipByLabel("Horizontal"));
  EXPECT_TRUE(gCaptureState.flipOn && gCaptureState.flipAboutHorizontal);
  EXPECT_TRUE(SelectFlipByLabel("Vertical"));
  EXPECT_FALSE(gCaptureState.flipAboutHorizontal);
  EXPECT_FALSE(SelectFlipByLabel(nullptr));
  EXPECT_TRUE(gCaptureState.flipOn);
  EXPECT_TRUE(SelectFlipByLabel("None"));
  EXPECT_FALSE(gCaptureState.flipOn);

  EXPECT_TRUE(SelectColorModeByLabel("GREEN only"));
  EXPECT_EQ(gCaptureState.colorMode, CameraColorMode::GreenOnly);
  // Labels match exactly, case included, so the lower-case form is refused.
  EXPECT_FALSE(SelectColorModeByLabel("green only"));
  EXPECT_TRUE(SelectColorModeByLabel("RGB"));

  // The label is used as it stands. Picking a filter turns `filterOn` on, and "NONE" turns it off.
  EXPECT_TRUE(SelectFilterByLabel("BOUNDRY EXTRACTION"));
  EXPECT_TRUE(gCaptureState.filterOn);
  EXPECT_EQ(gCaptureState.filterKind, CameraFilterKind::BoundaryExtraction);
  EXPECT_TRUE(SelectFilterByLabel("NONE"));
  EXPECT_FALSE(gCaptureState.filterOn);
}
