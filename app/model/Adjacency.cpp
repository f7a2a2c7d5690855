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

// Vertex -> the triangles with a corner there, each once, in ascending order (a counting sort).
struct Incidence {
  std::vector<std::size_t> offsets;  // vertexCount + 1
  std::vector<int> triangles;
};

Incidence BuildIncidence(const Int3* triangles, int triangleCount, int vertexCount) {
  Incidence inc;
  inc.offsets.assign(static_cast<std::size_t>(vertexCount) + 1, 0);
  auto forEachCorner = [&](auto&& visit) {
    for (int t = 0; t < triangleCount; ++t) {
      const int c[3] = {triangles[t].v0, triangles[t].v1, triangles[t].v2};
      for (int k = 0; k < 3; ++k) {
        if (c[k] < 0 || c[k] >= vertexCount) continue;
        if ((k > 0 && c[k] == c[0]) || (k > 1 && c[k] == c[1])) continue;  // a repeated corner counts once
        visit(c[k], t);
      }
    }
  };
  if (triangles) forEachCorner([&](int v, int) { ++inc.offsets[static_cast<std::size_t>(v) + 1]; });
  for (std::size_t v = 0; v < static_cast<std::size_t>(vertexCount); ++v) inc.offsets[v + 1] += inc.offsets[v];
  inc.triangles.resize(inc.offsets.back());
  std::vector<std::size_t> next(inc.offsets.begin(), inc.offsets.end() - 1);
  if (triangles) forEachCorner([&](int v, int t) { inc.triangles[next[v]++] = t; });
  return inc;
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
    const Incidence inc = BuildIncidence(triangles, std::max(triangleCount, 0), vertexCount);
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
    const Incidence inc = BuildIncidence(gTriangles, triangleCount, vertexCount);
    auto degree = [&](int v) { return inc.offsets[static_cast<std::size_t>(v) + 1] - inc.offsets[v]; };
    for (int t = 0; t < triangleCount; ++t) {
      const int c[3] = {gTriangles[t].v0, gTriangles[t].v1, gTriangles[t].v2};
      TriangleNeighbours& record = gTriangleNeighbours[t];
      record = TriangleNeighbours{{-1, -1, -1}, {0, 0, 0}};
      for (int k = 0; k < 3; ++k) {
        int a = c[k], b = c[(k + 1) % 3];
        if (a == b || a < 0 || b < 0 || a >= vertexCount || b >= vertexCount) continue;
        if (degree(b) < degree(a)) std::swap(a, b);
        for (std::size_t j = inc.offsets[a], end = inc.offsets[static_cast<std::size_t>(a) + 1]; j < end; ++j) {
          const int other = inc.triangles[j];
          const Int3& o = gTriangles[other];
          if (other != t && (o.v0 == b || o.v1 == b || o.v2 == b)) {
            record.neighbour[k] = other;
            break;
          }
        }
      }
    }

    int borderEdges = 0;
    for (int t = 0; t < triangleCount; ++t) {
      TriangleNeighbours& record = gTriangleNeighbours[t];
      for (int k = 0; k < 3; ++k) {
        if (record.neighbour[k] < 0)
          ++borderEdges;
        else
          record.oppositeVertex[k] = GetOppositeVertex(t, record.neighbour[k], gTriangles);
      }
      UpdateProgressBar(t, static_cast<float>(triangleCount));
    }
    if (borderEdgeCountOut) *borderEdgeCountOut = borderEdges;
  } catch (const std::exception& e) {
    ReportAllocFailure11(1, e.what());
  }
}

// ---- the users' protocol -------------------------------------------------------------------------

void EnsureAdjacencyTables() {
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
