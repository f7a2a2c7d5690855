#include "scan/ScanTriangulation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <opencv2/core.hpp>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/ScanPatch.h"
#include "app/model/Normals.h"
#include "app/seam/UserInterface.h"
#include "editing/FastMeshCleaning.h"
#include "formats/ModelFiles.h"
#include "scan/PhaseMaps.h"
#include "scan/ScanGrid.h"
#include "scan/ScanModule.h"
#include "scan/ScanState.h"
#include "app/seam/ViewHooks.h"
#include "app/model/RenderFlags.h"

const float gFastFilterCosine = 0.98480773f;

namespace {

constexpr float kMinimumCosine = 0.0001f;

inline Float3 UnitEdge(const Float3& from, const Float3& to) {
  Float3 e{from.x - to.x, from.y - to.y, from.z - to.z};
  const float inverse = 1.0f / std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
  return Float3{e.x * inverse, e.y * inverse, e.z * inverse};
}

inline float ClampedCosine(const Float3& a, const Float3& b) {
  float k = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z);
  if (k <= kMinimumCosine) k = kMinimumCosine;
  if (k >= 1.0f) k = 1.0f;
  return k;
}

// True when every corner angle lies strictly inside the cone the threshold allows.
// A zero-length edge makes the cosines NaN, which fail every comparison: dropped.
inline bool CornersPass(const Float3& a, const Float3& b, const Float3& c, float cosThreshold) {
  const Float3 e1 = UnitEdge(a, b), e2 = UnitEdge(b, c), e3 = UnitEdge(c, a);
  const float kA = ClampedCosine(e3, e1), kB = ClampedCosine(e2, e1), kC = ClampedCosine(e3, e2);
  return kA < cosThreshold && kB < cosThreshold && kC < cosThreshold;
}

// Calls emit(A, B, C) with the grid positions of each candidate of every cell, in order.
template <class Emit>
void ForEachCandidate(const cv::Mat& markers, int step, Emit emit) {
  const int rows = markers.rows, cols = markers.cols;
  const float* m = markers.ptr<float>();
  auto marked = [&](int r, int c) { return m[static_cast<long long>(r) * cols + c] == kUnwrappedMarker; };
  for (int r = 0; r < rows - step; r += step)
    for (int c = 0; c < cols - step; c += step) {
      const bool tl = marked(r, c), tr = marked(r, c + step), bl = marked(r + step, c),
                 br = marked(r + step, c + step);
      const int top = r, bottom = r + step, left = c, right = c + step;
      if (tl && br) {
        if (tr) emit(bottom, right, top, left, top, right);
        if (bl) emit(bottom, left, top, left, bottom, right);
      } else if (tr && bl) {
        if (tl) emit(bottom, left, top, left, top, right);
        if (br) emit(bottom, left, top, right, bottom, right);
      }
    }
}

// ---- the grid's triangles a row of cells at a time --------------------------------------
// The corner test of a candidate needs the unit vectors of its three edges, and every
// edge of the grid belongs to several candidates: the cells of a row share their
// vertical edges, the rows share their horizontal ones, a cell's two candidates share
// its diagonal. A row of cells is therefore done in three steps: the unit edges once
// (four at a time), the four possible candidates' tests of each cell, then the cells in
// order as ForEachCandidate visits them. The results are those of CornersPass: an edge
// walked the other way is the exact negation (a - b is -(b - a), with the same length),
// and the cosines are taken as magnitudes of products that commute.

// Coordinates of the sampled points of one grid row, as structure of arrays.
struct SampleRow {
  std::vector<float> x, y, z;
  std::vector<int> index;              // the point's index, for marked samples
  std::vector<unsigned char> marked;
};

struct UnitEdges {
  std::vector<float> x, y, z;
};

struct RowWork {
  SampleRow top, bottom;
  UnitEdges topEdges, bottomEdges;  // from each sample to the next
  UnitEdges vertical;               // from the top sample to the bottom one
  UnitEdges diagonal;               // bottom right to top left
  UnitEdges antidiagonal;           // top right to bottom left
  std::vector<unsigned char> passes;  // per cell, bit k: candidate k + 1 passes
};
RowWork gRowWork;

void Fit(SampleRow& row, int samples) {
  row.x.resize(samples);
  row.y.resize(samples);
  row.z.resize(samples);
  row.index.resize(samples);
  row.marked.resize(samples);
}

void Fit(UnitEdges& edges, int count) {
  edges.x.resize(count + 4);
  edges.y.resize(count + 4);
  edges.z.resize(count + 4);
}

