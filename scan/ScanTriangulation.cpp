#include "scan/ScanTriangulation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include <opencv2/core.hpp>

#include "app/Application.h"
#include "app/Lifecycle.h"
#include "app/model/ScanPatch.h"
#include "app/model/Normals.h"
#include "app/seam/UserInterface.h"
#include "formats/ModelFiles.h"
#include "scan/PhaseMaps.h"
#include "scan/ScanGrid.h"
#include "scan/ScanModule.h"
#include "scan/ScanState.h"
#include "view/ModelBuffers.h"
#include "view/RenderFlags.h"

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

bool MarkersUsable(const cv::Mat& markers) {
  return IsMap(markers, markers.rows, markers.cols, CV_32FC1);
}

bool CountFitsInt(long long n) { return n > 0 && 3 * n <= INT_MAX; }

void ShowHighResolutionMessage() { ShowMessageBox(kHighResolutionText, "Error", MessageIcon::Error); }

// Lets a running capture pass finish, then stops the real-time controls and the camera.
void StopCapture() {
  PauseMilliseconds(2000);
  try {
    ResetRealTimeControls();
    CloseCameraModule();
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
  }
}

// The model's colours, or grey where it has none, for count vertices.
ColorRGBA* CopyModelColors(int count) {
  ColorRGBA* colors = NewModelArray<ColorRGBA>(count);
  ExitIfAllocFailed2(colors);
  std::fill(colors, colors + count, ColorRGBA{0.6f, 0.6f, 0.6f, 1.0f});
  if (gVertexColors) {
    const long long available = std::min<long long>(count, KnownArrayCapacity(gVertexColors));
    std::copy(gVertexColors, gVertexColors + available, colors);
  }
  return colors;
}

void ReleaseScanImages() {
  ReleaseReferenceImages();
  ReleaseScanPhaseMaps();
}

// The model after a scan: box, normals, buffers, colours, title, and the common step.
void FinishScanModel() {
  if (gVertexCount > 0) {
    ComputeBoundingBox(gVertices, &gBoundingBoxMax, &gBoundingBoxMin, gVertexCount);
    UpdateBoundingBoxCenterAndSize();
  }
  ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
  UpdateVertexNormals();
  DeleteModelBuffers();
  CreateModelBuffers();
  EnableVertexColors(gVertexCount);
  SetWindowTitle(" - Untitled.stl");
  PrepareNewModel(false);
  gRenderFlags.drawModel = 1;
}

}  // namespace

int TriangulatePixelGrid(int** indexGrid, int gridRows, int gridCols, const cv::Mat& markers, int step,
                         float cosThreshold, const Float3* points, long long pointCount, Int3* out,
                         long long outCapacity) {
  if (!indexGrid || !points || !out || step < 1 || !MarkersUsable(markers)) return 0;
  if (gridRows < markers.rows || gridCols < markers.cols) return 0;
  // Entries never written hold garbage: an index must name a point that exists.
  const unsigned long long limit =
      static_cast<unsigned long long>(std::min<long long>(markers.total(), std::max<long long>(pointCount, 0)));
  long long kept = 0;
  ForEachCandidate(markers, step, [&](int ra, int ca, int rb, int cb, int rc, int cc) {
    if (kept >= outCapacity) return;
    const int a = indexGrid[ra][ca], b = indexGrid[rb][cb], c = indexGrid[rc][cc];
    if (static_cast<unsigned>(a) >= limit || static_cast<unsigned>(b) >= limit || static_cast<unsigned>(c) >= limit)
      return;
    out[kept] = Int3{a, b, c};
    if (CornersPass(points[a], points[b], points[c], cosThreshold)) ++kept;
  });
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
  DeleteModelBuffers();
  CreateFloat3Buffer(&gModelBuffers.positions, reinterpret_cast<const float*>(gVertices), static_cast<int>(n));
  CreateFloat3Buffer(&gModelBuffers.vertexNormals, reinterpret_cast<const float*>(gVertexNormals),
                     static_cast<int>(n));
  CreateIndexBuffer(&gModelBuffers.indices, reinterpret_cast<const int*>(gTriangles), static_cast<int>(3 * n));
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
  // The mesh filter ("Mesh Filter") joins here once the editing tools provide it; until
  // then the switch has no effect.
  if (!gScanState.multiPatchMode) CopyScanTrianglesToModel();
  RefreshScanMeshBuffers();
}

void StopScanningKeepMesh() {
  if (!gScanVertices || !gVertices || !gTriangles || gVertexCount <= 2 || gTriangleCount <= 2 ||
      !MarkersUsable(gObjectMaps.markerMap))
    return;
  StopCapture();
  gSurfaceScanning = 0;
  gRenderFlags.drawModel = 0;
  gColorsShown = 0;
  SetMenuCheck(kColorsMenuPath, false);

  const int vertexCount = gVertexCount, triangleCount = gTriangleCount, patchCount = gPatchCount;
  Float3* vertices = NewModelArray<Float3>(vertexCount);
  ExitIfAllocFailed0(vertices);
  std::copy(gVertices, gVertices + vertexCount, vertices);
  ColorRGBA* colors = CopyModelColors(vertexCount);
  Int3* triangles = NewModelArray<Int3>(triangleCount);
  ExitIfAllocFailed1(triangles);
  std::copy(gTriangles, gTriangles + triangleCount, triangles);

  // ResetSystem also drops the colours, so no separate colour reset is needed.
  ResetSystem(false);
  ReleaseScanImages();

  gVertexCount = vertexCount;
  gTriangleCount = triangleCount;
  AllocateModelArrays();
  AllocateColorArray();
  std::copy(vertices, vertices + vertexCount, gVertices);
  std::copy(colors, colors + vertexCount, gVertexColors);
  std::copy(triangles, triangles + triangleCount, gTriangles);
  gPatchCount = patchCount;
  delete[] vertices;
  delete[] colors;
  delete[] triangles;
  FinishScanModel();
}

void ConvertScanToModel() {
  const cv::Mat& markers = gObjectMaps.markerMap;
  if (!gScanVertices || !gVertices || gVertexCount <= 0 || !MarkersUsable(markers)) return;
  StopCapture();

  const int copied = gVertexCount;
  Float3* vertices = NewModelArray<Float3>(copied);
  ExitIfAllocFailed0(vertices);
  std::copy(gVertices, gVertices + copied, vertices);
  ColorRGBA* colors = CopyModelColors(copied);

  const int rows = markers.rows, cols = markers.cols;
  int** grid = AllocateIntGrid(rows, cols);
  const int numbered = NumberValidPixels(grid, rows, cols, markers, gRenderStep);
  const int candidates = CountGridTriangles(markers, gRenderStep);
  Int3* triangles = NewModelArray<Int3>(candidates);
  ExitIfAllocFailed1(triangles);
  const int kept = TriangulatePixelGrid(grid, rows, cols, markers, gRenderStep, gFastFilterCosine, vertices, copied,
                                        triangles, candidates);
  FreeIntGrid(grid, rows);

  ResetSystem(false);
  ReleaseScanImages();

  // The markers may number more pixels than the last pass made points (a frozen
  // conversion): only points that exist are taken.
  gVertexCount = std::min(numbered, copied);
  gTriangleCount = kept;
  AllocateModelArrays();
  AllocateColorArray();
  std::copy(colors, colors + gVertexCount, gVertexColors);
  std::copy(vertices, vertices + gVertexCount, gVertices);
  std::copy(triangles, triangles + kept, gTriangles);
  delete[] vertices;
  delete[] colors;
  delete[] triangles;
  FinishScanModel();
}
