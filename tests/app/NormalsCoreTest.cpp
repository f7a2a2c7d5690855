#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/Geometry.h"
#include "app/model/Normals.h"
#include "tests/support/MeshFixtures.h"

namespace {

TEST(BoundingBox, OnePointGivesEqualCorners) {
  Float3 p{1, -2, 3}, hi, lo;
  ComputeBoundingBox(&p, &hi, &lo, 1);
  EXPECT_EQ(hi.x, 1.0f);
  EXPECT_EQ(lo.y, -2.0f);
  EXPECT_EQ(hi.z, lo.z);
}

TEST(BoundingBox, NanNeverReplacesACorner) {
  Float3 p[2] = {{1, 1, 1}, {std::nanf(""), 2, 0}};
  Float3 hi, lo;
  ComputeBoundingBox(p, &hi, &lo, 2);
  EXPECT_EQ(hi.x, 1.0f);
  EXPECT_EQ(lo.x, 1.0f);
  EXPECT_EQ(hi.y, 2.0f);
}

TEST(BoundingBox, SizeIsMaxMinusMinAlsoAwayFromTheOrigin) {
  gBoundingBoxMin = {10, -1, -7};
  gBoundingBoxMax = {12, 3, -2};
  UpdateBoundingBoxCenterAndSize();
  EXPECT_FLOAT_EQ(gBoundingBoxSize.x, 2.0f);   // |max| + |min| would say 22
  EXPECT_FLOAT_EQ(gBoundingBoxSize.y, 4.0f);
  EXPECT_FLOAT_EQ(gBoundingBoxSize.z, 5.0f);
  EXPECT_FLOAT_EQ(gBoundingBoxCenter.x, 11.0f);
  EXPECT_FLOAT_EQ(gBoundingBoxCenter.z, -4.5f);
}

TEST(Normals, CubeFacesPointOutward) {
  LoadIntoModel(MakeUnitCube());
  for (int i = 0; i < gTriangleCount; ++i) {
    const Int3& t = gTriangles[i];
    Float3 c{(gVertices[t.v0].x + gVertices[t.v1].x + gVertices[t.v2].x) / 3,
             (gVertices[t.v0].y + gVertices[t.v1].y + gVertices[t.v2].y) / 3,
             (gVertices[t.v0].z + gVertices[t.v1].z + gVertices[t.v2].z) / 3};
    const Float3& n = gFaceNormals[i];
    EXPECT_GT(n.x * c.x + n.y * c.y + n.z * c.z, 0.0f) << "triangle " << i;
    EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-6f);
  }
  // Corner normals of a cube point along the diagonal.
  const Float3& v = gVertexNormals[7];
  EXPECT_NEAR(v.x, v.y, 1e-6f);
  EXPECT_NEAR(v.y, v.z, 1e-6f);
  EXPECT_GT(v.x, 0.0f);
  ResetSystem(true);
}

// A model is lit the same at any size: a cube of 0.8 scaled by 0.001 (millimetres to metres) had
// triangles below a fixed length of their normal and was drawn black. A triangle whose corners lie
// on a line (within rounding) has no direction at any size; a needle has one at any size.
TEST(Normals, WhetherATriangleHasADirectionDoesNotDependOnTheModelsSize) {
  for (float size : {1e6f, 1000.0f, 1.0f, 0.8e-3f, 1e-6f, 1e-19f}) {
    SCOPED_TRACE(size);
    const Float3 flat[3] = {{0, 0, 0}, {size, 0, 0}, {0, size, 0}};
    Float3 n;
    EXPECT_TRUE(ComputeTriangleNormal(flat[0], flat[1], flat[2], &n));
    EXPECT_FLOAT_EQ(n.z, 1.0f);
    const Float3 needle[3] = {{0, 0, 0}, {size, 0, 0}, {size, size * 1e-8f, 0}};
    EXPECT_TRUE(ComputeTriangleNormal(needle[0], needle[1], needle[2], &n));
    EXPECT_FLOAT_EQ(n.z, 1.0f);
    const Float3 sliver[3] = {{0, 0, 0}, {size, 0, 0}, {size * 0.5f, size * 1e-8f, 0}};
    EXPECT_FALSE(ComputeTriangleNormal(sliver[0], sliver[1], sliver[2], &n));
    EXPECT_EQ(n.z, 0.0f);
    const Float3 line[3] = {{0, 0, 0}, {size, size, 0}, {2 * size, 2 * size, 0}};
    EXPECT_FALSE(ComputeTriangleNormal(line[0], line[1], line[2], &n));
    EXPECT_FALSE(ComputeTriangleNormal(flat[0], flat[0], flat[2], &n));
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(n.y, 0.0f);
    EXPECT_EQ(n.z, 0.0f);
  }
}

