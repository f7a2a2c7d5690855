#include "scan/ScanState.h"

#include "scan/ScanGrid.h"

ScanState gScanState;
int gSurfaceScanning = 0;
int gPointCloudRendering = 0;

Float3* gScanVertices = nullptr;
ColorRGBA* gScanColors = nullptr;
Int3* gScanTriangles = nullptr;
long long gScanPointCapacity = 0;
long long gScanTriangleCapacity = 0;
int gScanVertexCount = 0;
int gScanTriangleCount = 0;
int** gScanIndexGrid = nullptr;
int gScanIndexGridRows = 0;
int gScanIndexGridColumns = 0;
int gScanImageWidth = 40000;
int gScanImageHeight = 40000;
int gRenderStep = 1;

SetupType gSetupType;
UnwrapAlgorithm gUnwrapAlgorithm;
int gVerticalFringes = 1;
float gResidueThreshold = 0.1f;

void EndOfflineConversion() { gScanState.convertOnIdle = 0; }

void ResetScanState() {
  gScanState.convertWithoutReference = 0;
  gScanState.convertWithReference = 0;
  // The setup and unwrapping choices are the user's and stay: starting a scan resets
  // through here. The collimating flag follows the setup kept (closing a window puts the
  // setup back to 2 but may leave the flag).
  gScanState.collimatingSetup = gSetupType.setup4 || gSetupType.setup5 ? 1 : 0;
  gVerticalFringes = 1;
  gSurfaceScanning = 0;
  gPointCloudRendering = 0;
  FreeScanGridArrays();
}
