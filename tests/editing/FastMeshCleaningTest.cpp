/*
 * Checks fast mesh cleaning, which marks triangles by a face-orientation limit, an edge-angle
 * limit and a minimum count of triangle corners on their three vertices. Mark runs the marker on
 * the model globals filled by LoadIntoModel. The other tests check CleanModelFast and
 * FastCleanScannedMesh, which remove exactly what the marker selects, and their results on an
 * empty model and on scan patches. Each test loads its own mesh into the shared globals. The patch
 * test must release its patch list so later tests start without patches.
 */
#include <gtest/gtest.h>

#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <vector>

#include "app/model/Normals.h"
#include "app/model/ScanPatch.h"
#include "app/model/VtkConversions.h"
#include "editing/FastMeshCleaning.h"
#include "editing/TriangleRemoval.h"
#include "scan/ScanGrid.h"
#include "scan/ScanState.h"
#include "scan/ScanTriangulation.h"
#include "tests/editing/EditingFixtures.h"

namespace {

using FastMeshCleaning = ModelTest;

// A regular grid facing the z-axis with one isolated triangle beside it.
MeshData GridAndIsland() {
  // Unit-spaced 6 x 6 grid; the island sits at x = 20 and shares no vertex with it, so each island
  // corner has a valence of 1 and the three sum to 3.
  MeshData m = MakeGrid(6, 6, 1.0f);
  const int base = static_cast<int>(m.vertices.size());
  m.vertices.push_back({20, 0, 0});
  m.vertices.push_back({21, 0, 0});
  m.vertices.push_back({20, 1, 0});
  m.triangles.push_back({base, base + 1, base + 2});
  return m;
}

// Both angles pass through CosineLimit before the call, so callers give angles and the marker
// receives cosine limits.
std::vector<int> Mark(float alpha, float edge, int neighbours) {
  return MarkTrianglesForCleaning(gVertices, gTriangles, gFaceNormals, gVertexCount, gTriangleCount,
                                  CosineLimit(alpha), CosineLimit(edge), neighbours);
}

// Linear search, enough for these small id lists.
bool Contains(const std::vector<int>& ids, int t) { return std::find(ids.begin(), ids.end(), t) != ids.end(); }

}  // namespace

TEST_F(FastMeshCleaning, TheCleaningTestCases) {
  LoadIntoModel(GridAndIsland());
  // The island was appended last, so it is the final triangle.
  const int island = gTriangleCount - 1;
  // An inner triangle of the grid: corners shared by 6 triangle corners each (18 in all).
  int inner = -1;
  // A corner's valence is the number of triangles that use it; a triangle's score is the sum over
  // its three corners.
  const std::vector<int> valence = CountVertexTriangles(gTriangles, gVertexCount, gTriangleCount);
  // The loop stops at the first match and never reaches the island, so inner is a grid triangle.
  for (int t = 0; t < island && inner < 0; ++t)
    if (valence[gTriangles[t].v0] + valence[gTriangles[t].v1] + valence[gTriangles[t].v2] == 18) inner = t;
  // Without a match, inner stays -1 and every row would silently check a missing id.
  ASSERT_GE(inner, 0);

  struct Row {
    float alpha, edge;
    int neighbours;
    bool islandGoes, innerGoes;
    int removed;  // -1: not checked
  };
  // Row 1: a limit of 11 removes the island (sum 3 < 11) and keeps the inner triangle (18 >= 11).
  const Row rows[] = {
      {80, 10, 11, true, false, -1},
      {80, 10, 0, false, false, 0},          // Neighbors 0: no valence test
      {90, 0, 0, false, false, 0},           // Alpha 90 keeps every orientation
      {0, 0, 0, true, true, gTriangleCount},  // Alpha 0 removes everything
      {80, 90, 0, true, true, gTriangleCount},  // Edge angle 90 removes everything
  };
  for (const Row& r : rows) {
    const std::vector<int> ids = Mark(r.alpha, r.edge, r.neighbours);
    EXPECT_EQ(Contains(ids, island), r.islandGoes) << r.alpha << " " << r.edge << " " << r.neighbours;
    EXPECT_EQ(Contains(ids, inner), r.innerGoes) << r.alpha << " " << r.edge << " " << r.neighbours;
    // The count includes the island, so the last two rows expect every triangle to be marked.
    if (r.removed >= 0) { EXPECT_EQ(static_cast<int>(ids.size()), r.removed); }
    // Marked ids must come back in ascending order.
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  }
}

TEST_F(FastMeshCleaning, ModelCommandRemovesAndCountsWithoutThePickCounter) {
  LoadIntoModel(GridAndIsland());
  const int before = gTriangleCount;
  // The return value is the number of triangles selected; the model must shrink by exactly that
  // and record it in gFilteredTriangleCount.
  const int selected = CleanModelFast(80, 10, 11);
  EXPECT_GT(selected, 0);
  EXPECT_EQ(gTriangleCount, before - selected);
  EXPECT_EQ(gFilteredTriangleCount, selected);
  ExpectValidModel();
}

