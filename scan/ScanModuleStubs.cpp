// Placeholders until the scanning window, the camera panel and the patch list are built.
#include "scan/ScanModule.h"

void ResetRealTimeControls() {}
void CloseCameraModule() {}
void ReleaseReferenceImages() {}