// A needle listed from its narrow corner got no normal (drawn black, written "facet normal 0 0 0"), or
// one off by rounding, while the same needle listed from another corner was lit: its direction was
// measured at the first corner. It is measured at the largest angle, from the two shorter edges, where
// the first corner is narrow, so the corners' order changes nothing; only corners on a line within
// rounding give none. Its area likewise.
TEST(Normals, ATrianglesDirectionDoesNotDependOnWhichCornerComesFirst) {
  const struct {
    const char* what;
    Float3 p[3];
    Float3 normal;  // (0, 0, 0): none
  } cases[] = {
      {"needle from its narrow corner", {{0, 0, 0}, {1, 0, 0}, {1, 1e-7f, 0}}, {0, 0, 1}},
      {"thinner needle", {{0, 0, 0}, {1, 0, 0}, {1, 1e-12f, 0}}, {0, 0, 1}},
      {"needle of two equal long edges", {{0, 0, 0}, {1, -1e-7f, 0}, {1, 1e-7f, 0}}, {0, 0, 1}},
      {"needle away from the origin, facing x", {{5, 1, 1}, {5, 1, 3}, {5, 0.999999f, 3}}, {1, 0, 0}},
      {"needle facing down", {{0, 0, 0}, {1, 1e-7f, 0}, {1, 0, 0}}, {0, 0, -1}},
      {"tilted needle",
       {{0.1f, 0.2f, 0.3f}, {1.33456695f, 2.5456779f, 2.28765392f}, {1.33457053f, 2.54567599f, 2.28765392f}},
       {0.28232f, 0.52935f, -0.8000525f}},
      {"tiny needle", {{0, 0, 0}, {1e-20f, 0, 0}, {1e-20f, 1e-27f, 0}}, {0, 0, 1}},
      {"huge needle", {{0, 0, 0}, {1e18f, 0, 0}, {1e18f, 1e10f, 0}}, {0, 0, 1}},
      {"sliver with a wide angle", {{0, 0, 0}, {1, 0, 0}, {0.5f, 1e-5f, 0}}, {0, 0, 1}},
      {"sliver of long edges", {{0, 0, 0}, {2e10f, 0, 0}, {1e10f, 2e4f, 0}}, {0, 0, 1}},
      {"corners on a line", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {}},
      {"corners on a line within rounding", {{0, 0, 0}, {1, 0, 0}, {0.5f, 1e-8f, 0}}, {}},
      {"a corner beyond the others on a line", {{0, 0, 0}, {1, 0, 0}, {3, 1e-8f, 0}}, {}},
      {"two corners in one place", {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, {}},
      {"all corners in one place", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, {}},
  };
  for (const auto& c : cases) {
    const bool has = c.normal.x != 0 || c.normal.y != 0 || c.normal.z != 0;
    // The area of the corners as they are, in double.
    const double u[3] = {double(c.p[1].x) - c.p[0].x, double(c.p[1].y) - c.p[0].y, double(c.p[1].z) - c.p[0].z};
    const double v[3] = {double(c.p[2].x) - c.p[0].x, double(c.p[2].y) - c.p[0].y, double(c.p[2].z) - c.p[0].z};
    const double area = 0.5 * std::sqrt(std::pow(u[1] * v[2] - u[2] * v[1], 2) + std::pow(u[2] * v[0] - u[0] * v[2], 2) +
                                        std::pow(u[0] * v[1] - u[1] * v[0], 2));
    Float3 first;
    for (int r = 0; r < 3; ++r) {
      SCOPED_TRACE(std::string(c.what) + ", from corner " + std::to_string(r));
      const Float3 &p0 = c.p[r], &p1 = c.p[(r + 1) % 3], &p2 = c.p[(r + 2) % 3];
      Float3 n{7, 7, 7};
      EXPECT_EQ(ComputeTriangleNormal(p0, p1, p2, &n), has);
      EXPECT_NEAR(n.x, c.normal.x, 1e-6f);
      EXPECT_NEAR(n.y, c.normal.y, 1e-6f);
      EXPECT_NEAR(n.z, c.normal.z, 1e-6f);
      // The same within a few roundings.
      if (r == 0) first = n;
      EXPECT_NEAR(n.x, first.x, 3e-7f);
      EXPECT_NEAR(n.y, first.y, 3e-7f);
      EXPECT_NEAR(n.z, first.z, 3e-7f);
      if (has && area > 1e-30 && area < 1e15) {
        EXPECT_NEAR(TriangleArea(p0, p1, p2) / area, 1.0, 1e-6);
      }
    }
  }
}

TEST(Normals, DegenerateTriangleAndUnusedVertexStayZero) {
  Float3 v[5] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}, {0, 0, 0}};
  Int3 t[2] = {{0, 1, 2}, {0, 0, 1}};
  Float3 fn[2], vn[5];
  ComputeFaceNormals(v, t, 2, fn);
  EXPECT_EQ(fn[1].x, 0.0f);
  EXPECT_EQ(fn[1].z, 0.0f);
  ComputeVertexNormals(fn, t, 5, 2, vn);
  EXPECT_FLOAT_EQ(vn[0].z, 1.0f);  // the zero normal does not pull the mean
  EXPECT_EQ(vn[3].x, 0.0f);
  EXPECT_EQ(vn[3].z, 0.0f);
}

TEST(Normals, PointCloudKeepsItsVertexNormals) {
  ResetSystem(true);
  gVertexCount = 2;
  gTriangleCount = 0;
  AllocateModelArrays();
  gVertexNormals[1] = {0, 0, 1};
  UpdateVertexNormals();
  EXPECT_EQ(gVertexNormals[1].z, 1.0f);
  ResetSystem(true);
}

TEST(Centring, CentroidMovesToTheOriginInPlace) {
  Float3 p[3] = {{1, 2, 3}, {3, 2, 1}, {2, 5, 2}};
  CenterPoints(3, p, p);
  EXPECT_NEAR(p[0].x + p[1].x + p[2].x, 0.0f, 1e-6f);
  EXPECT_NEAR(p[0].y + p[1].y + p[2].y, 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(p[0].x, -1.0f);
}

}  // namespace
