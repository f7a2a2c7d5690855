// Face-normal smoothing, the mean and median filters, feature-preserving (Belyaev), average and Susan
// smoothing: the rules each of them adds to the common properties.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "app/model/Normals.h"
#include "editing/AverageSmoothing.h"
#include "editing/BelyaevSmoothing.h"
#include "editing/FaceNormalSmoothing.h"
#include "editing/MeanMedianFilters.h"
#include "editing/SusanSmoothing.h"
#include "tests/editing/SmoothingFixtures.h"

namespace {

using FaceNormalSmoothing = SmoothingTest;
using NormalFilters = SmoothingTest;
using AverageSmoothing = SmoothingTest;
using SusanSmoothing = SmoothingTest;

// Two triangles folded along their shared edge by a right angle (normals +z and +y), plus a lone triangle.
MeshData MakeFoldAndLoneTriangle() {
  MeshData m;
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}};
  m.triangles = {{0, 1, 2}, {1, 0, 3}, {4, 5, 6}};
  return m;
}

std::vector<Float3> FaceNormals() { return std::vector<Float3>(gFaceNormals, gFaceNormals + gTriangleCount); }

}  // namespace

// ---- face normals ---------------------------------------------------------------------------------------

TEST_F(FaceNormalSmoothing, AveragesWithEdgeNeighboursInPlaceAndMovesNoVertex) {
  const SmoothingMesh mesh = LoadForSmoothing(MakeFoldAndLoneTriangle());
  const std::vector<Float3> positions = ModelPositions();
  // Triangle 0 (+z) meets triangle 1 (+y) across one edge: unit (0, 1, 1)/sqrt 2. Triangle 1 then already sees
  // the new normal of 0 (in place). The lone triangle keeps its own.
  const Float3 n0 = ComputeSmoothedFaceNormal(0, gFaceNormals, mesh);
  EXPECT_NEAR(n0.y, 0.70710677f, 1e-6f);
  EXPECT_NEAR(n0.z, 0.70710677f, 1e-6f);
  SmoothFaceNormalsPass(gFaceNormals, mesh);
  const float y = 1.0f + 0.70710677f, z = 0.70710677f, length = std::sqrt(y * y + z * z);
  EXPECT_NEAR(gFaceNormals[1].y, y / length, 1e-6f);
  EXPECT_NEAR(gFaceNormals[1].z, z / length, 1e-6f);
  EXPECT_FLOAT_EQ(gFaceNormals[2].z, 1.0f);
  EXPECT_EQ(MaxDistance(ModelPositions(), positions), 0.0f);
}

TEST_F(FaceNormalSmoothing, CancellingOrMissingNormalsKeepThePreviousOne) {
  const SmoothingMesh mesh = LoadForSmoothing(MakeFoldAndLoneTriangle());
  gFaceNormals[0] = Float3{0, 0, 1};
  gFaceNormals[1] = Float3{0, 0, -1};  // the pair cancels exactly
  gFaceNormals[2] = Float3{};          // degenerate, no neighbour
  EXPECT_FLOAT_EQ(ComputeSmoothedFaceNormal(0, gFaceNormals, mesh).z, 1.0f);
  SmoothFaceNormalsPass(gFaceNormals, mesh);
  EXPECT_TRUE(AllFinite(gFaceNormals, gTriangleCount));
  const std::vector<Float3> start = {{0, 0, 1}, {1, 0, 0}, {0, 0, 1}};
  std::vector<Float3> smoothed = {{0, 0, 1}, {0, 1, 0}, {0, 0, 1}};
  EnhanceFaceNormalFeatures(smoothed.data(), start.data(), 3, 1.0f, 0.0f);  // m = o - s = 0 for triangles 0, 2
  EXPECT_FLOAT_EQ(smoothed[0].z, 1.0f);
  EXPECT_FLOAT_EQ(smoothed[1].x, 0.70710677f);
  EXPECT_TRUE(AllFinite(smoothed.data(), 3));
}

