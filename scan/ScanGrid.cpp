/*
 * Sizes and frees the scanner's own point, colour and triangle arrays and the per-pixel index
 * grid, and keeps a small table of how large the model arrays really are. KnownArrayCapacity reads
 * that table so that every copy into the model and every normal pass stays inside the arrays it
 * touches. AllocateScanGrid resets the model and then makes both the model arrays and the grid.
 * FreeScanGridArrays undoes the grid side and empties the table. NumberValidPixels rebuilds the
 * pixel-to-point numbering that the conversions use.
 */
#include "scan/ScanGrid.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <opencv2/core.hpp>

#include "app/lifecycle/Lifecycle.h"
#include "app/seam/UserInterface.h"
#include "scan/PhaseMaps.h"
#include "app/seam/ViewHooks.h"

// The program used to end here; the memory box now abandons the command instead.
const char* const kHighResolutionText =
    "Your computer memory is not enough to process high resolution images. Please try again with small "
    "resolution, for example: 300x300.";

namespace {

const ColorRGBA kScanGrey{0.6f, 0.6f, 0.6f, 1.0f};

// Sizes of the model arrays the scanner allocated for the whole pixel grid.
struct ArrayCapacity {
  const void* array = nullptr;
  long long capacity = 0;
};
// With all eight slots holding arrays that are still current and none matching, a new size is not
// stored, and KnownArrayCapacity falls back to the model's counts.
constexpr int kCapacitySlots = 8;
ArrayCapacity gModelCapacities[kCapacitySlots];

// A slot whose array is no longer one of these five globals is stale and may be reused.
bool IsCurrentModelArray(const void* array) {
  return array && (array == gVertices || array == gVertexColors || array == gTriangles || array == gFaceNormals ||
                   array == gVertexNormals);
}

// 0 when done, 8 when the table failed, 9 when a row failed (nothing is left allocated).
int TryAllocateIntGrid(int rows, int cols, int*** grid) {
  *grid = nullptr;
  int** table = NewModelArray<int*>(rows);
  if (!table) return 8;
  // Null rows let FreeIntGrid on a half-built table delete only the rows that were made, since
  // delete[] of null does nothing.
  std::fill(table, table + rows, nullptr);
  for (int r = 0; r < rows; ++r) {
    table[r] = NewModelArray<int>(cols);
    if (!table[r]) {
      FreeIntGrid(table, rows);
      return 9;
    }
  }
  *grid = table;
  return 0;
}

}  // namespace

void RememberModelArrayCapacity(const void* array, long long capacity) {
  for (ArrayCapacity& slot : gModelCapacities)
    if (slot.array && (slot.array == array || !IsCurrentModelArray(slot.array))) slot = ArrayCapacity();
  for (ArrayCapacity& slot : gModelCapacities)
    if (!slot.array) {
      slot = ArrayCapacity{array, capacity};
      return;
    }
}

long long KnownArrayCapacity(const void* array) {
  if (!array) return 0;
  // The scan arrays answer first, then remembered sizes, then counts. After AllocateScanGrid at
  // 300x300, gVertices reports 90000 even while gVertexCount is 500.
  if (array == gScanVertices || array == gScanColors) return gScanPointCapacity;
  if (array == gScanTriangles) return gScanTriangleCapacity;
  for (const ArrayCapacity& slot : gModelCapacities)
    if (slot.array == array && IsCurrentModelArray(array)) return slot.capacity;
  // Model arrays made elsewhere hold (at least) their counts.
  if (array == gVertices || array == gVertexColors || array == gVertexNormals) return gVertexCount;
  if (array == gTriangles || array == gFaceNormals) return gTriangleCount;
  return 0;
}

int** AllocateIntGrid(int rows, int cols) {
  int** grid = nullptr;
  const int failure = TryAllocateIntGrid(rows, cols, &grid);
  if (failure) ReportOutOfMemory(failure, true);
  return grid;
}

void FreeIntGrid(int** grid, int rows) {
  if (!grid) return;
  // The row pointers are nulled as they go, but the table itself is deleted, so callers must drop
  // their pointer.
  for (int r = 0; r < rows; ++r) {
    delete[] grid[r];
    grid[r] = nullptr;
  }
  delete[] grid;
}

