/*
 * Checks the patch-list operations: dropping and removing patches, colouring the model by patch,
 * moving all patches with the model, merging patch points into the model, smoothing clouds,
 * appending meshes and 2D triangulation of every patch. Many tests tag each record by translating
 * its transform by its index, so Tag reads back which original record sits in a slot after records
 * are moved. Each test starts from PatchTest's reset, builds patches with the fixtures, calls one
 * operation and then checks gPatchCount, gVertexCount and the model arrays.
 */
#include <gtest/gtest.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTransform.h>

#include <cmath>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/ObjectColors.h"
#include "app/model/ScanPatch.h"
#include "processing/PatchTools.h"
#include "tests/patches/PatchFixtures.h"
#include "tests/support/UiRecorder.h"

namespace {

using PatchList = PatchTest;

// Patches of the given point counts; each record's transform is tagged with its patch
// number (a translation by the number) so the records can be followed.
void MakeTaggedPatches(const std::vector<int>& counts) {
  MakePatchList(static_cast<int>(counts.size()));
  for (size_t i = 0; i < counts.size(); ++i) {
    gScanPatches[i].polyData = CloudOf(LinePoints(counts[i], 0.0f, 1.0f, static_cast<float>(i)));
    // The tag is the x translation only, so record 2 reads 2.0 through Tag.
    gScanPatches[i].transform->Translate(static_cast<double>(i), 0, 0);
  }
}

// Element (0, 3) of the matrix is the x translation, the tag set by MakeTaggedPatches.
double Tag(int index) { return gScanPatches[index].transform->GetMatrix()->GetElement(0, 3); }

TEST_F(PatchList, DropSmallPatchesKeepsTheLargerOnesInOrderWithTheirWholeRecords) {
  // The expected result keeps the patches of 20 and 11 points and drops those of 5 and 10, so the
  // cut lies between 10 and 11 points.
  MakeTaggedPatches({5, 20, 11, 10});
  // Taken before the drop, to check that record 2's normals filter ends up in slot 1 along with
  // its points and transform.
  vtkPolyDataNormals* filterOfPatch2 = gScanPatches[2].normals;
  DropSmallPatches();
  ASSERT_EQ(gPatchCount, 2);
  EXPECT_EQ(PatchPointCount(0), 20);
  EXPECT_EQ(PatchPointCount(1), 11);
  EXPECT_EQ(Tag(0), 1.0);
  EXPECT_EQ(Tag(1), 2.0);
  // The mesh filter moves with its points.
  EXPECT_EQ(gScanPatches[1].normals.GetPointer(), filterOfPatch2);
}

TEST_F(PatchList, RemovePatchMovesWholeRecordsDownAndTheLastOnlyLowersTheCount) {
  struct Case {
    int index;
    std::vector<double> tagsAfter;
  };
  // Each case removes one index; tagsAfter lists the original records left in slots 0 and 1, e.g.
  // removing 0 leaves records 1 and 2.
  const Case cases[] = {{0, {1, 2}}, {1, {0, 2}}, {2, {0, 1}}};
  for (const Case& c : cases) {
    MakeTaggedPatches({12, 13, 14});
    vtkPolyDataNormals* lastFilter = gScanPatches[2].normals;
    // RemovePatch returns the new count; the test stores it back into gPatchCount itself.
    gPatchCount = RemovePatch(c.index);
    ASSERT_EQ(gPatchCount, 2) << c.index;
    for (int k = 0; k < 2; ++k) EXPECT_EQ(Tag(k), c.tagsAfter[k]) << c.index;
    // Removing the last record moves nothing, so only for index 0 or 1 does record 2 arrive in
    // slot 1 with its filter and its 14 points.
    if (c.index < 2) {
      EXPECT_EQ(gScanPatches[1].normals.GetPointer(), lastFilter);
      EXPECT_EQ(PatchPointCount(1), 14);
    }
  }
  gPatchCount = 0;
  // With no patches there is nothing to remove and the count stays 0.
  EXPECT_EQ(RemovePatch(0), 0);
}

TEST_F(PatchList, ColoursBeyondThePaletteAreRandomAndStayWithinTheModel) {
  // The palette is created once and kept for later tests.
  if (!gObjectPalette) gObjectPalette = CreateObjectPalette();
  MakePatchList(102);
  for (int i = 0; i < 102; ++i) gScanPatches[i].polyData = CloudOf(LinePoints(2, 0.0f, 1.0f));
  // 102 patches of 2 points hold 204 points; the model has room for 203, so colouring has to stop
  // at the model's end and patch 101's second point gets no slot.
  gVertexCount = 203;  // one point short of the patches' 204
  gVertices = NewModelArray<Float3>(gVertexCount);
  gVertexColors = NewModelArray<ColorRGBA>(gVertexCount);
  ColorModelByPatch();
  // Patch j fills vertices 2j and 2j + 1, so the first 100 patches must take palette entries 0 to
  // 99 in order.
  for (int j = 0; j < 100; ++j) {
    EXPECT_EQ(gVertexColors[2 * j].r, gObjectPalette[j].r) << j;
    EXPECT_EQ(gVertexColors[2 * j + 1].b, gObjectPalette[j].b) << j;
  }
  // Vertices 200 to 202 belong to patches 100 and 101, past the palette; their colours are random,
  // so only the range and an opaque alpha are checked.
  for (int k = 200; k < gVertexCount; ++k) {
    const ColorRGBA& c = gVertexColors[k];
    EXPECT_TRUE(c.r >= 0 && c.r <= 1 && c.g >= 0 && c.g <= 1 && c.b >= 0 && c.b <= 1 && c.a == 1.0f);
  }
}

TEST_F(PatchList, TranslationMovesEveryPatchAndTheModelButNotTheTransforms) {
  MakeTaggedPatches({4, 6});
  ASSERT_TRUE(MergePatchPointsIntoModel());
  ASSERT_EQ(gVertexCount, 10);
  // A translation by (1, 0, 0); the tags staying 0 and 1 show the points and the model move while
  // the records' transforms do not.
  TransformAllPatches(1, 0, 0, false, 0);
  EXPECT_EQ(Tag(0), 0.0);
  EXPECT_EQ(Tag(1), 1.0);
  // Patch 0's points at x 0 to 3 become 1 to 4 and patch 1's at 0 to 5 become 1 to 6, which sets
  // the bounding box maximum x to 6.
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(gVertices[i].x, i + 1.0f);
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(gVertices[4 + i].x, i + 1.0f);
  EXPECT_FLOAT_EQ(gBoundingBoxMax.x, 6.0f);
}

TEST_F(PatchList, RotationsApplyInTheOrderOfTheCalls) {
  MakePatchList(1);
  gScanPatches[0].polyData = CloudOf({{0, 1, 0}, {0, 2, 0}, {0, 3, 0}});
  MergePatchPointsIntoModel();
  // In the opposite order the Z turn would first take (0, 1, 0) to (-1, 0, 0), which the X turn
  // leaves there, so (0, 0, 1) proves the calls apply in order.
  TransformAllPatches(1, 0, 0, true, 90);  // (0, 1, 0) -> (0, 0, 1)
  TransformAllPatches(0, 0, 1, true, 90);  // unchanged by Z
  EXPECT_NEAR(gVertices[0].x, 0.0, 1e-5);
  EXPECT_NEAR(gVertices[0].y, 0.0, 1e-5);
  EXPECT_NEAR(gVertices[0].z, 1.0, 1e-5);
}

TEST_F(PatchList, PatchPointsIntoASmallerModelReallocateTheModel) {
  // A model of 5 vertices cannot hold the 500 patch points, so the merge must allocate new arrays.
  gVertexCount = 5;
  gVertices = NewModelArray<Float3>(5);
  gVertexColors = NewModelArray<ColorRGBA>(5);
  MakeTaggedPatches({300, 200});
  ASSERT_TRUE(MergePatchPointsIntoModel());
  EXPECT_EQ(gVertexCount, 500);
  // The last vertex is patch 1's last point: LinePoints(200, 0, 1, 1) ends at (199, 1, 0).
  EXPECT_FLOAT_EQ(gVertices[499].x, 199.0f);
  EXPECT_FLOAT_EQ(gVertices[499].y, 1.0f);
}

TEST_F(PatchList, SmoothingPassesFollowWeightAndNeighbourCount) {
  // A zigzag: the averages of three neighbours pull every inner point towards the line.
  std::vector<Float3> zigzag;
  // y alternates -0.5 and +0.5 along x, so the spread starts at 100 × 0.5 = 50.
  for (int i = 0; i < 100; ++i) zigzag.push_back(Float3{static_cast<float>(i), (i % 2) ? 0.5f : -0.5f, 0});
  auto spread = [] {
    double s = 0;
    // Sums |y| over patch 1's points; the straight lines of patches 0 and 2 add nothing and serve
    // to check the model count.
    vtkPolyData* p = PatchPoints(1);
    for (vtkIdType i = 0; i < p->GetNumberOfPoints(); ++i) s += std::fabs(p->GetPoint(i)[1]);
    return s;
  };
  struct Case {
    double neighbours, weight;
    bool moves;
  };
  // Weight 0 and a single neighbour must leave every point in place; three neighbours at weight
  // 0.5 must cut the spread below 80% of what it was.
  for (const Case c : {Case{6, 0.0, false}, Case{1, 0.3, false}, Case{3, 0.5, true}}) {
    // Each case resets the system first, so no model or patch from the previous case remains.
    ResetSystem(true);
    MakePatchList(3);
    gScanPatches[0].polyData = CloudOf(LinePoints(2, 0, 1));
    gScanPatches[1].polyData = CloudOf(zigzag);
    gScanPatches[2].polyData = CloudOf(LinePoints(50, 0, 1, 5));
    MergePatchPointsIntoModel();
    const double before = spread();
    SmoothPatchClouds(2, c.neighbours, c.weight);
    // 2 + 100 + 50 points: smoothing moves points but never changes the count.
    EXPECT_EQ(gVertexCount, 150);
    if (c.moves)
      EXPECT_LT(spread(), before * 0.8);
    else
      EXPECT_DOUBLE_EQ(spread(), before);
    EXPECT_FLOAT_EQ(gVertices[1].y, static_cast<float>(PatchPoints(1)->GetPoint(1)[1]));
  }
}

TEST_F(PatchList, SmoothingLeavesAMeshModelAlone) {
  MakePatchList(1);
  gScanPatches[0].polyData = CloudOf(LinePoints(10, 0, 1));
  gVertexCount = 3;
  // With a triangle present the model is a mesh, which smoothing refuses, leaving the model as it
  // was.
  gTriangleCount = 1;
  gVertices = NewModelArray<Float3>(3);
  gTriangles = NewModelArray<Int3>(1);
  EXPECT_FALSE(SmoothPatchClouds(1, 3, 1.0));
  EXPECT_EQ(gVertexCount, 3);
}

TEST_F(PatchList, AppendPatchesWithoutCountTakesTheFirstPatch) {
  MakePatchList(2);
  SetPatchMeshInput(gScanPatches[0], MakeEllipsoid(10));
  SetPatchMeshInput(gScanPatches[1], MakeEllipsoid(12));
  const vtkIdType first = PatchMesh(0)->GetNumberOfPoints();
  // A count of 0 yields patch 0's mesh alone; a count of 2 yields the points of both meshes.
  EXPECT_EQ(AppendPatches(0)->GetNumberOfPoints(), first);
  EXPECT_EQ(AppendPatches(2)->GetNumberOfPoints(), first + PatchMesh(1)->GetNumberOfPoints());
}

}  // namespace

