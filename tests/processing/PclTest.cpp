// The PCL commands' work on generated clouds: cleaning filters, smoothing, registration and the three
// reconstructions, and that a failure or an empty result never takes the model away.
#include <gtest/gtest.h>

#include <pcl/filters/passthrough.h>
#include <pcl/filters/radius_outlier_removal.h>
#include <pcl/filters/statistical_outlier_removal.h>
#include <pcl/filters/voxel_grid.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/Model.h"
#include "app/model/ScanPatch.h"
#include "app/model/VtkConversions.h"
#include "app/seam/UserInterface.h"
#include "processing/PclAlgorithms.h"
#include "processing/PclWorkers.h"
#include "processing/Reconstruction.h"
#include "tests/processing/ProcessingTestMeshes.h"
#include "tests/support/UiRecorder.h"

namespace {

// A 20 x 20 plane at z = 0 with 0.5 spacing plus outliers far above it.
std::vector<Float3> PlaneWithOutliers(int outliers) {
  // The grid points come first, i * 20 + j, and outlier k follows at (2 + 2k, 3, 8 + 3k). The
  // outliers are at least 8 above the plane and 2 apart from one another, so the result holds 400
  // + outliers points.
  std::vector<Float3> points;
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) points.push_back(Float3{i * 0.5f, j * 0.5f, 0.0f});
  for (int k = 0; k < outliers; ++k) points.push_back(Float3{2.0f + 2.0f * k, 3.0f, 8.0f + 3.0f * k});
  return points;
}

std::vector<Float3> NoisySphere(int count, float radius, float noise, unsigned seed) {
  // A fixed seed gives the same cloud on every run.
  std::mt19937 random(seed);
  std::normal_distribution<float> jitter(0.0f, noise);
  std::vector<Float3> points;
  const double golden = M_PI * (3.0 - std::sqrt(5.0));
  for (int i = 0; i < count; ++i) {
    // z is spread evenly from near 1 to near -1, and each point turns the azimuth by the golden
    // angle, so the points cover the sphere evenly. With count 4, point 0 has z = 1 - 2 * 0.5 / 4
    // = 0.75.
    const double z = 1.0 - 2.0 * (i + 0.5) / count;
    const double r = std::sqrt(1.0 - z * z);
    const double a = golden * i;
    // Only the radius is jittered, with a normal spread of noise around radius.
    const float s = radius + jitter(random);
    points.push_back(Float3{static_cast<float>(s * r * std::cos(a)), static_cast<float>(s * r * std::sin(a)),
                            static_cast<float>(s * z)});
  }
  return points;
}

// Ellipsoid with axes 1 / 0.7 / 0.5: no rotation leaves it unchanged, so registration can be checked.
std::vector<Float3> Ellipsoid(int count) {
  // A unit sphere without noise, squashed to 0.7 in y and 0.5 in z.
  std::vector<Float3> points = NoisySphere(count, 1.0f, 0.0f, 1);
  for (Float3& p : points) {
    p.y *= 0.7f;
    p.z *= 0.5f;
  }
  return points;
}

void LoadPoints(const std::vector<Float3>& points) { LoadIntoModel(MeshData{points, {}}); }

double MeanRadiusError(const Float3* points, int count, float radius) {
  // This is the mean of | |p| - radius |, and 0 for no points.
  double sum = 0;
  for (int i = 0; i < count; ++i)
    sum += std::fabs(std::sqrt(points[i].x * points[i].x + points[i].y * points[i].y + points[i].z * points[i].z) -
                     radius);
  return count > 0 ? sum / count : 0.0;
}

vtkSmartPointer<vtkPolyData> PointsPolyData(const std::vector<Float3>& points) {
  vtkSmartPointer<vtkPolyData> data;
  // Point-only poly data, with no triangles and no colours.
  ConvertArraysToPolyData(points.data(), nullptr, nullptr, static_cast<int>(points.size()), 0, data);
  return data;
}

// A patch list of the given point sets; the model is their join.
void LoadPatches(const std::vector<std::vector<Float3>>& patches) {
  std::vector<Float3> all;
  // The model is the patches joined in order, so patch k's points follow those of every earlier
  // patch.
  for (const auto& p : patches) all.insert(all.end(), p.begin(), p.end());
  LoadPoints(all);
  ReleasePatchList();
  gScanPatches = new ScanPatch[patches.size() + 2];
  gPatchCount = static_cast<int>(patches.size());
  for (std::size_t i = 0; i < patches.size(); ++i) {
    gScanPatches[i].polyData = PointsPolyData(patches[i]);
    // Each patch's normals filter takes its own poly data as input.
    gScanPatches[i].normals->SetInputData(gScanPatches[i].polyData);
  }
}

