// Winding correction, the own subdivision schemes and triangle removal on generated meshes, against the
// same work done by VTK where VTK has it (cell deletion and vtkCleanPolyData), and the live scan's mesh
// filter on a 640 x 480 grid, which must fit in a camera frame (33 ms).
#include <benchmark/benchmark.h>
#include <vtkCleanPolyData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/model/Adjacency.h"
#include "app/model/Model.h"
#include "app/model/Normals.h"
#include "app/model/VtkConversions.h"
#include "editing/FastMeshCleaning.h"
#include "editing/Subdivision.h"
#include "editing/TriangleRemoval.h"
#include "editing/TriangleWinding.h"
#include "scan/ScanState.h"
#include "scan/ScanTriangulation.h"

namespace {

// The large model arrays would otherwise come fresh from mmap in every iteration, and on a virtual machine
// their first-touch page faults cost more than the schemes themselves; keeping them in the heap measures
// the algorithms.
const bool kHeapKeepsLargeArrays = [] {
  // Under glibc, blocks below 1 GiB now come from the heap rather than their own mmap, so every
  // model array here stays in the heap.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  // Freed memory at the top of the heap is returned to the system only past 1 GiB, so the pages
  // freed by FreeModel are reused by the next LoadModel.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  return true;
}();

// A benchmark's own copy of a mesh: positions plus index triples into them, loaded into the global
// model arrays again whenever a run needs fresh input.
struct Mesh {
  std::vector<Float3> vertices;
  std::vector<Int3> triangles;
};

// A wavy open grid of columns x rows vertices, indexed.
Mesh MakeGrid(int columns, int rows) {
  Mesh m;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      m.vertices.push_back(Float3{float(c), float(r), 3.0f * std::sin(c * 0.05f) * std::cos(r * 0.07f)});
  for (int r = 0; r + 1 < rows; ++r)
    for (int c = 0; c + 1 < columns; ++c) {
      // Cell (r, c) splits along the diagonal from i to i + columns + 1; with columns 3 and i 0
      // the two triangles are {0,1,4} and {0,4,3}, giving 2 * (columns - 1) * (rows - 1) triangles
      // in all.
      const int i = r * columns + c;
      m.triangles.push_back(Int3{i, i + 1, i + columns + 1});
      m.triangles.push_back(Int3{i, i + columns + 1, i + columns});
    }
  return m;
}

Mesh GridOf(int triangles) {
  // The side is picked so that 2 * (side - 1)^2 comes close to the request: 1,000,000 gives side
  // 708 and 999,698 triangles, and 10,000 gives side 71 and 9,800.
  const int side = static_cast<int>(std::sqrt(triangles / 2.0)) + 1;
  return MakeGrid(side, side);
}

// Frees the adjacency tables and every model array and zeroes both counts, so a LoadModel or the
// end of a benchmark starts from an empty model.
void FreeModel() {
  FreeVertexAdjacency();
  FreeTriangleNeighbours();
  DeleteModelArray(gVertices);
  DeleteModelArray(gTriangles);
  DeleteModelArray(gFaceNormals);
  DeleteModelArray(gVertexNormals);
  DeleteModelArray(gVertexColors);
  gVertexCount = gTriangleCount = 0;
}

void LoadModel(const Mesh& m) {
  // Freeing first lets LoadModel run inside timing loops without piling up arrays.
  FreeModel();
  gVertexCount = static_cast<int>(m.vertices.size());
  gTriangleCount = static_cast<int>(m.triangles.size());
  gVertices = NewModelArray<Float3>(gVertexCount);
  gVertexNormals = NewModelArray<Float3>(gVertexCount);
  gTriangles = NewModelArray<Int3>(gTriangleCount);
  gFaceNormals = NewModelArray<Float3>(gTriangleCount);
  std::copy(m.vertices.begin(), m.vertices.end(), gVertices);
  std::copy(m.triangles.begin(), m.triangles.end(), gTriangles);
  // Only face normals are computed here; the vertex normal array is allocated but left unfilled.
  ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
}

// ---- winding ----------------------------------------------------------------------------

void BM_EdgeWindingHalfFlipped(benchmark::State& state) {
  Mesh m = GridOf(static_cast<int>(state.range(0)));
  // Reversing every even-indexed triangle makes half the mesh disagree with its neighbours, which
  // is the worst case the winding fix has to resolve.
  for (std::size_t t = 0; t < m.triangles.size(); t += 2) std::swap(m.triangles[t].v0, m.triangles[t].v2);
  LoadModel(m);
  AllocateTriangleNeighbours();
  // Neighbours are filled once, from the flipped triangles, because every iteration restores
  // exactly those triangles.
  FillTriangleNeighbours(nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    // Restores the half-flipped input, so each timed fix starts from the same state instead of an
    // already fixed mesh.
    std::copy(m.triangles.begin(), m.triangles.end(), gTriangles);
    state.ResumeTiming();
    const WindingFillResult r = FixTriangleEdgeWinding();
    benchmark::DoNotOptimize(r.flips);
  }
  state.counters["triangles"] = static_cast<double>(m.triangles.size());
  FreeModel();
}
BENCHMARK(BM_EdgeWindingHalfFlipped)->Arg(1000000)->Unit(benchmark::kMillisecond);

// ---- subdivision --------------------------------------------------------------------------

template <SubdivisionScheme scheme>
void BM_Subdivide(benchmark::State& state) {
  const Mesh m = GridOf(static_cast<int>(state.range(0)));
  // One untimed run first, so that the heap holds the pages the timed runs write.
  LoadModel(m);
  RunSubdivision(scheme);
  for (auto _ : state) {
    state.PauseTiming();
    // Reloading the grid means each timed run subdivides the original mesh and not the previous
    // run's larger output.
    LoadModel(m);
    state.ResumeTiming();
    RunSubdivision(scheme);
  }
  // The N given to Complexity() is the actual triangle count of the rounded grid, not the
  // argument.
  state.SetComplexityN(static_cast<int64_t>(m.triangles.size()));
  FreeModel();
}
BENCHMARK_TEMPLATE(BM_Subdivide, SubdivisionScheme::BiTri)->RangeMultiplier(4)->Range(10000, 640000)
    ->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK_TEMPLATE(BM_Subdivide, SubdivisionScheme::NineSplit)->RangeMultiplier(4)->Range(10000, 640000)
    ->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK_TEMPLATE(BM_Subdivide, SubdivisionScheme::LoopModified)->Arg(640000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Subdivide, SubdivisionScheme::ThreeSplit)->Arg(10000)->Arg(640000)->Unit(benchmark::kMillisecond);

// ---- adjacency tables: the vertex table (after the duplicate merge) and the triangle neighbours -------------

void BM_AdjacencyTables(benchmark::State& state) {
  const Mesh m = GridOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    LoadModel(m);
    state.ResumeTiming();
    // The model is loaded fresh each time, so both tables are built from scratch in every timed
    // run.
    EnsureAdjacencyTables();
    benchmark::DoNotOptimize(gVertexAdjacency);
  }
  state.counters["triangles"] = static_cast<double>(m.triangles.size());
  FreeModel();
}
BENCHMARK(BM_AdjacencyTables)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_VertexTableOnly(benchmark::State& state) {
  const Mesh m = GridOf(static_cast<int>(state.range(0)));
  LoadModel(m);
  // The table is allocated once and only the fill is timed, run again on the same table each
  // iteration.
  AllocateVertexAdjacency(gVertexCount);
  for (auto _ : state) FillVertexAdjacency(gVertices, gTriangles, gVertexCount, gTriangleCount, gVertexAdjacency);
  state.counters["triangles"] = static_cast<double>(m.triangles.size());
  FreeModel();
}
BENCHMARK(BM_VertexTableOnly)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TriangleNeighboursOnly(benchmark::State& state) {
  const Mesh m = GridOf(static_cast<int>(state.range(0)));
  LoadModel(m);
  AllocateTriangleNeighbours();
  for (auto _ : state) FillTriangleNeighbours(nullptr);
  state.counters["triangles"] = static_cast<double>(m.triangles.size());
  FreeModel();
}
BENCHMARK(BM_TriangleNeighboursOnly)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- removal with cleaning: ours against VTK's cell deletion and cleaner ------------------------

