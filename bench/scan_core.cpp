// The scanning core on synthetic fringe sets (a hemisphere on a tilted plane, 4 steps)
// at 640 x 480 and 1280 x 1024: wrapping, the four unwrapping methods, phase to 3D,
// grid triangulation and the whole pass of a live scan. OpenCV's vectorised cv::phase
// (an approximate arctangent) is timed beside the 4-step wrapping for scale.
#include <benchmark/benchmark.h>

#include <map>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "app/model/Model.h"
#include "scan/PhaseMaps.h"
#include "scan/PhaseTo3D.h"
#include "scan/PhaseUnwrapSteps.h"
#include "scan/PhaseUnwrapping.h"
#include "scan/PhaseWrapping.h"
#include "scan/ScanGrid.h"
#include "scan/ScanState.h"
#include "scan/ScanTriangulation.h"
#include "tests/scan/SyntheticScan.h"

namespace {

// Per-size inputs built once: wrapped is the start state copied into each unwrapping benchmark,
// and unwrapped feeds phase to 3D and triangulation.
struct Fixture {
  SyntheticScan scan;
  PhaseMapSet wrapped;    // as the wrapping leaves it
  PhaseMapSet unwrapped;  // after "Quality-G", with markers
};

PhaseMapSet NewSet(int rows, int cols) {
  PhaseMapSet s;
  // Takes rows before cols, so callers pass height (range(1)) first; all five maps start at zero.
  s.texture = cv::Mat::zeros(rows, cols, CV_32FC3);
  s.phase = cv::Mat::zeros(rows, cols, CV_32FC1);
  s.validMask = cv::Mat::zeros(rows, cols, CV_8UC1);
  s.modulationMask = cv::Mat::zeros(rows, cols, CV_8UC1);
  s.markerMap = cv::Mat::zeros(rows, cols, CV_32FC1);
  return s;
}

// Copies phase and the three masks but not texture; copyTo reuses the target's storage when size
// and type already match, so resets inside paused timing do not reallocate.
void CopySet(const PhaseMapSet& from, PhaseMapSet& to) {
  from.phase.copyTo(to.phase);
  from.validMask.copyTo(to.validMask);
  from.modulationMask.copyTo(to.modulationMask);
  from.markerMap.copyTo(to.markerMap);
}

bool Wrap(const SyntheticScan& scan, PhaseMapSet& s) {
  // The three null pointers leave out the display copies that the live pass below asks for; 0.5f
  // and 0.02f match the live pass.
  return WrapPhaseSteps(4, scan.frames.data(), &scan.colour, s.phase, &s.texture, s.validMask, s.modulationMask,
                        nullptr, nullptr, nullptr, 0.5f, 0.02f);
}

// Made once per size: the camera's region of interest of a live scan.
const Fixture& FixtureOf(int width, int height) {
  // Keyed by (width, height); std::map keeps references to its elements valid after later
  // insertions, so returned references stay good.
  static std::map<std::pair<int, int>, Fixture> fixtures;
  auto found = fixtures.find({width, height});
  if (found != fixtures.end()) return found->second;
  SyntheticScanSettings scene;
  scene.width = width;
  scene.height = height;
  // At 640 x 480 this gives border 12, radius 96 and height 3.84; at 1280 x 1024, border 25
  // (integer division), radius 204.8 and height 8.192.
  scene.border = height / 40;
  scene.hemisphereRadius = height / 5.0;
  scene.hemisphereHeight = scene.hemisphereRadius * 0.04;
  Fixture& f = fixtures[{width, height}];
  f.scan = MakeSyntheticScan(scene);
  f.wrapped = NewSet(height, width);
  Wrap(f.scan, f.wrapped);
  f.unwrapped = NewSet(height, width);
  CopySet(f.wrapped, f.unwrapped);
  // CopySet skips texture, so texture is copied here on its own.
  f.wrapped.texture.copyTo(f.unwrapped.texture);
  UnwrapQualityGuided(f.unwrapped, true);
  return f;
}

void Sizes(benchmark::internal::Benchmark* b) {
  // Arguments are (width, height), matching FixtureOf(range(0), range(1)).
  b->Args({640, 480})->Args({1280, 1024})->Unit(benchmark::kMillisecond);
}

void BM_Wrap4Step(benchmark::State& state) {
  const Fixture& f = FixtureOf(state.range(0), state.range(1));
  PhaseMapSet s = NewSet(state.range(1), state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Wrap(f.scan, s));
}
BENCHMARK(BM_Wrap4Step)->Apply(Sizes);

// The same arctangent job through OpenCV's vectorised approximation (no masks, no texture).
void BM_OpenCvPhase4Step(benchmark::State& state) {
  const Fixture& f = FixtureOf(state.range(0), state.range(1));
  cv::Mat i[4], y, x, angle;
  // Frames are scaled to floats in [0, 1] once, outside the loop, so only the arithmetic is timed.
  for (int k = 0; k < 4; ++k) f.scan.frames[k].convertTo(i[k], CV_32F, 1.0 / 255.0);
  for (auto _ : state) {
    // The usual 4-step ratio: y = I3 - I1 and x = I0 - I2; cv::phase then returns atan2(y, x) in
    // [0, 2π).
    cv::subtract(i[3], i[1], y);
    cv::subtract(i[0], i[2], x);
    cv::phase(x, y, angle);
    benchmark::DoNotOptimize(angle.data);
  }
}
BENCHMARK(BM_OpenCvPhase4Step)->Apply(Sizes);

void BM_Unwrap(benchmark::State& state, UnwrapMethod method) {
  const Fixture& f = FixtureOf(state.range(0), state.range(1));
  PhaseMapSet s = NewSet(state.range(1), state.range(0));
  for (auto _ : state) {
    // Unwrapping changes s in place, so the wrapped state is copied back with timing paused; only
    // UnwrapPhaseMaps is measured.
    state.PauseTiming();
    CopySet(f.wrapped, s);
    state.ResumeTiming();
    benchmark::DoNotOptimize(UnwrapPhaseMaps(method, s, true));
  }
}
// Registered in this order: Quality-G, then its three stages, then the other three methods.
BENCHMARK_CAPTURE(BM_Unwrap, QualityGuided, UnwrapMethod::QualityGuided)->Apply(Sizes);

// The three stages of "Quality-G" on their own: residue pass, quality map, growth.
void BM_QualityGuidedResiduePass(benchmark::State& state) {
  const Fixture& f = FixtureOf(state.range(0), state.range(1));
  PhaseMapSet s = NewSet(state.range(1), state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    CopySet(f.wrapped, s);
    state.ResumeTiming();
    phase_steps::ResiduePass(s.phase.ptr<float>(), s.validMask.ptr<unsigned char>(), s.phase.rows, s.phase.cols);
  }
}
BENCHMARK(BM_QualityGuidedResiduePass)->Apply(Sizes);

void BM_QualityGuidedQualityMap(benchmark::State& state) {
  const Fixture& f = FixtureOf(state.range(0), state.range(1));
  const int width = state.range(0), height = state.range(1);
  // width * height is taken in size_t so the product cannot overflow int.
  std::vector<float> quality(size_t(width) * height);
  // Only reads the fixture's phase through a const pointer, so nothing needs resetting between
  // iterations.
  for (auto _ : state)
    ComputeQualityMap(f.wrapped.phase.ptr<float>(), width, height, PixelRegion{0, 0, width, height}, quality.data());
}
BENCHMARK(BM_QualityGuidedQualityMap)->Apply(Sizes);

void BM_QualityGuidedGrowth(benchmark::State& state) {
  const Fixture& f = FixtureOf(state.range(0), state.range(1));
  const int width = state.range(0), height = state.range(1);
  std::vector<float> quality(size_t(width) * height), markers(size_t(width) * height);
  // The quality map is computed once outside the loop, so only the growth is timed.
  ComputeQualityMap(f.wrapped.phase.ptr<float>(), width, height, PixelRegion{0, 0, width, height}, quality.data());
  PhaseMapSet s = NewSet(height, width);
  for (auto _ : state) {
    state.PauseTiming();
    CopySet(f.wrapped, s);
    state.ResumeTiming();
    // Input and output are both s.phase, so growth works in place; that is why the phase is reset
    // each iteration.
    GuidedFloodUnwrap(s.phase.ptr<float>(), width, height, PixelRegion{0, 0, width, height}, quality.data(),
                      s.validMask.ptr<unsigned char>(), s.modulationMask.ptr<unsigned char>(), markers.data(), true,
                      s.phase.ptr<float>());
  }
}
BENCHMARK(BM_QualityGuidedGrowth)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Unwrap, FloodFill, UnwrapMethod::FloodFill)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Unwrap, MultiLevel, UnwrapMethod::MultiLevel)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Unwrap, Linear, UnwrapMethod::Linear)->Apply(Sizes);

