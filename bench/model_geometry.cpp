// Duplicate merging, adjacency tables and border edges on generated meshes of 100k and 1M triangles,
// against the same work done by VTK (vtkCleanPolyData, vtkPolyData::BuildLinks and its link queries).
#include <benchmark/benchmark.h>
#include <omp.h>
#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <vector>

#include "app/model/Adjacency.h"
#include "app/model/Model.h"
#include "app/model/Normals.h"
#include "app/model/VtkConversions.h"
#include "editing/BorderEdges.h"
#include "processing/MergeDuplicatePoints.h"

namespace {

struct Mesh {
  std::vector<Float3> vertices;
  std::vector<Int3> triangles;
};

// A wavy open grid of about `triangles` triangles, indexed (each vertex shared).
Mesh MakeGrid(int triangles) {
  const int side = static_cast<int>(std::sqrt(triangles / 2.0)) + 1;
  Mesh m;
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c)
      m.vertices.push_back(Float3{float(c), float(r), std::sin(c * 0.1f) * std::cos(r * 0.1f)});
  for (int r = 0; r + 1 < side; ++r)
    for (int c = 0; c + 1 < side; ++c) {
      const int i = r * side + c;
      m.triangles.push_back(Int3{i, i + 1, i + side + 1});
      m.triangles.push_back(Int3{i, i + side + 1, i + side});
    }
  return m;
}

// The same grid as an STL file gives it: three vertices of its own per triangle.
Mesh MakeSoup(const Mesh& grid) {
  Mesh s;
  for (const Int3& t : grid.triangles) {
    const int base = static_cast<int>(s.vertices.size());
    s.vertices.push_back(grid.vertices[t.v0]);
    s.vertices.push_back(grid.vertices[t.v1]);
    s.vertices.push_back(grid.vertices[t.v2]);
    s.triangles.push_back(Int3{base, base + 1, base + 2});
  }
  return s;
}

const Mesh& Grid(int triangles) {
  static Mesh small = MakeGrid(100000), large = MakeGrid(1000000);
  return triangles <= 100000 ? small : large;
}

const Mesh& Soup(int triangles) {
  static Mesh small = MakeSoup(Grid(100000)), large = MakeSoup(Grid(1000000));
  return triangles <= 100000 ? small : large;
}

vtkSmartPointer<vtkPolyData> ToPolyData(const Mesh& m) {
  vtkSmartPointer<vtkPolyData> data;
  ConvertArraysToPolyData(m.vertices.data(), m.triangles.data(), nullptr, static_cast<int>(m.vertices.size()),
                          static_cast<int>(m.triangles.size()), data);
  return data;
}

// Makes m the current model (no normals needed by the measured work).
void LoadModel(const Mesh& m) {
  FreeVertexAdjacency();
  FreeTriangleNeighbours();
  FreeModelArrays();
  DeleteModelArray(gBorderEdgeLines);
  gVertexCount = static_cast<int>(m.vertices.size());
  gTriangleCount = static_cast<int>(m.triangles.size());
  AllocateModelArrays();
  std::copy(m.vertices.begin(), m.vertices.end(), gVertices);
  std::copy(m.triangles.begin(), m.triangles.end(), gTriangles);
}

void Label(benchmark::State& state, const Mesh& m) {
  state.counters["triangles"] = static_cast<double>(m.triangles.size());
  state.counters["vertices"] = static_cast<double>(m.vertices.size());
}

// ---- duplicate merging: an STL-like soup back to a shared-vertex mesh ----------------------------

void BM_MergeDuplicatePoints(benchmark::State& state) {
  const Mesh& soup = Soup(static_cast<int>(state.range(0)));
  std::vector<Float3> v;
  std::vector<Int3> t;
  for (auto _ : state) {
    state.PauseTiming();
    v = soup.vertices;
    t = soup.triangles;
    state.ResumeTiming();
    int vertexCount = 0, triangleCount = 0;
    MergeDuplicatePoints(v.data(), nullptr, t.data(), static_cast<int>(v.size()), static_cast<int>(t.size()),
                         v.data(), nullptr, t.data(), &vertexCount, &triangleCount);
    benchmark::DoNotOptimize(vertexCount);
  }
  Label(state, soup);
}

