// Reading large meshes into the model arrays, side by side with the libraries a user
// would otherwise reach for (VTK's PLY reader, Assimp's importer), on the same files
// generated here: a grid of 501 x 1001 vertices, 1,000,000 triangles.
#include <benchmark/benchmark.h>

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <vtkNew.h>
#include <vtkOBJReader.h>
#include <vtkCellArray.h>
#include <vtkPLYReader.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>
#include <vtkPolyDataWriter.h>
#include <vtkSTLReader.h>
#include <vtkSimplePointsReader.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>
#include <cmath>
#include <cstdint>

#include "app/model/Model.h"
#include "app/seam/ViewHooks.h"
#include "formats/AssimpFileChecks.h"
#include "formats/AssimpImport.h"
#include "formats/ForeignScene.h"
#include "formats/ImportHelper.h"
#include "formats/ImportedObjects.h"
#include "formats/LibraryText.h"
#include "formats/ModelFiles.h"
#include "formats/ObjFiles.h"
#include "formats/PlyFiles.h"
#include "formats/PointCloudFiles.h"
#include "formats/Readers.h"
#include "formats/StlFiles.h"
#include "formats/TextIo.h"
#include "platform/FileReplacement.h"
#include "tests/support/GzipRepeats.h"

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

// The look for zero bytes that the helper takes in a text file before Assimp reads it, on the
// same OBJ file: a small part of the open above.
void BM_AssimpTextZeroCheck(benchmark::State& state) {
  const std::string& path = ObjFile();
  for (auto _ : state) {
    std::string refusal;
    LibraryText text;
    if (!PrepareLibraryText(path.c_str(), false, &text, &refusal)) state.SkipWithError("the zero look refused the file");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FileSizeOf(path.c_str()));
}
BENCHMARK(BM_AssimpTextZeroCheck)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- legacy VTK: the whole open against VTK's reader alone --------------------------
// The grid's 1,000,000 triangles written by VTK's own writer in the three forms a user meets:
// ASCII and BINARY of the 4.2 layout (one list of cells) and BINARY of 5.1 (offsets and
// connectivity). The open (parse in the import helper, hand-over, the model arrays) runs on
// the same file as VTK's reader alone in this process; vtk_alone_ms is that reader's time
// taken between the opens, and per_vtk_alone the ratio of the two.

enum class VtkForm { Ascii, Binary42, Binary51 };

const std::string& LegacyVtkFile(VtkForm form) {
  static std::string paths[3];
  std::string& path = paths[static_cast<int>(form)];
  if (!path.empty()) return path;
  path = BenchFile(form == VtkForm::Ascii      ? "grid-ascii.vtk"
                   : form == VtkForm::Binary42 ? "grid-42.vtk"
                                               : "grid-51.vtk");
  vtkNew<vtkPoints> points;
  points->SetDataTypeToFloat();
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) points->InsertNextPoint(c, r, Height(r, c));
  vtkNew<vtkCellArray> polys;
  ForEachTriangle([&](int a, int b, int c) {
    const vtkIdType ids[3] = {a, b, c};
    polys->InsertNextCell(3, ids);
  });
  vtkNew<vtkPolyData> data;
  data->SetPoints(points);
  data->SetPolys(polys);
  vtkNew<vtkPolyDataWriter> writer;
  writer->SetInputData(data);
  writer->SetFileName(path.c_str());
  if (form == VtkForm::Ascii) writer->SetFileTypeToASCII();
  else writer->SetFileTypeToBinary();
  writer->SetFileVersion(form == VtkForm::Binary51 ? vtkPolyDataWriter::VTK_LEGACY_READER_VERSION_5_1
                                                   : vtkPolyDataWriter::VTK_LEGACY_READER_VERSION_4_2);
  writer->Write();
  return path;
}

long long VtkReaderAloneCells(const std::string& path) {
  vtkNew<vtkPolyDataReader> reader;
  reader->SetFileName(path.c_str());
  reader->Update();
  return reader->GetOutput()->GetNumberOfCells();
}

void BM_LegacyVtkOpen(benchmark::State& state, VtkForm form) {
  gImportHelperPath = ORVANE_IMPORT_HELPER;
  const std::string& path = LegacyVtkFile(form);
  const double childBefore = ChildCpuSeconds();
  double openSeconds = 0, aloneSeconds = 0;
  for (auto _ : state) {
    const auto open = std::chrono::steady_clock::now();
    if (OpenModelFile(path.c_str(), false) != 1 || gTriangleCount != 2 * (kColumns - 1) * (kRows - 1)) {
      state.SkipWithError("the open failed");
      break;
    }
    state.PauseTiming();
    const auto start = std::chrono::steady_clock::now();
    openSeconds += std::chrono::duration<double>(start - open).count();
    if (VtkReaderAloneCells(path) != 2 * (kColumns - 1) * (kRows - 1)) state.SkipWithError("VTK's reader failed");
    aloneSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.ResumeTiming();
  }
  state.counters["triangles"] = gTriangleCount;
  state.counters["helper_cpu_ms"] =
      benchmark::Counter(1e3 * (ChildCpuSeconds() - childBefore), benchmark::Counter::kAvgIterations);
  state.counters["vtk_alone_ms"] = benchmark::Counter(1e3 * aloneSeconds, benchmark::Counter::kAvgIterations);
  if (aloneSeconds > 0) state.counters["per_vtk_alone"] = openSeconds / aloneSeconds;
}

void BM_LegacyVtkReaderAlone(benchmark::State& state, VtkForm form) {
  const std::string& path = LegacyVtkFile(form);
  long long cells = 0;
  for (auto _ : state) cells = VtkReaderAloneCells(path);
  state.counters["triangles"] = static_cast<double>(cells);
}

#define ORVANE_LEGACY_VTK_ROWS(name, form)                                                                      \
  BENCHMARK_CAPTURE(BM_LegacyVtkOpen, name, form)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime(); \
  BENCHMARK_CAPTURE(BM_LegacyVtkReaderAlone, name, form)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime()
