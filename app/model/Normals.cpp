#include "app/model/Normals.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <omp.h>

#include "app/model/Adjacency.h"
#include "app/model/TriangleCross.h"
#include "app/seam/ViewHooks.h"

namespace {

// A triangle has no direction when the sine of its largest angle is below this: its corners lie on a
// line within a few roundings of single precision. A length of the normal measured against its edges,
// so that a model's size (millimetres or metres) does not decide which of its triangles are lit.
constexpr float kDegenerateSineSquared = 1e-12f;
// Squared lengths of a normal whose products stay well within single precision.
constexpr float kLeastSafeSquare = 1e-30f, kMostSafeSquare = 1e30f;

inline Float3 Sub(const Float3& a, const Float3& b) { return Float3{a.x - b.x, a.y - b.y, a.z - b.z}; }

inline float Dot(const Float3& a, const Float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// v over the largest of its coordinates' magnitudes; NaN where v is zero or not finite.
inline Float3 InUnitsOfItsLargestCoordinate(const Float3& v) {
  const float largest = std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
  if (!(largest > 0.0f) || !std::isfinite(largest)) return Float3{NAN, NAN, NAN};
  return Float3{v.x / largest, v.y / largest, v.z / largest};
}

inline void AddScaled(Float3& sum, const Float3& v, float w) {
  sum.x += v.x * w;
  sum.y += v.y * w;
  sum.z += v.z * w;
}

bool ModelHasFaceNormals() {
  return gFaceNormals && gVertexNormals && gVertices && gTriangles && gVertexCount > 0 && gTriangleCount > 0;
}

void UploadVertexNormals() {
  RefreshView(ViewRefresh::VertexNormals, gVertexCount);
}

void ZeroVertexNormals() { std::fill(gVertexNormals, gVertexNormals + gVertexCount, Float3{}); }

// Nelson Max corner weights: each corner's two edges, 1 / (|e1|^2 |e2|^2); a corner with a zero-length
// edge adds nothing.
void AccumulateNelsonMax() {
  for (int i = 0; i < gTriangleCount; ++i) {
    const Int3& t = gTriangles[i];
    const Float3 &p0 = gVertices[t.v0], &p1 = gVertices[t.v1], &p2 = gVertices[t.v2];
    const Float3 e20 = Sub(p2, p0), e01 = Sub(p0, p1), e12 = Sub(p1, p2);
    const float l20 = Dot(e20, e20), l01 = Dot(e01, e01), l12 = Dot(e12, e12);
    const Float3& n = gFaceNormals[i];
    const float w0 = l20 * l01, w1 = l12 * l01, w2 = l20 * l12;
    if (w0 > 0.0f) AddScaled(gVertexNormals[t.v0], n, 1.0f / w0);
    if (w1 > 0.0f) AddScaled(gVertexNormals[t.v1], n, 1.0f / w1);
    if (w2 > 0.0f) AddScaled(gVertexNormals[t.v2], n, 1.0f / w2);
  }
}

// The angle at corner a between the edges to b and c, in radians; -1 when an edge has no length.
float CornerAngle(const Float3& a, const Float3& b, const Float3& c) {
  const Float3 u = Sub(b, a), v = Sub(c, a);
  const float lu = std::sqrt(Dot(u, u)), lv = std::sqrt(Dot(v, v));
  if (!(lu > 0.0f) || !(lv > 0.0f)) return -1.0f;
  const float cosine = std::clamp(Dot(u, v) / (lu * lv), -1.0f, 1.0f);
  return std::acos(cosine);
}

}  // namespace

namespace {

// Below this many elements a pass stays on the calling thread.
constexpr int kParallelFrom = 65536;

// At most four threads: the passes are bound by memory, and after a VTK filter the library's own workers
// still hold cores for a while; more threads only wait for a core.
int PassThreads() { return std::max(1, std::min(omp_get_max_threads(), 4)); }

// "Greater than" only: a NaN never replaces a corner, and of equal values the first stays.
inline void RaiseMax(Float3& hi, const Float3& p) {
  if (p.x > hi.x) hi.x = p.x;
  if (p.y > hi.y) hi.y = p.y;
  if (p.z > hi.z) hi.z = p.z;
}
inline void LowerMin(Float3& lo, const Float3& p) {
  if (lo.x > p.x) lo.x = p.x;
  if (lo.y > p.y) lo.y = p.y;
  if (lo.z > p.z) lo.z = p.z;
}

}  // namespace

void ComputeBoundingBox(const Float3* points, Float3* maxOut, Float3* minOut, int count) {
  if (!points || count < 1) return;
  Float3 hi = points[0], lo = points[0];
  // Blocks only for millions of points: below, waking the threads costs more than the pass.
  const int blocks = count >= (1 << 20) ? PassThreads() : 1;
  if (blocks == 1) {
    for (int i = 1; i < count; ++i) {
      RaiseMax(hi, points[i]);
      LowerMin(lo, points[i]);
    }
  } else {
    // Each block's corners start at infinity, so they end at the block's first extreme value (infinity
    // when it has only NaN); folded in block order after points[0] they are the one-thread corners, bit
    // for bit (the first of equal values stays, a NaN never enters).
    constexpr float kInf = std::numeric_limits<float>::infinity();
    std::vector<Float3> his(static_cast<std::size_t>(blocks), Float3{-kInf, -kInf, -kInf});
    std::vector<Float3> los(static_cast<std::size_t>(blocks), Float3{kInf, kInf, kInf});
#pragma omp parallel for schedule(static, 1) num_threads(blocks)
    for (int b = 0; b < blocks; ++b) {
      const int begin = 1 + static_cast<int>(static_cast<long long>(count - 1) * b / blocks);
      const int end = 1 + static_cast<int>(static_cast<long long>(count - 1) * (b + 1) / blocks);
      Float3 h = his[b], l = los[b];
      for (int i = begin; i < end; ++i) {
        RaiseMax(h, points[i]);
        LowerMin(l, points[i]);
      }
      his[b] = h;
      los[b] = l;
    }
    for (int b = 0; b < blocks; ++b) {
      RaiseMax(hi, his[b]);
      LowerMin(lo, los[b]);
    }
  }
  *maxOut = hi;
  *minOut = lo;
}

void UpdateBoundingBoxCenterAndSize() {
  gBoundingBoxCenter = Float3{(gBoundingBoxMin.x + gBoundingBoxMax.x) * 0.5f,
                              (gBoundingBoxMin.y + gBoundingBoxMax.y) * 0.5f,
                              (gBoundingBoxMin.z + gBoundingBoxMax.z) * 0.5f};
  // max - min: the sum of the corners' magnitudes is the size only while the box holds the origin.
  gBoundingBoxSize = Sub(gBoundingBoxMax, gBoundingBoxMin);
}

void UpdateModelBoundingBox() {
  if (!gVertices || gVertexCount < 1) return;
  ComputeBoundingBox(gVertices, &gBoundingBoxMax, &gBoundingBoxMin, gVertexCount);
  UpdateBoundingBoxCenterAndSize();
}

namespace {

// n over its length, its squared length given.
inline Float3 UnitOf(const Float3& n, float lengthSquared) {
  const float length = std::sqrt(lengthSquared);
  return Float3{n.x / length, n.y / length, n.z / length};
}

// The normal of a triangle whose first corner is narrow, or whose products leave single precision:
// taken at its largest angle. Out of line and called as written, so that the usual triangle's few
// instructions stay few.
[[gnu::noipa]] bool NormalAtLargestAngle(const Float3& p0, const Float3& p1, const Float3& p2, Float3* out) {
  Float3 u, v;
  float uu, vv;
  EdgesAtLargestAngle(Sub(p1, p0), Sub(p2, p1), Sub(p0, p2), &u, &v, &uu, &vv);
  Float3 n = CrossOf(u, v);
  float lengthSquared = Dot(n, n);
  // The products of a very small (or large) triangle's coordinates leave single precision: measured
  // again with each edge in units of its largest coordinate.
  if (!(lengthSquared >= kLeastSafeSquare && lengthSquared <= kMostSafeSquare)) {
    u = InUnitsOfItsLargestCoordinate(u);
    v = InUnitsOfItsLargestCoordinate(v);
    uu = Dot(u, u);
    vv = Dot(v, v);
    n = CrossOf(u, v);
    lengthSquared = Dot(n, n);
  }
  // The sine's bound times one edge before the other: their product may leave single precision.
  if (!(lengthSquared > 0.0f) || !(lengthSquared >= uu * kDegenerateSineSquared * vv)) {
    *out = Float3{};
    return false;
  }
  *out = UnitOf(n, lengthSquared);
  return true;
}

// The usual triangle: a wide first corner, products well within single precision. Inline in the
// pass over the faces.
inline bool TriangleNormal(const Float3& p0, const Float3& p1, const Float3& p2, Float3* out) {
  const Float3 e1 = Sub(p1, p0), e2 = Sub(p2, p0), n = CrossOf(e1, e2);
  const float lengthSquared = Dot(n, n);
  if (!(lengthSquared >= kLeastSafeSquare && lengthSquared <= kMostSafeSquare &&
        AtAWideCorner(lengthSquared, Dot(e1, e1), Dot(e2, e2))))
    return NormalAtLargestAngle(p0, p1, p2, out);
  *out = UnitOf(n, lengthSquared);
  return true;
}

}  // namespace

bool ComputeTriangleNormal(const Float3& p0, const Float3& p1, const Float3& p2, Float3* out) {
  return TriangleNormal(p0, p1, p2, out);
}

void ComputeFaceNormals(const Float3* vertices, const Int3* triangles, int triangleCount, Float3* normals) {
  if (!normals || !vertices || !triangles) return;
  // Each face on its own: any number of threads gives the same floats.
#pragma omp parallel for schedule(static) if (triangleCount >= kParallelFrom) num_threads(PassThreads())
  for (int i = 0; i < triangleCount; ++i) {
    const Int3& t = triangles[i];
    TriangleNormal(vertices[t.v0], vertices[t.v1], vertices[t.v2], &normals[i]);
  }
}

namespace {

inline void AddTo(Float3& sum, const Float3& n) {
  sum.x += n.x;
  sum.y += n.y;
  sum.z += n.z;
}

// Mean of the summed normals, made unit length.
void NormaliseMeans(Float3* normals, const int* counters, int first, int last) {
  for (int i = first; i < last; ++i) {
    if (counters[i] <= 0) continue;
    Float3& n = normals[i];
    const float inv = 1.0f / static_cast<float>(counters[i]);
    n.x *= inv;
    n.y *= inv;
    n.z *= inv;
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // Opposite faces can cancel out; such a vertex keeps the zero vector rather than NaN.
    if (length > 0.0f) {
      n.x /= length;
      n.y /= length;
      n.z /= length;
    }
  }
}

void SumVertexNormalsInOrder(const Float3* faceNormals, const Int3* triangles, int vertexCount, int triangleCount,
                             Float3* vertexNormals, int* counters) {
  std::fill(vertexNormals, vertexNormals + vertexCount, Float3{});
  std::fill(counters, counters + vertexCount, 0);
  for (int i = 0; i < triangleCount; ++i) {
    const Int3& t = triangles[i];
    for (int v : {t.v0, t.v1, t.v2}) {
      AddTo(vertexNormals[v], faceNormals[i]);
      ++counters[v];
    }
  }
  NormaliseMeans(vertexNormals, counters, 0, vertexCount);
}

// Each thread takes a block of triangles. A vertex used by one block only is summed by that thread as the
// one-thread pass would; the corners of vertices used by several blocks are kept aside and added
// afterwards, block after block, so every vertex gets its faces' normals in ascending triangle order and
// the very floats of the one-thread pass. (owner: the block that uses a vertex, -1 for several.)
// False when the lists kept aside found no memory; the normals are then unfinished.
bool SumVertexNormalsByBlocks(const Float3* faceNormals, const Int3* triangles, int vertexCount,
                              int triangleCount, Float3* vertexNormals, int* counters, int* owner, int threads) {
  std::vector<std::vector<std::pair<int, int>>> shared;
  try {
    shared.resize(static_cast<std::size_t>(threads));
  } catch (const std::bad_alloc&) {
    return false;
  }
  int outOfMemory = 0;
#pragma omp parallel num_threads(threads)
  {
    const int blocks = omp_get_num_threads(), block = omp_get_thread_num();
    const int begin = static_cast<int>(static_cast<long long>(triangleCount) * block / blocks);
    const int end = static_cast<int>(static_cast<long long>(triangleCount) * (block + 1) / blocks);
    const int first = static_cast<int>(static_cast<long long>(vertexCount) * block / blocks);
    const int last = static_cast<int>(static_cast<long long>(vertexCount) * (block + 1) / blocks);
    std::fill(vertexNormals + first, vertexNormals + last, Float3{});
    std::fill(counters + first, counters + last, 0);
    for (int i = begin; i < end; ++i)
      for (int v : {triangles[i].v0, triangles[i].v1, triangles[i].v2})
        __atomic_store_n(&owner[v], block, __ATOMIC_RELAXED);
#pragma omp barrier
    for (int i = begin; i < end; ++i)
      for (int v : {triangles[i].v0, triangles[i].v1, triangles[i].v2})
        if (__atomic_load_n(&owner[v], __ATOMIC_RELAXED) != block)
          __atomic_store_n(&owner[v], -1, __ATOMIC_RELAXED);
#pragma omp barrier
    std::vector<std::pair<int, int>>& aside = shared[static_cast<std::size_t>(block)];
    try {
      for (int i = begin; i < end; ++i)
        for (int v : {triangles[i].v0, triangles[i].v1, triangles[i].v2}) {
          if (owner[v] == block) {
            AddTo(vertexNormals[v], faceNormals[i]);
            ++counters[v];
          } else {
            aside.emplace_back(i, v);
          }
        }
    } catch (const std::bad_alloc&) {
      __atomic_store_n(&outOfMemory, 1, __ATOMIC_RELAXED);
    }
#pragma omp barrier
#pragma omp single
    if (!outOfMemory)
      for (const auto& list : shared)
        for (const auto& [i, v] : list) {
          AddTo(vertexNormals[v], faceNormals[i]);
          ++counters[v];
        }
    if (!outOfMemory) NormaliseMeans(vertexNormals, counters, first, last);
  }
  return !outOfMemory;
}

}  // namespace

void ComputeVertexNormals(const Float3* faceNormals, const Int3* triangles, int vertexCount, int triangleCount,
                          Float3* vertexNormals) {
  if (vertexCount <= 0) return;
  const auto newInts = [](int n) {
    return AllocationPermitted(n, sizeof(int)) ? new (std::nothrow) int[n] : nullptr;
  };
  std::unique_ptr<int[]> counters(newInts(vertexCount));
  if (!counters) {
    ReportOutOfMemory(6, true);
    return;
  }
  const int threads = triangleCount >= kParallelFrom && vertexCount >= kParallelFrom / 8 ? PassThreads() : 1;
  std::unique_ptr<int[]> owner(threads > 1 ? newInts(vertexCount) : nullptr);
  if (owner && SumVertexNormalsByBlocks(faceNormals, triangles, vertexCount, triangleCount, vertexNormals,
                                        counters.get(), owner.get(), threads))
    return;
  SumVertexNormalsInOrder(faceNormals, triangles, vertexCount, triangleCount, vertexNormals, counters.get());
}

void UpdateVertexNormals() {
  if (!gFaceNormals || !gVertexNormals || gVertexCount <= 0 || gTriangleCount <= 0) return;
  ComputeVertexNormals(gFaceNormals, gTriangles, gVertexCount, gTriangleCount, gVertexNormals);
}

void CenterPoints(int count, const Float3* src, Float3* dst) {
  if (count <= 0 || !src || !dst) return;
  // Summed and subtracted in double: far from the origin a float sum of many points loses the mean, and a
  // float mean is off by up to half its own step, which is more than the steps of the centred points.
  double sx = 0.0, sy = 0.0, sz = 0.0;
  for (int i = 0; i < count; ++i) {
    sx += src[i].x;
    sy += src[i].y;
    sz += src[i].z;
  }
  const double cx = sx / count, cy = sy / count, cz = sz / count;
  for (int i = 0; i < count; ++i)
    dst[i] = Float3{static_cast<float>(src[i].x - cx), static_cast<float>(src[i].y - cy),
                    static_cast<float>(src[i].z - cz)};
}

void ComputeFaceNormalsUnnormalized() {
  if (!gFaceNormals || !gVertices || !gTriangles) return;
  for (int i = 0; i < gTriangleCount; ++i) {
    const Int3& t = gTriangles[i];
    gFaceNormals[i] = TriangleCross(gVertices[t.v0], gVertices[t.v1], gVertices[t.v2]);
  }
}

void AccumulateWeightedVertexNormals() {
  if (!ModelHasFaceNormals()) return;
  ZeroVertexNormals();
  AccumulateNelsonMax();
}

void RecomputeVertexNormalsNelsonMax() {
  if (!ModelHasFaceNormals()) return;
  ZeroVertexNormals();
  AccumulateNelsonMax();
  UploadVertexNormals();
}

void RecomputeVertexNormalsAngleWeighted() {
  if (!ModelHasFaceNormals()) return;
  ZeroVertexNormals();
  for (int i = 0; i < gTriangleCount; ++i) {
    const Int3& t = gTriangles[i];
    const Float3 &p0 = gVertices[t.v0], &p1 = gVertices[t.v1], &p2 = gVertices[t.v2];
    const Float3& n = gFaceNormals[i];
    const float a0 = CornerAngle(p0, p1, p2), a1 = CornerAngle(p1, p2, p0), a2 = CornerAngle(p2, p0, p1);
    if (a0 > 0.0f) AddScaled(gVertexNormals[t.v0], n, a0);
    if (a1 > 0.0f) AddScaled(gVertexNormals[t.v1], n, a1);
    if (a2 > 0.0f) AddScaled(gVertexNormals[t.v2], n, a2);
  }
  UploadVertexNormals();
}

void RecomputeVertexNormalsFeatureAngle(float cosThreshold) {
  if (!ModelHasFaceNormals() || !gVertexAdjacency) return;
  const int vertexCount = std::min(gVertexCount, gVertexAdjacencyCount);
  for (int v = 0; v < vertexCount; ++v) {
    const VertexAdjacency& record = gVertexAdjacency[v];
    const Float3 r = gVertexNormals[v];
    Float3 sum;
    int count = 0;
    for (int j = 0; j < record.incidentTriangleCount; ++j) {
      const int t = record.incidentTriangles[j];
      if (t < 0 || t >= gTriangleCount) continue;
      const Float3& n = gFaceNormals[t];
      const float d = std::clamp(std::fabs(Dot(n, r)), 1e-4f, 1.0f);
      // A face belongs to the smooth neighbourhood while its angle to r is within the sharp-edge angle.
      if (d >= cosThreshold) {
        AddScaled(sum, n, 1.0f);
        ++count;
      }
    }
    if (count == 0) continue;
    const float inv = 1.0f / static_cast<float>(count);
    sum = Float3{sum.x * inv, sum.y * inv, sum.z * inv};
    const float length = std::sqrt(Dot(sum, sum));
    // Opposite faces can cancel; such a vertex keeps its reference normal.
    if (length > 0.0f) gVertexNormals[v] = Float3{sum.x / length, sum.y / length, sum.z / length};
  }
}

namespace {

// The largest side of the box, preferring x, then y, on ties.
float LargestSide(const Float3& boxMin, const Float3& boxMax) {
  const float sx = boxMax.x - boxMin.x, sy = boxMax.y - boxMin.y, sz = boxMax.z - boxMin.z;
  if (sx >= sy && sx >= sz) return sx;
  if (sy >= sx && sy >= sz) return sy;
  return sz;
}

Float3 BoxCentre(const Float3& boxMin, const Float3& boxMax) {
  return Float3{(boxMin.x + boxMax.x) * 0.5f, (boxMin.y + boxMax.y) * 0.5f, (boxMin.z + boxMax.z) * 0.5f};
}

}  // namespace

void FitPointsInUnitBox(const Float3& boxMin, const Float3& boxMax, Float3* points, int count) {
  if (!points || count <= 0) return;
  const float side = LargestSide(boxMin, boxMax);
  // A box without extent (one point) is only moved to the origin.
  const float scale = side > 0.0f ? 2.0f / side : 1.0f;
  const Float3 c = BoxCentre(boxMin, boxMax);
  for (int i = 0; i < count; ++i) {
    const Float3 d = Sub(points[i], c);
    points[i] = Float3{d.x * scale, d.y * scale, d.z * scale};
  }
}

void FitPointsToBox(int centreFirst, const Float3* points, const Float3& boxMin, const Float3& boxMax, Float3* out) {
  const int count = gVertexCount;
  if (!out || count <= 0) return;
  if (centreFirst) {
    if (!points) return;
    CenterPoints(count, points, out);
  }
  const float half = LargestSide(boxMin, boxMax) * 0.5f;
  const Float3 c = BoxCentre(boxMin, boxMax);
  Float3 hi{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
  Float3 lo{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
  for (int i = 0; i < count; ++i) {
    Float3& p = out[i];
    p = Float3{c.x + half * (p.x * 0.25f), c.y + half * (p.y * 0.25f), c.z + half * (p.z * 0.25f)};
    hi = Float3{std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    lo = Float3{std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
  }
  gBoundingBoxMax = hi;
  gBoundingBoxMin = lo;
}
