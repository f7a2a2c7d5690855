/*
 * Fills a SmoothingMesh from the model's globals, counting any absent array as empty, and marks
 * the end vertices of border edges.
 */
#include "editing/SmoothingMesh.h"

#include "app/model/Adjacency.h"

SmoothingMesh CurrentSmoothingMesh() {
  SmoothingMesh m;
  m.vertices = gVertices;
  m.vertexCount = gVertices ? gVertexCount : 0;
  m.triangles = gTriangles;
  m.triangleCount = gTriangles ? gTriangleCount : 0;
  m.adjacency = gVertexAdjacency;
  m.adjacencyCount = gVertexAdjacency ? gVertexAdjacencyCount : 0;
  m.neighbours = gTriangleNeighbours;
  m.neighboursCount = gTriangleNeighbours ? gTriangleNeighboursCount : 0;
  return m;
}

std::vector<unsigned char> BorderEdgeEnds(const SmoothingMesh& m) {
  std::vector<unsigned char> ends;
  try {
    ends.assign(static_cast<std::size_t>(m.vertexCount), 0);
  } catch (const std::bad_alloc&) {
    return ends;
  }
  // Both ends of each border edge are set; ForEachBorderEdgeOf skips triangles with out-of-range
  // corners, so a and b index inside the vector.
  ForEachBorderEdgeOf(m, [&](int a, int b) { ends[a] = ends[b] = 1; });
  return ends;
}
