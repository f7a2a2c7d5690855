// Meshes for the smoothing tests: a noisy sphere with its true radius, degenerate meshes, and the model
// set up the way the Apply frame leaves it (adjacency and border edges current).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/Adjacency.h"
#include "editing/SmoothingMesh.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/UiRecorder.h"

// An icosphere of radius 1 whose vertices are pushed along their radius by uniform noise of +-amplitude.
inline MeshData MakeNoisySphere(int subdivisions, float amplitude, unsigned seed = 7) {
  MeshData m = MakeIcosphere(subdivisions, 1.0f);
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> noise(-amplitude, amplitude);
  for (Float3& p : m.vertices) {
    const float r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    const float s = (r + noise(random)) / r;
    p = Float3{p.x * s, p.y * s, p.z * s};
  }
  return m;
}

// Noise left on a sphere about the origin: mean of | |p| - r | with r the mean radius (the sphere the
// vertices approximate, so that shrinking alone is not counted).
inline double MeanDistanceToFittedSphere() {
  double meanRadius = 0.0;
  std::vector<double> radii(gVertexCount);
  for (int i = 0; i < gVertexCount; ++i) {
    const Float3& p = gVertices[i];
    radii[i] = std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
    meanRadius += radii[i] / gVertexCount;
  }
  double sum = 0.0;
  for (double r : radii) sum += std::fabs(r - meanRadius);
  return sum / gVertexCount;
}

// Loads mesh and builds the tables as the Apply frame does; returns the record the steps take.
inline SmoothingMesh LoadForSmoothing(const MeshData& mesh) {
  LoadIntoModel(mesh);
  EnsureAdjacencyTables();
  return CurrentSmoothingMesh();
}

inline std::vector<Float3> ModelPositions() { return std::vector<Float3>(gVertices, gVertices + gVertexCount); }

inline bool AllFinite(const Float3* p, int count) {
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y) || !std::isfinite(p[i].z)) return false;
  return true;
}

inline float Distance(const Float3& a, const Float3& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

inline float MaxDistance(const std::vector<Float3>& a, const std::vector<Float3>& b) {
  float d = 0.0f;
  for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, Distance(a[i], b[i]));
  return d;
}

class SmoothingTest : public testing::Test {
 protected:
  void SetUp() override { ResetSystem(true); }
  void TearDown() override {
    gFailAllocationAfter = -1;
    ResetSystem(true);
  }
};
