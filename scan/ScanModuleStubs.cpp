// Placeholders until the scanning window, the camera panel and the patch list (with its
// patch transforms) are built.
#include "scan/ScanModule.h"

void ResetRealTimeControls() {}
void CloseCameraModule() {}
void ReleaseReferenceImages() {}
void TransformAllPatches(float, float, float, int, float) {}
