#include "app/model/Adjacency.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <new>
#include <vector>

#include "app/seam/UserInterface.h"
#include "editing/BorderEdges.h"
#include "editing/DuplicateRemoval.h"
#include "editing/MeshIndexHelpers.h"

int gVertexAdjacencyCount = 0;
int gTriangleNeighboursCount = 0;

// ---- the tables' storage ----------------------------------------------------------------

void AllocateVertexAdjacency(int count) {
  FreeVertexAdjacency();
  gVertexAdjacency = NewModelArray<VertexAdjacency>(count);
  if (!gVertexAdjacency) ReportAllocFailure11(1);
  gVertexAdjacencyCount = count;
}

void FreeVertexAdjacency() {
  gVertexAdjacencyStale = 1;
  DeleteModelArray(gVertexAdjacency);
  gVertexAdjacencyCount = 0;
}

void AllocateTriangleNeighbours() {
  FreeTriangleNeighbours();
  gTriangleNeighbours = NewModelArray<TriangleNeighbours>(gTriangleCount);
  if (!gTriangleNeighbours) ReportAllocFailure11(1);
  gTriangleNeighboursCount = gTriangleCount;
}

void FreeTriangleNeighbours() {
  gTriangleNeighboursStale = 1;
  DeleteModelArray(gTriangleNeighbours);
  gTriangleNeighboursCount = 0;
}

namespace {

// Vertex -> the triangles with a corner there, each once, in ascending order: a count per vertex, a
// prefix sum, and a fill from the last triangle backwards so that each list comes out ascending.
struct Incidence {
  std::vector<std::size_t> offsets;  // vertexCount + 1
  std::vector<int> triangles;
  const Int3* source = nullptr;      // what it was built from
  int triangleCount = 0, vertexCount = 0;
};

template <class Visit>
inline void ForEachDistinctCorner(const Int3& t, int vertexCount, Visit&& visit) {
  const int a = t.v0, b = t.v1, c = t.v2;
  const auto inRange = [vertexCount](int v) { return static_cast<unsigned>(v) < static_cast<unsigned>(vertexCount); };
  if (inRange(a)) visit(a);
  if (inRange(b) && b != a) visit(b);  // a repeated corner counts once
  if (inRange(c) && c != a && c != b) visit(c);
}

void BuildIncidence(const Int3* triangles, int triangleCount, int vertexCount, Incidence* inc) {
  inc->source = triangles;
  inc->triangleCount = triangleCount;
  inc->vertexCount = vertexCount;
  std::vector<std::size_t>& offsets = inc->offsets;
  offsets.assign(static_cast<std::size_t>(vertexCount) + 1, 0);
  if (triangles)
    for (int t = 0; t < triangleCount; ++t)
      ForEachDistinctCorner(triangles[t], vertexCount, [&](int v) { ++offsets[v]; });
  // offsets[v] = the end of v's list; the backward fill moves it to the start.
  std::size_t sum = 0;
  for (std::size_t v = 0; v < static_cast<std::size_t>(vertexCount); ++v) offsets[v] = sum += offsets[v];
  offsets[static_cast<std::size_t>(vertexCount)] = sum;
  inc->triangles.resize(sum);
  int* out = inc->triangles.data();
  if (triangles)
    for (int t = triangleCount - 1; t >= 0; --t)
      ForEachDistinctCorner(triangles[t], vertexCount, [&](int v) { out[--offsets[v]] = t; });
}

// EnsureAdjacencyTables builds the vertex table and then the triangle neighbours of the same triangles;
// the second pass takes the incidence the first one made instead of counting again.
bool gKeepIncidence = false;
Incidence gKeptIncidence;

const Incidence& IncidenceOf(const Int3* triangles, int triangleCount, int vertexCount, Incidence* own) {
  if (gKeepIncidence && gKeptIncidence.source == triangles && gKeptIncidence.triangleCount == triangleCount &&
      gKeptIncidence.vertexCount == vertexCount && !gKeptIncidence.offsets.empty())
    return gKeptIncidence;
  Incidence* target = gKeepIncidence ? &gKeptIncidence : own;
  BuildIncidence(triangles, triangleCount, vertexCount, target);
  return *target;
}

// Stores a list in a record the way the table keeps it: empty and over-long lists as count 0.
void StoreList(const int* values, std::size_t n, int** list, int* count) {
  delete[] *list;
  *list = nullptr;
  *count = 0;
  if (n == 0 || n >= static_cast<std::size_t>(kAdjacencyListLimit)) return;
  int* copy = NewModelArray<int>(static_cast<long long>(n));
  if (!copy) throw std::bad_alloc();
  std::copy(values, values + n, copy);
  *list = copy;
  *count = static_cast<int>(n);
}

}  // namespace

// ---- vertex table ---------------------------------------------------------------------------

