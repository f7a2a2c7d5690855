#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/model/Model.h"
#include "editing/ToolDialogs.h"
#include "editing/Transforms.h"
#include "formats/ModelFiles.h"
#include "scan/ScanState.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/UiRecorder.h"

namespace {

void LoadPoints(const std::vector<Float3>& points) {
  MeshData mesh;
  mesh.vertices = points;
  LoadIntoModel(mesh);
}

// 50 old vertices followed by 100 appended ones, all at x = i.
void LoadAppendedModel() {
  std::vector<Float3> points;
  for (int i = 0; i < 150; ++i) points.push_back(Float3{static_cast<float>(i), 0, 0});
  LoadPoints(points);
  gBaseVertexCount = 50;
}

// n points filling a cube 1.6 wide about centre evenly (an additive recurrence of irrational steps).
std::vector<Float3> FarCloud(int n, Float3 centre) {
  std::vector<Float3> points(static_cast<size_t>(n));
  const double step[3] = {0.8191725133961645, 0.6710436067037893, 0.5497004779019703};
  for (int i = 0; i < n; ++i) {
    double u[3];
    for (int k = 0; k < 3; ++k) u[k] = 1.6 * (std::fmod(0.5 + step[k] * i, 1.0) - 0.5);
    points[static_cast<size_t>(i)] = Float3{static_cast<float>(centre.x + u[0]), static_cast<float>(centre.y + u[1]),
                                            static_cast<float>(centre.z + u[2])};
  }
  return points;
}

// A binary PLY (floats, nothing to round) of a side x side grid 1.6 wide about centre, bent so that its
// barycentre is not its box's centre.
std::string FarGridPly(const std::string& name, int side, Float3 centre) {
  std::string bytes = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(side * side) +
                      "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                      std::to_string(2 * (side - 1) * (side - 1)) +
                      "\nproperty list uchar int vertex_indices\nend_header\n";
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      const double x = -0.8 + 1.6 * i / (side - 1), y = -0.8 + 1.6 * j / (side - 1);
      AppendFloat(&bytes, static_cast<float>(centre.x + x));
      AppendFloat(&bytes, static_cast<float>(centre.y + y));
      AppendFloat(&bytes, static_cast<float>(centre.z + 0.4 * x * x));
    }
  for (int j = 0; j + 1 < side; ++j)
    for (int i = 0; i + 1 < side; ++i) {
      const int a = j * side + i, b = a + 1, c = a + side, d = c + 1;
      const int triangles[2][3] = {{a, b, d}, {a, d, c}};
      for (const auto& t : triangles) {
        AppendByte(&bytes, 3);
        for (int k = 0; k < 3; ++k) AppendInt32(&bytes, t[k]);
      }
    }
  return WriteTestFile(name, bytes);
}

// How far the mean of the model's vertices lies from the origin, in steps of a float of the model's size.
double MeanInSteps() {
  double sum[3] = {0, 0, 0};
  for (int i = 0; i < gVertexCount; ++i) {
    sum[0] += gVertices[i].x;
    sum[1] += gVertices[i].y;
    sum[2] += gVertices[i].z;
  }
  const float size = std::max({gBoundingBoxMax.x - gBoundingBoxMin.x, gBoundingBoxMax.y - gBoundingBoxMin.y,
                               gBoundingBoxMax.z - gBoundingBoxMin.z});
  const double step = std::nextafter(size, 2.0f * size) - size;
  double farthest = 0.0;
  for (double s : sum) farthest = std::max(farthest, std::fabs(s / gVertexCount));
  return farthest / step;
}

}  // namespace

// Far from the origin a sum of many floats loses the mean: the centring commands leave it at the origin.
TEST(Transforms, FarModelsAreCentredOnTheirMean) {
  const Float3 far{1000, 2000, 500};
  // Compute Barycenter on a cloud of 300,000 points.
  LoadPoints(FarCloud(300000, far));
  CenterAtBarycenter();
  EXPECT_LE(MeanInSteps(), 1.0);
  EXPECT_NEAR(gBoundingBoxMax.x - gBoundingBoxMin.x, 1.6, 1e-3);
  // File > Import of a mesh of 1,000,000 vertices.
  ASSERT_EQ(OpenModelFile(FarGridPly("far-grid.ply", 1000, far).c_str(), true), 1);
  ASSERT_EQ(gVertexCount, 1000000);
  EXPECT_LE(MeanInSteps(), 1.0);
  EXPECT_NEAR(gBoundingBoxMax.y - gBoundingBoxMin.y, 1.6, 1e-3);
  EXPECT_TRUE(Ui().messages.empty());
}

