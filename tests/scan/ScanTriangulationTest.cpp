#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "app/lifecycle/Lifecycle.h"
#include "scan/PhaseMaps.h"
#include "scan/ScanGrid.h"
#include "app/model/ScanPatch.h"
#include "scan/ScanModule.h"
#include "scan/ScanState.h"
#include "scan/ScanTriangulation.h"
#include "tests/scan/ScanMeshFixture.h"
#include "tests/scan/ScanTestMaps.h"
#include "tests/support/UiRecorder.h"
#include "app/model/RenderFlags.h"

namespace {

constexpr int TL = 0, TR = 1, BL = 2, BR = 3;

// One 2 x 2 cell with index grid TL 0, TR 1, BL 2, BR 3 over the given four points.
struct Cell {
  cv::Mat markers = cv::Mat::zeros(2, 2, CV_32FC1);
  std::vector<int> rowTop{TL, TR}, rowBottom{BL, BR};
  int* grid[2] = {rowTop.data(), rowBottom.data()};
  std::vector<Float3> points{Float3{0, 0, 0}, Float3{1, 0, 0}, Float3{0, 1, 0}, Float3{1, 1, 0}};
  std::vector<Int3> out = std::vector<Int3>(2);

  void Mark(const std::vector<int>& corners) {
    for (int k : corners) markers.at<float>(k / 2, k % 2) = kUnwrappedMarker;
  }
  int Triangulate(long long pointCount = 4) {
    return TriangulatePixelGrid(grid, 2, 2, markers, 1, gFastFilterCosine, points.data(), pointCount, out.data(), 2);
  }
};

bool Same(const Int3& a, const Int3& b) { return a.v0 == b.v0 && a.v1 == b.v1 && a.v2 == b.v2; }

TEST(TriangulatePixelGrid, CellRuleAndCornerOrder) {
  struct Case {
    std::vector<int> marked;
    std::vector<Int3> triangles;
  };
  const std::vector<Case> cases = {
      {{TL, TR, BL, BR}, {Int3{BR, TL, TR}, Int3{BL, TL, BR}}},
      {{TL, TR, BR}, {Int3{BR, TL, TR}}},
      {{TL, BL, BR}, {Int3{BL, TL, BR}}},
      {{TL, TR, BL}, {Int3{BL, TL, TR}}},
      {{TR, BL, BR}, {Int3{BL, TR, BR}}},
      {{TL, BR}, {}},
      {{TR, BL}, {}},
      {{TL}, {}},
  };
  for (const Case& k : cases) {
    Cell cell;
    cell.Mark(k.marked);
    ASSERT_EQ(cell.Triangulate(), static_cast<int>(k.triangles.size()));
    for (size_t i = 0; i < k.triangles.size(); ++i) EXPECT_TRUE(Same(cell.out[i], k.triangles[i])) << i;
    EXPECT_EQ(CountGridTriangles(cell.markers, 1), static_cast<int>(k.triangles.size()));
  }
}

// Corner (BL, TL, TR) = (A, B, C) placed so that the angles at A and B are a and b degrees.
void PlaceTriangle(Cell& cell, double a, double b) {
  const double pi = 3.14159265358979323846, ra = a * pi / 180, rb = b * pi / 180;
  const double ac = std::sin(rb) / std::sin(ra + rb);  // |AC| with |AB| = 1
  cell.points[BL] = Float3{0, 0, 0};
  cell.points[TL] = Float3{1, 0, 0};
  cell.points[TR] = Float3{float(ac * std::cos(ra)), float(ac * std::sin(ra)), 0};
}

TEST(TriangulatePixelGrid, CornerAngleFilter) {
  struct Case {
    double a, b;
    bool kept;
  };
  for (const Case& k : {Case{45, 45, true}, Case{90, 45, true}, Case{9, 85, false}, Case{85, 9, false},
                        Case{10.5, 10.5, true}, Case{80, 89, true}, Case{5, 5, false}}) {
    SCOPED_TRACE(testing::Message() << k.a << " " << k.b);
    Cell cell;
    cell.Mark({TL, TR, BL});
    PlaceTriangle(cell, k.a, k.b);
    EXPECT_EQ(cell.Triangulate(), k.kept ? 1 : 0);
  }
}

TEST(TriangulatePixelGrid, DegenerateTrianglesAreDropped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // TR on top of TL, on top of BL, in line with them, or not a number.
  for (const Float3& corner : {Float3{0, 0, 0}, Float3{0, 1, 0}, Float3{0, 2, 0}, Float3{nan, 0, 0}}) {
    Cell cell;
    cell.Mark({TL, TR, BL});
    cell.points[TR] = corner;
    EXPECT_EQ(cell.Triangulate(), 0);
  }
}

TEST(TriangulatePixelGrid, IndicesThatNameNoPointAreDropped) {
  for (int bad : {-1, 4, 1 << 30}) {
    Cell cell;
    cell.Mark({TL, TR, BL, BR});
    cell.rowTop[1] = bad;  // TR
    EXPECT_EQ(cell.Triangulate(), 1);  // only (BL, TL, BR) remains
    EXPECT_TRUE(Same(cell.out[0], Int3{BL, TL, BR}));
  }
  Cell cell;
  cell.Mark({TL, TR, BL, BR});
  EXPECT_EQ(cell.Triangulate(3), 0);  // point 3 does not exist
}

TEST(TriangulatePixelGrid, LastRowAndColumnAreNeverCellOrigins) {
  const cv::Mat markers(5, 5, CV_32FC1, cv::Scalar(kUnwrappedMarker));
  EXPECT_EQ(CountGridTriangles(markers, 2), 8);  // origins 0 and 2 each way
  EXPECT_EQ(CountGridTriangles(markers, 1), 32);
  EXPECT_EQ(CountGridTriangles(markers, 5), 0);
  EXPECT_EQ(CountGridTriangles(markers, 7), 0);
}

// ---- the live mesh and the two ends of a scan --------------------------------------------

TEST_F(ScanMeshTest, TriangulationStartsALiveMeshAtFullCapacity) {
  gScanState.multiPatchMode = 1;
  StartScanTriangulation();
  EXPECT_EQ(gSurfaceScanning, 0);
  gScanState.multiPatchMode = 0;
  gScanState.scanCloudDisplayed = 1;
  StartScanTriangulation();
  EXPECT_EQ(gSurfaceScanning, 1);
  EXPECT_EQ(gScanState.scanCloudDisplayed, 0);
  EXPECT_EQ(gRenderFlags.drawModel, 1);
  EXPECT_EQ(gVertexCount, 20);
  EXPECT_EQ(gVertices[19].x, 4.0f);
  EXPECT_EQ(KnownArrayCapacity(gTriangles), 60);
  TriangulateLiveScan();
  EXPECT_EQ(gScanTriangleCount, 24);
  EXPECT_EQ(gTriangleCount, 24);
  EXPECT_NE(gVertexNormals[6].z, 0.0f);
}

TEST_F(ScanMeshTest, MeshFilterCleansEveryLiveFrame) {
  StartScanTriangulation();
  // One point lifted far off the plane: the triangles around it stand almost edge-on to the camera.
  gScanVertices[7].z = 50.0f;
  TriangulateLiveScan();
  const int unfiltered = gScanTriangleCount;
  gScanState.meshFilter = 1;
  TriangulateLiveScan();
  // The border triangles carry fewer than 15 corners and go too; the points stay for the grid.
  EXPECT_LT(gScanTriangleCount, unfiltered);
  EXPECT_EQ(gTriangleCount, gScanTriangleCount);
  EXPECT_EQ(gScanVertexCount, 20);
  for (int t = 0; t < gScanTriangleCount; ++t) {
    const Int3& c = gScanTriangles[t];
    EXPECT_NE(c.v0, 7);
    EXPECT_NE(c.v1, 7);
    EXPECT_NE(c.v2, 7);
  }
}

TEST_F(ScanMeshTest, LiveMeshTooLargeLeavesThePointDisplayAsItWas) {
  Float3* before = gVertices;
  gFailAllocationAfter = 2;
  StartScanTriangulation();
  EXPECT_TRUE(Ui().HasMessage("Error", "high resolution"));
  EXPECT_TRUE(Ui().shutdowns.empty());
  EXPECT_EQ(gSurfaceScanning, 0);
  EXPECT_EQ(gVertices, before);
  EXPECT_EQ(gVertexCount, 20);
  EXPECT_EQ(PrepareScanMeshArrays(1 << 20, 1 << 20), 0);  // cannot even be counted
}

}  // namespace