// Local arrays the size of the map, and an index grid.
struct Grid {
  // cells is the index grid, rows holds a pointer to the start of each of its rows, and triangles
  // has room for two per pixel.
  std::vector<Float3> points;
  std::vector<ColorRGBA> colors;
  std::vector<int> cells;
  std::vector<int*> rows;
  std::vector<Int3> triangles;
  ScanPointTarget target;
  Grid(int r, int c) : points(size_t(r) * c), colors(size_t(r) * c), cells(size_t(r) * c), triangles(2 * size_t(r) * c) {
    // These pointers stay valid because cells is never resized after construction.
    for (int k = 0; k < r; ++k) rows.push_back(cells.data() + size_t(k) * c);
    // Capacities for points and colours are both r * c, passed with the row pointers and the
    // grid's shape.
    target = ScanPointTarget{points.data(), (long long)r * c, colors.data(), (long long)r * c, rows.data(), r, c};
  }
};

void BM_PhaseTo3D(benchmark::State& state) {
  const Fixture& f = FixtureOf(state.range(0), state.range(1));
  Grid g(state.range(1), state.range(0));
  const int step = static_cast<int>(state.range(2));
  for (auto _ : state)
    benchmark::DoNotOptimize(ConvertPhaseWithoutReference(f.unwrapped, g.target, 140, 140, -16, 30, step, false));
}
BENCHMARK(BM_PhaseTo3D)->Args({640, 480, 1})->Args({1280, 1024, 1})->Args({1280, 1024, 3})->Unit(benchmark::kMillisecond);

