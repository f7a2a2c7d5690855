/*
 * Builds small test meshes as lists of vertices and index triangles, and makes one of them the
 * program's current model. The four makers only fill a MeshData. LoadIntoModel resets the system,
 * sets the global counts, allocates and fills the global arrays, then derives the bounding box,
 * the face normals and, last, the vertex normals.
 */
#include "tests/support/MeshFixtures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/Normals.h"

MeshData MakeUnitCube() {
  MeshData m;
  for (int i = 0; i < 8; ++i)
    m.vertices.push_back(Float3{(i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f});
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : faces) {
    m.triangles.push_back(Int3{f[0], f[1], f[2]});
    // Each quad is split along its f[0]–f[2] diagonal, so six faces give 12 triangles.
    m.triangles.push_back(Int3{f[0], f[2], f[3]});
  }
  return m;
}

MeshData MakeTetrahedron() {
  MeshData m;
  m.vertices = {Float3{0, 0, 0}, Float3{1, 0, 0}, Float3{0, 1, 0}, Float3{0, 0, 1}};
  m.triangles = {Int3{0, 2, 1}, Int3{0, 1, 3}, Int3{0, 3, 2}, Int3{1, 2, 3}};
  return m;
}

MeshData MakeIcosphere(int subdivisions, float radius) {
  // The golden ratio: the twelve points (±1, ±t, 0), taken in cyclic order over the axes, are an
  // icosahedron's corners.
  const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
  std::vector<Float3> v = {{-1, t, 0}, {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                           {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
  std::vector<Int3> f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                         {11, 10, 2}, {10, 7, 6}, {7, 1, 8},   {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                         {3, 8, 9},   {4, 9, 5},  {2, 4, 11},  {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
  for (int s = 0; s < subdivisions; ++s) {
    // Keyed by the sorted pair, so the two triangles sharing an edge get the same midpoint rather
    // than two copies.
    std::map<std::pair<int, int>, int> middle;
    auto mid = [&](int a, int b) {
      auto key = std::minmax(a, b);
      auto it = middle.find(key);
      if (it != middle.end()) return it->second;
      v.push_back(Float3{(v[a].x + v[b].x) / 2, (v[a].y + v[b].y) / 2, (v[a].z + v[b].z) / 2});
      middle[key] = static_cast<int>(v.size()) - 1;
      return static_cast<int>(v.size()) - 1;
    };
    std::vector<Int3> next;
    for (const Int3& tri : f) {
      int a = mid(tri.v0, tri.v1), b = mid(tri.v1, tri.v2), c = mid(tri.v2, tri.v0);
      // Three corner triangles and one middle triangle keep each parent's winding: one pass turns
      // 20 faces into 80 and 12 vertices into 42.
      next.push_back({tri.v0, a, c});
      next.push_back({tri.v1, b, a});
      next.push_back({tri.v2, c, b});
      next.push_back({a, b, c});
    }
    f = next;
  }
  // Midpoints lie inside the sphere, so every point is pushed out to the given radius.
  for (Float3& p : v) {
    float len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    p = Float3{p.x / len * radius, p.y / len * radius, p.z / len * radius};
  }
  return MeshData{v, f};
}

MeshData MakeGrid(int columns, int rows, float spacing) {
  MeshData m;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) m.vertices.push_back(Float3{c * spacing, r * spacing, 0.0f});
  for (int r = 0; r + 1 < rows; ++r)
    for (int c = 0; c + 1 < columns; ++c) {
      // Columns 3, row 1, column 1 gives i = 4, with triangles (4, 5, 8) and (4, 8, 7).
      int i = r * columns + c;
      m.triangles.push_back(Int3{i, i + 1, i + columns + 1});
      m.triangles.push_back(Int3{i, i + columns + 1, i + columns});
    }
  return m;
}

void LoadIntoModel(const MeshData& mesh) {
  ResetSystem(true);
  // The counts are set before AllocateModelArrays, which takes no sizes of its own.
  gVertexCount = static_cast<int>(mesh.vertices.size());
  gTriangleCount = static_cast<int>(mesh.triangles.size());
  AllocateModelArrays();
  for (int i = 0; i < gVertexCount; ++i) gVertices[i] = mesh.vertices[i];
  for (int i = 0; i < gTriangleCount; ++i) gTriangles[i] = mesh.triangles[i];
  UpdateModelBoundingBox();
  ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
  // Runs after ComputeFaceNormals has filled gFaceNormals.
  UpdateVertexNormals();
}
