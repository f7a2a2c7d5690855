// Reading large meshes into the model arrays, side by side with the libraries a user
// would otherwise reach for (VTK's PLY reader, Assimp's importer), on the same files
// generated here: a grid of 501 x 1001 vertices, 1,000,000 triangles.
#include <benchmark/benchmark.h>

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <vtkNew.h>
#include <vtkPLYReader.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/model/Model.h"
#include "formats/AssimpImport.h"
#include "formats/ForeignScene.h"
#include "formats/ImportHelper.h"
#include "formats/PlyFiles.h"
#include "formats/Readers.h"
#include "formats/StlFiles.h"

namespace {

constexpr int kColumns = 501, kRows = 1001;  // 1,000,000 triangles

std::string BenchFile(const char* name) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp ? tmp : "/tmp") + "/orvane-bench-" + name;
}

template <class F>
void ForEachTriangle(F f) {
  for (int r = 0; r + 1 < kRows; ++r)
    for (int c = 0; c + 1 < kColumns; ++c) {
      int a = r * kColumns + c, b = a + 1, d = a + kColumns, e = d + 1;
      f(a, b, e);
      f(a, e, d);
    }
}

float Height(int r, int c) { return 0.01f * static_cast<float>((r * 7 + c * 13) % 17); }

const std::string& BinaryPlyFile() {
  static std::string path;
  if (!path.empty()) return path;
  path = BenchFile("grid.ply");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fprintf(f, "ply\nformat binary_little_endian 1.0\nelement vertex %d\nproperty float x\nproperty float y\n"
                  "property float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\n"
                  "element face %d\nproperty list uchar int vertex_indices\nend_header\n",
               kColumns * kRows, 2 * (kColumns - 1) * (kRows - 1));
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      float xyz[3] = {static_cast<float>(c), static_cast<float>(r), Height(r, c)};
      unsigned char rgb[3] = {static_cast<unsigned char>(c), static_cast<unsigned char>(r), 128};
      std::fwrite(xyz, 4, 3, f);
      std::fwrite(rgb, 1, 3, f);
    }
  ForEachTriangle([&](int a, int b, int c) {
    unsigned char n = 3;
    int idx[3] = {a, b, c};
    std::fwrite(&n, 1, 1, f);
    std::fwrite(idx, 4, 3, f);
  });
  std::fclose(f);
  return path;
}

void BM_PlyImportToModelArrays(benchmark::State& state) {
  const std::string& path = BinaryPlyFile();
  for (auto _ : state) {
    if (!ImportPLYFile(path.c_str())) state.SkipWithError("ImportPLYFile failed");
    benchmark::DoNotOptimize(gVertices);
  }
  state.counters["triangles"] = gTriangleCount;
}
BENCHMARK(BM_PlyImportToModelArrays)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_PlyVtkPLYReader(benchmark::State& state) {
  const std::string& path = BinaryPlyFile();
  long long cells = 0;
  for (auto _ : state) {
    vtkNew<vtkPLYReader> reader;
    reader->SetFileName(path.c_str());
    reader->Update();
    cells = reader->GetOutput()->GetNumberOfCells();
  }
  state.counters["triangles"] = static_cast<double>(cells);
}
BENCHMARK(BM_PlyVtkPLYReader)->Unit(benchmark::kMillisecond)->MinTime(2.0);

const std::string& BinaryStlFile() {
  static std::string path;
  if (!path.empty()) return path;
  path = BenchFile("grid.stl");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  char header[80] = "bench";
  std::fwrite(header, 1, 80, f);
  unsigned count = 2u * (kColumns - 1) * (kRows - 1);
  std::fwrite(&count, 4, 1, f);
  ForEachTriangle([&](int a, int b, int c) {
    float facet[12] = {0, 0, 1};
    int corners[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
      int r = corners[k] / kColumns, col = corners[k] % kColumns;
      facet[3 + 3 * k] = static_cast<float>(col);
      facet[4 + 3 * k] = static_cast<float>(r);
      facet[5 + 3 * k] = Height(r, col);
    }
    std::fwrite(facet, 4, 12, f);
    unsigned short attribute = 0;
    std::fwrite(&attribute, 2, 1, f);
  });
  std::fclose(f);
  return path;
}

const std::string& ObjFile() {
  static std::string path;
  if (!path.empty()) return path;
  path = BenchFile("grid.obj");
  std::FILE* f = std::fopen(path.c_str(), "w");
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) std::fprintf(f, "v %d %d %g\n", c, r, Height(r, c));
  ForEachTriangle([&](int a, int b, int c) { std::fprintf(f, "f %d %d %d\n", a + 1, b + 1, c + 1); });
  std::fclose(f);
  return path;
}

// What a user of Assimp would write to get an indexed triangle mesh.
constexpr unsigned kAssimpFlags = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices;

