/*
 * Finds the mesh's border edges from the triangle neighbour table, flags their end vertices in the
 * vertex adjacency and fills a line list of their endpoints for drawing. ComputeBorderEdges
 * rebuilds the neighbour table first, then marks the vertices, sizes gBorderEdgeLines at two
 * points per border edge and fills it. The menu command wraps this in a progress bar and the
 * adjacency-build flag, and it refuses while surface scanning runs or when there is no usable
 * model. Edge k of a triangle runs from corner k to corner k + 1, and it is a border edge when
 * neighbour k is negative.
 */
#include "editing/BorderEdges.h"

#include <algorithm>

#include "app/model/Adjacency.h"
#include "app/seam/UserInterface.h"
#include "scan/ScanState.h"
#include "app/model/RenderFlags.h"

namespace {

// Points gBorderEdgeLines was allocated for; the neighbour table can be rebuilt after the list was sized.
int gBorderEdgeLineCapacity = 0;

template <class Visit>
void ForEachBorderEdge(Visit visit) {
  if (!gTriangleNeighbours || !gTriangles) return;
  // Only triangles present in both the triangle list and the neighbour table are visited.
  const int triangleCount = std::min(gTriangleCount, gTriangleNeighboursCount);
  for (int t = 0; t < triangleCount; ++t) {
    const int c[3] = {gTriangles[t].v0, gTriangles[t].v1, gTriangles[t].v2};
    for (int k = 0; k < 3; ++k)
      if (gTriangleNeighbours[t].neighbour[k] < 0) visit(c[k], c[(k + 1) % 3]);
  }
}

}  // namespace

void MarkBorderVertices() {
  if (!gVertexAdjacency) return;
  ForEachBorderEdge([](int a, int b) {
    // End indices outside the adjacency array are skipped.
    if (a >= 0 && a < gVertexAdjacencyCount) gVertexAdjacency[a].isBorder = 1;
    if (b >= 0 && b < gVertexAdjacencyCount) gVertexAdjacency[b].isBorder = 1;
  });
}

void FillBorderEdgeLines() {
  if (!gBorderEdgeLines || !gVertices) return;
  int written = 0;
  ForEachBorderEdge([&](int a, int b) {
    // Once the list is full, further edges are dropped, so a neighbour table rebuilt with more
    // border edges cannot write past the allocation.
    if (written + 2 > gBorderEdgeLineCapacity) return;
    gBorderEdgeLines[written++] = gVertices[a];
    gBorderEdgeLines[written++] = gVertices[b];
  });
}

void ComputeBorderEdges() {
  DeleteModelArray(gBorderEdgeLines);
  gBorderEdgeLineCapacity = 0;
  AllocateTriangleNeighbours();
  FillTriangleNeighbours(&gBorderEdgeCount);
  if (gVertexAdjacency) MarkBorderVertices();
  // Two points per border edge, with the size computed in 64 bits.
  gBorderEdgeLines = NewModelArray<Float3>(2LL * gBorderEdgeCount);
  if (!gBorderEdgeLines) {
    ReportOutOfMemory(0, true);
    return;
  }
  gBorderEdgeLineCapacity = 2 * gBorderEdgeCount;
  FillBorderEdgeLines();
  gBorderEdgesReady = 1;
}

void RecomputeBorderEdges(Fl_Widget*, void*) {
  if (gSurfaceScanning) {
    ShowMessageBox(kStopScanningFirstText, "Warning", MessageIcon::Information);
    return;
  }
  if (RefuseWithoutModel() || !gTriangles || !gVertices || gVertexCount <= 2 || gTriangleCount <= 0) return;
  gAdjacencyBuildRunning = 1;
  BeginProgressBar();
  ComputeBorderEdges();
  EndProgressBar();
  gAdjacencyBuildRunning = 0;
}

void CopyBorderVertexPositions(Float3* positions) {
  if (!gVertexAdjacency || !gVertices || !positions) return;
  // Only indices present in both the vertex and adjacency arrays are read; non-border entries of
  // positions are left as they were.
  const int count = std::min(gVertexCount, gVertexAdjacencyCount);
  for (int i = 0; i < count; ++i)
    if (gVertexAdjacency[i].isBorder == 1) positions[i] = gVertices[i];
}
