/*
 * Holds the rectangle-pick state and the deletions that use it. The Set*Picking calls allocate
 * pick lists sized to the model. During a drag, each frame calls Pick*InRectangle, which projects
 * model vertices with ProjectToWindow and rewrites its list from the start. Delete* then uses the
 * list and zeroes its count. Vertex picks are stored as positions, not indices, so deletion
 * matches them back to model vertices by distance. Triangle picks are indices passed to
 * DeleteModelTriangles.
 */
#include "editing/PickDelete.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "app/model/Normals.h"
#include "editing/TriangleRemoval.h"

int gPickVerticesOn = 0;
int gPickTrianglesOn = 0;
Float3* gPickedVertices = nullptr;
int gPickedVertexCapacity = 0;
int gPickedVertexCount = 0;
int* gPickedTriangles = nullptr;
int gPickedTriangleCapacity = 0;
int gPickedTriangleCount = 0;

namespace {

// Fill value for vertex-list entries that no pick has written yet.
constexpr float kUnpicked = 1e9f;

// The old list is freed first. Capacity stays 0 when allocation fails, so later capacity checks
// never write into a null list. A negative count allocates zero entries.
void AllocateVertexList(int count) {
  DeleteModelArray(gPickedVertices);
  gPickedVertexCapacity = 0;
  gPickedVertices = NewModelArray<Float3>(std::max(count, 0));
  if (!gPickedVertices) return;
  gPickedVertexCapacity = std::max(count, 0);
  std::fill(gPickedVertices, gPickedVertices + gPickedVertexCapacity, Float3{kUnpicked, kUnpicked, kUnpicked});
}

// Same as AllocateVertexList but without a fill, because triangle entries are only read up to the
// pick count.
void AllocateTriangleList(int count) {
  DeleteModelArray(gPickedTriangles);
  gPickedTriangleCapacity = 0;
  gPickedTriangles = NewModelArray<int>(std::max(count, 0));
  if (gPickedTriangles) gPickedTriangleCapacity = std::max(count, 0);
}

// The corners may come in either order, and the bounds are inclusive. With x0 = 100 and x1 = 20,
// any w.x from 20 to 100 passes.
bool Inside(const Float3& w, int x0, int y0, int x1, int y1) {
  return w.x >= std::min(x0, x1) && w.x <= std::max(x0, x1) && w.y >= std::min(y0, y1) && w.y <= std::max(y0, y1);
}

// In-place compaction works because each kept entry's new index is never above its old one
// (numbers are handed out in increasing order). A write therefore never lands on a source not yet
// read. Null attribute arrays are skipped.
template <class T>
void Compact(T* array, const std::vector<int>& newIndex, int count) {
  if (!array) return;
  for (int v = 0; v < count; ++v)
    if (newIndex[v] >= 0) array[newIndex[v]] = array[v];
}

}  // namespace

// Both matrices are column-major, so element (row r, column c) sits at [4*c + r]. After the divide
// by w, NDC [-1, 1] maps to viewport pixels and depth to [0, 1]. With viewport {0, 0, 800, 600},
// x_ndc = 0 gives x = 400.
bool ProjectToWindow(const Float3& p, const PickProjection& pr, Float3* out) {
  const double in[4] = {p.x, p.y, p.z, 1.0};
  double eye[4], clip[4];
  for (int r = 0; r < 4; ++r)
    eye[r] = pr.modelView[r] * in[0] + pr.modelView[4 + r] * in[1] + pr.modelView[8 + r] * in[2] +
             pr.modelView[12 + r] * in[3];
  for (int r = 0; r < 4; ++r)
    clip[r] = pr.projection[r] * eye[0] + pr.projection[4 + r] * eye[1] + pr.projection[8 + r] * eye[2] +
              pr.projection[12 + r] * eye[3];
  // A zero w would make the divide below infinite.
  if (clip[3] == 0.0) return false;
  const double x = clip[0] / clip[3], y = clip[1] / clip[3], z = clip[2] / clip[3];
  out->x = static_cast<float>(pr.viewport[0] + (1.0 + x) * pr.viewport[2] / 2.0);
  out->y = static_cast<float>(pr.viewport[1] + (1.0 + y) * pr.viewport[3] / 2.0);
  out->z = static_cast<float>((1.0 + z) / 2.0);
  return true;
}