void BM_VtkCleanPolyData(benchmark::State& state) {
  const Mesh& soup = Soup(static_cast<int>(state.range(0)));
  vtkSmartPointer<vtkPolyData> data = ToPolyData(soup);
  for (auto _ : state) {
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputData(data);
    clean->SetTolerance(0.0);
    clean->Update();
    benchmark::DoNotOptimize(clean->GetOutput()->GetNumberOfPoints());
  }
  Label(state, soup);
}

// ---- vertex adjacency: incident triangles and neighbour vertices of every vertex ----------------------

void BM_FillVertexAdjacency(benchmark::State& state) {
  const Mesh& grid = Grid(static_cast<int>(state.range(0)));
  const int n = static_cast<int>(grid.vertices.size());
  for (auto _ : state) {
    std::vector<VertexAdjacency> table(static_cast<std::size_t>(n));
    FillVertexAdjacency(grid.vertices.data(), grid.triangles.data(), n, static_cast<int>(grid.triangles.size()),
                        table.data());
    benchmark::DoNotOptimize(table.back().neighbourVertexCount);
    state.PauseTiming();
    table.clear();  // freeing the lists is not part of building them
    state.ResumeTiming();
  }
  Label(state, grid);
}

void BM_VtkBuildLinks(benchmark::State& state) {
  const Mesh& grid = Grid(static_cast<int>(state.range(0)));
  vtkSmartPointer<vtkPolyData> data = ToPolyData(grid);
  for (auto _ : state) {
    data->BuildLinks();
    benchmark::DoNotOptimize(data->GetNumberOfCells());
    state.PauseTiming();
    data->DeleteLinks();
    state.ResumeTiming();
  }
  Label(state, grid);
}

// The lists by VTK: BuildLinks, then both lists of every vertex from its links.
void BM_VtkVertexLists(benchmark::State& state) {
  const Mesh& grid = Grid(static_cast<int>(state.range(0)));
  vtkSmartPointer<vtkPolyData> data = ToPolyData(grid);
  const int n = static_cast<int>(grid.vertices.size());
  for (auto _ : state) {
    data->BuildLinks();
    vtkIdType total = 0;
    vtkNew<vtkIdList> neighbours, incident;
    for (int v = 0; v < n; ++v) {
      neighbours->Reset();
      incident->Reset();
      GetVertexNeighbours(v, data, neighbours, incident);
      total += neighbours->GetNumberOfIds();
    }
    benchmark::DoNotOptimize(total);
    state.PauseTiming();
    data->DeleteLinks();
    state.ResumeTiming();
  }
  Label(state, grid);
}

// ---- triangle neighbours and border edges -------------------------------------------------------------

void BM_ComputeBorderEdges(benchmark::State& state) {
  const Mesh& grid = Grid(static_cast<int>(state.range(0)));
  LoadModel(grid);
  for (auto _ : state) {
    ComputeBorderEdges();
    benchmark::DoNotOptimize(gBorderEdgeCount);
  }
  state.counters["border edges"] = gBorderEdgeCount;
  Label(state, grid);
}

// The neighbours by VTK: BuildLinks, then the cell across every edge.
void BM_VtkTriangleNeighbours(benchmark::State& state) {
  const Mesh& grid = Grid(static_cast<int>(state.range(0)));
  vtkSmartPointer<vtkPolyData> data = ToPolyData(grid);
  const vtkIdType t = data->GetNumberOfCells();
  for (auto _ : state) {
    data->BuildLinks();
    vtkNew<vtkIdList> across;
    vtkIdType borders = 0;
    for (vtkIdType c = 0; c < t; ++c) {
      vtkIdType count = 0;
      const vtkIdType* ids = nullptr;
      data->GetCellPoints(c, count, ids);
      for (int k = 0; k < 3; ++k) {
        data->GetCellEdgeNeighbors(c, ids[k], ids[(k + 1) % 3], across);
        borders += across->GetNumberOfIds() == 0;
      }
    }
    benchmark::DoNotOptimize(borders);
    state.PauseTiming();
    data->DeleteLinks();
    state.ResumeTiming();
  }
  Label(state, grid);
}

