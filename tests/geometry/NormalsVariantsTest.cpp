/*
 * Checks the vertex and face normal variants and the commands that run them on the shared model.
 * Command tests queue typed answers in Ui().lineAnswers and read back Ui().prompts. The
 * feature-angle command must also cope with a stale adjacency table, and the last tests fit points
 * into a unit box or a given box.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/model/Adjacency.h"
#include "app/model/Normals.h"
#include "app/model/NormalsCommands.h"
#include "tests/geometry/GeometryFixtures.h"

namespace {

using NormalsVariants = ModelTest;

// On a cube corner, 1 means the normal follows one face's axis and 3 means it blends all three
// faces.
int NonZeroComponents(const Float3& n) {
  return (std::fabs(n.x) > 1e-4f) + (std::fabs(n.y) > 1e-4f) + (std::fabs(n.z) > 1e-4f);
}

// (3, 0, 0) × (0, 2, 0) = (0, 0, 6), twice the triangle's area of 3.
TEST_F(NormalsVariants, UnnormalizedFaceNormalIsTwiceTheArea) {
  MeshData m;
  m.vertices = {{0, 0, 0}, {3, 0, 0}, {0, 2, 0}};
  m.triangles = {{0, 1, 2}};
  LoadIntoModel(m);
  ComputeFaceNormalsUnnormalized();
  EXPECT_FLOAT_EQ(gFaceNormals[0].z, 6.0f);
  EXPECT_EQ(gFaceNormals[0].x, 0.0f);
}

// Each expected value is 1 over the product of the squared lengths of that corner's two edges: 1 ·
// 4, 1 · 5 and 4 · 5.
TEST_F(NormalsVariants, NelsonMaxWeightsEachCornerByItsTwoEdges) {
  MeshData m;
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}};  // |v0v1|^2 = 1, |v0v2|^2 = 4, |v1v2|^2 = 5
  m.triangles = {{0, 1, 2}};
  LoadIntoModel(m);
  const float expected[3] = {1.0f / 4.0f, 1.0f / 5.0f, 1.0f / 20.0f};
  RecomputeVertexNormalsNelsonMax();
  for (int v = 0; v < 3; ++v) EXPECT_FLOAT_EQ(gVertexNormals[v].z, expected[v]) << "vertex " << v;
  // The scanning path's accumulation is the same computation.
  for (int v = 0; v < 3; ++v) gVertexNormals[v] = Float3{};
  AccumulateWeightedVertexNormals();
  for (int v = 0; v < 3; ++v) EXPECT_FLOAT_EQ(gVertexNormals[v].z, expected[v]);
}

// Each corner gets π/2 from each of its three faces and is left unnormalised, so every component
// has magnitude π/2; the sign test checks that normals point away from the cube's centre.
TEST_F(NormalsVariants, AngleWeightingMakesCubeCornersDiagonal) {
  // Each face meets a corner at 90 degrees in total however it is split into triangles.
  LoadIntoModel(MakeUnitCube());
  RecomputeVertexNormalsAngleWeighted();
  for (int v = 0; v < gVertexCount; ++v) {
    const Float3& n = gVertexNormals[v];
    EXPECT_NEAR(std::fabs(n.x), std::fabs(n.y), 1e-5f);
    EXPECT_NEAR(std::fabs(n.y), std::fabs(n.z), 1e-5f);
    EXPECT_NEAR(std::fabs(n.x), 3.14159265f / 2.0f, 1e-5f);  // not normalised
    EXPECT_GT(n.x * gVertices[v].x, 0.0f);
  }
}

// Vertex 3 sits on vertex 1, so the second triangle has no area; both weightings must skip its
// corners instead of producing NaN.
TEST_F(NormalsVariants, WeightedVariantsSkipDegenerateCorners) {
  MeshData m;
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}};
  m.triangles = {{0, 1, 2}, {0, 1, 3}};  // the second has a zero-length edge
  LoadIntoModel(m);
  RecomputeVertexNormalsNelsonMax();
  for (int v = 0; v < 4; ++v) EXPECT_FALSE(std::isnan(gVertexNormals[v].z));
  RecomputeVertexNormalsAngleWeighted();
  for (int v = 0; v < 4; ++v) EXPECT_FALSE(std::isnan(gVertexNormals[v].z));
}

// The feature angle is the angle that defines a sharp edge: faces closer to the reference normal than it
// are averaged, faces beyond it are kept apart.
struct FeatureAngleCase {
  const char* answer;
  int componentsPerCornerNormal;  // cube corners: 1 = sharp (one face), 3 = smoothed over all faces
};

class FeatureAngle : public ModelTest, public testing::WithParamInterface<FeatureAngleCase> {};

// The command asks once and leaves every corner normal at unit length, whether its faces were
// averaged or kept apart.
TEST_P(FeatureAngle, CubeCornersFollowTheSharpEdgeAngle) {
  LoadIntoModel(MakeUnitCube());
  Ui().lineAnswers = {GetParam().answer};
  OnRecomputeVertexNormalsWithFeatureAngle();
  ASSERT_EQ(Ui().prompts.size(), 1u);
  EXPECT_EQ(Ui().prompts[0], "Specify the angle that defines a sharp edge.");
  for (int v = 0; v < gVertexCount; ++v) {
    EXPECT_EQ(NonZeroComponents(gVertexNormals[v]), GetParam().componentsPerCornerNormal) << "vertex " << v;
    const Float3& n = gVertexNormals[v];
    EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-5f);
  }
}

// A cancelled prompt, like any angle below 90 degrees, leaves each cube corner with a single-axis
// normal.
INSTANTIATE_TEST_SUITE_P(Answers, FeatureAngle,
                         testing::Values(FeatureAngleCase{"70", 1},      // 90-degree cube edges are sharp
                                         FeatureAngleCase{"30.5", 1},
                                         FeatureAngleCase{"100", 3},     // beyond 90: every face joins
                                         FeatureAngleCase{"abc", 1},     // rejected: 70 degrees
                                         FeatureAngleCase{kCancelAnswer, 1}));

// On the unit icosphere a position is its own radial direction, so a dot product above 0.99 keeps
// each normal within about 8 degrees of radial.
TEST_F(NormalsVariants, FeatureAngleSmoothsACurvedSurface) {
  LoadIntoModel(MakeIcosphere(2, 1.0f));
  Ui().lineAnswers = {"70.0"};
  OnRecomputeVertexNormalsWithFeatureAngle();
  for (int v = 0; v < gVertexCount; ++v) {
    const Float3 &n = gVertexNormals[v], &p = gVertices[v];
    EXPECT_GT(n.x * p.x + n.y * p.y + n.z * p.z, 0.99f) << "vertex " << v;  // close to radial
  }
}

// Each list's first entry points far past the triangle count; the command must rebuild the table,
// clearing the flag, and still give sharp corners.
TEST_F(NormalsVariants, FeatureAngleRebuildsAStaleTable) {
  LoadIntoModel(MakeUnitCube());
  EnsureAdjacencyTables();
  // A table left from another model: its lists name triangles the model no longer has.
  for (int v = 0; v < gVertexAdjacencyCount; ++v)
    if (gVertexAdjacency[v].incidentTriangleCount > 0) gVertexAdjacency[v].incidentTriangles[0] = 1000000;
  gVertexAdjacencyStale = 1;
  Ui().lineAnswers = {"70"};
  OnRecomputeVertexNormalsWithFeatureAngle();
  EXPECT_EQ(gVertexAdjacencyStale, 0);
  for (int v = 0; v < gVertexCount; ++v) EXPECT_EQ(NonZeroComponents(gVertexNormals[v]), 1);
}

// cos 70° is 0.34202; cos 100° is negative and clamps to 0, which is why 100 joins the cube's
// 90-degree faces.
TEST(FeatureAngleCosine, NegativeCosinesBecomeZero) {
  EXPECT_NEAR(FeatureAngleCosine(70.0), 0.34202f, 1e-5f);
  EXPECT_EQ(FeatureAngleCosine(100.0), 0.0f);
  EXPECT_EQ(FeatureAngleCosine(0.0), 1.0f);
}

// Three vertices and no triangles: every command must return without prompting or touching the
// preset normal.
TEST_F(NormalsVariants, CommandsNeedAMeshWithFaceNormals) {
  gVertexCount = 3;
  gTriangleCount = 0;
  AllocateModelArrays();
  gVertexNormals[0] = Float3{0, 0, 1};
  OnRecomputeVertexNormalsAngleWeighted();
  OnRecomputeVertexNormalsNelsonMax();
  OnRecomputeVertexNormalsWithFeatureAngle();
  OnRecomputeFaceNormals();
  OnFlipMeshWithNormals();
  EXPECT_EQ(gVertexNormals[0].z, 1.0f);
  EXPECT_TRUE(Ui().prompts.empty());
}

// After the flip every normal points toward the cube's centre, and the neighbour table built
// beforehand is marked stale.
TEST_F(NormalsVariants, FlipTurnsNormalsInwardAndStalesTheNeighbours) {
  LoadIntoModel(MakeUnitCube());
  EnsureAdjacencyTables();
  OnFlipMeshWithNormals();
  for (int v = 0; v < gVertexCount; ++v) EXPECT_LT(gVertexNormals[v].x * gVertices[v].x, 0.0f);
  EXPECT_EQ(gTriangleNeighboursStale, 1);
}

TEST_F(NormalsVariants, RecomputeFaceNormalsRestoresUnitNormals) {
  LoadIntoModel(MakeTetrahedron());
  ComputeFaceNormalsUnnormalized();
  OnRecomputeFaceNormals();
  for (int t = 0; t < gTriangleCount; ++t) {
    const Float3& n = gFaceNormals[t];
    EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-6f);
  }
}

// The box centre (2, 1, 0.5) moves to the origin and every axis is divided by half the largest
// side, 2, so (4, 2, 1) becomes (1, 0.5, 0.25) and proportions are kept.
TEST(FitPoints, UnitBoxOfTheSpecExample) {
  Float3 p[2] = {{4, 2, 1}, {0, 0, 0}};
  FitPointsInUnitBox(Float3{0, 0, 0}, Float3{4, 2, 1}, p, 2);
  EXPECT_TRUE(SamePosition(p[0], Float3{1, 0.5f, 0.25f}, 1e-6f));
  EXPECT_TRUE(SamePosition(p[1], Float3{-1, -0.5f, -0.25f}, 1e-6f));
}

TEST(FitPoints, FlatBoxOnlyMovesToTheOrigin) {
  Float3 p{3, 3, 3};
  FitPointsInUnitBox(p, p, &p, 1);
  EXPECT_TRUE(SamePosition(p, Float3{0, 0, 0}));
}

// gVertexCount supplies the point count. With centring on, points 4 apart end 1 apart about the
// target centre (1, 1, 1), and the bounding box globals take the new extents.
TEST_F(NormalsVariants, FitToBoxCentresScalesAndUpdatesTheBox) {
  gVertexCount = 2;
  const Float3 points[2] = {{0, 0, 0}, {4, 0, 0}};
  Float3 out[2];
  FitPointsToBox(1, points, Float3{0, 0, 0}, Float3{2, 2, 2}, out);
  EXPECT_TRUE(SamePosition(out[0], Float3{0.5f, 1, 1}, 1e-6f));
  EXPECT_TRUE(SamePosition(out[1], Float3{1.5f, 1, 1}, 1e-6f));
  EXPECT_TRUE(SamePosition(gBoundingBoxMin, Float3{0.5f, 1, 1}, 1e-6f));
  EXPECT_TRUE(SamePosition(gBoundingBoxMax, Float3{1.5f, 1, 1}, 1e-6f));
  // Without centring the current contents of out are mapped again.
  FitPointsToBox(0, nullptr, Float3{0, 0, 0}, Float3{2, 2, 2}, out);
  EXPECT_TRUE(SamePosition(out[0], Float3{1.125f, 1.25f, 1.25f}, 1e-6f));
  gVertexCount = 0;
}

}  // namespace