TEST_F(FastMeshCleaning, ScannerLimitsOnTheLiveMesh) {
  // A dense grid facing the camera, one triangle standing edge-on and one sliver, all in the scan arrays.
  MeshData m = MakeGrid(8, 8, 1.0f);
  const int base = static_cast<int>(m.vertices.size());
  m.vertices.push_back({3, 3, 0});
  m.vertices.push_back({4, 3, 0});
  m.vertices.push_back({3, 3, 1});   // edge-on: normal perpendicular to z
  m.vertices.push_back({1.5f, 1.05f, 0});
  m.triangles.push_back({base, base + 1, base + 2});
  // Vertices 9 and 10 are interior grid corners, while base + 3 has a valence of 1, which drags
  // the score below the limit.
  m.triangles.push_back({9, 10, base + 3});  // a sliver on two inner grid corners: only its corner fails
  gScanVertexCount = static_cast<int>(m.vertices.size());
  gScanTriangleCount = static_cast<int>(m.triangles.size());
  // The scan arrays are allocated at exactly the mesh size, so the cleaning must work within them.
  gScanVertices = NewModelArray<Float3>(gScanVertexCount);
  gScanTriangles = NewModelArray<Int3>(gScanTriangleCount);
  std::copy(m.vertices.begin(), m.vertices.end(), gScanVertices);
  std::copy(m.triangles.begin(), m.triangles.end(), gScanTriangles);
  // The marker's result on the same arrays gives the expected removal set before
  // FastCleanScannedMesh changes them.
  const std::vector<int> ids = MarkTrianglesForCleaningByGeometry(
      gScanVertices, gScanTriangles, gScanVertexCount, gScanTriangleCount, kScanCleanCosAlpha, gFastFilterCosine,
      kScanCleanMinShared);
  const int removed = FastCleanScannedMesh(nullptr, kScanCleanCosAlpha, gFastFilterCosine);
  EXPECT_EQ(removed, static_cast<int>(ids.size()));
  EXPECT_EQ(gScanTriangleCount, static_cast<int>(m.triangles.size()) - removed);
  EXPECT_EQ(gScanVertexCount, static_cast<int>(m.vertices.size()));  // the points stay
  // gScanTriangleCount + removed is the original count, so these are the two appended triangles,
  // the edge-on one and the sliver.
  EXPECT_TRUE(Contains(ids, gScanTriangleCount + removed - 2));
  EXPECT_TRUE(Contains(ids, gScanTriangleCount + removed - 1));
  // Every remaining triangle passes: its corners carry at least 15 corners in all.
  const std::vector<int> valence = CountVertexTriangles(m.triangles.data(), base + 4, static_cast<int>(m.triangles.size()));
  for (int t = 0; t < gScanTriangleCount; ++t) {
    const Int3& c = gScanTriangles[t];
    EXPECT_GE(valence[c.v0] + valence[c.v1] + valence[c.v2], kScanCleanMinShared) << t;
  }
}

TEST_F(FastMeshCleaning, NoMeshNoChange) {
  // With nothing loaded, both commands report 0 removals.
  EXPECT_EQ(FastCleanScannedMesh(nullptr, kScanCleanCosAlpha, gFastFilterCosine), 0);
  EXPECT_EQ(CleanModelFast(80, 10, 11), 0);
}

TEST_F(FastMeshCleaning, PatchesAreCleanedAndMergedIntoArraysOfTheirOwnSize) {
  // The model is a single triangle; the two patches together are far larger than its arrays.
  MeshData tiny;
  tiny.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  tiny.triangles = {{0, 1, 2}};
  LoadIntoModel(tiny);
  gScanPatches = new ScanPatch[2];
  gPatchCount = 2;
  int points = 0;
  for (int p = 0; p < 2; ++p) {
    MeshData grid = GridAndIsland();
    // Patch 1 is shifted 40 along x so the two copies do not overlap.
    for (Float3& v : grid.vertices) v.x += 40.0f * p;
    vtkSmartPointer<vtkPolyData> data;
    ASSERT_TRUE(ConvertArraysToPolyData(grid.vertices.data(), grid.triangles.data(), nullptr,
                                        static_cast<int>(grid.vertices.size()), static_cast<int>(grid.triangles.size()),
                                        data));
    gScanPatches[p].polyData = data;
    gScanPatches[p].normals->SetInputData(data);
    gScanPatches[p].normals->Update();
    points += static_cast<int>(grid.vertices.size());
  }
  // The model's arrays hold one triangle, so the merged result must get arrays sized for both
  // patches.
  const int selected = CleanModelFast(80, 10, 11);
  EXPECT_GE(selected, 2);  // at least both islands
  EXPECT_EQ(gFilteredTriangleCount, selected);
  EXPECT_GT(gTriangleCount, 1);
  // The bound sums only patch points, so the three model vertices cannot all remain alongside both
  // patches.
  EXPECT_LE(gVertexCount, points);
  ExpectValidModel();
  // Each patch keeps its own cleaned polydata; this assumes the selection splits evenly between
  // the two identical patches.
  for (int p = 0; p < 2; ++p)
    EXPECT_EQ(gScanPatches[p].normals->GetOutput()->GetNumberOfPolys(),
              static_cast<vtkIdType>(GridAndIsland().triangles.size()) -
                  static_cast<vtkIdType>(selected / 2));
  // Freeing the patches and zeroing the count stops later tests from seeing them.
  ReleasePatchList();
  gPatchCount = 0;
}
