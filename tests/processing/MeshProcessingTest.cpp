// The VTK workers on the current model: results, colours, closedness and the model left
// untouched on failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vtkCellArray.h>
#include <vtkCellLocator.h>
#include <vtkCleanPolyData.h>
#include <vtkFillHolesFilter.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkLoopSubdivisionFilter.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>
#include <vtkSmoothPolyDataFilter.h>
#include <vtkWindowedSincPolyDataFilter.h>

#include "app/model/Model.h"
#include "app/model/VtkConversions.h"
#include "editing/DuplicateRemoval.h"
#include "editing/FiniteResult.h"
#include "processing/MeshProcessing.h"
#include "processing/ProcessingFrame.h"
#include "scan/ScanState.h"
#include "tests/processing/ProcessingTestMeshes.h"
#include "tests/support/UiRecorder.h"

TEST(TriangulatePolygons, QuadsAndLargerPolygonsBecomeClosedTriangles) {
  // A cube of six quads and a prism of pentagon caps stay closed once triangulated.
  auto cube = vtkSmartPointer<vtkPolyData>::New();
  auto points = vtkSmartPointer<vtkPoints>::New();
  for (int i = 0; i < 8; ++i) points->InsertNextPoint(i & 1, (i >> 1) & 1, (i >> 2) & 1);
  auto quads = vtkSmartPointer<vtkCellArray>::New();
  const vtkIdType faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : faces) quads->InsertNextCell(4, f);
  cube->SetPoints(points);
  cube->SetPolys(quads);
  vtkSmartPointer<vtkPolyData> triangles = TriangulatePolygons(cube);
  EXPECT_EQ(triangles->GetNumberOfPolys(), 12);
  ASSERT_TRUE(ReplaceModelByRebuild(triangles, RebuildOptions()));
  EXPECT_EQ(gTriangleCount, 12);
  EXPECT_TRUE(ModelIsClosed());

  auto pentagon = vtkSmartPointer<vtkPolyData>::New();
  auto ring = vtkSmartPointer<vtkPoints>::New();
  for (int i = 0; i < 5; ++i) ring->InsertNextPoint(std::cos(i * 1.2566), std::sin(i * 1.2566), 0);
  auto cell = vtkSmartPointer<vtkCellArray>::New();
  const vtkIdType ids[5] = {0, 1, 2, 3, 4};
  cell->InsertNextCell(5, ids);
  pentagon->SetPoints(ring);
  pentagon->SetPolys(cell);
  ASSERT_TRUE(ReplaceModelByRebuild(pentagon, RebuildOptions()));
  EXPECT_EQ(gTriangleCount, 3);
  for (int t = 0; t < gTriangleCount; ++t) {  // no (0,0,0) triangles
    const Int3& f = gTriangles[t];
    EXPECT_TRUE(f.v0 != f.v1 && f.v1 != f.v2 && f.v0 != f.v2) << t;
  }
}

// A polygon of five or more corners was fanned from its first corner: a non-convex one got a
// triangle facing the other way and triangles over its notch, outside it. It is cut inside
// itself, every triangle facing as the polygon does.
TEST(TriangulatePolygons, PolygonsOfFiveOrMoreCornersAreCutInsideThemselves) {
  struct Case {
    const char* what;
    std::vector<std::array<double, 2>> corners;  // counter-clockwise, in the plane z = 0
    double area;
    int triangles = 0;  // 0: two fewer than the corners
  } cases[] = {
      // An arrow head: the fan from corner 0 crosses the notch at corner 3.
      {"a non-convex hexagon", {{0, 0}, {4, 0}, {4, 3}, {2, 1}, {0, 3}, {-1, 1.5}}, 9.5},
      {"a notched pentagon", {{0, 0}, {2, 0}, {2, 2}, {1, 0.5}, {0, 2}}, 4 - 1.5},
      {"a regular octagon", {}, 0},
      // VTK's triangulation gave up on these and fell back to the fan: a corner repeated is taken once.
      {"a notched hexagon closed as a ring", {{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}, {-1, 2}, {0, 0}}, 12, 4},
      {"a notched hexagon with a corner written twice", {{0, 0}, {4, 0}, {4, 4}, {2, 1}, {2, 1}, {0, 4}, {-1, 2}}, 12,
       4},
  };
  for (int i = 0; i < 8; ++i) cases[2].corners.push_back({std::cos(i * M_PI / 4), std::sin(i * M_PI / 4)});
  cases[2].area = 2 * std::sqrt(2.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int n = static_cast<int>(c.corners.size());
    auto data = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    std::vector<vtkIdType> ids;
    for (int i = 0; i < n; ++i) {
      points->InsertNextPoint(c.corners[i][0], c.corners[i][1], 0);
      ids.push_back(i);
    }
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    cells->InsertNextCell(n, ids.data());
    data->SetPoints(points);
    data->SetPolys(cells);
    ASSERT_TRUE(ReplaceModelByRebuild(data, RebuildOptions()));
    ASSERT_EQ(gTriangleCount, c.triangles ? c.triangles : n - 2);
    // Each triangle faces +z; together they cover the polygon's area once, so none lies outside it.
    double area = 0;
    for (int t = 0; t < gTriangleCount; ++t) {
      const Float3 &a = gVertices[gTriangles[t].v0], &b = gVertices[gTriangles[t].v1], &d = gVertices[gTriangles[t].v2];
      const double twice = (b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x);
      EXPECT_GT(twice, 0.0) << "triangle " << t;
      area += twice / 2;
    }
    EXPECT_NEAR(area, c.area, 1e-5);
  }
}