ORVANE_LEGACY_VTK_ROWS(Ascii, VtkForm::Ascii);
ORVANE_LEGACY_VTK_ROWS(Binary42, VtkForm::Binary42);
ORVANE_LEGACY_VTK_ROWS(Binary51, VtkForm::Binary51);

// What the open looks at before the helper runs (the zeros of the ASCII text above all), on the
// ASCII file of the open above: a small part of it.
void BM_LegacyVtkChecksBeforeReading(benchmark::State& state) {
  const std::string& path = LegacyVtkFile(VtkForm::Ascii);
  for (auto _ : state)
    if (!ModelFileRefusal(path.c_str()).empty()) state.SkipWithError("ModelFileRefusal refused the file");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FileSizeOf(path.c_str()));
}
BENCHMARK(BM_LegacyVtkChecksBeforeReading)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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

// ---- text readers on gigabyte-class files ---------------------------------------------
// One file per reader of about ORVANE_BENCH_TEXT_MB megabytes (1024 by default; set it
// small for a quick run). The files are kept in TMPDIR and reused while their size
// fits. Run one benchmark per process (--benchmark_filter=TextXyzOurs$ ...): the
// peak_rss_MB counter is the process's peak, file generation included (a few MB).

long long TextTargetBytes() {
  const char* mb = std::getenv("ORVANE_BENCH_TEXT_MB");
  const long long value = mb ? std::atoll(mb) : 1024;
  return (value > 0 ? value : 1024) << 20;
}

// Writes formatted lines through a large buffer.
class TextFileWriter {
 public:
  explicit TextFileWriter(const std::string& path) : file_(std::fopen(path.c_str(), "wb")), buffer_(1 << 20) {}
  ~TextFileWriter() {
    Flush();
    if (file_) std::fclose(file_);
  }
  template <class... A>
  void Line(const char* format, A... args) {
    if (used_ + 512 > buffer_.size()) Flush();
    used_ += static_cast<size_t>(std::snprintf(buffer_.data() + used_, 512, format, args...));
  }
  long long Written() const { return flushed_ + static_cast<long long>(used_); }

 private:
  void Flush() {
    if (file_ && used_) std::fwrite(buffer_.data(), 1, used_, file_);
    flushed_ += static_cast<long long>(used_);
    used_ = 0;
  }
  std::FILE* file_;
  std::vector<char> buffer_;
  size_t used_ = 0;
  long long flushed_ = 0;
};

// The text file name for a size; made by generate(path) when missing.
std::string TextBenchFile(const char* stem, const std::function<void(const std::string&)>& generate) {
  const long long target = TextTargetBytes();
  const std::string path = BenchFile((std::string(stem) + "-" + std::to_string(target >> 20) + "MB").c_str());
  std::FILE* existing = std::fopen(path.c_str(), "rb");
  if (existing) {
    std::fclose(existing);
    return path;
  }
  const std::string part = path + ".part";
  generate(part);
  std::rename(part.c_str(), path.c_str());
  return path;
}

// A scanned surface: coordinates with six decimals, as scanners and our writers give them.
void GridPoint(long long i, int columns, double* x, double* y, double* z) {
  const long long r = i / columns, c = i % columns;
  *x = 0.173 * static_cast<double>(c) - 41.5;
  *y = 0.171 * static_cast<double>(r) - 63.25;
  *z = 12.0 + 0.001 * static_cast<double>((r * 7919 + c * 104729) % 100003);
}

constexpr int kTextColumns = 1000;

const std::string& XyzTextFile() {
  static const std::string path = TextBenchFile("cloud.xyz", [](const std::string& p) {
    TextFileWriter w(p);
    double x, y, z;
    for (long long i = 0; w.Written() < TextTargetBytes(); ++i) {
      GridPoint(i, kTextColumns, &x, &y, &z);
      w.Line("%.6f %.6f %.6f\n", x, y, z);
    }
  });
  return path;
}

// A grid of rows x kTextColumns vertices and its triangles; about bytesPerVertex of text each.
long long TextGridRows(long long bytesPerVertex) {
  const long long rows = TextTargetBytes() / bytesPerVertex / kTextColumns;
  return rows < 2 ? 2 : rows;
}

template <class F>
void ForEachTextTriangle(long long rows, F f) {
  for (long long r = 0; r + 1 < rows; ++r)
    for (int c = 0; c + 1 < kTextColumns; ++c) {
      const long long a = r * kTextColumns + c, b = a + 1, d = a + kTextColumns, e = d + 1;
      f(a, b, e);
      f(a, e, d);
    }
}

const std::string& PlyTextFile() {
  static const std::string path = TextBenchFile("mesh-ascii.ply", [](const std::string& p) {
    const long long rows = TextGridRows(74), vertices = rows * kTextColumns;
    const long long faces = 2 * (rows - 1) * (kTextColumns - 1);
    TextFileWriter w(p);
    w.Line("ply\nformat ascii 1.0\nelement vertex %lld\nproperty float x\nproperty float y\nproperty float z\n",
           vertices);
    w.Line("element face %lld\nproperty list uchar int vertex_indices\nend_header\n", faces);
    double x, y, z;
    for (long long i = 0; i < vertices; ++i) {
      GridPoint(i, kTextColumns, &x, &y, &z);
      w.Line("%.6f %.6f %.6f\n", x, y, z);
    }
    ForEachTextTriangle(rows, [&](long long a, long long b, long long c) { w.Line("3 %lld %lld %lld\n", a, b, c); });
  });
  return path;
}

const std::string& ObjTextFile() {
  static const std::string path = TextBenchFile("mesh.obj", [](const std::string& p) {
    const long long rows = TextGridRows(76), vertices = rows * kTextColumns;
    TextFileWriter w(p);
    double x, y, z;
    for (long long i = 0; i < vertices; ++i) {
      GridPoint(i, kTextColumns, &x, &y, &z);
      w.Line("v %.6f %.6f %.6f\n", x, y, z);
    }
    ForEachTextTriangle(rows, [&](long long a, long long b, long long c) {
      w.Line("f %lld %lld %lld\n", a + 1, b + 1, c + 1);
    });
  });
  return path;
}

