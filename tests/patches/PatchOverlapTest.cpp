/*
 * Checks how overlapping points of two sets are removed or merged: first the worker functions on
 * raw arrays, then the model split into a base part and an appended part, then the merging of
 * whole patch clouds into the model. A point of A with exactly one partner in B within the radius
 * is dropped from A; when averaging, the partner is removed and their midpoint goes at the end of
 * B. A point with two partners is dropped with no midpoint in either mode. RunWorker sizes the
 * buffers the workers fill and cuts the results down to the counts they report.
 */
#include <gtest/gtest.h>
#include <vtkPolyData.h>

#include <cmath>
#include <vector>

#include "app/model/ObjectColors.h"
#include "app/model/ScanPatch.h"
#include "processing/PatchOverlap.h"
#include "processing/PatchTools.h"
#include "tests/patches/PatchFixtures.h"
#include "tests/support/UiRecorder.h"

namespace {

using Overlap = PatchTest;

struct WorkerResult {
  std::vector<Float3> keptA, b;
};

// a and b are taken by value because the workers write into b.
WorkerResult RunWorker(bool average, double radius, std::vector<Float3> a, std::vector<Float3> b) {
  WorkerResult r;
  const int countA = static_cast<int>(a.size()), countB = static_cast<int>(b.size());
  // out gets one slot more than A has points; the kept A points are written there.
  std::vector<Float3> out(a.size() + 1);
  // B grows by A's size so that every A point could append a midpoint.
  b.resize(a.size() + b.size());
  // newB starts at B's count and only the merge updates it, so the removing path reports B as it
  // was.
  int keptA = 0, newB = countB;
  if (average)
    EXPECT_TRUE(MergeOverlappingPoints(radius, a.data(), b.data(), countA, countB, out.data(), &keptA, &newB));
  else
    EXPECT_TRUE(RemoveOverlappingPoints(radius, a.data(), b.data(), countA, countB, out.data(), &keptA));
  r.keptA.assign(out.begin(), out.begin() + keptA);
  r.b.assign(b.begin(), b.begin() + newB);
  return r;
}

TEST_F(Overlap, WorkerCases) {
  const std::vector<Float3> B = {{0, 0, 0}, {1, 0, 0}, {1.2f, 0, 0}};
  struct Case {
    const char* name;
    bool average;
    double radius;
    std::vector<Float3> a;
    size_t keptA, countB;
  };
  // With radius 0 only (0, 0, 0) coincides with a B point; the point 0.001 away stays. At 1.1 with
  // radius 0.3 both 1 and 1.2 are in range, so the point is dropped and B keeps its 3 points.
  const Case cases[] = {
      {"radius 0 removes only a coincident point", false, 0.0, {{0, 0, 0}, {0.001f, 0, 0}}, 1, 3},
      {"radius 0 merges only a coincident point", true, 0.0, {{0, 0, 0}, {0.001f, 0, 0}}, 1, 3},
      {"two neighbours: dropped when removing", false, 0.3, {{1.1f, 0, 0}}, 0, 3},
      {"two neighbours: dropped when averaging, nothing made", true, 0.3, {{1.1f, 0, 0}}, 0, 3},
      {"far points stay", true, 0.1, {{5, 0, 0}, {6, 0, 0}}, 2, 3},
  };
  for (const Case& c : cases) {
    const WorkerResult r = RunWorker(c.average, c.radius, c.a, B);
    EXPECT_EQ(r.keptA.size(), c.keptA) << c.name;
    EXPECT_EQ(r.b.size(), c.countB) << c.name;
  }
}

TEST_F(Overlap, OnePairBecomesItsMidpointAtTheEndOfB) {
  // (0.2, 0, 0) lies 0.2 from B's (0, 0, 0): that partner is removed and the midpoint 0.1 follows
  // 5 in B, while (9, 9, 9) has no partner and stays in A.
  const WorkerResult r = RunWorker(true, 0.5, {{0.2f, 0, 0}, {9, 9, 9}}, {{0, 0, 0}, {5, 0, 0}});
  ASSERT_EQ(r.keptA.size(), 1u);
  EXPECT_EQ(r.keptA[0].x, 9.0f);
  ASSERT_EQ(r.b.size(), 2u);
  EXPECT_EQ(r.b[0].x, 5.0f);
  EXPECT_FLOAT_EQ(r.b[1].x, 0.1f);
}

TEST_F(Overlap, OnePartnerOfSeveralPointsIsRemovedOnce) {
  // Both A points pair with (0, 0, 0): it is removed once, and the midpoints 0.1 and -0.1 follow 5
  // in B.
  const WorkerResult r = RunWorker(true, 0.5, {{0.2f, 0, 0}, {-0.2f, 0, 0}}, {{0, 0, 0}, {5, 0, 0}});
  EXPECT_TRUE(r.keptA.empty());
  ASSERT_EQ(r.b.size(), 3u);
  EXPECT_EQ(r.b[0].x, 5.0f);
  EXPECT_FLOAT_EQ(r.b[1].x, 0.1f);
  EXPECT_FLOAT_EQ(r.b[2].x, -0.1f);
}

// gBaseVertexCount marks where the appended part begins in gVertices.
void MakeTwoPartModel(const std::vector<Float3>& base, const std::vector<Float3>& appended) {
  gVertexCount = static_cast<int>(base.size() + appended.size());
  gBaseVertexCount = static_cast<int>(base.size());
  gVertices = NewModelArray<Float3>(gVertexCount);
  std::copy(base.begin(), base.end(), gVertices);
  std::copy(appended.begin(), appended.end(), gVertices + base.size());
}

TEST_F(Overlap, ModelPartsTheSmallerPartBecomesTheBase) {
  // The appended part (2 points) is smaller: it loses its point near the base part.
  MakeTwoPartModel(LinePoints(5, 0, 1), {{2.05f, 0, 0}, {10, 0, 0}});
  // Averaging is on, as the midpoint checked below shows.
  ASSERT_TRUE(ResolveOverlapBetweenParts(0.1, true));
  // The smaller part's surviving point, 10, becomes the whole new base, at index 0.
  EXPECT_EQ(gBaseVertexCount, 1);
  // 1 base point, then 0, 1, 3 and 4 with the midpoint 2.025 appended after them, 6 points.
  EXPECT_EQ(gVertexCount, 6);
  EXPECT_EQ(gVertices[0].x, 10.0f);
  EXPECT_FLOAT_EQ(gVertices[5].x, 2.025f);  // the midpoint at the end of the larger part
}

TEST_F(Overlap, ModelWithoutAppendedPartEndsWithAnEmptyBase) {
  // With an empty appended part, the empty part is the smaller one and becomes the base; nothing
  // overlaps.
  MakeTwoPartModel(LinePoints(4, 0, 1), {});
  ASSERT_TRUE(ResolveOverlapBetweenParts(0.5, false));
  EXPECT_EQ(gBaseVertexCount, 0);
  EXPECT_EQ(gVertexCount, 4);
}

TEST_F(Overlap, MeshModelsAreRefused) {
  MakeTwoPartModel(LinePoints(3, 0, 1), {{0, 0, 0}});
  // One triangle makes the model a mesh, which is refused with an information message and the
  // points left unchanged.
  gTriangleCount = 1;
  gTriangles = NewModelArray<Int3>(1);
  gTriangles[0] = Int3{0, 1, 2};
  EXPECT_FALSE(ResolveOverlapBetweenParts(0.5, false));
  EXPECT_EQ(gVertexCount, 4);
  EXPECT_TRUE(Ui().HasMessage("Information", "point clouds only"));
}

TEST_F(Overlap, MergedCloudColoursFollowTheirPoints) {
  if (!gObjectPalette) gObjectPalette = CreateObjectPalette();
  MakePatchList(2);
  // Patch 1 is the smaller: the union lists its points first.
  gScanPatches[0].polyData = CloudOf(LinePoints(20, 0, 1, 0));
  gScanPatches[1].polyData = CloudOf(LinePoints(12, 0, 1, 10));
  // Lines at y 0 and y 10 are far apart, so nothing merges: all 32 points count as base, with no
  // triangles.
  ASSERT_TRUE(MergePatchClouds(0.5, true));
  ASSERT_EQ(gVertexCount, 32);
  EXPECT_EQ(gTriangleCount, 0);
  EXPECT_EQ(gBaseVertexCount, 32);
  EXPECT_EQ(gPatchCount, 2);
  for (int i = 0; i < gVertexCount; ++i) {
    // y tells the patch apart: points at y 10 come from patch 1.
    const int patch = gVertices[i].y > 5 ? 1 : 0;
    EXPECT_EQ(gVertexColors[i].r, gObjectPalette[patch].r) << i;
    EXPECT_EQ(gVertexColors[i].g, gObjectPalette[patch].g) << i;
  }
  // The first vertex lies at y 10, from the smaller patch 1.
  EXPECT_EQ(gVertices[0].y, 10.0f);
}

TEST_F(Overlap, MergedCloudsReplaceClosePairsByMidpoints) {
  MakePatchList(3);
  gScanPatches[0].polyData = CloudOf(LinePoints(10, 0, 1));
  // 9.1 is 0.1 from 9, within 0.2: the pair gives the midpoint 9.05, so 25 points become 24.
  gScanPatches[1].polyData = CloudOf(LinePoints(10, 9.1f, 1));  // first point 0.1 from patch 0's last
  gScanPatches[2].polyData = CloudOf(LinePoints(5, 100, 1));
  ASSERT_TRUE(MergePatchClouds(0.2, true));
  EXPECT_EQ(gVertexCount, 24);
  bool midpoint = false;
  for (int i = 0; i < gVertexCount; ++i)
    if (std::abs(gVertices[i].x - 9.05f) < 1e-5f) midpoint = true;
  EXPECT_TRUE(midpoint);
}

}  // namespace

