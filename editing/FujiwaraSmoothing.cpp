// Fujiwara and border smoothing.
#include "editing/FujiwaraSmoothing.h"

#include "editing/SmoothingMath.h"

using namespace smoothmath;

namespace {

struct EdgeSums {
  std::unique_ptr<Float3[]> vectors;  // sum of edge vectors leaving the vertex
  std::unique_ptr<float[]> lengths;   // sum of their lengths
};

bool AllocateSums(int vertexCount, EdgeSums* sums) {
  sums->vectors = NewWorkArray<Float3>(vertexCount);
  sums->lengths = NewWorkArray<float>(vertexCount);
  return sums->vectors && sums->lengths;
}

// Edge a to b adds d to a's sum and -d to b's, so each end pulls toward the other, and the length
// is added to both.
void ContributeEdge(const SmoothingMesh& m, int a, int b, EdgeSums* sums) {
  const Float3 d = m.vertices[b] - m.vertices[a];
  const float length = Length(d);
  sums->vectors[a] += d;
  sums->lengths[a] += length;
  sums->vectors[b] -= d;
  sums->lengths[b] += length;
}

// Border vertices forget what they gathered so far and take their border edges alone.
void DriveBorderByBorderEdges(const SmoothingMesh& m, EdgeSums* sums) {
  // Two passes are needed: all border ends are cleared before any border edge is added, so a
  // vertex on two border edges keeps both contributions.
  ForEachBorderEdgeOf(m, [&](int a, int b) {
    sums->vectors[a] = sums->vectors[b] = Float3{};
    sums->lengths[a] = sums->lengths[b] = 0.0f;
  });
  ForEachBorderEdgeOf(m, [&](int a, int b) { ContributeEdge(m, a, b, sums); });
}

// The summed vectors are never longer than the summed lengths, so the move is at most |delta|. For
// example, edges (1,0,0) and (0,1,0) with delta 0.5 sum to (1,1,0) over a length of 2 and move the
// vertex by (0.25,0.25,0).
void MoveByEdgeSums(const SmoothingMesh& m, float delta, const EdgeSums& sums) {
  for (int i = 0; i < m.vertexCount; ++i) {
    const float w = sums.lengths[i];
    // A vertex with no edge weight stays put: one that is isolated, has only zero-length edges, or
    // is not a border end under excludeBorder. The test also skips NaN.
    if (!(w > 0.0f)) continue;
    const Float3 moved = m.vertices[i] + sums.vectors[i] * (delta / w);
    // A move that is not finite leaves the vertex where it was.
    if (IsFinite3(moved)) m.vertices[i] = moved;
  }
}

}  // namespace

bool FujiwaraSmoothStep(const SmoothingMesh& m, float delta, bool excludeBorder) {
  EdgeSums sums;
  if (!AllocateSums(m.vertexCount, &sums)) return false;
  // An inner edge is met from both of its triangles; the ratio is the same as with one count.
  for (int t = 0; t < m.triangleCount; ++t) {
    const Int3& tri = m.triangles[t];
    if (!HasValidCorners(m, tri)) continue;
    const int c[3] = {tri.v0, tri.v1, tri.v2};
    for (int k = 0; k < 3; ++k)
      if (TriangleAcross(m, t, k) >= 0) ContributeEdge(m, c[k], c[(k + 1) % 3], &sums);
  }
  if (excludeBorder) DriveBorderByBorderEdges(m, &sums);
  MoveByEdgeSums(m, delta, sums);
  return true;
}

bool BorderSmoothStep(const SmoothingMesh& m, float delta, bool excludeBorder) {
  EdgeSums sums;
  if (!AllocateSums(m.vertexCount, &sums)) return false;
  // With excludeBorder only border ends gather sums, so every other vertex has zero weight and
  // does not move.
  if (excludeBorder) {
    DriveBorderByBorderEdges(m, &sums);
  } else {
    for (int i = 0; i < m.vertexCount; ++i) {
      const int n = NeighbourVertexCount(m, i);
      const int* list = m.adjacency ? m.adjacency[i].neighbourVertices : nullptr;
      for (int j = 0; j < n; ++j) {
        const Float3 d = m.vertices[list[j]] - m.vertices[i];
        sums.vectors[i] += d;
        sums.lengths[i] += Length(d);
      }
    }
  }
  MoveByEdgeSums(m, delta, sums);
  return true;
}
