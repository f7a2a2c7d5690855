/*
 * Checks the standalone geometry helpers and the measures taken over the shared model. Most tests
 * are tables of cases that print the failing case's name. The Measures tests start from an empty
 * model, load one mesh with LoadIntoModel and read results from global arrays such as gVertices,
 * gVertexNormals and gOffsetVertices.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "app/model/Geometry.h"
#include "app/model/Normals.h"
#include "tests/geometry/GeometryFixtures.h"

namespace {

struct RotationCase {
  const char* name;
  void (*rotate)(Float3&, float);
  Float3 in;
  float degrees;
  Float3 out;
};

// Every expectation turns the opposite way to the right-hand rule: 90 degrees takes +x about z to
// -y, +y about x to -z and +z about y to -x, and a full turn returns the start.
TEST(Rotations, AboutEachAxis) {
  const RotationCase cases[] = {
      {"z 90", RotateAboutZ, {1, 0, 0}, 90, {0, -1, 0}},
      {"z -90", RotateAboutZ, {1, 0, 0}, -90, {0, 1, 0}},
      {"x 90", RotateAboutX, {0, 1, 0}, 90, {0, 0, -1}},
      {"y 90", RotateAboutY, {0, 0, 1}, 90, {-1, 0, 0}},
      {"y 180", RotateAboutY, {1, 2, 3}, 180, {-1, 2, -3}},
      {"x 360", RotateAboutX, {1, 2, 3}, 360, {1, 2, 3}},
  };
  for (const RotationCase& c : cases) {
    Float3 p = c.in;
    c.rotate(p, c.degrees);
    EXPECT_TRUE(SamePosition(p, c.out, 1e-5f)) << c.name << ": " << p.x << " " << p.y << " " << p.z;
  }
}

// The identity must invert to itself exactly, and a pure translation, held in column-major
// elements 12 to 14, must come back negated.
TEST(RigidTransforms, InverseUndoesTheTransform) {
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float out[16];
  InvertRigidTransform(identity, out);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], identity[i]);

  const float translation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, -3, 4, 1};
  InvertRigidTransform(translation, out);
  EXPECT_FLOAT_EQ(out[12], -2.0f);
  EXPECT_FLOAT_EQ(out[13], 3.0f);
  EXPECT_FLOAT_EQ(out[14], -4.0f);

  // 90 degrees about z (column-major) and a translation: M then M^-1 gives the points back.
  const float m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
  Float3 p[2] = {{1, 2, 3}, {-4, 0.5f, 2}};
  // Kept aside because TransformPoints overwrites the points in place.
  const Float3 original[2] = {p[0], p[1]};
  TransformPoints(p, 2, m);
  // In m, x' = -y + 5, y' = x + 6 and z' = z + 7, so (1, 2, 3) maps to (3, 7, 10).
  EXPECT_TRUE(SamePosition(p[0], Float3{3, 7, 10}, 1e-6f));
  InvertRigidTransform(m, out);
  TransformPoints(p, 2, out);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(SamePosition(p[i], original[i], 1e-5f));
}

struct SegmentCase {
  const char* name;
  Float3 a, b;
  bool hits;
  Float3 hit;
};

// Each segment is tried against both windings of the same triangle, so a result must not depend on
// orientation. Touching a vertex or an edge and lying in the plane all count as misses; the
// slanted segment crosses z = 0 at its midpoint (0.25, 0.25, 0).
TEST(SegmentTriangle, CasesForBothWindings) {
  const Float3 p0{0, 0, 0}, p1{1, 0, 0}, p2{0, 1, 0};
  const SegmentCase cases[] = {
      {"through the interior", {0.25f, 0.25f, -1}, {0.25f, 0.25f, 1}, true, {0.25f, 0.25f, 0}},
      {"slanted through the interior", {0, 0, -1}, {0.5f, 0.5f, 1}, true, {0.25f, 0.25f, 0}},
      {"lying in the plane", {0.1f, 0.1f, 0}, {0.2f, 0.3f, 0}, false, {}},
      {"through a vertex", {0, 0, -1}, {0, 0, 1}, false, {}},
      {"through an edge", {0.5f, 0, -1}, {0.5f, 0, 1}, false, {}},
      {"beside the triangle", {2, 2, -1}, {2, 2, 1}, false, {}},
      {"both ends above", {0.25f, 0.25f, 1}, {0.25f, 0.25f, 2}, false, {}},
  };
  for (const SegmentCase& c : cases) {
    for (bool reversed : {false, true}) {
      // Seeded far away so a hit that is reported but never written fails the position check.
      Float3 hit{-9, -9, -9};
      const bool result = reversed ? IntersectSegmentTriangle(p0, p2, p1, c.a, c.b, &hit)
                                   : IntersectSegmentTriangle(p0, p1, p2, c.a, c.b, &hit);
      EXPECT_EQ(result, c.hits) << c.name << (reversed ? " (clockwise)" : "");
      if (c.hits) {
        EXPECT_TRUE(SamePosition(hit, c.hit, 1e-6f)) << c.name;
      }
    }
  }
}

// 5.95 lies within 5 ± 1 yet is rejected inside the 0.1 margin at the top, so margins narrow a
// range; 4.55 fails the same way near the lower end of 4.5, and an end value fails the strict test
// even with no margin.
TEST(Ranges, MarginsAtBothEnds) {
  EXPECT_TRUE(IsInsideSymmetricRange(5, 5, 1, 0.1f));
  EXPECT_FALSE(IsInsideSymmetricRange(5.95f, 5, 1, 0.1f));
  EXPECT_FALSE(IsInsideSymmetricRange(6.5f, 5, 1, 0.1f));
  EXPECT_TRUE(IsInsideAsymmetricRange(5.5f, 5, 1, 0.5f, 0.1f));
  EXPECT_FALSE(IsInsideAsymmetricRange(4.55f, 5, 1, 0.5f, 0.1f));
  EXPECT_FALSE(IsInsideAsymmetricRange(4.4f, 5, 1, 0.5f, 0.1f));
  EXPECT_TRUE(IsStrictlyBetween(1.5f, 2, 1, 0.1f));
  EXPECT_FALSE(IsStrictlyBetween(1.05f, 2, 1, 0.1f));
  EXPECT_FALSE(IsStrictlyBetween(2.0f, 2, 1, 0.0f));
}

// Even counts give the lower middle: {3, 1, 2, 4} sorts to 1, 2, 3, 4 and index (4 - 1) / 2 = 1
// holds 2. An empty input gives 0.
TEST(Median, LowerMiddleOfTheValues) {
  std::vector<float> v = {3, 1, 2, 4};
  EXPECT_EQ(MedianOfFloats(v.data(), 4), 2.0f);
  float one = 7;
  EXPECT_EQ(MedianOfFloats(&one, 1), 7.0f);
  EXPECT_EQ(MedianOfFloats(nullptr, 0), 0.0f);
  // Against a full sort on random arrays with repeats.
  std::mt19937 random(5);
  for (int n : {2, 3, 5, 10, 101, 1000}) {
    std::vector<float> values(n);
    // Values from 0 to 16 force repeats; the fixed seed draws the same arrays on every run.
    for (float& x : values) x = static_cast<float>(random() % 17);
    std::vector<float> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(MedianOfFloats(values.data(), n), sorted[(n - 1) / 2]) << n;
  }
}

// One element, or a null pointer with count 0, must leave the input unchanged.
TEST(Sorting, DescendingAndShortArraysUntouched) {
  int v[3] = {1, 3, 2};
  SortIntsDescending(v, 3);
  EXPECT_EQ(v[0], 3);
  EXPECT_EQ(v[1], 2);
  EXPECT_EQ(v[2], 1);
  int single = 4;
  SortIntsDescending(&single, 1);
  SortIntsDescending(nullptr, 0);
  EXPECT_EQ(single, 4);
  for (int i = 0; i < 100; ++i) {
    const float r = RandomFraction();
    EXPECT_GE(r, 0.0f);
    EXPECT_LE(r, 0.9999f);
  }
}

using Measures = ModelTest;

// With no model the volume is 0 and the centre is reset to the origin. Shifted 10 in x, the cube's
// centre lands at (10, 0, 0); flipping every triangle negates the volume but keeps the centre, so
// the volume is signed by the winding.
TEST_F(Measures, UnitCubeVolumeAreaAndCentre) {
  float volume = 0, area = 0;
  Float3 centre{9, 9, 9};
  ComputeVolumeAreaAndCentre(&volume, &area, &centre);
  EXPECT_EQ(volume, 0.0f);  // no model
  EXPECT_TRUE(SamePosition(centre, Float3{}));

  MeshData cube = MakeUnitCube();
  for (Float3& p : cube.vertices) p.x += 10.0f;  // off the origin
  LoadIntoModel(cube);
  ComputeVolumeAreaAndCentre(&volume, &area, &centre);
  EXPECT_NEAR(volume, 1.0f, 1e-5f);
  EXPECT_NEAR(area, 6.0f, 1e-5f);
  EXPECT_TRUE(SamePosition(centre, Float3{10, 0, 0}, 1e-4f));
  EXPECT_NEAR(TriangleArea(gVertices[0], gVertices[1], gVertices[2]), 0.5f, 1e-6f);

  FlipAllTriangles();
  ComputeVolumeAreaAndCentre(&volume, &area, &centre);
  EXPECT_NEAR(volume, -1.0f, 1e-5f);
  EXPECT_TRUE(SamePosition(centre, Float3{10, 0, 0}, 1e-4f));
}

// Area 4 means two by two unit cells spanning 0 to 2, so with zero volume the centre is the middle
// of the area, (1, 1, 0).
TEST_F(Measures, SurfaceWithoutVolumeUsesTheAreaCentre) {
  LoadIntoModel(MakeGrid(3, 3, 1.0f));  // flat through the origin: every tetrahedron is empty
  float volume = 0, area = 0;
  Float3 centre;
  ComputeVolumeAreaAndCentre(&volume, &area, &centre);
  EXPECT_NEAR(area, 4.0f, 1e-5f);
  EXPECT_TRUE(SamePosition(centre, Float3{1, 1, 0}, 1e-5f)) << centre.x << " " << centre.y << " " << centre.z;
}

// Each offset vertex must be its vertex moved 0.5 along its vertex normal, compared exactly.
TEST_F(Measures, OffsetSurfaceFollowsTheVertexNormals) {
  LoadIntoModel(MakeUnitCube());
  ComputeOffsetSurface();  // no offset array: nothing happens
  gOffsetVertices = NewModelArray<Float3>(gVertexCount);
  gOffsetSurfaceDistance = 0.5f;
  ComputeOffsetSurface();
  for (int v = 0; v < gVertexCount; ++v) {
    const Float3 &p = gVertices[v], &n = gVertexNormals[v];
    EXPECT_TRUE(SamePosition(gOffsetVertices[v], Float3{p.x + 0.5f * n.x, p.y + 0.5f * n.y, p.z + 0.5f * n.z}));
  }
  // Reset so the distance set here does not carry into later tests.
  gOffsetSurfaceDistance = 0.0f;
}

// b is a doubled copy of a, so (4, 5, 6) becomes (8, 10, 12); a count of 0 copies nothing and w
// keeps its 7.
TEST(ArrayHelpers, CopiesAndScaling) {
  Float3 a[2] = {{1, 2, 3}, {4, 5, 6}}, b[2];
  CopyFloat3Array(a, b, 2);
  ScaleFloat3Array(b, 2, 2.0f);
  EXPECT_TRUE(SamePosition(b[1], Float3{8, 10, 12}));
  Float2 u[1] = {{1, 2}}, w[1] = {{7, 7}};
  CopyFloat2Array(u, w, 0);
  EXPECT_EQ(w[0].u, 7.0f);
  Int3 t[1] = {{1, 2, 3}}, s[1];
  CopyInt3Array(t, s, 1);
  EXPECT_EQ(s[0].v2, 3);
}

}  // namespace