// ---- the whole first-smoothing preparation from a soup --------------------------------------------------

void BM_EnsureAdjacencyTablesFromSoup(benchmark::State& state) {
  const Mesh& soup = Soup(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    LoadModel(soup);
    state.ResumeTiming();
    EnsureAdjacencyTables();  // merge, vertex table, triangle neighbours, border edges
    benchmark::DoNotOptimize(gBorderEdgeCount);
  }
  Label(state, soup);
}

void BM_VtkCleanAndLinksFromSoup(benchmark::State& state) {
  const Mesh& soup = Soup(static_cast<int>(state.range(0)));
  vtkSmartPointer<vtkPolyData> data = ToPolyData(soup);
  for (auto _ : state) {
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputData(data);
    clean->SetTolerance(0.0);
    clean->Update();
    clean->GetOutput()->BuildLinks();
    benchmark::DoNotOptimize(clean->GetOutput()->GetNumberOfPoints());
  }
  Label(state, soup);
}

// ---- face and vertex normals of the 1M-triangle grid; second argument: threads (0 = OpenMP's own) ----

void BM_FaceAndVertexNormals(benchmark::State& state) {
  const Mesh& m = Grid(static_cast<int>(state.range(0)));
  const int previous = omp_get_max_threads();
  if (state.range(1) > 0) omp_set_num_threads(static_cast<int>(state.range(1)));
  std::vector<Float3> faces(m.triangles.size()), normals(m.vertices.size());
  for (auto _ : state) {
    ComputeFaceNormals(m.vertices.data(), m.triangles.data(), static_cast<int>(m.triangles.size()), faces.data());
    ComputeVertexNormals(faces.data(), m.triangles.data(), static_cast<int>(m.vertices.size()),
                         static_cast<int>(m.triangles.size()), normals.data());
    benchmark::DoNotOptimize(normals.data());
  }
  omp_set_num_threads(previous);
  Label(state, m);
}

// Face normals alone, on one thread, of the 1M-triangle grid (each triangle's longest edge in the same
// place) and of the grid with every vertex moved a little at random (the longest edge anywhere), as
// scanned and remeshed surfaces have it.
void BM_FaceNormals(benchmark::State& state) {
  static const Mesh jittered = [] {
    Mesh m = Grid(1000000);
    unsigned seed = 12345u;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    };
    for (Float3& v : m.vertices) v = Float3{v.x + 0.6f * next(), v.y + 0.6f * next(), v.z + 0.2f * next()};
    return m;
  }();
  const Mesh& m = state.range(0) ? jittered : Grid(1000000);
  const int previous = omp_get_max_threads();
  omp_set_num_threads(1);
  std::vector<Float3> faces(m.triangles.size());
  for (auto _ : state) {
    ComputeFaceNormals(m.vertices.data(), m.triangles.data(), static_cast<int>(m.triangles.size()), faces.data());
    benchmark::DoNotOptimize(faces.data());
  }
  omp_set_num_threads(previous);
  Label(state, m);
}

#define MESH_SIZES ->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()

BENCHMARK(BM_MergeDuplicatePoints) MESH_SIZES;
BENCHMARK(BM_VtkCleanPolyData) MESH_SIZES;
BENCHMARK(BM_FillVertexAdjacency) MESH_SIZES;
BENCHMARK(BM_VtkBuildLinks) MESH_SIZES;
BENCHMARK(BM_VtkVertexLists) MESH_SIZES;
BENCHMARK(BM_ComputeBorderEdges) MESH_SIZES;
BENCHMARK(BM_VtkTriangleNeighbours) MESH_SIZES;
BENCHMARK(BM_EnsureAdjacencyTablesFromSoup) MESH_SIZES;
BENCHMARK(BM_VtkCleanAndLinksFromSoup) MESH_SIZES;

}  // namespace
BENCHMARK(BM_FaceAndVertexNormals)->ArgsProduct({{1000000}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FaceNormals)->ArgName("jittered")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