const std::string& StlTextFile() {
  static const std::string path = TextBenchFile("mesh-ascii.stl", [](const std::string& p) {
    const long long rows = TextGridRows(480);
    TextFileWriter w(p);
    w.Line("solid scan\n");
    ForEachTextTriangle(rows, [&](long long a, long long b, long long c) {
      w.Line("  facet normal 0.000000e+00 0.000000e+00 1.000000e+00\n    outer loop\n");
      for (long long v : {a, b, c}) {
        double x, y, z;
        GridPoint(v, kTextColumns, &x, &y, &z);
        w.Line("      vertex %e %e %e\n", x, y, z);
      }
      w.Line("    endloop\n  endfacet\n");
    });
    w.Line("endsolid scan\n");
  });
  return path;
}

double PeakRssMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// One open of path per iteration; read() gives the elements read (points or triangles).
void RunTextReader(benchmark::State& state, const std::string& path, const std::function<long long()>& read) {
  const long long bytes = FileSizeOf(path.c_str());
  long long elements = 0;
  for (auto _ : state) {
    elements = read();
    if (elements <= 0) {
      state.SkipWithError("the reader failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["file_MB"] = static_cast<double>(bytes) / 1048576.0;
  state.counters["elements"] = static_cast<double>(elements);
  state.counters["peak_rss_MB"] = PeakRssMegabytes();
}

template <class Reader>
long long VtkCells(const std::string& path, bool points = false) {
  vtkNew<Reader> reader;
  reader->SetFileName(path.c_str());
  reader->Update();
  return points ? reader->GetOutput()->GetNumberOfPoints() : reader->GetOutput()->GetNumberOfCells();
}

void BM_TextXyzOurs(benchmark::State& state) {
  RunTextReader(state, XyzTextFile(), [] {
    return ImportPointCloudFile(XyzTextFile().c_str(), true, false, false, false) ? gVertexCount : 0;
  });
}
void BM_TextXyzVtkSimplePointsReader(benchmark::State& state) {
  RunTextReader(state, XyzTextFile(), [] { return VtkCells<vtkSimplePointsReader>(XyzTextFile(), true); });
}
void BM_TextPlyOurs(benchmark::State& state) {
  RunTextReader(state, PlyTextFile(), [] { return ImportPLYFile(PlyTextFile().c_str()) ? gTriangleCount : 0; });
}
void BM_TextPlyVtkPLYReader(benchmark::State& state) {
  RunTextReader(state, PlyTextFile(), [] { return VtkCells<vtkPLYReader>(PlyTextFile()); });
}
void BM_TextObjOurs(benchmark::State& state) {
  RunTextReader(state, ObjTextFile(), [] { return ImportOBJFile(ObjTextFile().c_str()) == 1 ? gTriangleCount : 0; });
}
void BM_TextObjVtkOBJReader(benchmark::State& state) {
  RunTextReader(state, ObjTextFile(), [] { return VtkCells<vtkOBJReader>(ObjTextFile()); });
}
void BM_TextStlOurs(benchmark::State& state) {
  RunTextReader(state, StlTextFile(), [] { return ImportSTLFile(StlTextFile().c_str()) ? gTriangleCount : 0; });
}
void BM_TextStlVtkSTLReader(benchmark::State& state) {
  RunTextReader(state, StlTextFile(), [] { return VtkCells<vtkSTLReader>(StlTextFile()); });
}
BENCHMARK(BM_TextXyzOurs)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_TextXyzVtkSimplePointsReader)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_TextPlyOurs)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_TextPlyVtkPLYReader)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_TextObjOurs)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_TextObjVtkOBJReader)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_TextStlOurs)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_TextStlVtkSTLReader)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The check a recent file, a drop or a second start runs on a file before asking whether to save a
// changed model, on an XYZ cloud of 2,000,000 points (about 62 MB): its time is spent before the question,
// and the open reads the file again after it.
void BM_CheckBeforeTheQuestionOnXyz(benchmark::State& state) {
  static const std::string path = [] {
    const std::string p = BenchFile("question-cloud.xyz");
    if (FileSizeOf(p.c_str()) <= 0) {
      TextFileWriter w(p);
      double x, y, z;
      for (long long i = 0; i < 2000000; ++i) {
        GridPoint(i, kTextColumns, &x, &y, &z);
        w.Line("%.6f %.6f %.6f\n", x, y, z);
      }
    }
    return p;
  }();
  const std::string model = BenchFile("question-model.xyz");
  {
    TextFileWriter w(model);
    w.Line("0 0 0\n1 0 0\n0 1 0\n");
  }
  if (!ImportPointCloudFile(model.c_str(), true, false, false, false)) state.SkipWithError("no model to lose");
  gModelChanged = true;
  for (auto _ : state)
    if (!RefusalBeforeAskingToOpen(path.c_str()).empty()) state.SkipWithError("the check refused the cloud");
  state.counters["file_MB"] = static_cast<double>(FileSizeOf(path.c_str())) / 1048576.0;
}
BENCHMARK(BM_CheckBeforeTheQuestionOnXyz)->Unit(benchmark::kMillisecond)->UseRealTime();