// Samples c = 0, step, ... of a grid row: marked, index, and the point where the index names one.
void FillSampleRow(SampleRow& row, const float* markerRow, const int* indexRow, int step, int samples,
                   const Float3* points, unsigned long long limit) {
  for (int j = 0; j < samples; ++j) {
    const int c = j * step;
    const bool marked = markerRow[c] == kUnwrappedMarker;
    row.marked[j] = marked;
    const int index = marked ? indexRow[c] : -1;
    row.index[j] = index;
    const Float3 p = static_cast<unsigned>(index) < limit ? points[index] : Float3{0.0f, 0.0f, 0.0f};
    row.x[j] = p.x;
    row.y[j] = p.y;
    row.z[j] = p.z;
  }
}

// out[k] = UnitEdge(a[k + aShift], b[k + bShift]) for k < count.
void ComputeUnitEdges(const SampleRow& a, int aShift, const SampleRow& b, int bShift, int count, UnitEdges& out) {
  int k = 0;
#if defined(__SSE2__)
  const __m128 one = _mm_set1_ps(1.0f);
  for (; k + 4 <= count; k += 4) {
    const __m128 ex = _mm_sub_ps(_mm_loadu_ps(&a.x[k + aShift]), _mm_loadu_ps(&b.x[k + bShift]));
    const __m128 ey = _mm_sub_ps(_mm_loadu_ps(&a.y[k + aShift]), _mm_loadu_ps(&b.y[k + bShift]));
    const __m128 ez = _mm_sub_ps(_mm_loadu_ps(&a.z[k + aShift]), _mm_loadu_ps(&b.z[k + bShift]));
    const __m128 squares = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey)), _mm_mul_ps(ez, ez));
    const __m128 inverse = _mm_div_ps(one, _mm_sqrt_ps(squares));
    _mm_storeu_ps(&out.x[k], _mm_mul_ps(ex, inverse));
    _mm_storeu_ps(&out.y[k], _mm_mul_ps(ey, inverse));
    _mm_storeu_ps(&out.z[k], _mm_mul_ps(ez, inverse));
  }
#endif
  for (; k < count; ++k) {
    const Float3 e = UnitEdge(Float3{a.x[k + aShift], a.y[k + aShift], a.z[k + aShift]},
                              Float3{b.x[k + bShift], b.y[k + bShift], b.z[k + bShift]});
    out.x[k] = e.x;
    out.y[k] = e.y;
    out.z[k] = e.z;
  }
}

// Bit k of passes[j]: candidate k + 1 of cell j passes the corner test, for the
// candidates bottom right, top left, top right (1); bottom left, top left, bottom
// right (2); bottom left, top left, top right (3); bottom left, top right, bottom right (4).
void TestCells(RowWork& w, int cells, float cosThreshold) {
  auto at = [](const UnitEdges& e, int j) { return Float3{e.x[j], e.y[j], e.z[j]}; };
  int j = 0;
#if defined(__SSE2__)
  struct Lanes {
    __m128 x, y, z;
  };
  auto load = [](const UnitEdges& e, int j) {
    return Lanes{_mm_loadu_ps(&e.x[j]), _mm_loadu_ps(&e.y[j]), _mm_loadu_ps(&e.z[j])};
  };
  const __m128 minimum = _mm_set1_ps(kMinimumCosine), one = _mm_set1_ps(1.0f), limit = _mm_set1_ps(cosThreshold);
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  // ClampedCosine(a, b) < cosThreshold, lane by lane.
  auto belowLanes = [&](const Lanes& a, const Lanes& b) {
    __m128 k = _mm_and_ps(magnitude, _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.x, b.x), _mm_mul_ps(a.y, b.y)),
                                                _mm_mul_ps(a.z, b.z)));
    const __m128 low = _mm_cmple_ps(k, minimum);
    k = _mm_or_ps(_mm_and_ps(low, minimum), _mm_andnot_ps(low, k));
    const __m128 high = _mm_cmpge_ps(k, one);
    k = _mm_or_ps(_mm_and_ps(high, one), _mm_andnot_ps(high, k));
    return _mm_cmplt_ps(k, limit);
  };
  for (; j + 4 <= cells; j += 4) {
    const Lanes top = load(w.topEdges, j), bottom = load(w.bottomEdges, j), left = load(w.vertical, j),
                right = load(w.vertical, j + 1), diagonal = load(w.diagonal, j), anti = load(w.antidiagonal, j);
    auto all = [&](const Lanes& a, const Lanes& b, const Lanes& c, const Lanes& d, const Lanes& e, const Lanes& f) {
      return _mm_and_ps(_mm_and_ps(belowLanes(a, b), belowLanes(c, d)), belowLanes(e, f));
    };
    const __m128 p1 = all(right, diagonal, top, diagonal, right, top);
    const __m128 p2 = all(bottom, left, diagonal, left, bottom, diagonal);
    const __m128 p3 = all(anti, left, top, left, anti, top);
    const __m128 p4 = all(bottom, anti, right, anti, bottom, right);
    const int m1 = _mm_movemask_ps(p1), m2 = _mm_movemask_ps(p2), m3 = _mm_movemask_ps(p3), m4 = _mm_movemask_ps(p4);
    for (int k = 0; k < 4; ++k)
      w.passes[j + k] = static_cast<unsigned char>(((m1 >> k) & 1) | (((m2 >> k) & 1) << 1) |
                                                   (((m3 >> k) & 1) << 2) | (((m4 >> k) & 1) << 3));
  }
