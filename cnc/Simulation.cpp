/*
 * Runs the CNC simulation frame by frame. StepCncSimulation turns a clock reading into frame
 * milliseconds. AdvanceCncSimulation then runs, while simulationOn is set, a G-code playback step,
 * a single-cutter step or a two-cutter step, then any retraction, then one cutting pass, and
 * refreshes normals and view once per frame. Each step works on gCncState: while approaching,
 * cutters descend with a growing step; afterwards they feed along X while the workpiece turns
 * about X. stopAfterOneRound hands over to retracting. During recording, vertical probes against
 * the offset surface set cutter heights and append ToolPathPoints until the array is full.
 */
#include "cnc/Simulation.h"

#include <cmath>

#include "app/model/Geometry.h"
#include "app/model/Model.h"
#include "app/model/Normals.h"
#include "app/model/RenderFlags.h"
#include "app/seam/ViewHooks.h"
#include "cnc/CuttingTools.h"
#include "cnc/MeshCutting.h"

namespace {

// The workpiece's axis lies along X, so its top is at half the diameter.
float Top() { return gCncState.workpieceDiameter * 0.5f; }

// The vertical cutter's ball reaches below its end by its radius.
float VerticalBallReach() { return gCncToolMode == CncToolMode::TwoToolsBallMill ? gCncState.cutter2Radius : 0.0f; }

void TurnWorkpiece(float frameSeconds, float spindleSpeed) {
  // The angle in degrees is seconds times 360 times speed, so speed is in turns per second; 0.02 s
  // at 2 gives 14.4 degrees.
  gCncState.spindleAngleStep = frameSeconds * 360.0f * spindleSpeed;
  RotateWorkpieceAboutX();
}

bool StepSingleCutter(float frameMs, float dt) {
  CncSimulationState& s = gCncState;
  const float S = Top(), r1 = s.cutter1Radius, L = s.workpieceLength;
  const bool endMill = gCncToolMode == CncToolMode::EndMill;
  bool moved = false;
  if (s.approaching) {
    // The step grows by 0.001 each frame; after n frames the cutter has dropped 0.001 times
    // n(n+1)/2.
    s.stepAccumulator += 0.001f;
    s.cutter1Position.y -= s.stepAccumulator;
    // The approach stops 0.2 above the point where a bit of radius r1 would touch the top.
    if (s.cutter1Position.y <= S + r1 + 0.2f) {
      s.stepAccumulator = 0.0f;
      s.approaching = 0;
      // The end mill cuts with its end face, not its radius, so it settles at S + 0.2.
      s.cutter1Position.y = endMill ? S + 0.2f : S + r1 + 0.2f;
    }
  } else {
    // While recording, GenerateToolPathPoints sets the height instead.
    if (!s.toolPathRecording) s.cutter1Position.y = endMill ? S - s.cutter1Depth : S + r1 - s.cutter1Depth;
    // feedRate is in units per second, since dt is in seconds.
    s.cutter1Position.x += dt * s.feedRate;
    // Past the end, the cutter wraps back to x = r1 and lifts above the workpiece.
    if (s.cutter1Position.x > L - r1) {
      // The next pass along the workpiece starts from its beginning, above it.
      s.cutter1Position.x = r1;
      s.cutter1Position.y = S + r1 + 0.2f;
    }
    // Stops one unit before the wrap point, so the wrap never happens when only one round is
    // wanted.
    if (s.stopAfterOneRound && s.cutter1Position.x > L - r1 - 1.0f) {
      s.simulationOn = 0;
      s.retracting = 1;
    }
    TurnWorkpiece(dt, s.spindleSpeed);
    moved = true;
    // Recording runs after the turn, so the probe sees the turned offset surface.
    if (s.toolPathRecording && gOffsetVertices && gToolPathPoints) GenerateToolPathPoints(frameMs);
  }
  RefreshCncSpinners(CncSpinnerSource::Cutter1);
  return moved;
}

bool StepTwoCutters(float frameMs, float dt) {
  CncSimulationState& s = gCncState;
  const float S = Top(), r1 = s.cutter1Radius, r2 = s.cutter2Radius, L = s.workpieceLength;
  const float d1 = s.cutter1Depth, d2 = s.cutter2Depth, b = VerticalBallReach();
  bool moved = false;
  if (s.approaching) {
    s.stepAccumulator += 0.001f;
    // The vertical cutter trails the bit by cutterOffset along X.
    s.cutter2Position.x = s.bitPosition.x - s.cutterOffset;
    s.bitPosition.y -= s.stepAccumulator;
    s.cutter2Position.y = s.bitPosition.y;
    if (s.bitPosition.y <= S + r1 + 0.2f) {
      s.stepAccumulator = 0.0f;
      s.approaching = 0;
      s.bitPosition.y = S + r1 + 0.2f - d1;
      s.cutter2Position.y = S + b + 0.2f - d2;
    }
  } else {
    if (!s.toolPathRecording) {
      s.bitPosition.y = S + r1 - d1;
      s.bitPosition.z = -5.0f;
      // Off recording, the vertical cutter sits one unit deeper than its depth alone.
      s.cutter2Position.y = S + b - d2 - 1.0f;
    }
    s.bitPosition.x += dt * s.feedRate;
    s.cutter2Position.x = s.bitPosition.x - s.cutterOffset;
    // The bit lifts off near the end while the vertical cutter still works.
    if (s.bitPosition.x > L - r1) s.bitPosition.y = S + r1 + 0.2f - d1;
    // When the trailing cutter passes the end, both restart; cutter2 starts at r1 - cutterOffset,
    // behind the workpiece start.
    if (s.cutter2Position.x > L - r2) {
      s.bitPosition.x = r1;
      s.cutter2Position.x = r1 - s.cutterOffset;
      s.cutter2Position.y = S + r2 + 0.2f - d2;
      s.bitPosition.y = S + r1 + 0.2f - d1;
    }
    if (s.stopAfterOneRound && s.cutter2Position.x > L - r2 - 1.0f) {
      s.simulationOn = 0;
      s.retracting = 1;
    }
    TurnWorkpiece(dt, s.spindleSpeed);
    moved = true;
    if (s.toolPathRecording) {
      // While recording, z is 0 instead of the -5 used otherwise.
      s.bitPosition.z = 0.0f;
      if (gOffsetVertices && gToolPathPoints) GenerateTwoToolPathPoints(frameMs);
    }
  }
  RefreshCncSpinners(CncSpinnerSource::BitAndCutter2);
  return moved;
}

void EndPlayback() {
  gCncState.simulationOn = 0;
  gCncState.retracting = 1;
  gCncState.playbackIndex = 0;
}

bool StepPlayback() {
  CncSimulationState& s = gCncState;
  const float S = Top(), r1 = s.cutter1Radius;
  bool moved = false;
  if (s.approaching) {
    s.stepAccumulator += 0.001f;
    s.bitPosition.y -= s.stepAccumulator;
    s.cutter2Position.y = s.bitPosition.y;
    if (s.bitPosition.y <= S + r1 + 0.2f) {
      s.stepAccumulator = 0.0f;
      s.approaching = 0;
      s.bitPosition.y = S + r1 + 0.2f;
      s.cutter2Position.y = S + VerticalBallReach() + 0.2f;
    }
  } else if (gToolPathPoints) {
    // The same clamp to capacity as the export.
    const int end = gToolPathPointCount < gToolPathCapacity ? gToolPathPointCount : gToolPathCapacity;
    if (s.playbackIndex < 0 || s.playbackIndex >= end) {
      // Nothing (left) to play: a shorter path imported after a paused playback.
      EndPlayback();
    } else {
      const ToolPathPoint& p = gToolPathPoints[s.playbackIndex];
      // frameTime is recorded in milliseconds.
      const float t = p.frameTime * 0.001f;
      if (IsTwoToolMode(gCncToolMode)) {
        // In two-tool modes the bit is placed r1 left of the recorded x. Cutter2 follows at the
        // record's own cutterOffset and the current cutter2Depth.
        s.bitPosition = Float3{p.cutter1X - r1, p.cutter1Y, p.cutter1Z};
        s.cutter2Position.y = p.cutter2Y - s.cutter2Depth;
        s.cutter2Position.z = p.cutter2Z;
        s.cutter2Position.x = s.bitPosition.x - p.cutterOffset;
      } else {
        // In single-tool playback x advances by the record's feed times its time; cutter1X is not
        // read.
        s.cutter1Position.x += t * p.feedRate;
        s.cutter1Position.z = p.cutter1Z;
        s.cutter1Position.y = p.cutter1Y;
      }
      TurnWorkpiece(t, p.spindleSpeed);
      moved = true;
      // Every record is played, the last one included.
      if (++s.playbackIndex >= end) EndPlayback();
    }
  }
  RefreshCncSpinners(CncSpinnerSource::BitAndCutter2);
  return moved;
}

void StepRetraction() {
  CncSimulationState& s = gCncState;
  // Retraction rises with the same growing step as the approach and lifts all three positions
  // equally.
  s.stepAccumulator += 0.001f;
  s.cutter1Position.y += s.stepAccumulator;
  s.cutter2Position.y += s.stepAccumulator;
  s.bitPosition.y += s.stepAccumulator;
  // Only the bit's height ends the retraction: 25 above the approach height.
  if (s.bitPosition.y >= Top() + s.cutter1Radius + 0.2f + 25.0f) {
    s.stepAccumulator = 0.0f;
    s.retracting = 0;
  }
  if (s.simulationOn && (s.gcodePlayback || IsTwoToolMode(gCncToolMode)))
    RefreshCncSpinners(CncSpinnerSource::BitAndCutter2);
  else
    RefreshCncSpinners(CncSpinnerSource::Cutter1);
}

// Normals follow the turned and cut mesh; the view's copies follow both. Turning turns the
// vertex normals with the vertices; a cut changes them even in flat drawing, where the
// shaders still light the surface with them.
void RefreshMovedModel(bool cut) {
  // Nothing is refreshed without face normals.
  if (!gVertices || !gTriangles || !gFaceNormals) return;
  ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
  if (gVertexNormals && (!gRenderFlags.flatShading || cut)) AccumulateWeightedVertexNormals();
  RefreshView(ViewRefresh::Positions, gVertexCount);
  if (gVertexNormals) RefreshView(ViewRefresh::VertexNormals, gVertexCount);
  if (gOffsetVertices) RefreshView(ViewRefresh::OffsetSurface, gVertexCount);
}

}  // namespace

