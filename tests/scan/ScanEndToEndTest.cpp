// Wrap, unwrap and convert synthetic fringe sets of a known surface, for every step
// count and every unwrapping method, and triangulate a noiseless plane.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scan/PhaseTo3D.h"
#include "scan/PhaseUnwrapping.h"
#include "scan/PhaseWrapping.h"
#include "scan/ScanTriangulation.h"
#include "tests/scan/ScanTestMaps.h"
#include "tests/scan/SyntheticScan.h"

namespace {

// Phase error allowed per pixel, in cycles. With an amplitude of 90 grey levels, noise of
// 1 grey level and 8-bit rounding, the N-step phase has a standard deviation of about
// 1 / (90 sqrt(N / 2)) rad, under 0.0015 cycles (0.0022 for the difference of two such
// phases); 0.03 cycles is over ten of those, yet over thirty times smaller than the
// whole cycle an unwrapping fault costs.
constexpr double kPhaseTolerance = 0.03;

PhaseMapSet WrapSynthetic(const SyntheticScan& scan, int steps) {
  const int rows = scan.truePhase.rows, cols = scan.truePhase.cols;
  PhaseMapSet set;
  set.texture = cv::Mat::zeros(rows, cols, CV_32FC3);
  set.phase = cv::Mat::zeros(rows, cols, CV_32FC1);
  set.validMask = cv::Mat::zeros(rows, cols, CV_8UC1);
  set.modulationMask = cv::Mat::zeros(rows, cols, CV_8UC1);
  set.markerMap = cv::Mat::zeros(rows, cols, CV_32FC1);
  EXPECT_TRUE(WrapPhaseSteps(steps, scan.frames.data(), &scan.colour, set.phase, &set.texture, set.validMask,
                             set.modulationMask, nullptr, nullptr, nullptr, 0.5f, 0.02f));
  return set;
}

// Every point's height against the known one, in cycles: one whole-cycle offset for the
// scan (the absolute phase is unknown to any unwrapper) and a small residual per pixel.
struct Agreement {
  int points = 0;
  int offsets = 0;  // distinct whole-cycle offsets seen
  double worst = 0.0;
};

// Pixels that made points (and, when given, whose reference was unwrapped too).
template <class Expected>
Agreement Compare(const PhaseMapSet& object, const ConversionArrays& a, int count, double unitsPerCycle,
                  Expected expected, const cv::Mat* referenceMarkers = nullptr) {
  Agreement result;
  result.points = count;
  bool first = true;
  long long offset = 0;
  for (int r = 0; r < object.phase.rows; ++r)
    for (int c = 0; c < object.phase.cols; ++c) {
      if (object.markerMap.at<float>(r, c) != kUnwrappedMarker || object.modulationMask.at<unsigned char>(r, c))
        continue;
      if (referenceMarkers && referenceMarkers->at<float>(r, c) != kUnwrappedMarker) continue;
      const double cycles = (a.points[a.grid[r][c]].z - expected(r, c)) / unitsPerCycle;
      const long long n = std::llround(cycles);
      if (first || n != offset) ++result.offsets;
      first = false;
      offset = n;
      result.worst = std::max(result.worst, std::fabs(cycles - n));
    }
  return result;
}

int LitPixels(const SyntheticScan& scan) { return cv::countNonZero(scan.lit); }

struct ScanRun {
  int steps;
  UnwrapMethod method;
};

std::string Name(const testing::TestParamInfo<ScanRun>& info) {
  const char* names[] = {"QualityGuided", "FloodFill", "MultiLevel", "Linear"};
  return names[static_cast<int>(info.param.method)] + std::string("_") + std::to_string(info.param.steps) + "Step";
}

class EndToEnd : public testing::TestWithParam<ScanRun> {};

TEST_P(EndToEnd, RecoversTheHemisphereOnTheTiltedPlane) {
  const ScanRun run = GetParam();
  SyntheticScanSettings scene;  // horizontal fringes: row 0 of the lit region needs no wrap
  scene.steps = run.steps;
  const SyntheticScan object = MakeSyntheticScan(scene), reference = MakeSyntheticScan(scene, false);
  PhaseMapSet objectMaps = WrapSynthetic(object, run.steps), referenceMaps = WrapSynthetic(reference, run.steps);
  ASSERT_TRUE(UnwrapPhaseMaps(run.method, objectMaps, true));
  ASSERT_TRUE(UnwrapPhaseMaps(run.method, referenceMaps, true));
  const int rows = scene.height, cols = scene.width;
  // Most lit pixels come through; the rim of the hemisphere is too steep for the residue
  // test. "MultiLevel" grows only outward from the centre along rows and columns, so the
  // rim (discarded, or above its top quality level where the phase climbs) shadows the
  // plane beside and above the hemisphere: it reaches the hemisphere and the plane below.
  const int minimumPoints = LitPixels(object) * (run.method == UnwrapMethod::MultiLevel ? 35 : 80) / 100;

  // Without reference: the ramp 0.5 - (r - rows / 2) / skew cancels the carrier.
  const float skew = static_cast<float>(-scene.fringePeriod), scale = 10.0f;
  ConversionArrays plain(rows, cols);
  const int count = ConvertPhaseWithoutReference(objectMaps, plain.target, 199, 149, skew, scale, 1, false);
  const Agreement a = Compare(objectMaps, plain, count, scale, [&](int r, int c) {
    const double ramp = 0.5 - static_cast<double>(r - rows / 2) / skew;
    return (object.truePhase.at<double>(r, c) - ramp) * scale;
  });
  EXPECT_GE(a.points, minimumPoints);
  EXPECT_EQ(a.offsets, 1);
  EXPECT_LT(a.worst, kPhaseTolerance);

  // Setup 2 against the flat reference: z = k (object - reference) / sin(theta).
  ReferenceSetup setup;
  SetupType two;
  ConversionArrays withReference(rows, cols);
  const int referenced = ConvertPhaseWithReference(objectMaps, referenceMaps, withReference.target, setup,
                                                   two, 1, false);
  const double k = setup.W / (cols - 1.0) * setup.P, sinTheta = std::sin(std::atan(setup.D / setup.L));
  const Agreement b = Compare(objectMaps, withReference, referenced, k / sinTheta, [&](int r, int c) {
    return k / sinTheta * (object.truePhase.at<double>(r, c) - reference.truePhase.at<double>(r, c));
  }, &referenceMaps.markerMap);
  EXPECT_GE(b.points, minimumPoints);
  EXPECT_EQ(b.offsets, 1);
  EXPECT_LT(b.worst, kPhaseTolerance);
}

std::vector<ScanRun> AllRuns() {
  std::vector<ScanRun> runs;
  for (UnwrapMethod m : {UnwrapMethod::QualityGuided, UnwrapMethod::FloodFill, UnwrapMethod::MultiLevel,
                         UnwrapMethod::Linear})
    for (int steps : {3, 4, 5, 7}) runs.push_back(ScanRun{steps, m});
  return runs;
}

INSTANTIATE_TEST_SUITE_P(EveryStepCountAndMethod, EndToEnd, testing::ValuesIn(AllRuns()), Name);

TEST(EndToEndVertical, VerticalFringesWithTheColumnRamp) {
  SyntheticScanSettings scene;
  scene.verticalFringes = true;
  const SyntheticScan object = MakeSyntheticScan(scene);
  PhaseMapSet maps = WrapSynthetic(object, 4);
  ASSERT_TRUE(UnwrapQualityGuided(maps, true));
  const float skew = static_cast<float>(scene.width / scene.fringePeriod), scale = 5.0f;
  ConversionArrays a(scene.height, scene.width);
  const int count = ConvertPhaseWithoutReference(maps, a.target, 199, 149, skew, scale, 1, true);
  const Agreement agreement = Compare(maps, a, count, scale, [&](int r, int c) {
    return (object.truePhase.at<double>(r, c) - static_cast<double>(c) / scene.width * skew) * scale;
  });
  EXPECT_GE(agreement.points, LitPixels(object) * 8 / 10);
  EXPECT_EQ(agreement.offsets, 1);
  EXPECT_LT(agreement.worst, kPhaseTolerance);
  // The texture gives the points their colours.
  const int p = a.grid[40][50];
  EXPECT_EQ(a.colors[p].r, 100.0f / 255.0f);
  EXPECT_EQ(a.colors[p].b, static_cast<float>(50 * 255 / scene.width) / 255.0f);
}

// Origins r (multiples of step below rows - step) whose cell lies wholly in the lit region.
int LitCells(int size, int border, int step) {
  int n = 0;
  for (int r = 0; r < size - step; r += step)
    if (r >= border && r + step <= size - border - 1) ++n;
  return n;
}

// Lit to the edges: a lit pixel beside an unlit border loses its phase to the residue
// test whenever the step to the border's phase exceeds the Residue threshold.
TEST(EndToEndPlane, NoiselessPlaneTriangulatesEveryCell) {
  SyntheticScanSettings scene;
  scene.hemisphereRadius = 0.0;
  scene.noise = 0.0;
  scene.border = 0;
  const SyntheticScan plane = MakeSyntheticScan(scene);
  PhaseMapSet maps = WrapSynthetic(plane, 4);
  ASSERT_TRUE(UnwrapQualityGuided(maps, true));
  EXPECT_EQ(cv::countNonZero(maps.markerMap), LitPixels(plane));
  for (int step : {1, 3}) {
    SCOPED_TRACE(step);
    ConversionArrays a(scene.height, scene.width);
    const int count = ConvertPhaseWithoutReference(maps, a.target, 199, 149, -16.0f, 10.0f, step, false);
    std::vector<Int3> triangles(2 * scene.width * scene.height);
    const int kept = TriangulatePixelGrid(a.rows.data(), scene.height, scene.width, maps.markerMap, step,
                                          gFastFilterCosine, a.points.data(), count, triangles.data(),
                                          static_cast<long long>(triangles.size()));
    const int expected = 2 * LitCells(scene.height, scene.border, step) * LitCells(scene.width, scene.border, step);
    EXPECT_EQ(kept, expected);
    EXPECT_EQ(CountGridTriangles(maps.markerMap, step), expected);
  }
}

}  // namespace
