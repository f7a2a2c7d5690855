#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/model/Model.h"
#include "editing/CrossSections.h"
#include "editing/Primitives.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/TestPaths.h"

namespace {

MeshData Scaled(MeshData mesh, float f) {
  for (Float3& v : mesh.vertices) {
    v.x *= f;
    v.y *= f;
    v.z *= f;
  }
  return mesh;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(CrossSections, CubeKeepsTheTopCrossingForEveryRow) {
  LoadIntoModel(Scaled(MakeUnitCube(), 2.0f));  // side 2, [-1, 1]^3
  for (int row = 0; row < kSectionRowCount; ++row) {
    std::vector<Float3> samples(CrossSectionCapacity(8));
    const int n = SampleCrossSection(static_cast<CrossSectionRow>(row), gBoundingBoxMin, gBoundingBoxMax, 0.013f,
                                     8, samples.data(), static_cast<int>(samples.size()));
    const CrossSectionAxes ax = CrossSectionAxesOf(static_cast<CrossSectionRow>(row));
    // Nine positions -1, -0.75 .. 1; the two on the side faces run along the faces and miss.
    EXPECT_GE(n, 7) << row;
    EXPECT_LE(n, 9) << row;
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(AxisValue(samples[i], ax.line), 1.0f, 1e-4) << row;
      EXPECT_NEAR(AxisValue(samples[i], ax.fixed), 0.013f, 1e-5) << row;
      if (i) {
        EXPECT_GT(AxisValue(samples[i], ax.sweep), AxisValue(samples[i - 1], ax.sweep));
      }
    }
  }
}

TEST(CrossSections, FlatModelEndsAfterNPlusOnePositions) {
  // A flat grid at z = 0: the z step is 0, so the sweep must end by counting positions (it hung).
  LoadIntoModel(MakeGrid(5, 5, 1.0f));
  for (CrossSectionRow row : {kSectionZY, kSectionZX}) {
    std::vector<Float3> samples(CrossSectionCapacity(10));
    const int n = SampleCrossSection(row, gBoundingBoxMin, gBoundingBoxMax, 1.5f, 10, samples.data(),
                                     static_cast<int>(samples.size()));
    EXPECT_LE(n, 11);
  }
  EXPECT_LE(SampleCrossSectionZY(gBoundingBoxMin, gBoundingBoxMax, 1.5f, 10,
                                 std::vector<Float3>(CrossSectionCapacity(10)).data()),
            11);
}

TEST(CrossSections, SphereProfileTakesTheUpperSurface) {
  ASSERT_TRUE(BuildSphereModel(4, 5));
  const std::string path = TestTempFile("profile.txt");
  ASSERT_TRUE(WriteCrossSection(kSectionXZ, path, 10, 0.5f));
  std::istringstream lines(ReadAll(path));
  float x = 0, z = 0;
  int count = 0;
  while (lines >> x >> z) {
    EXPECT_GT(z, 0.0f);
    EXPECT_LE(x * x + 0.25f + z * z, 25.5f);
    ++count;
  }
  EXPECT_GE(count, 7);
  EXPECT_LE(count, 11);
}

TEST(CrossSections, WriterFailuresAreReported) {
  LoadIntoModel(MakeUnitCube());
  EXPECT_FALSE(WriteCrossSection(kSectionXZ, TestTempFile("no/such/folder/x.txt"), 10, 0));
  EXPECT_FALSE(WriteCrossSection(kSectionXZ, "/dev/full", 10, 0.01f));
  MeshData cloud = MakeUnitCube();
  cloud.triangles.clear();
  LoadIntoModel(cloud);
  const std::string path = TestTempFile("empty.txt");
  EXPECT_FALSE(WriteCrossSection(kSectionXZ, path, 10, 0));
  EXPECT_EQ(ReadAll(path), "");
}

TEST(CrossSections, ManyCrossingsKeepTheRunningHighest) {
  // 1500 stacked squares crossed by one vertical line: the top one (z = 1499) must win.
  MeshData stack;
  for (int k = 0; k < 1500; ++k) {
    const float z = static_cast<float>(k);
    const int b = static_cast<int>(stack.vertices.size());
    stack.vertices.push_back({-1, -1, z});
    stack.vertices.push_back({1, -1, z});
    stack.vertices.push_back({1, 1, z});
    stack.vertices.push_back({-1, 1, z});
    stack.triangles.push_back({b, b + 1, b + 2});
    stack.triangles.push_back({b, b + 2, b + 3});
  }
  LoadIntoModel(stack);
  Float3 boxMin{0.3f, 0, 0}, boxMax{0.3f, 0, 0};
  std::vector<Float3> samples(CrossSectionCapacity(1));
  ASSERT_EQ(SampleCrossSection(kSectionXZ, boxMin, boxMax, 0.2f, 1, samples.data(), 10), 1);
  EXPECT_FLOAT_EQ(samples[0].z, 1499.0f);
}

namespace {

// A latitude-longitude sphere of radius r about the origin; poleAxis 1 puts the poles on y (two meridians
// lie in z = 0), poleAxis 2 on z (the equator lies in z = 0).
MeshData MakeUvSphere(int rings, int segments, float r, int poleAxis) {
  MeshData m;
  auto put = [&](float along, float c, float s) {
    m.vertices.push_back(poleAxis == 1 ? Float3{c, along, s} : Float3{c, s, along});
  };
  for (int i = 0; i <= rings; ++i) {
    const double theta = 3.14159265358979 * i / rings;
    for (int j = 0; j < segments; ++j) {
      const double phi = 2.0 * 3.14159265358979 * j / segments;
      put(static_cast<float>(r * std::cos(theta)), static_cast<float>(r * std::sin(theta) * std::cos(phi)),
          static_cast<float>(r * std::sin(theta) * std::sin(phi)));
    }
  }
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < segments; ++j) {
      const int a = i * segments + j, b = i * segments + (j + 1) % segments;
      const int c = a + segments, d = b + segments;
      if (i > 0) m.triangles.push_back({a, b, d});
      if (i < rings - 1) m.triangles.push_back({a, d, c});
    }
  return m;
}

}  // namespace

