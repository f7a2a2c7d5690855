// Mesh mean and median filters over face normals, with the shared vertex update.
#include "editing/MeanMedianFilters.h"

#include <algorithm>

#include "app/model/Geometry.h"
#include "editing/SmoothingMath.h"

using namespace smoothmath;

namespace {

struct FilterPass {
  std::unique_ptr<Float3[]> centroids;  // per triangle
  std::unique_ptr<float[]> areas;       // per triangle
  std::unique_ptr<Float3[]> filtered;   // per triangle: the new face normal
  std::unique_ptr<Float3[]> displacement;  // per vertex
  std::unique_ptr<float[]> weight;         // per vertex
};

bool BeginPass(const SmoothingMesh& m, FilterPass* pass) {
  pass->centroids = NewWorkArray<Float3>(m.triangleCount);
  pass->areas = NewWorkArray<float>(m.triangleCount);
  pass->filtered = NewWorkArray<Float3>(m.triangleCount);
  pass->displacement = NewWorkArray<Float3>(m.vertexCount);
  pass->weight = NewWorkArray<float>(m.vertexCount);
  if (!pass->centroids || !pass->areas || !pass->filtered || !pass->displacement || !pass->weight) return false;
  for (int t = 0; t < m.triangleCount; ++t) {
    const Int3& tri = m.triangles[t];
    if (!HasValidCorners(m, tri)) continue;
    const Float3 a = m.vertices[tri.v0], b = m.vertices[tri.v1], c = m.vertices[tri.v2];
    pass->centroids[t] = (a + b + c) * 0.33333334f;
    pass->areas[t] = TriangleArea(a, b, c);
  }
  return true;
}

// Visits the neighbourhood of t in its order: edge neighbours, then the incident lists of the corners
// without t and its edge neighbours (a triangle in two corners' lists is visited twice).
template <class Visit>
void ForEachInNeighbourhood(const SmoothingMesh& m, int t, Visit visit) {
  const int across[3] = {TriangleAcross(m, t, 0), TriangleAcross(m, t, 1), TriangleAcross(m, t, 2)};
  for (int k = 0; k < 3; ++k)
    if (across[k] >= 0) visit(across[k]);
  const Int3& tri = m.triangles[t];
  if (!HasValidCorners(m, tri)) return;
  const int corners[3] = {tri.v0, tri.v1, tri.v2};
  for (int corner : corners) {
    const int n = IncidentTriangleCount(m, corner);
    const int* list = n ? m.adjacency[corner].incidentTriangles : nullptr;
    for (int j = 0; j < n; ++j) {
      const int u = list[j];
      if (u == t || u == across[0] || u == across[1] || u == across[2] || u < 0 || u >= m.triangleCount) continue;
      visit(u);
    }
  }
}

// Moves each vertex by the area-weighted mean of its offsets to the planes of its triangles.
void MoveVerticesToFilteredPlanes(const SmoothingMesh& m, FilterPass* pass, bool excludeBorder) {
  for (int i = 0; i < m.vertexCount; ++i) {
    const int n = IncidentTriangleCount(m, i);
    const int* list = n ? m.adjacency[i].incidentTriangles : nullptr;
    const Float3 p = m.vertices[i];
    for (int j = 0; j < n; ++j) {
      const int u = list[j];
      if (u < 0 || u >= m.triangleCount) continue;
      const Float3 normal = pass->filtered[u];
      const float area = pass->areas[u];
      pass->displacement[i] += normal * (area * Dot(pass->centroids[u] - p, normal));
      pass->weight[i] += area;
    }
  }
  if (excludeBorder)
    ForEachBorderEdgeOf(m, [&](int a, int b) {
      pass->displacement[a] = pass->displacement[b] = Float3{};
      pass->weight[a] = pass->weight[b] = 0.0f;
    });
  for (int i = 0; i < m.vertexCount; ++i) {
    const float w = pass->weight[i];
    if (!(w > 0.0f)) continue;
    // Divided rather than multiplied by the reciprocal: a tiny weight has an infinite reciprocal.
    const Float3 p = m.vertices[i], d = pass->displacement[i];
    const Float3 moved = {p.x + d.x / w, p.y + d.y / w, p.z + d.z / w};
    if (IsFinite3(moved)) m.vertices[i] = moved;
  }
}

}  // namespace

bool MeanFilterStep(const SmoothingMesh& m, Float3* faceNormals, bool excludeBorder) {
  FilterPass pass;
  if (!BeginPass(m, &pass)) return false;
  for (int t = 0; t < m.triangleCount; ++t) {
    Float3 sum;
    float areaSum = 0.0f;
    ForEachInNeighbourhood(m, t, [&](int u) {
      sum += faceNormals[u] * pass.areas[u];
      areaSum += pass.areas[u];
    });
    // The mean's direction is that of the sum; without one (no neighbour, no area) t keeps its normal.
    const float length = Length(sum);
    const Float3 unit = sum * (1.0f / length);
    pass.filtered[t] = areaSum > 0.0f && length > 0.0f && IsFinite3(unit) ? unit : faceNormals[t];
  }
  std::copy(pass.filtered.get(), pass.filtered.get() + m.triangleCount, faceNormals);
  MoveVerticesToFilteredPlanes(m, &pass, excludeBorder);
  return true;
}

bool MedianFilterStep(const SmoothingMesh& m, Float3* faceNormals, bool excludeBorder) {
  FilterPass pass;
  if (!BeginPass(m, &pass)) return false;
  std::vector<int> candidates;
  std::vector<float> angles, ranked;
  try {
    for (int t = 0; t < m.triangleCount; ++t) {
      candidates.clear();
      angles.clear();
      const Float3 n = faceNormals[t];
      ForEachInNeighbourhood(m, t, [&](int u) {
        candidates.push_back(u);
        angles.push_back(AngleBetween(n, faceNormals[u]));
      });
      if (candidates.empty()) {
        pass.filtered[t] = n;
        continue;
      }
      ranked = angles;
      const float median = MedianOfFloats(ranked.data(), static_cast<int>(ranked.size()));
      int chosen = candidates.back();
      for (std::size_t j = 0; j < angles.size(); ++j)
        if (angles[j] == median) chosen = candidates[j];
      pass.filtered[t] = faceNormals[chosen];
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::copy(pass.filtered.get(), pass.filtered.get() + m.triangleCount, faceNormals);
  MoveVerticesToFilteredPlanes(m, &pass, excludeBorder);
  return true;
}