TEST(Transforms, TranslateMovesTheChosenPartAndOnlyAWholeMoveMovesTheBox) {
  LoadAppendedModel();
  TranslateModel(1, 0, 0, ModelPart::All);
  EXPECT_FLOAT_EQ(gVertices[0].x, 1.0f);
  EXPECT_FLOAT_EQ(gBoundingBoxMax.x, 150.0f);
  TranslateModel(0, 2, 0, ModelPart::New);
  EXPECT_FLOAT_EQ(gVertices[49].y, 0.0f);
  EXPECT_FLOAT_EQ(gVertices[50].y, 2.0f);
  EXPECT_FLOAT_EQ(gVertices[149].y, 2.0f);
  EXPECT_FLOAT_EQ(gBoundingBoxMax.y, 0.0f);  // a part's move keeps the box
  TranslateModel(0, 0, 3, ModelPart::Old);
  EXPECT_FLOAT_EQ(gVertices[49].z, 3.0f);
  EXPECT_FLOAT_EQ(gVertices[50].z, 0.0f);
  // A base count beyond the vertices (the model shrank) stops at the last vertex.
  gBaseVertexCount = 1000;
  TranslateModel(0, 0, 1, ModelPart::Old);
  EXPECT_FLOAT_EQ(gVertices[149].z, 1.0f);
  TranslateModel(0, 0, 1, ModelPart::New);
  EXPECT_FLOAT_EQ(gVertices[149].z, 1.0f);
}

TEST(Transforms, RotationsFollowTheAxisFormulas) {
  struct Case {
    double x, y, z;
    Float3 in, out;
  } cases[] = {
      {90, 0, 0, {0, 1, 0}, {0, 0, -1}},
      {0, 90, 0, {0, 0, 1}, {0, 0, 0}},  // z' = z cos + x sin = 0, x' = x cos - z sin = -1
      {0, 0, 90, {1, 0, 0}, {0, -1, 0}},
  };
  cases[1].out = Float3{-1, 0, 0};
  for (const Case& c : cases) {
    LoadPoints({c.in, Float3{5, 5, 5}});
    RotateModel(c.x, c.y, c.z, ModelPart::All);
    EXPECT_NEAR(gVertices[0].x, c.out.x, 1e-6);
    EXPECT_NEAR(gVertices[0].y, c.out.y, 1e-6);
    EXPECT_NEAR(gVertices[0].z, c.out.z, 1e-6);
  }
}

TEST(Transforms, ScaleFitMirrorAndCentre) {
  LoadIntoModel(MakeUnitCube());
  ScaleModel(0, ModelPart::All);
  EXPECT_FLOAT_EQ(gVertices[3].x, 0.0f);
  EXPECT_FLOAT_EQ(gBoundingBoxMax.x, 0.0f);

  LoadPoints({{0, 0, 0}, {10, 4, 2}});
  FitMeshInUnitBox();
  EXPECT_FLOAT_EQ(gBoundingBoxMin.x, -1.0f);
  EXPECT_FLOAT_EQ(gBoundingBoxMin.y, -0.4f);
  EXPECT_FLOAT_EQ(gBoundingBoxMin.z, -0.2f);
  EXPECT_FLOAT_EQ(gBoundingBoxMax.x, 1.0f);
  EXPECT_FLOAT_EQ(gBoundingBoxMax.z, 0.2f);

  LoadPoints({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}});
  CenterAtBarycenter();
  EXPECT_FLOAT_EQ(gVertices[0].x, -0.5f);
  EXPECT_FLOAT_EQ(gVertices[3].z, 1.5f);

  LoadIntoModel(MakeTetrahedron());
  ModelSnapshot before = TakeModelSnapshot();
  const Float3 normal = gFaceNormals[0];
  MirrorInPlaneYZ();
  EXPECT_FLOAT_EQ(gVertices[1].x, -before.vertices[1].x);
  EXPECT_FLOAT_EQ(gVertices[1].y, before.vertices[1].y);
  EXPECT_FLOAT_EQ(gFaceNormals[0].x, normal.x);  // orientation flips: x stays, y and z turn
  EXPECT_FLOAT_EQ(gFaceNormals[0].y, -normal.y);
  MirrorInPlaneYZ();
  EXPECT_TRUE(TakeModelSnapshot() == before);
  MirrorInPlaneXZ();
  MirrorInPlaneXY();
  EXPECT_FLOAT_EQ(gVertices[1].y, -before.vertices[1].y);
  EXPECT_FLOAT_EQ(gVertices[1].z, -before.vertices[1].z);
}

