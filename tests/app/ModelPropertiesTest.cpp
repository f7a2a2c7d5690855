/*
 * Checks that ComputeModelProperties reports the vertex and triangle counts, surface area, signed
 * volume, box corners, size and centre of whatever mesh LoadIntoModel last put in the global
 * model. Every test loads a model before computing, because the properties are read from that
 * global state. The last test empties the model with ResetSystem(true) and expects zeros.
 */
#include <gtest/gtest.h>

#include <utility>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/ModelProperties.h"
#include "app/model/Normals.h"
#include "tests/support/MeshFixtures.h"

namespace {

// The expectations (centre at the origin, boxMax.x of 1) put the doubled cube at [-1, 1] on each
// axis, so shiftX = 10 gives x in [9, 11].
MeshData CubeOfSide2(float shiftX) {
  MeshData cube = MakeUnitCube();
  for (Float3& v : cube.vertices) {
    v.x = v.x * 2 + shiftX;
    v.y *= 2;
    v.z *= 2;
  }
  return cube;
}

}  // namespace

TEST(ModelProperties, CubeOfSide2) {
  LoadIntoModel(CubeOfSide2(0));
  ModelProperties p = ComputeModelProperties();
  EXPECT_EQ(p.vertexCount, 8);
  EXPECT_EQ(p.triangleCount, 12);
  EXPECT_NEAR(p.area, 24, 1e-4);
  EXPECT_NEAR(p.volume, 8, 1e-4);
  EXPECT_NEAR(p.boxVolume, 8, 1e-4);
  EXPECT_EQ(FormatCentre(p.centre), "(0.000, 0.000, 0.000)");

  MeshData flipped = CubeOfSide2(0);
  // Swapping v0 and v2 reverses every triangle's winding, so the signed volume turns from 8 to -8.
  for (Int3& t : flipped.triangles) std::swap(t.v0, t.v2);
  LoadIntoModel(flipped);
  EXPECT_NEAR(ComputeModelProperties().volume, -8, 1e-4);
}

TEST(ModelProperties, SizesComeFromTheCornersOfAnOffCentreBox) {
  // Lying at x in [9, 11]: the width is 2, not |min| + |max|.
  LoadIntoModel(CubeOfSide2(10));
  // A wrong global size is written first, so the expected 2 can only come from the corners: 11 - 9
  // = 2.
  gBoundingBoxSize = Float3{20, 2, 2};  // a stale size must not be shown
  const ModelProperties p = ComputeModelProperties();
  EXPECT_NEAR(p.size.x, 2, 1e-5);
  EXPECT_NEAR(p.boxMin.x, 9, 1e-5);
  EXPECT_NEAR(p.boxMax.x, 11, 1e-5);
  EXPECT_NEAR(p.boxVolume, 8, 1e-4);
  EXPECT_EQ(FormatCentre(p.centre), "(10.000, 0.000, 0.000)");
}

TEST(ModelProperties, PointCloudAndNoModelShowZeros) {
  MeshData cloud = CubeOfSide2(0);
  // Without triangles, area, volume and centre read zero, yet the vertices are still counted and
  // still give the box (boxMax.x = 1).
  cloud.triangles.clear();
  LoadIntoModel(cloud);
  ModelProperties p = ComputeModelProperties();
  EXPECT_EQ(p.vertexCount, 8);
  EXPECT_EQ(p.triangleCount, 0);
  EXPECT_EQ(p.area, 0);
  EXPECT_EQ(p.volume, 0);
  EXPECT_EQ(FormatCentre(p.centre), "(0.000, 0.000, 0.000)");
  EXPECT_NEAR(p.boxMax.x, 1, 1e-5);

  ResetSystem(true);
  p = ComputeModelProperties();
  EXPECT_EQ(p.vertexCount, 0);
  EXPECT_EQ(p.area, 0);
  EXPECT_EQ(FormatCentre(p.centre), "(0.000, 0.000, 0.000)");
}
