// Generated meshes and a model fixture shared by the geometry tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "app/lifecycle/Lifecycle.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/UiRecorder.h"

// Every triangle with three vertices of its own, as an STL file gives them.
inline MeshData MakeSoup(const MeshData& mesh) {
  MeshData soup;
  for (const Int3& t : mesh.triangles) {
    const int base = static_cast<int>(soup.vertices.size());
    soup.vertices.push_back(mesh.vertices[t.v0]);
    soup.vertices.push_back(mesh.vertices[t.v1]);
    soup.vertices.push_back(mesh.vertices[t.v2]);
    soup.triangles.push_back(Int3{base, base + 1, base + 2});
  }
  return soup;
}

// An open fan: centre vertex 0 and n triangles (0, i, i + 1) on a unit circle.
inline MeshData MakeFan(int n) {
  MeshData fan;
  fan.vertices.push_back(Float3{0, 0, 0});
  for (int i = 0; i <= n; ++i) {
    const float a = 3.0f * static_cast<float>(i) / static_cast<float>(n);
    fan.vertices.push_back(Float3{std::cos(a), std::sin(a), 0});
  }
  for (int i = 1; i <= n; ++i) fan.triangles.push_back(Int3{0, i, i + 1});
  return fan;
}

inline bool SamePosition(const Float3& a, const Float3& b, float tolerance = 0.0f) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

// Each test starts and ends with an empty model.
class ModelTest : public testing::Test {
 protected:
  void SetUp() override { ResetSystem(true); }
  void TearDown() override { ResetSystem(true); }
};
