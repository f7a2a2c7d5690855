/*
 * Gives each settings value its starting value, the same numbers as the named defaults in
 * SettingsValues.cpp, and holds storage for the ten recent-file paths.
 */
#include "app/Settings.h"

float gVertexNormalLength = 48.0f;
float gFaceNormalLength = 48.0f;
float gDotSize = 5.5f;
float gPointSize = 1.5f;
float gAxisSize = 1.0f;
float gGridSize = 30.01f;
float gGridLength = 10.0f;
float gAnimationSpeed = 0.2f;
float gZoomSpeed = 0.00667f;
float gSpinSpeed = 0.2f;
float gPanSpeed = 0.001f;
float gImageToMeshResolution = 20.0f;
float gBackgroundColorTop[3] = {0.0f, 0.0f, 0.0f};
float gBackgroundColorBottom[3] = {0.45f, 0.5f, 0.9f};
int gStartupWindowSize = 100;
int gTheme = 3;
std::string gRecentFiles[kRecentFileCount];
