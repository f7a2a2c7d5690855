/*
 * Tests the removal of duplicate vertices and repeated triangles on the global model, and the
 * helpers the removal uses. Model tests fill every companion array with values derived from
 * positions or corners. After a merge these values must still sit beside the right vertex or
 * triangle. The tests also check the base counts, the removed counts and the stale flags of the
 * adjacency tables. Standalone tests drive MergeDuplicatePoints, the in-place compactions, the
 * tolerance-based point dedupe (against a quadratic scan), GetOppositeVertex, the edge searches
 * and the reindexing of triangles onto unique points.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "app/model/Adjacency.h"
#include "app/model/Normals.h"
#include "editing/DuplicateRemoval.h"
#include "editing/MeshIndexHelpers.h"
#include "processing/MergeDuplicatePoints.h"
#include "tests/geometry/GeometryFixtures.h"
#include "app/model/RenderFlags.h"

namespace {

using DuplicateVertices = ModelTest;

// The mean of the triangle's three corner positions.
Float3 Centroid(int t) {
  const Float3 &a = gVertices[gTriangles[t].v0], &b = gVertices[gTriangles[t].v1], &c = gVertices[gTriangles[t].v2];
  return Float3{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
}

// Every per-vertex array holds a value made from the vertex position; every per-triangle one from the
// triangle's corners. After the merge they must still match.
void FillCompanionArrays() {
  const int n = gVertexCount;
  gTexCoords = NewModelArray<Float2>(n);
  gGeneratedTexCoords = NewModelArray<Float3>(n);
  gOffsetVertices = NewModelArray<Float3>(n);
  // Normal-line arrays hold two points per element, a start and an end, so they are sized 2n and
  // indexed 2v and 2v+1.
  gVertexNormalLines = NewModelArray<Float3>(2LL * n);
  gFaceNormalLines = NewModelArray<Float3>(2LL * gTriangleCount);
  AllocateColorArray();
  for (int v = 0; v < n; ++v) {
    const Float3& p = gVertices[v];
    gTexCoords[v] = Float2{p.x, p.y};
    gGeneratedTexCoords[v] = Float3{p.y, p.z, p.x};
    gOffsetVertices[v] = Float3{p.x, p.y, p.z + 1};
    gVertexNormalLines[2 * v] = p;
    gVertexNormalLines[2 * v + 1] = Float3{p.x, p.y, p.z + 2};
    gVertexColors[v] = ColorRGBA{p.x, p.y, p.z, 0.5f};
  }
  for (int t = 0; t < gTriangleCount; ++t) {
    gFaceNormalLines[2 * t] = Centroid(t);
    // The end point records the triangle's original index, so a test can see where an entry moved.
    gFaceNormalLines[2 * t + 1] = Float3{float(t), 0, 0};
  }
}

void ExpectCompanionArraysAligned() {
  for (int v = 0; v < gVertexCount; ++v) {
    const Float3& p = gVertices[v];
    EXPECT_EQ(gTexCoords[v].u, p.x) << v;
    EXPECT_EQ(gTexCoords[v].v, p.y) << v;
    EXPECT_TRUE(SamePosition(gGeneratedTexCoords[v], Float3{p.y, p.z, p.x})) << v;
    EXPECT_TRUE(SamePosition(gVertexNormalLines[2 * v], p)) << v;
    EXPECT_EQ(gVertexNormalLines[2 * v + 1].z, p.z + 2) << v;
    EXPECT_EQ(gVertexColors[v].g, p.y) << v;
    EXPECT_EQ(gVertexColors[v].a, 0.5f) << v;
  }
  // Face-normal line starts are checked against the triangle's current centroid, within 1e-6.
  for (int t = 0; t < gTriangleCount; ++t) EXPECT_TRUE(SamePosition(gFaceNormalLines[2 * t], Centroid(t), 1e-6f)) << t;
}

TEST_F(DuplicateVertices, SoupMergeKeepsEveryPerVertexArrayAligned) {
  // The 4x3 grid has 12 distinct positions and 12 triangles.
  MeshData soup = MakeSoup(MakeGrid(4, 3, 1.0f));
  // A triangle whose corners coincide after the merge, and an unused vertex: both go.
  soup.vertices.push_back(soup.vertices[0]);
  soup.vertices.push_back(soup.vertices[1]);
  soup.vertices.push_back(soup.vertices[0]);
  const int n = static_cast<int>(soup.vertices.size());
  // The inserted triangle's corners copy vertices 0, 1, 0, so two of them merge and it collapses;
  // it sits at index 2.
  soup.triangles.insert(soup.triangles.begin() + 2, Int3{n - 3, n - 2, n - 1});
  soup.vertices.push_back(Float3{50, 50, 50});
  LoadIntoModel(soup);
  FillCompanionArrays();
  // Cleared first so the test can see the merge set them.
  gVertexAdjacencyStale = gTriangleNeighboursStale = 0;
  const int oldVertexCount = gVertexCount;

  RemoveDuplicateVertices();
  EXPECT_EQ(gVertexCount, 12);
  EXPECT_EQ(gTriangleCount, 12);
  EXPECT_EQ(gRemovedVertexCount, oldVertexCount - 12);
  EXPECT_EQ(gVertexAdjacencyStale, 1);
  EXPECT_EQ(gTriangleNeighboursStale, 1);
  ExpectCompanionArraysAligned();
  // The face-normal lines kept their own triangles' entries (the collapsed triangle 2 is gone).
  EXPECT_EQ(gFaceNormalLines[2 * 2 + 1].x, 3.0f);
  // The offset surface stays over its own vertices (the buffer refresh may lay it back onto the model).
  for (int v = 0; v < gVertexCount; ++v) {
    EXPECT_EQ(gOffsetVertices[v].x, gVertices[v].x);
    EXPECT_EQ(gOffsetVertices[v].y, gVertices[v].y);
  }
  // The grid lies flat and each face normal is expected to point along +z after the merge.
  for (int t = 0; t < gTriangleCount; ++t) EXPECT_GT(gFaceNormals[t].z, 0.99f);
}

TEST_F(DuplicateVertices, BaseCountsFollowTheMerge) {
  // Base part: a soup of two triangles; the appended part repeats one of them.
  MeshData m = MakeSoup(MakeGrid(2, 2, 1.0f));
  m.vertices.push_back(m.vertices[0]);
  m.vertices.push_back(m.vertices[1]);
  m.vertices.push_back(Float3{5, 5, 0});
  m.triangles.push_back(Int3{6, 7, 8});
  LoadIntoModel(m);
  // The first six vertices and two triangles form the base part; the appended triangle repeats two
  // base positions and adds (5,5,0).
  gBaseVertexCount = 6;
  gBaseTriangleCount = 2;
  RemoveDuplicateVertices();
  EXPECT_EQ(gVertexCount, 5);
  // Merging also shrinks the base count to its distinct positions, and the new vertex lands right
  // after them at index 4.
  EXPECT_EQ(gBaseVertexCount, 4);   // the base part's four distinct corners
  EXPECT_EQ(gBaseTriangleCount, 2);
  EXPECT_TRUE(SamePosition(gVertices[4], Float3{5, 5, 0}));
}

TEST_F(DuplicateVertices, PointSetKeepsEachPointsOwnColour) {
  gVertexCount = 4;
  gTriangleCount = 0;
  AllocateModelArrays();
  AllocateColorArray();
  // Points 0 and 2 coincide.
  const Float3 p[4] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {2, 0, 0}};
  for (int v = 0; v < 4; ++v) {
    gVertices[v] = p[v];
    gVertexNormals[v] = Float3{0, 0, float(v)};
    gVertexColors[v] = ColorRGBA{0.25f * v, 0, 0, 1};
  }
  RemoveDuplicateVertices();
  ASSERT_EQ(gVertexCount, 3);
  EXPECT_EQ(gVertexColors[0].r, 0.0f);
  EXPECT_EQ(gVertexColors[1].r, 0.25f);
  // The third kept point is the original point 3, with red 0.75 and its own normal.
  EXPECT_EQ(gVertexColors[2].r, 0.75f);
  EXPECT_EQ(gVertexNormals[2].z, 3.0f);  // a cloud's normals travel with their points
  EXPECT_EQ(gRemovedVertexCount, 1);
}

TEST_F(DuplicateVertices, NothingMergedLeavesTheTablesValid) {
  LoadIntoModel(MakeIcosphere(1, 1.0f));
  const Float3 first = gVertices[5];
  gVertexAdjacencyStale = gTriangleNeighboursStale = 0;
  RemoveDuplicateVertices();
  // A level-1 icosphere has 42 distinct vertices, so nothing merges, positions stay put and the
  // stale flags stay 0.
  EXPECT_EQ(gVertexCount, 42);
  EXPECT_EQ(gRemovedVertexCount, 0);
  EXPECT_TRUE(SamePosition(gVertices[5], first));
  EXPECT_EQ(gVertexAdjacencyStale, 0);
  EXPECT_EQ(gTriangleNeighboursStale, 0);
}

TEST(MergeDuplicatePoints, RefusesWhatCannotBeMerged) {
  Float3 one[1] = {{1, 2, 3}};
  int count = 1;
  // Refused (return 0): a single vertex, no vertices, a triangle whose three corners merge into
  // one, and a corner index past the vertex count.
  EXPECT_EQ(MergeDuplicatePoints(one, nullptr, nullptr, 1, 0, one, nullptr, nullptr, &count, nullptr), 0);
  EXPECT_EQ(MergeDuplicatePoints(one, nullptr, nullptr, 0, 0, one, nullptr, nullptr, &count, nullptr), 0);
  Float3 same[3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  Int3 collapsed[1] = {{0, 1, 2}};
  int triangles = 1;
  EXPECT_EQ(MergeDuplicatePoints(same, nullptr, collapsed, 3, 1, same, nullptr, collapsed, &count, &triangles), 0);
  Float3 three[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  Int3 broken[1] = {{0, 1, 3}};  // names a vertex that does not exist
  EXPECT_EQ(MergeDuplicatePoints(three, nullptr, broken, 3, 1, three, nullptr, broken, &count, &triangles), 0);
  // A refusal leaves the output counts as they were.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(triangles, 1);
}

TEST(MergeDuplicatePoints, IntoSeparateArrays) {
  const Float3 in[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}};
  const Int3 tris[2] = {{0, 1, 2}, {2, 3, 0}};
  Float3 out[4];
  Int3 outTris[2];
  int v = 0, t = 0;
  MergeSources sources;
  // Vertex 3 repeats vertex 1, so 3 vertices remain and triangle (2,3,0) becomes (2,1,0). The
  // sources record, for each output vertex and triangle, its input index.
  ASSERT_EQ(MergeDuplicatePoints(in, nullptr, tris, 4, 2, out, nullptr, outTris, &v, &t, &sources), 1);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(t, 2);
  EXPECT_EQ(outTris[1].v1, 1);
  EXPECT_EQ(sources.vertexSources, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(sources.triangleSources, (std::vector<int>{0, 1}));
}

TEST(MergeDuplicatePoints, NanPointsStaySeparate) {
  const float nan = std::nanf("");
  Float3 p[3] = {{nan, 0, 0}, {nan, 0, 0}, {0, 0, 0}};
  int count = 0;
  // The test expects each NaN point kept on its own.
  ASSERT_EQ(MergeDuplicatePoints(p, nullptr, nullptr, 3, 0, p, nullptr, nullptr, &count, nullptr), 1);
  EXPECT_EQ(count, 3);
}

// ---- duplicate triangles ------------------------------------------------------------------

using DuplicateTriangles = ModelTest;

TEST_F(DuplicateTriangles, OnlyExactRepeatsGo) {
  MeshData m;
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // Of the five triangles, only the two later exact copies of (0,1,2) are repeats; the rotation
  // (1,2,0) and the reversal (2,1,0) stay.
  m.triangles = {{0, 1, 2}, {1, 2, 0}, {0, 1, 2}, {2, 1, 0}, {0, 1, 2}};
  LoadIntoModel(m);
  gFaceNormalLines = NewModelArray<Float3>(2LL * gTriangleCount);
  for (int t = 0; t < gTriangleCount; ++t) gFaceNormalLines[2 * t + 1].x = float(t);
  gVertexAdjacencyStale = gTriangleNeighboursStale = 0;
  RemoveDuplicateTriangles();
  EXPECT_EQ(gTriangleCount, 3);
  EXPECT_EQ(gRemovedTriangleCount, 2);
  EXPECT_EQ(gTriangles[1].v0, 1);
  EXPECT_EQ(gTriangles[2].v0, 2);
  // Slot 2 now holds the old triangle 3's face-normal line, showing the per-triangle array moved
  // with it.
  EXPECT_EQ(gFaceNormalLines[2 * 2 + 1].x, 3.0f);
  // The kept (2,1,0) winds the other way in the z=0 plane, so its normal faces -z.
  EXPECT_EQ(gFaceNormals[2].z, -1.0f);
  EXPECT_EQ(gVertexAdjacencyStale, 1);
  EXPECT_EQ(gTriangleNeighboursStale, 1);
}

TEST_F(DuplicateTriangles, ModelWithoutRepeatsIsUntouched) {
  LoadIntoModel(MakeTetrahedron());
  // Left as it was, because with no repeats nothing is recomputed.
  gFaceNormals[0] = Float3{7, 7, 7};  // would be recomputed by a removal
  gRemovedTriangleCount = 5;
  RemoveDuplicateTriangles();
  EXPECT_EQ(gTriangleCount, 4);
  EXPECT_EQ(gFaceNormals[0].x, 7.0f);
  EXPECT_EQ(gRemovedTriangleCount, 5);
}

// Nothing has changed when the work copy cannot be made: the command is refused and the model kept.
TEST_F(DuplicateTriangles, FailedWorkCopyRefusesTheCommandAndKeepsTheModel) {
  LoadIntoModel(MakeTetrahedron());
  const std::vector<Int3> before(gTriangles, gTriangles + gTriangleCount);
  // The very first allocation fails; the command must report #1 without throwing.
  gFailAllocationAfter = 0;
  EXPECT_NO_THROW(RemoveDuplicateTriangles());
  EXPECT_TRUE(Ui().HasMessage("Memory Allocation Error - #1"));
  ASSERT_EQ(gTriangleCount, 4);
  for (int t = 0; t < 4; ++t)
    EXPECT_TRUE(gTriangles[t].v0 == before[t].v0 && gTriangles[t].v1 == before[t].v1 && gTriangles[t].v2 == before[t].v2);
}

// ---- compaction helpers ---------------------------------------------------------------------

TEST(Compactions, KeepFirstOccurrencesInOrder) {
  IntPair edges[5] = {{0, 1}, {1, 2}, {0, 1}, {2, 3}, {1, 2}};
  // Compacts in place, keeping first occurrences in their original order, and returns the new
  // length.
  ASSERT_EQ(RemoveDuplicateEdges(edges, 5), 3);
  EXPECT_EQ(edges[2].first, 2);
  EXPECT_EQ(RemoveDuplicateEdges(edges, 0), 0);
  EXPECT_EQ(RemoveDuplicateEdges(edges, 1), 1);

  int values[6] = {3, 1, 3, 2, 1, -4};
  ASSERT_EQ(RemoveDuplicateInts(values, 6), 4);
  EXPECT_EQ(std::vector<int>(values, values + 4), (std::vector<int>{3, 1, 2, -4}));

  Int3 triangles[4] = {{0, 1, 2}, {1, 2, 0}, {0, 1, 2}, {2, 1, 0}};
  gTriangleCount = 4;
  // CompactUniqueTriangles takes its length from gTriangleCount and sets the removingDuplicates
  // render flag, which the test clears afterwards.
  EXPECT_EQ(CompactUniqueTriangles(triangles), 3);  // rotations and reversals count as different
  gTriangleCount = 1;
  EXPECT_EQ(CompactUniqueTriangles(triangles), 1);
  gTriangleCount = 0;
  EXPECT_EQ(CompactUniqueTriangles(triangles), 0);
  EXPECT_EQ(gRenderFlags.removingDuplicates, 1);
  gRenderFlags.removingDuplicates = 0;

  IntPair collected[6];
  const Int3 two[2] = {{3, 1, 2}, {0, 5, 4}};
  // Three edges per triangle, each with the smaller index first: (3,1) is stored as (1,3) and
  // (4,0) as (0,4).
  ASSERT_EQ(CollectTriangleEdges(two, 2, collected), 6);
  EXPECT_EQ(collected[0].first, 1);
  EXPECT_EQ(collected[0].second, 3);
  EXPECT_EQ(collected[5].first, 0);
  EXPECT_EQ(collected[5].second, 4);
}

TEST(Compactions, PointsWithinToleranceMatchTheQuadraticScan) {
  // Positions match when every axis differs by less than 1e-5. So 5e-6 merges with 0, while 2e-5
  // and 1 are kept, and the kept 2e-5 lands in slot 2.
  Float3 fixed[5] = {{0, 0, 0}, {5e-6f, 0, 0}, {1, 0, 0}, {2e-5f, 0, 0}, {1, 0, 0}};
  ASSERT_EQ(RemoveDuplicatePoints(fixed, 5), 3);
  EXPECT_EQ(fixed[2].x, 2e-5f);
  // Random clusters of near-duplicates, against the plain comparison with every kept point.
  std::mt19937 random(11);
  std::uniform_int_distribution<int> cell(0, 20);
  // Points on a 1e-4 lattice with jitter up to 1.2e-5 form clusters that sit near the tolerance,
  // so points both merge and stay apart.
  std::uniform_real_distribution<float> jitter(-1.2e-5f, 1.2e-5f);
  std::vector<Float3> points;
  for (int i = 0; i < 3000; ++i)
    points.push_back(Float3{cell(random) * 1e-4f + jitter(random), cell(random) * 1e-4f + jitter(random),
                            (i % 3) * 1e-4f + jitter(random)});
  std::vector<Float3> expected;
  for (const Float3& p : points) {
    // The reference compares each point with every point kept so far and keeps the first of each
    // cluster, in input order.
    bool repeated = false;
    for (const Float3& k : expected)
      repeated = repeated ||
                 (std::fabs(p.x - k.x) < 1e-5f && std::fabs(p.y - k.y) < 1e-5f && std::fabs(p.z - k.z) < 1e-5f);
    if (!repeated) expected.push_back(p);
  }
  const int kept = RemoveDuplicatePoints(points.data(), static_cast<int>(points.size()));
  ASSERT_EQ(kept, static_cast<int>(expected.size()));
  for (int i = 0; i < kept; ++i) EXPECT_TRUE(SamePosition(points[i], expected[i])) << i;
}

TEST(IndexHelpers, OppositeVertex) {
  const Int3 t[4] = {{0, 1, 2}, {2, 1, 3}, {4, 5, 6}, {1, 0, 7}};
  // Returns the corner of the second triangle that is not in the first: (2,1,3) against (0,1,2)
  // gives 3. It returns -1 when the two share no edge.
  EXPECT_EQ(GetOppositeVertex(0, 1, t), 3);
  EXPECT_EQ(GetOppositeVertex(1, 0, t), 0);
  EXPECT_EQ(GetOppositeVertex(0, 2, t), -1);
  EXPECT_EQ(GetOppositeVertex(0, 3, t), 7);
}

using EdgeSearch = ModelTest;

TEST_F(EdgeSearch, FindEdgeNeighbourAndSharingByPosition) {
  LoadIntoModel(MakeGrid(3, 2, 1.0f));  // triangles (0,1,4) (0,4,3) (1,2,5) (1,5,4)
  // Edge 1-4 lies in triangles 0 and 3. The returned two-int array holds the other triangle's
  // third vertex (5) then its index (3), and the caller frees it with delete[].
  int* found = FindEdgeNeighbour(1, 4, 0);
  EXPECT_EQ(found[0], 5);
  EXPECT_EQ(found[1], 3);
  delete[] found;
  found = FindEdgeNeighbour(0, 1, 0);  // a border edge: only the skipped triangle has it
  EXPECT_EQ(found[0], -1);
  EXPECT_EQ(found[1], -1);
  delete[] found;

  // A seam of duplicated vertices: the triangle across it is found by position.
  ResetSystem(true);
  LoadIntoModel(MakeSoup(MakeGrid(2, 2, 1.0f)));  // (0,1,2) and (3,4,5) = corners 0,3,2
  // The search by position reads the vertex table, so it is filled first.
  AllocateVertexAdjacency(gVertexCount);
  FillVertexAdjacency(gVertices, gTriangles, gVertexCount, gTriangleCount, gVertexAdjacency);
  int triangle = -7;
  // The first argument is the triangle to skip; when no other triangle holds the edge, the output
  // is left unchanged.
  FindTriangleSharingEdge(1, 3, 2, &triangle);  // vertex 3's only triangle is the skipped one
  EXPECT_EQ(triangle, -7);
  // Vertex 5 sits where vertex 2 is, so triangle 1 is found across edge 3-2 by position.
  FindTriangleSharingEdge(0, 3, 2, &triangle);
  EXPECT_EQ(triangle, 1);
}

TEST_F(EdgeSearch, ReindexTrianglesToUniquePoints) {
  const MeshData soup = MakeSoup(MakeGrid(3, 3, 1.0f));
  LoadIntoModel(soup);
  std::vector<Float3> unique = soup.vertices;
  gVertexCount = RemoveDuplicatePoints(unique.data(), static_cast<int>(unique.size()));
  ASSERT_EQ(gVertexCount, 9);
  // Rewrites the model's triangles so each corner indexes the unique point at the soup corner's
  // position.
  ReindexTrianglesToPoints(gTriangleCount, unique.data(), soup.vertices.data(), soup.triangles.data());
  for (int t = 0; t < gTriangleCount; ++t) {
    const Int3& s = soup.triangles[t];
    EXPECT_TRUE(SamePosition(unique[gTriangles[t].v0], soup.vertices[s.v0]));
    EXPECT_TRUE(SamePosition(unique[gTriangles[t].v2], soup.vertices[s.v2]));
    EXPECT_LT(gTriangles[t].v1, 9);
  }
}

}  // namespace
