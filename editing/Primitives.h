// The Create menu's solids: cylinder (or truncated cone), sphere from a subdivided octahedron,
// axis-aligned box with fixed vertex colours, and torus. The generators fill caller-sized arrays;
// the builders replace the current model with the result.
#pragma once

#include "app/model/Model.h"

// Sizes of the cylinder arrays for a side count (closed at both ends).
int CylinderVertexCapacity(int sides);
int CylinderTriangleCapacity(int sides);
// Rings at -halfLength (topRadius) and +halfLength (bottomRadius) along y; capMode 0 closes the
// -halfLength end only, 1 both. Absolute values are used. False (counts untouched) when sides < 4 or
// a length or radius is 0. The arrays hold CylinderVertexCapacity / CylinderTriangleCapacity elements.
bool GenerateCylinder(Float3* vertices, Int3* triangles, int sides, float halfLength, float topRadius,
                      float bottomRadius, int capMode, int* vertexCountOut, int* triangleCountOut);

// A triangle of the sphere soup.
struct SphereSoupTriangle {
  Float3 corner[3];
};
// 8 x 4^iterations (8 for iterations <= 0); iterations above 6 are not supported.
int SphereSoupTriangleCount(int iterations);
// Fills soup (SphereSoupTriangleCount elements) with the unit sphere; returns the triangle count.
int GenerateSphereSoup(SphereSoupTriangle* soup, int iterations);

// (x, y) turned counter-clockwise about Z by angleDegrees; z copied; an angle of exactly 0 copies.
Float3 RotatePointAboutZ(float angleDegrees, const Float3& in);
// (rings + 1)^2 grid points and 2 rings^2 triangles; false for rings < 1.
bool GenerateTorusGrid(Float3* vertices, Int3* triangles, int rings, float innerRadius, float outerRadius);

// The eight corners and twelve triangles of the box into the model arrays (allocated for 8 and 12).
void FillBoxArrays(const Float3& minCorner, const Float3& maxCorner);

// The builders: each validates first (the current model stays when it refuses) and returns whether a
// new model was made.
bool BuildCylinderModel(int sides, float length, float topRadius, float bottomRadius, bool closed);
bool BuildSphereModel(int iterations, float radius);
bool BuildBoxModel(float halfWidth, float halfHeight, float halfDepth);
bool BuildTorusModel(int rings, float innerRadius, float outerRadius);

// The sphere's limit and its message.
constexpr int kMaxSphereIterations = 6;
extern const char* const kSphereIterationsText;  // "Iterations must be less than 7."
