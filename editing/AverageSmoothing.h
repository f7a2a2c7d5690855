// Average smoothing ("Surface Optimization"): every vertex moves part of the way towards the mean of
// its nearest vertices in space (VTK's point locator), so point clouds are smoothed as well as meshes.
// Susan smoothing runs the same optimisation after each of its outer iterations.
#pragma once

#include "editing/SmoothingMesh.h"

// averages[i] = mean of the closestCount (truncated) vertices nearest to vertex i, itself normally among
// them; its own position for a count of 0. On a failed search: the "#11" report and false, with averages
// untouched (no average of the pass is used half-computed).
bool ComputeClosestPointAverages(const Float3* vertices, int vertexCount, float closestCount, Float3* averages);
// p += weight (average - p) for every vertex; without memory the "#1" report and false, nothing moved.
bool MoveTowardAverages(Float3* vertices, int vertexCount, double weight, const Float3* averages);
// One pass of the optimisation: search, then (with holdBorder) averages of border-flagged vertices set to
// their positions, then the move. False when the pass failed and nothing moved: the caller stops.
bool ClosestPointOptimisationPass(const SmoothingMesh& mesh, float closestCount, double weight, bool holdBorder,
                                  Float3* averages);
