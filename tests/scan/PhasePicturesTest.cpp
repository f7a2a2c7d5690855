// Phase maps as pictures: normalisation, flip and colour order of the viewers'
// pictures, and the files "Save All" writes after scans with and without reference.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "scan/OfflineScan.h"
#include "scan/PhaseMaps.h"
#include "scan/PhasePictures.h"
#include "tests/scan/ScanStateKept.h"
#include "tests/scan/SyntheticScan.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

// A file counts as existing when it can be opened for reading.
bool Exists(const std::string& path) { return std::ifstream(path).good(); }

class PhasePicturesTest : public ::testing::Test {
 protected:
  // The global phase maps are released before and after each test, so no test sees another's maps.
  void SetUp() override { ReleaseScanPhaseMaps(); }
  void TearDown() override { ReleaseScanPhaseMaps(); }

  // A scan sizes the scan images for the next grid.
  ScanStateKept scanState_;

  // Builds an 80 × 60 hemisphere scan: its fringe frames, then its colour picture. With a
  // reference, frames from the same settings with the second argument false follow, and all of
  // them go to ScanFromPictureSet as one set.
  void Scan(bool withReference) {
    SyntheticScanSettings surface;
    surface.width = 80;
    surface.height = 60;
    surface.hemisphereRadius = 15.0;
    const SyntheticScan object = MakeSyntheticScan(surface, true);
    std::vector<cv::Mat> pictures = object.frames;
    pictures.push_back(object.colour);
    if (withReference)
      for (const cv::Mat& f : MakeSyntheticScan(surface, false).frames) pictures.push_back(f);
    ASSERT_TRUE(ScanFromPictureSet(4, withReference, pictures, OfflineScanSettings()));
  }
};

TEST_F(PhasePicturesTest, PicturesAreNormalisedFlippedAndBlueFirst) {
  // Min −1, max 7, range 8, so the values map to 0, 0.25, 0.5 and 1. After the vertical flip, the
  // row 3, 7 comes first as 0.5, 1.
  gObjectMaps.phase = (cv::Mat_<float>(2, 2) << -1.0f, 1.0f, 3.0f, 7.0f);
  cv::Mat picture;
  ASSERT_TRUE(MakePhasePicture(PhasePicture::UnwrappedObject, 1.0, picture));
  ASSERT_EQ(picture.type(), CV_32FC1);
  EXPECT_FLOAT_EQ(picture.at<float>(0, 0), 0.5f);  // the map's last row comes first
  EXPECT_FLOAT_EQ(picture.at<float>(0, 1), 1.0f);
  EXPECT_FLOAT_EQ(picture.at<float>(1, 0), 0.0f);
  EXPECT_FLOAT_EQ(picture.at<float>(1, 1), 0.25f);

  gObjectMaps.texture = cv::Mat(1, 2, CV_32FC3);
  // Min 0 and max 1 are taken over all channels. At scale 255, (1, 0.5, 0) gives 255, 127.5, 0,
  // which is stored reversed as (0, 127.5, 255).
  gObjectMaps.texture.at<cv::Vec3f>(0, 0) = cv::Vec3f(1.0f, 0.5f, 0.0f);  // red, green, blue
  gObjectMaps.texture.at<cv::Vec3f>(0, 1) = cv::Vec3f(0.0f, 0.0f, 0.25f);
  ASSERT_TRUE(MakePhasePicture(PhasePicture::ColorMap, 255.0, picture));
  ASSERT_EQ(picture.type(), CV_32FC3);
  EXPECT_EQ(picture.at<cv::Vec3f>(0, 0), cv::Vec3f(0.0f, 127.5f, 255.0f));  // min-max over all channels
  EXPECT_EQ(picture.at<cv::Vec3f>(0, 1), cv::Vec3f(63.75f, 0.0f, 0.0f));

  // A zero range gives all zeros rather than a division by zero.
  gObjectMaps.phase = cv::Mat(3, 3, CV_32FC1, cv::Scalar(2.5f));  // constant: black
  ASSERT_TRUE(MakePhasePicture(PhasePicture::UnwrappedObject, 255.0, picture));
  EXPECT_EQ(cv::countNonZero(picture), 0);

  // SetUp released the reference, so Depth has nothing to subtract.
  EXPECT_FALSE(MakePhasePicture(PhasePicture::Depth, 1.0, picture));  // no reference
  gReferenceMaps.phase = cv::Mat(3, 3, CV_32FC1, cv::Scalar(0.5f));
  // The differences are 2 everywhere and 4 at (0,0), normalising to 0 and 1. The flip moves (0,0)
  // of the 3-row map to row 2.
  gObjectMaps.phase.at<float>(0, 0) = 4.5f;
  ASSERT_TRUE(MakePhasePicture(PhasePicture::Depth, 1.0, picture));
  EXPECT_FLOAT_EQ(picture.at<float>(2, 0), 1.0f);
  EXPECT_FLOAT_EQ(picture.at<float>(0, 0), 0.0f);
}

