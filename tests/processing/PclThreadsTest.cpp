// The PCL steps that run on several threads give what one thread gives: the normals bit for bit as PCL's
// serial estimator makes them, and the reconstructions and the moving-least-squares smoothing the same
// points and faces.
#include <gtest/gtest.h>
#include <pcl/features/normal_3d.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/model/VtkConversions.h"
#include "processing/PclAlgorithms.h"
#include "processing/PclNormals.h"

namespace {

// Thread count for the multi-threaded runs; each test compares a run on this many threads with a
// run on one, so any value above one would do.
constexpr unsigned kSeveral = 4;

// A noisy sphere with a few far, lonely points (too few neighbours within a radius) and repeats.
std::vector<Float3> Fixture(int count) {
  // The fixed seed 7 makes the jitter, and so every point, the same on each call, so each run is
  // given identical input.
  std::mt19937 random(7);
  std::normal_distribution<float> jitter(0.0f, 0.05f);
  std::vector<Float3> points;
  // The golden angle, pi·(3 − √5) ≈ 2.39996 rad; stepping the azimuth by it while z falls in equal
  // steps spreads the points nearly evenly over the sphere.
  const double golden = M_PI * (3.0 - std::sqrt(5.0));
  for (int i = 0; i < count; ++i) {
    // z goes from just below 1 to just above −1: with count = 3000, i = 0 gives z = 1 − 1/3000 ≈
    // 0.99967 and ring radius r = √(1 − z²) ≈ 0.0258.
    const double z = 1.0 - 2.0 * (i + 0.5) / count, r = std::sqrt(1.0 - z * z), a = golden * i;
    // Radius 10 plus Gaussian noise with standard deviation 0.05, so the points lie in a thin
    // shell rather than exactly on the sphere.
    const float s = 10.0f + jitter(random);
    points.push_back(Float3{float(s * r * std::cos(a)), float(s * r * std::sin(a)), float(s * z)});
  }
  // These two sit at distance 40 and about 45.1 from the origin, some 30 units outside the shell
  // of radius 10.
  points.push_back(Float3{40, 0, 0});
  points.push_back(Float3{0, -45, 3});
  // Two exact copies of point 5 make three coincident points, so the fixture holds count + 4
  // points in all.
  points.push_back(points[5]);
  points.push_back(points[5]);
  return points;
}

// Points are pushed in order, so cloud index i is fixture index i.
pcl::PointCloud<pcl::PointXYZ>::Ptr ToCloud(const std::vector<Float3>& points) {
  pcl::PointCloud<pcl::PointXYZ>::Ptr cloud(new pcl::PointCloud<pcl::PointXYZ>);
  for (const Float3& p : points) cloud->push_back(pcl::PointXYZ(p.x, p.y, p.z));
  return cloud;
}

// Same bits, NaN included.
bool SameNormals(const pcl::PointCloud<pcl::Normal>& a, const pcl::PointCloud<pcl::Normal>& b) {
  if (a.size() != b.size()) return false;
  // memcmp compares raw bytes, so two NaNs with the same bit pattern match and 0.0 differs from
  // −0.0, the reverse of what float == would give.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(a[i].normal, b[i].normal, 3 * sizeof(float)) != 0 ||
        std::memcmp(&a[i].curvature, &b[i].curvature, sizeof(float)) != 0)
      return false;
  return true;
}

// The points (bit for bit) and the polygons of a poly data.
struct Surface {
  // x, y and z of each point in turn, narrowed to float.
  std::vector<float> points;
  // Each polygon as its point count followed by its point ids, so the cell order and the id order
  // within each cell both count.
  std::vector<vtkIdType> polys;
  // Element-wise vector equality: the same faces emitted in another order make two Surfaces
  // unequal.
  bool operator==(const Surface& o) const { return points == o.points && polys == o.polys; }
};

