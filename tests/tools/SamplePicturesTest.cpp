// The pictures of a fresh data folder are usable as they are: the chessboard photographs
// calibrate with the calibration dialog's defaults, and the offline set scans to its
// known object, with and without its reference set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "scan/CameraCalibration.h"
#include "scan/OfflineScan.h"
#include "scan/PhaseMaps.h"
#include "scan/PhaseTo3D.h"
#include "scan/ScanState.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"
#include "tools/SampleData.h"

namespace fs = std::filesystem;

namespace {

std::string FreshFolder(const std::string& name) {
  const std::string folder = TestTempFile(name) + "/";
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

TEST(SamplePictures, CalibrationPhotographsCalibrateWithTheDialogDefaults) {
  const std::string folder = FreshFolder("calibration");
  SampleDataReport report;
  WriteCalibrationSamples(folder, &report);
  ASSERT_TRUE(report.failed.empty());
  ASSERT_EQ(report.written.size(), static_cast<size_t>(kCalibrationSampleCount));

  const CalibrationSettings defaults;
  ASSERT_EQ(defaults.totalImages, kCalibrationSampleCount);
  const std::string output = FreshFolder("calibration-output");
  CalibrationRun run;
  ASSERT_TRUE(BeginCalibrationRun(&run, defaults, MakeCalibrationImageNames(folder + "img0.jpg", 1, defaults.totalImages),
                                  output));
  int key = kNoKey;
  for (int step = 0; step < 1000; ++step) {
    const CalibrationKeyWait wait = AdvanceCalibrationRun(&run, CalibrationViewers(), key);
    if (wait.finished) break;
    key = wait.milliseconds == 0 ? ' ' : kNoKey;
  }
  EXPECT_EQ(run.views.size(), static_cast<size_t>(kCalibrationSampleCount));  // every board found whole
  ASSERT_TRUE(run.calibrated);
  EXPECT_TRUE(run.extrinsicsWritten);
  const std::string text = ReadFile(output + kIntrinsicFileName);
  const size_t at = text.find("INTRINSIC MATRIX: \r\n\r\n");
  ASSERT_NE(at, std::string::npos);
  double fx, skew, cx, zero, fy, cy;
  ASSERT_EQ(std::sscanf(text.c_str() + at + 22, "[ %lf %lf %lf ] \r\n[ %lf %lf %lf", &fx, &skew, &cx, &zero, &fy, &cy), 6);
  // The camera that took them: f = 800 px, the centre at (320, 240). JPEG keeps the corners
  // within a fraction of a pixel, far inside what a wrong board or scale would miss by.
  EXPECT_NEAR(fx, 800.0, 6.0);
  EXPECT_NEAR(fy, 800.0, 6.0);
  EXPECT_NEAR(cx, 320.0, 6.0);
  EXPECT_NEAR(cy, 240.0, 6.0);
}

TEST(SamplePictures, OfflineSetScansToItsHemisphereWithAndWithoutReference) {
  const std::string folder = FreshFolder("offline");
  SampleDataReport report;
  WriteOfflineScanSample(folder, &report);
  ASSERT_TRUE(report.failed.empty());
  const SyntheticScanSettings surface = OfflineScanSampleSettings();
  ASSERT_EQ(report.written.size(), static_cast<size_t>(2 * surface.steps + 1));
  const SyntheticScan object = MakeSyntheticScan(surface, true);
  const SyntheticScan plane = MakeSyntheticScan(surface, false);
  const std::string member = folder + std::string(kOfflineScanSampleStem) + "_1000004.png";

  for (bool withReference : {false, true}) {
    SCOPED_TRACE(withReference ? "with reference" : "without reference");
    ReleaseScanPhaseMaps();
    gScanState = ScanState();
    Ui().Clear();
    ASSERT_TRUE(ScanFromImageFiles(surface.steps, withReference, member, OfflineScanSettings()));
    ASSERT_EQ(gScanImageWidth, surface.width);
    ASSERT_EQ(gScanImageHeight, surface.height);
    cv::Mat measured = gObjectMaps.phase;
    cv::Mat expected = object.truePhase;
    if (withReference) {
      ASSERT_TRUE(ComputeDepthMap(measured));
      expected = object.truePhase - plane.truePhase;
    }
    // The maps hold the pictures upside down; the phase is known up to whole cycles.
    int pixels = 0, offsets = 0;
    long long offset = 0;
    double worst = 0.0;
    for (int r = surface.border + 2; r < surface.height - surface.border - 2; ++r)
      for (int c = surface.border + 2; c < surface.width - surface.border - 2; ++c) {
        if (gObjectMaps.markerMap.at<float>(r, c) != kUnwrappedMarker) continue;
        const double truth = expected.at<double>(surface.height - 1 - r, c);
        const double d = measured.at<float>(r, c) - truth;
        const long long n = std::llround(d);
        if (pixels == 0 || n != offset) ++offsets;
        offset = n;
        ++pixels;
        worst = std::max(worst, std::fabs(d - n));
      }
    const int interior = (surface.width - 2 * surface.border - 4) * (surface.height - 2 * surface.border - 4);
    EXPECT_GT(pixels, interior * 9 / 10);
    EXPECT_EQ(offsets, 1);
    EXPECT_LT(worst, 0.03);
  }
  ReleaseScanPhaseMaps();
}

TEST(SamplePictures, ASecondLayoutKeepsWhatIsThereAndMakesOnlyWhatIsMissing) {
  const std::string folder = FreshFolder("again");
  SampleDataReport first;
  WriteOfflineScanSample(folder, &first);
  const std::string member = folder + std::string(kOfflineScanSampleStem) + "_1000002.png";
  const std::string before = ReadFile(member);
  fs::remove(member);
  { std::ofstream(folder + "ReadMe.txt") << "mine"; }
  SampleDataReport second;
  WriteOfflineScanSample(folder, &second);
  EXPECT_EQ(second.written, std::vector<std::string>{member});
  EXPECT_EQ(second.kept.size(), first.written.size() - 1);
  EXPECT_EQ(ReadFile(member), before);  // the seeded noise makes the same picture again
  EXPECT_EQ(ReadFile(folder + "ReadMe.txt"), "mine");
}
