/*
 * Tests the three section planes held in the global gSectionPlanes: plane equations whose
 * non-negative side is the half kept, the axis each plane reports, toggles addressed by button
 * label, and resetting placement. Each test starts and ends with ResetSectionState because that
 * state is global.
 */
#include "rendering/SectionPlanes.h"

#include <gtest/gtest.h>

namespace {

class SectionPlanesTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSectionState(); }
  void TearDown() override { ResetSectionState(); }
};

// Evaluates the plane equation at a point; a result of 0 or above means the point lies in the kept
// half.
double Side(int plane, double x, double y, double z) {
  double e[4];
  SectionPlaneEquation(plane, e);
  return e[0] * x + e[1] * y + e[2] * z + e[3];
}

TEST_F(SectionPlanesTest, EquationsKeepTheExpectedHalf) {
  gSectionPlanes[kPlaneYZ].offset = 2.0;  // keeps x >= -2
  EXPECT_GE(Side(kPlaneYZ, -1.5, 0, 0), 0.0);
  EXPECT_LT(Side(kPlaneYZ, -2.5, 0, 0), 0.0);
  gSectionPlanes[kPlaneXZ].offset = -1.0;  // keeps y >= 1
  EXPECT_GE(Side(kPlaneXZ, 0, 1.5, 0), 0.0);
  EXPECT_LT(Side(kPlaneXZ, 0, 0.5, 0), 0.0);
  // XY's kept half faces the other way from the other two planes: offset 0 keeps z at or below 0.
  gSectionPlanes[kPlaneXY].offset = 0.0;  // keeps z <= 0
  EXPECT_GE(Side(kPlaneXY, 0, 0, -1), 0.0);
  EXPECT_LT(Side(kPlaneXY, 0, 0, 1), 0.0);
  float axis[3];
  SectionPlaneAxis(kPlaneYZ, axis);
  EXPECT_EQ(axis[1], 1.0f);
  SectionPlaneAxis(kPlaneXZ, axis);
  EXPECT_EQ(axis[2], 1.0f);
  SectionPlaneAxis(kPlaneXY, axis);
  EXPECT_EQ(axis[0], 1.0f);
}

TEST_F(SectionPlanesTest, ReverseFlipsOnlyEnabledPlanes) {
  EXPECT_FALSE(AnySectionPlaneEnabled());
  ASSERT_TRUE(ApplySectionToggle("XZ-Plane", 1));
  ASSERT_TRUE(ApplySectionToggle("Reverse", 0));  // any click flips
  // Only the enabled XZ plane is flipped; YZ keeps sign 1.
  EXPECT_EQ(gSectionPlanes[kPlaneXZ].sign, -1.0);
  EXPECT_EQ(gSectionPlanes[kPlaneYZ].sign, 1.0);
  ApplySectionToggle("YZ-Plane", 1);
  EXPECT_EQ(gSectionPlanes[kPlaneYZ].sign, 1.0);  // enabled afterwards: unflipped
  EXPECT_GT(Side(kPlaneXZ, 0, -1, 0), 0.0);       // the other half now
  ApplySectionToggle("Reverse", 1);
  EXPECT_EQ(gSectionPlanes[kPlaneXZ].sign, 1.0);
  EXPECT_EQ(gSectionPlanes[kPlaneYZ].sign, -1.0);
  EXPECT_TRUE(AnySectionPlaneEnabled());
}

TEST_F(SectionPlanesTest, TogglesResetAndUnknownLabels) {
  EXPECT_TRUE(ApplySectionToggle("Show Planes", 0));
  EXPECT_EQ(gShowSectionPlanes, 0);
  EXPECT_FALSE(ApplySectionToggle("YZ-Plane ", 1));  // exact labels only
  EXPECT_FALSE(ApplySectionToggle(nullptr, 1));
  gSectionPlanes[kPlaneXY].angle = 30.0f;
  gSectionPlanes[kPlaneXY].offset = 4.0;
  gSectionPlanes[kPlaneXY].enabled = 1;
  gSectionPlanes[kPlaneXY].sign = -1.0;
  // Placement reset zeros angle and offset but keeps which planes are enabled and which way they
  // face.
  ResetSectionPlanePlacement();
  EXPECT_EQ(gSectionPlanes[kPlaneXY].angle, 0.0f);
  EXPECT_EQ(gSectionPlanes[kPlaneXY].offset, 0.0);
  EXPECT_EQ(gSectionPlanes[kPlaneXY].enabled, 1);
  EXPECT_EQ(gSectionPlanes[kPlaneXY].sign, -1.0);
}

}  // namespace
