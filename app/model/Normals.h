// Face and vertex normals, the bounding box and centring of the current model.
#pragma once

#include "app/model/Model.h"

// Both corners start at points[0]; count must be at least 1. The maximum corner comes first.
void ComputeBoundingBox(const Float3* points, Float3* maxOut, Float3* minOut, int count);
// gBoundingBoxCenter = (min + max) / 2 and gBoundingBoxSize = max - min, from the corners.
void UpdateBoundingBoxCenterAndSize();
// ComputeBoundingBox over the model's vertices, then centre and size (nothing without vertices).
void UpdateModelBoundingBox();

// Unit normal of (p1 - p0) x (p2 - p0); false and (0, 0, 0) when shorter than 1e-6.
bool ComputeTriangleNormal(const Float3& p0, const Float3& p1, const Float3& p2, Float3* out);
void ComputeFaceNormals(const Float3* vertices, const Int3* triangles, int triangleCount, Float3* normals);
// Normalised mean of the face normals around each vertex; unused vertices get (0, 0, 0).
void ComputeVertexNormals(const Float3* faceNormals, const Int3* triangles, int vertexCount, int triangleCount,
                          Float3* vertexNormals);
void UpdateVertexNormals();

// dst[i] = src[i] - centroid(src); src and dst may be the same array.
void CenterPoints(int count, const Float3* src, Float3* dst);
