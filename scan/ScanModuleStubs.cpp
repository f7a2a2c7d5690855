// Placeholders until the scanning window, the camera panel and the patch list are built.
#include "scan/ScanModule.h"

void ResetRealTimeControls() {}
void CloseCameraModule() {}
void ReleaseReferenceImages() {}
void ResetCameraPanelAfterStop() {}

#include "scan/PatternSwitching.h"

int LoadedPhaseSteps() { return 0; }
void AllocateSequenceBuffers(int) {}
void AdvancePatternDisplay(int) {}
void CollectSequenceFrame(int&) {}