void FillVertexAdjacency(const Float3*, const Int3* triangles, int vertexCount, int triangleCount,
                         VertexAdjacency* table) {
  if (!table || vertexCount <= 0) return;
  try {
    Incidence own;
    const Incidence& inc = IncidenceOf(triangles, std::max(triangleCount, 0), vertexCount, &own);
    std::vector<int> lastSeenBy(static_cast<std::size_t>(vertexCount), -1);
    std::vector<int> neighbours;
    for (int v = 0; v < vertexCount; ++v) {
      const std::size_t begin = inc.offsets[v], end = inc.offsets[static_cast<std::size_t>(v) + 1];
      neighbours.clear();
      for (std::size_t j = begin; j < end; ++j) {
        const Int3& t = triangles[inc.triangles[j]];
        const int c[3] = {t.v0, t.v1, t.v2};
        for (int k = 0; k < 3; ++k) {
          const int a = c[k], b = c[(k + 1) % 3];
          const int other = a == v ? b : (b == v ? a : -1);
          if (other < 0 || other >= vertexCount || other == v || lastSeenBy[other] == v) continue;
          lastSeenBy[other] = v;
          neighbours.push_back(other);
        }
      }
      VertexAdjacency& record = table[v];
      StoreList(neighbours.data(), neighbours.size(), &record.neighbourVertices, &record.neighbourVertexCount);
      StoreList(inc.triangles.data() + begin, end - begin, &record.incidentTriangles,
                &record.incidentTriangleCount);
      UpdateProgressBar(v, static_cast<float>(vertexCount));
    }
  } catch (const std::exception& e) {
    ReportAllocFailure11(1, e.what());
  }
}

void BuildVertexAdjacency(const Float3*, const Int3*, int, int) {
  // The merge may lower the counts; the lists are built for the model it leaves (records past the new
  // count keep their start values).
  RemoveDuplicateVertices();
  if (!gVertexAdjacency || gVertexAdjacencyCount < gVertexCount) AllocateVertexAdjacency(gVertexCount);
  FillVertexAdjacency(gVertices, gTriangles, gVertexCount, gTriangleCount, gVertexAdjacency);
  // Fresh records carry no border flag; while the triangle neighbours stay current nobody recomputes the
  // border edges, and "Exclude Border" would then hold nothing.
  if (!gTriangleNeighboursStale && gTriangleNeighbours) MarkBorderVertices();
}

// ---- triangle neighbours ----------------------------------------------------------------------

void FillTriangleNeighbours(int* borderEdgeCountOut) {
  if (!gTriangleNeighbours || gTriangleNeighboursCount < gTriangleCount) AllocateTriangleNeighbours();
  const int triangleCount = gTriangleCount, vertexCount = gVertexCount;
  if (triangleCount <= 0 || !gTriangles) {
    if (borderEdgeCountOut) *borderEdgeCountOut = 0;
    return;
  }
  try {
    // The lowest other triangle with both ends of an edge is the first match in the (ascending)
    // incident list of either end; scanning the shorter list keeps fans and poles cheap.
    Incidence own;
    const Incidence& inc = IncidenceOf(gTriangles, triangleCount, vertexCount, &own);
    const std::size_t* offsets = inc.offsets.data();
    const int* incident = inc.triangles.data();
    const Int3* triangles = gTriangles;
    int borderEdges = 0;
    for (int t = 0; t < triangleCount; ++t) {
      const int c[3] = {triangles[t].v0, triangles[t].v1, triangles[t].v2};
      TriangleNeighbours record{{-1, -1, -1}, {0, 0, 0}};
      for (int k = 0; k < 3; ++k) {
        int a = c[k], b = c[(k + 1) % 3];
        if (a != b && static_cast<unsigned>(a) < static_cast<unsigned>(vertexCount) &&
            static_cast<unsigned>(b) < static_cast<unsigned>(vertexCount)) {
          if (offsets[b + 1] - offsets[b] < offsets[a + 1] - offsets[a]) std::swap(a, b);
          for (std::size_t j = offsets[a], end = offsets[a + 1]; j < end; ++j) {
            const int other = incident[j];
            const Int3& o = triangles[other];
            if (other != t && (o.v0 == b || o.v1 == b || o.v2 == b)) {
              record.neighbour[k] = other;
              record.oppositeVertex[k] = GetOppositeVertex(t, other, triangles);
              break;
            }
          }
        }
        if (record.neighbour[k] < 0) ++borderEdges;
      }
      gTriangleNeighbours[t] = record;
      UpdateProgressBar(t, static_cast<float>(triangleCount));
    }
    if (borderEdgeCountOut) *borderEdgeCountOut = borderEdges;
  } catch (const std::exception& e) {
    ReportAllocFailure11(1, e.what());
  }
}

// ---- the users' protocol -------------------------------------------------------------------------

void EnsureAdjacencyTables() {
  // Both tables in one go share one incidence; it goes when they are done (or a build fails).
  struct KeepIncidence {
    KeepIncidence() { gKeepIncidence = gTriangleNeighboursStale || !gTriangleNeighbours; }
    ~KeepIncidence() {
      gKeepIncidence = false;
      gKeptIncidence = Incidence();
    }
  } keep;
  if (gVertexAdjacencyStale || !gVertexAdjacency) {
    gAdjacencyBuildRunning = 1;
    // The table is sized after the merge, for the vertices that remain.
    FreeVertexAdjacency();
    BuildVertexAdjacency(gVertices, gTriangles, gVertexCount, gTriangleCount);
    gVertexAdjacencyStale = 0;
  }
  if (gTriangleNeighboursStale || !gTriangleNeighbours) {
    gAdjacencyBuildRunning = 1;
    ComputeBorderEdges();
    gTriangleNeighboursStale = 0;
  }
  gAdjacencyBuildRunning = 0;
}