TEST(CrossSections, LinesThroughEdgesAndVerticesFindTheUpperOutline) {
  // "X vs Y - Back View" at Z-offset 0 runs its lines through the edges and vertices lying in z = 0; it must
  // draw the same upper outline as a line just off them.
  struct Case {
    const char* name;
    MeshData mesh;
  };
  const Case cases[] = {{"poles on y", MakeUvSphere(24, 32, 5.0f, 1)},
                        {"poles on z", MakeUvSphere(24, 32, 5.0f, 2)},
                        {"subdivided octahedron", MeshData()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.mesh.vertices.empty())
      ASSERT_TRUE(BuildSphereModel(4, 5.0f));
    else
      LoadIntoModel(c.mesh);
    const int n = 200;
    const float step = (std::fabs(gBoundingBoxMin.x) + std::fabs(gBoundingBoxMax.x)) / n;
    std::vector<Float3> on(CrossSectionCapacity(n)), off(CrossSectionCapacity(n));
    const int onCount = SampleCrossSectionXY(gBoundingBoxMin, gBoundingBoxMax, 0.0f, n, on.data());
    const int offCount = SampleCrossSectionXY(gBoundingBoxMin, gBoundingBoxMax, 0.037f, n, off.data());
    EXPECT_GE(offCount, n - 3);
    // Only the line through the outermost vertex may touch the model at offset 0 and not beside it.
    EXPECT_GE(onCount, offCount);
    EXPECT_LE(onCount, offCount + 2);
    // Every sample is on the upper half and follows the circle; on and off agree position by position.
    int worst = -1;
    float worstGap = 0.0f;
    for (int i = 0, j = 0; i < onCount && j < offCount;) {
      if (on[i].x < off[j].x - 1e-4f) {
        ++i;
        continue;
      }
      if (off[j].x < on[i].x - 1e-4f) {
        ++j;
        continue;
      }
      const float gap = std::fabs(on[i].y - off[j].y);
      if (gap > worstGap) worstGap = gap, worst = i;
      ++i, ++j;
    }
    for (int i = 0; i < onCount; ++i) {
      EXPECT_GE(on[i].y, 0.0f) << "x " << on[i].x;
      EXPECT_NEAR(std::hypot(on[i].x, on[i].y), 4.95f, 0.06f) << "x " << on[i].x;
      EXPECT_NEAR(on[i].z, 0.0f, 1e-5f);
    }
    EXPECT_LE(worstGap, step) << "at x " << (worst >= 0 ? on[worst].x : 0.0f) << ", step " << step;
  }
}