TEST(Subdivision, TriangleCountsAndClosednessPerScheme) {
  struct Case {
    int type;
    int factor;
  } cases[] = {{kSubdivideLinear, 4}, {kSubdivideLoop, 4}, {kSubdivideButterfly, 4}, {kSubdivideSqrt3, 3}};
  for (const Case& c : cases) {
    LoadIntoModel(MakeIcosphere(1, 1.0f));
    const int n = gTriangleCount;
    ASSERT_TRUE(SubdivideModelVTK(c.type)) << c.type;
    EXPECT_EQ(gTriangleCount, c.factor * n) << c.type;
    EXPECT_TRUE(ModelIsClosed()) << c.type;
    EXPECT_EQ(gVertexColors, nullptr);
  }
}

TEST(Subdivision, CatmullClarkStaysClosedAndTurnsColoursGrey) {
  LoadIntoModel(MakeIcosphere(1, 1.0f));
  ColorModel();
  ASSERT_TRUE(SubdivideModelVTK(kSubdivideCatmullClark));
  EXPECT_TRUE(ModelIsClosed());
  EXPECT_EQ(ModelBorderEdges(), 0);
  ASSERT_NE(gVertexColors, nullptr);
  for (int i = 0; i < gVertexCount; ++i) EXPECT_FLOAT_EQ(gVertexColors[i].g, 0.6f);

  LoadIntoModel(MakeIcosphere(1, 1.0f));
  ASSERT_TRUE(SubdivideModelVTK(kSubdivideCatmullClark));
  EXPECT_EQ(gVertexColors, nullptr);
}

TEST(Subdivision, PointCloudIsLeftAlone) {
  LoadSpherePoints(50, 1.0f);
  const ModelSnapshot before = ModelSnapshot::Take();
  EXPECT_FALSE(SubdivideModelVTK(kSubdivideLoop));
  EXPECT_TRUE(before.SameAsModel());
}

TEST(RemoveUnusedPoints, DropsUnusedAndDuplicatePoints) {
  MeshData cube = MakeUnitCube();
  LoadIntoModel(cube);
  RemoveUnusedPointsFromModel();
  EXPECT_EQ(gVertexCount, 8);
  EXPECT_EQ(gRemovedVertexCount, 0);

  cube.vertices.push_back(Float3{5, 5, 5});          // used by nothing
  cube.vertices.push_back(cube.vertices[0]);          // same place as vertex 0
  cube.triangles[0].v0 = 9;
  LoadIntoModel(cube);
  RemoveUnusedPointsFromModel();
  EXPECT_EQ(gVertexCount, 8);
  EXPECT_EQ(gRemovedVertexCount, 2);
  EXPECT_EQ(gTriangleCount, 12);
}

TEST(Decimation, MethodTextsAndColoursNeverMisplaced) {
  SelectDecimationMethodByText("Pro Decimation");
  EXPECT_EQ(gDecimationUsePro, 1);
  EXPECT_FALSE(SelectDecimationMethodByText("Select Mesh Decimation Method"));
  EXPECT_EQ(gDecimationUsePro, 1);
  EXPECT_FALSE(SelectDecimationMethodByText(nullptr));
  SelectDecimationMethodByText("Quadric Decimation");
  EXPECT_EQ(gDecimationUseQuadric, 1);
  EXPECT_EQ(gDecimationUsePro + gDecimationUseClustering, 0);

  const int methods[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const auto& m : methods) {
    LoadIntoModel(MakeIcosphere(3, 1.0f));
    ColorModel();
    const int n = gTriangleCount;
    DecimationParameters parameters;
    parameters.xDivisions = parameters.yDivisions = parameters.zDivisions = 10;
    ASSERT_TRUE(DecimateModel(m[0], m[1], m[2], parameters));
    EXPECT_LT(gTriangleCount, n);
    // Colours either came through the filter (the red ramp stays within 0..1) or are gone.
    if (gVertexColors) {
      for (int i = 0; i < gVertexCount; ++i) EXPECT_GE(gVertexColors[i].g, 0.19f);
    }
    for (int t = 0; t < gTriangleCount; ++t) EXPECT_LT(gTriangles[t].v0, gVertexCount);
  }
}

