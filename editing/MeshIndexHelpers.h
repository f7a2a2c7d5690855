// Index helpers over triangle lists: opposite vertices and shared edges, and the compactions that keep
// the first occurrence of every element (in input order, packed to the front of the same array).
#pragma once

#include <vector>

#include "app/model/Model.h"

struct IntPair {
  int first = 0;
  int second = 0;
};

// The vertex of triangle B opposite the edge it shares with triangle A, or -1 when they share none.
int GetOppositeVertex(int triangleA, int triangleB, const Int3* triangles);
// Over the model's triangles except skipTriangle: the last one with the edge {a, b} (either direction) as
// a new two-int block {opposite vertex, triangle} that the caller frees with delete[]; {-1, -1} for none.
int* FindEdgeNeighbour(int a, int b, int skipTriangle);
// Among the incident triangles of vertexA (gVertexAdjacency), the last one other than skipTriangle with a
// corner within 1e-4 of vertexB's position on every axis; triangleOut is left alone when there is none.
void FindTriangleSharingEdge(int skipTriangle, int vertexA, int vertexB, int* triangleOut);

// Writes (min, max) of (v0, v1), (v1, v2), (v0, v2) for every triangle; returns 3 x count.
int CollectTriangleEdges(const Int3* triangles, int count, IntPair* edgesOut);
// The compactions; each returns how many elements remain.
int RemoveDuplicateEdges(IntPair* edges, int count);
// Points within 1e-5 of a kept point on every axis are dropped.
int RemoveDuplicatePoints(Float3* points, int count);
// The first gTriangleCount triangles; equal only as the same ordered triple.
int CompactUniqueTriangles(Int3* triangles);
int RemoveDuplicateInts(int* values, int count);
// As CompactUniqueTriangles over count triangles, also listing the input index of each kept triangle.
int CompactUniqueTriangles(Int3* triangles, int count, std::vector<int>* keptSources);

// Sets each corner of gTriangles[0 .. triangleCount-1] to the highest-numbered unique point (of
// gVertexCount) within 1e-5 of the corner's source point points[source[j][k]] on every axis; a corner
// with no such point keeps its value.
void ReindexTrianglesToPoints(int triangleCount, const Float3* uniquePoints, const Float3* sourcePoints,
                              const Int3* sourceTriangles);
