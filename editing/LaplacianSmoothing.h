// Umbrella smoothing steps over the neighbour lists: plain Laplacian, the angle-weighted variant,
// Laplacian-HC and Taubin's shrink-free pair. One call is one iteration; every new position comes
// from the positions at the start of the iteration (or half step) and all are written at its end.
// Each returns false, with the model untouched, when its work arrays cannot be had.
#pragma once

#include "editing/SmoothingMesh.h"

// Moves every vertex to the centroid of its neighbour vertices. Held: vertices with no neighbour and,
// with excludeBorder, those whose adjacency border flag is set.
bool LaplacianSmoothStep(const SmoothingMesh& mesh, bool excludeBorder);

// Moves every vertex by delta times the angle-weighted mean of the unit directions from it to the
// centroids of its triangles (so at most |delta| per iteration). Triangles with a zero-length edge and
// corners on their centroid add nothing. Held with excludeBorder: both ends of every border edge.
bool WeightedAngleSmoothStep(const SmoothingMesh& mesh, float delta, bool excludeBorder);

// Laplacian-HC: p = centroid of the neighbours, b = p - (alpha o + (1 - alpha) x), and the vertex moves to
// p - (beta b + (1 - beta) b / n), with x its position at the start of the iteration and o its reference
// position (the positions before the first iteration of an Apply; null takes x). Held: vertices with no
// neighbour and, with excludeBorder, both ends of every border edge.
bool LaplacianHCSmoothStep(const SmoothingMesh& mesh, const Float3* reference, float alpha, float beta,
                           bool excludeBorder);

// Two half steps x += factor (centroid - x), the first with lambda, the second (from the moved positions)
// with mu. Held in both: vertices with no neighbour and, with excludeBorder, both ends of border edges.
bool TaubinSmoothStep(const SmoothingMesh& mesh, float lambda, float mu, bool excludeBorder);