class PclCommands : public testing::Test {
 protected:
  void SetUp() override {
    gNormalEstimationThreads = 2;
    ResetPclCommandValues();
    ResetTriangulate2DValues();
  }
  void TearDown() override {
    ReleasePatchList();
    gPatchCount = 0;
    ResetSystem(false);
  }
};

}  // namespace

// ---- cleaning filters ---------------------------------------------------------------------------------

TEST_F(PclCommands, EachFilterRemovesWhatItShould) {
  const std::vector<Float3> cloud = PlaneWithOutliers(3);
  std::vector<ColorRGBA> colors(cloud.size());
  // The red channel i / 1000 records each point's index, so a survivor's colour can be traced back
  // to where it came from.
  for (std::size_t i = 0; i < cloud.size(); ++i) colors[i] = ColorRGBA{i / 1000.0f, 0.5f, 0.25f, 1.0f};

  struct Case {
    CleaningFilter filter;
    int minKept, maxKept;
    bool outliersGone;
  } cases[] = {
      {CleaningFilter::StatisticalRemoval, 390, 400, true},
      {CleaningFilter::RadiusOutlier, 400, 400, true},
      {CleaningFilter::OutlierRemoval, 362, 362, true},  // 403 x 0.9, truncated
      {CleaningFilter::VoxelGrid, 20, 120, false},
      {CleaningFilter::Downsampling, 50, 402, false},
  };
  for (const Case& c : cases) {
    CleaningFilterSettings s;
    s.filter = c.filter;
    s.radius = 0.6f;
    s.minNeighbors = 2;
    s.leafSize = 1.0f;
    s.tolerance = 0.05;
    std::vector<Float3> kept;
    std::vector<ColorRGBA> keptColors;
    const int n = FilterColoredPoints(cloud.data(), colors.data(), static_cast<int>(cloud.size()), s, &kept,
                                      &keptColors);
    SCOPED_TRACE(static_cast<int>(c.filter));
    EXPECT_EQ(n, static_cast<int>(kept.size()));
    EXPECT_GE(n, c.minKept);
    EXPECT_LE(n, c.maxKept);
    ASSERT_EQ(keptColors.size(), kept.size());
    // Colours are checked only where the survivors are plane points, whose index can be worked out
    // from x and y.
    if (!c.outliersGone) continue;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      EXPECT_LT(kept[i].z, 1.0f);
      // Each survivor carries its own colour: its index is in the red channel.
      const int index = static_cast<int>(std::lround(kept[i].x / 0.5f)) * 20 + static_cast<int>(std::lround(kept[i].y / 0.5f));
      // The tolerance is one 8-bit colour step.
      EXPECT_NEAR(keptColors[i].r, colors[index].r, 1.0 / 255 + 1e-6) << i;
    }
  }

  // Voxel grid: at most one point per cube of the leaf size.
  CleaningFilterSettings grid;
  grid.filter = CleaningFilter::VoxelGrid;
  grid.leafSize = 1.0f;
  std::vector<Float3> voxels;
  // Only the first 400 points, the plane, are filtered, without colours.
  FilterColoredPoints(cloud.data(), nullptr, 400, grid, &voxels, nullptr);
  std::vector<int> cells;
  // y stays below 100, so floor(x) * 100 + floor(y) is unique for each cell. A repeated key would
  // mean two survivors in one cell.
  for (const Float3& p : voxels) cells.push_back(static_cast<int>(std::floor(p.x)) * 100 + static_cast<int>(std::floor(p.y)));
  std::sort(cells.begin(), cells.end());
  EXPECT_TRUE(std::adjacent_find(cells.begin(), cells.end()) == cells.end());
}