namespace {

// Ten rows at spacing 0.04, starting at x0.
std::vector<Float3> Grid(float x0, int columns) {
  std::vector<Float3> points;
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < columns; ++c) points.push_back(Float3{x0 + 0.04f * c, 0.04f * r, 0.0f});
  return points;
}

// Patch 0's columns run from x 0 to 0.36; patch 1's at 0.26, 0.30 and 0.34 lie 0.02 from two patch
// 0 columns each, so all 30 are dropped and 100 remain.
TEST_F(Overlap, InterleavedGridsDropThePointsBetweenTwoNeighbours) {
  // Patch 1's columns lie halfway between patch 0's over three columns: each of those
  // points has two neighbours within 0.03 and is dropped, in both modes.
  for (bool average : {true, false}) {
    MakePatchList(2);
    gScanPatches[0].polyData = CloudOf(Grid(0.0f, 10));
    gScanPatches[1].polyData = CloudOf(Grid(0.26f, 3));
    ASSERT_TRUE(MergePatchClouds(0.03, average));
    EXPECT_EQ(gVertexCount, 100) << average;
    for (int i = 0; i < gVertexCount; ++i) {
      // Every remaining x must be a multiple of 0.04, a patch 0 column.
      const float column = gVertices[i].x / 0.04f;
      EXPECT_NEAR(column, std::round(column), 1e-3f) << i;
    }
  }
}

}  // namespace