// Export as PLY of a 1,000,000-vertex grid (1,996,002 triangles) over an existing file: an ordinary
// one (arg 0) is replaced by a rename; one with a second hard link (arg 1) is rewritten in place,
// its old content first copied beside it and synced.
void BM_PlyExportReplacing(benchmark::State& state) {
  constexpr int kSide = 1000;
  static std::vector<Float3> vertices;
  static std::vector<Int3> triangles;
  if (vertices.empty()) {
    for (int r = 0; r < kSide; ++r)
      for (int c = 0; c < kSide; ++c)
        vertices.push_back({static_cast<float>(c), static_cast<float>(r), Height(r, c)});
    for (int r = 0; r + 1 < kSide; ++r)
      for (int c = 0; c + 1 < kSide; ++c) {
        const int a = r * kSide + c, b = a + 1, d = a + kSide, e = d + 1;
        triangles.push_back({a, b, e});
        triangles.push_back({a, e, d});
      }
  }
  const bool linked = state.range(0) != 0;
  const std::string path = BenchFile(linked ? "export-linked.ply" : "export.ply"), link = path + ".link";
  std::remove(path.c_str());
  std::remove(link.c_str());
  auto save = [&] {
    return WriteReplacing(path, [&](const char* aside) {
      return WritePLY(1, aside, kSide * kSide, static_cast<int>(triangles.size()), vertices.data(), nullptr,
                      triangles.data());
    });
  };
  if (!save()) state.SkipWithError("the first export failed");
  if (linked && ::link(path.c_str(), link.c_str()) != 0) state.SkipWithError("no second link");
  for (auto _ : state)
    if (!save()) state.SkipWithError(WriteFailureReason().c_str());
  std::remove(path.c_str());
  std::remove(link.c_str());
}
BENCHMARK(BM_PlyExportReplacing)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// ---- every text reader at two sizes ---------------------------------------------------
// The whole open (OpenModelFile) of each text format at 250,000 and 1,000,000 elements
// (triangles of a mesh, points of a cloud). A reader whose cost grows with the file alone
// reads as many elements per second at both sizes (items_per_second); one that does
// work per element that depends on its place in the file slows down at the larger size.
// Buffers past glibc's mmap threshold (32 MB: the larger size's file text, arrays and
// lists) would come as fresh pages at every open while the smaller size's are reused; where
// page faults are slow (a virtual machine) that alone lowered the larger size's rate by half.
// Freed memory is kept in the heap for the next open (below), leaving the readers' own cost.
const bool kHeapKeepsLargeBuffers = [] {
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  return true;
}();

enum class TextForm { Off, Obj, Ply, Stl, Xyz, Pts, Vrml, Asc, Ase };

constexpr int kSizedColumns = 501;  // a grid of 501 x rows vertices: 1000 triangles a row

// The grid's triangles for elements triangles (a whole number of rows).
long long SizedRows(long long elements) { return elements / (2 * (kSizedColumns - 1)) + 1; }

template <class F>
void ForEachSizedTriangle(long long rows, F f) {
  for (long long r = 0; r + 1 < rows; ++r)
    for (long long c = 0; c + 1 < kSizedColumns; ++c) {
      const long long a = r * kSizedColumns + c, b = a + 1, d = a + kSizedColumns, e = d + 1;
      f(a, b, e);
      f(a, e, d);
    }
}

void WriteSizedFile(TextForm form, long long elements, const std::string& path) {
  TextFileWriter w(path);
  const long long rows = SizedRows(elements), vertices = rows * kSizedColumns;
  const long long triangles = 2 * (rows - 1) * (kSizedColumns - 1);
  double x, y, z;
  auto vertexLines = [&](const char* format) {
    for (long long i = 0; i < vertices; ++i) {
      GridPoint(i, kSizedColumns, &x, &y, &z);
      w.Line(format, x, y, z);
    }
  };
  switch (form) {
    case TextForm::Off:
      w.Line("OFF\n%lld %lld 0\n", vertices, triangles);
      vertexLines("%.6f %.6f %.6f\n");
      ForEachSizedTriangle(rows, [&](long long a, long long b, long long c) { w.Line("3 %lld %lld %lld\n", a, b, c); });
      break;
    case TextForm::Obj:
      vertexLines("v %.6f %.6f %.6f\n");
      ForEachSizedTriangle(rows, [&](long long a, long long b, long long c) {
        w.Line("f %lld %lld %lld\n", a + 1, b + 1, c + 1);
      });
      break;
    case TextForm::Ply:
      w.Line("ply\nformat ascii 1.0\nelement vertex %lld\nproperty float x\nproperty float y\nproperty float z\n",
             vertices);
      w.Line("element face %lld\nproperty list uchar int vertex_indices\nend_header\n", triangles);
      vertexLines("%.6f %.6f %.6f\n");
      ForEachSizedTriangle(rows, [&](long long a, long long b, long long c) { w.Line("3 %lld %lld %lld\n", a, b, c); });
      break;
    case TextForm::Stl:
      w.Line("solid scan\n");
      ForEachSizedTriangle(rows, [&](long long a, long long b, long long c) {
        w.Line("  facet normal 0.000000e+00 0.000000e+00 1.000000e+00\n    outer loop\n");
        for (long long v : {a, b, c}) {
          GridPoint(v, kSizedColumns, &x, &y, &z);
          w.Line("      vertex %e %e %e\n", x, y, z);
        }
        w.Line("    endloop\n  endfacet\n");
      });
      w.Line("endsolid scan\n");
      break;
    case TextForm::Xyz:
      for (long long i = 0; i < elements; ++i) {
        GridPoint(i, kTextColumns, &x, &y, &z);
        w.Line("%.6f %.6f %.6f\n", x, y, z);
      }
      break;
    case TextForm::Pts:
      w.Line("#Version 1.0\nNumber of Vertices : %lld\n", elements);
      for (long long i = 0; i < elements; ++i) {
        GridPoint(i, kTextColumns, &x, &y, &z);
        w.Line("%.6f %.6f %.6f\n", x, y, z);
      }
      break;
    case TextForm::Asc:
      for (long long i = 0; i < elements; ++i) {
        GridPoint(i, kTextColumns, &x, &y, &z);
        w.Line("%.6f, %.6f, %.6f\n", x, y, z);
      }
      break;
    case TextForm::Ase: {
      // Read by the library, in the import helper, after the checks of a whole file.
      w.Line("*3DSMAX_ASCIIEXPORT\t200\n*GEOMOBJECT {\n\t*NODE_NAME \"grid\"\n\t*MESH {\n\t\t*TIMEVALUE 0\n"
             "\t\t*MESH_NUMVERTEX %lld\n\t\t*MESH_NUMFACES %lld\n\t\t*MESH_VERTEX_LIST {\n", vertices, triangles);
      for (long long i = 0; i < vertices; ++i) {
        GridPoint(i, kSizedColumns, &x, &y, &z);
        w.Line("\t\t\t*MESH_VERTEX %lld\t%.6f\t%.6f\t%.6f\n", i, x, y, z);
      }
      w.Line("\t\t}\n\t\t*MESH_FACE_LIST {\n");
      long long face = 0;
      ForEachSizedTriangle(rows, [&](long long a, long long b, long long c) {
        w.Line("\t\t\t*MESH_FACE %lld: A: %lld B: %lld C: %lld AB: 1 BC: 1 CA: 1\n", face++, a, b, c);
      });
      w.Line("\t\t}\n\t}\n}\n");
      break;
    }
    case TextForm::Vrml:
      w.Line("#VRML V2.0 utf8\nShape {\n  geometry IndexedFaceSet {\n    coord Coordinate {\n      point [\n");
      vertexLines("        %.6f %.6f %.6f,\n");
      w.Line("      ]\n    }\n    coordIndex [\n");
      ForEachSizedTriangle(rows, [&](long long a, long long b, long long c) {
        w.Line("      %lld, %lld, %lld, -1,\n", a, b, c);
      });
      w.Line("    ]\n  }\n}\n");
      break;
  }
}

