// The PCL commands' algorithms against the same PCL calls made directly, as a pcl-tools user would, on one
// 100,000-point cloud (a noisy sphere with 1% outliers) in the same run. The difference is the cost of our
// conversions between the model arrays and PCL's clouds (and, for the direct runs, nothing else). Poisson also
// runs on a million points; ICP on two samplings of a wavy patch a known motion apart, with how far each run
// ends from that motion.
#include <benchmark/benchmark.h>
#include <pcl/filters/passthrough.h>
#include <pcl/filters/statistical_outlier_removal.h>
#include <pcl/filters/voxel_grid.h>
#include <pcl/common/io.h>
#include <pcl/features/normal_3d_omp.h>
#include <pcl/registration/icp.h>
#include <pcl/registration/transformation_estimation_svd.h>
#include <pcl/surface/poisson.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <pcl/search/kdtree.h>
#include <pcl/surface/mls.h>

#include <cmath>
#include <random>
#include <vector>

#include <pcl/PolygonMesh.h>
#include <pcl/conversions.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "app/model/Model.h"
#include "app/model/PclConversions.h"
#include "app/model/VtkConversions.h"
#include "processing/PclAlgorithms.h"

namespace {

// The same points held three ways: as model arrays for our functions, and as coloured and plain
// PCL clouds for the direct calls, so both sides filter identical coordinates.
struct Cloud {
  std::vector<Float3> points;
  std::vector<ColorRGBA> colors;
  pcl::PointCloud<pcl::PointXYZRGB>::Ptr colored{new pcl::PointCloud<pcl::PointXYZRGB>};
  pcl::PointCloud<pcl::PointXYZ>::Ptr plain{new pcl::PointCloud<pcl::PointXYZ>};
};

// Fills all four containers point by point with a fixed seed (11), so every run and every
// benchmark sees the same cloud. Every hundredth index is an outlier, uniform in the cube from -20
// to 20 on each axis. Every other index lies on a sphere of radius 10 whose radius carries
// Gaussian noise with a standard deviation of 0.02. For n = 100,000 that gives 1,000 outliers.
Cloud MakeCloud(int n) {
  Cloud c;
  std::mt19937 random(11);
  std::normal_distribution<float> noise(0.0f, 0.02f);
  std::uniform_real_distribution<float> anywhere(-20.0f, 20.0f);
  // The golden angle, about 2.39996 radians: turning each successive point by it about z spreads
  // the sphere points evenly.
  const double golden = M_PI * (3.0 - std::sqrt(5.0));
  for (int i = 0; i < n; ++i) {
    Float3 p;
    if (i % 100 == 0) {
      p = Float3{anywhere(random), anywhere(random), anywhere(random)};
    } else {
      // z steps evenly from near 1 to near -1, and r is the radius of the circle at that height.
      // For i = 1 and n = 100,000: z = 1 - 3/100,000 = 0.99997, r ≈ 0.0077, a ≈ 2.4.
      const double z = 1.0 - 2.0 * (i + 0.5) / n, r = std::sqrt(1.0 - z * z), a = golden * i;
      const float s = 10.0f + noise(random);
      p = Float3{float(s * r * std::cos(a)), float(s * r * std::sin(a)), float(s * z)};
    }
    c.points.push_back(p);
    // The model colour is in floats from 0 to 1, and the PCL colour below is its byte counterpart:
    // 0.5 → 127, 0.25 → 63, and the green channel i % 255 on both sides.
    c.colors.push_back(ColorRGBA{0.5f, float(i % 255) / 255.0f, 0.25f, 1.0f});
    pcl::PointXYZRGB q;
    q.x = p.x;
    q.y = p.y;
    q.z = p.z;
    q.r = 127;
    q.g = static_cast<std::uint8_t>(i % 255);
    q.b = 63;
    c.colored->push_back(q);
    c.plain->push_back(pcl::PointXYZ(p.x, p.y, p.z));
  }
  return c;
}

// Each cloud is built once, on first use, as a function-local static. Any n other than 100,000
// returns the million-point cloud, and that cloud is only built when first asked for.
const Cloud& TheCloud(int n = 100000) {
  static const Cloud small = MakeCloud(100000);
  if (n == 100000) return small;
  static const Cloud large = MakeCloud(1000000);
  return large;
}

// The Poisson runs also take a million points, where the normals weigh most.
const Cloud& CloudOf(int n) { return TheCloud(n); }

// These values match what the direct PCL runs below are given: the z axis limited to -5 … 5 for
// pass-through, and a leaf of 0.3 on every axis for the voxel grid.
CleaningFilterSettings Settings(CleaningFilter filter) {
  CleaningFilterSettings s;
  s.filter = filter;
  s.axis = "z";
  s.minimum = -5;
  s.maximum = 5;
  s.leafSize = 0.3f;
  return s;
}

// Our path takes the model arrays and fills the output vectors. The vectors are reused across
// iterations, so "kept" reports the size after the last iteration.
void RunOurs(benchmark::State& state, CleaningFilter filter) {
  const Cloud& c = TheCloud();
  const CleaningFilterSettings s = Settings(filter);
  std::vector<Float3> points;
  std::vector<ColorRGBA> colors;
  for (auto _ : state) {
    const int kept = FilterColoredPoints(c.points.data(), c.colors.data(), static_cast<int>(c.points.size()), s,
                                         &points, &colors);
    benchmark::DoNotOptimize(kept);
  }
  state.counters["kept"] = static_cast<double>(points.size());
}

// The input is set once before the loop, so only the filtering itself is timed. The result cloud
// is reused, and its size after the last run becomes "kept".
template <class Filter>
void RunDirect(benchmark::State& state, Filter& filter) {
  pcl::PointCloud<pcl::PointXYZRGB> result;
  filter.setInputCloud(TheCloud().colored);
  for (auto _ : state) {
    filter.filter(result);
    benchmark::DoNotOptimize(result.data());
  }
  state.counters["kept"] = static_cast<double>(result.size());
}

void BM_Ours_StatisticalRemoval(benchmark::State& state) { RunOurs(state, CleaningFilter::StatisticalRemoval); }
void BM_Pcl_StatisticalRemoval(benchmark::State& state) {
  // The direct statistical removal uses 10 neighbours for the mean distance and a
  // standard-deviation multiplier of 0.9.
  pcl::StatisticalOutlierRemoval<pcl::PointXYZRGB> f;
  f.setMeanK(10);
  f.setStddevMulThresh(0.9);
  RunDirect(state, f);
}
void BM_Ours_VoxelGrid(benchmark::State& state) { RunOurs(state, CleaningFilter::VoxelGrid); }
void BM_Pcl_VoxelGrid(benchmark::State& state) {
  pcl::VoxelGrid<pcl::PointXYZRGB> f;
  f.setLeafSize(0.3f, 0.3f, 0.3f);
  RunDirect(state, f);
}
// The voxel grid on a cloud without colours (as most scans are) against PCL's plain-point filter, and
// with colours against the coloured one. Argument: the number of points.
void BM_Ours_VoxelGridNoColours(benchmark::State& state) {
  // The argument picks the cloud through TheCloud, so 100,000 gives the small cloud and anything
  // else the large one.
  const Cloud& c = TheCloud(static_cast<int>(state.range(0)));
  const CleaningFilterSettings s = Settings(CleaningFilter::VoxelGrid);
  std::vector<Float3> points;
  for (auto _ : state) {
    // Null colour input and output: only the positions go through the voxel grid.
    const int kept = FilterColoredPoints(c.points.data(), nullptr, static_cast<int>(c.points.size()), s, &points,
                                         nullptr);
    benchmark::DoNotOptimize(kept);
  }
  state.counters["kept"] = static_cast<double>(points.size());
}
void BM_Pcl_VoxelGridXYZ(benchmark::State& state) {
  pcl::VoxelGrid<pcl::PointXYZ> f;
  f.setLeafSize(0.3f, 0.3f, 0.3f);
  // The plain cloud carries no colour fields, which makes it the counterpart to our colourless
  // run.
  f.setInputCloud(TheCloud(static_cast<int>(state.range(0))).plain);
  pcl::PointCloud<pcl::PointXYZ> result;
  for (auto _ : state) {
    f.filter(result);
    benchmark::DoNotOptimize(result.data());
  }
  state.counters["kept"] = static_cast<double>(result.size());
}
void BM_Ours_VoxelGridColours(benchmark::State& state) {
  const Cloud& c = TheCloud(static_cast<int>(state.range(0)));
  const CleaningFilterSettings s = Settings(CleaningFilter::VoxelGrid);
  std::vector<Float3> points;
  std::vector<ColorRGBA> colors;
  for (auto _ : state) {
    const int kept = FilterColoredPoints(c.points.data(), c.colors.data(), static_cast<int>(c.points.size()), s,
                                         &points, &colors);
    benchmark::DoNotOptimize(kept);
  }
  state.counters["kept"] = static_cast<double>(points.size());
}
void BM_Pcl_VoxelGridXYZRGB(benchmark::State& state) {
  pcl::VoxelGrid<pcl::PointXYZRGB> f;
  f.setLeafSize(0.3f, 0.3f, 0.3f);
  f.setInputCloud(TheCloud(static_cast<int>(state.range(0))).colored);
  pcl::PointCloud<pcl::PointXYZRGB> result;
  for (auto _ : state) {
    f.filter(result);
    benchmark::DoNotOptimize(result.data());
  }
  state.counters["kept"] = static_cast<double>(result.size());
}
void BM_Ours_PassThrough(benchmark::State& state) { RunOurs(state, CleaningFilter::PassThrough); }
void BM_Pcl_PassThrough(benchmark::State& state) {
  pcl::PassThrough<pcl::PointXYZRGB> f;
  f.setFilterFieldName("z");
  f.setFilterLimits(-5, 5);
  RunDirect(state, f);
}

// The conversions between the model, VTK and PCL on 1M points (and, for the mesh, 2M triangles).
void BM_Conversion_PolyDataToCloudXYZ(benchmark::State& state) {
  // The poly data is built once with zero triangles, so only the points are converted. A fresh PCL
  // cloud is filled on each iteration, and its allocation is part of the timing.
  const Cloud& c = TheCloud(1000000);
  vtkSmartPointer<vtkPolyData> data;
  ConvertArraysToPolyData(c.points.data(), nullptr, nullptr, static_cast<int>(c.points.size()), 0, data);
  for (auto _ : state) {
    pcl::PointCloud<pcl::PointXYZ> cloud;
    ConvertPolyDataToPointCloudXYZ(data, &cloud);
    benchmark::DoNotOptimize(cloud.data());
  }
}
void BM_Conversion_PolyDataToCloudXYZRGB(benchmark::State& state) {
  const Cloud& c = TheCloud(1000000);
  vtkSmartPointer<vtkPolyData> data;
  ConvertArraysToPolyData(c.points.data(), nullptr, c.colors.data(), static_cast<int>(c.points.size()), 0, data);
  for (auto _ : state) {
    pcl::PointCloud<pcl::PointXYZRGB> cloud;
    ConvertPolyDataToPointCloudXYZRGB(data, &cloud);
    benchmark::DoNotOptimize(cloud.data());
  }
}
void BM_Conversion_CloudXYZRGBToPolyData(benchmark::State& state) {
  const Cloud& c = TheCloud(1000000);
  vtkSmartPointer<vtkPolyData> data;
  // The poly data made here is overwritten by each conversion, so the loop times filling it from
  // the coloured PCL cloud.
  ConvertArraysToPolyData(c.points.data(), nullptr, c.colors.data(), static_cast<int>(c.points.size()), 0, data);
  for (auto _ : state) {
    ConvertPointCloudXYZRGBToPolyData(*c.colored, data);
    benchmark::DoNotOptimize(data.Get());
  }
}
void BM_Conversion_PolygonMeshToPolyData(benchmark::State& state) {
  const Cloud& c = TheCloud(1000000);
  pcl::PolygonMesh mesh;
  // The polygon mesh stores its points in PCL's generic cloud format, packed here once from the
  // coloured cloud.
  pcl::toPCLPointCloud2(*c.colored, mesh.cloud);
  const int n = static_cast<int>(c.points.size());
  // Each triangle joins three consecutive points, i, i+1 and i+2. For the million-point cloud the
  // loop stops at i = 999,997, which gives 999,998 triangles; that total is what the "polygons"
  // counter shows.
  for (int i = 0; i + 2 < n; i += 1) {
    pcl::Vertices v;
    v.vertices = {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + 1), static_cast<std::uint32_t>(i + 2)};
    mesh.polygons.push_back(v);
    if (mesh.polygons.size() >= 2000000) break;
  }
  for (auto _ : state) {
    vtkSmartPointer<vtkPolyData> data;
    benchmark::DoNotOptimize(ConvertPolygonMeshToPolyData(mesh, data));
  }
  state.counters["polygons"] = static_cast<double>(mesh.polygons.size());
}

