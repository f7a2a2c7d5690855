/*
 * Holds the CNC simulation's globals and the routines that reset, free and refit them.
 * ResetCncState clears the tool mode and run flags, frees the tool path and both tool meshes, then
 * refreshes the controls. ClearCncArrays only frees. FitWorkpieceToBox and PlaceCuttersForModel
 * derive the workpiece size and cutter positions from a bounding box. The dialog reaches them
 * through two hook pointers; while no hook is installed, every refresh call does nothing.
 */
#include "cnc/CncState.h"

#include <cstdio>
#include <string>

#include "app/model/RenderFlags.h"
#include "app/seam/UserInterface.h"

CncSimulationState gCncState;
CncToolMode gCncToolMode = CncToolMode::NoTool;
ToolPathPoint* gToolPathPoints = nullptr;
int gToolPathPointCount = 0;
int gToolPathCapacity = 0;
CuttingToolMesh gHorizontalBitMesh;
CuttingToolMesh gVerticalEndMillMesh;
void (*gCncSpinnerHook)(CncSpinnerSource source) = nullptr;
void (*gCncControlsHook)() = nullptr;

bool IsSingleToolMode(CncToolMode mode) {
  return mode == CncToolMode::BallMill || mode == CncToolMode::EndMill || mode == CncToolMode::AlignedBit ||
         mode == CncToolMode::RotatedBit;
}

bool IsTwoToolMode(CncToolMode mode) {
  return mode == CncToolMode::TwoToolsEndMill || mode == CncToolMode::TwoToolsBallMill;
}

namespace {

// Puts triangleCount back to 0 so that a later draw finds no triangles to walk.
void ReleaseToolMesh(CuttingToolMesh& mesh) {
  DeleteModelArray(mesh.vertices);
  DeleteModelArray(mesh.vertexNormals);
  DeleteModelArray(mesh.faceNormals);
  DeleteModelArray(mesh.triangles);
  mesh.triangleCount = 0;
}

}  // namespace

// Leaves gToolPathPointCount alone: ResetCncState zeroes it afterwards, while ClearCncArrays keeps
// it.
void FreeToolPathArray() {
  DeleteModelArray(gToolPathPoints);
  gToolPathCapacity = 0;
}

void ReleaseCncArrays() {
  ReleaseToolMesh(gHorizontalBitMesh);
  ReleaseToolMesh(gVerticalEndMillMesh);
  gCncState.toolMeshesLoaded = 0;
}

void ResetCncState() {
  CncSimulationState& s = gCncState;
  gCncToolMode = CncToolMode::NoTool;
  s.simulationOn = 0;
  s.approaching = 0;
  s.retracting = 0;
  s.stopAfterOneRound = 0;
  s.toolPathRecording = 0;
  s.gcodePlayback = 0;
  s.gcodeLoaded = 0;
  s.showTools = 0;
  gRenderFlags.showOffsetSurface = 0;
  FreeToolPathArray();
  // Zeroed after the free because FreeToolPathArray leaves the count and the capacity is now 0.
  gToolPathPointCount = 0;
  ReleaseCncArrays();
  // Ticks left standing would promise a run that is no longer there.
  RefreshCncControls();
}

void ClearCncArrays() {
  FreeToolPathArray();
  ReleaseCncArrays();
}

void FitWorkpieceToBox(const Float3& boxMin, const Float3& boxMax) {
  // The extent, not |max| + |min|: a box that does not hold the origin is no longer.
  gCncState.workpieceLength = boxMax.x - boxMin.x;
  // Example: a box with y from -25 to 25 gives a diameter of 50.
  gCncState.workpieceDiameter = boxMax.y - boxMin.y;
  // Every control copies the spinners back: they must hold the new workpiece.
  RefreshCncControls();
}

void PlaceCuttersForModel(const Float3& boxMin, const Float3& boxMax) {
  CncSimulationState& s = gCncState;
  FitWorkpieceToBox(boxMin, boxMax);
  // Example: a diameter of 50 gives top 25; with radius 5 and depth 2, cutter1 sits at y = 28.
  const float top = s.workpieceDiameter * 0.5f;
  s.cutter1Position.x = -10.0f;
  s.cutter1Position.y = top + s.cutter1Radius - s.cutter1Depth;
  // The last tool mode decides, even after a reset has cleared the mode itself.
  if (s.usesHorizontalBit) s.cutter1Position.z = -5.0f;
  // If both flags are set, this later assignment wins and z is 0. If neither is set, z keeps its
  // previous value.
  if (s.usesVerticalCutter) s.cutter1Position.z = 0.0f;
  s.bitPosition = Float3{-10.0f, s.cutter1Position.y, -5.0f};
  // With the default cutterOffset of 20, cutter 2 starts at x = -30, behind cutter 1 along the
  // feed direction.
  s.cutter2Position = Float3{-10.0f - s.cutterOffset, top + s.cutter2Radius - s.cutter2Depth, 0.0f};
  RefreshCncSpinners(CncSpinnerSource::Cutter1AndCutter2);
}

void ShowOffsetSurface(bool on) {
  gRenderFlags.showOffsetSurface = on ? 1 : 0;
  SetMenuCheck("Tools/Simulation/Show/Hide Offset Surface", on);
}

void PrintCncReport(int n, const char* message, int m) {
  // Example: n = 3 prints a rule of three hyphens above the message.
  std::printf("\n\n%s\n%s\n%s\n\n\n", std::string(n, '-').c_str(), message, std::string(m, '-').c_str());
  std::fflush(stdout);
}

void RefreshCncSpinners(CncSpinnerSource source) {
  // Without the dialog the hook is null, so core code may call this at any time.
  if (gCncSpinnerHook) gCncSpinnerHook(source);
}

void RefreshCncControls() {
  if (gCncControlsHook) gCncControlsHook();
}
