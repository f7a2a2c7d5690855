// Services of the scanning window and the camera panel that the scan grid's commands call.
#pragma once

// Puts "Enable RTS" and the real-time controls back to their idle state.
void ResetRealTimeControls();
// Stops the camera and closes its panel.
void CloseCameraModule();
// Releases the reference set's maps (PhaseMaps.cpp).
void ReleaseReferenceImages();
// After StopCamera: the panel's "ON", "Lines" and "Record Video" off, "ON" and "FPS"
// inactive, the pattern window destroyed and the switching controls inactive.
void ResetCameraPanelAfterStop();
