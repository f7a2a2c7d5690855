/*
 * Tests the global model arrays: allocation of the vertex, triangle, normal and colour blocks,
 * triangles appended with their face normals, removal helpers, freeing of companion buffers and
 * adjacency lists, and reset. All state is global, so each test starts and ends with
 * ResetSystem(true) and an emptied recorder. Menu checks, view toggles and messages are read from
 * the Ui() recorder, and view hooks a test installs are replaced with defaults before it ends.
 */
#include <gtest/gtest.h>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/Model.h"
#include "app/seam/ViewHooks.h"
#include "cnc/CncState.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/UiRecorder.h"

namespace {

class ModelArrays : public testing::Test {
 protected:
  void SetUp() override {
    // Clearing the recorder after the reset keeps earlier tests' records out of this test's
    // checks.
    ResetSystem(true);
    Ui().Clear();
  }
  void TearDown() override { ResetSystem(true); }
};

// Zero counts still give non-null blocks, zero base counts and no message.
TEST_F(ModelArrays, EmptyCountsGiveEmptyBlocksAndZeroBaseCounts) {
  gVertexCount = 0;
  gTriangleCount = 0;
  AllocateModelArrays();
  EXPECT_NE(gVertices, nullptr);
  EXPECT_NE(gTriangles, nullptr);
  EXPECT_EQ(gBaseVertexCount, 0);
  EXPECT_EQ(gBaseTriangleCount, 0);
  EXPECT_TRUE(Ui().messages.empty());
}

// Blocks start zeroed, and the base counts copy the counts at allocation.
TEST_F(ModelArrays, ArraysStartZeroedAndRecordBaseCounts) {
  gVertexCount = 5;
  gTriangleCount = 3;
  AllocateModelArrays();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(gVertices[i].x, 0.0f);
    EXPECT_EQ(gVertexNormals[i].z, 0.0f);
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(gTriangles[i].v2, 0);
  EXPECT_EQ(gBaseVertexCount, 5);
  EXPECT_EQ(gBaseTriangleCount, 3);
}

// Each allocation sizes the colours by gVertexCount with r 0 and a 1, replacing the earlier block,
// so the 0.5 written before is gone.
TEST_F(ModelArrays, ColorArrayStartsOpaqueBlackAndReplacesEarlierColours) {
  gVertexCount = 4;
  AllocateColorArray();
  gVertexColors[2].r = 0.5f;
  AllocateColorArray();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(gVertexColors[i].r, 0.0f);
    EXPECT_EQ(gVertexColors[i].a, 1.0f);
  }
}

// With no colour array, the call neither shows colours nor touches the menu.
TEST_F(ModelArrays, EnableVertexColorsWithoutColoursChangesNothing) {
  EnableVertexColors(10);
  EXPECT_EQ(gColorsShown, 0);
  EXPECT_TRUE(Ui().menuChecks.empty());
}

TEST_F(ModelArrays, EnableVertexColorsChecksTheColorsItem) {
  gVertexCount = 2;
  AllocateColorArray();
  EnableVertexColors(2);
  EXPECT_EQ(gColorsShown, 1);
  ASSERT_FALSE(Ui().menuChecks.empty());
  EXPECT_EQ(Ui().menuChecks.back().first, "Rendering/Render/Colors");
  EXPECT_TRUE(Ui().menuChecks.back().second);
}

TEST_F(ModelArrays, ClearVertexColorsFreesShownColoursAndRestoresTheDefaultMaterial) {
  // Static so the captureless lambda below can count calls of the hook.
  static int materials;
  materials = 0;
  ViewHooks hooks;
  hooks.applyDefaultMaterial = [] { ++materials; };
  InstallViewHooks(hooks);

  // Without colours, or without vertices, nothing happens.
  ClearVertexColors();
  // Colours with no allocated vertex array are neither freed nor unchecked.
  gVertexCount = 3;
  AllocateColorArray();
  ClearVertexColors();
  EXPECT_NE(gVertexColors, nullptr);
  EXPECT_EQ(materials, 0);
  EXPECT_TRUE(Ui().menuChecks.empty());

  AllocateModelArrays();
  EnableVertexColors(3);
  ClearVertexColors();
  EXPECT_EQ(gVertexColors, nullptr);
  EXPECT_EQ(gColorsShown, 0);
  ASSERT_FALSE(Ui().menuChecks.empty());
  EXPECT_EQ(Ui().menuChecks.back(), std::make_pair(std::string("Rendering/Render/Colors"), false));
  EXPECT_EQ(materials, 1);
  InstallViewHooks(ViewHooks());
}

