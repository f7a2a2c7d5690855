// Inline pixel steps shared by the unwrapping methods (raw pointers, no checks: the
// entry points have checked the maps). Not for use outside scan/.
#pragma once

#include <algorithm>
#include <cmath>

#include "scan/PhaseUnwrapping.h"

namespace phase_steps {

// Frees the buffers the quality map, "Flood-Fill" and "MultiLevel" keep between calls.
void ReleaseQualityMapWorkspace();
void ReleaseFloodFillWorkspace();
void ReleaseMultiLevelWorkspace();

// The widest lanes the fast paths of the residue pass, the quality map and the growth's
// set-up take: 16, 8 or 4, as far as the processor has them. Every width gives the same
// results; tests narrow it to reach each path.
void SetUnwrapLanes(int lanes);
int UnwrapLanes();

// Clips the region to a width x height grid; false when nothing is left.
inline bool ClipRegion(PixelRegion* region, int width, int height) {
  region->x0 = std::max(region->x0, 0);
  region->y0 = std::max(region->y0, 0);
  region->x1 = std::min(region->x1, width);
  region->y1 = std::min(region->y1, height);
  return region->x0 < region->x1 && region->y0 < region->y1;
}

// A PhaseMapSet as raw rows: phase, masks and (maybe null) markers of rows x cols.
struct Grid {
  float* phase;
  unsigned char* valid;
  unsigned char* modulation;
  float* markers;  // null: no marking
  int rows;
  int cols;
};

inline Grid GridOf(PhaseMapSet& maps, bool markMarkers) {
  return Grid{maps.phase.ptr<float>(), maps.validMask.ptr<unsigned char>(),
              maps.modulationMask.ptr<unsigned char>(), markMarkers ? maps.markerMap.ptr<float>() : nullptr,
              maps.phase.rows, maps.phase.cols};
}

// The wrapped step of the residue filter and the one-pixel unwrap: above half a cycle
// subtract one, then below minus half add one.
inline float WrapStep(float d) {
  if (d > 0.5f) d -= 1.0f;
  if (d < -0.5f) d += 1.0f;
  return d;
}

inline float FilterResidueAt(float tolerance, float residue, int r, int c, float* phase, unsigned char* mask,
                             int rows, int cols) {
  if (r <= 0 || r >= rows - 1 || c <= 0 || c >= cols - 1) return tolerance;
  const long long i = static_cast<long long>(r) * cols + c;
  if (!mask[i]) return tolerance;
  const long long right = i + 1, below = i + cols, belowRight = below + 1;
  const float d1 = WrapStep(phase[right] - phase[i]);
  const float d2 = WrapStep(phase[belowRight] - phase[right]);
  const float d3 = WrapStep(phase[below] - phase[belowRight]);
  const float d4 = WrapStep(phase[i] - phase[below]);
  const float s = d2 + d1 + d3 + d4;
  if (s > tolerance || s < -tolerance) {
    mask[belowRight] = 0;
    mask[below] = 0;
    mask[right] = 0;
    mask[i] = 0;
  }
  const float d = WrapStep(phase[right] - phase[i]);
  if (d > residue || d < -residue) {
    phase[right] = 0.0f;
    phase[i] = 0.0f;
    mask[right] = 0;
    mask[i] = 0;
  }
  return d;
}

// The residue pass of "Quality-G" and "Flood-Fill": FilterResidueAt at every pixel in
// row-major order.
void ResiduePass(float* phase, unsigned char* mask, int rows, int cols);

inline void UnwrapPixelAt(const Grid& g, float reference, long long i) {
  if (!g.valid[i]) return;
  const float d = WrapStep(g.phase[i] - (reference - std::floor(reference)));
  g.phase[i] = d + reference;
  g.valid[i] = 0;
  g.modulation[i] = 0;
  if (g.markers) g.markers[i] = kUnwrappedMarker;
}

}  // namespace phase_steps
