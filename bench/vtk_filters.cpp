// The system's own VTK filters against the stock VTK filters a user would
// otherwise run: isosurfaces against vtkFlyingEdges3D, the implicit modeller
// against vtkImplicitModeller (per-voxel, 1 and all threads). And the commands
// that wrap a stock filter (hole filling, windowed sinc smoothing, Loop
// subdivision) on a model of about 1M triangles against the same filter run
// directly on a poly data, with the model <-> poly data conversions alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <thread>

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkFillHolesFilter.h>
#include <vtkFlyingEdges3D.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkImplicitModeller.h>
#include <vtkLoopSubdivisionFilter.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>
#include <vtkTriangleFilter.h>
#include <vtkWindowedSincPolyDataFilter.h>

#include <algorithm>
#include <vector>

#include "VTK/vtkModifiedImplicitModeller.h"
#include "VTK/vtkModifiedSynchronizedTemplates3D.h"
#include "app/model/Model.h"
#include "app/model/Normals.h"
#include "app/model/VtkConversions.h"
#include "processing/MeshProcessing.h"
#include "processing/ProcessingFrame.h"

namespace
{
// A wrinkled sphere over [-1, 1]^3, as a scanned or reconstructed volume looks.
vtkSmartPointer<vtkImageData> MakeVolume(int n)
{
  // The volume holds n^3 samples over [-1, 1]^3 with spacing h = 2 / (n - 1). For n = 128, h ≈
  // 0.01575, and the last sample lands at -1 + 127h = 1.
  auto image = vtkSmartPointer<vtkImageData>::New();
  image->SetDimensions(n, n, n);
  image->SetOrigin(-1, -1, -1);
  const double h = 2.0 / (n - 1);
  image->SetSpacing(h, h, h);
  auto values = vtkSmartPointer<vtkFloatArray>::New();
  values->SetName("density");
  // The cast makes the sample count a vtkIdType product.
  values->SetNumberOfValues(static_cast<vtkIdType>(n) * n * n);
  vtkIdType id = 0;
  // With k outermost and i innermost, id = i + n * (j + n * k). This is the x-fastest order
  // vtkImageData stores scalars in.
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
      {
        const double x = -1 + i * h, y = -1 + j * h, z = -1 + k * h;
        const double r = std::sqrt(x * x + y * y + z * z);
        // The value is positive inside radius 0.7 and negative outside it, plus a ripple of at
        // most ±0.06. The zero contour is therefore a wrinkled sphere of radius about 0.7.
        values->SetValue(id++, static_cast<float>(0.7 - r + 0.06 * std::sin(9 * x) * std::sin(9 * y) * std::sin(9 * z)));
      }
  image->GetPointData()->SetScalars(values);
  return image;
}

// A 120 by 120 sphere is triangulated. DeepCopy gives a poly data that owns its own arrays,
// independent of the source and triangle filters that go out of scope here.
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

// range(0) is the volume side and range(1) the thread count, where 0 stands for
// hardware_concurrency.
template <typename Filter>
void Isosurface(benchmark::State& state)
{
  auto volume = MakeVolume(static_cast<int>(state.range(0)));
  auto filter = vtkSmartPointer<Filter>::New();
  filter->SetInputData(volume);
  filter->SetValue(0, 0.0);
  // A zero argument becomes all hardware threads, so the "threads" counter shows the real number
  // used.
  const int threads = state.range(1) > 0 ? static_cast<int>(state.range(1))
                                         : static_cast<int>(std::thread::hardware_concurrency());
  // LocalScope applies the thread limit to vtkSMPTools only while the timing loop runs.
  vtkSMPTools::LocalScope(vtkSMPTools::Config{ threads }, [&]() {
    for (auto _ : state)
    {
      // Modified marks the filter out of date. Without it, every Update after the first would
      // return the cached surface and time nothing.
      filter->Modified();
      filter->Update();
    }
  });
  state.counters["threads"] = threads;
  // Taken from the last run's output, so the two isosurface filters can be compared by the size of
  // what they produce.
  state.counters["triangles"] = static_cast<double>(filter->GetOutput()->GetNumberOfPolys());
}

// Both modellers get identical settings: a 100^3 grid, distance capped at 0.1, per-voxel
// processing and no capping. range(0) is the thread count, with 0 meaning all.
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
  // The thread count goes through the modeller's own setting here, not through an SMP scope as in
  // Isosurface.
  modeller->SetNumberOfThreads(threads);
  for (auto _ : state)
  {
    modeller->Modified();
    modeller->Update();
  }
  state.counters["threads"] = threads;
  // Unlike Isosurface, this counter is the input mesh's triangle count.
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

namespace
{
// A closed torus of about 1M triangles (every vertex of valence 6) with a small hole every 4,999
// triangles.
struct CommandMesh
{
  std::vector<Float3> vertices;
  std::vector<Int3> triangles;
};

// The mesh is built on the first call and kept. It has 1000 rings of 500 vertices, and the modulo
// wraps both directions, so without the dropped triangles the torus would be closed.
const CommandMesh& TheCommandMesh()
{
  static const CommandMesh mesh = [] {
    const int around = 1000, across = 500;
    CommandMesh m;
    for (int i = 0; i < around; ++i)
      for (int j = 0; j < across; ++j)
      {
        const double u = 2 * M_PI * i / around, v = 2 * M_PI * j / across;
        // The tube has radius 30 around a circle of radius 100, with a ripple of amplitude 0.5 on
        // the distance from the axis.
        const double r = 100 + 30 * std::cos(v) + 0.5 * std::sin(37 * u) * std::sin(11 * v);
        m.vertices.push_back(Float3{ float(r * std::cos(u)), float(r * std::sin(u)), float(30 * std::sin(v)) });
      }
    int t = 0;
    for (int i = 0; i < around; ++i)
      for (int j = 0; j < across; ++j)
      {
        const int a = i * across + j, b = ((i + 1) % around) * across + j;
        const int c = ((i + 1) % around) * across + (j + 1) % across, d = i * across + (j + 1) % across;
        // t counts candidate triangles from 0 to 999,999. Each candidate with t % 4999 == 2500 is
        // skipped, which happens at k = 0..199 for t = 2500 + 4999k. That leaves 999,800 triangles
        // and 200 single-triangle holes.
        if (t++ % 4999 != 2500)
          m.triangles.push_back(Int3{ a, b, c });
        if (t++ % 4999 != 2500)
          m.triangles.push_back(Int3{ a, c, d });
      }
    return m;
  }();
  return mesh;
}

// The model arrays are freed before the counts change and reallocated for the new counts. The
// normals are then derived from the copied positions.
void LoadCommandMesh()
{
  const CommandMesh& m = TheCommandMesh();
  FreeModelArrays();
  gVertexCount = static_cast<int>(m.vertices.size());
  gTriangleCount = static_cast<int>(m.triangles.size());
  AllocateModelArrays();
  std::copy(m.vertices.begin(), m.vertices.end(), gVertices);
  std::copy(m.triangles.begin(), m.triangles.end(), gTriangles);
  ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
  UpdateVertexNormals();
}

// The model as a VTK user holds it: float points and VTK's default 64-bit cells.
vtkSmartPointer<vtkPolyData> CommandPolyData()
{
  // Points are filled one by one as floats. The cells use VTK's vtkIdType ids, as a plain VTK user
  // would hold them.
  const CommandMesh& m = TheCommandMesh();
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToFloat();
  points->SetNumberOfPoints(static_cast<vtkIdType>(m.vertices.size()));
  for (std::size_t i = 0; i < m.vertices.size(); ++i)
    points->SetPoint(static_cast<vtkIdType>(i), m.vertices[i].x, m.vertices[i].y, m.vertices[i].z);
  auto cells = vtkSmartPointer<vtkCellArray>::New();
  // Reserves exactly one cell per triangle and three ids each, so the inserts below never
  // reallocate.
  cells->AllocateExact(static_cast<vtkIdType>(m.triangles.size()), 3 * static_cast<vtkIdType>(m.triangles.size()));
  for (const Int3& t : m.triangles)
  {
    const vtkIdType ids[3] = { t.v0, t.v1, t.v2 };
    cells->InsertNextCell(3, ids);
  }
  auto data = vtkSmartPointer<vtkPolyData>::New();
  data->SetPoints(points);
  data->SetPolys(cells);
  return data;
}

void LabelCommand(benchmark::State& state)
{
  state.counters["triangles"] = static_cast<double>(TheCommandMesh().triangles.size());
}

// Runs one command on a freshly loaded model per iteration.
template <typename Command>
void RunCommand(benchmark::State& state, Command command)
{
  // Commands change the global model in place, so each iteration reloads it with the clock paused.
  for (auto _ : state)
  {
    state.PauseTiming();
    LoadCommandMesh();
    state.ResumeTiming();
    const bool done = command();
    // A command that reports failure marks the benchmark as errored instead of timing a partial
    // result.
    if (!done)
      state.SkipWithError("the command failed");
    benchmark::DoNotOptimize(gVertices);
  }
  // The result is read from the model left by the last iteration.
  state.counters["result triangles"] = gTriangleCount;
  LabelCommand(state);
}

// Runs a stock filter on the model's poly data (made once, outside the timing).
template <typename Configure>
void RunStock(benchmark::State& state, Configure configure)
{
  // The input is made once. configure builds a new filter each iteration, so Update always
  // executes, and building the filter counts in the time.
  auto input = CommandPolyData();
  vtkIdType polys = 0;
  for (auto _ : state)
  {
    vtkSmartPointer<vtkPolyDataAlgorithm> filter = configure(input);
    filter->Update();
    // Only the last iteration's output size is kept for the counter.
    polys = filter->GetOutput()->GetNumberOfPolys();
  }
  state.counters["result triangles"] = static_cast<double>(polys);
  LabelCommand(state);
}

void BM_Conversion_ModelToPolyData(benchmark::State& state)
{
  // Times the program's conversion of the raw arrays into poly data. No normals are passed.
  const CommandMesh& m = TheCommandMesh();
  for (auto _ : state)
  {
    vtkSmartPointer<vtkPolyData> data;
    ConvertArraysToPolyData(m.vertices.data(), m.triangles.data(), nullptr, static_cast<int>(m.vertices.size()),
      static_cast<int>(m.triangles.size()), data);
    benchmark::DoNotOptimize(data.Get());
  }
  LabelCommand(state);
}

void BM_Conversion_PolyDataToModel(benchmark::State& state)
{
  const CommandMesh& m = TheCommandMesh();
  // The poly data is built once. Each iteration converts it back into preallocated vectors sized
  // from the mesh.
  auto data = CommandPolyData();
  std::vector<Float3> vertices(m.vertices.size());
  std::vector<Int3> triangles(m.triangles.size());
  for (auto _ : state)
  {
    int written = 0;
    ConvertPolyDataToArrays(data, vertices.data(), triangles.data(), nullptr, &written);
    // The count written by the conversion is kept alive, so the conversion cannot be optimised
    // away.
    benchmark::DoNotOptimize(written);
  }
  LabelCommand(state);
}

// The clean step of the commands against vtkCleanPolyData doing the same.
void BM_CleanStep_Ours(benchmark::State& state)
{
  auto input = CommandPolyData();
  vtkIdType points = 0;
  for (auto _ : state)
    points = RunCleanStep(input)->GetNumberOfPoints();
  state.counters["points"] = static_cast<double>(points);
  LabelCommand(state);
}
void BM_CleanStep_Stock(benchmark::State& state)
{
  RunStock(state, [](vtkPolyData* input) {
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    // The shared configuration gives the stock filter the same clean settings as the commands' own
    // step.
    ConfigureCleanStep(clean);
    clean->SetInputData(input);
    return vtkSmartPointer<vtkPolyDataAlgorithm>(clean);
  });
}

void BM_FillHoles_Ours(benchmark::State& state)
{
  // The hole size 70 matches the stock filters below.
  RunCommand(state, [] { return FillModelHolesWorker(70.0); });
}
// The command's pipeline: the clean step, then the filter.
void BM_FillHoles_StockCleanAndFill(benchmark::State& state)
{
  RunStock(state, [](vtkPolyData* input) {
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    ConfigureCleanStep(clean);
    clean->SetInputData(input);
    auto fill = vtkSmartPointer<vtkFillHolesFilter>::New();
    fill->SetInputConnection(clean->GetOutputPort());
    // Filling runs on the cleaned output, as it does inside the command.
    fill->SetHoleSize(70.0);
    return vtkSmartPointer<vtkPolyDataAlgorithm>(fill);
  });
}
void BM_FillHoles_StockFill(benchmark::State& state)
{
  RunStock(state, [](vtkPolyData* input) {
    auto fill = vtkSmartPointer<vtkFillHolesFilter>::New();
    fill->SetInputData(input);
    fill->SetHoleSize(70.0);
    return vtkSmartPointer<vtkPolyDataAlgorithm>(fill);
  });
}

// The Taubin dialog's defaults.
void BM_WindowedSinc_Ours(benchmark::State& state)
{
  // 20 iterations and a factor of 0.01 correspond to the stock run's iteration count and pass band
  // below.
  VtkSmoothingParameters p;
  p.iterations = 20;
  p.smoothingFactor = 0.01;
  RunCommand(state, [&] { return SmoothModelVTK(0, p); });
}
void BM_WindowedSinc_Stock(benchmark::State& state)
{
  RunStock(state, [](vtkPolyData* input) {
    auto sinc = vtkSmartPointer<vtkWindowedSincPolyDataFilter>::New();
    sinc->SetInputData(input);
    sinc->SetNumberOfIterations(20);
    // Feature and edge angles are set even with feature-edge smoothing off, so the stock
    // configuration is complete in every parameter.
    sinc->SetFeatureAngle(30);
    sinc->SetEdgeAngle(90);
    sinc->SetPassBand(0.01);
    sinc->NonManifoldSmoothingOn();
    sinc->NormalizeCoordinatesOn();
    sinc->FeatureEdgeSmoothingOff();
    sinc->BoundarySmoothingOn();
    return vtkSmartPointer<vtkPolyDataAlgorithm>(sinc);
  });
}

void BM_LoopSubdivision_Ours(benchmark::State& state)
{
  // The command is timed with its own load, conversions and clean step, so it can be weighed
  // against the Stock and StockCleanAndLoop cases.
  RunCommand(state, [] { return SubdivideModelVTK(kSubdivideLoop); });
}
void BM_LoopSubdivision_Stock(benchmark::State& state)
{
  RunStock(state, [](vtkPolyData* input) {
    auto loop = vtkSmartPointer<vtkLoopSubdivisionFilter>::New();
    loop->SetInputData(input);
    // One level of Loop subdivision turns each triangle into four.
    loop->SetNumberOfSubdivisions(1);
    return vtkSmartPointer<vtkPolyDataAlgorithm>(loop);
  });
}
// The command's pipeline: the clean step of unused-point removal, then the filter.
void BM_LoopSubdivision_StockCleanAndLoop(benchmark::State& state)
{
  RunStock(state, [](vtkPolyData* input) {
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    ConfigureCleanStep(clean);
    clean->SetInputData(input);
    auto loop = vtkSmartPointer<vtkLoopSubdivisionFilter>::New();
    loop->SetInputConnection(clean->GetOutputPort());
    loop->SetNumberOfSubdivisions(1);
    return vtkSmartPointer<vtkPolyDataAlgorithm>(loop);
  });
}
}

// No iteration count is fixed, so the benchmark library chooses how many to run.
BENCHMARK(BM_Conversion_ModelToPolyData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Conversion_PolyDataToModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanStep_Ours)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CleanStep_Stock)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FillHoles_Ours)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FillHoles_StockCleanAndFill)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FillHoles_StockFill)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WindowedSinc_Ours)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WindowedSinc_Stock)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoopSubdivision_Ours)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoopSubdivision_Stock)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoopSubdivision_StockCleanAndLoop)->Unit(benchmark::kMillisecond)->Iterations(5);

// Arguments: volume side, and thread count (0 for all of the machine's).
BENCHMARK(BM_Isosurface_Ours)->ArgsProduct({ { 128, 256 }, { 1, 0 } })->Unit(benchmark::kMillisecond);
// ArgsProduct gives four cases: sides 128 and 256, each at 1 thread and at all threads.
BENCHMARK(BM_Isosurface_FlyingEdges)->ArgsProduct({ { 128, 256 }, { 1, 0 } })->Unit(benchmark::kMillisecond);
// Argument: thread count, 0 for all of the machine's.
BENCHMARK(BM_ImplicitModeller_Ours)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
// Two cases per modeller: one thread and all threads.
BENCHMARK(BM_ImplicitModeller_Stock)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
