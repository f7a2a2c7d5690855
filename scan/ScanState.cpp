#include "scan/ScanState.h"

ScanState gScanState;
int gSurfaceScanning = 0;
int gPointCloudRendering = 0;