const char* SizedExtension(TextForm form) {
  switch (form) {
    case TextForm::Off: return "off";
    case TextForm::Obj: return "obj";
    case TextForm::Ply: return "ply";
    case TextForm::Stl: return "stl";
    case TextForm::Xyz: return "xyz";
    case TextForm::Pts: return "pts";
    case TextForm::Vrml: return "wrl";
    case TextForm::Asc: return "asc";
    case TextForm::Ase: return "ase";
  }
  return "";
}

// The file of form at elements, made when missing and kept in TMPDIR for later runs.
std::string SizedTextFile(TextForm form, long long elements) {
  const std::string path =
      BenchFile(("sized-" + std::to_string(elements) + "." + SizedExtension(form)).c_str());
  std::FILE* existing = std::fopen(path.c_str(), "rb");
  if (existing) {
    std::fclose(existing);
    return path;
  }
  const std::string part = path + ".part";
  WriteSizedFile(form, elements, part);
  std::rename(part.c_str(), path.c_str());
  return path;
}

void BM_TextReaderAtSize(benchmark::State& state, TextForm form) {
  const long long elements = state.range(0);
  const std::string path = SizedTextFile(form, elements);
  const bool cloud = form == TextForm::Xyz || form == TextForm::Pts || form == TextForm::Asc;
  gImportHelperPath = ORVANE_IMPORT_HELPER;
  long long read = 0;
  for (auto _ : state) {
    if (OpenModelFile(path.c_str(), false) != 1) {
      state.SkipWithError("the open failed");
      break;
    }
    read = cloud ? gVertexCount : gTriangleCount;
  }
  state.SetItemsProcessed(state.iterations() * read);
  state.counters["elements"] = static_cast<double>(read);
  state.counters["file_MB"] = static_cast<double>(FileSizeOf(path.c_str())) / 1048576.0;
}

// ---- compressed text ---------------------------------------------------------------------
// A gzip-compressed VRML file of 2.2 MB that packs a triangle and 2.2 billion blanks (deflate's
// most, about 1,000 to 1), opened to its refusal; and the grid's VRML text of 1,000,000 triangles
// gzip-compressed, opened, beside the same text unpacked (TextReaderAtSize/Vrml).

const std::string& GzipBlanksFile() {
  static std::string path;
  if (!path.empty()) return path;
  path = BenchFile("blanks.wrl");
  const std::string text = "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, "
                           "0 1 0] }\ncoordIndex [0 1 2 -1] } }\n";
  const std::string piece(1 << 20, ' ');
  constexpr unsigned kPieces = 2200;
  const std::string file = GzipOfRepeats(text, piece, kPieces);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
  return path;
}

void BM_GzipBlanksRefused(benchmark::State& state) {
  const std::string& path = GzipBlanksFile();
  for (auto _ : state) {
    if (OpenModelFile(path.c_str(), false) != 0) {
      state.SkipWithError("the file opened");
      break;
    }
  }
  state.counters["file_MB"] = static_cast<double>(FileSizeOf(path.c_str())) / 1048576.0;
  state.counters["peak_rss_MB"] = PeakRssMegabytes();
}
BENCHMARK(BM_GzipBlanksRefused)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_GzipVrmlOpen(benchmark::State& state) {
  const std::string plain = SizedTextFile(TextForm::Vrml, state.range(0));
  const std::string path = plain + ".gz.wrl";
  if (FileSizeOf(path.c_str()) <= 0) {
    std::FILE* in = std::fopen(plain.c_str(), "rb");
    gzFile out = gzopen(path.c_str(), "wb");
    char buffer[1 << 16];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) gzwrite(out, buffer, static_cast<unsigned>(got));
    gzclose(out);
    std::fclose(in);
  }
  for (auto _ : state) {
    if (OpenModelFile(path.c_str(), false) != 1) {
      state.SkipWithError("the open failed");
      break;
    }
  }
  state.counters["triangles"] = gTriangleCount;
  state.counters["file_MB"] = static_cast<double>(FileSizeOf(path.c_str())) / 1048576.0;
  state.counters["unpacked_MB"] = static_cast<double>(FileSizeOf(plain.c_str())) / 1048576.0;
  state.counters["peak_rss_MB"] = PeakRssMegabytes();
}
BENCHMARK(BM_GzipVrmlOpen)->Arg(1000000)->Arg(3000000)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

