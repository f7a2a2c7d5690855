// Susan smoothing: bilateral smoothing on the vertex one-rings. A neighbour's weight is a Gaussian of its
// squared distance times a Gaussian of the angle between the vertex normals (no weight from a right
// angle on, so creases of 90 degrees or sharper are kept); the widths are the mesh's own scales times
// Sigma C and Sigma S. A pass moves every vertex by half of the weighted umbrella of the weighted
// umbrella offsets. Zero widths take the Gaussian's limit: weight 1 at zero, 0 elsewhere.
#pragma once

#include "editing/SmoothingMesh.h"

// Sum over the edges (each once) of the squared edge length, over the vertex count.
float ComputeEdgeLengthScale(const Float3* vertices, int vertexCount, const VertexAdjacency* adjacency,
                             int adjacencyCount);
// Sum over the edges (each once) of the angle between the end normals, over the vertex count.
float ComputeNormalAngleScale(const Float3* vertexNormals, int vertexCount, const VertexAdjacency* adjacency,
                              int adjacencyCount);
// exp(-x^2 / (2 sigma^2)), with the limits 1 at x = 0 and 0 elsewhere for a zero sigma.
float SusanGaussian(float x, float sigma);
// Weighted mean offset from vertex i to its neighbours; zero without neighbours or weight.
Float3 ComputeSusanOffset(int i, float sigmaC, float sigmaS, const SmoothingMesh& mesh, const Float3* vertexNormals);
// One pass with the widths scale x factor. With hold, border-flagged vertices stay (and the second stage
// of a vertex stops at its first border-flagged neighbour). False, model untouched, without memory.
bool SusanSmoothStep(const SmoothingMesh& mesh, const Float3* vertexNormals, float sigmaCFactor, float sigmaSFactor,
                     bool hold);
