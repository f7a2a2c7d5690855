/*
 * Tests for the two adjacency tables the model builds and for the border edges derived from them.
 * The vertex table holds each vertex's incident triangles and neighbour vertices. The triangle
 * table holds, for each edge, the triangle across it and that triangle's opposite vertex. Each
 * test loads a mesh into the global model through the ModelTest fixture. It then runs the builders
 * either directly (allocate, then fill) or through EnsureAdjacencyTables or ComputeBorderEdges,
 * and reads the global arrays. BuildReference recomputes both tables with plain quadratic scans,
 * and one test compares it entry by entry with the fast builders, including on meshes with
 * corrupted corners.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "app/model/Adjacency.h"
#include "editing/BorderEdges.h"
#include "editing/MeshIndexHelpers.h"
#include "scan/ScanState.h"
#include "app/model/RenderFlags.h"
#include "tests/geometry/GeometryFixtures.h"

namespace {

using Adjacency = ModelTest;

// Turns a stored list into a vector, so a null pointer (as stored for empty or oversize lists)
// compares equal to an empty vector.
std::vector<int> List(const int* values, int count) {
  return values ? std::vector<int>(values, values + count) : std::vector<int>();
}

// Vertex 0 sits apart at (9,9,9), so the callers' triangles name the unit-square corners as 1 to
// 4.
MeshData TwoTriangles(Int3 a, Int3 b) {
  MeshData m;
  m.vertices = {{9, 9, 9}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  m.triangles = {a, b};
  return m;
}

TEST_F(Adjacency, TwoTrianglesSharingOneEdge) {
  // (1,2,3) has the edge 2-3 as edge 1; (4,3,2) has it as edge 1 the other way round.
  LoadIntoModel(TwoTriangles({1, 2, 3}, {4, 3, 2}));
  ComputeBorderEdges();
  // One shared edge out of six leaves four border edges, two from each triangle.
  EXPECT_EQ(gBorderEdgeCount, 4);
  EXPECT_EQ(gTriangleNeighbours[0].neighbour[0], -1);
  // Edge k runs from corner k to corner k+1, so edge 1 of (1,2,3) is 2-3, the shared one; edges 0
  // and 2 have nobody across.
  EXPECT_EQ(gTriangleNeighbours[0].neighbour[1], 1);
  EXPECT_EQ(gTriangleNeighbours[0].neighbour[2], -1);
  // The opposite vertex is the neighbour's corner that is not on the edge: 4 for triangle 0, 1 for
  // triangle 1.
  EXPECT_EQ(gTriangleNeighbours[0].oppositeVertex[1], 4);
  // On a border edge the opposite vertex keeps its default 0, so it means something only where the
  // neighbour is not -1.
  EXPECT_EQ(gTriangleNeighbours[0].oppositeVertex[0], 0);
  EXPECT_EQ(gTriangleNeighbours[1].neighbour[1], 0);
  EXPECT_EQ(gTriangleNeighbours[1].oppositeVertex[1], 1);
}

TEST_F(Adjacency, EdgeListedInTheSameDirectionStillJoins) {
  // (2,3,4) holds 2-3 as its edge 0, in the same direction as triangle 0's edge 1; the match
  // ignores direction.
  LoadIntoModel(TwoTriangles({1, 2, 3}, {2, 3, 4}));
  ComputeBorderEdges();
  EXPECT_EQ(gTriangleNeighbours[0].neighbour[1], 1);
  EXPECT_EQ(gTriangleNeighbours[1].neighbour[0], 0);
  EXPECT_EQ(gBorderEdgeCount, 4);
}

TEST_F(Adjacency, EdgeOfThreeTrianglesNamesTheFirstOther) {
  MeshData m;
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}};
  m.triangles = {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}};
  LoadIntoModel(m);
  ComputeBorderEdges();
  // Edge 0-1 lies in three triangles, and each names the lowest-numbered other one: triangle 0
  // names 1, and triangles 1 and 2 both name 0.
  EXPECT_EQ(gTriangleNeighbours[0].neighbour[0], 1);
  EXPECT_EQ(gTriangleNeighbours[1].neighbour[0], 0);
  EXPECT_EQ(gTriangleNeighbours[2].neighbour[0], 0);
  EXPECT_EQ(gTriangleNeighbours[2].oppositeVertex[0], 2);
}

TEST_F(Adjacency, InteriorGridVertexAndIsolatedVertex) {
  // In the 5x5 grid vertex index is y*5+x, so vertex 12 is (2,2). Six incident triangles and six
  // neighbours show each cell is split along a diagonal.
  MeshData grid = MakeGrid(5, 5, 1.0f);
  grid.vertices.push_back(Float3{10, 10, 10});  // used by no triangle
  const int isolated = static_cast<int>(grid.vertices.size()) - 1;
  LoadIntoModel(grid);
  AllocateVertexAdjacency(gVertexCount);
  FillVertexAdjacency(gVertices, gTriangles, gVertexCount, gTriangleCount, gVertexAdjacency);
  const VertexAdjacency& centre = gVertexAdjacency[12];  // (2, 2)
  EXPECT_EQ(centre.incidentTriangleCount, 6);
  EXPECT_EQ(centre.neighbourVertexCount, 6);
  // The order is first-seen: incident triangles in ascending index, their edges in corner order,
  // each new far end appended once.
  EXPECT_EQ(List(centre.neighbourVertices, centre.neighbourVertexCount), (std::vector<int>{7, 6, 11, 13, 17, 18}));
  const std::vector<int> incident = List(centre.incidentTriangles, centre.incidentTriangleCount);
  EXPECT_TRUE(std::is_sorted(incident.begin(), incident.end()));
  // A vertex in no triangle gets zero counts and a null incident list.
  EXPECT_EQ(gVertexAdjacency[isolated].incidentTriangleCount, 0);
  EXPECT_EQ(gVertexAdjacency[isolated].neighbourVertexCount, 0);
  EXPECT_EQ(gVertexAdjacency[isolated].incidentTriangles, nullptr);
}

TEST_F(Adjacency, ListsOfTenThousandOrMoreAreStoredEmpty) {
  // The fan's centre has 9,999 triangles and 10,000 neighbours.
  LoadIntoModel(MakeFan(9999));
  AllocateVertexAdjacency(gVertexCount);
  FillVertexAdjacency(gVertices, gTriangles, gVertexCount, gTriangleCount, gVertexAdjacency);
  EXPECT_EQ(gVertexAdjacency[0].incidentTriangleCount, 9999);
  // The centre's 10,000-entry neighbour list is stored as count 0 with a null pointer, while the
  // 9,999-entry incident list is kept whole.
  EXPECT_EQ(gVertexAdjacency[0].neighbourVertexCount, 0);
  EXPECT_EQ(gVertexAdjacency[0].neighbourVertices, nullptr);
  // A rim vertex of the fan touches two rim neighbours and the centre.
  EXPECT_EQ(gVertexAdjacency[5].neighbourVertexCount, 3);
}

TEST_F(Adjacency, BuildingMergesDuplicatesFirst) {
  // Two copies of the shared corner: after the merge one vertex lists the neighbours of both.
  MeshData m;
  // Vertices 0 and 3 share a position.
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {-1, 0, 0}};
  m.triangles = {{0, 1, 2}, {3, 2, 4}};
  LoadIntoModel(m);
  // Merges the duplicate (5 vertices become 4) before building, and leaves both stale flags and
  // the running flag at 0.
  EnsureAdjacencyTables();
  EXPECT_EQ(gVertexCount, 4);
  EXPECT_EQ(gVertexAdjacencyStale, 0);
  EXPECT_EQ(gTriangleNeighboursStale, 0);
  // Merged vertex 0 now touches 1, 2 and the old vertex 4 (now index 3), and lies in both
  // triangles.
  EXPECT_EQ(gVertexAdjacency[0].neighbourVertexCount, 3);
  EXPECT_EQ(gVertexAdjacency[0].incidentTriangleCount, 2);
  // Triangle 0's edge 2 (2 to 0) is now shared with triangle 1 through the merged corner.
  EXPECT_EQ(gTriangleNeighbours[0].neighbour[2], 1);
  EXPECT_EQ(gAdjacencyBuildRunning, 0);
}

// The tables written out the plain way, edge by edge, to hold the fast builders to.
struct ReferenceTables {
  // neighbours and incident are indexed by vertex; across is indexed by triangle in the
  // TriangleNeighbours layout.
  std::vector<std::vector<int>> neighbours, incident;
  std::vector<TriangleNeighbours> across;
  int borderEdges = 0;
};

// For each vertex, scans every triangle (O(V*T)), so incident triangles come out ascending.
// Neighbours are collected from the edges touching the vertex, skipping out-of-range ends and
// self-loops. For each triangle edge whose two ends are valid and distinct, it takes the
// lowest-numbered other triangle that contains both ends in either order.
ReferenceTables BuildReference(const std::vector<Int3>& triangles, int vertexCount) {
  ReferenceTables r;
  auto valid = [&](int v) { return v >= 0 && v < vertexCount; };
  auto has = [](const Int3& t, int v) { return t.v0 == v || t.v1 == v || t.v2 == v; };
  const int count = static_cast<int>(triangles.size());
  r.neighbours.resize(vertexCount);
  r.incident.resize(vertexCount);
  for (int v = 0; v < vertexCount; ++v) {
    for (int t = 0; t < count; ++t)
      if (has(triangles[t], v)) r.incident[v].push_back(t);
    for (int t : r.incident[v]) {
      const int c[3] = {triangles[t].v0, triangles[t].v1, triangles[t].v2};
      for (int k = 0; k < 3; ++k) {
        const int a = c[k], b = c[(k + 1) % 3];
        // other is the far end when v is on the edge and -1 otherwise; a degenerate edge v-v
        // yields v, which is skipped below.
        const int other = a == v ? b : (b == v ? a : -1);
        if (!valid(other) || other == v) continue;
        if (std::find(r.neighbours[v].begin(), r.neighbours[v].end(), other) == r.neighbours[v].end())
          r.neighbours[v].push_back(other);
      }
    }
  }
  for (int t = 0; t < count; ++t) {
    const int c[3] = {triangles[t].v0, triangles[t].v1, triangles[t].v2};
    TriangleNeighbours record{{-1, -1, -1}, {0, 0, 0}};
    for (int k = 0; k < 3; ++k) {
      const int a = c[k], b = c[(k + 1) % 3];
      if (valid(a) && valid(b) && a != b)
        for (int o = 0; o < count; ++o)
          if (o != t && has(triangles[o], a) && has(triangles[o], b)) {
            record.neighbour[k] = o;
            record.oppositeVertex[k] = GetOppositeVertex(t, o, triangles.data());
            break;
          }
      // Any unmatched edge counts as border, including edges with an out-of-range or repeated
      // corner.
      if (record.neighbour[k] < 0) ++r.borderEdges;
    }
    r.across.push_back(record);
  }
  return r;
}

TEST_F(Adjacency, TablesMatchAPlainEdgeByEdgeBuild) {
  // A grid, a closed sphere, a fan, and a soup over few vertices: edges of three and more triangles,
  // repeated corners, repeated triangles, corners out of range and vertices nobody uses.
  MeshData soup;
  // Corners are drawn from 0 to 35, so vertices 36 to 39 stay unused. Random triples give
  // degenerate triangles and edges shared by three or more triangles.
  for (int i = 0; i < 40; ++i) soup.vertices.push_back(Float3{float(i), float(i * i % 7), 0});
  std::mt19937 random(9);
  std::uniform_int_distribution<int> corner(0, 35);
  for (int t = 0; t < 150; ++t) soup.triangles.push_back(Int3{corner(random), corner(random), corner(random)});
  // Appends an exact repeat of triangle 3.
  soup.triangles.push_back(soup.triangles[3]);
  const std::vector<std::pair<const char*, MeshData>> meshes = {
      {"grid", MakeGrid(9, 7, 1.0f)}, {"sphere", MakeIcosphere(2, 1.0f)}, {"fan", MakeFan(30)}, {"soup", soup}};
  for (const auto& [name, mesh] : meshes) {
    SCOPED_TRACE(name);
    LoadIntoModel(mesh);
    // Corners out of range come in after the load (the normals would read past the vertices).
    std::vector<Int3> triangles = mesh.triangles;
    // Only the larger meshes are corrupted: one negative corner, one equal to the vertex count,
    // and one past it.
    if (triangles.size() > 100) {
      triangles[10].v1 = -1;
      triangles[20] = Int3{gVertexCount, 3, 4};
      triangles[30].v2 = gVertexCount + 7;
    }
    // Writes the corrupted corners over the loaded triangles, so the fast builders and the
    // reference read the same indices.
    std::copy(triangles.begin(), triangles.end(), gTriangles);
    const ReferenceTables expected = BuildReference(triangles, gVertexCount);

    AllocateVertexAdjacency(gVertexCount);
    FillVertexAdjacency(gVertices, gTriangles, gVertexCount, gTriangleCount, gVertexAdjacency);
    for (int v = 0; v < gVertexCount; ++v) {
      const VertexAdjacency& a = gVertexAdjacency[v];
      ASSERT_EQ(List(a.neighbourVertices, a.neighbourVertexCount), expected.neighbours[v]) << "vertex " << v;
      ASSERT_EQ(List(a.incidentTriangles, a.incidentTriangleCount), expected.incident[v]) << "vertex " << v;
    }
    // Starts at -1 so that a fill which never writes the count fails the check.
    int borderEdges = -1;
    AllocateTriangleNeighbours();
    FillTriangleNeighbours(&borderEdges);
    EXPECT_EQ(borderEdges, expected.borderEdges);
    for (int t = 0; t < gTriangleCount; ++t)
      for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(gTriangleNeighbours[t].neighbour[k], expected.across[t].neighbour[k]) << t << "/" << k;
        ASSERT_EQ(gTriangleNeighbours[t].oppositeVertex[k], expected.across[t].oppositeVertex[k]) << t << "/" << k;
      }
  }
}

TEST_F(Adjacency, FailedTableAllocationIsFatal) {
  LoadIntoModel(MakeTetrahedron());
  // Makes the next allocation fail; vertex-table allocation failure is expected to request
  // shutdown with message #11.
  gFailAllocationAfter = 0;
  EXPECT_THROW(AllocateVertexAdjacency(gVertexCount), ShutdownRequested);
  EXPECT_TRUE(Ui().HasMessage("Memory Allocation Error - #11"));
}

// ---- border edges -------------------------------------------------------------------------

using BorderEdges = ModelTest;

TEST_F(BorderEdges, ClosedMeshHasNone) {
  LoadIntoModel(MakeIcosphere(1, 1.0f));
  ComputeBorderEdges();
  // A closed mesh still gets a non-null line list and the ready flag, so an empty result counts as
  // built.
  EXPECT_EQ(gBorderEdgeCount, 0);
  EXPECT_NE(gBorderEdgeLines, nullptr);
  EXPECT_EQ(gBorderEdgesReady, 1);
}

TEST_F(BorderEdges, SingleTriangleHasThreeInItsDirection) {
  MeshData m;
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  m.triangles = {{0, 1, 2}};
  LoadIntoModel(m);
  ComputeBorderEdges();
  ASSERT_EQ(gBorderEdgeCount, 3);
  // Each border edge is stored as two consecutive positions, in the triangle's own corner order.
  const int order[6] = {0, 1, 1, 2, 2, 0};
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(SamePosition(gBorderEdgeLines[i], gVertices[order[i]])) << i;
}

TEST_F(BorderEdges, OpenGridMarksItsRimOnly) {
  LoadIntoModel(MakeGrid(4, 4, 1.0f));
  EnsureAdjacencyTables();
  // A 4x4 grid has three cells per side, so 12 rim edges.
  EXPECT_EQ(gBorderEdgeCount, 12);
  for (int v = 0; v < gVertexCount; ++v) {
    const int x = v % 4, y = v / 4;
    const bool rim = x == 0 || y == 0 || x == 3 || y == 3;
    EXPECT_EQ(gVertexAdjacency[v].isBorder, rim ? 1 : 0) << v;
  }
  Float3 positions[16];
  // Writes positions only at border vertices' indices; entry 5 is interior.
  CopyBorderVertexPositions(positions);
  EXPECT_TRUE(SamePosition(positions[3], gVertices[3]));
  EXPECT_TRUE(SamePosition(positions[5], Float3{}));  // interior: untouched
}

TEST_F(BorderEdges, SoupSeamsVanishOnceDuplicatesAreMerged) {
  LoadIntoModel(MakeSoup(MakeUnitCube()));
  ComputeBorderEdges();
  // In the soup, every one of the cube's 12 triangles has its own corners, so all 36 edges are
  // border edges.
  EXPECT_EQ(gBorderEdgeCount, 36);
  EnsureAdjacencyTables();  // the first smoothing: merge, then both tables
  EXPECT_EQ(gVertexCount, 8);
  EXPECT_EQ(gBorderEdgeCount, 0);
}

TEST_F(BorderEdges, LineListNeverOutgrowsItsSize) {
  LoadIntoModel(MakeUnitCube());
  ComputeBorderEdges();  // closed: room for no line
  --gTriangleCount;      // a later command opens the mesh and rebuilds the neighbours only
  AllocateTriangleNeighbours();
  int count = 0;
  FillTriangleNeighbours(&count);
  // Dropping the last triangle leaves its three edges unmatched in the triangles that still hold
  // them.
  EXPECT_EQ(count, 3);
  FillBorderEdgeLines();  // writes nothing past the empty list (the sanitizer build checks)
}

TEST_F(BorderEdges, RecomputeCommandGuards) {
  // While scanning, the command only shows one information message and builds nothing.
  gSurfaceScanning = 1;
  RecomputeBorderEdges();
  gSurfaceScanning = 0;
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0].caption, "Warning");
  EXPECT_EQ(Ui().messages[0].text, kStopScanningFirstText);
  EXPECT_EQ(Ui().messages[0].icon, MessageIcon::Information);
  RecomputeBorderEdges();  // no mesh: nothing
  EXPECT_EQ(gBorderEdgesReady, 0);
  LoadIntoModel(MakeGrid(3, 3, 1.0f));
  RecomputeBorderEdges();
  // A 3x3 grid has two cells per side, so 8 rim edges.
  EXPECT_EQ(gBorderEdgeCount, 8);
  EXPECT_EQ(gBorderEdgesReady, 1);
  EXPECT_EQ(gAdjacencyBuildRunning, 0);
}

}  // namespace