TEST_F(PhasePicturesTest, SaveAllAfterAScanWithoutReferenceWritesThreeFiles) {
  Scan(false);
  // Files are named noref.png_Color_Map.png and so on.
  const std::string base = TestTempFile("noref.png");  // an extension in the name stays
  Ui().Clear();
  EXPECT_EQ(SavePhasePictures(base, "png"), 3);
  for (const char* suffix : {"_Color_Map", "_Wrapped_Object", "_Unwrapped_Object"})
    EXPECT_TRUE(Exists(base + suffix + ".png")) << suffix;
  for (const char* suffix : {"_Wrapped_Reference", "_Unwrapped_Reference", "_Phase_Depth"})
    EXPECT_FALSE(Exists(base + suffix + ".png")) << suffix;
  // Exactly one message, the confirmation, is expected.
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0].text, "All Images have been saved at " + base);
  EXPECT_EQ(Ui().messages[0].caption, "Done");
  const cv::Mat colour = cv::imread(base + "_Color_Map.png", cv::IMREAD_UNCHANGED);
  EXPECT_EQ(colour.type(), CV_8UC3);
}

TEST_F(PhasePicturesTest, SaveAllWithReferenceWritesSixEightBitFilesEvenAsTiff) {
  Scan(true);
  const std::string base = TestTempFile("withref");
  // Each of the kPhasePictureCount files must be 8-bit, 80 × 60, and stretched to the full range 0
  // to 255.
  EXPECT_EQ(SavePhasePictures(base, "tif"), kPhasePictureCount);
  for (int i = 0; i < kPhasePictureCount; ++i) {
    const std::string path = base + PhasePictureSuffix(static_cast<PhasePicture>(i)) + ".tif";
    const cv::Mat written = cv::imread(path, cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(written.empty()) << path;
    EXPECT_EQ(written.depth(), CV_8U) << path;
    EXPECT_EQ(written.size(), cv::Size(80, 60));
    double low, high;
    // reshape(1) lets minMaxLoc handle the three-channel colour map.
    cv::minMaxLoc(written.reshape(1), &low, &high);
    EXPECT_EQ(low, 0.0) << path;
    EXPECT_EQ(high, 255.0) << path;
  }
}

TEST_F(PhasePicturesTest, SaveAllWithoutAScanSaysWrappingIsRequired) {
  Ui().Clear();
  // Nothing is saved without maps, and the count is 0.
  EXPECT_EQ(SavePhasePictures(TestTempFile("empty"), "bmp"), 0);
  EXPECT_TRUE(Ui().HasMessage("Error", "Ops! Wrapping or Unwrapping is required in order to save images!"));
  EXPECT_FALSE(Exists(TestTempFile("empty") + "_Color_Map.bmp"));
}

}  // namespace
