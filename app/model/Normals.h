// Face and vertex normals, the bounding box and centring of the current model.
#pragma once

#include "app/model/Model.h"

// Both corners start at points[0]; count must be at least 1. The maximum corner comes first.
void ComputeBoundingBox(const Float3* points, Float3* maxOut, Float3* minOut, int count);
// gBoundingBoxCenter = (min + max) / 2 and gBoundingBoxSize = max - min, from the corners.
void UpdateBoundingBoxCenterAndSize();
// ComputeBoundingBox over the model's vertices, then centre and size (nothing without vertices).
void UpdateModelBoundingBox();

// Unit normal of (p1 - p0) x (p2 - p0), taken at the triangle's largest angle (TriangleCross), so the
// same whichever corner comes first; false and (0, 0, 0) when the sine of that angle is below 1e-6 (its
// corners on a line within rounding).
bool ComputeTriangleNormal(const Float3& p0, const Float3& p1, const Float3& p2, Float3* out);
void ComputeFaceNormals(const Float3* vertices, const Int3* triangles, int triangleCount, Float3* normals);
// Normalised mean of the face normals around each vertex; unused vertices get (0, 0, 0).
void ComputeVertexNormals(const Float3* faceNormals, const Int3* triangles, int vertexCount, int triangleCount,
                          Float3* vertexNormals);
void UpdateVertexNormals();
// gFaceNormals[i] = TriangleCross of the model's triangle i, not normalised (length = twice the area).
void ComputeFaceNormalsUnnormalized();

// ---- weighted vertex normals over the model (not normalised; GL normalises when drawing) ----
// Each corner adds its face normal weighted by 1 / (|e1|^2 |e2|^2) of the two edges meeting there.
void AccumulateWeightedVertexNormals();
// Each corner adds its face normal weighted by the corner angle (radians). Re-uploads the normals.
void RecomputeVertexNormalsAngleWeighted();
// The Nelson Max weighting of AccumulateWeightedVertexNormals. Re-uploads the normals.
void RecomputeVertexNormalsNelsonMax();
// Smooths each vertex normal r over the incident faces whose normal lies within the sharp-edge angle of r
// (|n . r| >= cosThreshold); a vertex with no such face keeps r. Reads the incident lists of gVertexAdjacency.
void RecomputeVertexNormalsFeatureAngle(float cosThreshold);

// dst[i] = src[i] - centroid(src); src and dst may be the same array.
void CenterPoints(int count, const Float3* src, Float3* dst);
// Moves the box centre to the origin and scales by 2 / (largest side), in place.
void FitPointsInUnitBox(const Float3& boxMin, const Float3& boxMax, Float3* points, int count);
// Maps gVertexCount points into the given box (centred on the centroid first when centreFirst; otherwise the
// current contents of out are mapped) and recomputes gBoundingBoxMin / gBoundingBoxMax from the result.
void FitPointsToBox(int centreFirst, const Float3* points, const Float3& boxMin, const Float3& boxMax, Float3* out);
