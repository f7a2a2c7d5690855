// Umbrella smoothing steps: Laplacian, weighted-angle, Laplacian-HC and Taubin.
#include "editing/LaplacianSmoothing.h"

#include "editing/SmoothingMath.h"

using namespace smoothmath;

namespace {

// Sums the first n neighbour positions; callers take n from NeighbourVertexCount, so the list must
// hold at least n entries.
Float3 NeighbourSum(const SmoothingMesh& m, int i, int n) {
  const int* list = m.adjacency[i].neighbourVertices;
  Float3 s;
  for (int j = 0; j < n; ++j) s += m.vertices[list[j]];
  return s;
}

// Copies the new positions back, keeping a vertex's old one where the new one is not finite.
void WriteBack(const SmoothingMesh& m, const Float3* next) {
  // Positions are written only here, after every new one is computed, so each result comes from
  // the start positions.
  for (int i = 0; i < m.vertexCount; ++i)
    if (IsFinite3(next[i])) m.vertices[i] = next[i];
}

// x += factor (centroid - x) for every vertex that is not held.
void UmbrellaHalfStep(const SmoothingMesh& m, float factor, const std::vector<unsigned char>& held, Float3* next) {
  // Reads m.vertices, which the previous half step already wrote back, so Taubin's second half
  // step starts from the moved points.
  for (int i = 0; i < m.vertexCount; ++i) {
    const Float3 x = m.vertices[i];
    const int n = NeighbourVertexCount(m, i);
    if (n == 0 || (!held.empty() && held[i])) {
      next[i] = x;
      continue;
    }
    const Float3 centroid = NeighbourSum(m, i, n) * (1.0f / static_cast<float>(n));
    next[i] = x + (centroid - x) * factor;
  }
  WriteBack(m, next);
}

// The vertices held by "Exclude Border" (empty when nothing is held); false when memory ran out.
bool HeldBorderEnds(const SmoothingMesh& m, bool excludeBorder, std::vector<unsigned char>* held) {
  held->clear();
  if (!excludeBorder) return true;
  *held = BorderEdgeEnds(m);
  // A result whose size differs from the vertex count is taken as a failed allocation.
  return static_cast<int>(held->size()) == m.vertexCount;
}

}  // namespace

bool LaplacianSmoothStep(const SmoothingMesh& m, bool excludeBorder) {
  auto next = NewWorkArray<Float3>(m.vertexCount);
  if (!next) return false;
  for (int i = 0; i < m.vertexCount; ++i) {
    const int n = NeighbourVertexCount(m, i);
    // This step holds vertices by their adjacency border flag, while the other steps hold both
    // ends of every border edge.
    if (n == 0 || (excludeBorder && IsBorderFlagged(m, i)))
      next[i] = m.vertices[i];
    else
      next[i] = NeighbourSum(m, i, n) * (1.0f / static_cast<float>(n));
  }
  WriteBack(m, next.get());
  return true;
}

bool WeightedAngleSmoothStep(const SmoothingMesh& m, float delta, bool excludeBorder) {
  auto direction = NewWorkArray<Float3>(m.vertexCount);
  auto angleSum = NewWorkArray<float>(m.vertexCount);
  std::vector<unsigned char> held;
  if (!direction || !angleSum || !HeldBorderEnds(m, excludeBorder, &held)) return false;
  for (int t = 0; t < m.triangleCount; ++t) {
    const Int3& tri = m.triangles[t];
    if (!HasValidCorners(m, tri)) continue;
    const int v[3] = {tri.v0, tri.v1, tri.v2};
    const Float3 p[3] = {m.vertices[v[0]], m.vertices[v[1]], m.vertices[v[2]]};
    // Unit edge vectors e[k] from corner k to corner k + 1; a zero-length edge leaves no angle defined.
    Float3 e[3];
    bool degenerate = false;
    for (int k = 0; k < 3; ++k) {
      const Float3 d = p[(k + 1) % 3] - p[k];
      const float length = Length(d);
      // All three edges are checked before the triangle is dropped; a zero length gives a
      // non-finite e[k], which is then never used.
      if (!(length > 0.0f)) degenerate = true;
      e[k] = d * (1.0f / length);
    }
    if (degenerate) continue;
    const Float3 centroid = (p[0] + p[1] + p[2]) * 0.33333334f;
    for (int k = 0; k < 3; ++k) {
      // The corner's angle lies between its outgoing edge and the reversed incoming one.
      const Float3 incoming = e[(k + 2) % 3];
      // ClampUnit keeps rounding from pushing acos outside its domain; in an equilateral triangle
      // each theta is about 1.047.
      const float theta = std::acos(ClampUnit(-Dot(e[k], incoming)));
      const Float3 toCentroid = centroid - p[k];
      const float length = Length(toCentroid);
      if (!(length > 0.0f)) continue;
      // Each corner adds its unit direction to the centroid, weighted by its angle, so dividing by
      // the angle sum later keeps the move within |delta|.
      direction[v[k]] += toCentroid * (theta / length);
      angleSum[v[k]] += theta;
    }
  }
  for (int i = 0; i < m.vertexCount; ++i) {
    if (!(angleSum[i] > 0.0f) || (!held.empty() && held[i])) continue;
    // Writing in place is fine here because direction and angleSum were finished from the start
    // positions in the loop above.
    const Float3 moved = m.vertices[i] + direction[i] * (delta / angleSum[i]);
    if (IsFinite3(moved)) m.vertices[i] = moved;
  }
  return true;
}

bool LaplacianHCSmoothStep(const SmoothingMesh& m, const Float3* reference, float alpha, float beta,
                           bool excludeBorder) {
  auto next = NewWorkArray<Float3>(m.vertexCount);
  std::vector<unsigned char> held;
  if (!next || !HeldBorderEnds(m, excludeBorder, &held)) return false;
  for (int i = 0; i < m.vertexCount; ++i) {
    const Float3 x = m.vertices[i];
    const int n = NeighbourVertexCount(m, i);
    if (n == 0 || (!held.empty() && held[i])) {
      next[i] = x;
      continue;
    }
    const Float3 o = reference ? reference[i] : x;
    const Float3 p = NeighbourSum(m, i, n) * (1.0f / static_cast<float>(n));
    // For example, with x and o at the origin, p at (1,0,0), beta 0.5 and n 4, b is (1,0,0) and
    // the new position is p - 0.625 b = (0.375,0,0).
    const Float3 b = p - (o * alpha + x * (1.0f - alpha));
    next[i] = p - (b * beta + b * ((1.0f - beta) / static_cast<float>(n)));
  }
  WriteBack(m, next.get());
  return true;
}

bool TaubinSmoothStep(const SmoothingMesh& m, float lambda, float mu, bool excludeBorder) {
  std::vector<unsigned char> held;
  // The held set is built once and applies to both half steps, while next is reused as scratch for
  // each.
  if (!HeldBorderEnds(m, excludeBorder, &held)) return false;
  auto next = NewWorkArray<Float3>(m.vertexCount);
  if (!next) return false;
  UmbrellaHalfStep(m, lambda, held, next.get());
  UmbrellaHalfStep(m, mu, held, next.get());
  return true;
}
