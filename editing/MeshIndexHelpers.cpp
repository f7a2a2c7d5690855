/*
 * Provides index utilities for triangle arrays: finding triangles across an edge, and compacting
 * arrays of edges, triangles, ints and points in place down to their first occurrences. Exact
 * duplicates go through one open-addressing table of kept positions. Points go through a hash grid
 * whose cells are twice the merge tolerance wide, searched over the 27 cells around each point.
 * ReindexTrianglesToPoints maps each source corner of the global triangles to a unique point
 * within tolerance. Several functions read or write the model globals directly.
 */
#include "editing/MeshIndexHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "app/model/Adjacency.h"
#include "app/model/HashMix.h"
#include "app/seam/UserInterface.h"
#include "app/model/RenderFlags.h"

namespace {

inline bool HasCorner(const Int3& t, int v) { return t.v0 == v || t.v1 == v || t.v2 == v; }

// Both ends are corners of t, as two different corners.
inline bool HasEdge(const Int3& t, int a, int b) { return a != b && HasCorner(t, a) && HasCorner(t, b); }

// Keeps the first occurrence of every element, in order, packed to the front; an open-addressing table of
// kept positions finds earlier equals in constant expected time.
template <class T, class Hash, class Equal>
int CompactFirstOccurrences(T* values, int count, Hash hash, Equal equal, std::vector<int>* keptSources) {
  // keptSources receives, in order, the original index of each kept element.
  if (keptSources) keptSources->clear();
  if (!values || count <= 0) return 0;
  if (count < 2) {
    if (keptSources) keptSources->push_back(0);
    return count;
  }
  std::size_t capacity = 16;
  while (capacity < static_cast<std::size_t>(count) * 2) capacity *= 2;
  std::vector<int> table(capacity, -1);
  const std::size_t mask = capacity - 1;
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    // The value is copied first because the compaction may overwrite position kept; the table
    // stores kept positions, whose values are already final.
    const T value = values[i];
    bool repeated = false;
    std::size_t slot = hash(value) & mask;
    for (; table[slot] >= 0; slot = (slot + 1) & mask) {
      if (equal(values[table[slot]], value)) {
        repeated = true;
        break;
      }
    }
    if (repeated) continue;
    // slot is the empty slot where the probe stopped.
    table[slot] = kept;
    values[kept++] = value;
    if (keptSources) keptSources->push_back(i);
  }
  return kept;
}

// Points within the merge tolerance of each other land in the same or a neighbouring cell: the cells are
// twice the tolerance wide, so one ulp of rounding cannot push a match two cells away.
constexpr float kPointTolerance = 1e-5f;
// With a tolerance of 1e-5, two matching coordinates differ by less than one cell, so their cells
// differ by at most one; for example, 1e-5 falls in cell 0 and -1e-5 in cell -1.
constexpr double kCellSize = 2e-5;

