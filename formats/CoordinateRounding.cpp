/*
 * Collects, during one read, the largest rounding change and the farthest distance that readers
 * report. It turns them into a warning when that change is large compared with the box of the
 * points read. NoteRoundedCoordinates only raises the two globals and ForgetRoundedCoordinates
 * zeroes them, so a read's notes must come after a Forget and before the warning is asked for. The
 * points overload reduces the points to the box of their finite ones and hands it to the box
 * overload. That overload finds the float step at the farthest coordinate and compares the noted
 * change with the box's diagonal.
 */
#include "formats/CoordinateRounding.h"

#include <algorithm>
#include <cstdio>

namespace {

// Only ever raised by NoteRoundedCoordinates, so it holds the maximum noted since the last forget;
// it may be infinite.
double gLargestChange = 0.0;
double gFarthest = 0.0;

// Plain digits for large numbers ("4000030", not "4e+06"), four significant ones otherwise.
std::string Shown(double value) {
  char text[64];
  // Between 1e4 and 1e15 "%.0f" prints whole digits, so 4000030 shows as "4000030"; other values
  // use "%.4g", so 0.25 stays "0.25" and 0.00001 shows as "1e-05".
  std::snprintf(text, sizeof text, std::fabs(value) >= 1e4 && std::fabs(value) < 1e15 ? "%.0f" : "%.4g", value);
  return text;
}

}  // namespace

void NoteRoundedCoordinates(double moved, double farthest) {
  gLargestChange = std::max(gLargestChange, moved);
  gFarthest = std::max(gFarthest, farthest);
}

void ForgetRoundedCoordinates() { gLargestChange = gFarthest = 0.0; }

std::string RoundedCoordinatesWarning(const Float3* points, long long count) {
  // The negated comparison also treats a NaN change as no change, so no warning is given.
  if (!(gLargestChange > 0.0) || !points || count <= 0) return "";
  // The box starts inverted so the first finite point sets both corners; when no point is finite
  // it stays inverted, and the box overload's ordering check then returns empty.
  Float3 low{FLT_MAX, FLT_MAX, FLT_MAX}, high{-FLT_MAX, -FLT_MAX, -FLT_MAX};
  for (long long i = 0; i < count; ++i) {
    const Float3& p = points[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
    low = Float3{std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = Float3{std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  return RoundedCoordinatesWarning(low, high);
}

std::string RoundedCoordinatesWarning(const Float3& lowPoint, const Float3& highPoint) {
  const double low[3] = {lowPoint.x, lowPoint.y, lowPoint.z}, high[3] = {highPoint.x, highPoint.y, highPoint.z};
  if (!(gLargestChange > 0.0) || !(low[0] <= high[0] && low[1] <= high[1] && low[2] <= high[2])) return "";
  const double size = std::sqrt((high[0] - low[0]) * (high[0] - low[0]) + (high[1] - low[1]) * (high[1] - low[1]) +
                                (high[2] - low[2]) * (high[2] - low[2]));
  // A single point has no size to measure against.
  if (!(size > 0.0)) return "";
  double farthest = gFarthest;
  // The larger of the noted distance and the box's largest absolute coordinate.
  for (int k = 0; k < 3; ++k) farthest = std::max({farthest, std::fabs(low[k]), std::fabs(high[k])});
  // Floats of [2^(e-1), 2^e) lie 2^(e-24) apart.
  int exponent = 0;
  std::frexp(farthest, &exponent);
  // For farthest 4,000,000, frexp gives exponent 22 because 2^21 ≤ 4,000,000 < 2^22, so step =
  // 2^(22-24) = 0.25.
  const double step = std::ldexp(1.0, exponent - 24);
  // A value past float's range left the change unknown: no point kept moved by more than half a step.
  const double change = gLargestChange <= DBL_MAX ? gLargestChange : step / 2.0;
  // For a diagonal of 100 the threshold is 0.01; a change of 0.25 warns, with part = 400, shown as
  // "1/400 of the model's size (100)".
  if (change <= size / 10000.0) return "";
  const double part = size / change;
  return "The file's coordinates are finer than the model holds them: the model holds single-precision "
         "numbers, which as far from the origin as this file's points (up to " +
         Shown(farthest) + ") keep steps of " + Shown(step) + ". Its points moved by up to " + Shown(change) +
         (part >= 2.0 ? ", 1/" + Shown(std::round(part)) + " of the model's size (" + Shown(size) + ")"
                      : ", as much as the model's size (" + Shown(size) + ")") +
         ", and a save writes them where they moved to.";
}
