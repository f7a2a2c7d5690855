/*
 * Tests the internal backup of the model and the split and join between its base part and appended
 * part. CreateInternalBackup copies the current vertex, triangle and colour arrays into the
 * gBackup arrays and sets the base counts. ReleaseBackup frees them and zeroes the counts. The
 * tests check that a backup follows what the live model currently holds (merged vertices, no
 * triangles, no colours). They also check that a failed allocation leaves no partial copy.
 */
#include <gtest/gtest.h>

#include "app/model/Backup.h"
#include "tests/geometry/GeometryFixtures.h"

namespace {

using Backup = ModelTest;

// Red is the vertex's x coordinate, so a colour can later be traced back to the vertex it belongs
// to.
void GiveColours() {
  AllocateColorArray();
  for (int v = 0; v < gVertexCount; ++v) gVertexColors[v] = ColorRGBA{gVertices[v].x, 0.5f, 0.25f, 0.5f};
}

TEST_F(Backup, NothingWithoutVertices) {
  CreateInternalBackup();
  EXPECT_EQ(gBackupVertices, nullptr);
  EXPECT_TRUE(Ui().messages.empty());
}

TEST_F(Backup, TakenOfTheMergedModel) {
  // Taking the backup merges the cube soup first, so the live model, the base counts and the
  // backup all hold 8 vertices and 12 triangles.
  LoadIntoModel(MakeSoup(MakeUnitCube()));
  GiveColours();
  CreateInternalBackup();
  EXPECT_EQ(gVertexCount, 8);
  EXPECT_EQ(gBaseVertexCount, 8);
  EXPECT_EQ(gBaseTriangleCount, 12);
  EXPECT_EQ(gBackupVertexCount, 8);
  EXPECT_EQ(gBackupTriangleCount, 12);
  ASSERT_NE(gBackupTriangles, nullptr);
  ASSERT_NE(gBackupColors, nullptr);
  for (int v = 0; v < gVertexCount; ++v) {
    EXPECT_TRUE(SamePosition(gBackupVertices[v], gVertices[v]));
    EXPECT_EQ(gBackupColors[v].r, gVertices[v].x);  // the colours travelled with their vertices
  }
  for (int t = 0; t < gTriangleCount; ++t) EXPECT_EQ(gBackupTriangles[t].v1, gTriangles[t].v1);
}

TEST_F(Backup, PointCloudDropsAnOlderTriangleBackup) {
  LoadIntoModel(MakeTetrahedron());
  CreateInternalBackup();
  ASSERT_NE(gBackupTriangles, nullptr);
  // A second backup then drops the triangle copy and zeroes the base triangle count, but keeps the
  // 4 vertices.
  gTriangleCount = 0;  // every triangle deleted: a point cloud now
  CreateInternalBackup();
  EXPECT_EQ(gBackupTriangles, nullptr);
  EXPECT_EQ(gBaseTriangleCount, 0);
  EXPECT_EQ(gBackupVertexCount, 4);
}

TEST_F(Backup, ModelWithoutColoursKeepsNoColourBackup) {
  LoadIntoModel(MakeTetrahedron());
  GiveColours();
  CreateInternalBackup();
  ASSERT_NE(gBackupColors, nullptr);
  DeleteModelArray(gVertexColors);
  CreateInternalBackup();
  EXPECT_EQ(gBackupColors, nullptr);  // later colouring is not undone by old colours
}

TEST_F(Backup, OutOfMemoryLeavesNoHalfBackup) {
  LoadIntoModel(MakeTetrahedron());
  // After the triangle copy fails, the test expects the vertex copy freed too. It expects one
  // message and no shutdown, and the live model untouched.
  gFailAllocationAfter = 1;  // vertices succeed, triangles fail
  CreateInternalBackup();
  EXPECT_EQ(gBackupVertices, nullptr);
  EXPECT_EQ(gBackupTriangles, nullptr);
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0].caption, "Memory Allocation Error - #1");
  EXPECT_TRUE(Ui().shutdowns.empty());
  EXPECT_EQ(gVertexCount, 4);
}

TEST_F(Backup, ReleaseForgetsTheCounts) {
  LoadIntoModel(MakeTetrahedron());
  CreateInternalBackup();
  ReleaseBackup();
  EXPECT_EQ(gBackupVertices, nullptr);
  EXPECT_EQ(gBackupVertexCount, 0);
  EXPECT_EQ(gBackupTriangleCount, 0);
}

// ---- base and appended part ---------------------------------------------------------------

TEST_F(Backup, SplitAndJoinColourEachPartByItsOwnVertex) {
  // A hand-built point set of four vertices; vertex v has red 0.1*v and alpha 0.3.
  gVertexCount = 4;
  gTriangleCount = 0;
  AllocateModelArrays();
  AllocateColorArray();
  for (int v = 0; v < 4; ++v) {
    gVertices[v] = Float3{float(v), 0, 0};
    gVertexColors[v] = ColorRGBA{0.1f * v, 0, 0, 0.3f};
  }
  // With three base vertices, the split copies vertices 0 to 2 into base and vertex 3 into
  // appended.
  gBaseVertexCount = 3;  // one appended vertex
  Float3 base[3], appended[1];
  SplitOriginalAndAppendedVertices(base, appended);
  EXPECT_EQ(base[2].x, 2.0f);
  EXPECT_EQ(appended[0].x, 3.0f);
  appended[0].y = 7.0f;
  // The join writes the edited appended vertex back. The test expects every base vertex recoloured
  // with vertex 0's colour, and the appended vertex keeping its own red with alpha 1.
  JoinOriginalAndAppendedVertices(base, appended, 3, 1);
  EXPECT_EQ(gVertices[3].y, 7.0f);
  for (int v = 0; v < 3; ++v) EXPECT_EQ(gVertexColors[v].r, 0.0f);  // vertex 0's colour
  EXPECT_FLOAT_EQ(gVertexColors[3].r, 0.3f);                        // its own, not the base part's last
  EXPECT_EQ(gVertexColors[3].a, 1.0f);
}

TEST_F(Backup, SplitWithoutAppendedPartWritesNothingThere) {
  LoadIntoModel(MakeTetrahedron());
  // With no appended vertices the split must leave appended alone and accept a null pointer for
  // it.
  gBaseVertexCount = gVertexCount;
  Float3 base[4], appended[1] = {{9, 9, 9}};
  SplitOriginalAndAppendedVertices(base, appended);
  EXPECT_EQ(appended[0].x, 9.0f);
  SplitOriginalAndAppendedVertices(base, nullptr);
  EXPECT_TRUE(SamePosition(base[3], gVertices[3]));
}

}  // namespace
