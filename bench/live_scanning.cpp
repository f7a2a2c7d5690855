// The live road of real-time scanning, one completed 4-step sequence to the mesh in the
// view's buffers, on one core, at 640 x 480 and 1280 x 1024 with "Render" 3 and
// "Quality-G": each stage alone, then the whole ProcessCapturedSequence. OpenCV's
// cv::phase (what a user would reach for to wrap) is timed beside the wrapping.
// With a display (DISPLAY set, e.g. Xvfb) the buffer stage uploads into real GL
// buffer objects; without one it computes the normals only.
#include <benchmark/benchmark.h>

#include <GL/glew.h>
#include <FL/Fl.H>
#include <FL/Fl_Gl_Window.H>

#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/Model.h"
#include "scan/LiveScanning.h"
#include "scan/PhaseMaps.h"
#include "scan/PhaseUnwrapSteps.h"
#include "scan/PhaseUnwrapping.h"
#include "scan/PhaseWrapping.h"
#include "scan/ScanGrid.h"
#include "scan/ScanState.h"
#include "scan/ScanTriangulation.h"
#include "tests/scan/SyntheticScan.h"
#include "view/ModelBuffers.h"

namespace {

// A GL context for the buffer uploads, when a display is there.
bool EnsureGlContext() {
  static int state = -1;
  if (state >= 0) return state == 1;
  state = 0;
  if (!std::getenv("DISPLAY")) return false;
  auto* window = new Fl_Gl_Window(64, 64, "bench");
  window->mode(FL_RGB | FL_DOUBLE | FL_DEPTH);
  window->show();
  for (int i = 0; i < 20 && !window->shown(); ++i) Fl::wait(0.05);
  window->make_current();
  if (glewInit() != GLEW_OK || !GLEW_VERSION_1_5) return false;
  gVboSupported = true;
  state = 1;
  return true;
}

CapturedSequence SequenceOf(int width, int height) {
  static std::map<std::pair<int, int>, CapturedSequence> made;
  auto found = made.find({width, height});
  if (found != made.end()) return found->second;
  SyntheticScanSettings scene;
  scene.width = width;
  scene.height = height;
  scene.verticalFringes = true;
  scene.border = height / 40;
  scene.hemisphereRadius = height / 5.0;
  scene.hemisphereHeight = scene.hemisphereRadius * 0.04;
  const SyntheticScan scan = MakeSyntheticScan(scene);
  CapturedSequence& s = made[{width, height}];
  s.steps = 4;
  s.frames = scan.frames;
  s.texture = scan.colour;
  return s;
}

ScanSetup LiveSetup(int width) {
  ScanSetup s;
  s.renderStep = 3;
  s.skew = width / 16.0f;  // the synthetic carrier
  return s;
}

// The scanner as "Start Point Cloud Rendering" and "ON Triangulation" leave it, after
// one sequence has been converted.
void StartLiveScan(const CapturedSequence& sequence, int width, int height) {
  cv::setNumThreads(1);
  EnsureGlContext();
  ResetSystem(true);
  ReleaseScanPhaseMaps();
  AllocateObjectPhaseMaps(width, height);
  AllocateDisplayPhaseMaps(width, height);
  gScanImageWidth = width;
  gScanImageHeight = height;
  AllocateScanGrid();
  gVerticalFringes = 1;
  gUnwrapAlgorithm = UnwrapAlgorithm();
  BeginScanRendering(false);
  ProcessCapturedSequence(sequence, LiveSetup(width), "");
  StartScanTriangulation();
  ProcessCapturedSequence(sequence, LiveSetup(width), "");
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({640, 480})->Args({1280, 1024})->Unit(benchmark::kMillisecond);
}

bool WrapInto(const CapturedSequence& s) {
  return WrapPhaseSteps(4, s.frames.data(), &s.texture, gObjectMaps.phase, &gObjectMaps.texture,
                        gObjectMaps.validMask, gObjectMaps.modulationMask, &gDisplayMaps.phase,
                        &gDisplayMaps.validMask, &gDisplayMaps.modulationMask, 0.5f, 0.02f);
}

void BM_Live1_Wrap(benchmark::State& state) {
  const int w = state.range(0), h = state.range(1);
  const CapturedSequence s = SequenceOf(w, h);
  StartLiveScan(s, w, h);
  for (auto _ : state) benchmark::DoNotOptimize(WrapInto(s));
}
BENCHMARK(BM_Live1_Wrap)->Apply(Sizes);

// What a user would otherwise write with OpenCV: atan2 of the two differences.
void BM_Live1_OpenCvPhase(benchmark::State& state) {
  const int w = state.range(0), h = state.range(1);
  const CapturedSequence s = SequenceOf(w, h);
  cv::setNumThreads(1);
  cv::Mat f[4], a, b, phase;
  for (int k = 0; k < 4; ++k) s.frames[k].convertTo(f[k], CV_32F);
  for (auto _ : state) {
    cv::subtract(f[3], f[1], a);
    cv::subtract(f[0], f[2], b);
    cv::phase(b, a, phase);
    benchmark::DoNotOptimize(phase.data);
  }
}
BENCHMARK(BM_Live1_OpenCvPhase)->Apply(Sizes);

void BM_Live2_UnwrapQualityG(benchmark::State& state) {
  const int w = state.range(0), h = state.range(1);
  const CapturedSequence s = SequenceOf(w, h);
  StartLiveScan(s, w, h);
  for (auto _ : state) {
    state.PauseTiming();
    WrapInto(s);
    state.ResumeTiming();
    benchmark::DoNotOptimize(UnwrapPhaseMaps(UnwrapMethod::QualityGuided, gObjectMaps, true));
  }
}
BENCHMARK(BM_Live2_UnwrapQualityG)->Apply(Sizes);

// The two steps of Quality-G before its growth, alone: what remains of BM_Live2 is the growth.
void BM_Live2a_ResiduePass(benchmark::State& state) {
  const int w = state.range(0), h = state.range(1);
  const CapturedSequence s = SequenceOf(w, h);
  StartLiveScan(s, w, h);
  for (auto _ : state) {
    state.PauseTiming();
    WrapInto(s);
    state.ResumeTiming();
    phase_steps::ResiduePass(gObjectMaps.phase.ptr<float>(), gObjectMaps.validMask.ptr<unsigned char>(), h, w);
  }
}
BENCHMARK(BM_Live2a_ResiduePass)->Apply(Sizes);

void BM_Live2b_QualityMap(benchmark::State& state) {
  const int w = state.range(0), h = state.range(1);
  const CapturedSequence s = SequenceOf(w, h);
  StartLiveScan(s, w, h);
  WrapInto(s);
  std::vector<float> quality(static_cast<size_t>(w) * h);
  for (auto _ : state) {
    ComputeQualityMap(gObjectMaps.phase.ptr<float>(), w, h, PixelRegion{0, 0, w, h}, quality.data());
    benchmark::DoNotOptimize(quality.data());
  }
}
BENCHMARK(BM_Live2b_QualityMap)->Apply(Sizes);

void BM_Live3_PhaseTo3D(benchmark::State& state) {
  const int w = state.range(0), h = state.range(1);
  const CapturedSequence s = SequenceOf(w, h);
  StartLiveScan(s, w, h);
  const ScanSetup setup = LiveSetup(w);
  for (auto _ : state) {
    gScanVertexCount = ComputeScanPoints(setup);
    CopyScanColorsToModel();
    CopyScanPointsToModel();
  }
  state.counters["points"] = gScanVertexCount;
}
BENCHMARK(BM_Live3_PhaseTo3D)->Apply(Sizes);

void BM_Live4_Triangulate(benchmark::State& state) {
  const int w = state.range(0), h = state.range(1);
  const CapturedSequence s = SequenceOf(w, h);
  StartLiveScan(s, w, h);
  for (auto _ : state) {
    gScanTriangleCount = TriangulateScanGrid(gFastFilterCosine);
    CopyScanTrianglesToModel();
  }
  state.counters["triangles"] = gScanTriangleCount;
}
BENCHMARK(BM_Live4_Triangulate)->Apply(Sizes);

void BM_Live5_NormalsAndUpload(benchmark::State& state) {
  const int w = state.range(0), h = state.range(1);
  const CapturedSequence s = SequenceOf(w, h);
  StartLiveScan(s, w, h);
  for (auto _ : state) {
    RefreshScanMeshBuffers();
    if (gVboSupported) glFinish();
  }
  state.counters["gl"] = gVboSupported ? 1 : 0;
}
BENCHMARK(BM_Live5_NormalsAndUpload)->Apply(Sizes);

void BM_LiveRoad_ProcessCapturedSequence(benchmark::State& state) {
  const int w = state.range(0), h = state.range(1);
  const CapturedSequence s = SequenceOf(w, h);
  StartLiveScan(s, w, h);
  const ScanSetup setup = LiveSetup(w);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ProcessCapturedSequence(s, setup, ""));
    if (gVboSupported) glFinish();
  }
  state.counters["points"] = gScanVertexCount;
  state.counters["triangles"] = gTriangleCount;
  state.counters["passes_per_s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LiveRoad_ProcessCapturedSequence)->Apply(Sizes);

}  // namespace