void BM_Ours_MovingLeastSquares(benchmark::State& state) {
  // The 0.4 here matches the search radius given to the direct moving-least-squares run below.
  const Cloud& c = TheCloud();
  std::vector<Float3> out;
  for (auto _ : state)
    benchmark::DoNotOptimize(MlsSmoothPoints(c.points.data(), static_cast<int>(c.points.size()), 0.4, false, &out));
}
void BM_Pcl_MovingLeastSquares(benchmark::State& state) {
  pcl::PointCloud<pcl::PointXYZ> result;
  // The search tree and the smoother are created inside the loop, so their setup counts as it
  // would in a user's code. A first-order polynomial is used, and normals are not computed.
  for (auto _ : state) {
    pcl::search::KdTree<pcl::PointXYZ>::Ptr tree(new pcl::search::KdTree<pcl::PointXYZ>);
    pcl::MovingLeastSquares<pcl::PointXYZ, pcl::PointXYZ> mls;
    mls.setInputCloud(TheCloud().plain);
    mls.setSearchMethod(tree);
    mls.setPolynomialOrder(1);
    mls.setSearchRadius(0.4);
    mls.setComputeNormals(false);
    mls.process(result);
    benchmark::DoNotOptimize(result.data());
  }
}

// ---- Poisson, depth 8, normals from 100 neighbours ------------------------------------------------------