struct Cell {
  std::int64_t x, y, z;
  bool operator==(const Cell& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct CellHash {
  std::size_t operator()(const Cell& c) const {
    return static_cast<std::size_t>(MixHash(static_cast<std::uint64_t>(c.x) * 73856093u ^
                                        static_cast<std::uint64_t>(c.y) * 19349663u ^
                                        static_cast<std::uint64_t>(c.z) * 83492791u));
  }
};

std::int64_t CellCoordinate(float v) {
  const double c = std::floor(static_cast<double>(v) / kCellSize);
  // Far from the origin every cell holds at most one representable float anyway.
  return static_cast<std::int64_t>(std::clamp(c, -4.0e18, 4.0e18));
}

bool IsFinite(const Float3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The test is strict on each axis, so points exactly 1e-5 apart on an axis are not matched, and
// the relation is not transitive.
bool WithinTolerance(const Float3& a, const Float3& b) {
  return std::fabs(a.x - b.x) < kPointTolerance && std::fabs(a.y - b.y) < kPointTolerance &&
         std::fabs(a.z - b.z) < kPointTolerance;
}

// Point indices filed by cell; a chain per cell through next[].
class PointGrid {
 public:
  explicit PointGrid(const Float3* points) : points_(points) {}
  void Insert(int index) {
    const Cell c = CellOf(points_[index]);
    // next_ grows with -1 as the end of a chain, so a point's entry exists before it is linked.
    if (static_cast<std::size_t>(index) >= next_.size()) next_.resize(static_cast<std::size_t>(index) + 1, -1);
    // In a new cell the point becomes the head; otherwise it goes in front of the chain, so chains
    // run newest first.
    auto [it, added] = heads_.try_emplace(c, index);
    if (!added) {
      next_[index] = it->second;
      it->second = index;
    }
  }
  // Calls visit(index) for every filed point within the tolerance of p; visit returns false to stop.
  template <class Visit>
  void ForEachNear(const Float3& p, Visit visit) const {
    const Cell c = CellOf(p);
    for (std::int64_t dx = -1; dx <= 1; ++dx)
      for (std::int64_t dy = -1; dy <= 1; ++dy)
        for (std::int64_t dz = -1; dz <= 1; ++dz) {
          auto it = heads_.find(Cell{c.x + dx, c.y + dy, c.z + dz});
          if (it == heads_.end()) continue;
          // visit is called only for points that pass WithinTolerance, in cell order and newest
          // first within a cell.
          for (int i = it->second; i >= 0; i = next_[i])
            if (WithinTolerance(points_[i], p) && !visit(i)) return;
        }
  }

 private:
  static Cell CellOf(const Float3& p) { return Cell{CellCoordinate(p.x), CellCoordinate(p.y), CellCoordinate(p.z)}; }
  const Float3* points_;
  std::unordered_map<Cell, int, CellHash> heads_;
  std::vector<int> next_;
};

}  // namespace

// ---- shared edges --------------------------------------------------------------------------------

int GetOppositeVertex(int triangleA, int triangleB, const Int3* triangles) {
  // Returns b's corner that is not on an edge shared with a, checking b's edges in order; the
  // indices are not range-checked, and -1 means no shared edge.
  if (!triangles) return -1;
  const Int3& a = triangles[triangleA];
  const Int3& b = triangles[triangleB];
  if (HasEdge(a, b.v0, b.v1)) return b.v2;
  if (HasEdge(a, b.v1, b.v2)) return b.v0;
  if (HasEdge(a, b.v2, b.v0)) return b.v1;
  return -1;
}

// The caller owns the returned array and must delete[] it. It holds the opposite vertex and the
// triangle, both -1 when no other triangle has edge a-b in either direction. Every triangle is
// scanned, and the last match wins.
int* FindEdgeNeighbour(int a, int b, int skipTriangle) {
  int* result = new int[2]{-1, -1};
  if (!gTriangles) return result;
  for (int t = 0; t < gTriangleCount; ++t) {
    if (t == skipTriangle) continue;
    const Int3& tri = gTriangles[t];
    const int c[3] = {tri.v0, tri.v1, tri.v2};
    for (int k = 0; k < 3; ++k) {
      const int p = c[k], q = c[(k + 1) % 3];
      if ((p == a && q == b) || (p == b && q == a)) {
        result[0] = c[(k + 2) % 3];
        result[1] = t;
      }
    }
  }
  return result;
}

// Scans vertexA's incident triangles for one with any corner within 1e-4 per axis of vertexB's
// position. The last such triangle other than skipTriangle is written, and triangleOut keeps its
// value when there is none.
void FindTriangleSharingEdge(int skipTriangle, int vertexA, int vertexB, int* triangleOut) {
  if (!gVertexAdjacency || !gVertices || !gTriangles || !triangleOut) return;
  if (vertexA < 0 || vertexA >= gVertexAdjacencyCount || vertexB < 0 || vertexB >= gVertexCount) return;
  const Float3 p = gVertices[vertexB];
  const VertexAdjacency& record = gVertexAdjacency[vertexA];
  for (int j = 0; j < record.incidentTriangleCount; ++j) {
    const int t = record.incidentTriangles[j];
    if (t < 0 || t >= gTriangleCount || t == skipTriangle) continue;
    const Int3& tri = gTriangles[t];
    for (int v : {tri.v0, tri.v1, tri.v2}) {
      const Float3& q = gVertices[v];
      if (std::fabs(q.x - p.x) < 1e-4f && std::fabs(q.y - p.y) < 1e-4f && std::fabs(q.z - p.z) < 1e-4f) {
        *triangleOut = t;
        break;
      }
    }
  }
}

// ---- compactions ------------------------------------------------------------------------------------

int CollectTriangleEdges(const Int3* triangles, int count, IntPair* edgesOut) {
  // edgesOut must hold 3 * count pairs; each edge is stored with the smaller index first, so both
  // directions compare equal.
  if (!triangles || !edgesOut || count <= 0) return 0;
  for (int i = 0; i < count; ++i) {
    const Int3& t = triangles[i];
    edgesOut[3 * i] = IntPair{std::min(t.v0, t.v1), std::max(t.v0, t.v1)};
    edgesOut[3 * i + 1] = IntPair{std::min(t.v1, t.v2), std::max(t.v1, t.v2)};
    edgesOut[3 * i + 2] = IntPair{std::min(t.v0, t.v2), std::max(t.v0, t.v2)};
  }
  return 3 * count;
}

int RemoveDuplicateEdges(IntPair* edges, int count) {
  return CompactFirstOccurrences(
      edges, count,
      [](const IntPair& e) {
        // Both ints are packed into 64 bits before mixing.
        return MixHash((static_cast<std::uint64_t>(static_cast<std::uint32_t>(e.first)) << 32) ^
                   static_cast<std::uint32_t>(e.second));
      },
      [](const IntPair& a, const IntPair& b) { return a.first == b.first && a.second == b.second; }, nullptr);
}

int CompactUniqueTriangles(Int3* triangles, int count, std::vector<int>* keptSources) {
  // Triangles are equal only with the same corners in the same order, so a rotated copy is kept.
  gRenderFlags.removingDuplicates = 1;
  return CompactFirstOccurrences(
      triangles, count,
      [](const Int3& t) {
        const std::uint64_t ab = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(t.v0)) << 32) ^
                                 static_cast<std::uint32_t>(t.v1);
        return MixHash(MixHash(ab) ^ static_cast<std::uint32_t>(t.v2));
      },
      [](const Int3& a, const Int3& b) { return a.v0 == b.v0 && a.v1 == b.v1 && a.v2 == b.v2; }, keptSources);
}

