/*
 * Tests multi-patch scanning by filling the global scan grid with a triangulated sampling of a
 * known surface, passing it to AfterLiveScanPatch, and checking the patch count, the merged
 * model's counts and bounds, and that every model vertex still lies on the surface. The fixture
 * sets a 64 x 48 scan image and starts multi-patch mode before each test, so each test begins with
 * no patches. One test changes the global alignment settings and sets them again at its end.
 */
#include <gtest/gtest.h>
#include <vtkPolyData.h>

#include <cmath>

#include "app/model/ScanPatch.h"
#include "processing/PatchTools.h"
#include "scan/MultiPatchScanning.h"
#include "scan/ScanGrid.h"
#include "scan/ScanState.h"
#include "tests/patches/PatchFixtures.h"
#include "tests/support/UiRecorder.h"

namespace {

// The scanned surface.
float Surface(float x, float y) { return 0.3f * std::sin(3.0f * x) + 0.4f * y * y; }

// One scan of the surface over x in [x0, x1] and y in [-0.8, 0.8] into the scan grid,
// triangulated on its grid, shifted by dx along x after sampling.
void ScanSurface(float x0, float x1, float dx = 0.0f) {
  // The previous grid arrays are released first, so each scan starts from freshly sized arrays.
  FreeScanGridArrays();
  const float step = 0.04f;
  // Both ends are sampled: for x0 = -1 and x1 = 0.4 that is 1.4 / 0.04 = 35 steps, so 36 columns;
  // rows give 1.6 / 0.04 + 1 = 41.
  const int columns = static_cast<int>(std::lround((x1 - x0) / step)) + 1;
  const int rows = static_cast<int>(std::lround(1.6f / step)) + 1;
  gScanPointCapacity = static_cast<long long>(rows) * columns;
  // Each grid cell holds two triangles, and there are fewer cells than points, so twice the point
  // count always has room.
  gScanTriangleCapacity = 2 * gScanPointCapacity;
  gScanVertices = NewModelArray<Float3>(gScanPointCapacity);
  gScanColors = NewModelArray<ColorRGBA>(gScanPointCapacity);
  gScanTriangles = NewModelArray<Int3>(gScanTriangleCapacity);
  int n = 0, t = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const float x = x0 + c * step, y = -0.8f + r * step;
      // The shift goes into the stored x only, while z is computed from the unshifted x, so a
      // shifted scan sits off the surface until alignment moves it back.
      gScanVertices[n] = Float3{x + dx, y, Surface(x, y)};
      gScanColors[n++] = ColorRGBA{0.5f, 0.5f, 0.5f, 1.0f};
      // The last row and last column start no cell; cell i splits into two triangles that share
      // the diagonal from i + 1 to i + columns.
      if (r + 1 < rows && c + 1 < columns) {
        const int i = r * columns + c;
        gScanTriangles[t++] = Int3{i, i + 1, i + columns};
        gScanTriangles[t++] = Int3{i + 1, i + columns + 1, i + columns};
      }
    }
  gScanVertexCount = n;
  gScanTriangleCount = t;
}

// The largest vertical distance of any merged model vertex from Surface, so any vertex that
// merging or alignment moves off the surface shows up here.
double LargestSurfaceError() {
  double largest = 0.0;
  for (int i = 0; i < gVertexCount; ++i)
    largest = std::max(largest, static_cast<double>(std::fabs(gVertices[i].z - Surface(gVertices[i].x, gVertices[i].y))));
  return largest;
}

class MultiPatchRoad : public PatchTest {
 protected:
  void SetUp() override {
    PatchTest::SetUp();
    gScanImageWidth = 64;
    gScanImageHeight = 48;
    StartMultiPatches();
  }
};