std::vector<int> EveryThird(int count) {
  std::vector<int> ids;
  // Ids ascend by three: for a count of 7 they are 0, 3 and 6.
  for (int t = 0; t < count; t += 3) ids.push_back(t);
  return ids;
}

void BM_DeleteTrianglesClean(benchmark::State& state) {
  const Mesh m = GridOf(static_cast<int>(state.range(0)));
  const std::vector<int> ids = EveryThird(static_cast<int>(m.triangles.size()));
  std::vector<Float3> v;
  std::vector<Int3> t;
  for (auto _ : state) {
    state.PauseTiming();
    // Fresh copies are made each iteration because DeleteTriangles works on these buffers through
    // their pointers and reports the new counts in vc and tc.
    v = m.vertices;
    t = m.triangles;
    state.ResumeTiming();
    int vc = 0, tc = 0;
    DeleteTriangles(1, v.data(), t.data(), nullptr, static_cast<int>(v.size()), static_cast<int>(t.size()), &vc, &tc,
                    ids.data(), static_cast<int>(ids.size()));
    benchmark::DoNotOptimize(tc);
  }
}
BENCHMARK(BM_DeleteTrianglesClean)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_VtkDeleteCellsClean(benchmark::State& state) {
  const Mesh m = GridOf(static_cast<int>(state.range(0)));
  const std::vector<int> ids = EveryThird(static_cast<int>(m.triangles.size()));
  for (auto _ : state) {
    vtkSmartPointer<vtkPolyData> data;
    // Conversion to poly data happens inside the timed loop, so the VTK time includes building its
    // structures and reading them back.
    ConvertArraysToPolyData(m.vertices.data(), m.triangles.data(), nullptr, static_cast<int>(m.vertices.size()),
                            static_cast<int>(m.triangles.size()), data);
    // VTK needs the cell links for RemoveCellReference; DeleteCell only marks a cell, and
    // RemoveDeletedCells compacts the marked ones away.
    data->BuildLinks(0);
    for (int id : ids) {
      data->RemoveCellReference(id);
      data->DeleteCell(id);
    }
    data->RemoveDeletedCells();
    auto cleaner = vtkSmartPointer<vtkCleanPolyData>::New();
    cleaner->SetInputData(data);
    // Zero tolerance merges only exactly coincident points and drops unused ones; the three
    // Convert switches turn cells that collapse under merging into the lower cell type instead of
    // keeping them degenerate.
    cleaner->SetTolerance(0.0);
    cleaner->ConvertLinesToPointsOn();
    cleaner->ConvertPolysToLinesOn();
    cleaner->ConvertStripsToPolysOn();
    cleaner->Update();
    // Output arrays are sized from the cleaner's result, since cleaning changes both counts.
    std::vector<Float3> v(static_cast<std::size_t>(cleaner->GetOutput()->GetNumberOfPoints()));
    std::vector<Int3> t(static_cast<std::size_t>(PolyDataTriangleCount(cleaner->GetOutput())));
    ConvertPolyDataToArrays(cleaner->GetOutput(), v.data(), t.data(), nullptr);
    benchmark::DoNotOptimize(t.data());
  }
}
BENCHMARK(BM_VtkDeleteCellsClean)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// ---- the live scan's mesh filter at 640 x 480 ----------------------------------------------------