void FreeScanGridArrays() {
  // The model arrays gVertices and gVertexColors are not freed here, and the index grid is kept.
  DeleteModelArray(gScanVertices);
  DeleteModelArray(gScanColors);
  DeleteModelArray(gScanTriangles);
  gScanPointCapacity = 0;
  gScanTriangleCapacity = 0;
  gScanVertexCount = 0;
  gScanTriangleCount = 0;
  for (ArrayCapacity& slot : gModelCapacities) slot = ArrayCapacity();
}

int AllocateScanGrid() {
  // The reset comes first, so the model arrays made below replace a model that is already gone.
  ResetSystem(true);
  const int width = gScanImageWidth, height = gScanImageHeight;
  // The product is taken in long long because the int product can overflow. At the starting 40000
  // x 40000, n is 1.6e9 and 3n is 4.8e9, above INT_MAX, so the high-resolution message is shown.
  const long long n = static_cast<long long>(width) * height;
  // Counts are ints: three triangles per pixel must still be countable.
  const bool countable = width > 0 && height > 0 && 3 * n <= INT_MAX;
  int** indexGrid = nullptr;
  bool allocated = false;
  if (countable) {
    // Each array is tried only after the one before it was made. The failure path below deletes
    // whatever exists.
    gVertices = NewModelArray<Float3>(n);
    if (gVertices) gVertexColors = NewModelArray<ColorRGBA>(n);
    if (gVertexColors) gScanVertices = NewModelArray<Float3>(n);
    if (gScanVertices) gScanColors = NewModelArray<ColorRGBA>(n);
    if (gScanColors) gScanTriangles = NewModelArray<Int3>(3 * n);
    allocated = gScanTriangles && TryAllocateIntGrid(height, width, &indexGrid) == 0;
  }
  if (!allocated) {
    DeleteModelArray(gVertices);
    DeleteModelArray(gVertexColors);
    FreeScanGridArrays();
    ShowMessageBox(kHighResolutionText, "Error", MessageIcon::Error);
    return 0;
  }
  gScanPointCapacity = n;
  gScanTriangleCapacity = 3 * n;
  RememberModelArrayCapacity(gVertices, n);
  RememberModelArrayCapacity(gVertexColors, n);
  std::fill(gVertexColors, gVertexColors + n, kScanGrey);
  std::fill(gScanColors, gScanColors + n, kScanGrey);
  // The cast cannot overflow, because 3n was checked against INT_MAX.
  EnableVertexColors(static_cast<int>(n));
  // The old index grid goes only once the new one exists, since FreeScanGridArrays leaves it in
  // place.
  FreeIntGrid(gScanIndexGrid, gScanIndexGridRows);
  gScanIndexGrid = indexGrid;
  gScanIndexGridRows = height;
  gScanIndexGridColumns = width;
  return 1;
}

int NumberValidPixels(int** grid, int gridRows, int gridCols, const cv::Mat& markers, int step) {
  const int rows = markers.rows, cols = markers.cols;
  // IsMap checks the marker map's size and CV_32FC1 type. The grid must be at least as large in
  // both directions.
  if (!grid || step < 1 || !IsMap(markers, rows, cols, CV_32FC1) || gridRows < rows || gridCols < cols) return 0;
  const float* m = markers.ptr<float>();
  int count = 0;
  for (int r = 0; r < rows; r += step)
    for (int c = 0; c < cols; c += step)
      if (m[static_cast<long long>(r) * cols + c] == kUnwrappedMarker) grid[r][c] = count++;
  return count;
}

void CopyScanPointsToModel() {
  const int count = gScanVertexCount;
  if (count <= 2 || !gScanVertices || !gVertices) return;
  // The copy is skipped when the count exceeds either array. Here gVertexCount changes, while the
  // colour copy leaves it alone.
  if (count > gScanPointCapacity || count > KnownArrayCapacity(gVertices)) return;
  gVertexCount = count;
  std::memcpy(gVertices, gScanVertices, sizeof(Float3) * static_cast<size_t>(count));
}

void CopyScanColorsToModel() {
  const int count = gScanVertexCount;
  if (count < 3 || !gScanColors || !gVertexColors) return;
  if (count > gScanPointCapacity || count > KnownArrayCapacity(gVertexColors)) return;
  std::memcpy(gVertexColors, gScanColors, sizeof(ColorRGBA) * static_cast<size_t>(count));
}

