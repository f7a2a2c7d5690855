// Merging of vertices with identical coordinates in model-shaped arrays (in place or into other arrays).
#pragma once

#include <vector>

#include "app/model/Model.h"

// Where each element of a merged set came from, so callers can carry their other per-vertex and
// per-triangle arrays along: kept vertex j is input vertex vertexSources[j], kept triangle j is input
// triangle triangleSources[j]. Both lists ascend.
struct MergeSources {
  std::vector<int> vertexSources;
  std::vector<int> triangleSources;
};

// Merges the vertices that have identical coordinates into the lowest-numbered copy (whose colour it keeps).
// A mesh (triangles given, triangleCount > 0) also loses the vertices no triangle uses and the triangles whose
// corners merged together; it is written when more than one vertex and at least one triangle remain. A point
// set (no triangles) is written when more than one point remains, and *outTriangleCount is left alone.
// Kept vertices and triangles keep their order. The out arrays may be the in arrays themselves and must hold
// the input counts. Returns 1 when the merged set was written, 0 otherwise (nothing written).
int MergeDuplicatePoints(const Float3* inVertices, const ColorRGBA* inColors, const Int3* inTriangles,
                         int vertexCount, int triangleCount, Float3* outVertices, ColorRGBA* outColors,
                         Int3* outTriangles, int* outVertexCount, int* outTriangleCount,
                         MergeSources* sources = nullptr);