constexpr int kPoissonK = 100, kPoissonDepth = 8;

// threads 0: as the command runs (all cores unless OMP_NUM_THREADS says otherwise); 1: the normals on one.
void RunOurPoisson(benchmark::State& state, unsigned threads) {
  // The argument, 100,000 or 1,000,000, picks the cloud. The conversion into poly data happens
  // once, before the loop, so it is not timed.
  const Cloud& c = CloudOf(static_cast<int>(state.range(0)));
  vtkSmartPointer<vtkPolyData> input;
  ConvertArraysToPolyData(c.points.data(), nullptr, nullptr, static_cast<int>(c.points.size()), 0, input);
  vtkSmartPointer<vtkPolyData> out;
  for (auto _ : state) {
    ReconstructPoisson(input, kPoissonK, kPoissonDepth, 8, 8, &out, threads);
    benchmark::DoNotOptimize(out.Get());
  }
  // out is read after the loop, so at least one iteration must have run; the registrations below
  // fix the count at one.
  state.counters["points"] = static_cast<double>(out->GetNumberOfPoints());
}
void BM_Ours_Poisson(benchmark::State& state) { RunOurPoisson(state, 0); }
void BM_Ours_PoissonNormalsOnOneThread(benchmark::State& state) { RunOurPoisson(state, 1); }
// What a PCL user writes: OpenMP normals on all cores, then the reconstruction with the same settings.
void BM_Pcl_Poisson(benchmark::State& state) {
  // Everything runs inside the loop, so the timing covers both the normal estimation and the
  // reconstruction.
  pcl::PolygonMesh mesh;
  for (auto _ : state) {
    pcl::search::KdTree<pcl::PointXYZ>::Ptr tree(new pcl::search::KdTree<pcl::PointXYZ>);
    pcl::NormalEstimationOMP<pcl::PointXYZ, pcl::Normal> estimation;
    estimation.setInputCloud(CloudOf(static_cast<int>(state.range(0))).plain);
    estimation.setSearchMethod(tree);
    estimation.setKSearch(kPoissonK);
    pcl::PointCloud<pcl::Normal>::Ptr normals(new pcl::PointCloud<pcl::Normal>);
    // Normals are estimated from the 100 nearest neighbours using OpenMP, with as many threads as
    // OpenMP chooses by default.
    estimation.compute(*normals);
    pcl::PointCloud<pcl::PointNormal>::Ptr withNormals(new pcl::PointCloud<pcl::PointNormal>);
    // Joins the positions and the normals index by index into one point-with-normal cloud, which
    // is the input Poisson needs.
    pcl::concatenateFields(*CloudOf(static_cast<int>(state.range(0))).plain, *normals, *withNormals);
    pcl::Poisson<pcl::PointNormal> poisson;
    poisson.setInputCloud(withNormals);
    poisson.setDepth(kPoissonDepth);
    poisson.setSolverDivide(8);
    poisson.setIsoDivide(8);
    poisson.setConfidence(true);
    poisson.setManifold(true);
    poisson.reconstruct(mesh);
    benchmark::DoNotOptimize(mesh.polygons.data());
  }
  // The output mesh's point count, taken from its cloud's width times height.
  state.counters["points"] = static_cast<double>(mesh.cloud.width * mesh.cloud.height);
}

