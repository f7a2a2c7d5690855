/*
 * Turns the CNC dialog's actions into changes of the shared gCncState, the current tool mode and
 * the tool-path record array, leaving every widget to the caller. Tool selection and parameter
 * reset place the cutters from the workpiece radius, and starting a simulation seeds positions
 * from a given point or from the first imported record. Starting a recording replaces the record
 * array. Tool selection, parameter reset and recording start all zero gToolPathPointCount, so a
 * recorded path starts again after any of them.
 */
#include "cnc/CncControls.h"

#include "app/seam/UserInterface.h"

const char* const kToolPathMemoryText =
    "Your computer memory is not enough for G-codes. Tool path generation stays off.";

void SelectCncToolMode(CncToolMode mode) {
  CncSimulationState& s = gCncState;
  // For example, diameter 50, radius 5 and depth 2 give S = 25 and bitHeight = 25 + 5 - 2 + 20 =
  // 48.
  const float S = s.workpieceDiameter * 0.5f;
  const float bitHeight = S + s.cutter1Radius - s.cutter1Depth + 20.0f;
  gCncToolMode = mode;
  switch (mode) {
    case CncToolMode::BallMill:
    case CncToolMode::EndMill:
      // Single vertical tools use cutter 1 at z 0. The bit modes also move cutter 1 but place it
      // at z -5.
      s.usesHorizontalBit = 0;
      s.usesVerticalCutter = 1;
      s.cutter1Position.y = bitHeight;
      s.cutter1Position.z = 0.0f;
      break;
    case CncToolMode::AlignedBit:
    case CncToolMode::RotatedBit:
      s.usesHorizontalBit = 1;
      s.usesVerticalCutter = 0;
      s.cutter1Position.y = bitHeight;
      s.cutter1Position.z = -5.0f;
      break;
    case CncToolMode::TwoToolsEndMill:
    case CncToolMode::TwoToolsBallMill:
      // Two-tool modes lift the bit with cutter 1's radius and depth, and cutter 2 with its own.
      s.usesHorizontalBit = 1;
      s.usesVerticalCutter = 1;
      s.bitPosition.y = bitHeight;
      s.bitPosition.z = -5.0f;
      s.cutter2Position.y = S + s.cutter2Radius - s.cutter2Depth + 20.0f;
      s.cutter2Position.z = 0.0f;
      break;
    // NoTool keeps the flags and positions as they were, but the count below is still cleared.
    case CncToolMode::NoTool:
      break;
  }
  gToolPathPointCount = 0;
}

void StartCncSimulation(const Float3& cl1) {
  CncSimulationState& s = gCncState;
  s.simulationOn = 1;
  s.cutter1Position = cl1;
  s.bitPosition.x = s.cutter1Position.x;
  s.approaching = 1;
  // Positions come from the first record only when a path is loaded and an array exists. Cutter 2
  // then trails cutter 1 by cutterOffset in x.
  if (s.gcodeLoaded && gToolPathPoints && gToolPathCapacity > 0) {
    const ToolPathPoint& first = gToolPathPoints[0];
    s.cutter1Position.x = first.cutter1X;
    s.bitPosition.x = first.cutter1X;
    s.cutter2Position.x = first.cutter1X - s.cutterOffset;
    s.bitPosition.z = first.cutter1Z;
  }
  PrintCncReport(37, "   Simulation has been turned on.", 37);
}

void StopCncSimulation() {
  gCncState.simulationOn = 0;
  PrintCncReport(34, "   Simulation has been stopped.", 34);
}

void ResetCncParameters() {
  CncSimulationState& s = gCncState;
  s.cutter1Radius = 5.0f;
  s.cutter1Depth = 2.0f;
  s.feedRate = 1.0f;
  s.spindleSpeed = 0.5f;
  s.toolAngle = -30.0f;
  s.cutter2Radius = 5.0f;
  s.cutter2Depth = 2.0f;
  const float S = s.workpieceDiameter * 0.5f;
  float z = s.cutter1Position.z;
  // When both flags are set, the vertical cutter's z of 0 wins because it is assigned last.
  if (s.usesHorizontalBit) z = -5.0f;
  if (s.usesVerticalCutter) z = 0.0f;
  s.cutter1Position = Float3{-10.0f, S + 3.0f, z};
  gToolPathPointCount = 0;
  s.bitPosition = Float3{-10.0f, S + s.cutter1Radius - s.cutter1Depth + 20.0f, -5.0f};
  s.cutter2Position = Float3{-10.0f - s.cutterOffset, S + s.cutter2Radius - s.cutter2Depth + 20.0f, 0.0f};
}

bool StartToolPathRecording() {
  // A fresh array starts a fresh path: the count goes with the records it counted.
  FreeToolPathArray();
  gToolPathPointCount = 0;
  // The count was already zeroed and the old array freed, so a failed allocation leaves no records
  // and recording off.
  gToolPathPoints = NewModelArray<ToolPathPoint>(kToolPathCapacity);
  if (!gToolPathPoints) {
    gCncState.toolPathRecording = 0;
    ShowMessageBox(kToolPathMemoryText, "Error", MessageIcon::Error);
    return false;
  }
  gToolPathCapacity = kToolPathCapacity;
  gCncState.toolPathRecording = 1;
  PrintCncReport(38, "   Tool path generation is Enabled.", 38);
  return true;
}

void StopToolPathRecording() {
  gCncState.toolPathRecording = 0;
  PrintCncReport(39, "   Tool path generation is disabled.", 38);
}

void SetGCodePlayback(bool on) {
  // Ignored until a G-code file has been loaded. Unchecking likewise changes nothing then.
  if (gCncState.gcodeLoaded) gCncState.gcodePlayback = on ? 1 : 0;
}
