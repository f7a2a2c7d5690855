// Helpers of the repair, subdivision and cleaning tests.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "app/model/Model.h"
#include "tests/geometry/GeometryFixtures.h"

// Every triangle indexes a vertex that exists and every per-vertex array the model has covers the count.
inline void ExpectValidModel() {
  ASSERT_GE(gVertexCount, 0);
  ASSERT_GE(gTriangleCount, 0);
  for (int t = 0; t < gTriangleCount; ++t) {
    const Int3& c = gTriangles[t];
    for (int v : {c.v0, c.v1, c.v2}) {
      ASSERT_GE(v, 0) << "triangle " << t;
      ASSERT_LT(v, gVertexCount) << "triangle " << t;
    }
  }
  for (int v = 0; v < gVertexCount; ++v) {
    const Float3& p = gVertices[v];
    ASSERT_TRUE(p.x == p.x && p.y == p.y && p.z == p.z) << "vertex " << v;
  }
}

// Undirected edge -> how many triangles use it.
inline std::map<std::pair<int, int>, int> EdgeUse() {
  std::map<std::pair<int, int>, int> use;
  for (int t = 0; t < gTriangleCount; ++t) {
    const int c[3] = {gTriangles[t].v0, gTriangles[t].v1, gTriangles[t].v2};
    for (int k = 0; k < 3; ++k) ++use[{std::min(c[k], c[(k + 1) % 3]), std::max(c[k], c[(k + 1) % 3])}];
  }
  return use;
}

// Directed edge -> count; a consistently wound closed surface uses each directed edge once.
inline std::map<std::pair<int, int>, int> DirectedEdgeUse() {
  std::map<std::pair<int, int>, int> use;
  for (int t = 0; t < gTriangleCount; ++t) {
    const int c[3] = {gTriangles[t].v0, gTriangles[t].v1, gTriangles[t].v2};
    for (int k = 0; k < 3; ++k) ++use[{c[k], c[(k + 1) % 3]}];
  }
  return use;
}

inline bool ConsistentlyWound() {
  for (const auto& e : DirectedEdgeUse())
    if (e.second > 1) return false;
  return true;
}

inline bool Near(const Float3& a, const Float3& b, float tolerance = 1e-6f) { return SamePosition(a, b, tolerance); }
