// The scanning subsystem's plain globals: the module's flags, read by the view, the
// capture and the scan commands; the scan grid; the conversion and unwrapping settings.
// GUI thread only.
#pragma once

#include "app/model/Model.h"

struct ScanState {
  int renderingOn = 0;
  int convertWithoutReference = 0;
  int convertWithReference = 0;
  int convertOnIdle = 0;
  int alignPatches = 0;
  int collimatingSetup = 0;
  int virtualScannerRunning = 0;
  int scanCloudDisplayed = 0;
  int meshFilter = 0;
  int multiPatchMode = 0;
  int patternSwitching = 0;
};

extern ScanState gScanState;
// Real-time surface scanning holds the model: mesh commands refuse to run.
extern int gSurfaceScanning;
extern int gPointCloudRendering;
// ResetSystem's share: the conversion and scanning flags off, the collimating flag as the
// setup choice says, the scan grid freed.
void ResetScanState();
// Ends the offline conversion (convertOnIdle off): closing the scanning window and opening a
// file do. "Start Point Cloud Rendering" resets the system too, so ResetScanState keeps it.
void EndOfflineConversion();

// What mesh commands say while gSurfaceScanning is set.
constexpr const char* kStopScanningFirstText =
    "Stop scanning first by pressing 'OFF Scanning' button OR go to Menu->3D Scanning->Triangulate Scanned "
    "PointCloud.";

// ---- the scan grid --------------------------------------------------------------------

extern Float3* gScanVertices;        // gScanPointCapacity entries
extern ColorRGBA* gScanColors;       // gScanPointCapacity entries
extern Int3* gScanTriangles;         // gScanTriangleCapacity entries
extern long long gScanPointCapacity;
extern long long gScanTriangleCapacity;
extern int gScanVertexCount;
extern int gScanTriangleCount;
// Row table of gScanIndexGridRows rows of gScanIndexGridColumns ints, not initialised:
// only entries of pixels that made a point mean anything.
extern int** gScanIndexGrid;
extern int gScanIndexGridRows;
extern int gScanIndexGridColumns;
// Size of the scan images and phase maps, set by every scan source (40000 x 40000 at start).
extern int gScanImageWidth;
extern int gScanImageHeight;
// Pixel step of the grid ("Render"), 1 at start.
extern int gRenderStep;

// ---- conversion and unwrapping settings -------------------------------------------------

// One-hot choice "Phase-to-Coordinates Conv. Algorithms"; setup 2 at start.
struct SetupType {
  int setup1 = 0;
  int setup2 = 1;
  int setup3 = 0;
  int setup4 = 0;
  int setup5 = 0;
};
extern SetupType gSetupType;
// One-hot choice "Phase Unwrapping Algorithm"; "Quality-G" at start. Kept when the
// scanning window closes.
struct UnwrapAlgorithm {
  int qualityGuided = 1;
  int floodFill = 0;
  int multiLevel = 0;
  int linear = 0;
};
extern UnwrapAlgorithm gUnwrapAlgorithm;
// Fringe orientation of the conversion without reference: 1 vertical (start), 0 horizontal.
extern int gVerticalFringes;
// The "Residue" threshold (0 .. 1, start 0.1): a horizontal wrapped step larger than it
// discards both pixels. Read at every unwrapping.
extern float gResidueThreshold;
