// The user's settings kept in settings.ini, and the ten recent files.
#pragma once

#include <string>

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

constexpr int kRecentFileCount = 10;
extern std::string gRecentFiles[kRecentFileCount];