TEST_F(ModelArrays, AppendTriangleStoresCollinearTriangleWithZeroNormal) {
  gVertexCount = 3;
  gTriangleCount = 2;
  AllocateModelArrays();
  // Collinear points give a zero normal rather than one normalised from a zero-length cross
  // product.
  gVertices[0] = {0, 0, 0};
  gVertices[1] = {1, 0, 0};
  gVertices[2] = {2, 0, 0};
  // Two triangle slots are allocated, but the count is set back to 0 so appending writes slot 0.
  gTriangleCount = 0;
  AppendTriangle(0, 1, 2);
  EXPECT_EQ(gTriangleCount, 1);
  EXPECT_EQ(gTriangles[0].v2, 2);
  EXPECT_EQ(gFaceNormals[0].x, 0.0f);
  EXPECT_EQ(gFaceNormals[0].y, 0.0f);
  EXPECT_EQ(gFaceNormals[0].z, 0.0f);

  gVertices[2] = {0, 1, 0};
  // Setting slot 1 leaves the count at 1. The normal is (1,0,0) x (0,1,0) = (0,0,1).
  SetTriangle(0, 1, 2, 1);
  EXPECT_EQ(gTriangleCount, 1);
  EXPECT_FLOAT_EQ(gFaceNormals[1].z, 1.0f);
}

TEST_F(ModelArrays, RemoveFloat3AtShiftsTheTail) {
  Float3 a[4] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
  // The returned count is the caller's to store; later elements shift down one place.
  EXPECT_EQ(RemoveFloat3At(1, a, 4), 3);
  EXPECT_EQ(a[1].x, 2.0f);
  EXPECT_EQ(a[2].x, 3.0f);
  // The last index moves nothing and still returns count - 1.
  EXPECT_EQ(RemoveFloat3At(2, a, 3), 2);
  EXPECT_EQ(a[2].x, 3.0f);
}

TEST_F(ModelArrays, RemoveVertexColorAtLeavesTheCountToTheCaller) {
  gVertexCount = 3;
  AllocateColorArray();
  gVertexColors[2].g = 0.75f;
  // Colour 2 moves to slot 1 and 2 is returned, while gVertexCount stays 3.
  EXPECT_EQ(RemoveVertexColorAt(0), 2);
  EXPECT_EQ(gVertexCount, 3);
  EXPECT_EQ(gVertexColors[1].g, 0.75f);
}

TEST_F(ModelArrays, ReleaseAdditionalMemoryKeepsTheModelDrawable) {
  LoadIntoModel(MakeUnitCube());
  AllocateColorArray();
  gOffsetVertices = NewModelArray<Float3>(gVertexCount);
  gBackupVertices = NewModelArray<Float3>(gVertexCount);
  // A recorded CNC tool path (60 bytes a record) is the largest of the companions.
  gToolPathPoints = NewModelArray<ToolPathPoint>(1000);
  gToolPathCapacity = 1000;
  gToolPathPointCount = 10;
  AllocateVertexAdjacency(gVertexCount);
  gVertexAdjacencyStale = 0;
  // Cleared here so only the release's view toggles are recorded.
  Ui().Clear();
  gTriangleNeighboursStale = 0;
  // The release keeps the drawing arrays and colours, frees the offset, backup, tool-path and
  // adjacency buffers, and marks adjacency and neighbours stale.
  ReleaseAdditionalMemory();
  EXPECT_NE(gVertices, nullptr);
  EXPECT_NE(gTriangles, nullptr);
  EXPECT_NE(gFaceNormals, nullptr);
  EXPECT_NE(gVertexColors, nullptr);
  EXPECT_EQ(gOffsetVertices, nullptr);
  EXPECT_EQ(gBackupVertices, nullptr);
  EXPECT_EQ(gToolPathPoints, nullptr);
  EXPECT_EQ(gToolPathCapacity, 0);  // nothing is recorded into or played from it any more
  EXPECT_EQ(gVertexAdjacency, nullptr);
  EXPECT_EQ(gVertexAdjacencyStale, 1);
  EXPECT_EQ(gTriangleNeighboursStale, 1);
  // The VNorm and FNorm toggles are switched off with their line lists.
  ASSERT_EQ(Ui().viewToggles.size(), 2u);
  EXPECT_EQ(Ui().viewToggles[0], std::make_pair(0, false));
  EXPECT_EQ(Ui().viewToggles[1], std::make_pair(1, false));
}

TEST_F(ModelArrays, AdjacencyRecordsOwnTheirLists) {
  AllocateVertexAdjacency(2);
  // FreeVertexAdjacency is expected to delete each record's neighbour list along with the records.
  gVertexAdjacency[0].neighbourVertices = new int[3]{1, 2, 3};
  gVertexAdjacency[0].neighbourVertexCount = 3;
  FreeVertexAdjacency();  // the sanitizer build catches a leak here
  EXPECT_EQ(gVertexAdjacency, nullptr);
  EXPECT_EQ(gVertexAdjacencyStale, 1);
}

TEST_F(ModelArrays, ResetSystemFreesColoursAndClearsTheColorsCheck) {
  LoadIntoModel(MakeTetrahedron());
  AllocateColorArray();
  gColorsShown = 1;
  Ui().menuChecks.clear();
  // ResetSystem(false) frees colours and vertices, zeroes the count and unchecks the Colors item.
  ResetSystem(false);
  EXPECT_EQ(gVertexColors, nullptr);
  EXPECT_EQ(gVertices, nullptr);
  EXPECT_EQ(gVertexCount, 0);
  EXPECT_EQ(gColorsShown, 0);
  ASSERT_FALSE(Ui().menuChecks.empty());
  EXPECT_EQ(Ui().menuChecks.back(), std::make_pair(std::string("Rendering/Render/Colors"), false));
}

}  // namespace
