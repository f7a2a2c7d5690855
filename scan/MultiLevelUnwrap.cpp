// "MultiLevel" and "Linear" unwrapping.
#include <algorithm>
#include <cmath>
#include <limits>

#include <opencv2/core.hpp>

#include "scan/PhaseUnwrapSteps.h"
#include "scan/PhaseUnwrapping.h"

namespace {

// The gradient measure of the quality map (deliberately without an absolute value).
inline float Gradient(float a, float b) {
  // Returns the forward difference when it is below 0.5 and 1 minus it otherwise, so a result can
  // be negative: Gradient(0.9, 0.2) gives d = 0.7 and returns 0.3, while Gradient(0.2, 0.9) gives
  // d = -0.7 and returns -0.7.
  const float d = a - b;
  return d < 0.5f ? d : 1.0f - d;
}

// Kept between calls, like the other unwrappers' buffers.
cv::Mat gCycles;
// Quality buffer of UnwrapMultiLevelSequence; cv::Mat::create only reallocates it when the size or
// type changes.
cv::Mat gQuality;

}  // namespace

void phase_steps::ReleaseMultiLevelWorkspace() {
  // Both buffers are emptied; the next multi-level run allocates them again through create.
  gCycles.release();
  gQuality.release();
}

// ---- "MultiLevel" ---------------------------------------------------------------------

void ComputeGradientQualityMap(cv::Mat& phase, cv::Mat& validMask, cv::Mat& quality) {
  const int rows = phase.rows, cols = phase.cols;
  // With an unfitting phase or mask the quality map is left untouched; an unfitting quality map is
  // replaced by a new one of the phase's size.
  if (!IsMap(phase, rows, cols, CV_32FC1) || !IsMap(validMask, rows, cols, CV_8UC1)) return;
  if (!IsMap(quality, rows, cols, CV_32FC1)) quality = cv::Mat(rows, cols, CV_32FC1);
  // Border rows and columns are never visited below, so they keep quality 0, which later code
  // treats as "no quality".
  quality.setTo(0.0f);
  float* p = phase.ptr<float>();
  unsigned char* valid = validMask.ptr<unsigned char>();
  float* q = quality.ptr<float>();
  const float residue = gResidueThreshold;
  for (int r = 1; r <= rows - 2; ++r)
    for (int c = 1; c <= cols - 2; ++c) {
      // The residue filter runs on every interior pixel before that pixel's validity is read.
      phase_steps::FilterResidueAt(kResidueTolerance, residue, r, c, p, valid, rows, cols);
      const long long i = static_cast<long long>(r) * cols + c;
      if (!valid[i]) continue;  // stays 0
      // Only the first later candidate that beats the first value is taken.
      float best = Gradient(p[i], p[i - cols]);
      const float down = Gradient(p[i + cols], p[i]);
      if (down > best) {
        best = down;
      } else {
        const float left = Gradient(p[i], p[i - 1]);
        if (left > best) {
          best = left;
        } else {
          const float right = Gradient(p[i + 1], p[i]);
          if (right > best) best = right;
        }
      }
      // A valid pixel whose best gradient is exactly 0 ends up indistinguishable from an invalid
      // one here.
      q[i] = best;
    }
}

// levels must hold four entries. They are the mean and the mean plus 1, 2 and 4 population
// standard deviations of the non-zero quality values. Example: non-zero values 0.1 and 0.3 give
// mean 0.2 and sigma 0.1, so the levels are 0.2, 0.3, 0.4 and 0.6.
void ComputeQualityLevels(const cv::Mat& quality, float levels[4]) {
  double sum = 0.0;
  long long n = 0;
  const size_t total = quality.total();
  const bool usable = !quality.empty() && quality.type() == CV_32FC1 && quality.isContinuous();
  // An empty, non-float or non-continuous map leaves q null, so both sums stay at n = 0.
  const float* q = usable ? quality.ptr<float>() : nullptr;
  for (size_t i = 0; q && i < total; ++i)
    if (q[i] != 0.0f) {
      sum += q[i];
      ++n;
    }
  // With no non-zero pixel the levels are not numbers, and nothing gets unwrapped.
  const double mean = n > 0 ? sum / n : std::numeric_limits<double>::quiet_NaN();
  double spread = 0.0;
  for (size_t i = 0; q && i < total; ++i)
    if (q[i] != 0.0f) spread += (q[i] - mean) * (q[i] - mean);
  const double sigma = n > 0 ? std::sqrt(spread / n) : std::numeric_limits<double>::quiet_NaN();
  levels[0] = static_cast<float>(mean);
  levels[1] = static_cast<float>(mean + sigma);
  levels[2] = static_cast<float>(mean + 2.0 * sigma);
  levels[3] = static_cast<float>(mean + 4.0 * sigma);
}

