// The PCL commands' algorithms against the same PCL calls made directly, as a pcl-tools user would, on one
// 100,000-point cloud (a noisy sphere with 1% outliers) in the same run. The difference is the cost of our
// conversions between the model arrays and PCL's clouds (and, for the direct runs, nothing else).
#include <benchmark/benchmark.h>
#include <pcl/filters/passthrough.h>
#include <pcl/filters/statistical_outlier_removal.h>
#include <pcl/filters/voxel_grid.h>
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

struct Cloud {
  std::vector<Float3> points;
  std::vector<ColorRGBA> colors;
  pcl::PointCloud<pcl::PointXYZRGB>::Ptr colored{new pcl::PointCloud<pcl::PointXYZRGB>};
  pcl::PointCloud<pcl::PointXYZ>::Ptr plain{new pcl::PointCloud<pcl::PointXYZ>};
};

Cloud MakeCloud(int n) {
  {
    Cloud c;
    std::mt19937 random(11);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    std::uniform_real_distribution<float> anywhere(-20.0f, 20.0f);
    const double golden = M_PI * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < n; ++i) {
      Float3 p;
      if (i % 100 == 0) {
        p = Float3{anywhere(random), anywhere(random), anywhere(random)};
      } else {
        const double z = 1.0 - 2.0 * (i + 0.5) / n, r = std::sqrt(1.0 - z * z), a = golden * i;
        const float s = 10.0f + noise(random);
        p = Float3{float(s * r * std::cos(a)), float(s * r * std::sin(a)), float(s * z)};
      }
      c.points.push_back(p);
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
}

const Cloud& TheCloud(int n = 100000) {
  static const Cloud small = MakeCloud(100000);
  if (n == 100000) return small;
  static const Cloud large = MakeCloud(1000000);
  return large;
}

CleaningFilterSettings Settings(CleaningFilter filter) {
  CleaningFilterSettings s;
  s.filter = filter;
  s.axis = "z";
  s.minimum = -5;
  s.maximum = 5;
  s.leafSize = 0.3f;
  return s;
}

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
  const Cloud& c = TheCloud(static_cast<int>(state.range(0)));
  const CleaningFilterSettings s = Settings(CleaningFilter::VoxelGrid);
  std::vector<Float3> points;
  for (auto _ : state) {
    const int kept = FilterColoredPoints(c.points.data(), nullptr, static_cast<int>(c.points.size()), s, &points,
                                         nullptr);
    benchmark::DoNotOptimize(kept);
  }
  state.counters["kept"] = static_cast<double>(points.size());
}
void BM_Pcl_VoxelGridXYZ(benchmark::State& state) {
  pcl::VoxelGrid<pcl::PointXYZ> f;
  f.setLeafSize(0.3f, 0.3f, 0.3f);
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
  ConvertArraysToPolyData(c.points.data(), nullptr, c.colors.data(), static_cast<int>(c.points.size()), 0, data);
  for (auto _ : state) {
    ConvertPointCloudXYZRGBToPolyData(*c.colored, data);
    benchmark::DoNotOptimize(data.Get());
  }
}
void BM_Conversion_PolygonMeshToPolyData(benchmark::State& state) {
  const Cloud& c = TheCloud(1000000);
  pcl::PolygonMesh mesh;
  pcl::toPCLPointCloud2(*c.colored, mesh.cloud);
  const int n = static_cast<int>(c.points.size());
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
  const Cloud& c = TheCloud();
  std::vector<Float3> out;
  for (auto _ : state)
    benchmark::DoNotOptimize(MlsSmoothPoints(c.points.data(), static_cast<int>(c.points.size()), 0.4, false, &out));
}
void BM_Pcl_MovingLeastSquares(benchmark::State& state) {
  pcl::PointCloud<pcl::PointXYZ> result;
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

}  // namespace

BENCHMARK(BM_Ours_StatisticalRemoval)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcl_StatisticalRemoval)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_VoxelGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcl_VoxelGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_VoxelGridNoColours)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcl_VoxelGridXYZ)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_VoxelGridColours)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcl_VoxelGridXYZRGB)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_PassThrough)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcl_PassThrough)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Conversion_PolyDataToCloudXYZ)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Conversion_PolyDataToCloudXYZRGB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Conversion_CloudXYZRGBToPolyData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Conversion_PolygonMeshToPolyData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_MovingLeastSquares)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcl_MovingLeastSquares)->Unit(benchmark::kMillisecond);
