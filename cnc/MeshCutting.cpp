#include "cnc/MeshCutting.h"

#include <cmath>

#include "app/model/Geometry.h"
#include "app/model/Model.h"
#include "cnc/CncState.h"
#include "cnc/CuttingTools.h"

namespace {

constexpr float kMargin = 1e-5f;

// An open range per axis, with or without the margin.
struct AxisRanges {
  float low[3], high[3], margin[3];
};

float Coordinate(const Float3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

bool InRange(const AxisRanges& r, int axis, float v) {
  return IsStrictlyBetween(v, r.high[axis], r.low[axis], r.margin[axis]);
}

AxisRanges RangesOfBox(const Float3& min, const Float3& max) {
  return AxisRanges{{min.x, min.y, min.z}, {max.x, max.y, max.z}, {kMargin, kMargin, kMargin}};
}

AxisRanges RangesAbout(const Float3& c, float r, float yAbove) {
  // x and z symmetric about c; y from c.y - r up to c.y + yAbove.
  return AxisRanges{{c.x - r, c.y - r, c.z - r}, {c.x + r, c.y + yAbove, c.z + r}, {kMargin, kMargin, kMargin}};
}

bool ValidTriangle(const Int3& t) {
  return t.v0 >= 0 && t.v0 < gVertexCount && t.v1 >= 0 && t.v1 < gVertexCount && t.v2 >= 0 &&
         t.v2 < gVertexCount;
}

// The visiting rule shared by every pass.
template <class Inside, class Move>
int CutPass(const AxisRanges& ranges, Inside inside, Move move) {
  if (!gVertices || !gTriangles) return 0;
  int moves = 0;
  for (int i = 0; i < gTriangleCount; ++i) {
    const Int3& t = gTriangles[i];
    if (!ValidTriangle(t)) continue;
    const int corners[3] = {t.v0, t.v1, t.v2};
    bool candidate = true;
    for (int axis = 0; axis < 3 && candidate; ++axis) {
      bool any = false;
      for (int k = 0; k < 3 && !any; ++k) any = InRange(ranges, axis, Coordinate(gVertices[corners[k]], axis));
      candidate = any;
    }
    if (!candidate) continue;
    for (int k = 0; k < 3; ++k) {
      Float3& p = gVertices[corners[k]];
      if (inside(p)) {
        const Float3 q = move(p);
        if (q.x != p.x || q.y != p.y || q.z != p.z) ++moves;
        p = q;
        break;
      }
    }
  }
  return moves;
}

// A pass whose cutter is a cylinder about its own +Z (placement M): inside within radius
// of the axis; the move is given in the cutter's frame.
template <class MoveLocal>
int CutInCutterFrame(const AxisRanges& ranges, const float m[16], float radius, MoveLocal moveLocal) {
  float inverse[16];
  InvertRigidTransform(m, inverse);
  return CutPass(
      ranges,
      [&](const Float3& p) {
        const Float3 l = TransformPoint(inverse, p);
        return std::sqrt(l.x * l.x + l.y * l.y) < radius;
      },
      [&](const Float3& p) { return TransformPoint(m, moveLocal(TransformPoint(inverse, p))); });
}

// A ball of radius r about c: vertices inside go to the nearest point of its sphere.
int CutWithBall(const Float3& c, float r) {
  return CutPass(
      RangesAbout(c, r, 0.0f),
      [&](const Float3& p) {
        const float dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz) < r;
      },
      [&](const Float3& p) {
        const float dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        // The centre itself has no direction to go.
        if (d == 0.0f) return p;
        return Float3{c.x + r * dx / d, c.y + r * dy / d, c.z + r * dz / d};
      });
}

// A bit along +Z from b: radially out of the cylinder, z kept.
int CutWithAlignedCylinder(const Float3& b, float r, float length, float zMargin) {
  AxisRanges ranges = RangesAbout(b, r, r);
  ranges.low[2] = b.z;
  ranges.high[2] = b.z + length;
  ranges.margin[2] = zMargin;
  return CutPass(
      ranges,
      [&](const Float3& p) {
        const float dx = p.x - b.x, dy = p.y - b.y;
        return std::sqrt(dx * dx + dy * dy) < r;
      },
      [&](const Float3& p) {
        const float theta = std::atan2(p.y - b.y, p.x - b.x);
        return Float3{b.x + r * std::cos(theta), b.y + r * std::sin(theta), p.z};
      });
}

}  // namespace

int CutWithSingleTool(const float m[16]) {
  const CncSimulationState& s = gCncState;
  const Float3& c = s.cutter1Position;
  const float r = s.cutter1Radius;
  const AxisRanges box = RangesOfBox(s.toolBoxMin, s.toolBoxMax);
  switch (gCncToolMode) {
    case CncToolMode::BallMill: {
      // The shank pushes what it holds half a radius beyond its end, into the ball's reach.
      int moves = CutInCutterFrame(box, m, r, [&](const Float3& l) { return Float3{l.x, l.y, -r / 2.0f}; });
      return moves + CutWithBall(c, r);
    }
    case CncToolMode::AlignedBit:
      return CutWithAlignedCylinder(c, r, s.toolLength, 0.0f);
    case CncToolMode::RotatedBit:
      return CutInCutterFrame(box, m, r, [&](const Float3& l) {
        const float theta = std::atan2(l.y, l.x);
        return Float3{r * std::cos(theta), r * std::sin(theta), l.z};
      });
    case CncToolMode::EndMill:
      return CutInCutterFrame(box, m, r, [](const Float3& l) { return Float3{l.x, l.y, 0.0f}; });
    default:
      return 0;
  }
}

int CutWithTwoTools(const float m[16]) {
  const CncSimulationState& s = gCncState;
  int moves = CutWithAlignedCylinder(s.bitPosition, s.cutter1Radius, s.toolLength, kMargin);
  const float end = gCncToolMode == CncToolMode::TwoToolsBallMill ? -s.cutter2Radius / 2.0f : 0.0f;
  moves += CutInCutterFrame(RangesOfBox(s.toolBoxMin, s.toolBoxMax), m, s.cutter2Radius,
                            [&](const Float3& l) { return Float3{l.x, l.y, end}; });
  return moves;
}

int CutWithTwoToolBall() {
  if (gCncToolMode != CncToolMode::TwoToolsBallMill) return 0;
  return CutWithBall(gCncState.cutter2Position, gCncState.cutter2Radius);
}

int CutMeshWithTools() {
  float m[16];
  float radius = 0.0f;
  const bool placed = CuttingPlacement(m, &radius);
  if (placed) ComputeToolBox(radius, m);
  if (IsSingleToolMode(gCncToolMode)) return CutWithSingleTool(placed ? m : nullptr);
  if (IsTwoToolMode(gCncToolMode)) return CutWithTwoTools(m) + CutWithTwoToolBall();
  return 0;
}
