// The smoothing family, 10 iterations each on a noisy mesh of about 1,000,000 triangles (and 250,000), against VTK's
// vtkSmoothPolyDataFilter (Laplacian) and vtkWindowedSincPolyDataFilter (Taubin-like) on the same mesh.
// Our steps run on adjacency tables that the program builds once per model; VTK builds its links inside
// every Update, so the Laplacian is also timed with the table build included.
#include <benchmark/benchmark.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkSmoothPolyDataFilter.h>
#include <vtkWindowedSincPolyDataFilter.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "app/model/Adjacency.h"
#include "app/model/Model.h"
#include "app/model/Normals.h"
#include "app/model/VtkConversions.h"
#include "editing/AverageSmoothing.h"
#include "editing/BelyaevSmoothing.h"
#include "editing/FaceNormalSmoothing.h"
#include "editing/FujiwaraSmoothing.h"
#include "editing/LaplacianSmoothing.h"
#include "editing/MeanMedianFilters.h"
#include "editing/SusanSmoothing.h"

namespace {

// Every timed run applies its step this many times, and Label reports the number as the
// "iterations" counter.
constexpr int kIterations = 10;

// Plain vertex and index arrays, built once per size and copied into the global model arrays
// whenever a run needs a fresh model.
struct Mesh {
  std::vector<Float3> vertices;
  std::vector<Int3> triangles;
};

// The grid has side = floor(sqrt(triangles / 2)) + 1 vertices per row, which gives 2 * (side -
// 1)^2 triangles, near the request but not equal to it. For 1,000,000: side = 708, so 999,698
// triangles. For 250,000: side = 354, so 249,218 triangles.
Mesh MakeNoisyGrid(int triangles) {
  {
    const int side = static_cast<int>(std::sqrt(triangles / 2.0)) + 1;
    Mesh m;
    // The fixed seed makes the noise, and so every timed mesh, identical from run to run.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    // Vertices are row-major at index r * side + c, with x = column and y = row. The height is a
    // slow sine-cosine wave plus uniform noise in [-0.05, 0.05].
    for (int r = 0; r < side; ++r)
      for (int c = 0; c < side; ++c)
        m.vertices.push_back(Float3{float(c), float(r), 3.0f * std::sin(c * 0.05f) * std::cos(r * 0.05f) + noise(random)});
    // Each cell with corner i becomes two triangles split along the diagonal from i to i + side +
    // 1. The loops stop one short of side so that i + side + 1 stays inside the vertex array.
    for (int r = 0; r + 1 < side; ++r)
      for (int c = 0; c + 1 < side; ++c) {
        const int i = r * side + c;
        m.triangles.push_back(Int3{i, i + 1, i + side + 1});
        m.triangles.push_back(Int3{i, i + side + 1, i + side});
      }
    return m;
  }
}

// Wavy open grids with noise on their height: about a million triangles, and a quarter of that to show
// that the time grows linearly.
int gMeshSize = 1000000;
// Both grids are built on the first call and kept for the process. gMeshSize selects one of them,
// and any value other than 1000000 selects the quarter grid.
const Mesh& NoisyGrid() {
  static const Mesh large = MakeNoisyGrid(1000000), quarter = MakeNoisyGrid(250000);
  return gMeshSize == 1000000 ? large : quarter;
}

// The old adjacency tables and arrays are freed while the counts still describe the old model. The
// counts are then replaced, the arrays allocated for the new counts and filled, and the normals
// derived from the copied positions.
void LoadModel(const Mesh& m) {
  FreeVertexAdjacency();
  FreeTriangleNeighbours();
  FreeModelArrays();
  gVertexCount = static_cast<int>(m.vertices.size());
  gTriangleCount = static_cast<int>(m.triangles.size());
  AllocateModelArrays();
  std::copy(m.vertices.begin(), m.vertices.end(), gVertices);
  std::copy(m.triangles.begin(), m.triangles.end(), gTriangles);
  ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
  UpdateVertexNormals();
}

// The model as the Apply frame leaves it before the iterations: loaded, tables built.
void PrepareModel() {
  // The model is reloaded and the tables rebuilt only when the vertex count differs from the
  // selected grid or a table is missing. Switching between the two sizes therefore pays one
  // rebuild per switch. The triangles never change between runs, so otherwise only positions and
  // normals are restored.
  if (gVertexCount != static_cast<int>(NoisyGrid().vertices.size()) || !gVertexAdjacency || !gTriangleNeighbours) {
    LoadModel(NoisyGrid());
    EnsureAdjacencyTables();
  }
  // Puts back the noisy positions that the previous timed run smoothed, so every iteration starts
  // from the same input.
  std::copy(NoisyGrid().vertices.begin(), NoisyGrid().vertices.end(), gVertices);
  ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
  UpdateVertexNormals();
}

// Each benchmark reports the triangle count of the grid it used, so the two sizes can be compared
// per triangle.
void Label(benchmark::State& state) {
  state.counters["triangles"] = static_cast<double>(NoisyGrid().triangles.size());
  state.counters["iterations"] = kIterations;
}

// Times run() on a freshly restored model.
void RunOurs(benchmark::State& state, const std::function<void()>& run) {
  // range(0) is the requested triangle count. It must be set before PrepareModel calls NoisyGrid
  // so that the right grid is restored.
  gMeshSize = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // Restoring the model happens with the clock paused, so only run() is measured.
    state.PauseTiming();
    PrepareModel();
    state.ResumeTiming();
    run();
    // Touching the first vertex keeps the compiler from treating the smoothing writes as dead.
    benchmark::DoNotOptimize(gVertices[0]);
  }
  Label(state);
}

