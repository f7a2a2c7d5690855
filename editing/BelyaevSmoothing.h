// Feature-preserving smoothing after Belyaev and Ohtake: face normals are averaged over the triangles
// around each corner, ignoring those at Delta degrees or more (so sharp edges survive), and the
// vertices are then fitted to the averaged normals. Each returns false, model untouched, without memory.
#pragma once

#include "editing/SmoothingMesh.h"

// tau = cos(Delta degrees), never below zero.
float BelyaevThreshold(float deltaDegrees);
// One averaging pass: n_i becomes the unit sum over the triangles at its corners of (d - tau)^2 n_j for
// d = n_i . n_j (clamped to [0.0001, 1]) at least tau; a triangle whose sum has no length keeps its normal
// (every triangle at Delta 0, where all weights vanish).
bool BelyaevNormalAveraging(const SmoothingMesh& mesh, Float3* faceNormals, float tau);
// One fitting pass: p += mean over the incident triangles F of ((c_F - p) . n_F) n_F. With hold, both ends
// of every border edge stay.
bool BelyaevMeshFitting(const SmoothingMesh& mesh, const Float3* faceNormals, bool hold);
