// Services of the scanning window, the camera panel and the patch list that the scan
// grid's commands call. Their bodies come with those commands; until then
// ScanModuleStubs.cpp stands in.
#pragma once

// Puts "Enable RTS" and the real-time controls back to their idle state.
void ResetRealTimeControls();
// Stops the camera and closes its panel.
void CloseCameraModule();
// Releases the captured reference frames.
void ReleaseReferenceImages();