TEST_F(FaceNormalSmoothing, TinyWeightAReturnsToTheStartingNormals) {
  const SmoothingMesh mesh = LoadForSmoothing(MakeNoisySphere(2, 0.1f));
  const std::vector<Float3> start = FaceNormals();
  for (int i = 0; i < 10; ++i) SmoothFaceNormalsPass(gFaceNormals, mesh);
  EXPECT_GT(MaxDistance(FaceNormals(), start), 0.01f);
  EnhanceFaceNormalFeatures(gFaceNormals, start.data(), gTriangleCount, 0.00001f, 5.0f);
  EXPECT_LT(MaxDistance(FaceNormals(), start), 1e-5f);
}

// ---- mean and median filters -------------------------------------------------------------------------------

TEST_F(NormalFilters, APlanarMeshStaysAsItIs) {
  for (auto* step : {MeanFilterStep, MedianFilterStep}) {
    const SmoothingMesh mesh = LoadForSmoothing(MakeGrid(5, 4, 0.5f));
    const std::vector<Float3> start = ModelPositions();
    ASSERT_TRUE(step(mesh, gFaceNormals, false));
    EXPECT_LE(MaxDistance(ModelPositions(), start), 1e-6f);
  }
}

TEST_F(NormalFilters, MedianTakesTheLowerMiddleAngle) {
  // A fan of four triangles around vertex 0, tilted by growing angles: triangle 0's neighbourhood holds the
  // other three; the median (rank 1 of 3) is the middle tilt, and the normal of that triangle is taken.
  MeshData m;
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0.1f}, {-1, 0, 0.3f}, {0, -1, 0.6f}};
  m.triangles = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}};
  const SmoothingMesh mesh = LoadForSmoothing(m);
  const std::vector<Float3> normals = FaceNormals();
  ASSERT_TRUE(MedianFilterStep(mesh, gFaceNormals, false));
  // Angles from triangle 0: to 1 and 3 (edge neighbours) and 2; sorted, the middle one decides.
  std::vector<std::pair<float, int>> ranked;
  for (int u : {1, 2, 3}) ranked.push_back({std::acos(std::min(1.0f, normals[0].x * normals[u].x +
                                                                     normals[0].y * normals[u].y +
                                                                     normals[0].z * normals[u].z)),
                                            u});
  std::sort(ranked.begin(), ranked.end());
  EXPECT_EQ(Distance(gFaceNormals[0], normals[ranked[1].second]), 0.0f);
}

TEST_F(NormalFilters, MedianCandidatesFollowLongNeighbourhoods) {
  // One triangle stored many times: every copy has about three times the triangle count in its neighbourhood.
  MeshData m;
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0.2f}};
  for (int i = 0; i < 40; ++i) m.triangles.push_back(Int3{0, 1, 2});
  const SmoothingMesh mesh = LoadForSmoothing(m);
  ASSERT_TRUE(MedianFilterStep(mesh, gFaceNormals, false));
  EXPECT_TRUE(AllFinite(gFaceNormals, gTriangleCount));
  EXPECT_TRUE(AllFinite(gVertices, gVertexCount));
}

TEST_F(NormalFilters, AnIsolatedTriangleKeepsItsNormalAndItsCorners) {
  for (auto* step : {MeanFilterStep, MedianFilterStep}) {
    const SmoothingMesh mesh = LoadForSmoothing(MakeFoldAndLoneTriangle());
    const std::vector<Float3> start = ModelPositions();
    ASSERT_TRUE(step(mesh, gFaceNormals, false));
    EXPECT_FLOAT_EQ(gFaceNormals[2].z, 1.0f);
    for (int i = 4; i < 7; ++i) EXPECT_EQ(Distance(gVertices[i], start[i]), 0.0f);
  }
}

// ---- feature preserving (Belyaev) ------------------------------------------------------------------------------