void RunAssimp(benchmark::State& state, const std::string& path, unsigned flags = kAssimpFlags) {
  unsigned triangles = 0;
  for (auto _ : state) {
    const aiScene* scene = aiImportFile(path.c_str(), flags);
    if (!scene) {
      state.SkipWithError("aiImportFile failed");
      break;
    }
    triangles = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) triangles += scene->mMeshes[m]->mNumFaces;
    aiReleaseImport(scene);
  }
  state.counters["triangles"] = triangles;
}

void BM_StlImportToModelArrays(benchmark::State& state) {
  const std::string& path = BinaryStlFile();
  for (auto _ : state) {
    if (!ImportSTLFile(path.c_str())) state.SkipWithError("ImportSTLFile failed");
    benchmark::DoNotOptimize(gVertices);
  }
  state.counters["triangles"] = gTriangleCount;
}
BENCHMARK(BM_StlImportToModelArrays)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_StlAssimpImportFile(benchmark::State& state) { RunAssimp(state, BinaryStlFile()); }
BENCHMARK(BM_StlAssimpImportFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Assimp without any post-processing: its reader alone (a triangle soup for STL).
void BM_StlAssimpImportFileRaw(benchmark::State& state) { RunAssimp(state, BinaryStlFile(), 0); }
BENCHMARK(BM_StlAssimpImportFileRaw)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ObjImportToModelArrays(benchmark::State& state) {
  const std::string& path = ObjFile();
  for (auto _ : state) {
    if (ImportOBJFile(path.c_str()) != 1) state.SkipWithError("ImportOBJFile failed");
    benchmark::DoNotOptimize(gVertices);
  }
  state.counters["triangles"] = gTriangleCount;
}
BENCHMARK(BM_ObjImportToModelArrays)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ObjAssimpImportFile(benchmark::State& state) { RunAssimp(state, ObjFile()); }
BENCHMARK(BM_ObjAssimpImportFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ObjAssimpImportFileRaw(benchmark::State& state) { RunAssimp(state, ObjFile(), 0); }
BENCHMARK(BM_ObjAssimpImportFileRaw)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- Assimp in the import helper against Assimp in this process ----------------------
// The whole open (parse, hand-over, records, model arrays) of the 1,000,000-triangle OBJ.

// CPU seconds of the finished children (the helpers): the wall time of either side
// swings with the machine's load, the CPU time the two spend much less.
double ChildCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

void BM_AssimpOpenThroughHelper(benchmark::State& state) {
  gImportHelperPath = ORVANE_IMPORT_HELPER;
  const std::string& path = ObjFile();
  const double childBefore = ChildCpuSeconds();
  for (auto _ : state)
    if (!ImportWithAssimp(path.c_str())) state.SkipWithError("ImportWithAssimp failed");
  state.counters["triangles"] = gTriangleCount;
  state.counters["helper_cpu_ms"] =
      benchmark::Counter(1e3 * (ChildCpuSeconds() - childBefore), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AssimpOpenThroughHelper)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseRealTime();

void BM_AssimpOpenInProcess(benchmark::State& state) {
  const std::string& path = ObjFile();
  for (auto _ : state) {
    ForeignScene scene;
    std::string reason;
    if (!ParseWithAssimp(path.c_str(), &scene, &reason) || !InstallAssimpScene(scene))
      state.SkipWithError("ParseWithAssimp failed");
  }
  state.counters["triangles"] = gTriangleCount;
}
BENCHMARK(BM_AssimpOpenInProcess)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseRealTime();

// ---- ASCII STL: our streamed reader against vtkSTLReader --------------------------

const std::string& AsciiStlFile() {
  static std::string path;
  if (!path.empty()) return path;
  path = BenchFile("grid-ascii.stl");
  std::FILE* f = std::fopen(path.c_str(), "w");
  std::fprintf(f, "solid grid\n");
  ForEachTriangle([&](int a, int b, int c) {
    std::fprintf(f, "  facet normal 0.000000e+00 0.000000e+00 1.000000e+00\n    outer loop\n");
    for (int v : {a, b, c}) {
      const int r = v / kColumns, col = v % kColumns;
      std::fprintf(f, "      vertex %e %e %e\n", static_cast<float>(col), static_cast<float>(r), Height(r, col));
    }
    std::fprintf(f, "    endloop\n  endfacet\n");
  });
  std::fprintf(f, "endsolid grid\n");
  std::fclose(f);
  return path;
}

void BM_StlAsciiImportToModelArrays(benchmark::State& state) {
  const std::string& path = AsciiStlFile();
  for (auto _ : state)
    if (!ImportSTLFile(path.c_str())) state.SkipWithError("ImportSTLFile failed");
  state.counters["triangles"] = gTriangleCount;
}
BENCHMARK(BM_StlAsciiImportToModelArrays)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_StlAsciiVtkSTLReader(benchmark::State& state) {
  const std::string& path = AsciiStlFile();
  long long cells = 0;
  for (auto _ : state) {
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(path.c_str());
    reader->Update();
    cells = reader->GetOutput()->GetNumberOfCells();
  }
  state.counters["triangles"] = static_cast<double>(cells);
}
BENCHMARK(BM_StlAsciiVtkSTLReader)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