// ---- ICP, 100,000 points onto 100,000 ---------------------------------------------------------------------

// A wavy patch (no symmetry to slide along) sampled twice with different jitter; the source is the second
// sampling moved by a known rotation of 3 degrees and a shift.
struct IcpPair {
  std::vector<Float3> target, source;
  // The inverse of the motion that was applied to make the source.
  Eigen::Matrix4f truth = Eigen::Matrix4f::Identity();  // takes the source onto the target
  pcl::PointCloud<pcl::PointXYZ>::Ptr targetCloud{new pcl::PointCloud<pcl::PointXYZ>};
  pcl::PointCloud<pcl::PointXYZ>::Ptr sourceCloud{new pcl::PointCloud<pcl::PointXYZ>};
};

const IcpPair& ThePair() {
  // Built once. A 316 × 316 grid gives 99,856 points in each cloud, spaced 0.05 apart, with x and
  // y running from -7.9 to 7.85. Jitter is at most ±0.025 on each coordinate.
  static const IcpPair pair = [] {
    IcpPair p;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> jitter(-0.5f, 0.5f);
    const int side = 316;
    const Eigen::Vector3f axis = Eigen::Vector3f(0.3f, 0.5f, 0.8f).normalized();
    const Eigen::Affine3f move =
        Eigen::Translation3f(0.3f, -0.2f, 0.1f) * Eigen::AngleAxisf(float(3.0 * M_PI / 180.0), axis);
    auto surface = [](float x, float y) {
      return Float3{x, y, 2.0f * std::sin(x * 0.4f) * std::cos(y * 0.3f) + 0.02f * x * y};
    };
    for (int r = 0; r < side; ++r)
      for (int c = 0; c < side; ++c) {
        const float x = (c - side / 2) * 0.05f, y = (r - side / 2) * 0.05f;
        p.target.push_back(surface(x + 0.05f * jitter(random), y + 0.05f * jitter(random)));
        // The source draws new jitter of its own, so no source point is a moved copy of a target
        // point.
        const Float3 s = surface(x + 0.05f * jitter(random), y + 0.05f * jitter(random));
        const Eigen::Vector3f m = move * Eigen::Vector3f(s.x, s.y, s.z);
        p.source.push_back(Float3{m.x(), m.y(), m.z()});
      }
    p.truth = move.inverse().matrix();
    for (const Float3& q : p.target) p.targetCloud->push_back(pcl::PointXYZ(q.x, q.y, q.z));
    for (const Float3& q : p.source) p.sourceCloud->push_back(pcl::PointXYZ(q.x, q.y, q.z));
    return p;
  }();
  return pair;
}

