// The user's settings values that the view reads every frame and the options change.
#pragma once

extern float gVertexNormalLength;
extern float gFaceNormalLength;
extern float gDotSize;
extern float gPointSize;
extern float gAxisSize;
extern float gGridSize;
extern float gGridLength;
extern float gAnimationSpeed;
extern float gZoomSpeed;
extern float gSpinSpeed;
extern float gPanSpeed;
extern float gImageToMeshResolution;
extern float gBackgroundColorTop[3];
extern float gBackgroundColorBottom[3];
extern int gStartupWindowSize;  // size code; 100 = the default start-up rule
extern int gTheme;              // 0 "none", 1 "gtk+", 2 "plastic", 3 "gleam"

// The twelve numeric settings back to their defaults (48, 48, 5.5, 1.5, 1, 30.01, 10, 0.2,
// 0.00667, 0.2, 0.001, 20); colours, toggles, theme and start-up size stay.
void ResetNumericSettings();