TEST_F(NormalFilters, BelyaevThresholdAndItsLimits) {
  EXPECT_FLOAT_EQ(BelyaevThreshold(0.0f), 1.0f);
  EXPECT_GT(BelyaevThreshold(90.0f), 0.0f);
  EXPECT_LT(BelyaevThreshold(90.0f), 1e-7f);
  EXPECT_EQ(BelyaevThreshold(120.0f), 0.0f);
  // Delta 0: every weight (d - 1)^2 vanishes; the normals stay and the fitting moves nothing.
  const SmoothingMesh mesh = LoadForSmoothing(MakeNoisySphere(2, 0.05f));
  const std::vector<Float3> normals = FaceNormals(), start = ModelPositions();
  ASSERT_TRUE(BelyaevNormalAveraging(mesh, gFaceNormals, BelyaevThreshold(0.0f)));
  EXPECT_EQ(MaxDistance(FaceNormals(), normals), 0.0f);
  ASSERT_TRUE(BelyaevMeshFitting(mesh, gFaceNormals, false));
  EXPECT_LE(MaxDistance(ModelPositions(), start), 1e-6f);
}

TEST_F(NormalFilters, BelyaevKeepsAFoldSharperThanDelta) {
  MeshData fold = MakeFoldAndLoneTriangle();
  fold.vertices[3] = Float3{0, -0.5f, 0.8660254f};  // the second normal 60 degrees from the first
  const SmoothingMesh mesh = LoadForSmoothing(fold);
  const std::vector<Float3> normals = FaceNormals();
  ASSERT_TRUE(BelyaevNormalAveraging(mesh, gFaceNormals, BelyaevThreshold(10.0f)));
  EXPECT_LE(MaxDistance(FaceNormals(), normals), 1e-6f);  // 60 degrees apart: neither sees the other
  ASSERT_TRUE(BelyaevNormalAveraging(mesh, gFaceNormals, BelyaevThreshold(90.0f)));
  EXPECT_GT(MaxDistance(FaceNormals(), normals), 0.1f);
}

// ---- average smoothing ------------------------------------------------------------------------------------------

TEST_F(AverageSmoothing, ClosestPointsAndWeightEdgeCases) {
  struct Case {
    float closest;
    double weight;
    bool moves;
  };
  for (const Case& c : {Case{0, 1.0, false}, Case{1, 1.0, false}, Case{6, 0.0, false}, Case{6, 0.5, true}}) {
    SCOPED_TRACE(testing::Message() << c.closest << " " << c.weight);
    const SmoothingMesh mesh = LoadForSmoothing(MakeNoisySphere(2, 0.05f));
    const std::vector<Float3> start = ModelPositions();
    std::vector<Float3> averages(gVertexCount);
    ASSERT_TRUE(ClosestPointOptimisationPass(mesh, c.closest, c.weight, false, averages.data()));
    EXPECT_EQ(MaxDistance(ModelPositions(), start) > 0.0f, c.moves);
  }
  // Weight 1 puts each vertex on its average.
  LoadForSmoothing(MakeNoisySphere(2, 0.05f));
  std::vector<Float3> averages(gVertexCount);
  ASSERT_TRUE(ComputeClosestPointAverages(gVertices, gVertexCount, 5, averages.data()));
  ASSERT_TRUE(MoveTowardAverages(gVertices, gVertexCount, 1.0, averages.data()));
  EXPECT_LE(MaxDistance(ModelPositions(), averages), 1e-6f);
}

TEST_F(AverageSmoothing, AFailedSearchAbandonsThePassInsteadOfMovingToZeros) {
  SmoothingMesh mesh = LoadForSmoothing(MakeNoisySphere(2, 0.05f));
  const std::vector<Float3> start = ModelPositions();
  std::vector<Float3> averages(gVertexCount);  // zero-filled, as the Apply allocates them
  gFailAllocationAfter = 0;
  EXPECT_FALSE(ClosestPointOptimisationPass(mesh, 6, 0.5, false, averages.data()));
  EXPECT_EQ(MaxDistance(ModelPositions(), start), 0.0f);
  EXPECT_TRUE(Ui().HasMessage("Memory Allocation Error - #11"));
}

