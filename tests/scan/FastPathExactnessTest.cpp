// The scanning core's fast paths against the operations they stand for, bit for bit:
// a live scan and the virtual scanner rely on results that do not depend on the path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "scan/PhaseUnwrapping.h"

namespace {

// Equal as bit patterns (so -0 differs from +0 and NaN equals itself).
template <class T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// Wrapped phases with the values that matter to the steps: jumps across half a cycle,
// equal neighbours, signed zeros and exact halves, over a tilted plane whose steps are
// nearly equal, so that the variances cancel and the order of every sum shows.
std::vector<float> AwkwardPhases(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> phase(-0.5f, 0.5f);
  std::vector<float> v(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * width + x;
      const double plane = 0.137 * x + 0.071 * y;
      float value = static_cast<float>(plane - std::floor(plane + 0.5));
      // Every third map keeps its left half undisturbed: equal steps whose variance rounds below zero.
      if (seed % 3 == 0 && x < width / 2) {
        v[i] = value;
        continue;
      }
      switch (random() % 24) {
        case 0: value = -0.0f; break;
        case 1: value = 0.5f; break;
        case 2: value = i > 0 ? v[i - 1] : 0.0f; break;
        case 3: value = phase(random); break;
        case 4: value = std::ldexp(phase(random), -static_cast<int>(random() % 60)); break;
        case 5:
        case 6:
        case 7: value += std::ldexp(phase(random), -static_cast<int>(8 + random() % 30)); break;
        default: break;
      }
      v[i] = value;
    }
  return v;
}

// The quality map written out the plain way: one scratch map framed with 100, x steps,
// their variances, y steps over the same scratch, their variances, then the quality.
std::vector<float> PlainQualityMap(const std::vector<float>& phase, int width, int height, PixelRegion region,
                                   const std::vector<float>& before) {
  auto step = [](float d) { return d < -0.5f ? d + 1.0f : (d > 0.5f ? d - 1.0f : d); };
  std::vector<float> quality = before, vx(phase.size()), vy(phase.size());
  PixelRegion r = region;
  r.x0 = std::max(r.x0, 0);
  r.y0 = std::max(r.y0, 0);
  r.x1 = std::min(r.x1, width);
  r.y1 = std::min(r.y1, height);
  if (r.x0 >= r.x1 || r.y0 >= r.y1) return quality;
  FillRegionFrame(quality.data(), width, height, r, 100.0f);
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1 - 1; ++x) quality[y * width + x] = step(phase[y * width + x + 1] - phase[y * width + x]);
  ComputeLocalVariance(quality.data(), width, height, r, vx.data(), width, height, r);
  for (int y = r.y0; y < r.y1 - 1; ++y)
    for (int x = r.x0; x < r.x1; ++x) quality[y * width + x] = step(phase[(y + 1) * width + x] - phase[y * width + x]);
  ComputeLocalVariance(quality.data(), width, height, r, vy.data(), width, height, r);
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) quality[y * width + x] = 1.0f / (vy[y * width + x] + vx[y * width + x] + 1.0f);
  return quality;
}

TEST(QualityMap, StreamedRowsEqualThePlainScratchMaps) {
  struct Case {
    int width, height;
    PixelRegion region;
  };
  const Case cases[] = {
      {3, 3, {0, 0, 3, 3}},      {3, 8, {0, 0, 3, 8}},      {9, 3, {0, 0, 9, 3}},      {4, 4, {0, 0, 4, 4}},
      {5, 6, {0, 0, 5, 6}},      {7, 5, {-3, -2, 9, 9}},    {64, 33, {0, 0, 64, 33}},  {64, 33, {5, 4, 60, 30}},
      {131, 97, {2, 1, 131, 90}}, {40, 30, {10, 10, 12, 30}}, {40, 30, {3, 7, 40, 9}}, {1, 1, {0, 0, 1, 1}},
  };
  unsigned seed = 1;
  for (const Case& k : cases) {
    const std::vector<float> phase = AwkwardPhases(k.width, k.height, seed++);
    const std::vector<float> before(phase.size(), -7.0f);
    std::vector<float> quality = before;
    ComputeQualityMap(phase.data(), k.width, k.height, k.region, quality.data());
    EXPECT_TRUE(SameBits(quality, PlainQualityMap(phase, k.width, k.height, k.region, before)))
        << k.width << " x " << k.height << " region " << k.region.x0 << "," << k.region.y0 << " - "
        << k.region.x1 << "," << k.region.y1;
  }
}

}  // namespace