// Converts the selected grid with the program's own conversion. The VTK benchmarks call it once,
// outside their timed loops.
vtkSmartPointer<vtkPolyData> NoisyGridPolyData() {
  vtkSmartPointer<vtkPolyData> data;
  const Mesh& m = NoisyGrid();
  ConvertArraysToPolyData(m.vertices.data(), m.triangles.data(), nullptr, static_cast<int>(m.vertices.size()),
                          static_cast<int>(m.triangles.size()), data);
  return data;
}

// ---- the umbrella family ---------------------------------------------------------------------------------

void BM_Laplacian(benchmark::State& state) {
  // Only the smoothing steps are timed here. The adjacency tables are already built by
  // PrepareModel.
  RunOurs(state, [] {
    for (int i = 0; i < kIterations; ++i) LaplacianSmoothStep(CurrentSmoothingMesh(), false);
  });
}

void BM_LaplacianWithAdjacencyBuild(benchmark::State& state) {
  // This benchmark takes no argument and always uses the large grid.
  gMeshSize = 1000000;
  for (auto _ : state) {
    state.PauseTiming();
    LoadModel(NoisyGrid());
    state.ResumeTiming();
    // The table build is inside the timing here, which puts this case on the same footing as VTK,
    // which builds its links within each Update.
    EnsureAdjacencyTables();
    for (int i = 0; i < kIterations; ++i) LaplacianSmoothStep(CurrentSmoothingMesh(), false);
    benchmark::DoNotOptimize(gVertices[0]);
    // The tables are freed untimed, so the next iteration's EnsureAdjacencyTables builds them
    // again from nothing.
    state.PauseTiming();
    FreeVertexAdjacency();
    FreeTriangleNeighbours();
    state.ResumeTiming();
  }
  Label(state);
}

void BM_VtkSmoothPolyDataFilter(benchmark::State& state) {
  // Set before NoisyGridPolyData so that VTK receives the million-triangle grid.
  gMeshSize = 1000000;
  vtkSmartPointer<vtkPolyData> data = NoisyGridPolyData();
  for (auto _ : state) {
    // A new filter each iteration means Update always executes instead of returning a cached
    // output.
    vtkNew<vtkSmoothPolyDataFilter> smooth;
    smooth->SetInputData(data);
    smooth->SetNumberOfIterations(kIterations);
    // The relaxation factor 0.5, feature-edge smoothing off and boundary smoothing on are the
    // settings this Laplacian comparison runs VTK with.
    smooth->SetRelaxationFactor(0.5);
    smooth->FeatureEdgeSmoothingOff();
    smooth->BoundarySmoothingOn();
    smooth->Update();
    benchmark::DoNotOptimize(smooth->GetOutput()->GetNumberOfPoints());
  }
  Label(state);
}

void BM_Taubin(benchmark::State& state) {
  RunOurs(state, [] {
    // The second factor is negative and slightly larger in magnitude than the first, the lambda-mu
    // pairing of Taubin smoothing.
    for (int i = 0; i < kIterations; ++i) TaubinSmoothStep(CurrentSmoothingMesh(), 0.5f, -0.53f, false);
  });
}

void BM_VtkWindowedSincPolyDataFilter(benchmark::State& state) {
  gMeshSize = 1000000;
  vtkSmartPointer<vtkPolyData> data = NoisyGridPolyData();
  for (auto _ : state) {
    vtkNew<vtkWindowedSincPolyDataFilter> smooth;
    smooth->SetInputData(data);
    smooth->SetNumberOfIterations(kIterations);
    // The windowed-sinc filter takes a pass band rather than step factors. The iteration count and
    // boundary settings match the other runs.
    smooth->SetPassBand(0.1);
    smooth->FeatureEdgeSmoothingOff();
    smooth->BoundarySmoothingOn();
    smooth->NonManifoldSmoothingOn();
    smooth->Update();
    benchmark::DoNotOptimize(smooth->GetOutput()->GetNumberOfPoints());
  }
  Label(state);
}

