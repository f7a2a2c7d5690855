// What one smoothing pass works on: the model's positions and triangles and the adjacency tables
// that the Apply frame made current, with the small helpers every step shares. The steps take this
// record so that they run on any arrays (tests and benchmarks build their own).
#pragma once

#include <memory>
#include <vector>

#include "app/model/Model.h"

struct SmoothingMesh {
  Float3* vertices = nullptr;
  int vertexCount = 0;
  const Int3* triangles = nullptr;
  int triangleCount = 0;
  // Records past adjacencyCount (or neighboursCount) count as empty lists (or as all borders).
  const VertexAdjacency* adjacency = nullptr;
  int adjacencyCount = 0;
  const TriangleNeighbours* neighbours = nullptr;
  int neighboursCount = 0;
};

// The current model and its tables.
SmoothingMesh CurrentSmoothingMesh();

// A zero-filled work array of a step, or null when memory ran out (the step then leaves the model alone).
template <class T>
std::unique_ptr<T[]> NewWorkArray(long long count) {
  return std::unique_ptr<T[]>(NewModelArray<T>(count));
}

// True when all three corners index a vertex.
inline bool HasValidCorners(const SmoothingMesh& m, const Int3& t) {
  return t.v0 >= 0 && t.v1 >= 0 && t.v2 >= 0 && t.v0 < m.vertexCount && t.v1 < m.vertexCount &&
         t.v2 < m.vertexCount;
}

inline int NeighbourVertexCount(const SmoothingMesh& m, int vertex) {
  return vertex < m.adjacencyCount && m.adjacency[vertex].neighbourVertices ? m.adjacency[vertex].neighbourVertexCount
                                                                             : 0;
}
inline int IncidentTriangleCount(const SmoothingMesh& m, int vertex) {
  return vertex < m.adjacencyCount && m.adjacency[vertex].incidentTriangles
             ? m.adjacency[vertex].incidentTriangleCount
             : 0;
}
inline bool IsBorderFlagged(const SmoothingMesh& m, int vertex) {
  return vertex < m.adjacencyCount && m.adjacency[vertex].isBorder == 1;
}
// The triangle across edge k of triangle t, -1 on a border (and for triangles the table does not cover).
inline int TriangleAcross(const SmoothingMesh& m, int t, int k) {
  if (t >= m.neighboursCount) return -1;
  const int u = m.neighbours[t].neighbour[k];
  return u < m.triangleCount ? u : -1;
}

// Calls visit(a, b) for the end vertices of every border edge, in triangle order (edges 0, 1, 2).
template <class Visit>
void ForEachBorderEdgeOf(const SmoothingMesh& m, Visit visit) {
  for (int t = 0; t < m.triangleCount; ++t) {
    const Int3& tri = m.triangles[t];
    if (!HasValidCorners(m, tri)) continue;
    const int c[3] = {tri.v0, tri.v1, tri.v2};
    for (int k = 0; k < 3; ++k)
      if (TriangleAcross(m, t, k) < 0) visit(c[k], c[(k + 1) % 3]);
  }
}

// Per vertex 1 for both ends of every border edge, else 0; empty when memory ran out.
std::vector<unsigned char> BorderEdgeEnds(const SmoothingMesh& m);

// A position written back only when it is finite: a step keeps the previous value where rounding on
// degenerate input would leave none.
inline bool IsFinite3(const Float3& p) {
  return p.x - p.x == 0.0f && p.y - p.y == 0.0f && p.z - p.z == 0.0f;
}
