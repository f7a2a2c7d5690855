/*
 * Holds the settings values that the view and the options read and write, each of the twelve
 * numeric ones starting from a named default. ResetNumericSettings writes those same constants
 * back, so a reset gives exactly the start-up values; settings.ini, read later, may overwrite any
 * of them.
 */
#include "app/SettingsValues.h"

namespace {

// One constant per numeric setting serves both the initial value and the reset; each lies within
// the range settings.ini accepts, as zoom speed 0.00667 within 0 to 1.
constexpr float kDefaultVertexNormalLength = 48.0f;
constexpr float kDefaultFaceNormalLength = 48.0f;
constexpr float kDefaultDotSize = 5.5f;
constexpr float kDefaultPointSize = 1.5f;
constexpr float kDefaultAxisSize = 1.0f;
constexpr float kDefaultGridSize = 30.01f;
constexpr float kDefaultGridLength = 10.0f;
constexpr float kDefaultAnimationSpeed = 0.2f;
constexpr float kDefaultZoomSpeed = 0.00667f;
constexpr float kDefaultSpinSpeed = 0.2f;
constexpr float kDefaultPanSpeed = 0.001f;
constexpr float kDefaultImageToMeshResolution = 20.0f;

}  // namespace

float gVertexNormalLength = kDefaultVertexNormalLength;
float gFaceNormalLength = kDefaultFaceNormalLength;
float gDotSize = kDefaultDotSize;
float gPointSize = kDefaultPointSize;
float gAxisSize = kDefaultAxisSize;
float gGridSize = kDefaultGridSize;
float gGridLength = kDefaultGridLength;
float gAnimationSpeed = kDefaultAnimationSpeed;
float gZoomSpeed = kDefaultZoomSpeed;
float gSpinSpeed = kDefaultSpinSpeed;
float gPanSpeed = kDefaultPanSpeed;
float gImageToMeshResolution = kDefaultImageToMeshResolution;
// These four have no named default, so ResetNumericSettings leaves them as they were loaded.
float gBackgroundColorTop[3] = {0.0f, 0.0f, 0.0f};
float gBackgroundColorBottom[3] = {0.45f, 0.5f, 0.9f};
int gStartupWindowSize = 100;
int gTheme = 3;

void ResetNumericSettings() {
  gVertexNormalLength = kDefaultVertexNormalLength;
  gFaceNormalLength = kDefaultFaceNormalLength;
  gDotSize = kDefaultDotSize;
  gPointSize = kDefaultPointSize;
  gAxisSize = kDefaultAxisSize;
  gGridSize = kDefaultGridSize;
  gGridLength = kDefaultGridLength;
  gAnimationSpeed = kDefaultAnimationSpeed;
  gZoomSpeed = kDefaultZoomSpeed;
  gSpinSpeed = kDefaultSpinSpeed;
  gPanSpeed = kDefaultPanSpeed;
  gImageToMeshResolution = kDefaultImageToMeshResolution;
}
