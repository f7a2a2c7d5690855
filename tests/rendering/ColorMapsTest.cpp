/*
 * Checks the colour-mapping functions: a scalar gradient that runs from magenta at 0 to red at 1,
 * a hue-wheel rainbow, two colour-space conversions, per-vertex fills that normalise each position
 * against a bounding box before mapping, and in-place adjustments of colour arrays. Fills take
 * positions, a count, the box corners and an output array of that count. Adjustments take an array
 * and a count and rewrite it. Expected values are exact colours at chosen points, with small
 * tolerances for float rounding.
 */
#include "rendering/ColorMaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Compares only the RGB channels; alpha is checked separately where a test cares about it.
void ExpectColor(ColorRGBA c, float r, float g, float b, float tolerance = 1e-4f) {
  EXPECT_NEAR(c.r, r, tolerance);
  EXPECT_NEAR(c.g, g, tolerance);
  EXPECT_NEAR(c.b, b, tolerance);
}

const Float3 kMin{-1.0f, 0.0f, 2.0f};
const Float3 kMax{3.0f, 2.0f, 4.0f};

// Inputs outside [0, 1] clamp to the end colours: -5 gives magenta and 7 gives red. Inside the
// range, magenta reaches blue by t = 0.075 with red halved at 0.0375, and later points pass
// through cyan-green and yellow-green before red.
TEST(GradientColor, KnownPointsAlongTheMap) {
  struct Case {
    float t, r, g, b;
  } cases[] = {
      {-5.0f, 1, 0, 1}, {0.0f, 1, 0, 1},       {0.0375f, 0.5f, 0, 1}, {0.075f, 0, 0, 1},
      {0.5f, 0, 1, 0.7941f}, {0.78571430f, 0.5f, 1, 0}, {1.0f, 1, 0, 0}, {7.0f, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    const ColorRGB got = MapValueToGradientColor(c.t);
    ExpectColor({got.r, got.g, got.b, 1}, c.r, c.g, c.b, 1e-3f);
  }
  // A NaN input comes out black rather than at either end colour.
  const ColorRGB nan = MapValueToGradientColor(std::numeric_limits<float>::quiet_NaN());
  ExpectColor({nan.r, nan.g, nan.b, 1}, 0, 0, 0);
}

// The hue wraps, so t = 0, t = 1 and t = -3 all land on red.
TEST(RainbowColor, RedAtBothEndsAndRoundTheCircle) {
  ExpectColor(MapValueToRainbowColor(0.0f), 1, 0, 0);
  ExpectColor(MapValueToRainbowColor(1.0f), 1, 0, 0);
  ExpectColor(MapValueToRainbowColor(-3.0f), 1, 0, 0);
  // Hue 1 - t: t = 1/3 is hue 2/3 (blue), t = 2/3 is hue 1/3 (green), t = 1/2 cyan.
  ExpectColor(MapValueToRainbowColor(1.0f / 3.0f), 0, 0, 1, 1e-3f);
  ExpectColor(MapValueToRainbowColor(2.0f / 3.0f), 0, 1, 0, 1e-3f);
  ExpectColor(MapValueToRainbowColor(0.5f), 0, 1, 1, 1e-3f);
  EXPECT_EQ(MapValueToRainbowColor(0.3f).a, 1.0f);
}

// Arguments are hue, saturation and lightness in [0, 1]. Zero lightness is black whatever the hue,
// zero saturation gives a grey equal to the lightness, and full saturation at half lightness gives
// pure sextant colours.
TEST(HslToRgb, GreyWithoutValueAndSextants) {
  ExpectColor(ConvertHSLToRGB(0.3, 1.0, 0.0), 0, 0, 0);
  ExpectColor(ConvertHSLToRGB(0.0, 0.0, 0.4), 0.4f, 0.4f, 0.4f);
  ExpectColor(ConvertHSLToRGB(1.0 / 6.0, 1.0, 0.5), 1, 1, 0);  // yellow
  ExpectColor(ConvertHSLToRGB(5.0 / 6.0, 1.0, 0.5), 1, 0, 1);  // magenta
}

// Results come back through the three pointers; the white point maps to white within 0.002, and
// zero input stays black.
TEST(XyzToSrgb, WhitePointAndClamping) {
  double r, g, b;
  ConvertXYZToSRGB(0.9505, 1.0, 1.089, &r, &g, &b);
  EXPECT_NEAR(r, 1.0, 2e-3);
  EXPECT_NEAR(g, 1.0, 2e-3);
  EXPECT_NEAR(b, 1.0, 2e-3);
  ConvertXYZToSRGB(1.0, 0.0, 0.0, &r, &g, &b);  // out of gamut: scaled by the largest, negatives 0
  EXPECT_NEAR(std::max({r, g, b}), 1.0, 1e-9);
  EXPECT_EQ(g, 0.0);
  ConvertXYZToSRGB(0.0, 0.0, 0.0, &r, &g, &b);
  EXPECT_EQ(r + g + b, 0.0);
}

TEST(ColorMapFill, AxisGradientEndsAndMinToMax) {
  const std::vector<Float3> v = {{-1, 0, 2}, {3, 2, 4}, {1, 1, 3}, {3, 0, 2}};
  std::vector<ColorRGBA> c(v.size());
  // Each position is normalised on X against kMin..kMax. For example, v[2] has x = 1, so t = (1 -
  // -1) / 4 = 0.5, and it takes the gradient's colour at 0.5, which is (0, 1, 0.7941).
  FillColorMap(ColorMap::GradientX, v.data(), 4, kMin, kMax, c.data());
  ExpectColor(c[0], 1, 0, 1);          // minimum X: magenta
  ExpectColor(c[1], 1, 0, 0);          // maximum X: red
  ExpectColor(c[2], 0, 1, 0.7941f, 1e-3f);
  // The rainbow is red at both ends of the box, since its hue wraps.
  FillColorMap(ColorMap::RainbowX, v.data(), 4, kMin, kMax, c.data());
  ExpectColor(c[0], 1, 0, 0);
  ExpectColor(c[1], 1, 0, 0);
  // MinToMax reads all three axes: the box minimum gives black, the maximum gives white, and v[3]
  // sits at max X but at min Y and Z.
  FillColorMap(ColorMap::MinToMax, v.data(), 4, kMin, kMax, c.data());
  ExpectColor(c[0], 0, 0, 0);
  ExpectColor(c[1], 1, 1, 1);
  ExpectColor(c[3], 0, 1, 0);  // tx = 1 only: green
  for (const ColorRGBA& x : c) EXPECT_EQ(x.a, 1.0f);
}

// When the box has zero extent on one axis (here Z, from 5 to 5), normalising against that extent
// must not put NaN or infinity into any mode that reads Z.
TEST(ColorMapFill, ZeroExtentAxisGivesFiniteColours) {
  const std::vector<Float3> v = {{0, 0, 5}, {1, 1, 5}};
  const Float3 lo{0, 0, 5}, hi{1, 1, 5};  // flat in Z
  std::vector<ColorRGBA> c(2);
  for (ColorMap m : {ColorMap::GradientZ, ColorMap::RainbowZ, ColorMap::XYZToRGB, ColorMap::MinToMax}) {
    FillColorMap(m, v.data(), 2, lo, hi, c.data());
    for (const ColorRGBA& x : c) {
      EXPECT_TRUE(std::isfinite(x.r) && std::isfinite(x.g) && std::isfinite(x.b));
    }
  }
  FillColorMap(ColorMap::GradientZ, v.data(), 2, lo, hi, c.data());
  ExpectColor(c[0], 1, 0, 1);  // the whole flat axis sits at its start
  const float a[3] = {1, 0, 0}, b[3] = {0, 0, 1};
  // Axis index 2 selects Z. On the flat axis the point gets the second colour, which the blend
  // test shows is the colour for the minimum.
  FillTwoColorGradient(2, a, b, v.data(), 2, lo, hi, c.data());
  ExpectColor(c[1], 0, 0, 1);
}

TEST(ColorMapFill, TwoColorsBlendAndClamp) {
  const std::vector<Float3> v = {{-1, 0, 2}, {3, 0, 2}, {1, 0, 2}, {9, 0, 2}};
  std::vector<ColorRGBA> c(v.size());
  const float atMax[3] = {0, 1, 0}, atMin[3] = {0, 0, 1};
  // Axis 0 is X; the first colour belongs to the box maximum and the second to the minimum. x = 1
  // lands halfway, so it gets an equal mix, (0, 0.5, 0.5).
  FillTwoColorGradient(0, atMax, atMin, v.data(), 4, kMin, kMax, c.data());
  ExpectColor(c[0], 0, 0, 1);
  ExpectColor(c[1], 0, 1, 0);
  ExpectColor(c[2], 0, 0.5f, 0.5f);
  ExpectColor(c[3], 0, 1, 0);  // beyond the box: clamped
}

// Each adjustment rewrites the array in place and leaves alpha alone.
TEST(ColorAdjust, ContrastBrightnessGrayInvertGamma) {
  std::vector<ColorRGBA> c = {{0.6f, 0.6f, 0.6f, 0.3f}};
  ScaleColors(c.data(), 1, 2.0f);
  ExpectColor(c[0], 1.2f, 1.2f, 1.2f);  // not clamped
  EXPECT_EQ(c[0].a, 0.3f);
  c = {{0.2f, 0.4f, 0.6f, 1}};
  OffsetColors(c.data(), 1, 0.5f);
  ExpectColor(c[0], 0.7f, 0.9f, 1.1f);
  c = {{1, 0, 0, 1}};
  // Gray weights the channels, so pure red becomes its weight 0.2126 on all three channels; invert
  // then gives 1 - 0.2126 = 0.7874.
  ConvertColorsToGray(c.data(), 1);
  ExpectColor(c[0], 0.2126f, 0.2126f, 0.2126f);
  InvertColors(c.data(), 1);
  ExpectColor(c[0], 0.7874f, 0.7874f, 0.7874f);
  c = {{0.25f, 1.0f, 0.0f, 1}};
  // Gamma 0.5 squares each channel here (0.25 becomes 0.0625), while 0 and 1 stay fixed.
  ApplyColorGamma(c.data(), 1, 0.5f);
  ExpectColor(c[0], 0.0625f, 1.0f, 0.0f);
  c = {{0.25f, 0.99f, 1.0f, 1}};
  ApplyColorGamma(c.data(), 1, 0.0f);  // everything below 1 goes to 0
  ExpectColor(c[0], 0, 0, 1);
}

TEST(ColorAdjust, IntensityStartsFromTheSnapshot) {
  const std::vector<ColorRGBA> snap = {{0.5f, 0.5f, 0.5f, 0.7f}};
  std::vector<ColorRGBA> c = snap;
  // The first argument is the untouched snapshot and the second is the array written, so repeated
  // calls do not build on each other; alpha is carried over.
  ApplyColorIntensity(snap.data(), c.data(), 1, -0.2f, 0, 0);
  ApplyColorIntensity(snap.data(), c.data(), 1, -0.1f, -0.1f, -0.1f);  // second slider discards the first
  ExpectColor(c[0], 0.4f, 0.4f, 0.4f);
  EXPECT_EQ(c[0].a, 0.7f);
}

}  // namespace
