// The pictures of a fresh data folder are usable as they are: the chessboard photographs
// calibrate with the calibration dialog's defaults, and the offline set scans to its
// known object, with and without its reference set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/lifecycle/Lifecycle.h"
#include "scan/CameraCalibration.h"
#include "scan/LiveScanning.h"
#include "scan/OfflineScan.h"
#include "scan/PhaseMaps.h"
#include "scan/PhaseTo3D.h"
#include "scan/ScanGrid.h"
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
  const std::string member = folder + std::string(kOfflineScanSampleStem) + "_1000004.bmp";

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

// Against its reference the set is right whichever way it is unwrapped: each method brings
// the object to the reference's cycle where it started, so the plane, not the dome, must lie
// there (a dome more than half a period high at the start would put the whole scan a fringe off).
TEST(SamplePictures, OfflineSetWithReferenceHasItsHeightForEveryMethod) {
  const std::string folder = FreshFolder("offline-start");
  SampleDataReport report;
  WriteOfflineScanSample(folder, &report);
  ASSERT_TRUE(report.failed.empty());
  const SyntheticScanSettings surface = OfflineScanSampleSettings();
  const SyntheticScan object = MakeSyntheticScan(surface, true);
  const SyntheticScan plane = MakeSyntheticScan(surface, false);
  const std::string member = folder + std::string(kOfflineScanSampleStem) + "_1000000.bmp";
  for (UnwrapMethod method :
       {UnwrapMethod::QualityGuided, UnwrapMethod::FloodFill, UnwrapMethod::MultiLevel, UnwrapMethod::Linear}) {
    SCOPED_TRACE("method " + std::to_string(static_cast<int>(method)));
    ReleaseScanPhaseMaps();
    gScanState = ScanState();
    Ui().Clear();
    OfflineScanSettings settings;
    settings.method = method;
    ASSERT_TRUE(ScanFromImageFiles(surface.steps, true, member, settings));
    AlignObjectToReferenceCycle(gObjectMaps, gReferenceMaps);
    cv::Mat depth;
    ASSERT_TRUE(ComputeDepthMap(depth));
    // The maps hold the pictures upside down. The dome's middle, where the unwrapping was
    // least disturbed, has the dome's height.
    int right = 0, off = 0;
    for (int r = surface.border + 2; r < surface.height - surface.border - 2; ++r)
      for (int c = surface.border + 2; c < surface.width - surface.border - 2; ++c) {
        if (gObjectMaps.markerMap.at<float>(r, c) != kUnwrappedMarker ||
            gReferenceMaps.markerMap.at<float>(r, c) != kUnwrappedMarker)
          continue;
        const int row = surface.height - 1 - r;
        const double truth = object.truePhase.at<double>(row, c) - plane.truePhase.at<double>(row, c);
        ++(std::fabs(depth.at<float>(r, c) - truth) < 0.05 ? right : off);
      }
    EXPECT_GT(right, 20 * off) << off << " pixels off; started at column " << gObjectMaps.seed.x << ", row "
                               << gObjectMaps.seed.y;
  }
  ReleaseScanPhaseMaps();
}

// The offline set as a new user first sees it: "4-Step" with the scanning window's
// defaults (Quality-G), "Start Point Cloud Rendering" answered Yes (vertical fringes), then
// the conversion with "Width" and "Height" 140, "Skew" 14.67, "Scale" 30.48, "Render" 3 and
// "Barycenter". The set shows a hemisphere of 100 pixels' radius on a flat plane; with the
// picture 140 mm wide that is 29.2 mm, and every point must lie within 1 mm of it (the
// unwrapping's noise is some hundredths of the 30.48 mm a fringe period stands for).
TEST(SamplePictures, OfflineSetWithTheWindowDefaultsShowsItsHemisphere) {
  const std::string folder = FreshFolder("offline-defaults");
  SampleDataReport report;
  WriteOfflineScanSample(folder, &report);
  ASSERT_TRUE(report.failed.empty());
  ReleaseScanPhaseMaps();
  gScanState = ScanState();
  Ui().Clear();
  ASSERT_TRUE(ScanFromImageFiles(4, false, folder + std::string(kOfflineScanSampleStem) + "_1000000.bmp",
                                 CurrentOfflineSettings(0.5f, 0.02f)));
  ASSERT_EQ(AllocateScanGrid(), 1);
  gVerticalFringes = 1;
  BeginScanRendering(false);
  const ScanSetup defaults;
  const int count = ComputeScanPoints(defaults);

  const SyntheticScanSettings surface = OfflineScanSampleSettings();
  const int rows = gScanImageHeight, cols = gScanImageWidth;
  ASSERT_EQ(rows, surface.height);
  ASSERT_EQ(cols, surface.width);
  const double w = defaults.width / (cols - 1.0), h = defaults.height / (rows - 1.0);
  EXPECT_NEAR(w, h, 1e-9);  // square pixels: the dome is round
  const double radius = surface.hemisphereRadius * w;
  // Each point minus where the hemisphere puts it: one shift for all ("Barycenter" and the
  // unwrapping's whole periods), within the tolerance.
  std::vector<cv::Vec3d> offsets;
  for (int r = 0; r < rows; r += defaults.renderStep)
    for (int c = 0; c < cols; c += defaults.renderStep) {
      if (gObjectMaps.markerMap.at<float>(r, c) != kUnwrappedMarker ||
          gObjectMaps.modulationMask.at<unsigned char>(r, c))
        continue;
      const Float3 p = gScanVertices[gScanIndexGrid[r][c]];
      // the maps are upside down
      const double dx = (c - surface.hemisphereColumn) * w, dy = (rows - 1 - r - surface.hemisphereRow) * h;
      const double dome = std::sqrt(std::max(0.0, radius * radius - dx * dx - dy * dy));
      offsets.emplace_back(p.x - c * w, p.y - r * h, p.z - dome);
    }
  const int lit = ((cols - 2 * surface.border) / 3) * ((rows - 2 * surface.border) / 3);
  ASSERT_GT(count, lit * 9 / 10);
  ASSERT_EQ(offsets.size(), static_cast<size_t>(count));
  cv::Vec3d median;
  for (int axis = 0; axis < 3; ++axis) {
    std::vector<double> values;
    for (const cv::Vec3d& o : offsets) values.push_back(o[axis]);
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    median[axis] = values[values.size() / 2];
  }
  int beyond = 0;
  double worst = 0.0;
  for (const cv::Vec3d& o : offsets) {
    const double e = cv::norm(o - median);
    worst = std::max(worst, e);
    if (e > 1.0) ++beyond;
  }
  EXPECT_EQ(beyond, 0) << "worst " << worst << " mm of " << count << " points";
  // The box of the points: the lit picture wide, the hemisphere deep.
  EXPECT_NEAR(gBoundingBoxSize.z, radius, 1.0);
  EXPECT_GT(gBoundingBoxSize.x, 0.85 * defaults.width);
  EXPECT_GT(gBoundingBoxSize.y, 0.85 * defaults.height);
  ResetSystem(true);
  ReleaseScanPhaseMaps();
}

TEST(SamplePictures, ASecondLayoutKeepsWhatIsThereAndMakesOnlyWhatIsMissing) {
  const std::string folder = FreshFolder("again");
  SampleDataReport first;
  WriteOfflineScanSample(folder, &first);
  const std::string member = folder + std::string(kOfflineScanSampleStem) + "_1000002.bmp";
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