// How far a found transform is from the true one: rotation in degrees, translation in units.
void ReportError(benchmark::State& state, const Eigen::Matrix4f& found) {
  // If the found transform equals the truth, diff is the identity and both counters read 0. Any
  // leftover rotation appears as the angle of diff's 3×3 block, and any leftover shift as the
  // length of its last column. The work is done in double precision.
  const Eigen::Matrix4d diff = ThePair().truth.cast<double>().inverse() * found.cast<double>();
  const Eigen::Matrix3d rotation = diff.block<3, 3>(0, 0);
  state.counters["deg_off"] = Eigen::AngleAxisd(rotation).angle() * 180.0 / M_PI;
  state.counters["shift_off"] = diff.block<3, 1>(0, 3).norm();
}

IcpSettings DialogIcpSettings() {
  IcpSettings s;  // the dialog's defaults
  s.maxIterations = 100;
  s.ransacIterations = 100;
  s.maxCorrespondenceDistance = 1.0;
  s.fitnessEpsilon = 0.0001;
  return s;
}

void BM_Ours_Icp(benchmark::State& state) {
  const IcpSettings s = DialogIcpSettings();
  // Eigen::Map reads these 16 floats in Eigen's default column-major order, so the error is only
  // meaningful if AlignPointsICP writes them in that layout.
  float matrix[16];
  std::vector<Float3> aligned;
  for (auto _ : state)
    benchmark::DoNotOptimize(AlignPointsICP(ThePair().source, ThePair().target, s, matrix, &aligned));
  ReportError(state, Eigen::Map<Eigen::Matrix4f>(matrix));
}
// The same registration on clouds PCL already holds; fitnessEpsilon overrides the dialog's (0 = the same),
// and transformationEpsilon the fixed 1e-8 (0 = the same).
void RunPclIcp(benchmark::State& state, double fitnessEpsilon, double transformationEpsilon = 0) {
  const IcpSettings s = DialogIcpSettings();
  pcl::PointCloud<pcl::PointXYZ> result;
  Eigen::Matrix4f found = Eigen::Matrix4f::Identity();
  int iterations = 0, stop = 0;
  for (auto _ : state) {
    // The subclass exists only to read PCL's protected iteration counter. A new object is made on
    // each iteration, so every run starts from the identity transform.
    struct Icp : pcl::IterativeClosestPoint<pcl::PointXYZ, pcl::PointXYZ> {
      int Iterations() const { return nr_iterations_; }
    } icp;
    using Svd = pcl::registration::TransformationEstimationSVD<pcl::PointXYZ, pcl::PointXYZ>;
    // SVD estimation is set explicitly, so that the transform fit at each step does not depend on
    // PCL's default choice.
    icp.setTransformationEstimation(Svd::Ptr(new Svd));
    icp.setInputTarget(ThePair().targetCloud);
    icp.setInputSource(ThePair().sourceCloud);
    icp.setMaximumIterations(s.maxIterations);
    icp.setRANSACIterations(s.ransacIterations);
    icp.setMaxCorrespondenceDistance(s.maxCorrespondenceDistance);
    // For example, BM_Pcl_IcpToConvergence passes 1e-12 and 0, which gives a fitness epsilon of
    // 1e-12 and the fixed transformation epsilon of 1e-8.
    icp.setTransformationEpsilon(transformationEpsilon > 0 ? transformationEpsilon : 1e-8);
    icp.setEuclideanFitnessEpsilon(fitnessEpsilon > 0 ? fitnessEpsilon : s.fitnessEpsilon);
    icp.align(result);
    found = icp.getFinalTransformation();
    iterations = icp.Iterations();
    stop = static_cast<int>(icp.getConvergeCriteria()->getConvergenceState());
  }
  ReportError(state, found);
  state.counters["iterations"] = iterations;
  // PCL's convergence state: 1 iterations, 2 transformation epsilon, 3 absolute and 4 relative (fitness) error.
  state.counters["stop"] = stop;
}
// With 0, the dialog's fitness epsilon of 0.0001 and the transformation epsilon of 1e-8 are used,
// so this is the same registration as ours.
void BM_Pcl_Icp(benchmark::State& state) { RunPclIcp(state, 0); }
// The same with a fitness epsilon too small to stop it: how close the other stopping rules get.
void BM_Pcl_IcpToConvergence(benchmark::State& state) { RunPclIcp(state, 1e-12); }
// And with neither epsilon able to stop it: the iteration limit ends it.
void BM_Pcl_IcpAllIterations(benchmark::State& state) { RunPclIcp(state, 1e-30, 1e-30); }

}  // namespace

// Each of these runs only once, because a single Poisson or ICP run is long; every counter it
// reports comes from that one run.
BENCHMARK(BM_Ours_Poisson)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Pcl_Poisson)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Ours_PoissonNormalsOnOneThread)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Ours_Icp)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Pcl_Icp)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Pcl_IcpToConvergence)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Pcl_IcpAllIterations)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Ours_StatisticalRemoval)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcl_StatisticalRemoval)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_VoxelGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcl_VoxelGrid)->Unit(benchmark::kMillisecond);
// Colourless filtering is measured at both sizes, and coloured filtering only on the million-point
// cloud.
BENCHMARK(BM_Ours_VoxelGridNoColours)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcl_VoxelGridXYZ)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_VoxelGridColours)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcl_VoxelGridXYZRGB)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_PassThrough)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcl_PassThrough)->Unit(benchmark::kMillisecond);
// The conversions always take the million-point cloud, whatever the registration says.
BENCHMARK(BM_Conversion_PolyDataToCloudXYZ)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Conversion_PolyDataToCloudXYZRGB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Conversion_CloudXYZRGBToPolyData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Conversion_PolygonMeshToPolyData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_MovingLeastSquares)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcl_MovingLeastSquares)->Unit(benchmark::kMillisecond);
