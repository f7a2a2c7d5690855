// Face-normal smoothing: repeated averaging of each face normal with the normals across its edges, in
// place, optionally mixed back with the normals before the run so that sharp features stand out.
// A shading operation: no vertex moves.
#pragma once

#include "editing/SmoothingMesh.h"

// Unit vector along the current normal of triangle t plus those of its edge neighbours; the normal as it
// is when the sum has no length (cancelling normals, a degenerate triangle without neighbours).
Float3 ComputeSmoothedFaceNormal(int t, const Float3* normals, const SmoothingMesh& mesh);
// One pass over the triangles in index order, each replaced at once (lower neighbours already new).
void SmoothFaceNormalsPass(Float3* normals, const SmoothingMesh& mesh);
// normals[t] = unit (B o + A (o - s)) with o = start[t] and s = normals[t]; s stays where that has no length.
void EnhanceFaceNormalFeatures(Float3* normals, const Float3* start, int triangleCount, float weightA,
                               float weightB);
