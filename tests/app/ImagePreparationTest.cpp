// How the image window makes its working picture: channel rules and the fit,
// resize and zoom steps.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "app/widgets/ImagePreparation.h"

namespace {

using VelApp::ImageFitArea;
using VelApp::ImagePreparationSettings;
using VelApp::MakeWorkingImage;
using VelApp::PrepareWorkingImage;
using VelApp::WorkingImageResult;

TEST(WorkingImage, EightBitsRedFirstFromAnyInput) {
  cv::Mat working;
  // Three- and four-channel 8-bit input comes back with channels 0 and 2 swapped; alpha stays
  // last.
  ASSERT_EQ(MakeWorkingImage(cv::Mat(2, 2, CV_8UC3, cv::Scalar(1, 2, 3)), &working), WorkingImageResult::Made);
  EXPECT_EQ(working.at<cv::Vec3b>(0, 0), cv::Vec3b(3, 2, 1));
  ASSERT_EQ(MakeWorkingImage(cv::Mat(2, 2, CV_8UC4, cv::Scalar(1, 2, 3, 4)), &working), WorkingImageResult::Made);
  EXPECT_EQ(working.at<cv::Vec4b>(0, 0), cv::Vec4b(3, 2, 1, 4));
  cv::Mat gray(2, 2, CV_8UC1, cv::Scalar(5));
  ASSERT_EQ(MakeWorkingImage(gray, &working), WorkingImageResult::Made);
  // One-channel input is copied, not shared, so later steps cannot change the caller's pixels.
  EXPECT_NE(working.data, gray.data);  // a copy: the caller keeps its own
  EXPECT_EQ(working.at<unsigned char>(1, 1), 5);
  ASSERT_EQ(MakeWorkingImage(cv::Mat(2, 2, CV_8UC2, cv::Scalar(5, 6)), &working), WorkingImageResult::Made);
  // Two-channel input keeps its type.
  EXPECT_EQ(working.type(), CV_8UC2);

  // 16-bit values become one 8-bit channel, with 4000 saturating to 255.
  cv::Mat deep = (cv::Mat_<unsigned short>(1, 3) << 7, 255, 4000);
  ASSERT_EQ(MakeWorkingImage(deep, &working), WorkingImageResult::Made);
  EXPECT_EQ(working.type(), CV_8UC1);
  EXPECT_EQ(working.at<unsigned char>(0, 2), 255);
  cv::Mat negative(1, 1, CV_32FC3, cv::Scalar(-10.4f, 20.0f, 300.0f));
  ASSERT_EQ(MakeWorkingImage(negative, &working), WorkingImageResult::Made);
  // Float input: |-10.4| = 10.4 becomes 10, 20 stays 20 and 300 saturates to 255; the order is
  // then reversed to (255, 20, 10).
  EXPECT_EQ(working.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 20, 10));  // |v|, saturated, red first

  // A refused input, with 5 channels or empty, must leave the previous working image unchanged.
  cv::Mat kept = working.clone();
  EXPECT_EQ(MakeWorkingImage(cv::Mat(2, 2, CV_8UC(5)), &working), WorkingImageResult::Unsupported);
  EXPECT_EQ(MakeWorkingImage(cv::Mat(), &working), WorkingImageResult::Empty);
  EXPECT_EQ(cv::norm(working, kept, cv::NORM_INF), 0);
}

TEST(PrepareWorkingImage, FitResizeAndZoomRules) {
  ImageFitArea area;
  area.boxWidth = 290;
  area.boxHeight = 190;
  area.workAreaWidth = 1920;
  area.workAreaHeight = 1040;
  // Default settings fit to the screen. The work area is 1920 x 1040 and the image box 290 x 190.
  struct Case {
    const char* what;
    int width, height;
    void (*set)(ImagePreparationSettings&);
    cv::Size expected;
  } cases[] = {
      {"fit to screen shrinks to the tighter side", 3000, 2000, [](ImagePreparationSettings&) {}, {1488, 992}},
      {"fit to screen does not enlarge", 400, 200, [](ImagePreparationSettings&) {}, {400, 200}},
      {"fit to screen off", 3000, 2000, [](ImagePreparationSettings& s) { s.fitToScreen = false; }, {3000, 2000}},
      {"fit to box", 1000, 250, [](ImagePreparationSettings& s) { s.fitToImageBox = true; }, {290, 72}},
      {"zoom 100 keeps the size", 400, 200,
       [](ImagePreparationSettings& s) { s.zoomOn = true; }, {400, 200}},
      {"zoom 50 halves", 400, 200,
       [](ImagePreparationSettings& s) {
         s.zoomOn = true;
         s.zoomFactor = 50;
       },
       {200, 100}},
      {"zoom 250", 40, 20,
       [](ImagePreparationSettings& s) {
         s.zoomOn = true;
         s.zoomFactor = 250;
       },
       {100, 50}},
      {"resize with aspect", 400, 200,
       [](ImagePreparationSettings& s) {
         s.resizeWithAspect = true;
         s.resizeWidth = 100;
         s.resizeHeight = 300;
       },
       {100, 50}},
      {"resize without aspect", 400, 200,
       [](ImagePreparationSettings& s) {
         s.resizeWithoutAspect = true;
         s.resizeWidth = 30;
         s.resizeHeight = 70;
       },
       {30, 70}},
      {"resize without aspect to nothing drops the picture", 400, 200,
       [](ImagePreparationSettings& s) { s.resizeWithoutAspect = true; }, {0, 0}},
      {"absurd zoom is ignored", 400, 200,
       [](ImagePreparationSettings& s) {
         s.zoomOn = true;
         // A zoom of 1e12 percent must leave the size unchanged.
         s.zoomFactor = 1e12;
       },
       {400, 200}},
  };
  for (const Case& c : cases) {
    ImagePreparationSettings settings;
    c.set(settings);
    cv::Mat image(c.height, c.width, CV_8UC3, cv::Scalar::all(100));
    PrepareWorkingImage(image, settings, area);
    EXPECT_EQ(image.size(), c.expected) << c.what;
  }
}

}  // namespace
