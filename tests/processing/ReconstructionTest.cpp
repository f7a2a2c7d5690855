// Reconstruction pipelines and the driver: replacement only on success, parts kept apart.
#include <gtest/gtest.h>

#include <cmath>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "processing/ProcessingFrame.h"
#include "processing/Reconstruction.h"
#include "tests/processing/ProcessingTestMeshes.h"
#include "tests/support/UiRecorder.h"

// The mesh has zero x extent and an extent of 1 on y and z; the fitted result must still reach the
// points' maximum of 2 on y and z.
TEST(FitMeshToPointBounds, FlatXExtentScalesByAnotherAxis) {
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->InsertNextPoint(0, 0, 0);
  points->InsertNextPoint(0, 2, 2);
  auto mesh = vtkSmartPointer<vtkPolyData>::New();
  auto meshPoints = vtkSmartPointer<vtkPoints>::New();
  meshPoints->InsertNextPoint(5, 5, 5);
  meshPoints->InsertNextPoint(5, 6, 6);
  mesh->SetPoints(meshPoints);
  vtkSmartPointer<vtkPolyData> fitted = FitMeshToPointBounds(points, mesh);
  double b[6];
  fitted->GetBounds(b);
  // All six bounds must be finite, so the zero x extent produced no infinity or NaN.
  for (double v : b) EXPECT_TRUE(std::isfinite(v));
  EXPECT_NEAR(b[3], 2.0, 1e-9);
  EXPECT_NEAR(b[5], 2.0, 1e-9);

  // Both mesh points now coincide; the test expects the very same object back, compared by
  // pointer.
  meshPoints->SetPoint(1, 5, 5, 5);  // no extent at all: unchanged
  // Modified() marks the points as changed so that VTK recomputes the mesh's cached bounds.
  meshPoints->Modified();
  EXPECT_EQ(FitMeshToPointBounds(points, mesh).Get(), mesh.Get());
}

TEST(ReconstructModelSurface, TooFewVerticesAndUnknownMethodsLeaveTheModel) {
  LoadIntoModel(MeshData{{Float3{1, 2, 3}}, {}});
  // A single vertex: the call must fail.
  EXPECT_FALSE(ReconstructModelSurface(kReconstructDelaunay3D, 0.7f, 0.01f, 0, 0, 0, 0, 0));
  LoadSpherePoints(100, 1.0f);
  const ModelSnapshot before = ModelSnapshot::Take();
  // 99 is no known method id; the model must match the snapshot and the error message must appear.
  EXPECT_FALSE(ReconstructModelSurface(99, 0, 0, 0, 0, 0, 0, 0));
  EXPECT_TRUE(before.SameAsModel());
  EXPECT_TRUE(Ui().HasMessage("Error", "Could not generate the mesh."));
}

TEST(ReconstructModelSurface, EachMethodMakesASurfaceFromSpherePoints) {
  // p1–p4 and dims are passed straight through; closed marks the method whose surface must have no
  // border edges.
  struct Case {
    int method;
    float p1, p2, p3;
    double p4;
    int dims;
    bool closed;
  } cases[] = {
      {kReconstructUnorganizedPoints, 20, 0, 0, 0, 0, false},
      {kReconstructGaussianSplat, 0, 0, 0.3f, 0.01, 30, false},
      {kReconstructDelaunay3D, 0.7f, 0.01f, 0, 0, 0, false},
      {kReconstructPowerCrust, 0.6f, 0, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    LoadSpherePoints(300, 1.0f);
    // Colours are added first so that the test can see the reconstruction drop them.
    ColorModel();
    ASSERT_TRUE(ReconstructModelSurface(c.method, c.p1, c.p2, c.p3, c.p4, c.dims, c.dims, c.dims)) << c.method;
    EXPECT_GT(gTriangleCount, 100) << c.method;
    EXPECT_EQ(gVertexColors, nullptr) << c.method;
    EXPECT_FALSE(GetViewToggle(kTogglePoints)) << c.method;
    if (c.closed) { EXPECT_EQ(ModelBorderEdges(), 0) << c.method; }
    // Fitted onto the points' bounds.
    EXPECT_NEAR(gBoundingBoxMax.x - gBoundingBoxMin.x, 2.0f, 0.2f) << c.method;
  }
}

TEST(ReconstructModelSurface, AppendedPartIsReconstructedApart) {
  // Two sphere clouds far apart, the second appended: two closed surfaces, nothing bridging them.
  LoadSpherePoints(200, 1.0f);
  // Copies of the first 200 points shifted by 10 on x: two unit spheres with centres 10 apart, so
  // x runs from −1 to 11, a width of 12.
  std::vector<Float3> both(gVertices, gVertices + gVertexCount);
  for (int i = 0; i < 200; ++i) both.push_back(Float3{both[i].x + 10, both[i].y, both[i].z});
  LoadIntoModel(MeshData{both, {}});
  // The first 200 vertices form the base part, and the appended 200 the second.
  gBaseVertexCount = 200;
  ASSERT_TRUE(ReconstructModelSurface(kReconstructPowerCrust, 0.6f, 0, 0, 0, 0, 0, 0));
  EXPECT_NEAR(gBoundingBoxMax.x - gBoundingBoxMin.x, 12.0f, 0.2f);
  // A triangle bridging the two spheres would have corners about 10 apart on x, while within one
  // sphere they differ by at most 2, so 5 tells the two apart.
  for (int t = 0; t < gTriangleCount; ++t) {
    const float a = gVertices[gTriangles[t].v0].x, b = gVertices[gTriangles[t].v1].x;
    EXPECT_LT(std::fabs(a - b), 5.0f);
  }
}

TEST(TriangulateModel2D, PlaneCloudBecomesAMeshAndOldColoursStay) {
  ResetTriangulate2DValues();
  MeshData grid = MakeGrid(6, 6, 1.0f);
  grid.triangles.clear();
  LoadIntoModel(grid);
  ColorModel();
  const ColorRGBA first = gVertexColors[5];
  gTriangulate2DAlpha = 0.0f;
  EXPECT_EQ(TriangulateModel2D(), 1);
  // 50 is 2·5·5, two triangles per cell of a 6 by 6 vertex grid.
  EXPECT_EQ(gTriangleCount, 50);
  ASSERT_NE(gVertexColors, nullptr);
  EXPECT_FLOAT_EQ(gVertexColors[5].r, first.r);

  LoadIntoModel(MeshData{{Float3{0, 0, 0}, Float3{1, 0, 0}}, {}});
  // Two points cannot form a triangle.
  EXPECT_EQ(TriangulateModel2D(), 0);
  // Restores the 2D settings changed above, so the alpha set here does not carry into other tests.
  ResetTriangulate2DValues();
}
