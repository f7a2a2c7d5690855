// The settings values as a test found them, put back when the guard ends: the twelve numeric
// ones, the background colours and the start-up size. A settings file loaded and the options
// dialog change them.
#pragma once

#include <algorithm>
#include <array>
#include <iterator>

#include "app/SettingsValues.h"

class SettingsKept {
 public:
  SettingsKept()
      : numbers_{gVertexNormalLength, gFaceNormalLength, gDotSize,  gPointSize, gAxisSize,   gGridSize,
                 gGridLength,         gAnimationSpeed,   gZoomSpeed, gSpinSpeed, gPanSpeed, gImageToMeshResolution},
        startupWindowSize_(gStartupWindowSize) {
    std::copy(std::begin(gBackgroundColorTop), std::end(gBackgroundColorTop), top_.begin());
    std::copy(std::begin(gBackgroundColorBottom), std::end(gBackgroundColorBottom), bottom_.begin());
  }
  ~SettingsKept() {
    float* values[] = {&gVertexNormalLength, &gFaceNormalLength, &gDotSize,  &gPointSize, &gAxisSize,
                       &gGridSize,           &gGridLength,       &gAnimationSpeed, &gZoomSpeed, &gSpinSpeed,
                       &gPanSpeed,           &gImageToMeshResolution};
    for (size_t i = 0; i < numbers_.size(); ++i) *values[i] = numbers_[i];
    std::copy(top_.begin(), top_.end(), gBackgroundColorTop);
    std::copy(bottom_.begin(), bottom_.end(), gBackgroundColorBottom);
    gStartupWindowSize = startupWindowSize_;
  }
  SettingsKept(const SettingsKept&) = delete;
  SettingsKept& operator=(const SettingsKept&) = delete;

 private:
  std::array<float, 12> numbers_;
  std::array<float, 3> top_{}, bottom_{};
  int startupWindowSize_;
};
