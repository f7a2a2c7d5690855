// Mesh mean and median filters: one pass replaces every face normal by a filtered one from the triangles
// around it (area-weighted mean, or the normal of median angular deviation) and then moves every vertex
// towards the planes through its triangles' centroids with the new normals (area-weighted). The
// neighbourhood of a triangle: its edge neighbours, then the other triangles at its corners.
// faceNormals must hold the current geometric normals; both read the adjacency tables. Each returns
// false, model untouched, when its work arrays cannot be had.
#pragma once

#include "editing/SmoothingMesh.h"

// A triangle without neighbourhood (or whose neighbours have no area) keeps its own normal.
bool MeanFilterStep(const SmoothingMesh& mesh, Float3* faceNormals, bool excludeBorder);
// The candidate of median angle (lower middle for an even count, the last of equal ones); a triangle
// without neighbourhood keeps its own normal. The candidate list grows with the neighbourhood.
bool MedianFilterStep(const SmoothingMesh& mesh, Float3* faceNormals, bool excludeBorder);
