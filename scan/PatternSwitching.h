// What the capture needs of the live pattern switching (the pattern window and the
// sequence collection), kept apart from the rest of LiveScanning.h, which defines it.
#pragma once

// The loaded phase-step count: 3, 4, 5 or 7, or 0 when no patterns are loaded.
int LoadedPhaseSteps();
// GUI thread, at a camera start while switching is on: sequence frames of the ROI size.
void AllocateSequenceBuffers(int n);
// Capture thread, before each frame is queried (not for a video file).
void AdvancePatternDisplay(int frameCount);
// Capture thread, after the frame is processed (not in 3D-display mode); may restart
// or advance frameCount.
void CollectSequenceFrame(int& frameCount);