// A scan frame: a wavy surface facing the camera with a steep flank and ragged noise.
Mesh ScanFrame() {
  // 640 x 480 vertices give 307,200 points and 2 * 639 * 479 = 612,162 triangles.
  Mesh m = MakeGrid(640, 480);
  for (std::size_t i = 0; i < m.vertices.size(); ++i) {
    Float3& p = m.vertices[i];
    // Past x = 500 the height climbs 8 per unit of x.
    if (p.x > 500) p.z += (p.x - 500) * 8.0f;  // nearly edge-on to the camera
    // A deterministic offset in [0, 0.999] from the vertex index, identical in every run.
    p.z += static_cast<float>((i * 2654435761u) % 1000) * 1e-3f;
  }
  return m;
}

void BM_FastCleanScannedMesh640x480(benchmark::State& state) {
  const Mesh m = ScanFrame();
  gScanVertexCount = static_cast<int>(m.vertices.size());
  gScanVertices = NewModelArray<Float3>(gScanVertexCount);
  gScanTriangles = NewModelArray<Int3>(static_cast<long long>(m.triangles.size()));
  // Vertices are copied only once, outside the loop.
  std::copy(m.vertices.begin(), m.vertices.end(), gScanVertices);
  int removed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Triangles and both counts are restored each iteration, so every timed clean sees the whole
    // frame.
    std::copy(m.triangles.begin(), m.triangles.end(), gScanTriangles);
    gScanTriangleCount = static_cast<int>(m.triangles.size());
    gScanVertexCount = static_cast<int>(m.vertices.size());
    state.ResumeTiming();
    removed = FastCleanScannedMesh(nullptr, kScanCleanCosAlpha, gFastFilterCosine);
  }
  state.counters["triangles"] = static_cast<double>(m.triangles.size());
  // Reports the removal count of the last iteration; every iteration starts from the same input.
  state.counters["removed"] = removed;
  DeleteModelArray(gScanVertices);
  DeleteModelArray(gScanTriangles);
  gScanVertexCount = gScanTriangleCount = 0;
}
BENCHMARK(BM_FastCleanScannedMesh640x480)->Unit(benchmark::kMillisecond);

// The same frame cleaned the VTK way: the marked cells deleted from a poly data without cleaning.
void BM_VtkFastClean640x480(benchmark::State& state) {
  const Mesh m = ScanFrame();
  const int count = static_cast<int>(m.triangles.size());
  for (auto _ : state) {
    // Marking is inside the timed loop, so this side pays for the same geometric test as the fast
    // clean before VTK deletes anything.
    const std::vector<int> ids = MarkTrianglesForCleaningByGeometry(
        m.vertices.data(), m.triangles.data(), static_cast<int>(m.vertices.size()), count, kScanCleanCosAlpha,
        gFastFilterCosine, kScanCleanMinShared);
    vtkSmartPointer<vtkPolyData> data;
    ConvertArraysToPolyData(m.vertices.data(), m.triangles.data(), nullptr, static_cast<int>(m.vertices.size()), count,
                            data);
    data->BuildLinks(0);
    for (int id : ids) {
      data->RemoveCellReference(id);
      data->DeleteCell(id);
    }
    data->RemoveDeletedCells();
    std::vector<Int3> t(static_cast<std::size_t>(PolyDataTriangleCount(data)));
    // Only triangles are read back, and no cleaner runs, to match the fast clean, which removes
    // triangles alone.
    ConvertPolyDataToArrays(data, nullptr, t.data(), nullptr);
    benchmark::DoNotOptimize(t.data());
  }
}
BENCHMARK(BM_VtkFastClean640x480)->Unit(benchmark::kMillisecond);

}  // namespace
