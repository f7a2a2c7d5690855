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
// After StopCamera: the panel's "ON", "Lines" and "Record Video" off, "ON" and "FPS"
// inactive, the pattern window destroyed and the switching controls inactive.
void ResetCameraPanelAfterStop();
