// Removing triangles from a mesh: the one deletion routine every removal goes through (with or
// without merging coincident points and dropping unused ones), the lookups of the triangles that use
// given vertices, and the tests of the removal filters (area, edge length, orientation, corner angle).
#pragma once

#include <vector>

#include "app/model/Model.h"

class vtkPolyData;

// Further per-vertex arrays that travel with the positions through DeleteTriangles (any may be null).
struct VertexCarry {
  Float2* texCoords = nullptr;
  Float3* generatedTexCoords = nullptr;
  Float3* vertexNormals = nullptr;
  Float3* offsetVertices = nullptr;
};

// Removes the listed triangles (ids out of range and repeats are harmless) and writes the remaining mesh
// back into the arrays, triangles in their old relative order. With clean, coincident points are merged
// (exact positions; the first use wins), triangles that collapse by the merge stop being triangles (their
// points stay), and points no remaining cell uses are dropped: points are renumbered in the order the
// remaining cells first use them. Without clean only the triangles go. Colours and the carried arrays move
// with their points. Returns 0 and touches nothing for a null list or idCount <= 0, else 1. When memory
// runs out it throws std::bad_alloc with nothing touched.
int DeleteTriangles(int clean, Float3* vertices, Int3* triangles, ColorRGBA* colors, int vertexCount,
                    int triangleCount, int* vertexCountOut, int* triangleCountOut, const int* ids, int idCount,
                    const VertexCarry* carry = nullptr);
// The same removal with cleaning in place on a poly data (through VTK's cleaner); 0 for a null list or a
// count <= 0, else 1.
int DeletePolyDataCells(vtkPolyData* mesh, const int* ids, int count);

// The model triangles that use any listed vertex: per listed vertex in list order, its triangles in index
// order, each triangle once (first place kept). Empty when nothing is found or the user declines the
// question asked when every triangle would go.
std::vector<int> FindTrianglesOfVertices(const int* vertexIds, int count);
// The same over the triangles of a poly data.
std::vector<int> FindPolyDataTrianglesOfVertices(const int* vertexIds, int count, vtkPolyData* mesh);

// Absolute cosines of the three corner angles from unit edge directions, clamped to 1e-4 .. 1; a corner
// at a zero-length edge gets -1 (it never fails a corner test).
void CornerCosines(const Float3& p0, const Float3& p1, const Float3& p2, float out[3]);
// max(cos(degrees), 0) in single precision, the angle converted in double precision.
float CosineLimit(double degrees);

// The filter tests: ids (in index order) of the triangles that fail.
std::vector<int> SelectTrianglesByArea(const Float3* vertices, const Int3* triangles, int triangleCount, float area);
std::vector<int> SelectTrianglesByEdgeLength(const Float3* vertices, const Int3* triangles, int triangleCount,
                                             float length);
// |n.z| of the stored face normal, clamped to 1e-4 .. 1, at most cosLimit.
std::vector<int> SelectTrianglesByOrientation(const Float3* faceNormals, int triangleCount, float cosLimit);
// A corner cosine at least cosLimit.
std::vector<int> SelectTrianglesByCornerAngle(const Float3* vertices, const Int3* triangles, int triangleCount,
                                              float cosLimit);

// Removes the listed triangles from the model with cleaning, carrying every per-vertex array, then
// recomputes face and vertex normals and marks both adjacency tables stale. 1 when something changed.
// The caller refreshes the GL buffers.
int DeleteModelTriangles(const std::vector<int>& ids);

// Triangles selected by the last removal filter or cleaning (shown as "Picked Triangles: %d" while no
// pick count is shown).
extern int gFilteredTriangleCount;
