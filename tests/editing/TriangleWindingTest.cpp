/*
 * Checks the winding correction commands on the global model: by edge consistency between
 * neighbours, toward a view point, and by normals. The helpers reverse chosen triangles by
 * swapping v0 and v2, copy the triangle list for later comparison, and build a half-twisted band
 * that no winding can make consistent. The tests compare triangle lists before and after each
 * command and check ConsistentlyWound, the normals, the stale flags and the pass counters returned
 * by FixTriangleEdgeWinding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/model/Adjacency.h"
#include "app/model/Normals.h"
#include "editing/TriangleWinding.h"
#include "tests/editing/EditingFixtures.h"

namespace {

using TriangleWinding = ModelTest;

void FlipEvery(int every) {
  // Swapping v0 and v2 reverses the winding; every = 1 flips all triangles, and every = 2 flips
  // triangles 0, 2, 4 and so on.
  for (int t = 0; t < gTriangleCount; t += every) std::swap(gTriangles[t].v0, gTriangles[t].v2);
}

std::vector<Int3> Triangles() { return std::vector<Int3>(gTriangles, gTriangles + gTriangleCount); }

// a must hold at least gTriangleCount triangles.
bool SameTriangles(const std::vector<Int3>& a) {
  for (int t = 0; t < gTriangleCount; ++t)
    if (a[t].v0 != gTriangles[t].v0 || a[t].v1 != gTriangles[t].v1 || a[t].v2 != gTriangles[t].v2) return false;
  return true;
}

// A band of n quads around a circle, closed with a half twist: no consistent winding exists.
MeshData MakeMoebiusBand(int n) {
  MeshData band;
  for (int i = 0; i < n; ++i) {
    const float a = 6.2831853f * i / n;
    // twist is half the angle around the circle, so over one lap the cross-section turns half a
    // turn.
    const float twist = a / 2;
    for (int side = -1; side <= 1; side += 2) {
      // Sides -1 and +1 put ring i's two vertices at indices 2i and 2i + 1.
      const float r = 2.0f + 0.5f * side * std::cos(twist);
      band.vertices.push_back(Float3{r * std::cos(a), r * std::sin(a), 0.5f * side * std::sin(twist)});
    }
  }
  for (int i = 0; i < n; ++i) {
    const int a0 = 2 * i, a1 = 2 * i + 1;
    int b0 = 2 * ((i + 1) % n), b1 = b0 + 1;
    // The last quad joins ring 0, which the half twist has turned over, so its two vertices are
    // joined swapped.
    if (i == n - 1) std::swap(b0, b1);  // the half twist
    band.triangles.push_back(Int3{a0, b0, a1});
    band.triangles.push_back(Int3{a1, b0, b1});
  }
  return band;
}

}  // namespace

TEST_F(TriangleWinding, EdgeWindingKeepsConsistentMeshesEitherWay) {
  // A mesh that is already consistent must be left alone whichever way it is wound; the command
  // does not force one orientation.
  for (bool clockwise : {false, true}) {
    LoadIntoModel(MakeIcosphere(2, 1.0f));
    if (clockwise) FlipEvery(1);
    const std::vector<Int3> before = Triangles();
    ASSERT_TRUE(CorrectModelEdgeWinding());
    EXPECT_TRUE(SameTriangles(before)) << "clockwise " << clockwise;
  }
}

TEST_F(TriangleWinding, EdgeWindingFlipsOneOfTwoSameWayNeighbours) {
  MeshData two;
  two.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  // Both triangles run along the shared edge from 1 to 2 in the same direction, so one of them
  // must flip.
  two.triangles = {{0, 1, 2}, {1, 2, 3}};
  LoadIntoModel(two);
  ASSERT_TRUE(CorrectModelEdgeWinding());
  EXPECT_TRUE(ConsistentlyWound());
  ExpectValidModel();
}

TEST_F(TriangleWinding, EdgeWindingMakesHalfFlippedSurfacesConsistent) {
  for (int every : {2, 3, 7}) {
    LoadIntoModel(MakeIcosphere(3, 1.0f));
    FlipEvery(every);
    ASSERT_FALSE(ConsistentlyWound());
    ASSERT_TRUE(CorrectModelEdgeWinding());
    EXPECT_TRUE(ConsistentlyWound()) << every;
    // Normals follow the new winding, and the neighbour tables are stale.
    EXPECT_EQ(gTriangleNeighboursStale, 1);
    EXPECT_EQ(gVertexAdjacencyStale, 1);
  }
}

TEST_F(TriangleWinding, EdgeWindingEndsOnANonOrientableBand) {
  LoadIntoModel(MakeMoebiusBand(40));
  // FixTriangleEdgeWinding is called directly here, so the neighbour table is allocated and filled
  // before the call.
  AllocateTriangleNeighbours();
  FillTriangleNeighbours(nullptr);
  const WindingFillResult result = FixTriangleEdgeWinding();
  // The first pass cannot finish; the marked passes take over and each flips a triangle at most once.
  EXPECT_GE(result.markedPasses, 1);
  // The flip count must stay within a bound that grows linearly with the triangle count, so the
  // passes end rather than loop.
  EXPECT_LE(result.flips, 8LL * gTriangleCount + 1025 + 3LL * gTriangleCount);
  ExpectValidModel();
}

TEST_F(TriangleWinding, BorderStopsTheFill) {
  MeshData two;
  two.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 0}, {6, 5, 0}, {5, 6, 0}};
  // The two triangles are wound in opposite senses in XY but share no edge, so neither is flipped.
  two.triangles = {{0, 1, 2}, {5, 4, 3}};  // apart: no neighbour, nothing to flip
  LoadIntoModel(two);
  const std::vector<Int3> before = Triangles();
  CorrectModelEdgeWinding();
  EXPECT_TRUE(SameTriangles(before));
}

TEST_F(TriangleWinding, ViewPointMakesFlatGridsFaceUpAndLeavesUprightTriangles) {
  MeshData grid = MakeGrid(6, 5, 1.0f);
  // Every third grid triangle is reversed to face down. The upright triangle's normal lies along
  // the y axis, across the view direction, and its corners must stay in their order.
  for (std::size_t t = 0; t < grid.triangles.size(); t += 3) std::swap(grid.triangles[t].v0, grid.triangles[t].v2);
  const int upright = static_cast<int>(grid.vertices.size());
  grid.vertices.push_back({0, 0, 0});
  grid.vertices.push_back({0, 0, 1});
  grid.vertices.push_back({1, 0, 1});
  grid.triangles.push_back(Int3{upright, upright + 1, upright + 2});
  LoadIntoModel(grid);
  ASSERT_TRUE(CorrectModelWindingToViewPoint());
  for (int t = 0; t + 1 < gTriangleCount; ++t) EXPECT_TRUE(Near(gFaceNormals[t], Float3{0, 0, 1})) << t;
  const Int3& last = gTriangles[gTriangleCount - 1];
  EXPECT_EQ(last.v0, upright);
  EXPECT_EQ(last.v2, upright + 2);
}

TEST(TriangleOrientation, SignOfTheXYTurn) {
  const Float3 p[4] = {{0, 0, 5}, {1, 0, -3}, {0, 1, 0}, {2, 0, 0}};
  // The sign depends only on x and y: the counterclockwise turn (0,0), (1,0), (0,1) gives -1, the
  // reverse gives 1, and collinear points give 0.
  EXPECT_EQ(TriangleOrientationXY(p, 0, 1, 2), -1);
  EXPECT_EQ(TriangleOrientationXY(p, 0, 2, 1), 1);
  EXPECT_EQ(TriangleOrientationXY(p, 0, 1, 3), 0);
}

TEST_F(TriangleWinding, ByNormalsFixesOneBadTriangleInAnUmbrella) {
  MeshData fan = MakeFan(8);
  LoadIntoModel(fan);
  const std::vector<Int3> good = Triangles();
  // A pass that flips nothing leaves the model unchanged.
  ASSERT_TRUE(CorrectModelWindingByNormals(5));
  EXPECT_TRUE(SameTriangles(good));
  std::swap(gTriangles[3].v0, gTriangles[3].v2);
  // Face and vertex normals are recomputed after the swap so the command sees the reversed
  // triangle's normal.
  ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
  UpdateVertexNormals();
  ASSERT_TRUE(CorrectModelWindingByNormals(5));
  EXPECT_TRUE(ConsistentlyWound());
  for (int t = 0; t < gTriangleCount; ++t) EXPECT_GT(gFaceNormals[t].z, 0.0f) << t;
}

TEST_F(TriangleWinding, CommandsWithoutAMeshDoNothing) {
  // With no mesh loaded, each command returns false.
  EXPECT_FALSE(CorrectModelEdgeWinding());
  EXPECT_FALSE(CorrectModelWindingToViewPoint());
  EXPECT_FALSE(CorrectModelWindingByNormals(5));
}
