#include "app/model/Normals.h"

#include <cmath>
#include <initializer_list>

namespace {

constexpr float kDegenerateLength = 1e-6f;

inline Float3 Sub(const Float3& a, const Float3& b) { return Float3{a.x - b.x, a.y - b.y, a.z - b.z}; }

inline Float3 Cross(const Float3& a, const Float3& b) {
  return Float3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

}  // namespace

void ComputeBoundingBox(const Float3* points, Float3* maxOut, Float3* minOut, int count) {
  if (!points || count < 1) return;
  Float3 hi = points[0], lo = points[0];
  for (int i = 1; i < count; ++i) {
    const Float3& p = points[i];
    // "Greater than" only: a NaN coordinate never replaces a corner.
    if (p.x > hi.x) hi.x = p.x;
    if (p.y > hi.y) hi.y = p.y;
    if (p.z > hi.z) hi.z = p.z;
    if (lo.x > p.x) lo.x = p.x;
    if (lo.y > p.y) lo.y = p.y;
    if (lo.z > p.z) lo.z = p.z;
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

bool ComputeTriangleNormal(const Float3& p0, const Float3& p1, const Float3& p2, Float3* out) {
  Float3 c = Cross(Sub(p1, p0), Sub(p2, p0));
  float length = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
  if (!(length >= kDegenerateLength)) {
    *out = Float3{};
    return false;
  }
  *out = Float3{c.x / length, c.y / length, c.z / length};
  return true;
}

void ComputeFaceNormals(const Float3* vertices, const Int3* triangles, int triangleCount, Float3* normals) {
  if (!normals || !vertices || !triangles) return;
  for (int i = 0; i < triangleCount; ++i) {
    const Int3& t = triangles[i];
    ComputeTriangleNormal(vertices[t.v0], vertices[t.v1], vertices[t.v2], &normals[i]);
  }
}

void ComputeVertexNormals(const Float3* faceNormals, const Int3* triangles, int vertexCount, int triangleCount,
                          Float3* vertexNormals) {
  int* counters = NewModelArray<int>(vertexCount);
  if (!counters) {
    ReportOutOfMemory(6, true);
    return;
  }
  for (int i = 0; i < vertexCount; ++i) vertexNormals[i] = Float3{};
  for (int i = 0; i < triangleCount; ++i) {
    const Int3& t = triangles[i];
    const Float3& n = faceNormals[i];
    for (int v : {t.v0, t.v1, t.v2}) {
      vertexNormals[v].x += n.x;
      vertexNormals[v].y += n.y;
      vertexNormals[v].z += n.z;
      ++counters[v];
    }
  }
  for (int i = 0; i < vertexCount; ++i) {
    if (counters[i] <= 0) continue;
    Float3& n = vertexNormals[i];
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
  delete[] counters;
}

void UpdateVertexNormals() {
  if (!gFaceNormals || !gVertexNormals || gVertexCount <= 0 || gTriangleCount <= 0) return;
  ComputeVertexNormals(gFaceNormals, gTriangles, gVertexCount, gTriangleCount, gVertexNormals);
}

void CenterPoints(int count, const Float3* src, Float3* dst) {
  if (count <= 0 || !src || !dst) return;
  float sx = 0.0f, sy = 0.0f, sz = 0.0f;
  for (int i = 0; i < count; ++i) {
    sx += src[i].x;
    sy += src[i].y;
    sz += src[i].z;
  }
  const float inv = 1.0f / static_cast<float>(count);
  const Float3 c{sx * inv, sy * inv, sz * inv};
  for (int i = 0; i < count; ++i) dst[i] = Sub(src[i], c);
}
