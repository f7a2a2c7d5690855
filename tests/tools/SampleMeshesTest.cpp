// The sample shapes are sound meshes: indices inside their vertices, no degenerate
// fans, and the closed solids enclose a positive volume (their faces point outward).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "tools/SampleMeshes.h"

namespace {

// Signed volume by the divergence theorem: positive when the faces point outward.
double SignedVolume(const SampleMesh& m) {
  double volume = 0.0;
  for (const Int3& t : m.triangles) {
    const Float3 &a = m.vertices[t.v0], &b = m.vertices[t.v1], &c = m.vertices[t.v2];
    volume += (a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x)) / 6.0;
  }
  return volume;
}

// Every edge used once in each direction: a closed, consistently wound surface.
bool ClosedAndConsistent(const SampleMesh& m) {
  std::map<std::pair<int, int>, int> edges;
  for (const Int3& t : m.triangles) {
    ++edges[{t.v0, t.v1}];
    ++edges[{t.v1, t.v2}];
    ++edges[{t.v2, t.v0}];
  }
  for (const auto& [edge, count] : edges)
    if (count != 1 || edges.count({edge.second, edge.first}) == 0) return false;
  return true;
}

}  // namespace

TEST(SampleMeshes, EveryShapeIsWellFormed) {
  ASSERT_EQ(SampleModels().size(), 10u);
  for (const SampleModel& sample : SampleModels()) {
    SCOPED_TRACE(sample.fileName);
    const SampleMesh m = sample.make();
    ASSERT_GT(m.vertices.size(), 1000u);
    EXPECT_LT(m.vertices.size(), 65535u);  // 3DS and the import helper's budgets
    for (const Float3& v : m.vertices) ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    const int n = static_cast<int>(m.vertices.size());
    for (const Int3& t : m.triangles) {
      ASSERT_TRUE(t.v0 >= 0 && t.v0 < n && t.v1 >= 0 && t.v1 < n && t.v2 >= 0 && t.v2 < n);
      ASSERT_TRUE(t.v0 != t.v1 && t.v1 != t.v2 && t.v0 != t.v2);
    }
    EXPECT_TRUE(m.colours.empty() || m.colours.size() == m.vertices.size());
  }
}

TEST(SampleMeshes, PointSamplesHaveNoTrianglesAndMeshSamplesDo) {
  for (const SampleModel& sample : SampleModels()) {
    const std::string name = sample.fileName;
    const bool pointCloud = name.find(".xyz") != std::string::npos || name.find(".asc") != std::string::npos;
    EXPECT_EQ(sample.make().triangles.empty(), pointCloud) << name;
  }
}

TEST(SampleMeshes, ClosedPiecesFaceOutward) {
  struct Case {
    const char* name;
    SampleMesh mesh;
    double volume;  // the solid's own volume, mm^3 (the polygons fall short by up to 1.2 %)
  };
  const double pi = 3.14159265358979323846;
  const Case cases[] = {
      {"cylinder", Cylinder(30.0f, 0.0f, 80.0f, 72, 40), pi * 30 * 30 * 80},
      {"torus", Torus(60.0f, 14.0f, 96, 24), 2 * pi * pi * 60 * 14 * 14},
      {"box", Box(Float3{0, 0, 0}, Float3{2, 3, 4}), 24.0},
      {"ellipsoid", DeformedSphere(48, 64, Float3{1, 2, 3}, [](const Float3&) { return 1.0f; }), 4.0 / 3.0 * pi * 6},
      {"CNC stock", MakeCncCylinder(), pi * 20 * 20 * 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(ClosedAndConsistent(c.mesh));
    EXPECT_NEAR(SignedVolume(c.mesh), c.volume, c.volume * 0.02);
  }
  // Shapes merged from closed pieces: outward overall.
  for (SampleMesh (*make)() : {MakeBunny, MakeCow, MakeWheel, MakeWineGlass, MakeLionHead}) {
    const SampleMesh m = make();
    EXPECT_TRUE(ClosedAndConsistent(m));
    EXPECT_GT(SignedVolume(m), 0.0);
  }
}