// Without colours the filters run on plain points; the survivors are those of PCL's coloured filter on
// the same points, exactly, and with colours they are too.
TEST_F(PclCommands, FiltersKeepThePointsOfThePclCallWithOrWithoutColours) {
  std::vector<Float3> cloud = NoisySphere(3000, 5.0f, 0.1f, 4);
  // Thirty points on a line through and around the sphere give the filters points to remove.
  for (int k = 0; k < 30; ++k) cloud.push_back(Float3{-9.0f + 0.6f * k, 8.0f - 0.5f * k, 0.3f * k - 4.0f});
  std::vector<ColorRGBA> colors(cloud.size(), ColorRGBA{0.2f, 0.4f, 0.6f, 1.0f});
  // The reference cloud has the same points with the default colour. The test expects PCL to
  // select points by position only.
  pcl::PointCloud<pcl::PointXYZRGB>::Ptr coloured(new pcl::PointCloud<pcl::PointXYZRGB>);
  for (const Float3& p : cloud) {
    pcl::PointXYZRGB q;
    q.x = p.x;
    q.y = p.y;
    q.z = p.z;
    coloured->push_back(q);
  }
  CleaningFilterSettings s;
  s.axis = "z";
  s.minimum = -2;
  s.maximum = 3;
  s.radius = 0.8f;
  s.minNeighbors = 4;
  s.leafSize = 0.7f;
  for (CleaningFilter filter : {CleaningFilter::VoxelGrid, CleaningFilter::PassThrough,
                                CleaningFilter::StatisticalRemoval, CleaningFilter::RadiusOutlier}) {
    SCOPED_TRACE(static_cast<int>(filter));
    s.filter = filter;
    pcl::PointCloud<pcl::PointXYZRGB> expected;
    if (filter == CleaningFilter::VoxelGrid) {
      pcl::VoxelGrid<pcl::PointXYZRGB> f;
      f.setInputCloud(coloured);
      f.setLeafSize(s.leafSize, s.leafSize, s.leafSize);
      f.filter(expected);
    } else if (filter == CleaningFilter::PassThrough) {
      pcl::PassThrough<pcl::PointXYZRGB> f;
      f.setInputCloud(coloured);
      f.setFilterFieldName(s.axis);
      f.setFilterLimits(s.minimum, s.maximum);
      f.filter(expected);
    } else if (filter == CleaningFilter::StatisticalRemoval) {
      pcl::StatisticalOutlierRemoval<pcl::PointXYZRGB> f;
      f.setInputCloud(coloured);
      f.setMeanK(s.nPoints);
      // nPoints and threshold keep the settings' start values.
      f.setStddevMulThresh(s.threshold);
      f.filter(expected);
    } else {
      pcl::RadiusOutlierRemoval<pcl::PointXYZRGB> f;
      f.setInputCloud(coloured);
      f.setRadiusSearch(s.radius);
      f.setMinNeighborsInRadius(s.minNeighbors);
      f.filter(expected);
    }
    // The reference has to keep some points and drop others, or the comparison would prove little.
    ASSERT_GT(expected.size(), 10u);
    ASSERT_LT(expected.size(), cloud.size());
    for (bool withColours : {false, true}) {
      std::vector<Float3> kept;
      std::vector<ColorRGBA> keptColors;
      FilterColoredPoints(cloud.data(), withColours ? colors.data() : nullptr, static_cast<int>(cloud.size()), s,
                          &kept, withColours ? &keptColors : nullptr);
      // Same count, same order and exactly the same coordinates as PCL's own call.
      ASSERT_EQ(kept.size(), expected.size());
      for (std::size_t i = 0; i < kept.size(); ++i) {
        ASSERT_EQ(kept[i].x, expected[i].x) << i;
        ASSERT_EQ(kept[i].y, expected[i].y) << i;
        ASSERT_EQ(kept[i].z, expected[i].z) << i;
      }
      EXPECT_EQ(keptColors.size(), withColours ? kept.size() : 0u);
    }
  }
}

TEST_F(PclCommands, PassThroughKeepsTheRangeOfItsAxis) {
  std::vector<Float3> cloud;
  // 201 points on the z axis from -50 to 150.
  for (int z = -50; z <= 150; ++z) cloud.push_back(Float3{0.0f, 0.0f, static_cast<float>(z)});
  CleaningFilterSettings s;
  s.filter = CleaningFilter::PassThrough;
  s.axis = "z";
  std::vector<Float3> kept;
  // With the settings' start range, 101 points are kept, which the check below holds to z from 0
  // to 100 inclusive.
  EXPECT_EQ(FilterColoredPoints(cloud.data(), nullptr, static_cast<int>(cloud.size()), s, &kept, nullptr), 101);
  for (const Float3& p : kept) EXPECT_TRUE(p.z >= 0 && p.z <= 100);
  const std::vector<int> removed = FindFilteredOutVertices(cloud.data(), static_cast<int>(cloud.size()), s);
  // The complement: the 50 points below the range and the 50 above it.
  EXPECT_EQ(removed.size(), 100u);
  s.axis = "";  // no axis button on: nothing is filtered
  EXPECT_EQ(FilterColoredPoints(cloud.data(), nullptr, static_cast<int>(cloud.size()), s, &kept, nullptr), 201);
  s.filter = CleaningFilter::VoxelGrid;  // not a mesh filter: marks nothing
  EXPECT_TRUE(FindFilteredOutVertices(cloud.data(), static_cast<int>(cloud.size()), s).empty());
}

