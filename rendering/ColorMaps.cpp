/*
 * Turns vertex positions into per-vertex colours and adjusts colour arrays in place. FillColorMap
 * places each vertex in the box per axis through NormalizedCoordinate, then hands one of those
 * values, or all three, to the gradient, the rainbow (through ConvertHSLToRGB), the sRGB
 * conversion or a direct channel copy. FillTwoColorGradient blends two given colours along one
 * axis. The functions that take arrays write nothing when an array pointer is null, and the
 * adjustments change only r, g and b.
 */
#include "rendering/ColorMaps.h"

#include <algorithm>
#include <cmath>

namespace {

float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

float AxisValue(const Float3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

}  // namespace

// Piecewise linear in t, one channel moving per band; for t = 0.25, green = (0.25 - 0.075) /
// 0.36944443 ≈ 0.47, giving (0, 0.47, 1).
ColorRGB MapValueToGradientColor(float t) {
  if (std::isnan(t)) return {0.0f, 0.0f, 0.0f};
  ColorRGB c{};
  if (t <= 0.0f) {
    c = {1.0f, 0.0f, 1.0f};
  } else if (t <= 0.075f) {
    c = {(0.075f - t) / 0.075f, 0.0f, 1.0f};
  } else if (t <= 0.44444445f) {
    c = {0.0f, (t - 0.075f) / 0.36944443f, 1.0f};
  } else if (t <= 0.71428573f) {
    // The negative divisor makes blue fall from 1 at the band's lower edge to 0 at its upper edge.
    c = {0.0f, 1.0f, (t - 0.71428573f) / -0.26984128f};
  } else if (t <= 0.85714287f) {
    c = {(t - 0.71428573f) / 0.14285713f, 1.0f, 0.0f};
  } else if (t < 1.0f) {
    c = {1.0f, (t - 1.0f) / -0.14285713f, 0.0f};
  } else {
    c = {1.0f, 0.0f, 0.0f};
  }
  return {Clamp01(c.r), Clamp01(c.g), Clamp01(c.b)};
}

// v is the largest channel and m the smallest; vsf reduces to (v - m) * f, so the middle channel
// moves linearly across each sextant. For hue 0.5, s 1 and l 0.5, v = 1 and m = 0, and sextant 3
// with f = 0 gives cyan (0, 1, 1).
ColorRGBA ConvertHSLToRGB(double hue, double s, double l) {
  const double v = l <= 0.5 ? l * (1.0 + s) : l + s - l * s;
  const float grey = static_cast<float>(l);
  if (v <= 0.0) return {grey, grey, grey, 1.0f};
  const double m = 2.0 * l - v;
  // Hue 1 wraps to 0 so both ends of the circle give red rather than the grey of the default case.
  if (hue >= 1.0) hue = 0.0;
  const double h6 = hue * 6.0;
  const int sextant = static_cast<int>(h6);
  const double f = h6 - sextant;
  const double vsf = v * ((v - m) / v) * f;
  const double mid1 = m + vsf, mid2 = v - vsf;
  double r, g, b;
  switch (sextant) {
    case 0: r = v; g = mid1; b = m; break;
    case 1: r = mid2; g = v; b = m; break;
    case 2: r = m; g = v; b = mid1; break;
    case 3: r = m; g = mid2; b = v; break;
    case 4: r = mid1; g = m; b = v; break;
    case 5: r = v; g = m; b = mid2; break;
    // Reached for a hue at or below -1/6, whose truncated sextant is negative.
    default: return {grey, grey, grey, 1.0f};
  }
  return {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), 1.0f};
}

// Saturation comes out as 1 and lightness as 0.5, so only the hue 1 - t varies; t = 0.5 gives hue
// 0.5, cyan.
ColorRGBA MapValueToRainbowColor(float t) {
  t = Clamp01(t);
  return ConvertHSLToRGB(1.0f - t, (1.0f - t) + t, 0.5f * (1.0f - t) + 0.5f * t);
}

// Linear matrix, then the sRGB transfer curve; negative values take the linear branch and stay
// negative until they are set to 0.
void ConvertXYZToSRGB(double x, double y, double z, double* r, double* g, double* b) {
  double c[3] = {3.2406 * x - 1.5372 * y - 0.4986 * z, -0.9689 * x + 1.8758 * y + 0.0415 * z,
                 0.0557 * x - 0.2040 * y + 1.0570 * z};
  for (double& v : c) v = v > 0.0031308 ? 1.055 * std::pow(v, 1.0 / 2.4) - 0.055 : 12.92 * v;
  const double top = std::max({c[0], c[1], c[2]});
  for (double& v : c) {
    // When the brightest channel exceeds 1, all three are divided by it, which keeps their ratios.
    if (top > 1.0) v /= top;
    if (v < 0.0) v = 0.0;
  }
  *r = c[0];
  *g = c[1];
  *b = c[2];
}