// The flag follows whether allocation succeeded, so picking stays off when the list could not be
// made.
void SetVertexPicking(bool on) {
  if (on) {
    AllocateVertexList(gVertexCount);
    gPickVerticesOn = gPickedVertices != nullptr;
  } else {
    DeleteModelArray(gPickedVertices);
    gPickedVertexCapacity = 0;
    gPickVerticesOn = 0;
  }
  // A new list holds no pick yet.
  gPickedVertexCount = 0;
}

void SetTrianglePicking(bool on) {
  if (on) {
    AllocateTriangleList(gTriangleCount);
    gPickTrianglesOn = gPickedTriangles != nullptr;
  } else {
    DeleteModelArray(gPickedTriangles);
    gPickedTriangleCapacity = 0;
    gPickTrianglesOn = 0;
  }
  gPickedTriangleCount = 0;
}

void ResetPickLists() {
  DeleteModelArray(gPickedVertices);
  DeleteModelArray(gPickedTriangles);
  gPickedVertexCapacity = 0;
  gPickedTriangleCapacity = 0;
  gPickedVertexCount = 0;
  gPickedTriangleCount = 0;
}

// Returns without picking while picking has no list. If the model grew since the list was made,
// the list is reallocated; earlier picks are lost, but this call overwrites them anyway.
void PickVerticesInRectangle(int x0, int y0, int x1, int y1, const PickProjection& projection) {
  if (!gPickedVertices || !gVertices || gVertexCount <= 0) return;
  if (gVertexCount > gPickedVertexCapacity) AllocateVertexList(gVertexCount);
  if (!gPickedVertices) return;
  int n = 0;
  // Stores position copies, not indices. The capacity bound keeps writes inside the list.
  for (int v = 0; v < gVertexCount && n < gPickedVertexCapacity; ++v) {
    Float3 w;
    if (ProjectToWindow(gVertices[v], projection, &w) && Inside(w, x0, y0, x1, y1)) gPickedVertices[n++] = gVertices[v];
  }
  gPickedVertexCount = n;
}

void PickTrianglesInRectangle(int x0, int y0, int x1, int y1, const PickProjection& projection) {
  if (!gPickedTriangles || !gTriangles || !gVertices || gTriangleCount <= 0) return;
  if (gTriangleCount > gPickedTriangleCapacity) AllocateTriangleList(gTriangleCount);
  if (!gPickedTriangles) return;
  // Each vertex is projected once per frame.
  std::vector<signed char> inside(static_cast<std::size_t>(gVertexCount), -1);
  auto test = [&](int v) {
    // An out-of-range corner counts as outside, so its triangle is never picked.
    if (v < 0 || v >= gVertexCount) return false;
    if (inside[v] < 0) {
      Float3 w;
      inside[v] = ProjectToWindow(gVertices[v], projection, &w) && Inside(w, x0, y0, x1, y1) ? 1 : 0;
    }
    return inside[v] == 1;
  };
  int n = 0;
  for (int t = 0; t < gTriangleCount && n < gPickedTriangleCapacity; ++t) {
    const Int3& c = gTriangles[t];
    // All three corners must be inside. The && short-circuit skips projecting the remaining
    // corners after the first miss.
    if (test(c.v0) && test(c.v1) && test(c.v2)) gPickedTriangles[n++] = t;
  }
  gPickedTriangleCount = n;
}

