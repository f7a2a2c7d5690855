// Small stateless helpers over the model's record types: rotations, rigid transforms, array copies,
// the offset surface, areas and volume, a segment-triangle test, tolerance ranges, a median.
// Single precision and in place unless said otherwise; arrays hold count elements.
#pragma once

#include "app/model/Model.h"

// The distance along the vertex normals used by ComputeOffsetSurface (set by the offset-surface and CNC
// commands).
extern float gOffsetSurfaceDistance;

// Rotations about a coordinate axis through the origin, angle in degrees.
void RotateAboutX(Float3& p, float degrees);
void RotateAboutY(Float3& p, float degrees);
void RotateAboutZ(Float3& p, float degrees);

void CopyFloat3Array(const Float3* src, Float3* dst, int count);
void CopyInt3Array(const Int3* src, Int3* dst, int count);
void CopyFloat2Array(const Float2* src, Float2* dst, int count);
void ScaleFloat3Array(Float3* points, int count, float factor);
// p' = M p for a column-major 4x4 matrix (translation in m[12..14]; the last row is not used).
void TransformPoints(Float3* points, int count, const float m[16]);
// Inverse of a rigid column-major transform: rotation transposed, translation -R^T t, last row copied.
void InvertRigidTransform(const float m[16], float out[16]);
// gOffsetVertices[i] = gVertices[i] + gOffsetSurfaceDistance * gVertexNormals[i]; nothing while an array is
// missing.
void ComputeOffsetSurface();
// Reverses the winding of every model triangle (v0 and v2 exchanged); the caller recomputes normals.
void FlipAllTriangles();
void SortIntsDescending(int* values, int count);
// (rand() mod 10000) / 10000: 0 .. 0.9999 in steps of 0.0001.
float RandomFraction();
// The element of rank (count - 1) / 2 (the lower median); reorders the array. 0 for an empty array.
float MedianOfFloats(float* values, int count);

// Half the length of TriangleCross.
float TriangleArea(const Float3& p0, const Float3& p1, const Float3& p2);
// Over the model's triangles: signed enclosed volume (positive for outward counter-clockwise faces), surface
// area and centre of mass (the volume-weighted mean of the tetrahedra origin-v0-v1-v2; the area-weighted
// centroid of the faces when the volume is zero). All 0 without triangles.
void ComputeVolumeAreaAndCentre(float* volumeOut, float* areaOut, Float3* centreOut);
// Crossing of segment a-b with triangle p0 p1 p2 (either winding); false for a segment parallel to the plane,
// both ends on one side, or a crossing within 1e-4 of an edge.
bool IntersectSegmentTriangle(const Float3& p0, const Float3& p1, const Float3& p2, const Float3& a,
                              const Float3& b, Float3* hit);
// centre - halfWidth < value < centre + halfWidth, at least margin from both ends.
bool IsInsideSymmetricRange(float value, float centre, float halfWidth, float margin);
// centre - below < value < centre + above, at least margin from both ends.
bool IsInsideAsymmetricRange(float value, float centre, float above, float below, float margin);
// lower < value < upper, at least margin from both ends.
bool IsStrictlyBetween(float value, float upper, float lower, float margin);