bool StepCncSimulation(double nowMs) {
  CncSimulationState& s = gCncState;
  // On the first call the previous clock is set to now, so the first frame lasts 0 ms.
  if (!s.clockStarted) {
    s.previousClock = nowMs;
    s.clockStarted = 1;
  }
  double frameMs = nowMs - s.previousClock;
  // A clock that runs backwards gives a zero-length frame rather than a negative one.
  if (frameMs < 0.0) frameMs = 0.0;
  const bool moved = AdvanceCncSimulation(static_cast<float>(frameMs));
  s.previousClock = nowMs;
  return moved;
}

bool AdvanceCncSimulation(float frameMs) {
  CncSimulationState& s = gCncState;
  const float dt = frameMs * 0.001f;
  bool moved = false;
  if (s.simulationOn) {
    if (s.gcodePlayback)
      moved = StepPlayback();
    else if (IsSingleToolMode(gCncToolMode))
      moved = StepSingleCutter(frameMs, dt);
    else if (IsTwoToolMode(gCncToolMode))
      moved = StepTwoCutters(frameMs, dt);
  }
  // The retraction also runs in the frame that cleared simulationOn.
  if (s.retracting) StepRetraction();
  // The shown cutters cut in the same pass, after they moved (never while drawing).
  const bool cut = s.simulationOn && s.showTools && gCncToolMode != CncToolMode::NoTool && HasTriangleModel() &&
                   CutMeshWithTools() > 0;
  // The refresh happens once, whether the cutters moved, cut, or both.
  if (moved || cut) RefreshMovedModel(cut);
  return moved || cut;
}