#endif
  auto below = [&](const Float3& a, const Float3& b) { return ClampedCosine(a, b) < cosThreshold; };
  for (; j < cells; ++j) {
    const Float3 top = at(w.topEdges, j), bottom = at(w.bottomEdges, j), left = at(w.vertical, j),
                 right = at(w.vertical, j + 1), diagonal = at(w.diagonal, j), anti = at(w.antidiagonal, j);
    const bool p1 = below(right, diagonal) && below(top, diagonal) && below(right, top);
    const bool p2 = below(bottom, left) && below(diagonal, left) && below(bottom, diagonal);
    const bool p3 = below(anti, left) && below(top, left) && below(anti, top);
    const bool p4 = below(bottom, anti) && below(right, anti) && below(bottom, right);
    w.passes[j] = static_cast<unsigned char>(p1 | (p2 << 1) | (p3 << 2) | (p4 << 3));
  }
}


bool CountFitsInt(long long n) { return n > 0 && 3 * n <= INT_MAX; }

void ShowHighResolutionMessage() { ShowMessageBox(kHighResolutionText, "Error", MessageIcon::Error); }

}  // namespace

bool MarkersUsable(const cv::Mat& markers) { return IsMap(markers, markers.rows, markers.cols, CV_32FC1); }

int TriangulatePixelGrid(int** indexGrid, int gridRows, int gridCols, const cv::Mat& markers, int step,
                         float cosThreshold, const Float3* points, long long pointCount, Int3* out,
                         long long outCapacity) {
  if (!indexGrid || !points || !out || step < 1 || !MarkersUsable(markers)) return 0;
  if (gridRows < markers.rows || gridCols < markers.cols) return 0;
  // Entries never written hold garbage: an index must name a point that exists.
  const unsigned long long limit =
      static_cast<unsigned long long>(std::min<long long>(markers.total(), std::max<long long>(pointCount, 0)));
  const int rows = markers.rows, cols = markers.cols;
  if (rows <= step || cols <= step) return 0;
  const int cells = (cols - step + step - 1) / step;  // origins 0, step, ... below cols - step
  const int samples = cells + 1;
  RowWork& w = gRowWork;
  Fit(w.top, samples);
  Fit(w.bottom, samples);
  for (UnitEdges* e : {&w.topEdges, &w.bottomEdges, &w.vertical, &w.diagonal, &w.antidiagonal}) Fit(*e, samples);
  w.passes.resize(cells);
  const float* m = markers.ptr<float>();
  long long kept = 0;
  auto emit = [&](int a, int b, int c, bool passes) {
    if (kept >= outCapacity) return;
    if (static_cast<unsigned>(a) >= limit || static_cast<unsigned>(b) >= limit || static_cast<unsigned>(c) >= limit)
      return;
    out[kept] = Int3{a, b, c};
    if (passes) ++kept;
  };
  FillSampleRow(w.top, m, indexGrid[0], step, samples, points, limit);
  ComputeUnitEdges(w.top, 0, w.top, 1, cells, w.topEdges);
  for (int r = 0; r < rows - step; r += step) {
    FillSampleRow(w.bottom, m + static_cast<long long>(r + step) * cols, indexGrid[r + step], step, samples, points,
                  limit);
    ComputeUnitEdges(w.bottom, 0, w.bottom, 1, cells, w.bottomEdges);
    ComputeUnitEdges(w.top, 0, w.bottom, 0, samples, w.vertical);
    ComputeUnitEdges(w.bottom, 1, w.top, 0, cells, w.diagonal);
    ComputeUnitEdges(w.top, 1, w.bottom, 0, cells, w.antidiagonal);
    TestCells(w, cells, cosThreshold);
    const unsigned char* tm = w.top.marked.data();
    const unsigned char* bm = w.bottom.marked.data();
    const int* ti = w.top.index.data();
    const int* bi = w.bottom.index.data();
    for (int j = 0; j < cells; ++j) {
      const bool tl = tm[j], tr = tm[j + 1], bl = bm[j], br = bm[j + 1];
      const unsigned pass = w.passes[j];
      if (tl && br) {
        if (tr) emit(bi[j + 1], ti[j], ti[j + 1], pass & 1);
        if (bl) emit(bi[j], ti[j], bi[j + 1], pass & 2);
      } else if (tr && bl) {
        if (tl) emit(bi[j], ti[j], ti[j + 1], pass & 4);
        if (br) emit(bi[j], ti[j + 1], bi[j + 1], pass & 8);
      }
    }
    std::swap(w.top, w.bottom);
    std::swap(w.topEdges, w.bottomEdges);
  }
  return static_cast<int>(kept);
}

