/*
 * Test helpers that read and write the application's global model arrays (gVertices, gTriangles,
 * gVertexColors and their counts) directly. They count edges to judge closedness and borders, copy
 * the model by value so a test can tell whether a command changed it, fill colours, and build two
 * test shapes. Every check reads the model as it stands at the time of the call, so
 * ModelSnapshot::Take must come before the command under test and SameAsModel after it.
 * MakeHemisphere only returns a MeshData, while LoadSpherePoints replaces the model through
 * LoadIntoModel.
 */
#include "tests/processing/ProcessingTestMeshes.h"

#include <cmath>
#include <map>
#include <utility>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/Normals.h"

namespace {

// Each edge is keyed as (smaller, larger) index, so one edge walked in opposite directions by two
// triangles counts twice under one key; triangle (0,1,2) adds (0,1), (1,2) and (0,2).
std::map<std::pair<int, int>, int> EdgeUses() {
  std::map<std::pair<int, int>, int> uses;
  for (int t = 0; t < gTriangleCount; ++t) {
    const int c[3] = {gTriangles[t].v0, gTriangles[t].v1, gTriangles[t].v2};
    for (int k = 0; k < 3; ++k) {
      const int a = c[k], b = c[(k + 1) % 3];
      ++uses[{std::min(a, b), std::max(a, b)}];
    }
  }
  return uses;
}

}  // namespace

bool ModelIsClosed() {
  // An empty model counts as not closed, even though it has no edge used other than twice.
  if (gTriangleCount == 0) return false;
  for (const auto& e : EdgeUses())
    if (e.second != 2) return false;
  return true;
}

long ModelBorderEdges() {
  long n = 0;
  for (const auto& e : EdgeUses()) n += e.second == 1;
  return n;
}

ModelSnapshot ModelSnapshot::Take() {
  ModelSnapshot s;
  if (gVertices) s.vertices.assign(gVertices, gVertices + gVertexCount);
  if (gTriangles) s.triangles.assign(gTriangles, gTriangles + gTriangleCount);
  s.hasColors = gVertexColors != nullptr;
  return s;
}

bool ModelSnapshot::SameAsModel() const {
  if (static_cast<int>(vertices.size()) != gVertexCount || static_cast<int>(triangles.size()) != gTriangleCount)
    return false;
  // Only whether colours exist is compared, not their values.
  if ((gVertexColors != nullptr) != hasColors) return false;
  for (int i = 0; i < gVertexCount; ++i)
    if (vertices[i].x != gVertices[i].x || vertices[i].y != gVertices[i].y || vertices[i].z != gVertices[i].z)
      return false;
  for (int t = 0; t < gTriangleCount; ++t)
    if (triangles[t].v0 != gTriangles[t].v0 || triangles[t].v1 != gTriangles[t].v1 ||
        triangles[t].v2 != gTriangles[t].v2)
      return false;
  return true;
}

void ColorModel() {
  AllocateColorArray();
  for (int i = 0; i < gVertexCount; ++i)
    gVertexColors[i] = ColorRGBA{static_cast<float>(i) / gVertexCount, 0.2f, 0.3f, 1.0f};
}

MeshData MakeHemisphere(int subdivisions, float radius) {
  MeshData sphere = MakeIcosphere(subdivisions, radius);
  MeshData cap;
  // Maps each sphere vertex index to its cap index, with −1 for not yet copied, so shared vertices
  // are added once and cap indices follow the order of first use.
  std::vector<int> index(sphere.vertices.size(), -1);
  for (const Int3& t : sphere.triangles) {
    const int c[3] = {t.v0, t.v1, t.v2};
    bool upper = true;
    // A triangle is kept only if all three corners have z ≥ −1e-6; the small tolerance also admits
    // equator corners whose z is a tiny negative value.
    for (int k : c) upper = upper && sphere.vertices[k].z >= -1e-6f;
    if (!upper) continue;
    int m[3];
    for (int k = 0; k < 3; ++k) {
      if (index[c[k]] < 0) {
        index[c[k]] = static_cast<int>(cap.vertices.size());
        cap.vertices.push_back(sphere.vertices[c[k]]);
      }
      m[k] = index[c[k]];
    }
    cap.triangles.push_back(Int3{m[0], m[1], m[2]});
  }
  return cap;
}

void LoadSpherePoints(int count, float radius) {
  MeshData cloud;
  const double golden = M_PI * (3.0 - std::sqrt(5.0));
  for (int i = 0; i < count; ++i) {
    const double z = 1.0 - 2.0 * (i + 0.5) / count;
    const double r = std::sqrt(1.0 - z * z);
    const double a = golden * i;
    cloud.vertices.push_back(Float3{static_cast<float>(radius * r * std::cos(a)),
                                    static_cast<float>(radius * r * std::sin(a)), static_cast<float>(radius * z)});
  }
  LoadIntoModel(cloud);
}