void BM_WeightedAngle(benchmark::State& state) {
  RunOurs(state, [] {
    for (int i = 0; i < kIterations; ++i) WeightedAngleSmoothStep(CurrentSmoothingMesh(), 0.1f, false);
  });
}

void BM_LaplacianHC(benchmark::State& state) {
  RunOurs(state, [] {
    // The snapshot is taken inside the timed lambda, so copying gVertexCount vertices counts in
    // the time. Every step receives the positions from before the first step.
    const std::vector<Float3> reference(gVertices, gVertices + gVertexCount);
    for (int i = 0; i < kIterations; ++i) LaplacianHCSmoothStep(CurrentSmoothingMesh(), reference.data(), 1.0f, 0.5f, false);
  });
}

void BM_Fujiwara(benchmark::State& state) {
  RunOurs(state, [] {
    // This is the only umbrella step here called with its last flag set to true.
    for (int i = 0; i < kIterations; ++i) FujiwaraSmoothStep(CurrentSmoothingMesh(), 0.5f, true);
  });
}

void BM_BorderSmooth(benchmark::State& state) {
  RunOurs(state, [] {
    for (int i = 0; i < kIterations; ++i) BorderSmoothStep(CurrentSmoothingMesh(), 0.5f, false);
  });
}

// ---- normal-based methods ----------------------------------------------------------------------------------

void BM_FaceNormals(benchmark::State& state) {
  RunOurs(state, [] {
    // Only the face normals are smoothed. The vertices are left as restored.
    for (int i = 0; i < kIterations; ++i) SmoothFaceNormalsPass(gFaceNormals, CurrentSmoothingMesh());
  });
}

void BM_MeanFilter(benchmark::State& state) {
  RunOurs(state, [] {
    for (int i = 0; i < kIterations; ++i) {
      // Face normals are recomputed from the current positions before each step, and that cost is
      // part of the measured time.
      ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
      MeanFilterStep(CurrentSmoothingMesh(), gFaceNormals, false);
    }
  });
}

void BM_MedianFilter(benchmark::State& state) {
  RunOurs(state, [] {
    for (int i = 0; i < kIterations; ++i) {
      ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
      MedianFilterStep(CurrentSmoothingMesh(), gFaceNormals, false);
    }
  });
}

// One iteration of the dialog is 20 averaging and 3 fitting passes; ten of each pass are timed here.
void BM_BelyaevPasses(benchmark::State& state) {
  RunOurs(state, [] {
    // The threshold is computed once, outside both loops.
    const float tau = BelyaevThreshold(10.0f);
    // All averaging passes run before any fitting pass, so the fitting works on the normals left
    // by the tenth average.
    for (int i = 0; i < kIterations; ++i) BelyaevNormalAveraging(CurrentSmoothingMesh(), gFaceNormals, tau);
    for (int i = 0; i < kIterations; ++i) BelyaevMeshFitting(CurrentSmoothingMesh(), gFaceNormals, false);
  });
}

void BM_Susan(benchmark::State& state) {
  RunOurs(state, [] {
    // This step reads the vertex normals that PrepareModel computed. They are not recomputed
    // between steps.
    for (int i = 0; i < kIterations; ++i) SusanSmoothStep(CurrentSmoothingMesh(), gVertexNormals, 10, 10, true);
  });
}

void BM_AverageSmooth(benchmark::State& state) {
  RunOurs(state, [] {
    // One scratch buffer of gVertexCount entries is allocated per timed run and reused by every
    // pass.
    std::vector<Float3> averages(gVertexCount);
    for (int i = 0; i < kIterations; ++i)
      ClosestPointOptimisationPass(CurrentSmoothingMesh(), 6, 0.5, false, averages.data());
  });
}

}  // namespace

// Each Arg becomes range(0), the grid's triangle count. Iterations(3) fixes the timed loop at
// three passes.
BENCHMARK(BM_Laplacian)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
// No Arg is given, because these benchmarks set gMeshSize themselves.
BENCHMARK(BM_LaplacianWithAdjacencyBuild)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VtkSmoothPolyDataFilter)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Taubin)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VtkWindowedSincPolyDataFilter)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WeightedAngle)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LaplacianHC)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Fujiwara)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BorderSmooth)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FaceNormals)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MeanFilter)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MedianFilter)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BelyaevPasses)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Susan)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
// A single iteration per size is timed for this benchmark.
BENCHMARK(BM_AverageSmooth)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