TEST_F(PclCommands, CleaningAModelPointSetKeepsColoursAndAnEmptyResultKeepsTheModel) {
  LoadPoints(PlaneWithOutliers(3));
  ColorModel();
  // The three outliers come last, so plane point i keeps index i and can be compared with
  // before[i].
  std::vector<ColorRGBA> before(gVertexColors, gVertexColors + gVertexCount);
  CleaningFilterSettings s;
  s.radius = 0.6f;
  s.minNeighbors = 2;
  s.filter = CleaningFilter::RadiusOutlier;
  // The same radius settings as above remove exactly the three outliers.
  EXPECT_EQ(ApplyCleaningFilters(s), CleaningOutcome::Changed);
  ASSERT_EQ(gVertexCount, 400);
  for (int i = 0; i < gVertexCount; ++i) {
    EXPECT_FLOAT_EQ(gVertices[i].z, 0.0f);
    EXPECT_FLOAT_EQ(gVertexColors[i].g, before[i].g);
  }

  // A range that holds no point, and a field that does not exist: the model stays.
  const ModelSnapshot kept = ModelSnapshot::Take();
  s.filter = CleaningFilter::PassThrough;
  s.axis = "z";
  s.minimum = 50;
  s.maximum = 60;
  EXPECT_EQ(ApplyCleaningFilters(s), CleaningOutcome::EmptyResultKept);
  s.axis = "w";
  // Asking for a field that does not exist gives the same outcome as an empty range.
  EXPECT_EQ(ApplyCleaningFilters(s), CleaningOutcome::EmptyResultKept);
  EXPECT_TRUE(kept.SameAsModel());
}

TEST_F(PclCommands, CleaningAMeshDropsTheTrianglesOfRemovedVertices) {
  // 100 vertices, and vertex 55 is pulled up 40 units.
  MeshData grid = MakeGrid(10, 10, 1.0f);
  grid.vertices[55].z = 40.0f;  // a spike
  LoadIntoModel(grid);
  const int triangles = gTriangleCount;
  CleaningFilterSettings s;
  s.filter = CleaningFilter::PassThrough;
  s.axis = "z";
  s.minimum = -1;
  s.maximum = 1;
  EXPECT_EQ(ApplyCleaningFilters(s), CleaningOutcome::Changed);
  // The six triangles around the spike's vertex go, and the other triangles stay.
  EXPECT_EQ(gTriangleCount, triangles - 6);
  EXPECT_EQ(gVertexCount, 99);
  for (int i = 0; i < gVertexCount; ++i) EXPECT_LT(gVertices[i].z, 1.0f);

  // Point-set filters leave a mesh alone.
  const ModelSnapshot mesh = ModelSnapshot::Take();
  s.filter = CleaningFilter::Downsampling;
  EXPECT_EQ(ApplyCleaningFilters(s), CleaningOutcome::Nothing);
  // A filter that would take every triangle asks first; No keeps the mesh.
  s.filter = CleaningFilter::PassThrough;
  s.minimum = 5;
  s.maximum = 6;
  // The question that comes before removing every triangle is answered No.
  Ui().defaultYesNo = false;
  EXPECT_EQ(ApplyCleaningFilters(s), CleaningOutcome::Declined);
  // The question was asked once only.
  EXPECT_EQ(Ui().questions.size(), 1u);
  EXPECT_TRUE(mesh.SameAsModel());
}

