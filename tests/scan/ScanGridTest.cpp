/*
 * Checks AllocateScanGrid, which sizes the model arrays, the scan arrays and the index grid from
 * gScanImageWidth and gScanImageHeight, and how it fails when gFailAllocationAfter injects an
 * allocation failure. It also covers the int grid helpers, pixel numbering from a marker map,
 * copies from the scan arrays into the model bounded by both sides' capacities, and the
 * area-weighted live normals. TearDown restores the 40000 x 40000 start-up size and turns failure
 * injection off with -1, so each test starts from the same globals.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/Model.h"
#include "scan/ScanGrid.h"
#include "tests/scan/ScanTestMaps.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/UiRecorder.h"

namespace {

class ScanGridTest : public testing::Test {
 protected:
  void TearDown() override {
    ResetSystem(true);
    gScanImageWidth = 40000;
    gScanImageHeight = 40000;
    gFailAllocationAfter = -1;
  }
};

// 6x4 pixels give 24 points and room for 72 triangles. The index grid has the height's rows and
// the width's columns, and fresh colours are 0.6 green with alpha 1. A second call at 3x5 replaces
// the grid, and writing [4][2] touches its last entry.
TEST_F(ScanGridTest, AllocationSizesModelAndGridForTheScanImages) {
  gScanImageWidth = 6;
  gScanImageHeight = 4;
  ASSERT_EQ(AllocateScanGrid(), 1);
  EXPECT_EQ(gScanPointCapacity, 24);
  EXPECT_EQ(gScanTriangleCapacity, 72);
  EXPECT_EQ(KnownArrayCapacity(gVertices), 24);
  EXPECT_EQ(KnownArrayCapacity(gVertexColors), 24);
  EXPECT_EQ(gVertexColors[23].g, 0.6f);
  EXPECT_EQ(gScanColors[0].a, 1.0f);
  EXPECT_EQ(gScanVertices[5].z, 0.0f);
  EXPECT_EQ(gColorsShown, 1);
  EXPECT_EQ(gScanIndexGridRows, 4);
  EXPECT_EQ(gScanIndexGridColumns, 6);
  // Again at another size: one grid, of the new size.
  gScanImageWidth = 3;
  gScanImageHeight = 5;
  ASSERT_EQ(AllocateScanGrid(), 1);
  EXPECT_EQ(gScanIndexGridRows, 5);
  EXPECT_EQ(gScanIndexGridColumns, 3);
  gScanIndexGrid[4][2] = 1;  // the last entry exists
  EXPECT_TRUE(Ui().messages.empty());
}

// The too-large size gives only the high-resolution message, with no shutdown and no arrays
// allocated. The loop injects a failure after 0, 3, 5, 6 and 9 successful allocations; each time
// every array must be freed and the same message shown.
TEST_F(ScanGridTest, ResolutionTooLargeShowsTheMemoryMessageAndAbandons) {
  // The start-up size, 40000 x 40000, cannot be counted, let alone allocated.
  gScanImageWidth = 40000;
  gScanImageHeight = 40000;
  EXPECT_EQ(AllocateScanGrid(), 0);
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0].caption, "Error");
  EXPECT_EQ(Ui().messages[0].text, kHighResolutionText);
  EXPECT_TRUE(Ui().shutdowns.empty());
  EXPECT_EQ(gVertices, nullptr);
  EXPECT_EQ(gScanVertices, nullptr);
  // A failure at any allocation (the fourth array, the index table, a row) frees the rest.
  for (int failAfter : {0, 3, 5, 6, 9}) {
    SCOPED_TRACE(failAfter);
    Ui().Clear();
    gScanImageWidth = 5;
    gScanImageHeight = 4;
    gFailAllocationAfter = failAfter;
    EXPECT_EQ(AllocateScanGrid(), 0);
    EXPECT_TRUE(Ui().HasMessage("Error", "high resolution"));
    EXPECT_EQ(gVertices, nullptr);
    EXPECT_EQ(gVertexColors, nullptr);
    EXPECT_EQ(gScanColors, nullptr);
    EXPECT_EQ(gScanTriangles, nullptr);
  }
}

// AllocateIntGrid failures throw ShutdownRequested: a failure at the first allocation reports #8,
// and later ones report #9. FreeIntGrid on a null grid returns quietly.
TEST_F(ScanGridTest, IndexGridFailuresAreFatal) {
  for (auto [failAfter, number] : {std::pair{0, 8}, {1, 9}, {3, 9}}) {
    Ui().Clear();
    gFailAllocationAfter = failAfter;
    EXPECT_THROW(AllocateIntGrid(3, 4), ShutdownRequested);
    EXPECT_TRUE(Ui().HasMessage("Memory Allocation Error - #" + std::to_string(number)));
  }
  gFailAllocationAfter = -1;
  int** grid = AllocateIntGrid(2, 2);
  grid[1][1] = 5;
  FreeIntGrid(grid, 2);
  FreeIntGrid(nullptr, 7);
}

// With step 3 only rows and columns that are multiples of 3 are visited: 477 and 639 both qualify,
// row 1 does not. Only an exact marker counts, not the values just either side of it. Numbers run
// 0, 1 in scan order, unvisited entries keep their old value, and a grid narrower than the markers
// numbers nothing.
TEST_F(ScanGridTest, NumberingSamplesEveryStepthPixelAndOnlyExactMarkers) {
  cv::Mat markers = cv::Mat::zeros(480, 640, CV_32FC1);
  markers.at<float>(0, 3) = kUnwrappedMarker;
  markers.at<float>(1, 0) = kUnwrappedMarker;     // row 1: never sampled with step 3
  markers.at<float>(3, 0) = 4000.999f;
  markers.at<float>(3, 3) = 4001.001f;
  markers.at<float>(477, 639) = kUnwrappedMarker;
  int** grid = AllocateIntGrid(480, 640);
  grid[1][0] = -5;
  EXPECT_EQ(NumberValidPixels(grid, 480, 640, markers, 3), 2);
  EXPECT_EQ(grid[0][3], 0);
  EXPECT_EQ(grid[477][639], 1);
  EXPECT_EQ(grid[1][0], -5);
  EXPECT_EQ(NumberValidPixels(grid, 480, 639, markers, 3), 0);  // grid too small: nothing
  FreeIntGrid(grid, 480);
}

// Two scan points are not copied, so gVertexCount stays 0 and the default 0.6 colour stays. Three
// points copy their positions and the first three colours, and index 3 keeps 0.6.
TEST_F(ScanGridTest, PointsAreCopiedFromThreeOnAndColoursWithThem) {
  gScanImageWidth = 4;
  gScanImageHeight = 2;
  ASSERT_EQ(AllocateScanGrid(), 1);
  for (int i = 0; i < 8; ++i) {
    gScanVertices[i] = Float3{float(i), 0, 0};
    gScanColors[i] = ColorRGBA{0.1f * i, 0, 0, 1};
  }
  gVertexCount = 0;
  gScanVertexCount = 2;
  CopyScanPointsToModel();
  CopyScanColorsToModel();
  EXPECT_EQ(gVertexCount, 0);
  EXPECT_EQ(gVertexColors[1].r, 0.6f);
  gScanVertexCount = 3;
  CopyScanPointsToModel();
  CopyScanColorsToModel();
  EXPECT_EQ(gVertexCount, 3);
  EXPECT_EQ(gVertices[2].x, 2.0f);
  EXPECT_EQ(gVertexColors[2].r, 0.2f);
  EXPECT_EQ(gVertexColors[3].r, 0.6f);
}

// A model opened from a file holds only its own counts: a bigger scan is not copied into it.
TEST_F(ScanGridTest, CopiesNeverWritePastTheModelArrays) {
  // The cube's arrays hold 8 vertices and 12 triangles, so scan counts of 100 and 40 leave the
  // model's counts as they were. Counts of 5 and 12 fit and are copied. A scan capacity of 4 under
  // a count of 5 is refused too.
  LoadIntoModel(MakeUnitCube());  // 8 vertices, 12 triangles
  AllocateColorArray();
  gScanVertices = NewModelArray<Float3>(100);
  gScanColors = NewModelArray<ColorRGBA>(100);
  gScanTriangles = NewModelArray<Int3>(300);
  gScanPointCapacity = 100;
  gScanTriangleCapacity = 300;
  gScanVertexCount = 100;
  gScanTriangleCount = 40;
  CopyScanPointsToModel();
  CopyScanColorsToModel();
  CopyScanTrianglesToModel();
  EXPECT_EQ(gVertexCount, 8);
  EXPECT_EQ(gTriangleCount, 12);
  gScanVertexCount = 5;
  gScanTriangleCount = 12;
  CopyScanPointsToModel();
  CopyScanTrianglesToModel();
  EXPECT_EQ(gVertexCount, 5);
  EXPECT_EQ(gTriangleCount, 12);
  // The scan's own arrays are limits too.
  gScanPointCapacity = 4;
  gScanVertexCount = 5;
  gVertexCount = 8;
  CopyScanPointsToModel();
  EXPECT_EQ(gVertexCount, 8);
  EXPECT_EQ(KnownArrayCapacity(&gVertexCount), 0);
}

// The face normal is the unnormalised cross product: legs of 2 and 2 give z = 4, twice the area.
// The expected vertex normals divide it by 16 at the right-angled corner and by 32 at the other
// two. A vertex index of 7, past the three vertices, leaves both the face and the vertex normals
// at zero.
TEST_F(ScanGridTest, LiveNormalsAreAreaWeightedAndSkipBadIndices) {
  MeshData m;
  m.vertices = {Float3{0, 0, 0}, Float3{2, 0, 0}, Float3{0, 2, 0}};
  m.triangles = {Int3{0, 1, 2}};
  LoadIntoModel(m);
  RefreshScanMeshBuffers();
  EXPECT_EQ(gFaceNormals[0].z, 4.0f);  // twice the area, not unit
  EXPECT_FLOAT_EQ(gVertexNormals[0].z, 4.0f / 16.0f);
  EXPECT_FLOAT_EQ(gVertexNormals[1].z, 4.0f / 32.0f);
  EXPECT_FLOAT_EQ(gVertexNormals[2].z, 4.0f / 32.0f);
  gTriangles[0] = Int3{0, 1, 7};  // an index past the vertices
  RefreshScanMeshBuffers();
  EXPECT_EQ(gFaceNormals[0].z, 0.0f);
  EXPECT_EQ(gVertexNormals[0].z, 0.0f);
}

}  // namespace
