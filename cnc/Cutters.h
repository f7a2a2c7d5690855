// The CNC cutters: their settings and the start placement a new model gets.
#pragma once

// The CNC cutters' start placement that PrepareNewModel derives from the bounding box.
struct CutterSettings {
  float c1Radius = 5.0f, c1CutDepth = 2.0f;
  float c2Radius = 5.0f, c2CutDepth = 2.0f;
  float cutterOffset = 20.0f;
  bool bitTool = false;  // "Aligned Bit", "Rotated Bit" and both two-tool modes
  bool mill = false;     // "Ball Mill", "End Mill" and both two-tool modes
};
struct CutterPlacement {
  float workpieceLength = 150.0f, workpieceDiameter = 50.0f;
  float cl1[3] = {-10.0f, 0.0f, -5.0f};
  float cl2[3] = {0.0f, 0.0f, 0.0f};
  float cutter[3] = {-10.0f, 0.0f, -5.0f};
};
// Places the cutters for a model of the given box; previous supplies CL1-Z when no
// tool mode decides it.
CutterPlacement PlaceCutters(const float boxMin[3], const float boxMax[3], const CutterSettings& settings,
                             const CutterPlacement& previous);
// What the CNC simulation reads: its settings and the last placement.
extern CutterSettings gCutterSettings;
extern CutterPlacement gCutterPlacement;