int DeletePickedVertices() {
  if (gPickedVertexCount <= 0 || gVertexCount <= 0 || !gPickedVertices || !gVertices) return 0;
  const int picked = std::min(gPickedVertexCount, gPickedVertexCapacity);
  // The count is cleared before the work, so a second Apply finds nothing to delete.
  gPickedVertexCount = 0;
  // The picked copies in a grid of 2e-4 cells; a vertex within 1e-4 of a copy lies in a neighbouring cell.
  auto cell = [](float value) { return static_cast<long long>(std::floor(static_cast<double>(value) / 2e-4)); };
  auto key = [](long long x, long long y, long long z) {
    // Different cells can hash to the same key. That is harmless, because every candidate is
    // rechecked by distance.
    return static_cast<unsigned long long>(x * 73856093LL ^ y * 19349663LL ^ z * 83492791LL);
  };
  std::unordered_multimap<unsigned long long, int> grid;
  for (int i = 0; i < picked; ++i) {
    const Float3& p = gPickedVertices[i];
    grid.emplace(key(cell(p.x), cell(p.y), cell(p.z)), i);
  }
  // First holds -1 (delete) or 0 (keep), then is overwritten with the new indices.
  std::vector<int> newIndex(static_cast<std::size_t>(gVertexCount), 0);
  int removed = 0;
  for (int v = 0; v < gVertexCount; ++v) {
    const Float3& q = gVertices[v];
    bool hit = false;
    const long long cx = cell(q.x), cy = cell(q.y), cz = cell(q.z);
    for (long long dx = -1; dx <= 1 && !hit; ++dx)
      for (long long dy = -1; dy <= 1 && !hit; ++dy)
        for (long long dz = -1; dz <= 1 && !hit; ++dz) {
          auto range = grid.equal_range(key(cx + dx, cy + dy, cz + dz));
          for (auto it = range.first; it != range.second && !hit; ++it) {
            const Float3& p = gPickedVertices[it->second];
            hit = std::fabs(p.x - q.x) < 1e-4f && std::fabs(p.y - q.y) < 1e-4f && std::fabs(p.z - q.z) < 1e-4f;
          }
        }
    newIndex[v] = hit ? -1 : 0;
    removed += hit;
  }
  if (removed == 0) return 0;
  int next = 0;
  // Kept vertices are renumbered in order. Deleting vertex 1 of four gives {0, -1, 1, 2}.
  for (int v = 0; v < gVertexCount; ++v)
    if (newIndex[v] == 0) newIndex[v] = next++;
  const int oldCount = gVertexCount;
  Compact(gVertices, newIndex, oldCount);
  Compact(gVertexColors, newIndex, oldCount);
  Compact(gTexCoords, newIndex, oldCount);
  Compact(gGeneratedTexCoords, newIndex, oldCount);
  Compact(gVertexNormals, newIndex, oldCount);
  Compact(gOffsetVertices, newIndex, oldCount);
  gVertexCount = next;
  // The base count is clamped so it never exceeds the shrunken vertex count.
  gBaseVertexCount = std::min(gBaseVertexCount, gVertexCount);
  if (gTriangles && gTriangleCount > 0) {
    // Triangles that used a deleted vertex go; the others follow the new numbering.
    int kept = 0;
    for (int t = 0; t < gTriangleCount; ++t) {
      const Int3 c = gTriangles[t];
      // Corners outside the old range cannot be looked up in newIndex, so their triangle is
      // dropped.
      if (c.v0 < 0 || c.v1 < 0 || c.v2 < 0 || c.v0 >= oldCount || c.v1 >= oldCount || c.v2 >= oldCount) continue;
      const Int3 n{newIndex[c.v0], newIndex[c.v1], newIndex[c.v2]};
      if (n.v0 < 0 || n.v1 < 0 || n.v2 < 0) continue;
      gTriangles[kept++] = n;
    }
    gTriangleCount = kept;
    gBaseTriangleCount = std::min(gBaseTriangleCount, gTriangleCount);
    // Normals are recomputed from the renumbered triangles.
    ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
    UpdateVertexNormals();
  }
  // The adjacency and neighbour tables were built on the old numbering, so both are freed.
  FreeVertexAdjacency();
  FreeTriangleNeighbours();
  return removed;
}

int DeletePickedTriangles() {
  // The count is cleared even when nothing can be deleted.
  if (!gTriangles || gTriangleCount <= 0 || gPickedTriangleCount <= 0 || !gPickedTriangles) {
    gPickedTriangleCount = 0;
    return 0;
  }
  const int n = std::min(gPickedTriangleCount, gPickedTriangleCapacity);
  // The ids are copied before the count is cleared, so the deletion works on its own list.
  const std::vector<int> ids(gPickedTriangles, gPickedTriangles + n);
  gPickedTriangleCount = 0;
  return DeleteModelTriangles(ids);
}
