// Material removal on a cylinder workpiece: vertices inside a cutter move onto its surface,
// the others stay; the per-triangle rules at their edges; and the cutting runs in the
// simulation step, only while the tools are shown, with the normals following the cut.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "app/model/Model.h"
#include "app/model/Normals.h"
#include "app/model/RenderFlags.h"
#include "cnc/CncState.h"
#include "cnc/MeshCutting.h"
#include "cnc/Simulation.h"
#include "tests/cnc/CncFixtures.h"

namespace {

constexpr float kTolerance = 1e-3f;

float Hypot(float a, float b) { return std::sqrt(a * a + b * b); }
float Distance(const Float3& p, const Float3& c) {
  return std::sqrt((p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y) + (p.z - c.z) * (p.z - c.z));
}
bool Same(const Float3& a, const Float3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
Float3 Unit(const Float3& v) {
  const float n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return n > 0.0f ? Float3{v.x / n, v.y / n, v.z / n} : v;
}

// What a cutter may do: which vertices it may move, where moved ones end, and the region
// that must hold no vertex once the cutting has settled.
struct CutterCase {
  const char* name;
  std::function<void()> setUp;
  std::function<bool(const Float3&)> mayMove;
  std::function<bool(const Float3&)> onSurface;
  std::function<bool(const Float3&)> solid;
};

// Distance from the axis through c along the unit direction d, and the position along it.
float RadialFrom(const Float3& p, const Float3& c, const Float3& d, float* along) {
  const Float3 v{p.x - c.x, p.y - c.y, p.z - c.z};
  *along = v.x * d.x + v.y * d.y + v.z * d.z;
  const Float3 q{v.x - *along * d.x, v.y - *along * d.y, v.z - *along * d.z};
  return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
}

std::vector<CutterCase> Cases() {
  CncSimulationState& s = gCncState;
  const float r = 4.0f;
  std::vector<CutterCase> cases;
  // A bit along +Z from (0, 12, -25) reaching 2 into the top of the workpiece (radius 10).
  const Float3 bit{0.0f, 12.0f, -25.0f};
  auto inBitSpan = [bit](const Float3& p, float m) { return p.z > bit.z + m && p.z < bit.z + 45.0f - m; };
  cases.push_back({"aligned bit",
                   [=, &s] {
                     gCncToolMode = CncToolMode::AlignedBit;
                     s.cutter1Position = bit;
                   },
                   [=](const Float3& p) { return Hypot(p.x - bit.x, p.y - bit.y) < r && inBitSpan(p, 0.0f); },
                   [=](const Float3& p) { return std::fabs(Hypot(p.x - bit.x, p.y - bit.y) - r) < kTolerance; },
                   [=](const Float3& p) {
                     return Hypot(p.x - bit.x, p.y - bit.y) < r - kTolerance && inBitSpan(p, kTolerance);
                   }});
  // The rotated bit: turned by -toolAngle = 30 degrees about Y.
  const Float3 axis{0.5f, 0.0f, 0.8660254f};
  cases.push_back({"rotated bit",
                   [=, &s] {
                     gCncToolMode = CncToolMode::RotatedBit;
                     s.cutter1Position = bit;
                     s.toolAngle = -30.0f;
                   },
                   [=](const Float3& p) {
                     float t;
                     return RadialFrom(p, bit, axis, &t) < r;
                   },
                   [=](const Float3& p) {
                     float t;
                     return std::fabs(RadialFrom(p, bit, axis, &t) - r) < kTolerance;
                   },
                   [=](const Float3& p) {
                     float t;
                     const float d = RadialFrom(p, bit, axis, &t);
                     return d < r - kTolerance && t > kTolerance && t < 45.0f - kTolerance;
                   }});
  // A vertical end mill whose end face stands at y = 8, two below the top.
  const Float3 end{0.0f, 8.0f, 0.0f};
  cases.push_back({"end mill",
                   [=, &s] {
                     gCncToolMode = CncToolMode::EndMill;
                     s.cutter1Position = end;
                   },
                   [=](const Float3& p) { return Hypot(p.x - end.x, p.z - end.z) < r; },
                   [=](const Float3& p) { return std::fabs(p.y - end.y) < kTolerance; },
                   [=](const Float3& p) {
                     return Hypot(p.x - end.x, p.z - end.z) < r - kTolerance && p.y > end.y + kTolerance &&
                            p.y < end.y + 45.0f;
                   }});
  // A ball mill: the shank pushes down half a radius, the ball onto its sphere.
  cases.push_back({"ball mill",
                   [=, &s] {
                     gCncToolMode = CncToolMode::BallMill;
                     s.cutter1Position = end;
                   },
                   [=](const Float3& p) { return Hypot(p.x - end.x, p.z - end.z) < r; },
                   [=](const Float3& p) {
                     return std::fabs(Distance(p, end) - r) < kTolerance || std::fabs(p.y - (end.y - r / 2)) < kTolerance;
                   },
                   [=](const Float3& p) {
                     const bool shank = Hypot(p.x - end.x, p.z - end.z) < r - kTolerance && p.y > end.y + kTolerance;
                     const bool ball = Distance(p, end) < r - kTolerance && p.y < end.y - kTolerance;
                     return shank || ball;
                   }});
  // Two cutters: the bit from (8, 12, -25) and a vertical end mill at (-8, 8, 0) of radius 3.
  const Float3 bit2{8.0f, 12.0f, -25.0f}, vertical{-8.0f, 8.0f, 0.0f};
  const float r2 = 3.0f;
  auto inBit2 = [=](const Float3& p, float m) {
    return Hypot(p.x - bit2.x, p.y - bit2.y) < r - m && p.z > bit2.z + m && p.z < bit2.z + 45.0f - m;
  };
  auto inVertical = [=](const Float3& p, float m) {
    return Hypot(p.x - vertical.x, p.z - vertical.z) < r2 - m && p.y > vertical.y + m && p.y < vertical.y + 45.0f;
  };
  cases.push_back({"two tools",
                   [=, &s] {
                     gCncToolMode = CncToolMode::TwoToolsEndMill;
                     s.bitPosition = bit2;
                     s.cutter2Position = vertical;
                     s.cutter2Radius = r2;
                   },
                   [=](const Float3& p) {
                     return inBit2(p, 0.0f) || Hypot(p.x - vertical.x, p.z - vertical.z) < r2;
                   },
                   [=](const Float3& p) {
                     return std::fabs(Hypot(p.x - bit2.x, p.y - bit2.y) - r) < kTolerance ||
                            std::fabs(p.y - vertical.y) < kTolerance;
                   },
                   [=](const Float3& p) { return inBit2(p, kTolerance) || inVertical(p, kTolerance); }});
  return cases;
}

}  // namespace

TEST_F(CncTest, CuttersMoveTheVerticesInsideThemOntoTheirSurfaceAndLeaveTheRest) {
  for (const CutterCase& c : Cases()) {
    LoadIntoModel(MakeCylinderAlongX(-20.0f, 20.0f, 10.0f, 80, 96));
    gCncState = CncSimulationState();
    gCncState.cutter1Radius = 4.0f;
    c.setUp();
    const std::vector<Float3> before(gVertices, gVertices + gVertexCount);
    int inside = 0;
    for (const Float3& p : before) inside += c.solid(p) ? 1 : 0;
    ASSERT_GT(inside, 10) << c.name;  // the cutter does reach into the workpiece

    // A few frames in place: what one pass left inside (one vertex per triangle) goes next.
    EXPECT_GT(CutMeshWithTools(), 0) << c.name;
    for (int frame = 0; frame < 8; ++frame) CutMeshWithTools();
    int moved = 0;
    for (int i = 0; i < gVertexCount; ++i) {
      const Float3& p = gVertices[i];
      if (Same(p, before[i])) continue;
      ++moved;
      EXPECT_TRUE(c.mayMove(before[i])) << c.name << " moved a vertex outside the cutter, " << i;
      EXPECT_TRUE(c.onSurface(p)) << c.name << " left a vertex off its surface, " << i;
    }
    EXPECT_GE(moved, inside) << c.name;
    for (int i = 0; i < gVertexCount; ++i) EXPECT_FALSE(c.solid(gVertices[i])) << c.name << " kept " << i;
  }
}

TEST_F(CncTest, OneVertexPerTriangleAndPassInTriangleOrder) {
  // Two triangles share v (inside); each has one more vertex inside the bit.
  MeshData m;
  m.vertices = {{0.5f, 0.0f, 5.0f}, {0.0f, 0.5f, 5.0f}, {5.0f, 5.0f, 5.0f}, {-0.5f, 0.0f, 5.0f}, {-5.0f, 5.0f, 5.0f}};
  m.triangles = {{0, 1, 2}, {0, 3, 4}};
  LoadIntoModel(m);  // a new model resets the tool mode: choose it after
  gCncToolMode = CncToolMode::AlignedBit;
  gCncState.cutter1Position = Float3{0.0f, 0.0f, 0.0f};
  gCncState.cutter1Radius = 2.0f;
  EXPECT_EQ(CutWithSingleTool(nullptr), 2);
  EXPECT_NEAR(Hypot(gVertices[0].x, gVertices[0].y), 2.0f, 1e-5);  // moved by the first triangle
  EXPECT_FLOAT_EQ(gVertices[1].y, 0.5f);                          // the first triangle's second: stays
  EXPECT_NEAR(gVertices[3].x, -2.0f, 1e-5);                        // the second triangle's next inside one
}

TEST_F(CncTest, VerticesOnAnAxisOrAtACentreAndTheOpenEndsOfTheBit) {
  // On the bit's axis: the angle 0 of the cylinder.
  MeshData m;
  m.vertices = {{0.0f, 0.0f, 5.0f}, {3.0f, 3.0f, 5.0f}, {-3.0f, 3.0f, 5.0f},
                {0.5f, 0.0f, 45.0f}, {3.0f, 3.0f, 45.0f}, {-3.0f, 3.0f, 45.0f}};
  m.triangles = {{0, 1, 2}, {3, 4, 5}};
  LoadIntoModel(m);
  gCncToolMode = CncToolMode::AlignedBit;
  gCncState.cutter1Position = Float3{0.0f, 0.0f, 0.0f};
  gCncState.cutter1Radius = 2.0f;
  EXPECT_EQ(CutWithSingleTool(nullptr), 1);
  EXPECT_FLOAT_EQ(gVertices[0].x, 2.0f);
  EXPECT_NEAR(gVertices[0].y, 0.0f, 1e-6);
  // z = toolLength exactly lies outside the open range: that triangle takes no part.
  EXPECT_FLOAT_EQ(gVertices[3].x, 0.5f);

  // A vertex at the ball's centre has nowhere to go, and its triangle's others wait.
  MeshData ball;
  ball.vertices = {{0.0f, 10.0f, 0.0f}, {1.0f, 9.0f, 0.0f}, {-1.0f, 9.0f, 0.5f}};
  ball.triangles = {{0, 1, 2}};
  LoadIntoModel(ball);
  gCncToolMode = CncToolMode::TwoToolsBallMill;
  gCncState.cutter2Position = Float3{0.0f, 10.0f, 0.0f};
  gCncState.cutter2Radius = 3.0f;
  EXPECT_EQ(CutWithTwoToolBall(), 0);
  EXPECT_FLOAT_EQ(gVertices[0].y, 10.0f);
  EXPECT_FLOAT_EQ(gVertices[1].y, 9.0f);
}

TEST_F(CncTest, TheStepCutsOnlyWhileTheToolsAreShown) {
  LoadIntoModel(MakeCylinderAlongX(-20.0f, 20.0f, 10.0f, 40, 48));
  const std::vector<Float3> before(gVertices, gVertices + gVertexCount);
  gCncToolMode = CncToolMode::EndMill;
  gCncState.simulationOn = 1;
  gCncState.cutter1Position = Float3{0.0f, 20.0f, 0.0f};
  gCncState.workpieceDiameter = 20.0f;  // cutting height 10 - 2
  gCncState.feedRate = 0.0f;
  gCncState.spindleSpeed = 0.0f;
  AdvanceCncSimulation(20.0f);
  for (int i = 0; i < gVertexCount; ++i) ASSERT_TRUE(Same(gVertices[i], before[i])) << i;

  gCncState.showTools = 1;
  EXPECT_TRUE(AdvanceCncSimulation(20.0f));
  int cut = 0;
  for (int i = 0; i < gVertexCount; ++i)
    if (!Same(gVertices[i], before[i])) {
      ++cut;
      EXPECT_NEAR(gVertices[i].y, 8.0f, 1e-4);
    }
  EXPECT_GT(cut, 0);
  // The face normals follow the cut at once.
  for (int t = 0; t < gTriangleCount; ++t) {
    const Int3& tri = gTriangles[t];
    if (gVertices[tri.v0].y == 8.0f && gVertices[tri.v1].y == 8.0f && gVertices[tri.v2].y == 8.0f) {
      EXPECT_NEAR(std::fabs(gFaceNormals[t].y), 1.0f, 1e-4);
    }
  }
}

// The shaders light the cut with the vertex normals in flat drawing as in smooth: both follow
// the groove at once, as if recomputed from scratch.
TEST_F(CncTest, TheGroovesVertexNormalsFollowTheCutInFlatAndSmoothDrawing) {
  const int drawingBefore = gRenderFlags.flatShading;
  for (int flat : {1, 0}) {
    LoadIntoModel(MakeCylinderAlongX(-20.0f, 20.0f, 10.0f, 40, 48));
    gRenderFlags.flatShading = flat;
    const std::vector<Float3> before(gVertices, gVertices + gVertexCount);
    gCncToolMode = CncToolMode::EndMill;
    gCncState.simulationOn = 1;
    gCncState.showTools = 1;
    gCncState.cutter1Position = Float3{0.0f, 20.0f, 0.0f};
    gCncState.workpieceDiameter = 20.0f;
    gCncState.feedRate = 0.0f;
    gCncState.spindleSpeed = 0.0f;
    ASSERT_TRUE(AdvanceCncSimulation(20.0f));
    const std::vector<Float3> kept(gVertexNormals, gVertexNormals + gVertexCount);
    ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
    AccumulateWeightedVertexNormals();
    int groove = 0;
    for (int i = 0; i < gVertexCount; ++i) {
      if (Same(gVertices[i], before[i])) continue;
      ++groove;
      const Float3 a = Unit(kept[i]), b = Unit(gVertexNormals[i]);
      EXPECT_GT(a.x * b.x + a.y * b.y + a.z * b.z, 0.9999f) << (flat ? "flat" : "smooth") << " vertex " << i;
    }
    EXPECT_GT(groove, 0);
  }
  gRenderFlags.flatShading = drawingBefore;
}
