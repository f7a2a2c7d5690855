// The system's own subdivision schemes, refining the current model in place: new vertices go behind the
// old ones, new triangles behind the old ones, and every old triangle's slot keeps one of its pieces.
// "3-Split" (centroid), "Bi-tri" (midpoints of the two longest edges, neighbours split along), "9-Split"
// (thirds of every edge, shared by position), and the 1-to-4 "Loop (Modified)" and "Butterfly
// (Modified)". New vertices take colours, texture coordinates and offsets interpolated from the vertices
// they were made from.
#pragma once

#include "app/model/Model.h"

enum class SubdivisionScheme { LoopModified, ButterflyModified, NineSplit, ThreeSplit, BiTri };

// Grows every existing per-vertex and per-triangle model array to the new sizes, keeping the old entries
// (new colours (0, 0, 0, 1), everything else zero). Sizes below the old counts are refused (false). When
// an array cannot be made, shows the numbered out-of-memory message and returns false with every array
// as it was.
bool ResizeModelArrays(int oldVertexCount, int oldTriangleCount, int newVertexCount, int newTriangleCount);

// The room a scheme needs at most for V0 vertices and T0 triangles (sized from the worst case, so no
// write can pass the arrays).
void SubdivisionCapacity(SubdivisionScheme scheme, int vertexCount, int triangleCount, long long* vertices,
                         long long* triangles);

// The workers: note V0 and T0, report "before", grow the arrays, split, report "after". Loop and Butterfly
// read gVertexAdjacency and gTriangleNeighbours, which must describe the mesh (RunSubdivision builds them).
void ThreeSplitAllTriangles();
void BiTriSplitAllTriangles();
void NineSplitAllTriangles();
void LoopSubdivideAllTriangles();
void ButterflySubdivideAllTriangles();

// The command's work without the scanning guard and the buffers: hides colours and the normal toggles,
// builds the adjacency (Loop and Butterfly), runs the worker, recomputes normals (and the box for Loop and
// Butterfly) and frees both adjacency tables. False when there was no mesh, or when memory ran out
// before the first split (told; the model stays as it was).
bool RunSubdivision(SubdivisionScheme scheme);

// Helpers (exposed for the tests).
// Case 0 (all edges equal within 1e-5) to 6 of the Bi-tri table.
int ClassifyTriangleEdgeLengths(int v0, int v1, int v2);
// Appends the midpoint of a and b (attributes averaged); returns its index.
int AddEdgeMidpoint(int a, int b);
// The new position of an old vertex by the Loop rule over its neighbours in the adjacency table; a
// vertex without neighbours there keeps its position (Loop itself also moves the vertices whose lists
// the table leaves empty for their length).
Float3 ComputeLoopVertexPosition(int vertex);
