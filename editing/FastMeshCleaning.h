// Fast mesh cleaning: removes the triangles a structured-light scan typically gets wrong (seen almost
// edge-on from the camera on the z-axis, slivers with a tiny corner, ragged borders whose corners few
// triangles share). Runs on the model or its scan patches from the "Mesh Filter" dialog, and on every
// live scan frame through FastCleanScannedMesh.
#pragma once

#include <vector>

#include "app/model/Model.h"

// The "Mesh Filter" settings (degrees, degrees, shared corners); kept while the program runs.
extern float gMeshFilterAlpha;
extern float gMeshFilterEdgeAngle;
extern int gMeshFilterNeighbors;

// The scanner's limits: cos 88 degrees and 15 shared corners (the corner limit is the scanner's own).
constexpr float kScanCleanCosAlpha = 0.03489949f;
constexpr int kScanCleanMinShared = 15;

// Triangle corners at each vertex, over all triangles (corners naming no vertex are not counted).
std::vector<int> CountVertexTriangles(const Int3* triangles, int vertexCount, int triangleCount);
// Ids, in order, of the triangles that fail: cosAlpha >= |n.z| (clamped to 1e-4 .. 1), or the corner
// counts of the three vertices sum below minShared, or (cosEdge > 0) cosEdge <= a corner cosine.
// Uses the given unit face normals.
std::vector<int> MarkTrianglesForCleaning(const Float3* vertices, const Int3* triangles, const Float3* faceNormals,
                                          int vertexCount, int triangleCount, float cosAlpha, float cosEdge,
                                          int minShared);
// The same with each triangle's normal computed from its corners (zero for a degenerate one).
std::vector<int> MarkTrianglesForCleaningByGeometry(const Float3* vertices, const Int3* triangles, int vertexCount,
                                                    int triangleCount, float cosAlpha, float cosEdge,
                                                    int minShared);

// Cleans the live scan mesh (gScanVertices, gScanTriangles) in place: the failing triangles go, the points
// and their order stay (the scan grid's indices remain valid). Negative limits count as 0. Returns the
// number of triangles removed.
int FastCleanScannedMesh(ColorRGBA* colors, float cosAlpha, float cosEdge);

// "Apply" of "Mesh Filter" without the scanning guard and busy flag: cleans the model, or every scan patch
// and then rebuilds the model from the merged patches. Returns the number of triangles selected.
int CleanModelFast(float alphaDegrees, float edgeAngleDegrees, int minShared);