void RotateWorkpieceAboutX() {
  // Converts degrees to radians.
  const float a = gCncState.spindleAngleStep / 57.29577951308232f;
  const float c = std::cos(a), s = std::sin(a);
  auto turn = [&](Float3* points) {
    if (!points) return;
    for (int i = 0; i < gVertexCount; ++i) {
      Float3& p = points[i];
      // Rotation about X; x stays. At 90 degrees (y, z) = (1, 0) becomes (0, -1).
      const float y = p.y * c + p.z * s, z = p.z * c - p.y * s;
      p.y = y;
      p.z = z;
    }
  };
  turn(gVertices);
  turn(gOffsetVertices);
  // Normals turn with the same rotation as the points. All three arrays are walked over
  // gVertexCount entries.
  turn(gVertexNormals);
}

ToolPathPoint MakeToolPathPoint(float frameMs) {
  const CncSimulationState& s = gCncState;
  // Value-initialised, so the cutter positions are zero until the caller fills them.
  ToolPathPoint p{};
  p.frameTime = frameMs;
  p.feedRate = s.feedRate;
  p.spindleSpeed = s.spindleSpeed;
  // Radius and depth are always cutter1's, in two-tool modes too.
  p.cutterRadius = s.cutter1Radius;
  p.workpieceLength = s.workpieceLength;
  p.workpieceDiameter = s.workpieceDiameter;
  p.toolAngle = CutterToolAngle();
  p.cutDepth = s.cutter1Depth;
  p.cutterOffset = s.cutterOffset;
  return p;
}

