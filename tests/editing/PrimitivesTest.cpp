/*
 * Checks the primitive builders (cylinder, sphere, box, torus) and the rotation helper. For each
 * one it checks vertex and triangle counts, coordinates, index ranges and the window title. It
 * also checks that invalid arguments are refused while a model loaded beforehand stays unchanged.
 * GenerateCylinder and GenerateTorusGrid write into buffers the caller provides. The Build
 * functions replace the global model.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/model/Model.h"
#include "app/seam/ViewHooks.h"
#include "editing/Primitives.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/UiRecorder.h"

namespace {

void ExpectNear(const Float3& p, float x, float y, float z, float tol = 1e-4f) {
  EXPECT_NEAR(p.x, x, tol);
  EXPECT_NEAR(p.y, y, tol);
  EXPECT_NEAR(p.z, z, tol);
}

// True only if every triangle corner indexes an existing vertex.
bool IndicesInRange() {
  for (int t = 0; t < gTriangleCount; ++t) {
    const Int3& tri = gTriangles[t];
    for (int v : {tri.v0, tri.v1, tri.v2})
      if (v < 0 || v >= gVertexCount) return false;
  }
  return true;
}

}  // namespace

TEST(Primitives, CylinderCountsFollowTheCapMode) {
  struct Case {
    int sides;
    int cap;
    int vertices, triangles;
  } cases[] = {{36, 1, 74, 144}, {36, 0, 73, 108}, {4, 1, 10, 16}};
  for (const Case& c : cases) {
    std::vector<Float3> v(CylinderVertexCapacity(c.sides));
    std::vector<Int3> t(CylinderTriangleCapacity(c.sides));
    int vc = -1, tc = -1;
    ASSERT_TRUE(GenerateCylinder(v.data(), t.data(), c.sides, 100, 20, 20, c.cap, &vc, &tc));
    EXPECT_EQ(vc, c.vertices);
    EXPECT_EQ(tc, c.triangles);
    for (int i = 0; i < tc; ++i)
      for (int k : {t[i].v0, t[i].v1, t[i].v2}) EXPECT_LT(k, vc);
  }
}

TEST(Primitives, CylinderRefusalsLeaveTheCurrentModelAlone) {
  LoadIntoModel(MakeUnitCube());
  Float3 v[16];
  Int3 t[16];
  // The counts start at 7 so that a refusal can be seen leaving them untouched.
  int vc = 7, tc = 7;
  EXPECT_FALSE(GenerateCylinder(v, t, 3, 1, 1, 1, 1, &vc, &tc));
  EXPECT_EQ(vc, 7);
  EXPECT_FALSE(BuildCylinderModel(3, 100, 20, 20, true));
  // A zero length or a zero radius is refused, and the cube's 8 vertices and 12 triangles remain.
  EXPECT_FALSE(BuildCylinderModel(36, 0, 20, 20, true));
  EXPECT_FALSE(BuildCylinderModel(36, 100, 0, 20, true));
  EXPECT_EQ(gVertexCount, 8);
  EXPECT_EQ(gTriangleCount, 12);
}

TEST(Primitives, CylinderLiesAlongXWithTheOpenEndAtPlusL) {
  ASSERT_TRUE(BuildCylinderModel(36, 100, 20, 20, false));
  EXPECT_EQ(gVertexCount, 73);
  EXPECT_EQ(gTriangleCount, 108);
  EXPECT_NEAR(gBoundingBoxMin.x, -100, 1e-3);
  EXPECT_NEAR(gBoundingBoxMax.x, 100, 1e-3);
  EXPECT_NEAR(gBoundingBoxMax.y, 20, 1e-3);
  // The cap centre sits at the -L end.
  ExpectNear(gVertices[72], -100, 0, 0, 1e-3f);
  EXPECT_EQ(gBaseVertexCount, 73);
  EXPECT_NE(gMainWindowTitle.find(" - Cylinder.stl"), std::string::npos);
  ASSERT_TRUE(IndicesInRange());
}

TEST(Primitives, CylinderConeTipRingIsAtMinusL) {
  ASSERT_TRUE(BuildCylinderModel(36, 100, 0.0000001f, 20, true));
  for (int i = 0; i < 36; ++i) {
    // Even indices form the ring at -L; with an almost zero radius, the ring collapses onto the
    // x-axis.
    EXPECT_NEAR(gVertices[2 * i].x, -100, 1e-3);
    EXPECT_NEAR(std::hypot(gVertices[2 * i].y, gVertices[2 * i].z), 0, 1e-5);
  }
}

TEST(Primitives, CylinderOfManySidesIsSizedFromTheSides) {
  // More than 25,000 sides overflowed fixed working buffers.
  ASSERT_TRUE(BuildCylinderModel(30000, 10, 5, 5, true));
  // 2 x 30000 + 2 vertices and 4 x 30000 triangles.
  EXPECT_EQ(gVertexCount, 60002);
  EXPECT_EQ(gTriangleCount, 120000);
  ASSERT_TRUE(IndicesInRange());
}

TEST(Primitives, SphereCountsAndRadius) {
  for (int k : {0, 1, 3}) {
    ASSERT_TRUE(BuildSphereModel(k, 5));
    // p = 4^k, so k = 0 gives 8 triangles and 6 vertices, and k = 3 gives 512 triangles and 258
    // vertices.
    const int p = 1 << (2 * k);
    EXPECT_EQ(gTriangleCount, 8 * p) << k;
    EXPECT_EQ(gVertexCount, 4 * p + 2) << k;
    ASSERT_TRUE(IndicesInRange());
    for (int i = 0; i < gVertexCount; ++i) {
      const Float3& v = gVertices[i];
      // Centred at the barycentre, which is the origin for a symmetric sphere.
      EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 5.0f, 1e-3f);
    }
  }
  EXPECT_NE(gMainWindowTitle.find("Sphere.stl"), std::string::npos);
}

TEST(Primitives, SphereRefusalsKeepTheModel) {
  LoadIntoModel(MakeUnitCube());
  // Seven iterations are refused with a message, and a zero radius is refused too.
  EXPECT_FALSE(BuildSphereModel(7, 5));
  EXPECT_TRUE(Ui().HasMessage("Error", "Iterations must be less than 7."));
  EXPECT_FALSE(BuildSphereModel(3, 0));
  EXPECT_EQ(gVertexCount, 8);
}

TEST(Primitives, BoxCornersAndColours) {
  ASSERT_TRUE(BuildBoxModel(2.5f, 2.5f, 2.5f));
  EXPECT_EQ(gVertexCount, 8);
  EXPECT_EQ(gTriangleCount, 12);
  ExpectNear(gBoundingBoxMin, -2.5f, -2.5f, -2.5f);
  ExpectNear(gBoundingBoxMax, 2.5f, 2.5f, 2.5f);
  // Vertex 1 is the (+, +, +) corner.
  ExpectNear(gVertices[1], 2.5f, 2.5f, 2.5f);
  ASSERT_NE(gVertexColors, nullptr);
  EXPECT_EQ(gColorsShown, 1);
  const float expected[8][3] = {{0, 1, 0}, {0, 1, 1}, {0, 1, 0}, {0, 1, 0}, {0.7f, 0.7f, 0.7f}, {0, 0, 1}, {1, 0, 0}, {1, 0, 0}};
  for (int i = 0; i < 8; ++i) {
    EXPECT_FLOAT_EQ(gVertexColors[i].r, expected[i][0]) << i;
    EXPECT_FLOAT_EQ(gVertexColors[i].g, expected[i][1]) << i;
    EXPECT_FLOAT_EQ(gVertexColors[i].b, expected[i][2]) << i;
  }
  // Outward faces: the first face normal of the +x side points along +x.
  EXPECT_GT(gFaceNormals[0].x, 0.9f);
  LoadIntoModel(MakeUnitCube());
  EXPECT_FALSE(BuildBoxModel(0, 1, 1));
  EXPECT_EQ(gTriangleCount, 12);
  // The refused box leaves the cube, which was loaded without colours.
  EXPECT_EQ(gVertexColors, nullptr);
}

TEST(Primitives, TorusGridAndWeld) {
  const int N = 30;
  std::vector<Float3> grid((N + 1) * (N + 1));
  std::vector<Int3> tris(2 * N * N);
  ASSERT_TRUE(GenerateTorusGrid(grid.data(), tris.data(), N, 32, 10));
  // The first point is at 32 + 10 = 42 on the x-axis.
  ExpectNear(grid[0], 42, 0, 0);
  const float a = 12.0f * 3.14159265f / 180.0f;
  // Index 31 starts the next row, turned by 360 / 30 = 12 degrees about y.
  ExpectNear(grid[31], 42 * std::cos(a), 0, -42 * std::sin(a));
  EXPECT_FALSE(GenerateTorusGrid(grid.data(), tris.data(), 0, 32, 10));

  ASSERT_TRUE(BuildTorusModel(N, 32, 10));
  // The 31 x 31 grid is welded along both seams to 30 x 30 = 900 points, with 2 x 900 triangles.
  EXPECT_EQ(gVertexCount, 900);
  EXPECT_EQ(gTriangleCount, 1800);
  ASSERT_TRUE(IndicesInRange());
  // The overall width is 2 x 42.
  EXPECT_NEAR(gBoundingBoxMax.x - gBoundingBoxMin.x, 84, 1e-2);
  EXPECT_NEAR(gBoundingBoxMax.y - gBoundingBoxMin.y, 20, 0.2);  // the tube is sampled at 30 points
}

TEST(Primitives, RotatePointAboutZTurnsCounterClockwise) {
  // A turn of 90 degrees takes +x to +y and leaves z unchanged.
  ExpectNear(RotatePointAboutZ(90, Float3{1, 0, 3}), 0, 1, 3);
  const Float3 p{0.3f, -0.2f, 1};
  const Float3 same = RotatePointAboutZ(0, p);
  // An angle of 0 must reproduce the point exactly.
  EXPECT_EQ(same.x, p.x);
  EXPECT_EQ(same.y, p.y);
}
