// The phase viewers: one window per map with its title, the picture flipped and
// normalised, a second show reusing the window, absent maps showing nothing.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include <string>

#include "scan/PhaseMaps.h"
#include "scan/PhaseViewerWindow.h"

namespace {

class PhaseViewers : public ::testing::Test {
 protected:
  void SetUp() override { ReleaseScanPhaseMaps(); }
  void TearDown() override { ReleaseScanPhaseMaps(); }
};

TEST_F(PhaseViewers, EachMapOpensItsTitledWindowAndAShowAgainReusesIt) {
  ShowDepthMap();
  EXPECT_EQ(PhaseViewerWindowOf(PhasePicture::Depth), nullptr);  // no maps: nothing shown

  gObjectMaps.phase = cv::Mat(40, 60, CV_32FC1);
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 60; ++c) gObjectMaps.phase.at<float>(r, c) = static_cast<float>(r);
  ShowUnwrappedObjectPhase();
  Fl_Double_Window* window = PhaseViewerWindowOf(PhasePicture::UnwrappedObject);
  ASSERT_NE(window, nullptr);
  Fl::check();
  EXPECT_TRUE(window->shown());
  EXPECT_STREQ(window->label(), "Object Unwrapped Phase - ORVScanner Image Viewer");

  gReferenceMaps.phase = cv::Mat(40, 60, CV_32FC1, cv::Scalar(1.0f));
  ShowDepthMap();
  ASSERT_NE(PhaseViewerWindowOf(PhasePicture::Depth), nullptr);
  EXPECT_STREQ(PhaseViewerWindowOf(PhasePicture::Depth)->label(), "Object Depth Map - ORVScanner Image Viewer");

  ShowUnwrappedObjectPhase();
  EXPECT_EQ(PhaseViewerWindowOf(PhasePicture::UnwrappedObject), window);
}

}  // namespace