void BM_TriangulateGrid(benchmark::State& state) {
  const Fixture& f = FixtureOf(state.range(0), state.range(1));
  Grid g(state.range(1), state.range(0));
  const int step = static_cast<int>(state.range(2));
  // Points are made once, outside the loop, so the loop times only triangulation over these count
  // points.
  const int count = ConvertPhaseWithoutReference(f.unwrapped, g.target, 140, 140, -16, 30, step, false);
  for (auto _ : state)
    benchmark::DoNotOptimize(TriangulatePixelGrid(g.rows.data(), state.range(1), state.range(0), f.unwrapped.markerMap,
                                                  step, gFastFilterCosine, g.points.data(), count,
                                                  g.triangles.data(), (long long)g.triangles.size()));
}
BENCHMARK(BM_TriangulateGrid)->Args({640, 480, 1})->Args({1280, 1024, 1})->Args({1280, 1024, 3})->Unit(benchmark::kMillisecond);

// One captured sequence as a live scan converts it: wrap into the object maps and the
// display copies, "Quality-G" with markers, phase to points without reference at the
// "Render" step, copy into the model, triangulate and refresh the live mesh.
void BM_LiveScanPass(benchmark::State& state) {
  const int width = state.range(0), height = state.range(1), step = state.range(2);
  const Fixture& f = FixtureOf(width, height);
  // The global maps are released and allocated again at this benchmark's size, since an earlier
  // benchmark may have used the other size.
  ReleaseScanPhaseMaps();
  AllocateObjectPhaseMaps(width, height);
  AllocateDisplayPhaseMaps(width, height);
  gScanImageWidth = width;
  gScanImageHeight = height;
  AllocateScanGrid();
  gVerticalFringes = 0;  // the synthetic fringes run along the rows
  // The pass works on the global maps and model, in the order a live scan uses.
  auto pass = [&] {
    const cv::Mat* frames = f.scan.frames.data();
    WrapPhase4Step(frames[0], frames[1], frames[2], frames[3], &f.scan.colour, gObjectMaps.phase, &gObjectMaps.texture,
                   gObjectMaps.validMask, gObjectMaps.modulationMask, &gDisplayMaps.phase, &gDisplayMaps.validMask,
                   &gDisplayMaps.modulationMask, 0.5f, 0.02f);
    UnwrapQualityGuided(gObjectMaps, true);
    gScanVertexCount = PhaseToPointsWithoutReference(gScanVertices, gScanColors, 140, 140, -16, 30, step);
    gRenderStep = step;
    CopyScanColorsToModel();
    CopyScanPointsToModel();
    // Triangulation runs only while gSurfaceScanning is set; it is not set here.
    if (gSurfaceScanning) TriangulateLiveScan();
  };
  // One untimed pass fills the maps and model before StartScanTriangulation is called; the timed
  // loop then repeats the whole pass.
  pass();
  StartScanTriangulation();
  for (auto _ : state) pass();
  // The counters show the results of the last pass.
  state.counters["points"] = gScanVertexCount;
  state.counters["triangles"] = gScanTriangleCount;
}
BENCHMARK(BM_LiveScanPass)->Args({640, 480, 1})->Args({640, 480, 3})->Args({1280, 1024, 1})->Args({1280, 1024, 3})->Unit(benchmark::kMillisecond);

}  // namespace