float NormalizedCoordinate(float p, float min, float max) {
  const float extent = max - min;
  // The negated comparison catches a zero extent, and isfinite catches an infinite or NaN one.
  // Otherwise p = 5 in 0..10 gives 0.5.
  if (!(extent != 0.0f) || !std::isfinite(extent)) return 0.0f;
  return (p - min) / extent;
}

void FillColorMap(ColorMap map, const Float3* vertices, int count, Float3 lo, Float3 hi, ColorRGBA* colors) {
  if (!vertices || !colors) return;
  for (int i = 0; i < count; ++i) {
    const Float3& p = vertices[i];
    // Not clamped: vertices outside the box give values outside 0..1, which MinToMax copies as
    // they are.
    const float tx = NormalizedCoordinate(p.x, lo.x, hi.x);
    const float ty = NormalizedCoordinate(p.y, lo.y, hi.y);
    const float tz = NormalizedCoordinate(p.z, lo.z, hi.z);
    ColorRGBA out{0.0f, 0.0f, 0.0f, 1.0f};
    auto gradient = [&](float t) {
      const ColorRGB c = MapValueToGradientColor(t);
      out = {c.r, c.g, c.b, 1.0f};
    };
    switch (map) {
      case ColorMap::XYZToRGB: {
        double r, g, b;
        ConvertXYZToSRGB(tx, ty, tz, &r, &g, &b);
        // The converter's red and green are exchanged on purpose: it reads better on scans.
        out = {static_cast<float>(g), static_cast<float>(r), static_cast<float>(b), 1.0f};
        break;
      }
      case ColorMap::MinToMax: out = {ty, tx, tz, 1.0f}; break;
      case ColorMap::GradientX: gradient(tx); break;
      case ColorMap::GradientY: gradient(ty); break;
      case ColorMap::GradientZ: gradient(tz); break;
      case ColorMap::RainbowX: out = MapValueToRainbowColor(tx); break;
      case ColorMap::RainbowY: out = MapValueToRainbowColor(ty); break;
      case ColorMap::RainbowZ: out = MapValueToRainbowColor(tz); break;
    }
    out.a = 1.0f;
    colors[i] = out;
  }
}

void FillTwoColorGradient(int axis, const float atMax[3], const float atMin[3], const Float3* vertices, int count,
                          Float3 lo, Float3 hi, ColorRGBA* colors) {
  if (!vertices || !colors) return;
  for (int i = 0; i < count; ++i) {
    // Clamped, so for v = 0.25 the colour is 25% atMax and 75% atMin, and points beyond the box
    // take the end colours.
    const float v = Clamp01(NormalizedCoordinate(AxisValue(vertices[i], axis), AxisValue(lo, axis), AxisValue(hi, axis)));
    colors[i] = {v * atMax[0] + (1.0f - v) * atMin[0], v * atMax[1] + (1.0f - v) * atMin[1],
                 v * atMax[2] + (1.0f - v) * atMin[2], 1.0f};
  }
}

void FillSingleColor(const float rgb[3], int count, ColorRGBA* colors) {
  if (!colors) return;
  for (int i = 0; i < count; ++i) colors[i] = {rgb[0], rgb[1], rgb[2], 1.0f};
}

void ScaleColors(ColorRGBA* c, int count, float factor) {
  for (int i = 0; c && i < count; ++i) {
    c[i].r *= factor;
    c[i].g *= factor;
    c[i].b *= factor;
  }
}

void OffsetColors(ColorRGBA* c, int count, float offset) {
  for (int i = 0; c && i < count; ++i) {
    c[i].r += offset;
    c[i].g += offset;
    c[i].b += offset;
  }
}

void ConvertColorsToGray(ColorRGBA* c, int count) {
  for (int i = 0; c && i < count; ++i) {
    // Rec. 709 luminance weights.
    const float y = 0.2126f * c[i].r + 0.7152f * c[i].g + 0.0722f * c[i].b;
    c[i].r = c[i].g = c[i].b = y;
  }
}

void InvertColors(ColorRGBA* c, int count) {
  for (int i = 0; c && i < count; ++i) {
    c[i].r = 1.0f - c[i].r;
    c[i].g = 1.0f - c[i].g;
    c[i].b = 1.0f - c[i].b;
  }
}

void ApplyColorGamma(ColorRGBA* c, int count, float gamma) {
  const float e = 1.0f / gamma;  // gamma 0 gives +inf: components below 1 go to 0
  for (int i = 0; c && i < count; ++i) {
    c[i].r = std::pow(c[i].r, e);
    c[i].g = std::pow(c[i].g, e);
    c[i].b = std::pow(c[i].b, e);
  }
}

// Each call starts from the snapshot rather than from c, so repeated calls with new deltas replace
// the earlier shift instead of adding to it.
void ApplyColorIntensity(const ColorRGBA* snapshot, ColorRGBA* c, int count, float dr, float dg, float db) {
  if (!snapshot || !c) return;
  for (int i = 0; i < count; ++i) {
    c[i].r = snapshot[i].r + dr;
    c[i].g = snapshot[i].g + dg;
    c[i].b = snapshot[i].b + db;
  }
}