// A gzip-compressed VRML file of one-triangle Shapes (about 114 bytes of text each, packed about
// 40 to 1, under the unpacking rule), opened whole: the scene reader's cost per Shape; and the same
// as VRML 1.0, a Separator of a Coordinate3 and an IndexedFaceSet each, through its own reader. Run
// one size per process (--benchmark_filter='GzipVrmlShapes/Vrml2/2703360/'): peak_rss_MB is the
// process's peak, model_MB the heap the open model holds after it, so peak_over_model_MB is what the
// open took beyond the model, and bytes_per_shape that over the Shapes.
std::string GzipShapesFile(long long shapes, bool vrml1) {
  const std::string path =
      BenchFile(("shapes-" + std::string(vrml1 ? "v1-" : "") + std::to_string(shapes) + ".wrl").c_str());
  if (FileSizeOf(path.c_str()) > 0) return path;
  // 1024 Shapes a piece, each a triangle whose corners differ from the last few Shapes' (a few of
  // them by a random digit), so that deflate finds them within its window but not all alike.
  std::mt19937 random(7);
  std::string piece;
  for (int i = 0; i < 1024; ++i) {
    const int x = i % 250, lift = random() % 16 == 0 ? 2 : 1;
    char shape[160];
    std::snprintf(shape, sizeof shape,
                  vrml1 ? "Separator { Coordinate3 { point [%d 0 0, %d 1 0, %d 0 %d] } "
                          "IndexedFaceSet { coordIndex [0 1 2 -1] } }\n"
                        : "Shape { geometry IndexedFaceSet { coord Coordinate { point [%d 0 0, %d 1 0, %d 0 %d] } "
                          "coordIndex [0 1 2 -1] } }\n",
                  x, x, x, lift);
    piece += shape;
  }
  const std::string file = GzipOfRepeats(vrml1 ? "#VRML V1.0 ascii\n" : "#VRML V2.0 utf8\n", piece,
                                         static_cast<unsigned>(shapes / 1024));
  const std::string part = path + ".part";
  std::FILE* f = std::fopen(part.c_str(), "wb");
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
  std::rename(part.c_str(), path.c_str());
  return path;
}

double HeapInUseMegabytes() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / 1048576.0;
}

void BM_GzipVrmlShapes(benchmark::State& state, bool vrml1) {
  const std::string path = GzipShapesFile(state.range(0), vrml1);
  const double before = PeakRssMegabytes();
  for (auto _ : state) {
    if (OpenModelFile(path.c_str(), false) != 1) {
      state.SkipWithError("the open failed");
      break;
    }
  }
  const double peak = PeakRssMegabytes(), model = HeapInUseMegabytes();
  state.counters["shapes"] = gImportedObjectCount;
  state.counters["file_MB"] = static_cast<double>(FileSizeOf(path.c_str())) / 1048576.0;
  state.counters["peak_rss_MB"] = peak;
  state.counters["model_MB"] = model;
  state.counters["peak_over_model_MB"] = peak - std::max(before, model);
  state.counters["bytes_per_shape"] = (peak - std::max(before, model)) * 1048576.0 / std::max(1, gImportedObjectCount);
}
BENCHMARK_CAPTURE(BM_GzipVrmlShapes, Vrml2, false)->Arg(270336)->Arg(2703360)->Unit(benchmark::kSecond)
    ->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(BM_GzipVrmlShapes, Vrml1, true)->Arg(270336)->Arg(2703360)->Unit(benchmark::kSecond)
    ->Iterations(1)->UseRealTime();

// ---- polygons ---------------------------------------------------------------------------
// The open of 1,000,000 quads of a gently curved grid (every one convex: the fan they always made,
// after the convex test the cut runs on each), and of one star-shaped polygon of 100,000 corners
// (a notch at every other corner), which the cut must take in well under a second.

// LibraryObjQuads: the OBJ quads with a material library, which the import helper reads through Assimp.
enum class PolygonForm { OffQuads, ObjQuads, BinaryPlyQuads, VtkStar, OffStar, AsciiPlyQuads, VrmlQuads, LibraryObjQuads };

std::string PolygonFile(PolygonForm form) {
  constexpr int kSide = 1001;  // 1,000,000 quads
  constexpr int kStar = 100000;
  static const char* const kNames[] = {"quads.off", "quads.obj", "quads.ply", "star.vtk", "star.off", "quads-ascii.ply",
                                       "quads.wrl",  "quads-mtl.obj"};
  const std::string path = BenchFile(kNames[static_cast<int>(form)]);
  if (FileSizeOf(path.c_str()) > 0) return path;
  const bool star = form == PolygonForm::VtkStar || form == PolygonForm::OffStar;
  std::vector<Float3> points;
  if (star) {
    for (int i = 0; i < kStar; ++i) {
      const double r = i % 2 ? 100.0 : 200.0, t = 2 * M_PI * i / kStar;
      points.push_back({static_cast<float>(r * std::cos(t)), static_cast<float>(r * std::sin(t)), 0.0f});
    }
  } else {
    for (int r = 0; r < kSide; ++r)
      for (int c = 0; c < kSide; ++c) points.push_back({static_cast<float>(c), static_cast<float>(r), Height(r, c)});
  }
  const long long quads = static_cast<long long>(kSide - 1) * (kSide - 1);
  auto corners = [&](long long q, int k) {
    const int r = static_cast<int>(q / (kSide - 1)), c = static_cast<int>(q % (kSide - 1));
    const int a = r * kSide + c;
    const int ring[4] = {a, a + 1, a + 1 + kSide, a + kSide};
    return ring[k];
  };
  if (form == PolygonForm::BinaryPlyQuads) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fprintf(f, "ply\nformat binary_little_endian 1.0\nelement vertex %zu\nproperty float x\nproperty float y\n"
                    "property float z\nelement face %lld\nproperty list uchar int vertex_indices\nend_header\n",
                 points.size(), quads);
    std::fwrite(points.data(), sizeof(Float3), points.size(), f);
    for (long long q = 0; q < quads; ++q) {
      const unsigned char four = 4;
      std::fwrite(&four, 1, 1, f);
      for (int k = 0; k < 4; ++k) {
        const std::int32_t v = corners(q, k);
        std::fwrite(&v, 4, 1, f);
      }
    }
    std::fclose(f);
    return path;
  }
  TextFileWriter w(path);
  if (form == PolygonForm::AsciiPlyQuads || form == PolygonForm::VrmlQuads) {
    const bool ply = form == PolygonForm::AsciiPlyQuads;
    if (ply)
      w.Line("ply\nformat ascii 1.0\nelement vertex %zu\nproperty float x\nproperty float y\nproperty float z\n"
             "element face %lld\nproperty list uchar int vertex_indices\nend_header\n",
             points.size(), quads);
    else w.Line("#VRML V2.0 utf8\nShape {\n  geometry IndexedFaceSet {\n    coord Coordinate {\n      point [\n");
    for (const Float3& v : points) w.Line(ply ? "%.6f %.6f %.6f\n" : "        %.6f %.6f %.6f,\n", v.x, v.y, v.z);
    if (!ply) w.Line("      ]\n    }\n    coordIndex [\n");
    for (long long q = 0; q < quads; ++q)
      w.Line(ply ? "4 %d %d %d %d\n" : "      %d, %d, %d, %d, -1,\n", corners(q, 0), corners(q, 1), corners(q, 2),
             corners(q, 3));
    if (!ply) w.Line("    ]\n  }\n}\n");
    return path;
  }
  const bool obj = form == PolygonForm::ObjQuads || form == PolygonForm::LibraryObjQuads;
  if (form == PolygonForm::LibraryObjQuads) w.Line("mtllib quads.mtl\n");
  if (form == PolygonForm::VtkStar)
    w.Line("# vtk DataFile Version 3.0\nstar\nASCII\nDATASET POLYDATA\nPOINTS %d float\n", kStar);
  else if (!obj)
    w.Line("OFF\n%zu %lld 0\n", points.size(), star ? 1LL : quads);
  for (const Float3& v : points) w.Line(obj ? "v %.6f %.6f %.6f\n" : "%.6f %.6f %.6f\n", v.x, v.y, v.z);
  if (star) {
    if (form == PolygonForm::VtkStar) w.Line("POLYGONS 1 %d\n", kStar + 1);
    w.Line("%d", kStar);
    for (int i = 0; i < kStar; ++i) w.Line(" %d", i);
    w.Line("\n");
    return path;
  }
  for (long long q = 0; q < quads; ++q) {
    if (obj) w.Line("f %d %d %d %d\n", corners(q, 0) + 1, corners(q, 1) + 1, corners(q, 2) + 1, corners(q, 3) + 1);
    else w.Line("4 %d %d %d %d\n", corners(q, 0), corners(q, 1), corners(q, 2), corners(q, 3));
  }
  return path;
}