int CountGridTriangles(const cv::Mat& markers, int step) {
  if (step < 1 || !MarkersUsable(markers)) return 0;
  int count = 0;
  ForEachCandidate(markers, step, [&](int, int, int, int, int, int) { ++count; });
  return count;
}

int TriangulateScanGrid(float cosThreshold) {
  if (!gScanTriangles || !MarkersUsable(gObjectMaps.markerMap)) return 0;
  return TriangulatePixelGrid(gScanIndexGrid, gScanIndexGridRows, gScanIndexGridColumns, gObjectMaps.markerMap,
                              gRenderStep, cosThreshold, gScanVertices,
                              std::min<long long>(gScanPointCapacity, gScanVertexCount), gScanTriangles,
                              gScanTriangleCapacity);
}

int PrepareScanMeshArrays(int width, int height) {
  if (!gVertices || gVertexCount <= 2 || !MarkersUsable(gObjectMaps.markerMap)) return 0;
  const long long n = static_cast<long long>(width) * height;
  // Allocated before the model is cleared, so that a resolution too large leaves it as it was.
  Float3* vertices = nullptr;
  Float3* vertexNormals = nullptr;
  Float3* faceNormals = nullptr;
  Int3* triangles = nullptr;
  if (width > 0 && height > 0 && CountFitsInt(n)) {
    vertices = NewModelArray<Float3>(n);
    if (vertices) vertexNormals = NewModelArray<Float3>(n);
    if (vertexNormals) faceNormals = NewModelArray<Float3>(3 * n);
    if (faceNormals) triangles = NewModelArray<Int3>(3 * n);
  }
  if (!triangles) {
    DeleteModelArray(vertices);
    DeleteModelArray(vertexNormals);
    DeleteModelArray(faceNormals);
    ShowHighResolutionMessage();
    return 0;
  }
  ClearModel();
  gVertices = vertices;
  gVertexNormals = vertexNormals;
  gFaceNormals = faceNormals;
  gTriangles = triangles;
  RememberModelArrayCapacity(gVertices, n);
  RememberModelArrayCapacity(gVertexNormals, n);
  RememberModelArrayCapacity(gFaceNormals, 3 * n);
  RememberModelArrayCapacity(gTriangles, 3 * n);
  // The buffers keep this full capacity for the whole live scan.
  RefreshView(ViewRefresh::LiveMeshCreated, static_cast<int>(n));
  gScanState.scanCloudDisplayed = 0;
  gSurfaceScanning = 1;
  gRenderFlags.drawModel = 1;
  return 1;
}

namespace {

void StartTriangulationAt(int width, int height) {
  if (gScanState.multiPatchMode || !gVertices || gVertexCount <= 2 || !MarkersUsable(gObjectMaps.markerMap))
    return;
  if (PrepareScanMeshArrays(width, height)) CopyScanPointsToModel();
}

}  // namespace

void StartScanTriangulation() { StartTriangulationAt(gScanImageWidth, gScanImageHeight); }

void StartVirtualScanTriangulation(int frameWidth, int frameHeight) { StartTriangulationAt(frameWidth, frameHeight); }

void TriangulateLiveScan() {
  gScanTriangleCount = TriangulateScanGrid(gFastFilterCosine);
  // "Mesh Filter": drops edge-on, sliver and ragged-border triangles; the points stay.
  const bool cleanedAway = gScanState.meshFilter && gScanTriangleCount > 0 &&
                           FastCleanScannedMesh(gVertexColors, kScanCleanCosAlpha, gFastFilterCosine) > 0 &&
                           gScanTriangleCount == 0;
  if (!gScanState.multiPatchMode) {
    CopyScanTrianglesToModel();
    // A frame the filter emptied shows no mesh rather than the last one.
    if (cleanedAway) gTriangleCount = 0;
  }
  RefreshScanMeshBuffers();
}
