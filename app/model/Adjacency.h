// The adjacency tables of the current model: per vertex its neighbour vertices and incident
// triangles, per triangle the triangle across each edge. Built on demand from the arrays and
// kept until a command marks them stale.
#pragma once

#include "app/model/Model.h"

class vtkIdList;
class vtkPolyData;

// Records held by gVertexAdjacency and gTriangleNeighbours (0 while absent).
extern int gVertexAdjacencyCount;
extern int gTriangleNeighboursCount;

// Merges the model's duplicate vertices (RemoveDuplicateVertices), then fills gVertexAdjacency for the
// model as the merge left it. Callers pass the model's arrays and counts.
void BuildVertexAdjacency(const Float3* vertices, const Int3* triangles, int vertexCount, int triangleCount);
// Fills the neighbour and incident lists of table[0 .. vertexCount-1]: incident triangles in ascending
// order, neighbours in the order their edges are met (triangles in order, edges (v0,v1), (v1,v2),
// (v2,v0)). Lists of kAdjacencyListLimit or more entries are stored with count 0. Border flags stay.
void FillVertexAdjacency(const Float3* vertices, const Int3* triangles, int vertexCount, int triangleCount,
                         VertexAdjacency* table);
// The same two lists for one vertex read from VTK's point-to-cell links of a triangulated poly data.
void GetVertexNeighbours(int vertex, vtkPolyData* triangulated, vtkIdList* neighbours, vtkIdList* incident);
// Fills gTriangleNeighbours for the model: across each edge the lowest-numbered other triangle using
// both of its vertices (either direction), -1 for none; stores the number of -1 entries.
void FillTriangleNeighbours(int* borderEdgeCountOut);

// What a command runs before it reads the tables: rebuilds the vertex table and then the triangle
// neighbours (with the border edges) while their stale flags are set.
void EnsureAdjacencyTables();
