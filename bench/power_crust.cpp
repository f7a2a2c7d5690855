// Power-crust reconstruction of sampled spheres, and its Delaunay stage against stock
// vtkDelaunay3D on the same points (an order-of-magnitude reference: vtkDelaunay3D
// triangulates the points without the eight bounding corners).
#include <benchmark/benchmark.h>

#include <vtkDelaunay3D.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnstructuredGrid.h>

#include <cmath>
#include <random>
#include <vector>

#include "VTK/PowerCrustHull.h"
#include "VTK/PowerCrustSites.h"
#include "VTK/vtkPowerCrustSurfaceReconstruction.h"

namespace {

// A scan-like sample: even spiral over a sphere of radius 0.5 (the filter's unit box),
// each radius off by up to 0.2 %.
std::vector<double> SpherePoints(int count) {
  // The fixed seed gives every benchmark and every run the same points, so the three benchmarks
  // below compare on identical input.
  std::mt19937 random(1);
  std::uniform_real_distribution<double> noise(-0.002, 0.002);
  std::vector<double> points;
  points.reserve(3 * static_cast<size_t>(count));
  // The golden angle, about 2.39996 rad; turning by it from one point to the next spreads the
  // spiral evenly in longitude.
  const double golden = M_PI * (3 - std::sqrt(5.0));
  for (int i = 0; i < count; ++i) {
    // z steps evenly from 1 - 1/count down to -1 + 1/count (for 10000 points, 0.9999 to -0.9999),
    // so no point falls exactly on a pole; r is the ring radius at that height and s scales the
    // radius 0.5 by a factor within 1 ± 0.002.
    double z = 1 - (2 * i + 1.0) / count, r = std::sqrt(1 - z * z), a = golden * i, s = 0.5 * (1 + noise(random));
    points.insert(points.end(), {s * r * std::cos(a), s * r * std::sin(a), s * z});
  }
  return points;
}

vtkNew<vtkPolyData> AsPolyData(const std::vector<double>& xyz) {
  vtkNew<vtkPolyData> data;
  vtkNew<vtkPoints> points;
  // Double storage keeps the generated coordinates at full precision.
  points->SetDataTypeToDouble();
  for (size_t i = 0; i < xyz.size(); i += 3) points->InsertNextPoint(&xyz[i]);
  data->SetPoints(points);
  return data;
}

void BM_PowerCrust(benchmark::State& state) {
  auto input = AsPolyData(SpherePoints(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    // Each iteration builds a new filter, so nothing from an earlier Update is reused.
    vtkNew<vtkPowerCrustSurfaceReconstruction> filter;
    filter->SetInputData(input);
    filter->Update();
    state.counters["faces"] = static_cast<double>(filter->GetOutput()->GetNumberOfPolys());
    state.counters["poles"] = static_cast<double>(filter->GetMedialSurface()->GetNumberOfPoints());
  }
}

void BM_PowerCrustDelaunayStage(benchmark::State& state) {
  std::vector<double> points = SpherePoints(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Each iteration starts from a fresh run and repeats reading, shuffling and hull building.
    PowerCrustRun run;
    PcReadFirstSites(run, points.data(), static_cast<int>(state.range(0)));
    PcShuffleSites(run);
    PcBuildHull(run, 3, true);
    state.counters["records"] = static_cast<double>(run.simplices.Count());
  }
}

void BM_VtkDelaunay3D(benchmark::State& state) {
  auto input = AsPolyData(SpherePoints(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    vtkNew<vtkDelaunay3D> delaunay;
    delaunay->SetInputData(input);
    delaunay->Update();
    state.counters["tetrahedra"] = static_cast<double>(delaunay->GetOutput()->GetNumberOfCells());
  }
}

// Each size is timed by a single run.
BENCHMARK(BM_PowerCrust)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PowerCrustDelaunayStage)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_VtkDelaunay3D)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
