/*
 * Checks how phase maps become 3D points. ConvertPhaseWithoutReference and
 * ConvertPhaseWithReference write into a ScanPointTarget backed by a local Target, whose presets
 * reveal every entry left untouched. The tests cover which pixels become points (exact marker,
 * unmodulated, unwrapped in both sets, finite height), how step sampling numbers points row by
 * row, ramp removal and scaling without reference, colours from the texture, refusal of targets or
 * references of the wrong size, and the five setups' formulas. The last test uses the global entry
 * points on the scanner's own arrays.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/lifecycle/Lifecycle.h"
#include "scan/PhaseTo3D.h"
#include "scan/ScanGrid.h"
#include "tests/scan/ScanStateKept.h"
#include "tests/scan/ScanTestMaps.h"
#include "tests/support/UiRecorder.h"

namespace {

// Local arrays for the conversions, the index grid preset to -7.
struct Target {
  // Points are preset to −1 and colours to 0.1 to 0.4, so unwritten entries can be told apart.
  std::vector<Float3> points;
  std::vector<ColorRGBA> colors;
  std::vector<std::vector<int>> grid;
  // Row pointers into grid; indexGrid points at this vector's data, so neither grid nor rows may
  // be resized after construction.
  std::vector<int*> rows;
  ScanPointTarget target;

  Target(int r, int c, bool withColors = true)
      : points(r * c, Float3{-1, -1, -1}), colors(r * c, ColorRGBA{0.1f, 0.2f, 0.3f, 0.4f}),
        grid(r, std::vector<int>(c, -7)) {
    for (auto& row : grid) rows.push_back(row.data());
    target.points = points.data();
    target.pointCapacity = r * c;
    // Without colours, the target gets a null array of capacity 0.
    target.colors = withColors ? colors.data() : nullptr;
    target.colorCapacity = withColors ? r * c : 0;
    target.indexGrid = rows.data();
    target.gridRows = r;
    target.gridColumns = c;
  }
};

PhaseMapSet MarkedSet(int rows, int cols, const std::vector<float>& phase) {
  PhaseMapSet s = MakePhaseSet(rows, cols, phase);
  // Every pixel is marked as unwrapped.
  s.markerMap.setTo(kUnwrappedMarker);
  return s;
}

// A reference unwrapped at every pixel, with this phase.
PhaseMapSet Reference(const cv::Mat& phase) {
  PhaseMapSet r;
  r.phase = phase;
  r.markerMap = cv::Mat(phase.rows, phase.cols, CV_32FC1, cv::Scalar(kUnwrappedMarker));
  return r;
}

TEST(PhaseTo3D, OnlyUnmodulatedPixelsMarkedExactlyBecomePoints) {
  struct Case {
    float marker;
    int modulation;
    int points;
  };
  // Only pixel (1,1) is set to these values, so each case yields at most one point: the exact
  // marker 4001 with modulation 0 gives one, while modulation 1 or a marker off by 0.001 gives
  // none.
  for (const Case& k : {Case{4001.0f, 0, 1}, Case{4001.0f, 1, 0}, Case{4000.999f, 0, 0}, Case{4001.001f, 0, 0}}) {
    SCOPED_TRACE(k.marker);
    PhaseMapSet s = MakePhaseSet(2, 2, {0.1f, 0.2f, 0.3f, 0.4f});
    s.markerMap.at<float>(1, 1) = k.marker;
    s.modulationMask.at<unsigned char>(1, 1) = static_cast<unsigned char>(k.modulation);
    Target t(2, 2);
    EXPECT_EQ(ConvertPhaseWithoutReference(s, t.target, 1, 1, 0, 1, 1, true), k.points);
    // An all-zero reference leaves the object's marker and mask to decide.
    cv::Mat reference = cv::Mat::zeros(2, 2, CV_32FC1);
    Target u(2, 2);
    EXPECT_EQ(ConvertPhaseWithReference(s, Reference(reference), u.target, ReferenceSetup(), SetupType(), 1, false),
              k.points);
  }
}

TEST(PhaseTo3D, StepVisitsEveryStepthRowAndColumnAndNumbersInRowOrder) {
  PhaseMapSet s = MarkedSet(11, 11, {});
  s.markerMap.at<float>(5, 5) = 0.0f;
  Target t(11, 11);
  // Step 5 visits rows and columns 0, 5 and 10: 9 pixels, minus the unmarked (5,5), makes 8. Row 0
  // takes numbers 0 to 2, row 5 numbers 3 and 4, and row 10 numbers 5 to 7.
  EXPECT_EQ(ConvertPhaseWithoutReference(s, t.target, 10, 10, 0, 1, 5, true), 8);
  EXPECT_EQ(t.grid[0][0], 0);
  EXPECT_EQ(t.grid[0][10], 2);
  EXPECT_EQ(t.grid[5][0], 3);
  EXPECT_EQ(t.grid[5][5], -7);  // no point there
  EXPECT_EQ(t.grid[5][10], 4);
  EXPECT_EQ(t.grid[10][10], 7);
  EXPECT_EQ(t.grid[1][0], -7);  // not visited
  // Point 4 is row 5, column 10, and its x and y equal that column and row.
  EXPECT_EQ(t.points[4].x, 10.0f);
  EXPECT_EQ(t.points[4].y, 5.0f);
  // Step 1 visits all 121 pixels but (5,5).
  EXPECT_EQ(ConvertPhaseWithoutReference(s, t.target, 10, 10, 0, 1, 1, true), 11 * 11 - 1);
}

TEST(PhaseTo3D, WithoutReferenceRemovesTheRampAndScales) {
  PhaseMapSet s = MarkedSet(3, 5, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1, 1, 1, 1, 1, 2, 2, 2, 2, 0.00001f});
  Target t(3, 5);
  // Vertical fringes, skew 0: z = phase * scale; tiny heights become 0.
  ASSERT_EQ(ConvertPhaseWithoutReference(s, t.target, 8, 4, 0, 3, 1, true), 15);
  EXPECT_EQ(t.points[7].x, 4.0f);
  EXPECT_EQ(t.points[7].y, 2.0f);
  EXPECT_EQ(t.points[7].z, 3.0f);
  // 0.00001 × 3 is flushed to exactly 0.
  EXPECT_EQ(t.points[14].z, 0.0f);
  // Vertical fringes, skew 2: ramp (c / cols) * skew.
  ConvertPhaseWithoutReference(s, t.target, 8, 4, 2, 3, 1, true);
  // Point 8 is at row 1, column 3: 1 − 3/5 × 2 = −0.2, times 3 gives −0.6.
  EXPECT_FLOAT_EQ(t.points[8].z, (1.0f - 3.0f / 5.0f * 2.0f) * 3.0f);
  // Horizontal fringes, skew -4: ramp 0.5 - (r - rows / 2) / skew with rows / 2 = 1.
  ConvertPhaseWithoutReference(s, t.target, 8, 4, -4, 3, 1, false);
  // Row 2: 2 − (0.5 + 0.25) = 1.25, × 3 = 3.75. Row 0: 0.5 − (0.5 − 0.25) = 0.25, × 3 = 0.75.
  EXPECT_FLOAT_EQ(t.points[10].z, (2.0f - (0.5f - 1.0f / -4.0f)) * 3.0f);
  EXPECT_FLOAT_EQ(t.points[0].z, (0.5f - (0.5f - -1.0f / -4.0f)) * 3.0f);
}

TEST(PhaseTo3D, ColoursComeFromTheTextureWhenItExists) {
  PhaseMapSet s = MarkedSet(1, 2, {0.1f, 0.2f});
  Target t(1, 2);
  ConvertPhaseWithoutReference(s, t.target, 1, 1, 0, 1, 1, true);
  EXPECT_EQ(t.colors[1].r, 0.1f);  // no texture: untouched
  EXPECT_EQ(t.colors[1].a, 0.4f);
  // Channels 0, 1 and 2 become r, g and b, and alpha is set to 1.
  s.texture = cv::Mat(1, 2, CV_32FC3, cv::Scalar(0.25, 0.5, 0.75));
  ConvertPhaseWithoutReference(s, t.target, 1, 1, 0, 1, 1, true);
  EXPECT_EQ(t.colors[1].r, 0.25f);
  EXPECT_EQ(t.colors[1].g, 0.5f);
  EXPECT_EQ(t.colors[1].b, 0.75f);
  EXPECT_EQ(t.colors[1].a, 1.0f);
}

TEST(PhaseTo3D, TargetsThatDoNotCoverTheMapMakeNoPoints) {
  PhaseMapSet s = MarkedSet(3, 3, {});
  Target t(3, 3);
  // Each case falls short of the 3 × 3 map: 8 points of capacity, 2 grid columns, or a 3 × 4
  // reference. A step of 0 also gives no points.
  t.target.pointCapacity = 8;
  EXPECT_EQ(ConvertPhaseWithoutReference(s, t.target, 1, 1, 0, 1, 1, true), 0);
  Target u(3, 3);
  u.target.gridColumns = 2;
  EXPECT_EQ(ConvertPhaseWithoutReference(s, u.target, 1, 1, 0, 1, 1, true), 0);
  Target v(3, 3);
  EXPECT_EQ(ConvertPhaseWithReference(s, Reference(cv::Mat::zeros(3, 4, CV_32FC1)), v.target, ReferenceSetup(),
                                      SetupType(), 1, false),
            0);
  // A refused reference leaves the points unwritten.
  EXPECT_EQ(v.points[0].x, -1.0f);
  EXPECT_EQ(ConvertPhaseWithoutReference(s, v.target, 1, 1, 0, 1, 0, true), 0);  // step 0
}

// Exactly one setup flag is set; any n outside 1 to 5 sets none.
SetupType Only(int n) {
  SetupType t;
  t.setup1 = n == 1;
  t.setup2 = n == 2;
  t.setup3 = n == 3;
  t.setup4 = n == 4;
  t.setup5 = n == 5;
  return t;
}

TEST(PhaseTo3D, EqualObjectAndReferenceLieOnThePlaneAndRemoveReferenceDropsThem) {
  PhaseMapSet s = MarkedSet(2, 3, {0.3f, 0.3f, 0.3f, 0.7f, 0.7f, 0.7f});
  cv::Mat reference = s.phase.clone();
  // The object minus reference here is 0.7 − 0.2 = 0.5, so this pixel gets a non-zero height.
  reference.at<float>(1, 2) = 0.2f;  // one pixel off the plane
  for (int setup : {1, 2}) {
    Target t(2, 3);
    ASSERT_EQ(ConvertPhaseWithReference(s, Reference(reference), t.target, ReferenceSetup(), Only(setup), 1, false), 6);
    EXPECT_EQ(t.points[0].z, 0.0f) << setup;
    EXPECT_NE(t.points[5].z, 0.0f) << setup;
  }
  Target t(2, 3);
  // Removing the reference keeps only the off-plane pixel, which is renumbered 0.
  ASSERT_EQ(ConvertPhaseWithReference(s, Reference(reference), t.target, ReferenceSetup(), Only(2), 1, true), 1);
  EXPECT_EQ(t.grid[1][2], 0);
  EXPECT_EQ(s.markerMap.at<float>(0, 0), 0.0f);  // dropped pixels lose their marker
  EXPECT_EQ(s.markerMap.at<float>(1, 2), kUnwrappedMarker);
}

// Each setup's formula for one pixel, evaluated here straight from its definition.
TEST(PhaseTo3D, TheFiveSetups) {
  const int rows = 3, cols = 4;
  std::vector<float> object = {0.9f, 1.1f, 1.3f, 1.7f, 0.4f, 2.5f, 0.6f, 2.9f, 1.0f, 1.2f, 1.4f, 1.6f};
  std::vector<float> refs = {0.1f, 0.2f, 0.3f, 0.4f, 0.8f, 0.1f, 0.5f, 0.2f, 0.3f, 0.3f, 0.3f, 0.3f};
  PhaseMapSet s = MarkedSet(rows, cols, object);
  cv::Mat reference(rows, cols, CV_32FC1, refs.data());
  ReferenceSetup p;
  p.X = 1.5f;
  p.Y = 2.0f;
  p.Z = 0.5f;
  const float theta = std::atan((p.D - p.Do) / p.L);
  const float cosT = std::cos(theta), sinT = std::sin(theta), tanT = std::tan(theta);
  // w and h are the sizes of one pixel step, and k = w × P converts phase to length.
  const float w = p.W / (cols - 1), h = p.H / (rows - 1), k = w * p.P;
  for (int setup = 1; setup <= 5; ++setup)
    for (int c : {0, 1, 3}) {
      SCOPED_TRACE(testing::Message() << "setup " << setup << " column " << c);
      const int r = 1, i = r * cols + c;
      const float obj = object[i], ref = refs[i], mid = refs[r * cols + 2];
      const float x0 = (c - cols * 0.5f) * w;
      float d = obj - ref, x = x0, z = 0;
      if (setup == 1) {
        const float V = x0 * cosT * sinT + p.L;
        z = p.L / ((p.L * p.L * p.D * cosT) / ((k / cosT) * d * V * V) - (cosT * p.D * sinT) / V + 1.0f);
      } else if (setup == 2) {
        z = k * d * (1.0f / sinT);
      } else if (setup == 3) {
        d = -d;
        z = (k * d * p.L) / (k * d + p.D);
        x = (obj - mid) * k;
      } else if (setup == 4) {
        const float V = k * d;
        z = V / sinT;
        x = (obj - mid) * k;
        if (x < 0) x = (static_cast<float>(9.6 * x * z / (p.L - z) + z * tanT) - V + obj - mid) * k;
        if (x > 0) x = (static_cast<float>(z * tanT - 5.7 * x * z / (p.L - z)) - V + obj - mid) * k;
      } else {
        const float V = k * d;
        z = V * p.L / (V + p.D);
        x = x0 > 0 ? (V - (z * p.D - 13.0f * x0 * z) / (p.L - z) + obj - mid) * k
                   : (static_cast<float>(V - (x0 * 5.4 * z + z * p.D) / (p.L - z)) + obj - mid) * k;
      }
      Target t(rows, cols);
      ConvertPhaseWithReference(s, Reference(reference), t.target, p, Only(setup), 1, false);
      const Float3 q = t.points[t.grid[r][c]];
      // Exact equality holds only because the formulas above repeat the converter's float
      // operations.
      EXPECT_EQ(q.x, x * p.X);
      EXPECT_EQ(q.y, (r - rows * 0.5f) * h * p.Y);
      EXPECT_EQ(q.z, z * p.Z);
    }
  // No setup chosen: on the plane, x from the column.
  Target t(rows, cols);
  // With no setup, z is 0 and x stays x0 = (3 − 2) × w = w.
  ConvertPhaseWithReference(s, Reference(reference), t.target, p, SetupType{0, 0, 0, 0, 0}, 1, false);
  EXPECT_EQ(t.points[t.grid[1][3]].z, 0.0f);
  EXPECT_EQ(t.points[t.grid[1][3]].x, w * p.X);
}

// Setup 3 with k = 1: a pixel whose reference was not unwrapped, and one whose k delta + D
// is 0 (an infinite height), make no points and lose their markers, so that the
// triangulation and the pixel numbering skip them too.
TEST(PhaseTo3D, OnlyPixelsUnwrappedInBothSetsWithFiniteResultsBecomePoints) {
  // Pixel (0,1) loses its reference marker, and pixel (1,2) hits a zero denominator. The 4
  // remaining pixels are numbered (0,0)=0, (0,2)=1, (1,0)=2 and (1,1)=3.
  PhaseMapSet s = MarkedSet(2, 3, {0.3f, 0.3f, 0.3f, 0.7f, 0.7f, 1.25f});
  PhaseMapSet reference = Reference(cv::Mat(2, 3, CV_32FC1, cv::Scalar(0.0f)));
  s.phase.copyTo(reference.phase);
  reference.phase.at<float>(1, 2) = 0.75f;  // object - reference = 0.5, so k delta + D = -0.5 + 0.5
  reference.markerMap.at<float>(0, 1) = 0.0f;
  ReferenceSetup p;
  p.W = 2.0f;  // w = W / (cols - 1) = 1
  p.P = 1.0f;  // k = w P = 1
  p.D = 0.5f;
  Target t(2, 3);
  ASSERT_EQ(ConvertPhaseWithReference(s, reference, t.target, p, Only(3), 1, false), 4);
  EXPECT_EQ(t.grid[0][1], -7);
  EXPECT_EQ(t.grid[1][2], -7);
  EXPECT_EQ(t.grid[1][1], 3);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(t.points[i].z)) << i;
  EXPECT_EQ(MarkerAt(s, 0, 1), 0.0f);
  EXPECT_EQ(MarkerAt(s, 1, 2), 0.0f);
  EXPECT_EQ(MarkerAt(s, 0, 0), kUnwrappedMarker);
  // A reference without markers tells nothing about what was unwrapped: no points.
  reference.markerMap.release();
  EXPECT_EQ(ConvertPhaseWithReference(s, reference, Target(2, 3).target, p, Only(3), 1, false), 0);
}

// The core refuses and says nothing; the command tells the user (ScanCommandsTest).
TEST(PhaseTo3D, ReferenceOfAnotherSizeIsRefusedWithoutAMessage) {
  ScanStateKept kept;  // the scan images' size
  gScanImageWidth = 4;
  gScanImageHeight = 4;
  ASSERT_EQ(AllocateScanGrid(), 1);
  gObjectMaps = MarkedSet(4, 4, {});
  gReferenceMaps = MakePhaseSet(4, 5, {});
  auto convert = [] {
    return PhaseToPointsWithReference(gScanVertices, gScanColors, 32, 60, 0, 200, 140, 140, 1, 1, 1, 1, false);
  };
  // A 4 × 5 reference against the 4 × 4 object fails, and so does a 3 × 4 one below.
  EXPECT_EQ(convert(), kReferenceSizeMismatch);
  EXPECT_TRUE(Ui().messages.empty());
  gReferenceMaps = MarkedSet(4, 4, {});
  // A matching, fully marked reference gives all 16 pixels.
  EXPECT_EQ(convert(), 16);
  gReferenceMaps = MakePhaseSet(3, 4, {});
  EXPECT_EQ(convert(), kReferenceSizeMismatch);
  EXPECT_TRUE(Ui().messages.empty());
  // Arrays the scanner does not know the size of make no points.
  std::vector<Float3> foreign(16);
  // Only gScanVertices, whose size AllocateScanGrid set, is accepted as the point array.
  EXPECT_EQ(PhaseToPointsWithoutReference(foreign.data(), nullptr, 1, 1, 0, 1, 1), 0);
  EXPECT_EQ(PhaseToPointsWithoutReference(gScanVertices, gScanColors, 1, 1, 0, 1, 1), 16);
  // The maps and system state are cleared so later tests start from the reset state.
  ReleaseScanPhaseMaps();
  ResetSystem(true);
}

}  // namespace
