// Feature-preserving (Belyaev) normal averaging and mesh fitting.
#include "editing/BelyaevSmoothing.h"

#include <algorithm>
#include <cmath>

#include "editing/SmoothingMath.h"

using namespace smoothmath;

// With 30 degrees, tau is about 0.866. Angles past 90 degrees give a negative cosine, which is
// clamped to 0 so that every triangle within 90 degrees still counts.
float BelyaevThreshold(float deltaDegrees) {
  const float tau = static_cast<float>(std::cos(static_cast<double>(deltaDegrees) * 3.141592653589793 / 180.0));
  return tau < 0.0f ? 0.0f : tau;
}

bool BelyaevNormalAveraging(const SmoothingMesh& m, Float3* faceNormals, float tau) {
  auto averaged = NewWorkArray<Float3>(m.triangleCount);
  // Without memory the face normals are left as they were.
  if (!averaged) return false;
  for (int t = 0; t < m.triangleCount; ++t) {
    const Float3 n = faceNormals[t];
    Float3 sum;
    const Int3& tri = m.triangles[t];
    // A triangle with a corner outside the vertex array keeps a zero sum and so falls back to its
    // own normal.
    if (HasValidCorners(m, tri)) {
      const int corners[3] = {tri.v0, tri.v1, tri.v2};
      for (int corner : corners) {
        // A triangle listed at more than one of the three corners adds its weight once for each of
        // those corners.
        const int count = IncidentTriangleCount(m, corner);
        const int* list = count ? m.adjacency[corner].incidentTriangles : nullptr;
        for (int j = 0; j < count; ++j) {
          const int u = list[j];
          if (u < 0 || u >= m.triangleCount) continue;
          // Example with tau 0.866: a neighbour at d = 0.9 adds its normal with weight 0.034
          // squared, about 0.00116. A neighbour at d = 0.8 is skipped.
          const float d = std::min(std::max(Dot(n, faceNormals[u]), 0.0001f), 1.0f);
          if (d >= tau) sum += faceNormals[u] * ((d - tau) * (d - tau));
        }
      }
    }
    const float length = Length(sum);
    const Float3 unit = sum * (1.0f / length);
    // A zero sum divides by zero here; the length test and the finiteness test then keep the old
    // normal.
    averaged[t] = length > 0.0f && IsFinite3(unit) ? unit : n;
  }
  // Results are staged until the end, so every triangle reads its neighbours' normals from before
  // this pass.
  std::copy(averaged.get(), averaged.get() + m.triangleCount, faceNormals);
  return true;
}

bool BelyaevMeshFitting(const SmoothingMesh& m, const Float3* faceNormals, bool hold) {
  auto next = NewWorkArray<Float3>(m.vertexCount);
  auto centroids = NewWorkArray<Float3>(m.triangleCount);
  if (!next || !centroids) return false;
  for (int t = 0; t < m.triangleCount; ++t) {
    const Int3& tri = m.triangles[t];
    if (HasValidCorners(m, tri))
      centroids[t] = (m.vertices[tri.v0] + m.vertices[tri.v1] + m.vertices[tri.v2]) * 0.33333334f;
  }
  for (int i = 0; i < m.vertexCount; ++i) {
    const Float3 p = m.vertices[i];
    const int count = IncidentTriangleCount(m, i);
    next[i] = p;
    if (count == 0) continue;
    const int* list = m.adjacency[i].incidentTriangles;
    Float3 sum;
    for (int j = 0; j < count; ++j) {
      const int u = list[j];
      if (u < 0 || u >= m.triangleCount) continue;
      // Each incident triangle pulls p along its normal by the distance from p to the plane
      // through that triangle's centroid.
      sum += faceNormals[u] * Dot(centroids[u] - p, faceNormals[u]);
    }
    // The sum is divided by the full incident count, so entries skipped as out of range still
    // shrink the step.
    const Float3 moved = p + sum * (1.0f / static_cast<float>(count));
    if (IsFinite3(moved)) next[i] = moved;
  }
  // The border ends are restored after all moves are computed, so they override their own fitted
  // positions.
  if (hold) ForEachBorderEdgeOf(m, [&](int a, int b) {
      next[a] = m.vertices[a];
      next[b] = m.vertices[b];
    });
  // Vertices are only written here, so the centroids and moves of this pass all come from the old
  // positions.
  std::copy(next.get(), next.get() + m.vertexCount, m.vertices);
  return true;
}
