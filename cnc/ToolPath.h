// Tool-path records of the CNC simulation and the cutters' placement on a new model.
#pragma once

// One tool-path record: the unit of the G-code files (60 bytes).
struct ToolPathPoint {
  float cutter1X, cutter1Y, cutter1Z;
  float cutter2X, cutter2Y, cutter2Z;
  float frameTimeMs;
  float feedRate;
  float spindleSpeed;  // revolutions per second
  float cutterRadius;
  float workpieceLength;
  float workpieceDiameter;
  float toolAngle;
  float cutDepth;
  float cutterOffset;
};
static_assert(sizeof(ToolPathPoint) == 60, "ToolPathPoint is the 60-byte G-code record");

constexpr int kToolPathCapacity = 1000000;
extern ToolPathPoint* gToolPathPoints;
extern int gToolPathPointCount;
// Frees the tool path (ResetSystem and ClearModel).
void FreeToolPath();
