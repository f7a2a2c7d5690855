// Colour maps and colour adjustments of the colorize tools; they work on plain arrays.
#pragma once

#include "app/model/Model.h"

struct ColorRGB {
  float r, g, b;
};

// Magenta (t <= 0) over blue, cyan, green, yellow to red (t >= 1); not a number gives black.
ColorRGB MapValueToGradientColor(float t);
// Once round the hue circle: red at both ends.
ColorRGBA MapValueToRainbowColor(float t);
ColorRGBA ConvertHSLToRGB(double hue, double saturation, double lightness);
void ConvertXYZToSRGB(double x, double y, double z, double* r, double* g, double* b);

// (p - min) / (max - min); an axis without extent gives 0 rather than a division by zero.
float NormalizedCoordinate(float p, float min, float max);

enum class ColorMap {
  XYZToRGB,       // "Gradient XYZ to RGB"
  MinToMax,       // "Gradient From Min to Max"
  GradientX, GradientY, GradientZ,
  RainbowX, RainbowY, RainbowZ,
};

// Colours every vertex by the map from its place in the box; alpha 1.
void FillColorMap(ColorMap map, const Float3* vertices, int count, Float3 boxMin, Float3 boxMax, ColorRGBA* colors);
// v = t clamped to 0..1 on the axis (0 x, 1 y, 2 z); colour = v * atMax + (1 - v) * atMin.
void FillTwoColorGradient(int axis, const float atMax[3], const float atMin[3], const Float3* vertices, int count,
                          Float3 boxMin, Float3 boxMax, ColorRGBA* colors);
// Every vertex the same colour, alpha 1.
void FillSingleColor(const float rgb[3], int count, ColorRGBA* colors);

// The adjustments change r, g and b (never clamped); alpha is kept.
void ScaleColors(ColorRGBA* colors, int count, float factor);        // contrast
void OffsetColors(ColorRGBA* colors, int count, float offset);       // brightness
void ConvertColorsToGray(ColorRGBA* colors, int count);
void InvertColors(ColorRGBA* colors, int count);
void ApplyColorGamma(ColorRGBA* colors, int count, float gamma);

// colors = snapshot + (dr, dg, db); alpha untouched.
void ApplyColorIntensity(const ColorRGBA* snapshot, ColorRGBA* colors, int count, float dr, float dg, float db);