TEST_F(MultiPatchRoad, TwoOverlappingScansMergeIntoOneModelOnTheSurface) {
  ASSERT_EQ(gScanState.multiPatchMode, 1);
  ScanSurface(-1.0f, 0.4f);
  AfterLiveScanPatch();
  const int firstCount = gVertexCount;
  ScanSurface(-0.4f, 1.0f);
  AfterLiveScanPatch();
  ASSERT_EQ(gPatchCount, 2);
  // The merged model gains exactly the second patch's mesh points, so no overlapping points are
  // dropped when the patches are merged.
  EXPECT_EQ(gVertexCount, firstCount + PatchMesh(1)->GetNumberOfPoints());
  EXPECT_GT(gTriangleCount, 0);
  EXPECT_LT(LargestSurfaceError(), 1e-5);
  // The bounding box spans the union of the two x ranges, from -1 to 1.
  EXPECT_NEAR(gBoundingBoxMin.x, -1.0f, 1e-5);
  EXPECT_NEAR(gBoundingBoxMax.x, 1.0f, 1e-5);
}

TEST_F(MultiPatchRoad, AlignedScanOfAShiftedPatchEndsOnTheSurface) {
  gScanState.alignPatches = 1;
  gAlignRadius = 0.1f;  // the spinner in the units of this surface
  // Point-to-point ICP drags a partly overlapping view towards the other's border; the
  // curvature steps pair only points whose normals meet the other view.
  gOptimizedAlign = 0;
  ScanSurface(-1.0f, 0.4f);
  AfterLiveScanPatch();
  ScanSurface(-0.6f, 0.8f, 0.03f);  // the second view is off by 0.03 along x
  AfterLiveScanPatch();
  ASSERT_EQ(gPatchCount, 2);
  EXPECT_LT(LargestSurfaceError(), 0.006);  // 0.027 before the alignment
  // These two globals are set back, to 1 and 5, for the tests that follow.
  gOptimizedAlign = 1;
  gAlignRadius = 5.0f;
}

TEST_F(MultiPatchRoad, SmallScansAddNoPatchAndAFullTableWarns) {
  ScanSurface(-1.0f, -0.9f);
  // The triangle count is forced down to 10, so this scan is expected to be too small to add a
  // patch.
  gScanTriangleCount = 10;
  AfterLiveScanPatch();
  EXPECT_EQ(gPatchCount, 0);
  ScanSurface(-1.0f, 0.0f);
  // The table is filled by setting the count to its size; the next scan must then be refused with
  // a warning and leave the count unchanged.
  gPatchCount = kScanPatchTableSize;
  AfterLiveScanPatch();
  EXPECT_EQ(gPatchCount, kScanPatchTableSize);
  EXPECT_TRUE(Ui().HasMessage("Warning", "too many patches"));
}

TEST_F(MultiPatchRoad, RemovingPatchesStepsBackAndTheLastEmptiesTheModel) {
  ScanSurface(-1.0f, 0.0f);
  AfterLiveScanPatch();
  const int one = gVertexCount;
  ScanSurface(0.0f, 1.0f);
  AfterLiveScanPatch();
  ASSERT_GT(gVertexCount, one);
  // Removing the second patch rebuilds the model from the first patch alone, back to its vertex
  // count.
  RemoveLastPatch();
  EXPECT_EQ(gPatchCount, 1);
  EXPECT_EQ(gVertexCount, one);
  RemoveLastPatch();
  EXPECT_EQ(gPatchCount, 0);
  EXPECT_EQ(gVertexCount, 0);
  EXPECT_EQ(gTriangleCount, 0);
}

TEST_F(MultiPatchRoad, SwitchingOffKeepsTheCountsWithinTheNewArrays) {
  // A smaller image than the fixture's makes the merged model hold more than 32 x 24 vertices
  // (checked below); after stopping, the counts must be zero while gVertices stays allocated.
  gScanImageWidth = 32;
  gScanImageHeight = 24;
  ScanSurface(-1.0f, 1.0f);
  AfterLiveScanPatch();
  ASSERT_GT(gVertexCount, 32 * 24);
  StopMultiPatches();
  EXPECT_EQ(gScanState.multiPatchMode, 0);
  EXPECT_EQ(gScanState.patternSwitching, 1);
  EXPECT_EQ(gPatchCount, 0);
  EXPECT_EQ(gScanPatches, nullptr);
  EXPECT_EQ(gVertexCount, 0);
  EXPECT_EQ(gTriangleCount, 0);
  ASSERT_NE(gVertices, nullptr);
}

}  // namespace