void CopyScanTrianglesToModel() {
  const int count = gScanTriangleCount;
  if (count <= 0 || !gScanTriangles || !gTriangles) return;
  // The count is checked against the scan's own capacity and against the model's triangle array.
  if (count > gScanTriangleCapacity || count > KnownArrayCapacity(gTriangles)) return;
  gTriangleCount = count;
  std::memcpy(gTriangles, gScanTriangles, sizeof(Int3) * static_cast<size_t>(count));
}

// ---- normals of the live mesh ------------------------------------------------------------
// Written here with index checks, since the live mesh's triangles and arrays are sized
// by the scan rather than by the model's counts.

namespace {

inline Float3 Minus(const Float3& a, const Float3& b) { return Float3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline float LengthSquared(const Float3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

inline bool Indexable(const Int3& t, long long limit) {
  // An index must lie in 0 .. limit-1 for all three corners.
  return t.v0 >= 0 && t.v1 >= 0 && t.v2 >= 0 && t.v0 < limit && t.v1 < limit && t.v2 < limit;
}

// gFaceNormals[i] = (v1 - v0) x (v2 - v0), twice the area long.
inline Float3 FaceNormal(const Int3& t) {
  const Float3 a = Minus(gVertices[t.v1], gVertices[t.v0]);
  const Float3 b = Minus(gVertices[t.v2], gVertices[t.v0]);
  return Float3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline void AddWeighted(Float3& sum, const Float3& normal, float weight) {
  // The negated comparison also rejects a NaN weight.
  if (!(weight > 0.0f)) return;  // a zero-length edge gives the corner no weight
  sum.x += normal.x / weight;
  sum.y += normal.y / weight;
  sum.z += normal.z / weight;
}

// Each corner adds its face normal / (|e1|^2 |e2|^2) of the two edges meeting there.
inline void AddCorners(const Int3& t, const Float3& n) {
  const Float3& p0 = gVertices[t.v0];
  const Float3& p1 = gVertices[t.v1];
  const Float3& p2 = gVertices[t.v2];
  // The two edges meeting at v0 are p2-p0 and p0-p1, hence e20*e01. With legs 1 and 2 at v0, the
  // weight is 1*4 = 4, so v0 gets the normal / 4.
  const float e20 = LengthSquared(Minus(p2, p0)), e01 = LengthSquared(Minus(p0, p1)), e12 = LengthSquared(Minus(p1, p2));
  AddWeighted(gVertexNormals[t.v0], n, e20 * e01);
  AddWeighted(gVertexNormals[t.v1], n, e12 * e01);
  AddWeighted(gVertexNormals[t.v2], n, e20 * e12);
}

// The face normals, and with the vertex normals (when there are any) their weighted
// sums, in one pass: each face's sum uses the normal just computed, in face order.
void ComputeScanNormals(long long vertexLimit, bool vertexNormals) {
  // Faces are limited by the face-normal array's capacity as well as by gTriangleCount.
  const int count = static_cast<int>(std::min<long long>(gTriangleCount, KnownArrayCapacity(gFaceNormals)));
  long long limit = 0;
  if (vertexNormals) {
    const long long normals = std::min<long long>(gVertexCount, KnownArrayCapacity(gVertexNormals));
    std::fill(gVertexNormals, gVertexNormals + normals, Float3{});
    // Corners are summed only when their indices fit both gVertices and gVertexNormals. A face
    // with any index outside gVertices gets a zero normal.
    limit = std::min(vertexLimit, normals);
  }
  for (int i = 0; i < count; ++i) {
    const Int3& t = gTriangles[i];
    const Float3 n = Indexable(t, vertexLimit) ? FaceNormal(t) : Float3{};
    gFaceNormals[i] = n;
    if (vertexNormals && Indexable(t, limit)) AddCorners(t, n);
  }
}

}  // namespace

void RefreshScanMeshBuffers() {
  if (gTriangleCount <= 0 || !gTriangles) return;
  // The limit is the array's capacity, not gVertexCount, so triangles are checked against real
  // storage.
  const long long vertexLimit = gVertices ? KnownArrayCapacity(gVertices) : 0;
  if (gFaceNormals && gVertices) ComputeScanNormals(vertexLimit, gVertexNormals != nullptr);
  if (gVertices) RefreshView(ViewRefresh::Positions, gVertexCount);
  if (gVertexNormals)
    RefreshView(ViewRefresh::VertexNormals, gVertexCount);
  // Indices and colours are refilled even when no vertex normals exist.
  RefreshView(ViewRefresh::Indices, gTriangleCount);
  RefreshView(ViewRefresh::Colors, gVertexCount);
}
