// The system's own VTK filters against the stock VTK filters a user would
// otherwise run: isosurfaces against vtkFlyingEdges3D, the implicit modeller
// against vtkImplicitModeller (per-voxel, 1 and all threads).
#include <benchmark/benchmark.h>

#include <cmath>
#include <thread>

#include <vtkFlyingEdges3D.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkImplicitModeller.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>
#include <vtkTriangleFilter.h>

#include "VTK/vtkModifiedImplicitModeller.h"
#include "VTK/vtkModifiedSynchronizedTemplates3D.h"

namespace
{
// A wrinkled sphere over [-1, 1]^3, as a scanned or reconstructed volume looks.
vtkSmartPointer<vtkImageData> MakeVolume(int n)
{
  auto image = vtkSmartPointer<vtkImageData>::New();
  image->SetDimensions(n, n, n);
  image->SetOrigin(-1, -1, -1);
  const double h = 2.0 / (n - 1);
  image->SetSpacing(h, h, h);
  auto values = vtkSmartPointer<vtkFloatArray>::New();
  values->SetName("density");
  values->SetNumberOfValues(static_cast<vtkIdType>(n) * n * n);
  vtkIdType id = 0;
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
      {
        const double x = -1 + i * h, y = -1 + j * h, z = -1 + k * h;
        const double r = std::sqrt(x * x + y * y + z * z);
        values->SetValue(id++, static_cast<float>(0.7 - r + 0.06 * std::sin(9 * x) * std::sin(9 * y) * std::sin(9 * z)));
      }
  image->GetPointData()->SetScalars(values);
  return image;
}

vtkSmartPointer<vtkPolyData> MakeMesh()
{
  auto sphere = vtkSmartPointer<vtkSphereSource>::New();
  sphere->SetThetaResolution(120);
  sphere->SetPhiResolution(120);
  auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
  triangles->SetInputConnection(sphere->GetOutputPort());
  triangles->Update();
  auto mesh = vtkSmartPointer<vtkPolyData>::New();
  mesh->DeepCopy(triangles->GetOutput());
  return mesh;
}

template <typename Filter>
void Isosurface(benchmark::State& state)
{
  auto volume = MakeVolume(static_cast<int>(state.range(0)));
  auto filter = vtkSmartPointer<Filter>::New();
  filter->SetInputData(volume);
  filter->SetValue(0, 0.0);
  const int threads = state.range(1) > 0 ? static_cast<int>(state.range(1))
                                         : static_cast<int>(std::thread::hardware_concurrency());
  vtkSMPTools::LocalScope(vtkSMPTools::Config{ threads }, [&]() {
    for (auto _ : state)
    {
      filter->Modified();
      filter->Update();
    }
  });
  state.counters["threads"] = threads;
  state.counters["triangles"] = static_cast<double>(filter->GetOutput()->GetNumberOfPolys());
}

template <typename Modeller>
void DistanceField(benchmark::State& state)
{
  auto mesh = MakeMesh();
  auto modeller = vtkSmartPointer<Modeller>::New();
  modeller->SetInputData(mesh);
  modeller->SetSampleDimensions(100, 100, 100);
  modeller->SetMaximumDistance(0.1);
  modeller->SetProcessModeToPerVoxel();
  modeller->CappingOff();
  const int threads = state.range(0) > 0 ? static_cast<int>(state.range(0))
                                         : static_cast<int>(std::thread::hardware_concurrency());
  modeller->SetNumberOfThreads(threads);
  for (auto _ : state)
  {
    modeller->Modified();
    modeller->Update();
  }
  state.counters["threads"] = threads;
  state.counters["triangles"] = static_cast<double>(mesh->GetNumberOfPolys());
}

void BM_Isosurface_Ours(benchmark::State& state)
{
  Isosurface<vtkModifiedSynchronizedTemplates3D>(state);
}
void BM_Isosurface_FlyingEdges(benchmark::State& state)
{
  Isosurface<vtkFlyingEdges3D>(state);
}
void BM_ImplicitModeller_Ours(benchmark::State& state)
{
  DistanceField<vtkModifiedImplicitModeller>(state);
}
void BM_ImplicitModeller_Stock(benchmark::State& state)
{
  DistanceField<vtkImplicitModeller>(state);
}
}

// Arguments: volume side, and thread count (0 for all of the machine's).
BENCHMARK(BM_Isosurface_Ours)->ArgsProduct({ { 128, 256 }, { 1, 0 } })->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Isosurface_FlyingEdges)->ArgsProduct({ { 128, 256 }, { 1, 0 } })->Unit(benchmark::kMillisecond);
// Argument: thread count, 0 for all of the machine's.
BENCHMARK(BM_ImplicitModeller_Ours)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImplicitModeller_Stock)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