// Covers all gTriangleCount triangles.
int CompactUniqueTriangles(Int3* triangles) { return CompactUniqueTriangles(triangles, gTriangleCount, nullptr); }

int RemoveDuplicateInts(int* values, int count) {
  return CompactFirstOccurrences(
      values, count, [](int v) { return MixHash(static_cast<std::uint32_t>(v)); }, [](int a, int b) { return a == b; },
      nullptr);
}

int RemoveDuplicatePoints(Float3* points, int count) {
  gRenderFlags.removingDuplicates = 1;
  if (!points || count <= 0) return 0;
  if (count < 2) return count;
  PointGrid grid(points);
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    const Float3 p = points[i];
    bool repeated = false;
    // A point with an infinite or NaN coordinate is never within the tolerance of another.
    if (IsFinite(p)) grid.ForEachNear(p, [&](int) { return !(repeated = true); });
    if (repeated) continue;
    points[kept] = p;
    // Only finite points are filed, at their compacted index, so later points are compared against
    // kept points only.
    if (IsFinite(p)) grid.Insert(kept);
    ++kept;
  }
  return kept;
}

void ReindexTrianglesToPoints(int triangleCount, const Float3* uniquePoints, const Float3* sourcePoints,
                              const Int3* sourceTriangles) {
  // The progress percent is reset even when the guard below returns early.
  gProgressLastPercent = 0;
  if (!gTriangles || !uniquePoints || !sourcePoints || !sourceTriangles || triangleCount <= 0) return;
  PointGrid grid(uniquePoints);
  // uniquePoints must hold gVertexCount points; points that are not finite are never filed, so
  // they are never chosen.
  for (int i = 0; i < gVertexCount; ++i)
    if (IsFinite(uniquePoints[i])) grid.Insert(i);
  // gTriangles must hold triangleCount entries, and sourcePoints must hold every index named by
  // sourceTriangles.
  for (int j = 0; j < triangleCount; ++j) {
    int* corners[3] = {&gTriangles[j].v0, &gTriangles[j].v1, &gTriangles[j].v2};
    const int sources[3] = {sourceTriangles[j].v0, sourceTriangles[j].v1, sourceTriangles[j].v2};
    for (int k = 0; k < 3; ++k) {
      const Float3& p = sourcePoints[sources[k]];
      if (!IsFinite(p)) continue;
      // Several unique points within reach: the highest-numbered one wins.
      int best = -1;
      grid.ForEachNear(p, [&](int i) {
        best = std::max(best, i);
        return true;
      });
      // A corner whose source is not finite, or that has no unique point within tolerance, keeps
      // its current value in gTriangles.
      if (best >= 0) *corners[k] = best;
    }
    UpdateProgressBar(j, static_cast<float>(triangleCount));
  }
}