void BM_PolygonsOpen(benchmark::State& state, PolygonForm form) {
  gImportHelperPath = ORVANE_IMPORT_HELPER;
  const std::string path = PolygonFile(form);
  const bool star = form == PolygonForm::VtkStar || form == PolygonForm::OffStar;
  const int expected = star ? 99998 : 2000000;
  for (auto _ : state) {
    if (OpenModelFile(path.c_str(), false) != 1 || gTriangleCount != expected) {
      state.SkipWithError("the open failed");
      break;
    }
  }
  state.counters["triangles"] = gTriangleCount;
  state.counters["file_MB"] = static_cast<double>(FileSizeOf(path.c_str())) / 1048576.0;
}
BENCHMARK_CAPTURE(BM_PolygonsOpen, OffQuads, PolygonForm::OffQuads)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK_CAPTURE(BM_PolygonsOpen, ObjQuads, PolygonForm::ObjQuads)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK_CAPTURE(BM_PolygonsOpen, BinaryPlyQuads, PolygonForm::BinaryPlyQuads)
    ->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK_CAPTURE(BM_PolygonsOpen, AsciiPlyQuads, PolygonForm::AsciiPlyQuads)
    ->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK_CAPTURE(BM_PolygonsOpen, VrmlQuads, PolygonForm::VrmlQuads)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK_CAPTURE(BM_PolygonsOpen, LibraryObjQuads, PolygonForm::LibraryObjQuads)
    ->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK_CAPTURE(BM_PolygonsOpen, VtkStar, PolygonForm::VtkStar)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PolygonsOpen, OffStar, PolygonForm::OffStar)->Unit(benchmark::kMillisecond)->UseRealTime();

