#include "processing/MergeDuplicatePoints.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>

#include "app/model/HashMix.h"

namespace {

std::uint32_t FloatKey(float f) {
  if (f == 0.0f) f = 0.0f;  // -0 and +0 are the same coordinate
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Coordinates of generated and scanned meshes share most of their bits; every bit must reach the slot.
std::uint64_t HashPoint(const Float3& p) {
  const std::uint64_t xy = (static_cast<std::uint64_t>(FloatKey(p.x)) << 32) | FloatKey(p.y);
  return MixHash(MixHash(xy) ^ FloatKey(p.z));
}

bool SamePoint(const Float3& a, const Float3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// For every vertex the lowest-numbered vertex at identical coordinates (an open-addressing table keyed by
// the coordinates). A point with a NaN coordinate equals nothing and stays its own.
std::vector<int> FindFirstCopies(const Float3* vertices, int count) {
  std::vector<int> first(static_cast<std::size_t>(count));
  std::size_t capacity = 16;
  while (capacity < static_cast<std::size_t>(count) * 2) capacity *= 2;
  std::vector<int> table(capacity, -1);
  const std::size_t mask = capacity - 1;
  for (int i = 0; i < count; ++i) {
    const Float3& p = vertices[i];
    first[i] = i;
    if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z)) continue;
    for (std::size_t slot = HashPoint(p) & mask;; slot = (slot + 1) & mask) {
      if (table[slot] < 0) {
        table[slot] = i;
        break;
      }
      if (SamePoint(vertices[table[slot]], p)) {
        first[i] = table[slot];
        break;
      }
    }
  }
  return first;
}

}  // namespace

int MergeDuplicatePoints(const Float3* inVertices, const ColorRGBA* inColors, const Int3* inTriangles,
                         int vertexCount, int triangleCount, Float3* outVertices, ColorRGBA* outColors,
                         Int3* outTriangles, int* outVertexCount, int* outTriangleCount, MergeSources* sources) {
  if (!inVertices || !outVertices || vertexCount <= 0) return 0;
  const bool mesh = inTriangles && triangleCount > 0;
  if (mesh && !outTriangles) return 0;
  try {
    if (mesh) {
      for (int t = 0; t < triangleCount; ++t) {
        const Int3& tri = inTriangles[t];
        if (tri.v0 < 0 || tri.v1 < 0 || tri.v2 < 0 || tri.v0 >= vertexCount || tri.v1 >= vertexCount ||
            tri.v2 >= vertexCount) {
          std::fprintf(stderr, "MergeDuplicatePoints: triangle %d refers to a missing vertex\n", t);
          return 0;
        }
      }
    }
    std::vector<int> first = FindFirstCopies(inVertices, vertexCount);

    // Which vertices survive: every first copy of a point set; in a mesh the first copies that a triangle
    // with three distinct merged corners uses.
    std::vector<int> triangleSources;
    std::vector<char> keep(static_cast<std::size_t>(vertexCount), 0);
    if (mesh) {
      for (int t = 0; t < triangleCount; ++t) {
        const Int3& tri = inTriangles[t];
        const int a = first[tri.v0], b = first[tri.v1], c = first[tri.v2];
        if (a == b || b == c || a == c) continue;
        triangleSources.push_back(t);
        keep[a] = keep[b] = keep[c] = 1;
      }
    } else {
      for (int i = 0; i < vertexCount; ++i) keep[i] = first[i] == i;
    }
    std::vector<int> vertexSources;
    for (int i = 0; i < vertexCount; ++i)
      if (keep[i]) vertexSources.push_back(i);
    const int keptVertices = static_cast<int>(vertexSources.size());
    const int keptTriangles = static_cast<int>(triangleSources.size());
    if (keptVertices <= 1 || (mesh && keptTriangles < 1)) return 0;

    // Sources ascend, so source j >= j: gathering forwards never reads an entry already overwritten.
    for (int j = 0; j < keptVertices; ++j) outVertices[j] = inVertices[vertexSources[j]];
    if (inColors && outColors)
      for (int j = 0; j < keptVertices; ++j) outColors[j] = inColors[vertexSources[j]];
    if (mesh) {
      // first[] becomes the new number of every input vertex: a first copy is numbered in order, a later
      // copy takes the number its first copy already got.
      std::vector<int>& newIndex = first;
      for (int i = 0, next = 0; i < vertexCount; ++i)
        newIndex[i] = first[i] == i ? (keep[i] ? next++ : -1) : newIndex[first[i]];
      for (int j = 0; j < keptTriangles; ++j) {
        const Int3& tri = inTriangles[triangleSources[j]];
        outTriangles[j] = Int3{newIndex[tri.v0], newIndex[tri.v1], newIndex[tri.v2]};
      }
      if (outTriangleCount) *outTriangleCount = keptTriangles;
    }
    if (outVertexCount) *outVertexCount = keptVertices;
    if (sources) {
      sources->vertexSources = std::move(vertexSources);
      sources->triangleSources = std::move(triangleSources);
    }
    return 1;
  } catch (const std::exception& e) {
    ReportAllocFailure11(0, e.what());
    return 0;
  }
}
