// Border edges of the current mesh: triangle edges with no triangle on their other side.
#pragma once

#include "app/model/Model.h"

class Fl_Widget;

// Rebuilds gTriangleNeighbours and gBorderEdgeCount, sets the border flags in gVertexAdjacency (when it
// exists) and rebuilds gBorderEdgeLines; sets gBorderEdgesReady. Leaves the stale flags to its callers.
void ComputeBorderEdges();
// Rendering > Tools > "Recompute Border Edges".
void RecomputeBorderEdges(Fl_Widget* widget = nullptr, void* userData = nullptr);
// Sets the border flag of both end vertices of every border edge (flags are never cleared here).
void MarkBorderVertices();
// Writes the end positions of the border edges (triangle order, edges 0, 1, 2, each in its direction)
// into gBorderEdgeLines, at most as many as the list was sized for.
void FillBorderEdgeLines();
// positions[i] = the model position of every border vertex i; nothing without gVertexAdjacency.
void CopyBorderVertexPositions(Float3* positions);