Surface Read(vtkPolyData* data) {
  Surface s;
  // A null poly data gives an empty Surface, which the non-empty check in the test then rejects.
  if (!data) return s;
  for (vtkIdType i = 0; i < data->GetNumberOfPoints(); ++i) {
    double p[3];
    data->GetPoint(i, p);
    s.points.insert(s.points.end(), {float(p[0]), float(p[1]), float(p[2])});
  }
  vtkIdType n = 0;
  const vtkIdType* ids = nullptr;
  vtkCellArray* polys = data->GetPolys();
  // A poly data without a polygon array leaves polys empty.
  if (polys)
    for (polys->InitTraversal(); polys->GetNextCell(n, ids);) {
      s.polys.push_back(n);
      s.polys.insert(s.polys.end(), ids, ids + n);
    }
  return s;
}

}  // namespace

// For each k, PCL's own NormalEstimation with a fresh k-d tree is the reference, and
// EstimateNormalsK on one thread and on kSeveral threads must match it byte for byte.
TEST(PclThreads, NormalsAreTheSerialEstimatorsOnAnyNumberOfThreads) {
  const pcl::PointCloud<pcl::PointXYZ>::Ptr cloud = ToCloud(Fixture(3000));
  for (const int k : {3, 10, 40}) {
    SCOPED_TRACE("k = " + std::to_string(k));
    pcl::search::KdTree<pcl::PointXYZ>::Ptr tree(new pcl::search::KdTree<pcl::PointXYZ>);
    pcl::NormalEstimation<pcl::PointXYZ, pcl::Normal> serial;
    serial.setInputCloud(cloud);
    serial.setSearchMethod(tree);
    serial.setKSearch(k);
    pcl::PointCloud<pcl::Normal> expected;
    serial.compute(expected);
    // There is one normal per input point, so the byte comparison also covers the far and the
    // repeated points.
    ASSERT_EQ(expected.size(), cloud->size());

    const auto one = EstimateNormalsK<pcl::PointXYZ>(cloud, nullptr, k, 1);
    const auto several = EstimateNormalsK<pcl::PointXYZ>(cloud, nullptr, k, kSeveral);
    EXPECT_TRUE(SameNormals(*one, expected));
    EXPECT_TRUE(SameNormals(*several, expected));
  }
}

// Each case maps a thread count to a Surface; the runs on 1 and on kSeveral threads must be
// non-empty and identical.
TEST(PclThreads, ReconstructionsAndSmoothingDoNotDependOnTheThreads) {
  const std::vector<Float3> points = Fixture(2000);
  vtkSmartPointer<vtkPolyData> input;
  // All four cases read this one input poly data, which the lambdas capture by reference.
  ASSERT_TRUE(ConvertArraysToPolyData(points.data(), nullptr, nullptr, static_cast<int>(points.size()), 0, input));

  struct Case {
    const char* name;
    std::function<Surface(unsigned)> run;
  };
  const std::vector<Case> cases = {
      {"Poisson",
       [&](unsigned threads) {
         vtkSmartPointer<vtkPolyData> out;
         ReconstructPoisson(input, 30, 6, 8, 8, &out, threads);
         return Read(out);
       }},
      {"greedy projection",
       [&](unsigned threads) {
         GreedySettings s;
         s.radius = 3.0;
         s.mu = 2.5;
         s.maxNeighbours = 50;
         vtkSmartPointer<vtkPolyData> out;
         TriangulateGreedyProjection(input, s, &out, threads);
         return Read(out);
       }},
      {"Hoppe marching cubes",
       [&](unsigned threads) {
         vtkSmartPointer<vtkPolyData> out;
         ReconstructMarchingCubesHoppe(input, 20, &out, threads);
         return Read(out);
       }},
      {"moving least squares",
       [&](unsigned threads) {
         Surface s;
         // Both settings of the fit flag run, and their outputs go into one Surface, so a
         // difference under either setting fails; polys stays empty here.
         for (const bool fit : {false, true}) {
           std::vector<Float3> out;
           MlsSmoothPoints(points.data(), static_cast<int>(points.size()), 1.5, fit, &out, threads);
           for (const Float3& p : out) s.points.insert(s.points.end(), {p.x, p.y, p.z});
         }
         return s;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two separate runs on the same input; Surface's == then requires the same points bit for bit
    // and the same polygon lists in the same order.
    const Surface one = c.run(1), several = c.run(kSeveral);
    // Two empty Surfaces would compare equal, so this check keeps a case that fails on both runs
    // from passing.
    EXPECT_FALSE(one.points.empty());
    EXPECT_TRUE(one == several);
  }
}
