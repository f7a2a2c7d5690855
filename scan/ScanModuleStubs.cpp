// Placeholders until the scanning window, the camera panel and the patch list (with its
// patch transforms) are built.
#include "scan/ScanModule.h"

void ResetRealTimeControls() {}
void CloseCameraModule() {}
void ReleaseReferenceImages() {}
void TransformAllPatches(float, float, float, int, float) {}
void ResetCameraPanelAfterStop() {}

#include "scan/PatternSwitching.h"

int LoadedPhaseSteps() { return 0; }
void AllocateSequenceBuffers(int) {}
void AdvancePatternDisplay(int) {}
void CollectSequenceFrame(int&) {}
