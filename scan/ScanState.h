// The scanning module's plain flags, read by the view, the capture and the scan commands.
#pragma once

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

// What mesh commands say while gSurfaceScanning is set.
constexpr const char* kStopScanningFirstText =
    "Stop scanning first by pressing 'OFF Scanning' button OR go to Menu->3D Scanning->Triangulate Scanned "
    "PointCloud.";
