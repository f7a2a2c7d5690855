#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "app/Lifecycle.h"
#include "scan/PhaseMaps.h"
#include "scan/ScanGrid.h"
#include "app/model/ScanPatch.h"
#include "scan/ScanModule.h"
#include "scan/ScanState.h"
#include "scan/ScanTriangulation.h"
#include "tests/scan/ScanTestMaps.h"
#include "tests/support/UiRecorder.h"
#include "view/RenderFlags.h"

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

class ScanMeshTest : public testing::Test {
 protected:
  // A 4 x 5 scan of the plane z = 0 with unit spacing, every pixel marked and converted.
  void SetUp() override {
    gScanImageWidth = 5;
    gScanImageHeight = 4;
    ASSERT_EQ(AllocateScanGrid(), 1);
    gObjectMaps = MakePhaseSet(4, 5, {});
    gObjectMaps.markerMap.setTo(kUnwrappedMarker);
    gRenderStep = 1;
    gScanVertexCount = NumberValidPixels(gScanIndexGrid, 4, 5, gObjectMaps.markerMap, 1);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 5; ++c) {
        gScanVertices[r * 5 + c] = Float3{float(c), float(r), 0};
        gScanColors[r * 5 + c] = ColorRGBA{0.5f, 0.25f, float(c) / 5, 1};
      }
    CopyScanColorsToModel();
    CopyScanPointsToModel();
  }
  void TearDown() override {
    ResetSystem(true);
    ReleaseScanPhaseMaps();
    gScanState = ScanState();
    gSurfaceScanning = 0;
    gPatchCount = 0;
    gScanImageWidth = gScanImageHeight = 40000;
    gFailAllocationAfter = -1;
  }
};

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

TEST_F(ScanMeshTest, OffScanningKeepsTheLiveMeshAsTheModel) {
  StartScanTriangulation();
  TriangulateLiveScan();
  gPatchCount = 3;
  StopScanningKeepMesh();
  ASSERT_EQ(Ui().pauses.size(), 1u);
  EXPECT_EQ(Ui().pauses[0], 2000);
  EXPECT_EQ(gSurfaceScanning, 0);
  EXPECT_EQ(gVertexCount, 20);
  EXPECT_EQ(gTriangleCount, 24);
  EXPECT_EQ(gVertexColors[3].b, 3.0f / 5);
  EXPECT_EQ(gPatchCount, 3);
  EXPECT_EQ(gRenderFlags.drawModel, 1);
  EXPECT_EQ(gColorsShown, 1);
  EXPECT_NEAR(gVertexNormals[7].z, 1.0f, 1e-6);  // unit normals of an ordinary model
  EXPECT_TRUE(gObjectMaps.markerMap.empty());
  EXPECT_EQ(gScanVertices, nullptr);
}

TEST_F(ScanMeshTest, ClosingTriangulatesAfreshAndKeepsOnlyTrianglesThatPass) {
  // Squash cell (0, 0) from the right: its (BR, TL, TR) gets a corner of 1.5 degrees.
  gVertices[1] = Float3{0.05f, 0, 0};
  ConvertScanToModel();
  EXPECT_EQ(gVertexCount, 20);
  ASSERT_EQ(gTriangleCount, 23);  // of 24 candidates
  EXPECT_TRUE(Same(gTriangles[0], Int3{5, 0, 6}));  // cell (0, 0): (BL, TL, BR) only
  EXPECT_TRUE(Same(gTriangles[1], Int3{7, 1, 2}));  // cell (0, 1): (BR, TL, TR), (BL, TL, BR)
  EXPECT_TRUE(Same(gTriangles[2], Int3{6, 1, 7}));
  EXPECT_EQ(gVertexColors[4].b, 4.0f / 5);
  EXPECT_TRUE(gObjectMaps.phase.empty());
}

// A frozen conversion leaves fewer points than the markers now number.
TEST_F(ScanMeshTest, ClosingWithMoreMarkedPixelsThanPointsUsesOnlyThePoints) {
  gVertexCount = 12;
  ConvertScanToModel();
  EXPECT_EQ(gVertexCount, 12);
  for (int i = 0; i < gTriangleCount; ++i) {
    EXPECT_LT(gTriangles[i].v0, 12);
    EXPECT_LT(gTriangles[i].v1, 12);
    EXPECT_LT(gTriangles[i].v2, 12);
  }
  EXPECT_EQ(gTriangleCount, 10);  // the top row of cells and the first cell below it
}

}  // namespace
