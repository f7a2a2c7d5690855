/*
 * Builds meshes for the CNC tests and resets the CNC globals between tests. The cylinder stores
 * its ring vertices first and two cap centres after them. The grid lays out rows along z and
 * columns along x. The cutting-tool models are copied from the source tree into the test data
 * folder.
 */
#include "tests/cnc/CncFixtures.h"

#include <cmath>
#include <filesystem>

#include "app/lifecycle/Lifecycle.h"
#include "tests/support/TestPaths.h"

MeshData MakeCylinderAlongX(float x0, float x1, float radius, int rings, int segments) {
  MeshData m;
  for (int i = 0; i <= rings; ++i) {
    const float x = x0 + (x1 - x0) * static_cast<float>(i) / static_cast<float>(rings);
    for (int j = 0; j < segments; ++j) {
      // Vertex j of ring i sits at index i * segments + j. For example, 150 rings of 64 segments
      // give 151 * 64 = 9664 side vertices.
      const double a = 2.0 * 3.14159265358979 * j / segments;
      m.vertices.push_back(Float3{x, radius * static_cast<float>(std::cos(a)), radius * static_cast<float>(std::sin(a))});
    }
  }
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < segments; ++j) {
      // Wraps the last segment back to 0 to close the ring.
      const int k = (j + 1) % segments;
      // a and b lie on ring i, and c and d are the same segments on ring i + 1; each quad is split
      // into two triangles.
      const int a = i * segments + j, b = i * segments + k, c = a + segments, d = b + segments;
      m.triangles.push_back(Int3{a, b, d});
      m.triangles.push_back(Int3{a, d, c});
    }
  // The cap centres follow all ring vertices: low at x0, high at x1.
  const int low = static_cast<int>(m.vertices.size());
  m.vertices.push_back(Float3{x0, 0, 0});
  const int high = low + 1;
  m.vertices.push_back(Float3{x1, 0, 0});
  // The first index of the last ring, where i equals rings.
  const int top = rings * segments;
  for (int j = 0; j < segments; ++j) {
    const int k = (j + 1) % segments;
    m.triangles.push_back(Int3{low, k, j});
    // The two caps list their vertices in opposite orders, as they face opposite ways.
    m.triangles.push_back(Int3{high, top + j, top + k});
  }
  return m;
}

MeshData MakeFloorGrid(float half, int cells, float y) {
  MeshData m;
  // cells + 1 vertices per side. For example, cells = 2 gives a 3 x 3 grid at -half, 0 and half.
  const int n = cells + 1;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const float x = -half + 2.0f * half * static_cast<float>(j) / static_cast<float>(cells);
      const float z = -half + 2.0f * half * static_cast<float>(i) / static_cast<float>(cells);
      m.vertices.push_back(Float3{x, y, z});
    }
  for (int i = 0; i < cells; ++i)
    for (int j = 0; j < cells; ++j) {
      const int a = i * n + j, b = a + 1, c = a + n, d = c + 1;
      // Facing +Y.
      m.triangles.push_back(Int3{a, c, b});
      m.triangles.push_back(Int3{b, c, d});
    }
  return m;
}

void InstallCuttingToolModels() {
  namespace fs = std::filesystem;
  const fs::path target = fs::path(TestDataFolder()) / "3DCuttingTools";
  // No error if the folder already exists; overwrite_existing lets repeated runs copy again.
  fs::create_directories(target);
  for (const char* name : {"HorizontalBit.obj", "VerticalEndMill.obj"})
    fs::copy_file(fs::path(ORVANE_SOURCE_DIR) / "data" / "3DCuttingTools" / name, target / name,
                  fs::copy_options::overwrite_existing);
}

void CncTest::ResetCncForTest() {
  // Resets the whole system first, then restores the CNC globals to their start values.
  ResetSystem(true);
  gCncState = CncSimulationState();
  gCncToolMode = CncToolMode::NoTool;
  gToolPathPointCount = 0;
  gCncSpinnerHook = nullptr;
}
