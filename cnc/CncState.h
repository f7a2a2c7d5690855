// The CNC machining simulation's shared state: cutter and workpiece parameters, cutter
// positions, the tool mode, run flags, the tool path and the loaded cutting-tool meshes.
// The workpiece turns about X; the cutters stand above it on +Y and travel along +X.
#pragma once

#include "app/model/Model.h"

enum class CncToolMode { NoTool, BallMill, EndMill, AlignedBit, RotatedBit, TwoToolsEndMill, TwoToolsBallMill };

bool IsSingleToolMode(CncToolMode mode);
bool IsTwoToolMode(CncToolMode mode);

struct CncSimulationState {
  float cutter1Radius = 5.0f;
  float cutter1Depth = 2.0f;
  float cutter2Radius = 5.0f;
  float cutter2Depth = 2.0f;
  float toolAngle = -30.0f;  // degrees; only the rotated bit is turned by it
  float cutterOffset = 20.0f;
  float feedRate = 1.0f;      // units per second along +X
  float spindleSpeed = 0.5f;  // workpiece revolutions per second
  float workpieceLength = 150.0f;
  float workpieceDiameter = 50.0f;
  float toolLength = 45.0f;
  Float3 cutter1Position{-10.0f, 0.0f, -5.0f};
  Float3 bitPosition{-10.0f, 0.0f, 0.0f};
  Float3 cutter2Position{0.0f, 0.0f, 0.0f};
  int simulationOn = 0;
  int approaching = 0;
  int retracting = 0;
  float stepAccumulator = 0.0f;
  int stopAfterOneRound = 0;
  int toolPathRecording = 0;
  float toolPathHeightOffset = 0.0f;
  int gcodePlayback = 0;
  int gcodeLoaded = 0;
  int playbackIndex = 0;
  int showTools = 0;
  int toolMeshesLoaded = 0;
  int usesHorizontalBit = 0;
  int usesVerticalCutter = 0;
  float spindleAngleStep = 0.0f;
  double previousClock = 0.0;  // steady-clock milliseconds of the previous idle pass
  int clockStarted = 0;
  Float3 toolBoxCorners[8];
  Float3 toolBoxMax;
  Float3 toolBoxMin;
};

// One tool-path record: fifteen floats, the fifteen numbers of a G-code line.
struct ToolPathPoint {
  float cutter1X, cutter1Y, cutter1Z;
  float cutter2X, cutter2Y, cutter2Z;
  float frameTime;  // milliseconds
  float feedRate;
  float spindleSpeed;
  float cutterRadius;
  float workpieceLength;
  float workpieceDiameter;
  float toolAngle;
  float cutDepth;
  float cutterOffset;
};
static_assert(sizeof(ToolPathPoint) == 60, "ToolPathPoint is the 60-byte G-code record");

// A cutting-tool model read from an OBJ file; drawn over the cutters, never used for cutting.
struct CuttingToolMesh {
  Float3* vertices = nullptr;
  Float3* vertexNormals = nullptr;
  Float3* faceNormals = nullptr;
  Int3* triangles = nullptr;
  int triangleCount = 0;
};

// Records a recording array holds (60 MB).
constexpr int kToolPathCapacity = 1000000;

extern CncSimulationState gCncState;
extern CncToolMode gCncToolMode;
extern ToolPathPoint* gToolPathPoints;
extern int gToolPathPointCount;
// Records allocated in gToolPathPoints: nothing is written or played at or beyond it.
extern int gToolPathCapacity;
extern CuttingToolMesh gHorizontalBitMesh;
extern CuttingToolMesh gVerticalEndMillMesh;

// ResetSystem's share: no tool mode, every run flag off, the tool path and tool meshes freed.
// Parameters and positions stay for the next model; an open module window shows the reset.
void ResetCncState();
// ClearModel's share: the tool path and tool meshes freed; flags and the count stay.
void ClearCncArrays();
// Frees both tool meshes and clears toolMeshesLoaded; safe when nothing is allocated.
void ReleaseCncArrays();
// Frees the tool path (the count is the caller's).
void FreeToolPathArray();

// Workpiece length and diameter from a model's bounding box (its extent along X and Y); the
// dialog's spinners follow.
void FitWorkpieceToBox(const Float3& boxMin, const Float3& boxMax);
// A new model's placement: the workpiece from the box, the cutters just above it; the
// dialog's spinners follow.
void PlaceCuttersForModel(const Float3& boxMin, const Float3& boxMax);

// The view's offset-surface switch, with the check mark of Tools > Simulation > "Show/Hide
// Offset Surface".
void ShowOffsetSurface(bool on);

// The framed report on standard output: two line ends and n hyphens, the message, m
// hyphens and two line ends.
void PrintCncReport(int n, const char* message, int m);

// Which cutter positions the dialog's six position spinners should show.
enum class CncSpinnerSource {
  Cutter1,                 // CL1 from cutter1Position
  BitAndCutter2,           // CL1 from bitPosition, CL2 from cutter2Position
  Cutter1AndCutter2        // CL1 from cutter1Position, CL2 from cutter2Position
};
// Installed by the module dialog while it exists; core code asks through RefreshCncSpinners.
extern void (*gCncSpinnerHook)(CncSpinnerSource source);
void RefreshCncSpinners(CncSpinnerSource source);
// Installed by the module dialog while it exists: every control shows the state again (the
// spinners their fields, the check and radio buttons the flags and the tool mode). Core code
// asks through RefreshCncControls when a model change has reset or refitted the state.
extern void (*gCncControlsHook)();
void RefreshCncControls();