TEST_F(AverageSmoothing, SmoothsAPointCloudAndHoldsFlaggedBorderVertices) {
  MeshData grid = MakeGrid(6, 6, 1.0f);
  for (std::size_t i = 0; i < grid.vertices.size(); ++i) grid.vertices[i].z = (i % 3) * 0.2f;
  SmoothingMesh mesh = LoadForSmoothing(grid);
  const std::vector<Float3> start = ModelPositions();
  std::vector<Float3> averages(gVertexCount);
  ASSERT_TRUE(ClosestPointOptimisationPass(mesh, 5, 1.0, true, averages.data()));
  for (int i = 0; i < gVertexCount; ++i)
    if (gVertexAdjacency[i].isBorder) {
      EXPECT_EQ(Distance(gVertices[i], start[i]), 0.0f);
    }
  EXPECT_GT(MaxDistance(ModelPositions(), start), 0.0f);
  // The same points without triangles or tables.
  SmoothingMesh cloud;
  std::vector<Float3> points = start;
  cloud.vertices = points.data();
  cloud.vertexCount = static_cast<int>(points.size());
  ASSERT_TRUE(ClosestPointOptimisationPass(cloud, 5, 0.5, true, averages.data()));
  EXPECT_GT(MaxDistance(points, start), 0.0f);
}

// ---- Susan ---------------------------------------------------------------------------------------------------

TEST_F(SusanSmoothing, ScalesAndZeroWidthLimits) {
  LoadForSmoothing(MakeGrid(3, 3, 2.0f));
  // 16 edges of the 3 x 3 grid: 12 of length 2 and 4 diagonals of length sqrt 8, over 9 vertices.
  EXPECT_FLOAT_EQ(ComputeEdgeLengthScale(gVertices, gVertexCount, gVertexAdjacency, gVertexAdjacencyCount),
                  (12 * 4.0f + 4 * 8.0f) / 9.0f);
  EXPECT_EQ(ComputeNormalAngleScale(gVertexNormals, gVertexCount, gVertexAdjacency, gVertexAdjacencyCount), 0.0f);
  EXPECT_EQ(SusanGaussian(0.0f, 0.0f), 1.0f);
  EXPECT_EQ(SusanGaussian(0.5f, 0.0f), 0.0f);
  EXPECT_FLOAT_EQ(SusanGaussian(1.0f, 1.0f), std::exp(-0.5f));
}

TEST_F(SusanSmoothing, RightAngleCreasesGetNoWeight) {
  const SmoothingMesh mesh = LoadForSmoothing(MakeGrid(3, 3, 1.0f));
  std::vector<Float3> normals(gVertexCount, Float3{0, 0, 1});
  for (int i = 0; i < gVertexCount; ++i)
    if (i != 4) normals[i] = Float3{1, 0, 0};  // every neighbour of the centre at 90 degrees
  const Float3 offset = ComputeSusanOffset(4, 10.0f, 10.0f, mesh, normals.data());
  EXPECT_EQ(offset.x, 0.0f);
  EXPECT_EQ(offset.y, 0.0f);
  normals.assign(gVertexCount, Float3{0, 0, 1});
  EXPECT_NE(ComputeSusanOffset(1, 10.0f, 10.0f, mesh, normals.data()).y, 0.0f);
}

TEST_F(SusanSmoothing, HoldKeepsBorderVerticesAndStopsAtTheFirstBorderNeighbour) {
  const SmoothingMesh mesh = LoadForSmoothing(MakeNoisySphere(1, 0.0f));
  // Flag the first listed neighbour of a probe vertex as border (the closed mesh has no real border).
  const int probe = 5;
  const int border = gVertexAdjacency[probe].neighbourVertices[0];
  gVertexAdjacency[border].isBorder = 1;
  for (int i = 0; i < gVertexCount; ++i) gVertices[i].z += (i % 2) * 0.05f;
  const std::vector<Float3> start = ModelPositions();
  ASSERT_TRUE(SusanSmoothStep(mesh, gVertexNormals, 10, 10, true));
  EXPECT_EQ(Distance(gVertices[border], start[border]), 0.0f);
  EXPECT_EQ(Distance(gVertices[probe], start[probe]), 0.0f);  // its second stage stopped at once
  EXPECT_GT(MaxDistance(ModelPositions(), start), 0.0f);
}
