/*
 * Tests the subdivision schemes on the global model. Each test loads a small mesh with
 * LoadIntoModel, runs RunSubdivision with one scheme, then reads gVertices, gTriangles and the
 * counts to check new vertex positions, the order of new triangles, surface area and closedness.
 * The Loop vertex rule and the edge-length classifier are also called directly, with the adjacency
 * table filled by hand where needed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/model/Adjacency.h"
#include "app/model/Geometry.h"
#include "app/model/Normals.h"
#include "editing/Subdivision.h"
#include "tests/editing/EditingFixtures.h"

namespace {

using Subdivision = ModelTest;

// Legs of 1 along x and y, so its area is 0.5 and edge 1-2 (length √2) is the longest.
MeshData SingleRightTriangle() {
  MeshData m;
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  m.triangles = {{0, 1, 2}};
  return m;
}

// The two triangles share edge 1-2; vertex 3 is raised to z 0.5, so the pair is not planar.
MeshData TwoTriangles() {
  MeshData m;
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.5f}};
  m.triangles = {{0, 1, 2}, {2, 1, 3}};
  return m;
}

// Vertices on the axes at distance 1; apexes 4 and 5 each have four faces around them.
MeshData Octahedron() {
  MeshData m;
  m.vertices = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  m.triangles = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
  return m;
}

// Takes only the area; the volume and centre from the same call are dropped.
float SurfaceArea() {
  float volume = 0, area = 0;
  Float3 centre;
  ComputeVolumeAreaAndCentre(&volume, &area, &centre);
  return area;
}

// True when each edge in EdgeUse is used by exactly two triangles. A border edge (1) or a shared
// fin (3 or more) makes it false.
bool Closed() {
  for (const auto& e : EdgeUse())
    if (e.second != 2) return false;
  return true;
}

void ExpectTriangle(int t, int a, int b, int c) {
  EXPECT_EQ(gTriangles[t].v0, a) << t;
  EXPECT_EQ(gTriangles[t].v1, b) << t;
  EXPECT_EQ(gTriangles[t].v2, c) << t;
}

}  // namespace

// Triangle 0 keeps its index for its first piece, and its two other pieces land at t and t+1. The
// new vertex is numbered v, after all old vertices. Area is kept because the new point lies in the
// face.
TEST_F(Subdivision, ThreeSplitCountsAndIndices) {
  LoadIntoModel(MakeUnitCube());
  const int v = gVertexCount, t = gTriangleCount;
  const Int3 first = gTriangles[0];
  const float area = SurfaceArea();
  ASSERT_TRUE(RunSubdivision(SubdivisionScheme::ThreeSplit));
  EXPECT_EQ(gTriangleCount, 3 * t);
  EXPECT_EQ(gVertexCount, v + t);
  ExpectTriangle(0, first.v0, first.v1, v);
  ExpectTriangle(t, first.v2, first.v0, v);
  ExpectTriangle(t + 1, first.v1, first.v2, v);
  EXPECT_NEAR(SurfaceArea(), area, 1e-4f);
  EXPECT_TRUE(Closed());
  ExpectValidModel();
}

// Rows cover every return value 0 to 6 from the order of L01, L12 and L20. For example,
// (0,0,0),(1,0,0),(0,1,0) has L01 = L20 = 1 < L12 = √2, giving 4.
TEST(BiTriCases, EdgeLengthClassification) {
  struct Row {
    Float3 a, b, c;
    int expected;
  };
  const Row rows[] = {
      {{0, 0, 0}, {1, 0, 0}, {0.5f, 0.8660254f, 0}, 0},  // all equal
      {{0, 0, 0}, {4, 0, 0}, {3.5f, 1, 0}, 1},           // L12 < L20 < L01
      {{0, 0, 0}, {3, 0, 0}, {3.5f, 1, 0}, 2},           // L12 < L01 < L20
      {{0, 0, 0}, {4, 0, 0}, {0.5f, 1, 0}, 3},           // L20 < L12 < L01
      {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, 4},              // L20 < L01 < L12
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 4},              // L20 = L01 < L12
      {{0, 0, 0}, {1, 0, 0}, {3, 2, 0}, 5},              // L01 < L12 < L20
      {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, 6},              // L01 < L20 < L12
      {{0, 0, 0}, {2, 0, 0}, {1, 3, 0}, 6},              // L01 < L12 = L20
      {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, 5},              // L01 < L12 < L20
  };
  for (const Row& r : rows) {
    MeshData m;
    m.vertices = {r.a, r.b, r.c};
    m.triangles = {{0, 1, 2}};
    LoadIntoModel(m);
    EXPECT_EQ(ClassifyTriangleEdgeLengths(0, 1, 2), r.expected) << r.c.x << " " << r.c.y;
  }
  // A plain TEST has no fixture, so the loaded model is cleared here.
  ResetSystem(true);
}

// Class 4: the longest edge 1-2 gets vertex 3 at (0.5,0.5,0). Edge 0-1 gets vertex 4 at (0.5,0,0).
// The areas 0.25 + 0.125 + 0.125 still sum to 0.5.
TEST_F(Subdivision, BiTriOfTheUnitRightTriangle) {
  LoadIntoModel(SingleRightTriangle());
  ASSERT_TRUE(RunSubdivision(SubdivisionScheme::BiTri));
  ASSERT_EQ(gVertexCount, 5);
  ASSERT_EQ(gTriangleCount, 3);
  EXPECT_TRUE(Near(gVertices[3], Float3{0.5f, 0.5f, 0}));
  EXPECT_TRUE(Near(gVertices[4], Float3{0.5f, 0, 0}));
  ExpectTriangle(0, 0, 3, 2);
  ExpectTriangle(1, 3, 4, 1);
  ExpectTriangle(2, 0, 4, 3);
}

// Each triangle gains its centroid: 4 + 2 vertices and 2 × 3 triangles.
TEST_F(Subdivision, BiTriOfAnEquilateralTriangleIsTheCentroidSplit) {
  MeshData m;
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {0.5f, 0.8660254f, 0}, {0.5f, -0.8660254f, 0}};
  m.triangles = {{0, 1, 2}, {1, 0, 3}};
  LoadIntoModel(m);
  ASSERT_EQ(ClassifyTriangleEdgeLengths(0, 1, 2), 0);
  ASSERT_TRUE(RunSubdivision(SubdivisionScheme::BiTri));
  // Both are equilateral: two centroids, no neighbour split.
  EXPECT_EQ(gVertexCount, 6);
  EXPECT_EQ(gTriangleCount, 6);
  ExpectValidModel();
}

TEST_F(Subdivision, BiTriLeavesNoHangingMidpointOnAClosedSurface) {
  MeshData sphere = MakeIcosphere(2, 1.0f);
  // Uneven edges so that every case comes up.
  for (std::size_t i = 0; i < sphere.vertices.size(); ++i) {
    Float3& p = sphere.vertices[i];
    // k = (i·7919) mod 11 ranges over 0..10, so the radii vary between 1 and about 1.064. The
    // extra 1.3 on y stretches the sphere so edge lengths differ.
    const float s = 1.0f + 0.07f * static_cast<float>((i * 7919) % 11) / 11.0f;
    p = Float3{p.x * s, p.y * s * 1.3f, p.z * s};
  }
  LoadIntoModel(sphere);
  const int t0 = gTriangleCount, v0 = gVertexCount;
  const float area = SurfaceArea();
  ASSERT_TRUE(RunSubdivision(SubdivisionScheme::BiTri));
  EXPECT_TRUE(Closed());
  // Bounds of at most 5 triangles and 2 new vertices per old triangle. Closed() fails if one side
  // of a shared edge used a midpoint the other did not.
  EXPECT_LE(gTriangleCount, 5 * t0);
  EXPECT_LE(gVertexCount, v0 + 2 * t0);
  EXPECT_NEAR(SurfaceArea(), area, area * 1e-4f);
  ExpectValidModel();
}

// Five distinct edges get two third-points each (10) and two centres are added: 4 + 10 + 2 = 16
// vertices and 2 × 9 = 18 triangles.
TEST_F(Subdivision, NineSplitSharesTheThirdPointsOfACommonEdge) {
  LoadIntoModel(TwoTriangles());
  ASSERT_TRUE(RunSubdivision(SubdivisionScheme::NineSplit));
  EXPECT_EQ(gVertexCount, 16);
  EXPECT_EQ(gTriangleCount, 18);
  ExpectValidModel();
}

TEST_F(Subdivision, NineSplitOfAClosedSurfaceStaysClosed) {
  LoadIntoModel(MakeIcosphere(1, 1.0f));
  const int v0 = gVertexCount, t0 = gTriangleCount;
  const int edges = static_cast<int>(EdgeUse().size());
  ASSERT_TRUE(RunSubdivision(SubdivisionScheme::NineSplit));
  EXPECT_EQ(gTriangleCount, 9 * t0);
  // Two points per edge plus one centre per triangle, with shared edges counted once.
  EXPECT_EQ(gVertexCount, v0 + 2 * edges + t0);
  EXPECT_TRUE(Closed());
}

TEST_F(Subdivision, ManyTrianglesOnFewVerticesStayInsideTheArrays) {
  MeshData m;
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}};
  // Alternating triangles reuse the same 4 vertices, so edges 1-2 and others are each used 100
  // times. Every scheme must still keep its indices inside the arrays.
  for (int i = 0; i < 200; ++i) m.triangles.push_back(i % 2 ? Int3{0, 1, 2} : Int3{1, 3, 2});
  for (SubdivisionScheme s : {SubdivisionScheme::NineSplit, SubdivisionScheme::BiTri, SubdivisionScheme::ThreeSplit,
                              SubdivisionScheme::LoopModified, SubdivisionScheme::ButterflyModified}) {
    LoadIntoModel(m);
    ASSERT_TRUE(RunSubdivision(s));
    ExpectValidModel();
  }
}

// With a single triangle every edge is a border, so the edge points are plain midpoints.
TEST_F(Subdivision, LoopOfOneTriangle) {
  LoadIntoModel(SingleRightTriangle());
  ASSERT_TRUE(RunSubdivision(SubdivisionScheme::LoopModified));
  ASSERT_EQ(gVertexCount, 6);
  ASSERT_EQ(gTriangleCount, 4);
  // Middle triangle at index 1 holds the three edge midpoints.
  ExpectTriangle(1, 3, 4, 5);
  EXPECT_TRUE(Near(gVertices[3], Float3{0.5f, 0, 0}));
  EXPECT_TRUE(Near(gVertices[4], Float3{0.5f, 0.5f, 0}));
  EXPECT_TRUE(Near(gVertices[5], Float3{0, 0.5f, 0}));
  // Corner 0 at 13/16 of itself plus 3/32 of each neighbour.
  EXPECT_TRUE(Near(gVertices[0], Float3{3.0f / 32, 3.0f / 32, 0}));
  // 13/16·(1,0,0) + 3/32·(0,0,0) + 3/32·(0,1,0) = (13/16, 3/32, 0).
  EXPECT_TRUE(Near(gVertices[1], Float3{13.0f / 16, 3.0f / 32, 0}));
  ExpectTriangle(0, 0, 3, 5);
  ExpectTriangle(2, 1, 4, 3);
  ExpectTriangle(3, 2, 5, 4);
}

TEST_F(Subdivision, OneToFourMakesASharedEdgePointOnce) {
  for (SubdivisionScheme s : {SubdivisionScheme::LoopModified, SubdivisionScheme::ButterflyModified}) {
    LoadIntoModel(TwoTriangles());
    ASSERT_TRUE(RunSubdivision(s));
    EXPECT_EQ(gVertexCount, 9);
    EXPECT_EQ(gTriangleCount, 8);
    // The shared edge 1-2 (edge 1 of triangle 0) gets vertex 5, made while visiting triangle 0.
    const Float3 loop{0.375f * 1 + 0.125f * 1, 0.375f * 1 + 0.125f * 1, 0.125f * 0.5f};
    const Float3 mid{0.5f, 0.5f, 0};
    EXPECT_TRUE(Near(gVertices[5], s == SubdivisionScheme::LoopModified ? loop : mid)) << static_cast<int>(s);
    // Triangle 1 reads it back from triangle 0's middle triangle.
    EXPECT_EQ(gTriangles[3].v0, 5);
    ExpectValidModel();
  }
}

TEST_F(Subdivision, ButterflyKeepsOldVerticesAndClosesAnOctahedron) {
  LoadIntoModel(Octahedron());
  ASSERT_TRUE(RunSubdivision(SubdivisionScheme::ButterflyModified));
  // Six old vertices plus one per edge (12) give 18; 8 faces × 4 give 32.
  const MeshData o = Octahedron();
  for (int v = 0; v < 6; ++v) EXPECT_TRUE(Near(gVertices[v], o.vertices[v])) << v;
  EXPECT_EQ(gVertexCount, 18);
  EXPECT_EQ(gTriangleCount, 32);
  EXPECT_TRUE(Closed());
  // The full stencil pulls the edge points of a convex solid outwards past the midpoints.
  for (int v = 6; v < gVertexCount; ++v) {
    const Float3& p = gVertices[v];
    // An edge midpoint of this octahedron lies √0.5 from the origin.
    EXPECT_GT(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), std::sqrt(0.5f) + 1e-3f) << v;
  }
}

TEST_F(Subdivision, NewVerticesTakeInterpolatedColoursAndTextureCoordinates) {
  LoadIntoModel(SingleRightTriangle());
  // Vertex colours are one-hot per corner and texture coordinates equal x,y. Their mean at the new
  // centre vertex is 1/3 in each channel and (1/3, 1/3).
  AllocateColorArray();
  gTexCoords = NewModelArray<Float2>(gVertexCount);
  for (int v = 0; v < 3; ++v) {
    gVertexColors[v] = ColorRGBA{float(v == 0), float(v == 1), float(v == 2), 1};
    gTexCoords[v] = Float2{gVertices[v].x, gVertices[v].y};
  }
  gColorsShown = 1;
  ASSERT_TRUE(RunSubdivision(SubdivisionScheme::ThreeSplit));
  EXPECT_EQ(gColorsShown, 0);
  const ColorRGBA& c = gVertexColors[3];
  EXPECT_NEAR(c.r, 1.0f / 3, 1e-6f);
  EXPECT_NEAR(c.g, 1.0f / 3, 1e-6f);
  EXPECT_NEAR(c.b, 1.0f / 3, 1e-6f);
  EXPECT_NEAR(gTexCoords[3].u, 1.0f / 3, 1e-6f);
  EXPECT_NEAR(gTexCoords[3].v, 1.0f / 3, 1e-6f);
}

TEST_F(Subdivision, LoopKeepsAVertexWithoutNeighbours) {
  MeshData m = SingleRightTriangle();
  m.vertices.push_back(Float3{7, 8, 9});  // used by no triangle
  LoadIntoModel(m);
  AllocateVertexAdjacency(gVertexCount);
  // The adjacency table is built and marked fresh before ComputeLoopVertexPosition is called
  // directly. Vertex 3 has no neighbours and stays where it is.
  FillVertexAdjacency(gVertices, gTriangles, gVertexCount, gTriangleCount, gVertexAdjacency);
  gVertexAdjacencyStale = 0;
  const Float3 p = ComputeLoopVertexPosition(3);
  EXPECT_TRUE(Near(p, Float3{7, 8, 9}));
  EXPECT_TRUE(Near(ComputeLoopVertexPosition(0), Float3{3.0f / 32, 3.0f / 32, 0}));
}

namespace {

// A closed fan: the apex above the middle of a ring of n vertices, one triangle per ring edge.
MeshData Fan(int n) {
  MeshData m;
  m.vertices.push_back(Float3{0, 0, 1});
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * 3.14159265358979323846 * i / n;
    m.vertices.push_back(Float3{static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)), 0});
  }
  // The modulo wraps the last triangle back to ring vertex 1.
  for (int i = 0; i < n; ++i) m.triangles.push_back(Int3{0, 1 + i, 1 + (i + 1) % n});
  return m;
}

}  // namespace

// The adjacency table keeps no neighbour list for a vertex of 10,000 neighbours or more; Loop moves such
// a vertex by the same rule as the others: the apex comes down to (1 - n beta) of its height.
TEST_F(Subdivision, LoopMovesAVertexOfAnyNumberOfNeighbours) {
  // n values on either side of 10000.
  for (int n : {9999, 10000, 10001}) {
    LoadIntoModel(Fan(n));
    ASSERT_TRUE(RunSubdivision(SubdivisionScheme::LoopModified)) << n;
    // c = 3/8 + 1/4·cos(2π/n) and nβ = 5/8 − c². The ring lies at z 0, so only the apex's own
    // weight is left. For large n, c ≈ 0.625 and keep ≈ 0.7656. The symmetric ring leaves x and y
    // at 0.
    const double c = 0.375 + 0.25 * std::cos(2.0 * 3.14159265358979323846 / n);
    const double keep = 1.0 - (0.625 - c * c);
    EXPECT_NEAR(gVertices[0].z, keep, 1e-5) << n;
    EXPECT_NEAR(gVertices[0].x, 0.0, 1e-5) << n;
    EXPECT_NEAR(gVertices[0].y, 0.0, 1e-5) << n;
    ExpectValidModel();
  }
}

TEST_F(Subdivision, LeavesBothAdjacencyTablesStale) {
  LoadIntoModel(MakeIcosphere(1, 1.0f));
  // Both tables are built first, so that the stale flags of 1 afterwards come from the
  // subdivision.
  EnsureAdjacencyTables();
  ASSERT_TRUE(RunSubdivision(SubdivisionScheme::LoopModified));
  EXPECT_EQ(gVertexAdjacencyStale, 1);
  EXPECT_EQ(gTriangleNeighboursStale, 1);
  EXPECT_TRUE(Closed());
  ExpectValidModel();
}

TEST_F(Subdivision, NothingWithoutAMesh) {
  // No mesh is loaded: the call returns false and shows no message.
  EXPECT_FALSE(RunSubdivision(SubdivisionScheme::NineSplit));
  EXPECT_TRUE(Ui().messages.empty());
}