// Colours a method cannot carry are dropped, and the user is told: the model is drawn without them.
TEST(Decimation, SaysWhenTheColoursWereNotKept) {
  struct Case {
    const char* method;
    int pro, clustering, quadric;
    bool coloured;
    bool kept;
  };
  const Case cases[] = {{"Pro Decimation", 1, 0, 0, true, true},
                        {"Quadric Clustering", 0, 1, 0, true, false},
                        {"Quadric Decimation", 0, 0, 1, true, false},
                        {"Quadric Decimation without colours", 0, 0, 1, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    LoadIntoModel(MakeIcosphere(3, 1.0f));
    if (c.coloured) ColorModel();
    Ui().Clear();
    ASSERT_TRUE(DecimateModel(c.pro, c.clustering, c.quadric, DecimationParameters()));
    EXPECT_EQ(gVertexColors != nullptr, c.kept);
    EXPECT_EQ(Ui().HasMessage("Information", kDecimationColorsDroppedText), c.coloured && !c.kept);
  }
}

TEST(Decimation, PointCloudChangesNothing) {
  LoadSpherePoints(40, 1.0f);
  const ModelSnapshot before = ModelSnapshot::Take();
  EXPECT_FALSE(DecimateModel(0, 0, 1, DecimationParameters()));
  EXPECT_TRUE(before.SameAsModel());
}

TEST(HoleFilling, FillsSmallHolesKeepsColoursAndSkipsLargeOnes) {
  MeshData sphere = MakeIcosphere(2, 1.0f);
  sphere.triangles.erase(sphere.triangles.begin());  // one small hole
  LoadIntoModel(sphere);
  ColorModel();
  ASSERT_TRUE(FillModelHolesWorker(0.0));
  EXPECT_FALSE(ModelIsClosed());  // size 0 fills nothing
  ASSERT_TRUE(FillModelHolesWorker(70.0));
  EXPECT_TRUE(ModelIsClosed());
  EXPECT_NE(gVertexColors, nullptr);

  LoadSpherePoints(30, 1.0f);
  const ModelSnapshot before = ModelSnapshot::Take();
  EXPECT_FALSE(FillModelHolesWorker(70.0));
  EXPECT_TRUE(before.SameAsModel());
}

// The dialog takes a relaxation factor up to 100; with many passes the points overshoot past any
// float. Such a result is refused and the model kept, as the own smoothing commands do.
TEST(VtkSmoothing, AResultThatIsNotFiniteIsRefusedAndTheModelKept) {
  LoadIntoModel(MakeGrid(8, 8, 1.0f));
  for (int i = 0; i < gVertexCount; ++i) gVertices[i].z = (i % 3) * 0.3f;
  const ModelSnapshot before = ModelSnapshot::Take();
  VtkSmoothingParameters parameters;
  parameters.iterations = 200;
  parameters.smoothingFactor = 100;
  Ui().Clear();
  EXPECT_FALSE(SmoothModelVTK(1, parameters));
  EXPECT_TRUE(before.SameAsModel());
  EXPECT_TRUE(Ui().HasMessage("Error", kNonFiniteResultText));
}

TEST(VtkSmoothing, MovesPointsOnlyAndHonoursBorderAndScanning) {
  LoadIntoModel(MakeGrid(8, 8, 1.0f));
  for (int i = 0; i < gVertexCount; ++i) gVertices[i].z = (i % 3) * 0.3f;
  ColorModel();
  const ModelSnapshot before = ModelSnapshot::Take();
  VtkSmoothingParameters parameters;
  parameters.excludeBorder = true;
  ASSERT_TRUE(SmoothModelVTK(1, parameters));
  EXPECT_EQ(gTriangleCount, static_cast<int>(before.triangles.size()));
  EXPECT_NE(gVertexColors, nullptr);
  EXPECT_FLOAT_EQ(gVertices[0].x, before.vertices[0].x);  // a border corner stays
  EXPECT_FLOAT_EQ(gVertices[0].z, before.vertices[0].z);
  EXPECT_FALSE(before.SameAsModel());

  gSurfaceScanning = 1;
  const ModelSnapshot scanning = ModelSnapshot::Take();
  EXPECT_FALSE(SmoothModelVTK(0, parameters));
  gSurfaceScanning = 0;
  EXPECT_TRUE(scanning.SameAsModel());
  EXPECT_TRUE(Ui().HasMessage("Warning", "Stop scanning first"));
}

TEST(MergeMeshes, GridDimensionsFollowTheVoxelRatio) {
  const double bounds[6] = {0, 10, 0, 4, -1, 1};
  int d[3];
  MergeGridDimensions(bounds, 0.4, d);
  EXPECT_EQ(d[0], 25);
  EXPECT_EQ(d[1], 10);
  EXPECT_EQ(d[2], 5);
}

TEST(MergeMeshes, ClosedMeshGivesOneSurfaceWithoutColours) {
  LoadIntoModel(MakeIcosphere(2, 1.0f));
  ColorModel();
  ASSERT_TRUE(MergeModelMeshes(0.1, 1.0));
  EXPECT_GT(gTriangleCount, 0);
  EXPECT_EQ(gVertexColors, nullptr);
}

namespace {

// A cap of a sphere larger than a hemisphere, tipped by 30 degrees about x so that
// its rim lies inside the bounds: the space inside and outside meets below the rim.
MeshData MakeTippedCap(float radius) {
  MeshData sphere = MakeIcosphere(4, radius);
  MeshData cap;
  std::vector<int> index(sphere.vertices.size(), -1);
  const float c = std::cos(0.5236f), s = std::sin(0.5236f);
  for (const Int3& t : sphere.triangles) {
    const int corners[3] = {t.v0, t.v1, t.v2};
    bool kept = true;
    for (int k : corners) kept = kept && sphere.vertices[k].z >= -0.3f * radius;
    if (!kept) continue;
    int m[3];
    for (int k = 0; k < 3; ++k) {
      if (index[corners[k]] < 0) {
        const Float3 v = sphere.vertices[corners[k]];
        index[corners[k]] = static_cast<int>(cap.vertices.size());
        cap.vertices.push_back(Float3{v.x, c * v.y - s * v.z, s * v.y + c * v.z});
      }
      m[k] = index[corners[k]];
    }
    cap.triangles.push_back(Int3{m[0], m[1], m[2]});
  }
  return cap;
}

// A scan patch: a wavy height field over a disc, as a scanner sees one side of a part.
MeshData MakeScanPatch(float radius) {
  MeshData patch;
  const int n = 48;
  std::vector<int> index((n + 1) * (n + 1), -1);
  for (int r = 0; r <= n; ++r)
    for (int q = 0; q <= n; ++q) {
      const float x = radius * (2.0f * q / n - 1.0f), y = radius * (2.0f * r / n - 1.0f);
      if (x * x + y * y > radius * radius) continue;
      index[r * (n + 1) + q] = static_cast<int>(patch.vertices.size());
      patch.vertices.push_back(Float3{x, y, 0.15f * radius * std::sin(x / 4.0f) * std::cos(y / 5.0f)});
    }
  for (int r = 0; r < n; ++r)
    for (int q = 0; q < n; ++q) {
      const int a = index[r * (n + 1) + q], b = index[r * (n + 1) + q + 1];
      const int c = index[(r + 1) * (n + 1) + q], d = index[(r + 1) * (n + 1) + q + 1];
      if (a >= 0 && b >= 0 && d >= 0) patch.triangles.push_back(Int3{a, b, d});
      if (a >= 0 && d >= 0 && c >= 0) patch.triangles.push_back(Int3{a, d, c});
    }
  return patch;
}

vtkSmartPointer<vtkPolyData> MeshPolyData(const MeshData& mesh) {
  auto points = vtkSmartPointer<vtkPoints>::New();
  for (const Float3& v : mesh.vertices) points->InsertNextPoint(v.x, v.y, v.z);
  auto polys = vtkSmartPointer<vtkCellArray>::New();
  for (const Int3& t : mesh.triangles) {
    const vtkIdType ids[3] = {t.v0, t.v1, t.v2};
    polys->InsertNextCell(3, ids);
  }
  auto out = vtkSmartPointer<vtkPolyData>::New();
  out->SetPoints(points);
  out->SetPolys(polys);
  return out;
}

// Share of the model's area whose triangles lie farther than `distance` from the input.
double AreaShareFartherThan(vtkPolyData* input, double distance) {
  auto locator = vtkSmartPointer<vtkCellLocator>::New();
  locator->SetDataSet(input);
  locator->BuildLocator();
  double total = 0.0, far = 0.0;
  for (int t = 0; t < gTriangleCount; ++t) {
    const Float3& a = gVertices[gTriangles[t].v0];
    const Float3& b = gVertices[gTriangles[t].v1];
    const Float3& c = gVertices[gTriangles[t].v2];
    const double u[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, v[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double area = 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    double centre[3] = {(a.x + b.x + c.x) / 3.0, (a.y + b.y + c.y) / 3.0, (a.z + b.z + c.z) / 3.0};
    double closest[3], d2;
    vtkIdType cell;
    int sub;
    locator->FindClosestPoint(centre, closest, cell, sub, d2);
    total += area;
    if (std::sqrt(d2) > distance) far += area;
  }
  return total > 0.0 ? far / total : 1.0;
}

}  // namespace

TEST(MergeMeshes, OpenScansStayOpenWithoutASheetAtTheEdgeOfTheReach) {
  // Samples beyond the reach hold no surface: the result follows the input and keeps
  // its opening instead of closing it with a sheet near the edge of the reach.
  struct Case {
    const char* name;
    MeshData mesh;
  };
  const Case cases[] = {{"tipped cap", MakeTippedCap(10.0f)}, {"scan patch", MakeScanPatch(12.0f)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vtkSmartPointer<vtkPolyData> input = MeshPolyData(c.mesh);
    double b[6];
    input->GetBounds(b);
    const double sides[3] = {b[1] - b[0], b[3] - b[2], b[5] - b[4]};
    const double largest = std::max({sides[0], sides[1], sides[2]});
    const double diagonal = std::sqrt(sides[0] * sides[0] + sides[1] * sides[1] + sides[2] * sides[2]);
    const double maximumDistance = 1.5, reach = maximumDistance / diagonal * largest;

    LoadIntoModel(c.mesh);
    ASSERT_TRUE(MergeModelMeshes(0.4, maximumDistance));
    ASSERT_GT(gTriangleCount, 1000);
    EXPECT_GT(ModelBorderEdges(), 0);
    EXPECT_LT(AreaShareFartherThan(input, 0.5 * reach), 0.04);
    EXPECT_LT(AreaShareFartherThan(input, reach + 0.4), 1e-9);
  }
}

TEST(MergeMeshes, HugeGridIsRefusedAndTheModelStays) {
  MeshData cube = MakeUnitCube();
  for (Float3& v : cube.vertices) v = Float3{v.x * 300, v.y * 300, v.z * 300};
  LoadIntoModel(cube);
  const ModelSnapshot before = ModelSnapshot::Take();
  EXPECT_FALSE(MergeModelMeshes(0.05, 1.0));
  EXPECT_TRUE(before.SameAsModel());
  EXPECT_TRUE(Ui().HasMessage("Error", "too large"));
}

TEST(MergeMeshes, TooCoarseARatioIsNamedWithOneThatWorks) {
  // The dialog's defaults (0.4, 1) on a model under a unit across: two samples per side hold no surface.
  LoadIntoModel(MakeIcosphere(3, 0.45f));
  const ModelSnapshot before = ModelSnapshot::Take();
  EXPECT_FALSE(MergeModelMeshes(0.4, 1.0));
  EXPECT_TRUE(before.SameAsModel());
  ASSERT_EQ(Ui().messages.size(), 1u);
  const std::string text = Ui().messages[0].text;
  EXPECT_EQ(Ui().messages[0].caption, "Error");
  EXPECT_NE(text.find("Voxels Ratio 0.4 is too coarse"), std::string::npos) << text;
  EXPECT_EQ(text.find("Something went wrong"), std::string::npos) << text;
  // The ratio it proposes does the job.
  const size_t at = text.find("Use a Voxels Ratio of ");
  ASSERT_NE(at, std::string::npos) << text;
  const double proposed = std::atof(text.c_str() + at + std::strlen("Use a Voxels Ratio of "));
  EXPECT_GE(proposed, 0.05);
  EXPECT_LT(proposed, 0.4);
  ASSERT_TRUE(MergeModelMeshes(proposed, 1.0));
  EXPECT_GT(gTriangleCount, 100);

  // Below half a unit even the smallest ratio is too coarse: the model has to grow first.
  Ui().Clear();
  LoadIntoModel(MakeIcosphere(2, 0.2f));
  EXPECT_FALSE(MergeModelMeshes(0.2, 1.0));
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_NE(Ui().messages[0].text.find("scale the model up"), std::string::npos) << Ui().messages[0].text;

  // A box fills its bounding box: no grid over those bounds samples its outside, so no ratio is proposed.
  Ui().Clear();
  LoadIntoModel(MakeUnitCube());
  EXPECT_FALSE(MergeModelMeshes(0.4, 1.0));
  EXPECT_TRUE(Ui().HasMessage("Error", "Something went wrong"));
  EXPECT_FALSE(Ui().HasMessage("Error", "Use a Voxels Ratio"));

  // A model ten samples across and more is not called coarse.
  const double roomy[6] = {0, 4, 0, 1, 0, 0};
  EXPECT_EQ(MergeCoarseGridText(roomy, 0.4), "");
  EXPECT_NE(MergeCoarseGridText(roomy, 0.5), "");
}

TEST(Voxelize, DefaultsGiveAClosedSurfaceAndHugeGridsAreRefused) {
  LoadIntoModel(MakeIcosphere(2, 1.0f));
  ColorModel();
  ASSERT_TRUE(VoxelizeModel(0.5, 0.01, 50, 50, 50));
  EXPECT_GT(gTriangleCount, 100);
  EXPECT_EQ(gVertexColors, nullptr);
  EXPECT_EQ(ModelBorderEdges(), 0);

  const ModelSnapshot before = ModelSnapshot::Take();
  EXPECT_FALSE(VoxelizeModel(0.5, 0.01, 300, 300, 300));
  EXPECT_TRUE(before.SameAsModel());
  EXPECT_FALSE(VoxelizeModel(2.0, 0.01, 20, 20, 20));  // no sample reaches 2: no surface
  EXPECT_TRUE(before.SameAsModel());
}

// ---- the wrapped VTK filters give the library's own output ----------------------------------------

namespace {

// A sphere with a hole, an unused point, a second copy of a used point and a triangle that collapses
// to a line once the copies merge: everything the clean step has to deal with.
MeshData AwkwardSphere() {
  MeshData m = MakeIcosphere(2, 1.0f);
  m.triangles.erase(m.triangles.begin() + 5);
  m.vertices.push_back(Float3{4, 4, 4});
  m.vertices.push_back(m.vertices[3]);
  const int copy = static_cast<int>(m.vertices.size()) - 1;
  for (Int3& t : m.triangles)
    if (t.v0 == 3) {
      t.v0 = copy;
      break;
    }
  m.triangles.push_back(Int3{3, copy, 7});
  return m;
}

// The model as a VTK user builds it: float points, VTK's default cells and, when coloured, "Colors".
vtkSmartPointer<vtkPolyData> StockPolyData(bool withColors) {
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToFloat();
  for (int i = 0; i < gVertexCount; ++i) points->InsertNextPoint(gVertices[i].x, gVertices[i].y, gVertices[i].z);
  auto cells = vtkSmartPointer<vtkCellArray>::New();
  for (int t = 0; t < gTriangleCount; ++t) {
    const vtkIdType ids[3] = {gTriangles[t].v0, gTriangles[t].v1, gTriangles[t].v2};
    cells->InsertNextCell(3, ids);
  }
  auto data = vtkSmartPointer<vtkPolyData>::New();
  data->SetPoints(points);
  data->SetPolys(cells);
  if (withColors && gVertexColors) {
    auto colors = vtkSmartPointer<vtkFloatArray>::New();
    colors->SetName("Colors");
    colors->SetNumberOfComponents(3);
    for (int i = 0; i < gVertexCount; ++i)
      colors->InsertNextTuple3(gVertexColors[i].r, gVertexColors[i].g, gVertexColors[i].b);
    data->GetPointData()->SetScalars(colors);
  }
  return data;
}

vtkSmartPointer<vtkPolyData> CleanStep(vtkPolyData* input) {
  auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
  ConfigureCleanStep(clean);
  clean->SetInputData(input);
  clean->Update();
  auto out = vtkSmartPointer<vtkPolyData>::New();
  out->ShallowCopy(clean->GetOutput());
  return out;
}

// The model holds exactly the points and triangles (and colours) of the library's result.
void ExpectModelIs(vtkPolyData* result, bool withColors) {
  vtkSmartPointer<vtkPolyData> mesh = TriangulatePolygons(result);
  ASSERT_EQ(gVertexCount, mesh->GetNumberOfPoints());
  ASSERT_EQ(gTriangleCount, mesh->GetNumberOfPolys());
  for (int i = 0; i < gVertexCount; ++i) {
    double p[3];
    mesh->GetPoint(i, p);
    ASSERT_EQ(gVertices[i].x, static_cast<float>(p[0])) << i;
    ASSERT_EQ(gVertices[i].y, static_cast<float>(p[1])) << i;
    ASSERT_EQ(gVertices[i].z, static_cast<float>(p[2])) << i;
  }
  vtkCellArray* polys = mesh->GetPolys();
  vtkIdType n;
  const vtkIdType* ids;
  int t = 0;
  for (polys->InitTraversal(); polys->GetNextCell(n, ids); ++t) {
    ASSERT_EQ(n, 3);
    EXPECT_EQ(gTriangles[t].v0, ids[0]) << t;
    EXPECT_EQ(gTriangles[t].v1, ids[1]) << t;
    EXPECT_EQ(gTriangles[t].v2, ids[2]) << t;
  }
  ASSERT_EQ(gVertexColors != nullptr, withColors);
  if (!withColors) return;
  vtkDataArray* colors = mesh->GetPointData()->GetArray("Colors");
  ASSERT_NE(colors, nullptr);
  for (int i = 0; i < gVertexCount; ++i) {
    EXPECT_EQ(gVertexColors[i].r, static_cast<float>(colors->GetComponent(i, 0))) << i;
    EXPECT_EQ(gVertexColors[i].b, static_cast<float>(colors->GetComponent(i, 2))) << i;
  }
}

}  // namespace

TEST(StockFilterResults, TheModelsPolyDataFeedsTheStockSubdivisions) {
  // The model's cells must be of a kind every stock filter reads: the subdivisions give nothing for
  // some (32-bit cells among them).
  LoadIntoModel(MakeIcosphere(1, 1.0f));
  vtkSmartPointer<vtkPolyData> data;
  ASSERT_TRUE(ConvertArraysToPolyData(gVertices, gTriangles, nullptr, gVertexCount, gTriangleCount, data));
  auto loop = vtkSmartPointer<vtkLoopSubdivisionFilter>::New();
  loop->SetInputData(data);
  loop->SetNumberOfSubdivisions(1);
  loop->Update();
  EXPECT_EQ(loop->GetOutput()->GetNumberOfPolys(), 4 * gTriangleCount);
}

TEST(StockFilterResults, HoleFillingIsTheCleanStepAndTheFilter) {
  for (bool coloured : {false, true}) {
    LoadIntoModel(AwkwardSphere());
    if (coloured) ColorModel();
    vtkSmartPointer<vtkPolyData> cleaned = CleanStep(StockPolyData(true));
    auto fill = vtkSmartPointer<vtkFillHolesFilter>::New();
    fill->SetInputData(cleaned);
    fill->SetHoleSize(70.0);
    fill->Update();
    ASSERT_TRUE(FillModelHolesWorker(70.0));
    ExpectModelIs(fill->GetOutput(), coloured);
  }
}

TEST(StockFilterResults, LoopSubdivisionIsTheCleanedTrianglesThroughTheFilter) {
  for (bool coloured : {false, true}) {
    LoadIntoModel(AwkwardSphere());
    if (coloured) ColorModel();
    vtkSmartPointer<vtkPolyData> cleaned = CleanStep(StockPolyData(true));
    // The model keeps the cleaned triangles: the collapsed one (now a line) goes.
    auto triangles = vtkSmartPointer<vtkPolyData>::New();
    triangles->SetPoints(cleaned->GetPoints());
    triangles->SetPolys(cleaned->GetPolys());
    triangles->GetPointData()->ShallowCopy(cleaned->GetPointData());
    auto loop = vtkSmartPointer<vtkLoopSubdivisionFilter>::New();
    loop->SetInputData(triangles);
    loop->SetNumberOfSubdivisions(1);
    loop->Update();
    ASSERT_TRUE(SubdivideModelVTK(kSubdivideLoop));
    ExpectModelIs(loop->GetOutput(), coloured);
  }
}

TEST(StockFilterResults, ASubdivisionThatGivesNothingLeavesTheModelCleaned) {
  LoadIntoModel(AwkwardSphere());
  ColorModel();
  const int triangles = gTriangleCount;
  EXPECT_FALSE(SubdivideModelVTK(99));
  EXPECT_EQ(gRemovedVertexCount, 2);
  EXPECT_EQ(gVertexCount, static_cast<int>(AwkwardSphere().vertices.size()) - 2);
  EXPECT_EQ(gTriangleCount, triangles - 1);
  EXPECT_NE(gVertexColors, nullptr);
}

TEST(StockFilterResults, WindowedSincMovesThePointsAsTheFilterDoes) {
  MeshData bumpy = MakeIcosphere(3, 1.0f);
  for (std::size_t i = 0; i < bumpy.vertices.size(); ++i) {
    const float s = 1.0f + 0.05f * static_cast<float>(i % 5);
    bumpy.vertices[i] = Float3{bumpy.vertices[i].x * s, bumpy.vertices[i].y * s, bumpy.vertices[i].z * s};
  }
  bumpy.triangles.erase(bumpy.triangles.begin() + 7);  // a border too
  for (int options = 0; options < 4; ++options) {
    const bool excludeBorder = options & 1, smoothEdge = options & 2;
    LoadIntoModel(bumpy);
    ColorModel();
    VtkSmoothingParameters p;
    p.iterations = 20;
    p.smoothingFactor = 0.01;
    p.excludeBorder = excludeBorder;
    p.smoothEdge = smoothEdge;
    auto sinc = vtkSmartPointer<vtkWindowedSincPolyDataFilter>::New();
    sinc->SetInputData(StockPolyData(false));
    sinc->SetNumberOfIterations(20);
    sinc->SetFeatureAngle(30);
    sinc->SetEdgeAngle(90);
    sinc->SetPassBand(0.01);
    sinc->NonManifoldSmoothingOn();
    sinc->NormalizeCoordinatesOn();
    sinc->SetFeatureEdgeSmoothing(smoothEdge);
    sinc->SetBoundarySmoothing(!excludeBorder);
    sinc->Update();
    const std::vector<Int3> triangles(gTriangles, gTriangles + gTriangleCount);
    ASSERT_TRUE(SmoothModelVTK(0, p));
    vtkPolyData* out = sinc->GetOutput();
    ASSERT_EQ(out->GetNumberOfPoints(), gVertexCount);
    for (int i = 0; i < gVertexCount; ++i) {
      double q[3];
      out->GetPoint(i, q);
      ASSERT_EQ(gVertices[i].x, static_cast<float>(q[0])) << i;
      ASSERT_EQ(gVertices[i].y, static_cast<float>(q[1])) << i;
      ASSERT_EQ(gVertices[i].z, static_cast<float>(q[2])) << i;
    }
    for (int t = 0; t < gTriangleCount; ++t) ASSERT_EQ(gTriangles[t].v1, triangles[t].v1);
    EXPECT_NE(gVertexColors, nullptr);
  }
  // The Laplacian reads the same cells (the model's own triangles).
  for (bool smoothEdge : {false, true}) {
    LoadIntoModel(bumpy);
    VtkSmoothingParameters p;
    p.smoothEdge = smoothEdge;
    auto smooth = vtkSmartPointer<vtkSmoothPolyDataFilter>::New();
    smooth->SetInputData(StockPolyData(false));
    smooth->SetNumberOfIterations(p.iterations);
    smooth->SetFeatureAngle(p.featureAngle);
    smooth->SetEdgeAngle(p.edgeAngle);
    smooth->SetRelaxationFactor(p.smoothingFactor);
    smooth->SetFeatureEdgeSmoothing(smoothEdge);
    smooth->BoundarySmoothingOn();
    smooth->Update();
    ASSERT_TRUE(SmoothModelVTK(1, p));
    vtkPolyData* out = smooth->GetOutput();
    ASSERT_EQ(out->GetNumberOfPoints(), gVertexCount);
    for (int i = 0; i < gVertexCount; ++i) {
      double q[3];
      out->GetPoint(i, q);
      ASSERT_EQ(gVertices[i].x, static_cast<float>(q[0])) << i;
      ASSERT_EQ(gVertices[i].z, static_cast<float>(q[2])) << i;
    }
  }
  // A Laplacian factor of 0 hands the input's points (the model's own) straight back: nothing moves.
  LoadIntoModel(bumpy);
  const ModelSnapshot before = ModelSnapshot::Take();
  VtkSmoothingParameters still;
  still.smoothingFactor = 0;
  ASSERT_TRUE(SmoothModelVTK(1, still));
  EXPECT_TRUE(before.SameAsModel());
}

namespace {

std::vector<std::vector<vtkIdType>> CellsOf(vtkCellArray* cells) {
  std::vector<std::vector<vtkIdType>> list;
  if (!cells) return list;
  vtkIdType n;
  const vtkIdType* ids;
  for (cells->InitTraversal(); cells->GetNextCell(n, ids);) list.emplace_back(ids, ids + n);
  return list;
}

// Same points, point data, vertices, lines and polygons, in the same order.
void ExpectSamePolyData(vtkPolyData* expected, vtkPolyData* actual) {
  ASSERT_EQ(actual->GetNumberOfPoints(), expected->GetNumberOfPoints());
  for (vtkIdType i = 0; i < expected->GetNumberOfPoints(); ++i) {
    double a[3], e[3];
    actual->GetPoint(i, a);
    expected->GetPoint(i, e);
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(a[k] == e[k] || (std::isnan(a[k]) && std::isnan(e[k]))) << i;
  }
  EXPECT_EQ(actual->GetPoints()->GetDataType(), expected->GetPoints()->GetDataType());
  vtkPointData* ea = expected->GetPointData();
  vtkPointData* aa = actual->GetPointData();
  ASSERT_EQ(aa->GetNumberOfArrays(), ea->GetNumberOfArrays());
  for (int k = 0; k < ea->GetNumberOfArrays(); ++k) {
    vtkDataArray* e = ea->GetArray(k);
    vtkDataArray* a = aa->GetArray(e->GetName());
    ASSERT_NE(a, nullptr) << e->GetName();
    EXPECT_EQ(a->GetDataType(), e->GetDataType());
    ASSERT_EQ(a->GetNumberOfTuples(), e->GetNumberOfTuples());
    ASSERT_EQ(a->GetNumberOfComponents(), e->GetNumberOfComponents());
    for (vtkIdType i = 0; i < e->GetNumberOfTuples(); ++i)
      for (int c = 0; c < e->GetNumberOfComponents(); ++c) ASSERT_EQ(a->GetComponent(i, c), e->GetComponent(i, c));
  }
  if (ea->GetScalars()) {
    ASSERT_NE(aa->GetScalars(), nullptr);
    EXPECT_STREQ(aa->GetScalars()->GetName(), ea->GetScalars()->GetName());
  }
  EXPECT_EQ(CellsOf(actual->GetVerts()), CellsOf(expected->GetVerts()));
  EXPECT_EQ(CellsOf(actual->GetLines()), CellsOf(expected->GetLines()));
  EXPECT_EQ(CellsOf(actual->GetPolys()), CellsOf(expected->GetPolys()));
}

vtkSmartPointer<vtkPolyData> PolyDataOf(const std::vector<Float3>& points,
                                        const std::vector<std::vector<vtkIdType>>& polys) {
  auto pts = vtkSmartPointer<vtkPoints>::New();
  pts->SetDataTypeToFloat();
  for (const Float3& p : points) pts->InsertNextPoint(p.x, p.y, p.z);
  auto cells = vtkSmartPointer<vtkCellArray>::New();
  for (const auto& c : polys) cells->InsertNextCell(static_cast<vtkIdType>(c.size()), c.data());
  auto data = vtkSmartPointer<vtkPolyData>::New();
  data->SetPoints(pts);
  data->SetPolys(cells);
  return data;
}

}  // namespace

TEST(CleanStep, GivesWhatTheLibrarysCleanGives) {
  std::vector<vtkSmartPointer<vtkPolyData>> cases;
  // The model of a sphere with duplicates, an unused point, a collapsing triangle, with colours.
  LoadIntoModel(AwkwardSphere());
  ColorModel();
  cases.push_back(StockPolyData(true));
  // Signed zeros at one place; corners repeated in every way a triangle can repeat them; a quad.
  cases.push_back(PolyDataOf({{0, 0, 0}, {-0.0f, 0, -0.0f}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 0}, {7, 7, 7}},
                             {{0, 2, 3}, {1, 3, 4}, {0, 0, 0}, {2, 5, 3}, {3, 2, 3}, {2, 3, 3}, {0, 1, 2},
                              {0, 2, 3, 4}, {4, 5, 2, 1}}));
  // A random soup on a coarse lattice (many exact duplicates) with two point arrays of other types.
  {
    std::vector<Float3> points;
    std::vector<std::vector<vtkIdType>> polys;
    unsigned state = 12345;
    const auto next = [&] { return state = state * 1103515245u + 12345u, (state >> 16) % 1000; };
    for (int i = 0; i < 600; ++i)
      points.push_back(Float3{(next() % 6) * 0.5f, (next() % 5) * 0.25f - 0.5f, (next() % 4) * 1.5f});
    for (int t = 0; t < 900; ++t) polys.push_back({vtkIdType(next() % 600), vtkIdType(next() % 600), vtkIdType(next() % 600)});
    auto data = PolyDataOf(points, polys);
    auto bytes = vtkSmartPointer<vtkUnsignedCharArray>::New();
    bytes->SetName("RGB");
    bytes->SetNumberOfComponents(3);
    auto weights = vtkSmartPointer<vtkDoubleArray>::New();
    weights->SetName("weight");
    for (int i = 0; i < 600; ++i) {
      bytes->InsertNextTuple3(i % 256, (i * 7) % 256, (i * 13) % 256);
      weights->InsertNextValue(i * 0.5);
    }
    data->GetPointData()->SetScalars(bytes);
    data->GetPointData()->AddArray(weights);
    cases.push_back(data);
  }
  // A position that is not a number: the library's own clean runs.
  cases.push_back(PolyDataOf({{0, 0, 0}, {1, 0, 0}, {0, std::nanf(""), 0}, {1, 1, 0}}, {{0, 1, 3}, {0, 2, 1}}));
  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(c);
    vtkSmartPointer<vtkPolyData> expected = CleanStep(cases[c]);
    vtkSmartPointer<vtkPolyData> actual = RunCleanStep(cases[c]);
    ExpectSamePolyData(expected, actual);
    // The same cells in 32 bits (as the model's own triangles are handed over) give the same result.
    auto narrow = vtkSmartPointer<vtkCellArray>::New();
    narrow->DeepCopy(cases[c]->GetPolys());
    ASSERT_TRUE(narrow->ConvertTo32BitStorage());
    auto narrowCase = vtkSmartPointer<vtkPolyData>::New();
    narrowCase->ShallowCopy(cases[c]);
    narrowCase->SetPolys(narrow);
    ExpectSamePolyData(expected, RunCleanStep(narrowCase));
  }
}

TEST(Subdivision, AVertexOfVeryManyTrianglesIsRefusedNotFatal) {
  // Two cones base to base: each tip is used by every triangle of its cone. The stock Loop and
  // butterfly filters overrun a buffer past 256 of them; 256 still subdivide.
  const auto bicone = [](int segments) {
    MeshData m;
    m.vertices = {{0, 0, 1}, {0, 0, -1}};
    for (int i = 0; i < segments; ++i)
      m.vertices.push_back(Float3{std::cos(6.2831853f * i / segments), std::sin(6.2831853f * i / segments), 0});
    for (int i = 0; i < segments; ++i) {
      const int a = 2 + i, b = 2 + (i + 1) % segments;
      m.triangles.push_back(Int3{0, a, b});
      m.triangles.push_back(Int3{1, b, a});
    }
    return m;
  };
  for (int type : {kSubdivideLoop, kSubdivideButterfly}) {
    SCOPED_TRACE(type);
    LoadIntoModel(bicone(256));
    EXPECT_TRUE(SubdivideModelVTK(type));
    EXPECT_EQ(gTriangleCount, 4 * 512);

    LoadIntoModel(bicone(300));
    Ui().Clear();
    EXPECT_FALSE(SubdivideModelVTK(type));
    EXPECT_TRUE(Ui().HasMessage("Error", "Couldn't subdivide the mesh."));
    // The model stays as the clean step left it (renumbered in the order the triangles use the points).
    EXPECT_EQ(gVertexCount, 302);
    EXPECT_EQ(gTriangleCount, 600);
  }
}