// The library's part of that open alone, in this process: Assimp's read and the cut of its quads.
void BM_AssimpQuadsInProcess(benchmark::State& state) {
  const std::string path = PolygonFile(PolygonForm::LibraryObjQuads);
  size_t triangles = 0;
  for (auto _ : state) {
    ForeignScene scene;
    std::string reason;
    if (!ParseWithAssimp(path.c_str(), &scene, &reason) || scene.meshes.empty()) {
      state.SkipWithError("ParseWithAssimp failed");
      break;
    }
    triangles = scene.meshes[0].triangles.size();
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_AssimpQuadsInProcess)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// One face of 100,000 corners (and of a million) in an OFF file for each outline whose ear search
// once went round and round (minutes for some), beside the regular star: each should open in about
// the star's time. The random star (a scanned contour's form: a random radius at each corner) and
// the noisy circle (its radius varying by up to 40 % from corner to corner) also at 3,000,000.
enum class Outline { LongEdgeL, Petals, Washer, Crescent, Comb, Sawtooth, DoubleSpiral, Star, RandomStar, NoisyCircle };

std::vector<Float3> OutlinePoints(Outline form, int n) {
  std::vector<Float3> p;
  auto put = [&](double x, double y) { p.push_back({static_cast<float>(x), static_cast<float>(y), 0.0f}); };
  switch (form) {
    case Outline::LongEdgeL:  // the bottom edge written with n - 4 corners on one line
      for (int i = 0; i < n - 4; ++i) put(i, 0);
      put(n - 5, 4), put(4, 4), put(4, n / 2), put(0, n / 2);
      break;
    case Outline::Petals:  // the centre written once a petal
      for (int k = 0; k < n / 3; ++k) {
        const double t = 2 * M_PI * k / (n / 3), s = 2 * M_PI / (n / 3);
        put(0, 0), put(100 * std::cos(t + 0.2 * s), 100 * std::sin(t + 0.2 * s));
        put(100 * std::cos(t + 0.8 * s), 100 * std::sin(t + 0.8 * s));
      }
      break;
    case Outline::Washer:  // a square with a round hole joined by a bridge
      put(-200, -200), put(200, -200), put(200, 200), put(-200, 200), put(-200, -200);
      for (int i = 0; i <= n - 6; ++i) {
        const double t = -3 * M_PI / 4 - 2 * M_PI * (i % (n - 6)) / (n - 6);
        put(100 * std::cos(t), 100 * std::sin(t));
      }
      break;
    case Outline::Crescent:
      for (int i = 0; i < n / 2; ++i) {
        const double t = -0.499 * M_PI + 0.998 * M_PI * i / (n / 2 - 1);
        put(200 * std::cos(t), 200 * std::sin(t));
      }
      for (int i = 0; i < n / 2; ++i) {
        const double t = 0.49 * M_PI - 0.98 * M_PI * i / (n / 2 - 1);
        put(190 * std::cos(t) - 30, 190 * std::sin(t));
      }
      break;
    case Outline::Comb:
      put(0, 0), put(2.0 * ((n - 2) / 4), 0);
      for (int k = (n - 2) / 4 - 1; k >= 0; --k) put(2.0 * k + 2, 10), put(2.0 * k + 1, 10), put(2.0 * k + 1, 1), put(2.0 * k, 1);
      p.resize(p.size() - 3);
      put(0, 10);
      break;
    case Outline::Sawtooth:
      put(0, 0), put(n - 2, 0);
      for (int i = n - 3; i >= 0; --i) put(i + 1, i % 2 ? 1.0 : 6.0);
      break;
    case Outline::Star:  // every other corner at half the radius
      for (int i = 0; i < n; ++i) {
        const double r = i % 2 ? 100.0 : 200.0, t = 2 * M_PI * i / n;
        put(r * std::cos(t), r * std::sin(t));
      }
      break;
    case Outline::RandomStar:
    case Outline::NoisyCircle: {
      std::mt19937 random(static_cast<unsigned>(n));
      std::uniform_real_distribution<double> unit(0, 1);
      for (int i = 0; i < n; ++i) {
        const double t = 2 * M_PI * i / n;
        const double r = form == Outline::RandomStar ? 200 * (0.05 + 0.95 * unit(random)) : 200 * (1 + 0.4 * (2 * unit(random) - 1));
        put(r * std::cos(t), r * std::sin(t));
      }
      break;
    }
    case Outline::DoubleSpiral:  // a band wound 20 times round
      for (int i = n / 2 - 1; i >= 0; --i) {
        const double t = 40 * M_PI * i / (n / 2 - 1), r = 4 + t;
        put(r * std::cos(t), r * std::sin(t));
      }
      for (int i = 0; i < n / 2; ++i) {
        const double t = 40 * M_PI * i / (n / 2 - 1), r = 1 + t;
        put(r * std::cos(t), r * std::sin(t));
      }
      break;
  }
  return p;
}

std::string OutlineFile(Outline form, int n) {
  static const char* const kNames[] = {"l",     "petals", "washer",      "crescent",     "comb",
                                       "sawtooth", "spiral", "star", "random-star", "noisy-circle"};
  const std::string name = std::string("outline-") + kNames[static_cast<int>(form)] + "-" + std::to_string(n) + ".off";
  const std::string path = BenchFile(name.c_str());
  if (FileSizeOf(path.c_str()) > 0) return path;
  const std::vector<Float3> points = OutlinePoints(form, n);
  TextFileWriter w(path);
  w.Line("OFF\n%zu 1 0\n", points.size());
  for (const Float3& v : points) w.Line("%.9g %.9g %.9g\n", v.x, v.y, v.z);
  w.Line("%zu", points.size());
  for (size_t i = 0; i < points.size(); ++i) w.Line(" %zu", i);
  w.Line("\n");
  return path;
}

void BM_OutlineOpen(benchmark::State& state, Outline form) {
  const std::string path = OutlineFile(form, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (OpenModelFile(path.c_str(), false) != 1) {
      state.SkipWithError("the open failed");
      break;
    }
  }
  state.counters["triangles"] = gTriangleCount;
  state.counters["file_MB"] = static_cast<double>(FileSizeOf(path.c_str())) / 1048576.0;
}
#define ORVANE_OUTLINE(name)                                                                                  \
  BENCHMARK_CAPTURE(BM_OutlineOpen, name, Outline::name)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond) \
      ->UseRealTime()
ORVANE_OUTLINE(LongEdgeL);
ORVANE_OUTLINE(Petals);
ORVANE_OUTLINE(Washer);
ORVANE_OUTLINE(Crescent);
ORVANE_OUTLINE(Comb);
ORVANE_OUTLINE(Sawtooth);
ORVANE_OUTLINE(DoubleSpiral);
ORVANE_OUTLINE(Star);
ORVANE_OUTLINE(RandomStar)->Arg(3000000);
ORVANE_OUTLINE(NoisyCircle)->Arg(3000000);

#define ORVANE_TEXT_READER_AT_SIZES(name, form)                                             \
  BENCHMARK_CAPTURE(BM_TextReaderAtSize, name, form)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond) \
      ->MinTime(1.0)->UseRealTime()
ORVANE_TEXT_READER_AT_SIZES(Off, TextForm::Off);
ORVANE_TEXT_READER_AT_SIZES(Obj, TextForm::Obj);
ORVANE_TEXT_READER_AT_SIZES(AsciiPly, TextForm::Ply);
ORVANE_TEXT_READER_AT_SIZES(AsciiStl, TextForm::Stl);
ORVANE_TEXT_READER_AT_SIZES(Xyz, TextForm::Xyz);
ORVANE_TEXT_READER_AT_SIZES(Pts, TextForm::Pts);
ORVANE_TEXT_READER_AT_SIZES(Vrml, TextForm::Vrml);
ORVANE_TEXT_READER_AT_SIZES(Asc, TextForm::Asc);
ORVANE_TEXT_READER_AT_SIZES(AseThroughTheLibrary, TextForm::Ase);

}  // namespace