bool AppendToolPathPoint(const ToolPathPoint& point) {
  if (!gToolPathPoints || gToolPathPointCount < 0) return false;
  if (gToolPathPointCount >= gToolPathCapacity) {
    // Clearing recording means the report is printed only once.
    if (gCncState.toolPathRecording) {
      gCncState.toolPathRecording = 0;
      PrintCncReport(55, "   The tool path is full: tool path generation has stopped.", 55);
    }
    return false;
  }
  gToolPathPoints[gToolPathPointCount++] = point;
  return true;
}

void GenerateToolPathPoints(float frameMs) {
  if (!gTriangles || gTriangleCount <= 0 || !gOffsetVertices) return;
  CncSimulationState& s = gCncState;
  const float x = s.cutter1Position.x, z = s.cutter1Position.z;
  // A vertical segment from y 0 to 100 at the cutter's x and z.
  const Float3 a{x, 0.0f, z}, b{x, 100.0f, z};
  // The end mill cuts with its end face, so no radius is added.
  const float reach = gCncToolMode == CncToolMode::EndMill ? 0.0f : s.cutter1Radius;
  bool hit = false;
  float height = 0.0f;
  for (int i = 0; i < gTriangleCount; ++i) {
    const Int3& t = gTriangles[i];
    if (t.v0 < 0 || t.v1 < 0 || t.v2 < 0 || t.v0 >= gVertexCount || t.v1 >= gVertexCount || t.v2 >= gVertexCount)
      continue;
    Float3 point;
    if (IntersectSegmentTriangle(gOffsetVertices[t.v0], gOffsetVertices[t.v1], gOffsetVertices[t.v2], a, b,
                                 &point)) {
      // The last hit in index order decides the height.
      height = s.toolPathHeightOffset + reach + point.y;
      hit = true;
    }
  }
  // Without a hit, neither the height nor the path changes.
  if (!hit) return;
  s.cutter1Position.y = height;
  ToolPathPoint p = MakeToolPathPoint(frameMs);
  p.cutter1X = x;
  p.cutter1Y = height;
  p.cutter1Z = z;
  AppendToolPathPoint(p);
}

void GenerateTwoToolPathPoints(float frameMs) {
  if (!gTriangles || gTriangleCount <= 0 || !gOffsetVertices) return;
  CncSimulationState& s = gCncState;
  const float a = s.bitPosition.x, c = s.bitPosition.z;
  const float r1 = s.cutter1Radius, L = s.workpieceLength, b = VerticalBallReach();
  // These probes reach y 1000, not 100 as in the single-cutter probe.
  const Float3 probe1a{a, 0.0f, c}, probe1b{a, 1000.0f, c};
  const Float3 probe2a{a - s.cutterOffset, 0.0f, c}, probe2b{a - s.cutterOffset, 1000.0f, c};
  bool bitHit = false;
  for (int i = 0; i < gTriangleCount; ++i) {
    const Int3& t = gTriangles[i];
    if (t.v0 < 0 || t.v1 < 0 || t.v2 < 0 || t.v0 >= gVertexCount || t.v1 >= gVertexCount || t.v2 >= gVertexCount)
      continue;
    const Float3 &p0 = gOffsetVertices[t.v0], &p1 = gOffsetVertices[t.v1], &p2 = gOffsetVertices[t.v2];
    Float3 point;
    // Hits on the lower half of the workpiece are not the cutters' business.
    if (IntersectSegmentTriangle(p0, p1, p2, probe1a, probe1b, &point) && point.y > 0.0f) {
      // Past L - r1 the bit keeps its height but the hit still counts.
      if (a <= L - r1) s.bitPosition.y = s.toolPathHeightOffset + r1 + point.y;
      bitHit = true;
    }
    // For the trailing cutter too, the last hit in index order wins.
    if (IntersectSegmentTriangle(p0, p1, p2, probe2a, probe2b, &point) && point.y > 0.0f)
      s.cutter2Position.y = b + point.y + s.toolPathHeightOffset;
  }
  // Only a bit hit records a point; a cutter2 hit alone adds nothing.
  if (!bitHit) return;
  ToolPathPoint p = MakeToolPathPoint(frameMs);
  p.cutter1X = a;
  p.cutter1Y = s.bitPosition.y;
  p.cutter1Z = c;
  p.cutter2X = s.cutter2Position.x;
  p.cutter2Y = s.cutter2Position.y;
  p.cutter2Z = s.cutter2Position.z;
  AppendToolPathPoint(p);
}