TEST(Transforms, ScanningRefusesAndNoModelIsSaid) {
  ModelSnapshot before = LoadCubeModel();
  gSurfaceScanning = 1;
  MirrorInPlaneXY();
  FitMeshInUnitBox();
  gSurfaceScanning = 0;
  EXPECT_TRUE(TakeModelSnapshot() == before);
  EXPECT_EQ(Ui().messages.size(), 2u);
  EXPECT_TRUE(Ui().HasMessage("Warning", "Real-time surface scanning is ON, please stop it first."));
  FreeModelArrays();
  gVertexCount = 0;
  Ui().Clear();
  // The commands say there is no model, once each; the centring that opening a file runs stays silent.
  MirrorInPlaneXY();
  FitMeshInUnitBox();
  CenterAtBarycenter();
  ASSERT_EQ(Ui().messages.size(), 2u);
  for (const RecordedMessage& m : Ui().messages) {
    EXPECT_EQ(m.text, "Why don't you import a model first?");
    EXPECT_EQ(m.caption, "Error");
  }
}

TEST(ApplyFrame, RunsTheStepTheGivenNumberOfTimesAndRefreshesOnce) {
  LoadIntoModel(MakeUnitCube());
  int steps = 0;
  RunApplyFrame([] { return 3; },
                [&] {
                  ++steps;
                  for (int i = 0; i < gVertexCount; ++i) gVertices[i].x *= 2.0f;
                  return true;
                });
  EXPECT_EQ(steps, 3);
  EXPECT_FLOAT_EQ(gBoundingBoxMax.x, 4.0f);
  EXPECT_EQ(gSmoothingMeshes, 0);
  EXPECT_EQ(gVertexAdjacencyStale, 0);
  // A point cloud, or scanning, runs nothing; only scanning says so.
  LoadPoints({{0, 0, 0}, {1, 1, 1}});
  RunApplyFrame([] { return 1; }, [&] { return ++steps > 0; });
  gSurfaceScanning = 1;
  RunApplyFrame([] { return 1; }, [&] { return ++steps > 0; });
  gSurfaceScanning = 0;
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(Ui().messages.size(), 1u);
}

TEST(RevertToBackup, RestoresTheBackupAndWarnsWithoutOne) {
  LoadIntoModel(MakeUnitCube());
  RevertToBackup();
  EXPECT_TRUE(Ui().HasMessage("Warning", "It is necessary to create a backup of the original mesh data first"));
  gBackupVertices = NewModelArray<Float3>(gVertexCount);
  gBackupTriangles = NewModelArray<Int3>(gTriangleCount);
  gBackupVertexCount = gVertexCount;
  gBackupTriangleCount = gTriangleCount;
  ModelSnapshot cube = TakeModelSnapshot();
  std::copy(gVertices, gVertices + gVertexCount, gBackupVertices);
  std::copy(gTriangles, gTriangles + gTriangleCount, gBackupTriangles);
  for (int i = 0; i < gVertexCount; ++i) gVertices[i].y += 3.0f;
  gVertexAdjacencyStale = 0;
  RevertToBackup();
  EXPECT_TRUE(TakeModelSnapshot() == cube);
  EXPECT_EQ(gVertexAdjacencyStale, 0);  // counts unchanged: tables stay valid
  EXPECT_FLOAT_EQ(gBoundingBoxMax.y, 0.5f);
}