// A filter whose result the command refuses leaves the patches as they were, not only the model:
// the next command (a merge, an export) works on the patches.
TEST_F(PclCommands, ARefusedCleaningOfPatchesLeavesThePatchesAsTheyWere) {
  struct Case {
    const char* name;
    bool meshes;
  } cases[] = {{"patch meshes", true}, {"patch point sets", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MeshData grid = MakeGrid(6, 6, 1.0f);
    std::vector<Float3> all;
    std::vector<Int3> triangles;
    for (int copy = 0; copy < 2; ++copy) {
      // Each copy's triangles are shifted by the number of vertices already in the model, so they
      // name their own copy's vertices.
      const int base = static_cast<int>(all.size());
      for (const Int3& t : grid.triangles)
        if (c.meshes) triangles.push_back(Int3{t.v0 + base, t.v1 + base, t.v2 + base});
      all.insert(all.end(), grid.vertices.begin(), grid.vertices.end());
    }
    LoadIntoModel(MeshData{all, triangles});
    ReleasePatchList();
    gScanPatches = new ScanPatch[4];
    gPatchCount = 2;
    for (int p = 0; p < 2; ++p) {
      vtkSmartPointer<vtkPolyData> data;
      ConvertArraysToPolyData(grid.vertices.data(), c.meshes ? grid.triangles.data() : nullptr, nullptr,
                              static_cast<int>(grid.vertices.size()),
                              c.meshes ? static_cast<int>(grid.triangles.size()) : 0, data);
      gScanPatches[p].polyData = data;
      gScanPatches[p].normals->SetInputData(data);
      // Updated, so that GetOutput already holds the computed mesh whose pointer is captured
      // below.
      gScanPatches[p].normals->Update();
    }
    // The objects are captured as pointers, so the checks below can tell whether the patches were
    // replaced or only look the same.
    vtkPolyData* const dataBefore[2] = {gScanPatches[0].polyData, gScanPatches[1].polyData};
    vtkPolyData* const meshBefore[2] = {gScanPatches[0].normals->GetOutput(), gScanPatches[1].normals->GetOutput()};
    const ModelSnapshot model = ModelSnapshot::Take();

    Ui().defaultYesNo = true;  // "All mesh triangles will be removed ...": yes, for each patch
    CleaningFilterSettings s;  // a range that holds no point
    s.filter = CleaningFilter::PassThrough;
    s.axis = "z";
    s.minimum = 5;
    s.maximum = 6;
    EXPECT_EQ(ApplyCleaningFilters(s), CleaningOutcome::EmptyResultKept);
    EXPECT_TRUE(model.SameAsModel());
    ASSERT_EQ(gPatchCount, 2);
    for (int p = 0; p < 2; ++p) {
      // The very same objects remain, with 36 points each and, for meshes, 50 triangles.
      EXPECT_EQ(gScanPatches[p].polyData.Get(), dataBefore[p]) << p;
      EXPECT_EQ(gScanPatches[p].normals->GetOutput(), meshBefore[p]) << p;
      EXPECT_EQ(gScanPatches[p].polyData->GetNumberOfPoints(), 36) << p;
      EXPECT_EQ(gScanPatches[p].polyData->GetNumberOfPolys(), c.meshes ? 50 : 0) << p;
    }
    ReleasePatchList();
    gPatchCount = 0;
  }
}

TEST_F(PclCommands, CleaningPatchPointSetsDropsPatchesLeftWithTooFewPoints) {
  std::vector<Float3> small = PlaneWithOutliers(0);
  small.resize(30);
  // The first 30 grid points are on z = 0.
  for (Float3& p : small) p.z = 0.0f;
  std::vector<Float3> third = PlaneWithOutliers(0);
  LoadPatches({third, {Float3{0, 0, 60}, Float3{1, 1, 61}, Float3{2, 2, 62}, Float3{3, 0, 63}, Float3{4, 1, 64},
                       Float3{5, 0, 65}, Float3{6, 0, 66}, Float3{7, 0, 67}, Float3{8, 0, 68}, Float3{9, 0, 69},
                       Float3{10, 0, 70}, Float3{11, 0, 71}},
               small});
  CleaningFilterSettings s;
  s.filter = CleaningFilter::PassThrough;
  s.axis = "z";
  s.minimum = -1;
  // The second patch's z runs from 60 to 71, so 62.5 keeps z 60, 61 and 62.
  s.maximum = 62.5f;  // the second patch keeps 3 points only
  EXPECT_EQ(ApplyCleaningFilters(s), CleaningOutcome::Changed);
  // The patch left with 3 points is dropped, and the former third patch becomes patch 1.
  EXPECT_EQ(gPatchCount, 2);
  // 400 points from the first patch and 30 from the former third one.
  EXPECT_EQ(gVertexCount, 430);
  EXPECT_EQ(gScanPatches[1].polyData->GetNumberOfPoints(), 30);
}

// ---- smoothing ----------------------------------------------------------------------------------------

TEST_F(PclCommands, SurfelSmoothingPullsANoisySphereTogether) {
  LoadPoints(NoisySphere(1500, 10.0f, 0.3f, 7));
  ColorModel();
  const double before = MeanRadiusError(gVertices, gVertexCount, 10.0f);
  const float firstRed = gVertexColors[3].r;
  // The search radius is 2.5, against a noise spread of 0.3 on a radius of 10.
  EXPECT_TRUE(SurfelSmoothModel(2.5f, 1.0f));
  EXPECT_EQ(gVertexCount, 1500);
  EXPECT_LT(MeanRadiusError(gVertices, gVertexCount, 10.0f), before);
  // Smoothing moves positions only, so a vertex keeps its colour.
  EXPECT_EQ(gVertexColors[3].r, firstRed);
  for (int i = 0; i < gVertexCount; ++i) EXPECT_TRUE(std::isfinite(gVertices[i].x)) << i;
}

TEST_F(PclCommands, SurfelSmoothingLeavesALonelyPointWhereItIs) {
  std::vector<Float3> cloud = PlaneWithOutliers(1);
  std::vector<Float3> out;
  // The last point, at (2, 3, 8), has no neighbour within 0.7.
  SurfelSmoothPoints(cloud.data(), static_cast<int>(cloud.size()), 0.7f, 0.3f, 2, &out);
  ASSERT_EQ(out.size(), cloud.size());
  EXPECT_FLOAT_EQ(out.back().z, cloud.back().z);
}

TEST_F(PclCommands, MovingLeastSquaresFlattensANoisyPlaneAndKeepsTheCount) {
  std::vector<Float3> plane = PlaneWithOutliers(1);
  std::mt19937 random(3);
  std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
  // The outlier at index 400 keeps its height of 8.
  for (std::size_t i = 0; i < 400; ++i) plane[i].z = noise(random);
  LoadPoints(plane);
  double before = 0, after = 0;
  // The noise is measured once, before the loop, and each pass below starts again from the same
  // noisy plane.
  for (int i = 0; i < 400; ++i) before += std::fabs(gVertices[i].z);
  for (int preserve : {0, 1}) {
    gTriangulate2DPreserveFeatures = preserve;
    LoadPoints(plane);
    // 1 means the refinement ran.
    EXPECT_EQ(RefineVerticesMovingLeastSquares(1.5), 1);
    EXPECT_EQ(gVertexCount, 401);
    after = 0;
    for (int i = 0; i < 400; ++i) after += std::fabs(gVertices[i].z);
    EXPECT_LT(after, before * 0.6) << preserve;
    EXPECT_FLOAT_EQ(gVertices[400].z, plane[400].z);  // nothing near it to fit
  }
  // Two points are too few for a fit: the refinement reports 0 and the refine command fails.
  LoadPoints({Float3{0, 0, 0}, Float3{1, 0, 0}});
  EXPECT_EQ(RefineVerticesMovingLeastSquares(1.5), 0);
  EXPECT_FALSE(RefineSmoothModel(1.5f, 0));
}

TEST_F(PclCommands, RefineSmoothingMovesPatchPointsAndTheModel) {
  std::vector<Float3> a = PlaneWithOutliers(0), b = PlaneWithOutliers(0);
  std::mt19937 random(5);
  std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
  for (Float3& p : a) p.z = noise(random);
  // Two noisy planes 3 apart, one patch each. Uniform noise of ±0.1 has a mean |z| of 0.05.
  for (Float3& p : b) p.z = 3.0f + noise(random);
  LoadPatches({a, b});
  ColorModel();
  EXPECT_TRUE(RefineSmoothModel(1.5f, 0));
  EXPECT_EQ(gVertexCount, 800);
  EXPECT_EQ(gPatchCount, 2);
  // The colours remain allocated after refining.
  EXPECT_NE(gVertexColors, nullptr);
  double spread = 0;
  for (int i = 0; i < 400; ++i) spread += std::fabs(gVertices[i].z);
  EXPECT_LT(spread / 400, 0.03);
}

// ---- registration -------------------------------------------------------------------------------------

TEST_F(PclCommands, RegistrationRecoversAKnownMotionOfAnEllipsoid) {
  const std::vector<Float3> shape = Ellipsoid(800);
  std::vector<Float3> moved = shape;
  const float a = 0.05f, c = std::cos(a), s = std::sin(a);
  // This turns the points by 0.05 radians about z and shifts them by (0.05, -0.03, 0.02).
  for (Float3& p : moved) p = Float3{c * p.x - s * p.y + 0.05f, s * p.x + c * p.y - 0.03f, p.z + 0.02f};
  // Both with and without incremental registration, each pass loads fresh patches.
  for (int incremental : {0, 1}) {
    LoadPatches({shape, moved});
    ColorModel();
    const float lastRed = gVertexColors[1599].r;
    IcpSettings settings;
    settings.fitnessEpsilon = 1e-12;  // the start value 1e-4 stops while the motion is still slowly closing
    EXPECT_EQ(RegisterPointCloudsICP(incremental, settings), 1);
    EXPECT_EQ(gPatchCount, 2);
    ASSERT_EQ(gVertexCount, 1600);
    double error = 0;
    for (int i = 0; i < 800; ++i) {
      // The second patch is vertices 800 to 1599, and point i must come back onto shape[i].
      const Float3& p = gVertices[800 + i];
      error = std::max(error, std::sqrt(double(p.x - shape[i].x) * (p.x - shape[i].x) +
                                        double(p.y - shape[i].y) * (p.y - shape[i].y) +
                                        double(p.z - shape[i].z) * (p.z - shape[i].z)));
    }
    EXPECT_LT(error, 1e-3) << incremental;
    // Registration moves points only: the last vertex keeps its colour.
    EXPECT_EQ(gVertexColors[1599].r, lastRed);
  }
}

TEST_F(PclCommands, RegistrationOfAMeshKeepsThePatchesAndDropsTrianglesPastTheNewPoints) {
  const std::vector<Float3> shape = Ellipsoid(200);
  LoadPatches({shape, shape});
  // The model is a larger mesh: some triangles name vertices the two patches do not have.
  MeshData mesh = MakeIcosphere(3, 1.0f);  // 642 vertices
  LoadIntoModel(mesh);
  // Set back to 2 after loading the mesh, so the command sees the two patches.
  gPatchCount = 2;
  EXPECT_EQ(RegisterPointCloudsICP(1, IcpSettings{}), 1);
  EXPECT_EQ(gPatchCount, 2);
  // The model becomes the 400 patch points. Only triangles whose three vertices are all below 400
  // remain.
  EXPECT_EQ(gVertexCount, 400);
  EXPECT_GT(gTriangleCount, 0);
  for (int t = 0; t < gTriangleCount; ++t) {
    EXPECT_LT(gTriangles[t].v0, 400);
    EXPECT_LT(gTriangles[t].v1, 400);
    EXPECT_LT(gTriangles[t].v2, 400);
  }
  // Registration turns the points view on.
  EXPECT_EQ(GetViewToggle(kTogglePoints), 1);
}

TEST_F(PclCommands, RegistrationWithOnePatchDoesNothing) {
  LoadPatches({Ellipsoid(100)});
  const ModelSnapshot before = ModelSnapshot::Take();
  EXPECT_EQ(RegisterPointCloudsICP(0, IcpSettings{}), 0);
  EXPECT_TRUE(before.SameAsModel());
}

// ---- reconstruction -----------------------------------------------------------------------------------

TEST_F(PclCommands, GreedyProjectionMakesASurfaceNearTheSphere) {
  // 1200 noise-free points on a sphere of radius 10.
  LoadPoints(NoisySphere(1200, 10.0f, 0.0f, 1));
  ColorModel();
  GreedySettings s;
  s.radius = 3.0;
  s.mu = 2.5;
  s.maxNeighbours = 50;
  ASSERT_TRUE(GreedyTriangulateModel(s));
  // A closed triangulation of n points has about 2n triangles, here about 2400, so more than 1800
  // means most of the sphere is covered.
  EXPECT_GT(gTriangleCount, 1800);
  // The vertices stay on the sphere, so the input points are the mesh's vertices.
  EXPECT_LT(MeanRadiusError(gVertices, gVertexCount, 10.0f), 0.01);
  // Manifold enough: few border edges for the number of triangles.
  EXPECT_LT(ModelBorderEdges(), gTriangleCount / 10);
  EXPECT_NE(gVertexColors, nullptr);
  // Unlike registration, a reconstruction turns the points view off.
  EXPECT_EQ(GetViewToggle(kTogglePoints), 0);
}

TEST_F(PclCommands, ReconstructionFailuresKeepTheModel) {
  LoadPoints(NoisySphere(400, 10.0f, 0.0f, 1));
  ColorModel();
  const ModelSnapshot before = ModelSnapshot::Take();
  GreedySettings sparse;
  // 400 points on a radius of 10 lie about 1.8 apart, far more than 0.01.
  sparse.radius = 0.01;  // every point farther apart than the radius: no triangle
  EXPECT_FALSE(GreedyTriangulateModel(sparse));
  // The second argument must lie from 1 to kMaxPoissonDepth, so the calls with one past the top
  // and with 0.9 are both refused.
  EXPECT_FALSE(PoissonReconstructModel(100, kMaxPoissonDepth + 1.0f, 8, 8));
  EXPECT_FALSE(PoissonReconstructModel(100, 0.9f, 8, 8));
  // A resolution must be at least 1 and at most kMaxHoppeResolution.
  EXPECT_FALSE(MarchingCubesReconstructModel(0));
  EXPECT_FALSE(MarchingCubesReconstructModel(kMaxHoppeResolution + 1));
  EXPECT_TRUE(before.SameAsModel());
  // A failed reconstruction leaves the colours in place.
  EXPECT_NE(gVertexColors, nullptr);
}

TEST_F(PclCommands, PoissonMakesAClosedSurfaceColouredByTheNearestPoint) {
  std::vector<Float3> sphere = NoisySphere(1500, 10.0f, 0.0f, 1);
  LoadPoints(sphere);
  AllocateColorArray();
  // The upper half red, the lower half blue.
  for (int i = 0; i < gVertexCount; ++i)
    gVertexColors[i] = gVertices[i].z > 0 ? ColorRGBA{1, 0, 0, 1} : ColorRGBA{0, 0, 1, 1};
  ASSERT_TRUE(PoissonReconstructModel(30, 5.9f, 8, 8));
  EXPECT_TRUE(ModelIsClosed());
  EXPECT_LT(MeanRadiusError(gVertices, gVertexCount, 10.0f), 0.3);
  ASSERT_NE(gVertexColors, nullptr);
  int wrong = 0;
  for (int i = 0; i < gVertexCount; ++i) {
    const bool red = gVertexColors[i].r > 0.5f;
    // Vertices within 1 of the equator are skipped, where the nearest point may lie on either
    // colour.
    if (std::fabs(gVertices[i].z) > 1.0f && red != (gVertices[i].z > 0)) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(PclCommands, HoppeMarchingCubesMakesASurfaceAroundTheSphere) {
  LoadPoints(NoisySphere(1500, 10.0f, 0.0f, 1));
  ASSERT_TRUE(MarchingCubesReconstructModel(30));
  // The grid resolution is 30.
  EXPECT_GT(gTriangleCount, 500);
  // The iso level 0.5 puts the surface half a unit off the points.
  EXPECT_LT(MeanRadiusError(gVertices, gVertexCount, 10.0f), 0.8);
  // Corners shared by neighbouring cubes are one vertex: the surface hangs together.
  EXPECT_LT(ModelBorderEdges(), gTriangleCount / 20);
  // Marching cubes gives the new mesh no colours.
  EXPECT_EQ(gVertexColors, nullptr);
}

TEST_F(PclCommands, ExceptionsBecomeTheReportAndClearTheBusyFlag) {
  LoadPoints(NoisySphere(100, 1.0f, 0.0f, 1));
  const ModelSnapshot before = ModelSnapshot::Take();
  // A thrown standard exception is caught, reported under this caption, and turns into false with
  // the busy flag cleared.
  EXPECT_FALSE(RunPclCommand(&gGeneratingMeshes, [] () -> bool { throw std::runtime_error("solver failed"); }));
  EXPECT_EQ(gGeneratingMeshes, 0);
  EXPECT_TRUE(Ui().HasMessage("Memory Allocation Error - #11", "Something went wrong"));
  // A flag may be null, and a thrown non-standard value is caught and reported too, adding the
  // second message.
  EXPECT_FALSE(RunPclCommand(nullptr, [] () -> bool { throw 42; }));
  EXPECT_EQ(Ui().messages.size(), 2u);
  EXPECT_TRUE(before.SameAsModel());
}

TEST(NormalEstimationThreads, NeverMoreThanTheCores) {
  // hardware_concurrency may return 0, so at least one core is counted.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  EXPECT_EQ(NormalEstimationThreads(1), 1u);
  // A request is clamped to the number of cores.
  EXPECT_EQ(NormalEstimationThreads(cores + 5), cores);
  // 0 asks for a default, which must lie from 1 to the number of cores.
  EXPECT_GE(NormalEstimationThreads(0), 1u);
  EXPECT_LE(NormalEstimationThreads(0), cores);
}
