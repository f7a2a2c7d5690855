// The CNC tests' workpieces and a fresh simulation state for each test.
#pragma once

#include <gtest/gtest.h>

#include "cnc/CncState.h"
#include "tests/support/MeshFixtures.h"

// A closed tube along X from x0 to x1 of the given radius: rings of segments, capped.
MeshData MakeCylinderAlongX(float x0, float x1, float radius, int rings, int segments);
// A flat grid in the XZ plane at height y, spanning [-half, half] in x and z.
MeshData MakeFloorGrid(float half, int cells, float y);
// Copies the project's cutting-tool models into the test data folder.
void InstallCuttingToolModels();

// Every test starts from the start values with nothing allocated.
class CncTest : public testing::Test {
 protected:
  void SetUp() override { ResetCncForTest(); }
  void TearDown() override { ResetCncForTest(); }
  static void ResetCncForTest();
};