void UnwrapQuadrant(cv::Mat& phase, const cv::Mat& validMask, cv::Mat& quality, cv::Mat& cycles, float threshold,
                    int startColumn, int startRow, int columnEnd, int rowEnd, int columnStep, int rowStep) {
  const int rows = phase.rows, cols = phase.cols;
  if (!IsMap(phase, rows, cols, CV_32FC1) || !IsMap(validMask, rows, cols, CV_8UC1) ||
      !IsMap(quality, rows, cols, CV_32FC1) || !IsMap(cycles, rows, cols, CV_32FC1))
    return;
  // Steps other than ±1 would skip past the end tests, so they are refused.
  if (columnStep != 1 && columnStep != -1) return;
  if (rowStep != 1 && rowStep != -1) return;
  const float* p = phase.ptr<float>();
  const unsigned char* valid = validMask.ptr<unsigned char>();
  float* q = quality.ptr<float>();
  float* k = cycles.ptr<float>();
  auto inside = [&](int x, int y) { return x >= 0 && x < cols && y >= 0 && y < rows; };
  // A neighbour can serve as source only if it is on the map, already carries the unwrapped marker
  // and is valid.
  auto unwrappedSource = [&](int x, int y) {
    if (!inside(x, y)) return false;
    const long long j = static_cast<long long>(y) * cols + x;
    return q[j] == kUnwrappedMarker && valid[j] != 0;
  };
  // Towards row and column 0 the scans include them; towards the far edges they stop
  // one short. A start outside the map scans nothing.
  for (int y = startRow; y != rowEnd - 1 && inside(0, y); y += rowStep)
    for (int x = startColumn; x != columnEnd - 1 && inside(x, 0); x += columnStep) {
      const long long i = static_cast<long long>(y) * cols + x;
      // The negated test also skips a NaN threshold or a NaN quality, because every comparison
      // with NaN is false.
      if (!(q[i] <= threshold)) continue;
      long long source;
      // The previous pixel along the row is preferred, then the previous row; both lie towards the
      // centre, so in scan order they were already visited. The target's own validity is not
      // tested here; the final pass of UnwrapMultiLevel keeps only pixels that are both marked and
      // valid.
      if (unwrappedSource(x - columnStep, y))
        source = i - columnStep;
      else if (unwrappedSource(x, y - rowStep))
        source = i - static_cast<long long>(rowStep) * cols;
      else
        continue;
      const float d = p[i] - p[source];
      // A jump of more than half a cycle adds or removes one cycle. Example: source phase 0.9 with
      // k = 2 and target 0.1 give d = -0.8, so k = 3 and the unwrapped values are 2.9 and 3.1.
      k[i] = d > 0.5f ? k[source] - 1.0f : d < -0.5f ? k[source] + 1.0f : k[source];
      // The marker lets this pixel feed the pixels scanned after it.
      q[i] = kUnwrappedMarker;
    }
}

bool UnwrapMultiLevel(PhaseMapSet& maps, bool markMarkers, cv::Mat& quality, const float levels[4]) {
  if (!PhaseSetFits(maps, markMarkers)) return false;
  const int rows = maps.phase.rows, cols = maps.phase.cols;
  if (!IsMap(quality, rows, cols, CV_32FC1)) return false;
  cv::Mat& cycles = gCycles;
  cycles.create(rows, cols, CV_32FC1);
  // gCycles is shared between calls, so its counts are reset each time.
  cycles.setTo(0.0f);
  float* q = quality.ptr<float>();
  // Example: 640 x 480 gives seed (320, 240), the pixel at which all four quadrant scans start.
  const int cx = cols / 2, cy = rows / 2;
  const long long centre = static_cast<long long>(cy) * cols + cx;
  // A zero-quality centre is not marked, and then nothing can grow from it.
  if (q[centre] != 0.0f) q[centre] = kUnwrappedMarker;
  maps.seed = cv::Point(cx, cy);
  // The threshold rises with each level, so pixels with the smallest gradient join first. Each
  // pass grows from all pixels marked so far.
  for (int level = 0; level < 4; ++level) {
    const float t = levels[level];
    UnwrapQuadrant(maps.phase, maps.validMask, quality, cycles, t, cx, cy, 0, 0, -1, -1);
    UnwrapQuadrant(maps.phase, maps.validMask, quality, cycles, t, cx, cy, 0, rows, -1, +1);
    UnwrapQuadrant(maps.phase, maps.validMask, quality, cycles, t, cx, cy, cols, 0, +1, -1);
    UnwrapQuadrant(maps.phase, maps.validMask, quality, cycles, t, cx, cy, cols, rows, +1, +1);
  }
  const phase_steps::Grid g = phase_steps::GridOf(maps, markMarkers);
  const float* k = cycles.ptr<float>();
  const long long pixels = static_cast<long long>(rows) * cols;
  for (long long i = 0; i < pixels; ++i) {
    // Marked valid pixels get their cycle count added and their grid valid and modulation entries
    // cleared. Every other pixel gets phase 0.
    if (q[i] == kUnwrappedMarker && g.valid[i]) {
      g.phase[i] = k[i] + g.phase[i];
      g.valid[i] = 0;
      g.modulation[i] = 0;
      if (g.markers) g.markers[i] = kUnwrappedMarker;
    } else {
      g.phase[i] = 0.0f;
      if (g.markers) g.markers[i] = 0.0f;
    }
  }
  return true;
}

