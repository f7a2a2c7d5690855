// Names, sizes and settings around the pictures the view saves, records and loads.
#pragma once

#include <string>

// The picture formats of "Save Screenshot", in filter order (".png" first).
extern const char* const kScreenshotExtensions[11];
// The file chooser filter text for them ("png (*.png)\t*.png\n...").
std::string ScreenshotFilter();
// The extension for a filter index (out of range gives ".png").
const char* ScreenshotExtension(int filterIndex);

// Appends the extension only when the name does not already end in it (case-insensitive).
std::string WithExtension(const std::string& name, const std::string& extension);

// A picture can become a texture only when both sides are positive and below the GL limit.
bool TextureSizeFits(int width, int height, int maxTextureSize);

// Generated coordinates per flat face: a face facing x uses (v, w, u), facing y (u, w, v), else (u, v, w).
void FlatSurfaceTexCoord(const float uvw[3], const float faceNormal[3], float out[3]);

// Wallpaper styles of the question box: 0 centre (Yes), 1 stretch (No), 2 tile (Cancel).
struct WallpaperStyleValues {
  const char* wallpaperStyle;
  const char* tileWallpaper;
};
WallpaperStyleValues WallpaperStyleFor(int answer);
