// Making the winding of a mesh's triangles consistent: counter-clockwise seen from +Z (2D
// triangulations), a flood fill over the triangle neighbours that reverses every triangle running the
// same way along a shared edge as the one it was reached from, and a flip of triangles whose face normal
// opposes a vertex normal. Flipping swaps two corners; triangles are never added, removed or reordered.
#pragma once

#include "app/model/Model.h"

// The flood fill goes on while this is 1.
extern int gWindingFillRunning;

// 1 when a, b, c turn clockwise in the XY plane, -1 counter-clockwise, 0 collinear.
int TriangleOrientationXY(const Float3* points, int a, int b, int c);
// Every triangle clockwise in XY gets corners 0 and 2 swapped.
void FixWindingToViewPoint(const Float3* vertices, Int3* triangles, int triangleCount);
// passes times: flips (corners 0 and 2) every triangle whose face normal has a negative dot product with
// the normal of one of its vertices, then recomputes face and vertex normals for the next pass.
void FixWindingByNormals(const Float3* vertices, Float3* faceNormals, Float3* vertexNormals, Int3* triangles,
                         int vertexCount, int triangleCount, int passes);

// What a flood fill did.
struct WindingFillResult {
  long long flips = 0;
  int markedPasses = 0;     // 0 when the first pass completed
  int depthLimitHits = 0;   // in marked passes (each one reported)
};
// The flood fill over triangles and their neighbour table (built for the same corner order), depth first
// on an explicit stack. The unmarked first pass stops when its stack or its flip count passes a bound
// (a surface that cannot be wound consistently flips back and forth); up to three marked passes, which
// flip each triangle at most once, then take over. Shows the "#E0" message when a marked pass hits its
// bound.
WindingFillResult FixTriangleEdgeWinding(Int3* triangles, const TriangleNeighbours* neighbours, int triangleCount);
// The same over the model (gTriangles, gTriangleNeighbours, which the caller has made current).
WindingFillResult FixTriangleEdgeWinding();

// The commands' work on the model without the buffers: the correction, then face and vertex normals;
// the edge winding also merges duplicate vertices and rebuilds the neighbour table first. Every one marks
// both adjacency tables stale. False when there was no mesh to work on.
bool CorrectModelWindingToViewPoint();
bool CorrectModelWindingByNormals(int passes);
bool CorrectModelEdgeWinding();