namespace {

TEST_F(PatchList, BatchTriangulationWorksInEachPatchsOwnFrame) {
  // A flat grid in its own frame, stood upright by its transform: a 2D triangulation in the
  // model frame would see it edge-on, in its own frame it is a full grid.
  std::vector<Float3> grid;
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c) grid.push_back(Float3{0.1f * c, 0.1f * r, 0.0f});
  MakePatchList(2);
  for (int i = 0; i < 2; ++i) {
    gScanPatches[i].transform->Translate(i, 0, 0);
    gScanPatches[i].transform->RotateX(90);
    auto own = CloudOf(grid);
    // The patch keeps its points in the model frame, the grid moved by its own transform; the
    // triangulation has to undo that transform to see a flat grid.
    gScanPatches[i].polyData = Moved(own, gScanPatches[i].transform);
  }
  ASSERT_TRUE(TriangulatePatches2D(3, 0.0f, 0.0f, 0, 0, 0, 0, 0));
  EXPECT_EQ(gPatchCount, 2);
  // 36 points in each of the 2 patches.
  EXPECT_EQ(gVertexCount, 72);
  // A 6 × 6 grid has 5 × 5 cells of 2 triangles each, 50 per patch.
  EXPECT_EQ(gTriangleCount, 2 * 50);
  // The meshes stand where their points stand: y stays 0, z spans the grid.
  EXPECT_NEAR(gBoundingBoxMax.y - gBoundingBoxMin.y, 0.0f, 1e-5f);
  // Turning 90° about x sends the grid's y to z, so y stays 0 and z spans 5 × 0.1 = 0.5.
  EXPECT_NEAR(gBoundingBoxMax.z - gBoundingBoxMin.z, 0.5f, 1e-5f);
}

TEST_F(PatchList, BatchTriangulationNeedsPointsInTheFirstPatch) {
  MakePatchList(2);
  // Patch 0 stays without points; points in patch 1 alone are not enough, and the model stays
  // empty.
  gScanPatches[1].polyData = CloudOf(LinePoints(10, 0, 1));
  EXPECT_FALSE(TriangulatePatches2D(3, 0.0f, 0.0f, 0, 0, 0, 0, 0));
  EXPECT_EQ(gVertexCount, 0);
}

}  // namespace
