// Susan (bilateral) smoothing on vertex one-rings.
#include "editing/SusanSmoothing.h"

#include <cmath>

#include "editing/SmoothingMath.h"

using namespace smoothmath;

namespace {

// Right angle in radians; PairWeight gives no weight to a neighbour whose normal turns this far or
// further.
constexpr double kRightAngle = 1.5707963267948966;

// Neighbour list of a vertex for adjacency tables given apart from a mesh.
int ListLength(const VertexAdjacency* adjacency, int adjacencyCount, int i) {
  // Gives 0 for a null table, for an index past the table's end, or for a vertex with no neighbour
  // list, so callers can loop without their own checks.
  return adjacency && i < adjacencyCount && adjacency[i].neighbourVertices ? adjacency[i].neighbourVertexCount : 0;
}

// Weight of neighbour j for vertex i: a Gaussian of the squared distance times a Gaussian of the
// normal angle. The negated test also gives 0 when the angle is NaN, not only when it is a right
// angle or more.
float PairWeight(const SmoothingMesh& m, const Float3* normals, int i, int j, float sigmaC, float sigmaS) {
  const Float3 d = m.vertices[j] - m.vertices[i];
  const float theta = AngleBetween(normals[i], normals[j]);
  if (!(static_cast<double>(theta) < kRightAngle)) return 0.0f;
  return SusanGaussian(Dot(d, d), sigmaC) * SusanGaussian(theta, sigmaS);
}

}  // namespace

float ComputeEdgeLengthScale(const Float3* vertices, int vertexCount, const VertexAdjacency* adjacency,
                             int adjacencyCount) {
  if (vertexCount <= 0) return 0.0f;
  float sum = 0.0f;
  for (int i = 0; i < vertexCount; ++i) {
    const int n = ListLength(adjacency, adjacencyCount, i);
    for (int k = 0; k < n; ++k) {
      const int j = adjacency[i].neighbourVertices[k];
      // Counts a pair only from its higher-index end, so a neighbour listed from both ends adds
      // once.
      if (j >= i) continue;
      const Float3 d = vertices[j] - vertices[i];
      sum += Dot(d, d);
    }
  }
  // The sum is divided by the vertex count, not the edge count. For example, two vertices 2 apart
  // that list each other give 4 / 2 = 2.
  return sum / static_cast<float>(vertexCount);
}

float ComputeNormalAngleScale(const Float3* vertexNormals, int vertexCount, const VertexAdjacency* adjacency,
                              int adjacencyCount) {
  if (vertexCount <= 0) return 0.0f;
  float sum = 0.0f;
  for (int i = 0; i < vertexCount; ++i) {
    const int n = ListLength(adjacency, adjacencyCount, i);
    for (int k = 0; k < n; ++k) {
      const int j = adjacency[i].neighbourVertices[k];
      // Same one-end rule as the edge scale: only j < i adds its angle.
      if (j < i) sum += AngleBetween(vertexNormals[i], vertexNormals[j]);
    }
  }
  return sum / static_cast<float>(vertexCount);
}

float SusanGaussian(float x, float sigma) {
  // Tested first, so x = 0 weighs 1 even when sigma is 0.
  if (x == 0.0f) return 1.0f;
  const float twoSigmaSquared = 2.0f * sigma * sigma;
  // A zero or NaN sigma fails this test and gives weight 0. For x = 1 and sigma = 1 the result is
  // exp(-0.5), about 0.607.
  if (!(twoSigmaSquared > 0.0f)) return 0.0f;
  return std::exp(-(x * x) / twoSigmaSquared);
}

Float3 ComputeSusanOffset(int i, float sigmaC, float sigmaS, const SmoothingMesh& m, const Float3* normals) {
  const int n = NeighbourVertexCount(m, i);
  Float3 sum;
  float weightSum = 0.0f;
  for (int k = 0; k < n; ++k) {
    const int j = m.adjacency[i].neighbourVertices[k];
    const float w = PairWeight(m, normals, i, j, sigmaC, sigmaS);
    sum += (m.vertices[j] - m.vertices[i]) * w;
    weightSum += w;
  }
  // No neighbours, or all of them at a right angle or more, leaves no weight to divide by.
  if (!(weightSum > 0.0f)) return Float3{};
  const Float3 offset = sum * (1.0f / weightSum);
  return IsFinite3(offset) ? offset : Float3{};
}

bool SusanSmoothStep(const SmoothingMesh& m, const Float3* normals, float sigmaCFactor, float sigmaSFactor,
                     bool hold) {
  // first holds each vertex's weighted mean offset and second the weighted mean of those offsets.
  // The mesh changes only in the last loop, so both stages see the unmoved positions.
  auto first = NewWorkArray<Float3>(m.vertexCount);
  auto second = NewWorkArray<Float3>(m.vertexCount);
  // Returns before the widths are computed or any vertex moves.
  if (!first || !second) return false;
  // Both widths come from the current mesh and normals once per pass and are shared by both
  // stages.
  const float sigmaC = ComputeEdgeLengthScale(m.vertices, m.vertexCount, m.adjacency, m.adjacencyCount) * sigmaCFactor;
  const float sigmaS = ComputeNormalAngleScale(normals, m.vertexCount, m.adjacency, m.adjacencyCount) * sigmaSFactor;
  auto held = [&](int i) { return hold && IsBorderFlagged(m, i); };
  for (int i = 0; i < m.vertexCount; ++i)
    if (!held(i)) first[i] = ComputeSusanOffset(i, sigmaC, sigmaS, m, normals);
  for (int i = 0; i < m.vertexCount; ++i) {
    const int n = NeighbourVertexCount(m, i);
    if (held(i) || n == 0) continue;
    Float3 sum;
    float weightSum = 0.0f;
    for (int k = 0; k < n; ++k) {
      const int j = m.adjacency[i].neighbourVertices[k];
      // Stops the sum at the first held neighbour, so the offset of a held vertex, which was never
      // computed, is never read.
      if (held(j)) break;
      const float w = PairWeight(m, normals, i, j, sigmaC, sigmaS);
      sum += (first[j] - first[i]) * w;
      weightSum += w;
    }
    if (weightSum != 0.0f) second[i] = sum * (1.0f / weightSum);
  }
  for (int i = 0; i < m.vertexCount; ++i) {
    if (held(i)) continue;
    // Moves against half of the second-stage offset. A result that is not finite leaves that
    // vertex where it was.
    const Float3 moved = m.vertices[i] - second[i] * 0.5f;
    if (IsFinite3(moved)) m.vertices[i] = moved;
  }
  return true;
}