bool UnwrapMultiLevelSequence(PhaseMapSet& maps, bool markMarkers) {
  if (!PhaseSetFits(maps, markMarkers)) return false;
  cv::Mat& quality = gQuality;
  // Reused across calls; the quality map is rewritten in full below.
  quality.create(maps.phase.rows, maps.phase.cols, CV_32FC1);
  float levels[4];
  ComputeGradientQualityMap(maps.phase, maps.validMask, quality);
  ComputeQualityLevels(quality, levels);
  return UnwrapMultiLevel(maps, markMarkers, quality, levels);
}

// ---- "Linear" -------------------------------------------------------------------------

namespace {

// Each pixel in row-major order hands its current value to its four neighbours (above,
// below, left, right); in effect row 0 unwraps left to right, later rows from above.
void LinearSweep(const phase_steps::Grid& g, int r, int c, float v) {
  const long long i = static_cast<long long>(r) * g.cols + c;
  // The bounds checks let the sweep run over border pixels too.
  if (r > 0) phase_steps::UnwrapPixelAt(g, v, i - g.cols);
  if (r < g.rows - 1) phase_steps::UnwrapPixelAt(g, v, i + g.cols);
  if (c > 0) phase_steps::UnwrapPixelAt(g, v, i - 1);
  if (c < g.cols - 1) phase_steps::UnwrapPixelAt(g, v, i + 1);
}

}  // namespace

bool UnwrapLinear(PhaseMapSet& maps, bool markMarkers) {
  if (!PhaseSetFits(maps, markMarkers)) return false;
  const phase_steps::Grid g = phase_steps::GridOf(maps, markMarkers);
  // Markers are cleared before the sweep; only pixel 0 is seeded, with its own phase.
  if (g.markers) std::fill(g.markers, g.markers + static_cast<long long>(g.rows) * g.cols, 0.0f);
  phase_steps::UnwrapPixelAt(g, g.phase[0], 0);
  maps.seed = cv::Point(0, 0);
  for (int r = 0; r < g.rows; ++r)
    for (int c = 0; c < g.cols; ++c) LinearSweep(g, r, c, g.phase[static_cast<long long>(r) * g.cols + c]);
  return true;
}

bool UnwrapLinearObjectAndReference() {
  if (!PhaseSetFits(gObjectMaps, true) || !PhaseSetFits(gReferenceMaps, true)) return false;
  if (gObjectMaps.phase.size() != gReferenceMaps.phase.size()) return false;
  const phase_steps::Grid object = phase_steps::GridOf(gObjectMaps, true);
  const phase_steps::Grid reference = phase_steps::GridOf(gReferenceMaps, true);
  const long long pixels = static_cast<long long>(object.rows) * object.cols;
  // Both marker maps are cleared over the object's pixel count, which the size check above makes
  // equal for the reference.
  std::fill(object.markers, object.markers + pixels, 0.0f);
  std::fill(reference.markers, reference.markers + pixels, 0.0f);
  phase_steps::UnwrapPixelAt(object, object.phase[0], 0);
  phase_steps::UnwrapPixelAt(reference, reference.phase[0], 0);
  gObjectMaps.seed = gReferenceMaps.seed = cv::Point(0, 0);
  const int cols = object.cols;
  // Only interior pixels pass their value on, so all four neighbour indices stay in range. Border
  // pixels only receive.
  for (int r = 1; r <= object.rows - 2; ++r)
    for (int c = 1; c <= cols - 2; ++c) {
      const long long i = static_cast<long long>(r) * cols + c;
      // Both values are read before the four calls, so each neighbour gets the same object value
      // and the same reference value.
      const float vObject = object.phase[i], vReference = reference.phase[i];
      const long long neighbours[4] = {i - cols, i + cols, i - 1, i + 1};
      for (long long n : neighbours) {
        phase_steps::UnwrapPixelAt(object, vObject, n);
        phase_steps::UnwrapPixelAt(reference, vReference, n);
      }
    }
  return true;
}
