// The scanning core's fast paths against the operations they stand for, bit for bit:
// a live scan and the virtual scanner rely on results that do not depend on the path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "scan/PhaseArctangent.h"
#include "scan/PhaseUnwrapSteps.h"
#include "scan/PhaseUnwrapping.h"
#include "scan/PhaseWrapping.h"
#include "scan/ScanTriangulation.h"
#include "tests/scan/ScanTestMaps.h"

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
      // Every third map keeps its left half undisturbed: equal steps, whose variances cancel.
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
      // Rows of 16-, 8-, 4- and 1-pixel steps, several stretches of a row, and every count
      // of rows left over after groups of four and of two.
      {151, 23, {0, 0, 151, 23}}, {93, 40, {1, 2, 92, 40}}, {205, 12, {0, 0, 205, 12}}, {77, 9, {0, 0, 77, 9}},
  };
  for (int lanes : kUnwrapLaneWidths) {
    SCOPED_TRACE(lanes);
    const LanesAtMost limit(lanes);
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
}

// ---- the residue pass ------------------------------------------------------------------

TEST(ResiduePass, FourAtATimeEqualsEveryPixelInTurn) {
  struct Case {
    int width, height;
    float threshold;
    unsigned seed;
  };
  const Case cases[] = {{5, 4, 0.1f, 1},  {6, 5, 0.1f, 2},   {9, 7, 0.4f, 3},    {13, 9, 0.1f, 4},
                        {64, 40, 0.1f, 5}, {64, 40, 0.0f, 6}, {64, 40, 1.0f, 7}, {131, 77, 0.25f, 8},
                        {157, 21, 0.1f, 9}, {157, 21, 0.1f, 10}};
  for (int lanes : kUnwrapLaneWidths) {
    SCOPED_TRACE(lanes);
    const LanesAtMost limit(lanes);
    for (const Case& k : cases) {
      const float saved = gResidueThreshold;
      gResidueThreshold = k.threshold;
      // Odd seeds: the awkward phases. Even seeds: a plane of exact sixteenths, whose loops
      // close exactly, with a few pixels disturbed, so that single pixels change alone.
      std::vector<float> phase = AwkwardPhases(k.width, k.height, k.seed);
      std::mt19937 random(k.seed);
      if (k.seed % 2 == 0)
        for (int y = 0; y < k.height; ++y)
          for (int x = 0; x < k.width; ++x) {
            const int sixteenths = (3 * x + 5 * y) % 16;
            phase[y * k.width + x] = random() % 40 == 0 ? static_cast<float>(random() % 1000) / 1000.0f - 0.5f
                                                        : static_cast<float>(sixteenths - 8) / 16.0f;
          }
      std::vector<unsigned char> mask(phase.size());
      for (unsigned char& m : mask) m = static_cast<unsigned char>(random() % 5 == 0 ? 0 : 1 + random() % 3);
      cv::Mat expectedPhase(k.height, k.width, CV_32FC1, const_cast<float*>(phase.data()));
      expectedPhase = expectedPhase.clone();
      cv::Mat expectedMask(k.height, k.width, CV_8UC1, mask.data());
      expectedMask = expectedMask.clone();
      for (int r = 0; r < k.height; ++r)
        for (int c = 0; c < k.width; ++c) FilterResidue(kResidueTolerance, r, c, expectedPhase, expectedMask);
      std::vector<float> gotPhase = phase;
      std::vector<unsigned char> gotMask = mask;
      phase_steps::ResiduePass(gotPhase.data(), gotMask.data(), k.height, k.width);
      gResidueThreshold = saved;
      EXPECT_TRUE(std::memcmp(gotPhase.data(), expectedPhase.data, gotPhase.size() * sizeof(float)) == 0)
          << k.width << " x " << k.height;
      EXPECT_TRUE(std::memcmp(gotMask.data(), expectedMask.data, gotMask.size()) == 0) << k.width << " x " << k.height;
    }
  }
}

// ---- the arctangent lanes of the wrapping -------------------------------------------------

float FloatFromBits(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

bool SameFloat(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Byte intensities as the wrapping reads them.
struct Intensities {
  float value[256];
  Intensities() {
    for (int b = 0; b < 256; ++b) value[b] = static_cast<float>(b) / 255.0f;
  }
};

// Every value a difference of two intensities takes: the 4-step numerator and denominator.
std::vector<float> IntensityDifferences() {
  const Intensities t;
  std::set<float> values;
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) values.insert(t.value[a] - t.value[b]);
  return std::vector<float>(values.begin(), values.end());
}

// The four lanes, and the eight and sixteen lanes where the processor has them.
std::vector<std::pair<const char*, float (*)(float, float)>> ArctangentLaneWidths() {
  std::vector<std::pair<const char*, float (*)(float, float)>> widths = {{"four", phase_arctangent::Atan2}};
#if defined(SCAN_WIDE_LANES)
  if (WideLanesAvailable()) widths.push_back({"eight", phase_arctangent::Atan2Wide});
  if (WidestLanesAvailable()) widths.push_back({"sixteen", phase_arctangent::Atan2Widest});
#endif
  return widths;
}

TEST(PhaseArctangent, LanesEqualTheLibraryOnEveryFourStepPairAndAcrossTheArgumentRange) {
  for (const auto& [width, atan2Lanes] : ArctangentLaneWidths()) {
    SCOPED_TRACE(width);
    // Every numerator and denominator pair the 4-step formulas can produce (about 1.4 million).
    const std::vector<float> d = IntensityDifferences();
    long mismatches = 0;
    for (float y : d)
      for (float x : d)
        if (!SameFloat(atan2Lanes(y, x), std::atan2(y, x))) ++mismatches;
    EXPECT_EQ(mismatches, 0) << "of " << d.size() * d.size() << " pairs";
    // Quotients across every interval of the reduction and beyond, with each sign case.
    mismatches = 0;
    for (uint32_t bits = 0; bits < 0x4d000000u; bits += 2039) {
      const float t = FloatFromBits(bits);
      for (float x : {1.0f, -1.0f, -0.375f})
        for (float y : {t * std::fabs(x), -t * std::fabs(x)})
          if (!SameFloat(atan2Lanes(y, x), std::atan2(y, x))) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);
    // Operands the lanes leave to the library: zeros, infinities, NaN, subnormals, far exponents.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float odd[] = {0.0f, -0.0f, 1.0f, -1.0f, 1e-5f, inf, -inf, nan, 1e-40f, -1e-40f, 1e30f, -1e-30f, 3e38f};
    for (float y : odd)
      for (float x : odd) {
        const float lane = atan2Lanes(y, x), library = std::atan2(y, x);
        EXPECT_TRUE(SameFloat(lane, library) || (std::isnan(lane) && std::isnan(library))) << y << " " << x;
      }
  }
}

// Frames of `steps` bytes per pixel, pixel k taking bytes[k * steps ...], laid out `width`
// pixels wide. A width below four puts every pixel through the one-pixel path.
struct FrameSet {
  std::vector<cv::Mat> frames;
  cv::Mat colour;
};

FrameSet MakeFrames(const std::vector<unsigned char>& bytes, int steps, int width) {
  const int pixels = static_cast<int>(bytes.size()) / steps, height = pixels / width;
  FrameSet set;
  for (int k = 0; k < steps; ++k) {
    cv::Mat frame(height, width, CV_8UC1);
    for (int i = 0; i < width * height; ++i) frame.data[i] = bytes[static_cast<size_t>(i) * steps + k];
    set.frames.push_back(frame);
  }
  set.colour.create(height, width, CV_8UC3);
  for (int i = 0; i < width * height; ++i)
    for (int c = 0; c < 3; ++c) set.colour.data[3 * i + c] = bytes[(static_cast<size_t>(i) * steps + c) % bytes.size()];
  return set;
}

// All outputs of one wrapping, flattened in pixel order.
struct WrapResult {
  std::vector<float> phase, phaseCopy, texture;
  std::vector<unsigned char> valid, modulation, validCopy, modulationCopy;
};

WrapResult Wrap(const FrameSet& set, int steps, float modulationThreshold, float rangeThreshold) {
  const int rows = set.frames[0].rows, cols = set.frames[0].cols;
  cv::Mat phase(rows, cols, CV_32FC1), texture(rows, cols, CV_32FC3), valid(rows, cols, CV_8UC1),
      modulation(rows, cols, CV_8UC1), phaseCopy(rows, cols, CV_32FC1), validCopy(rows, cols, CV_8UC1),
      modulationCopy(rows, cols, CV_8UC1);
  EXPECT_TRUE(WrapPhaseSteps(steps, set.frames.data(), &set.colour, phase, &texture, valid, modulation, &phaseCopy,
                             &validCopy, &modulationCopy, modulationThreshold, rangeThreshold));
  auto floats = [](const cv::Mat& m) {
    return std::vector<float>(m.ptr<float>(), m.ptr<float>() + m.total() * m.channels());
  };
  auto bytes = [](const cv::Mat& m) { return std::vector<unsigned char>(m.data, m.data + m.total()); };
  return WrapResult{floats(phase),     floats(phaseCopy), floats(texture),         bytes(valid),
                    bytes(modulation), bytes(validCopy),  bytes(modulationCopy)};
}

// Rows 29 wide take every path in turn: sixteen, eight and four pixels at a time, then one.
void ExpectSameWrap(std::vector<unsigned char> bytes, int steps, float modulationThreshold, float rangeThreshold) {
  while (bytes.size() / steps % (29 * 3)) bytes.insert(bytes.end(), steps, 0);
  const WrapResult lanes = Wrap(MakeFrames(bytes, steps, 29), steps, modulationThreshold, rangeThreshold);
  const WrapResult single = Wrap(MakeFrames(bytes, steps, 3), steps, modulationThreshold, rangeThreshold);
  EXPECT_TRUE(SameBits(lanes.phase, single.phase));
  EXPECT_TRUE(SameBits(lanes.phaseCopy, single.phaseCopy));
  EXPECT_TRUE(SameBits(lanes.texture, single.texture));
  EXPECT_EQ(lanes.valid, single.valid);
  EXPECT_EQ(lanes.modulation, single.modulation);
  EXPECT_EQ(lanes.validCopy, single.validCopy);
  EXPECT_EQ(lanes.modulationCopy, single.modulationCopy);
}

TEST(PhaseWrapping, FourPixelsAtATimeEqualOnePixelAtATime) {
  const Intensities t;
  // 4 steps: one pixel for every numerator and denominator pair the formulas can make.
  {
    std::vector<std::pair<int, int>> byValue;  // bytes (first, second) per intensity difference
    const std::vector<float> d = IntensityDifferences();
    for (float v : d)
      for (int a = 0, found = 0; a < 256 && !found; ++a)
        for (int b = 0; b < 256; ++b)
          if (t.value[a] - t.value[b] == v) {
            byValue.push_back({a, b});
            found = 1;
            break;
          }
    std::vector<unsigned char> bytes;
    for (const auto& y : byValue)  // y = I4 - I2
      for (const auto& x : byValue) {  // x = I1 - I3
        const unsigned char pixel[4] = {static_cast<unsigned char>(x.first), static_cast<unsigned char>(y.second),
                                        static_cast<unsigned char>(x.second), static_cast<unsigned char>(y.first)};
        bytes.insert(bytes.end(), pixel, pixel + 4);
      }
    ExpectSameWrap(bytes, 4, 0.5f, 0.02f);
  }
  // 3 steps: every pair of outer bytes around middle bytes across the range.
  for (int middle = 0; middle < 256; middle += 17) {
    std::vector<unsigned char> bytes;
    bytes.reserve(3 * 65536);
    for (int a = 0; a < 256; ++a)
      for (int c = 0; c < 256; ++c) {
        bytes.push_back(static_cast<unsigned char>(a));
        bytes.push_back(static_cast<unsigned char>(middle));
        bytes.push_back(static_cast<unsigned char>(c));
      }
    ExpectSameWrap(bytes, 3, 0.5f, 0.1f);
  }
  // 5 and 7 steps: random bytes, many at the ends of the range, and thresholds met exactly.
  std::mt19937 random(3);
  for (int steps : {5, 7}) {
    std::vector<unsigned char> bytes(static_cast<size_t>(steps) * 29 * 4000);
    for (unsigned char& b : bytes) {
      const unsigned r = random() % 8;
      b = static_cast<unsigned char>(r == 0 ? 0 : r == 1 ? 255 : random() % 256);
    }
    ExpectSameWrap(bytes, steps, 0.5f, 0.02f);
  }
}

// ---- the grid triangulation --------------------------------------------------------------

// The cell rule and the corner test written candidate by candidate.
int PlainTriangulation(int** grid, const cv::Mat& markers, int step, float cosThreshold, const Float3* points,
                       long long pointCount, Int3* out, long long capacity) {
  auto unit = [](const Float3& from, const Float3& to) {
    Float3 e{from.x - to.x, from.y - to.y, from.z - to.z};
    const float inverse = 1.0f / std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
    return Float3{e.x * inverse, e.y * inverse, e.z * inverse};
  };
  auto cosine = [](const Float3& a, const Float3& b) {
    float k = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z);
    if (k <= 0.0001f) k = 0.0001f;
    if (k >= 1.0f) k = 1.0f;
    return k;
  };
  const unsigned long long limit = std::min<long long>(markers.total(), pointCount);
  long long kept = 0;
  auto candidate = [&](int ra, int ca, int rb, int cb, int rc, int cc) {
    if (kept >= capacity) return;
    const int a = grid[ra][ca], b = grid[rb][cb], c = grid[rc][cc];
    if (static_cast<unsigned>(a) >= limit || static_cast<unsigned>(b) >= limit || static_cast<unsigned>(c) >= limit)
      return;
    out[kept] = Int3{a, b, c};
    const Float3 e1 = unit(points[a], points[b]), e2 = unit(points[b], points[c]), e3 = unit(points[c], points[a]);
    if (cosine(e3, e1) < cosThreshold && cosine(e2, e1) < cosThreshold && cosine(e3, e2) < cosThreshold) ++kept;
  };
  auto marked = [&](int r, int c) { return markers.at<float>(r, c) == kUnwrappedMarker; };
  for (int r = 0; r < markers.rows - step; r += step)
    for (int c = 0; c < markers.cols - step; c += step) {
      const bool tl = marked(r, c), tr = marked(r, c + step), bl = marked(r + step, c), br = marked(r + step, c + step);
      if (tl && br) {
        if (tr) candidate(r + step, c + step, r, c, r, c + step);
        if (bl) candidate(r + step, c, r, c, r + step, c + step);
      } else if (tr && bl) {
        if (tl) candidate(r + step, c, r, c, r, c + step);
        if (br) candidate(r + step, c, r, c + step, r + step, c + step);
      }
    }
  return static_cast<int>(kept);
}

TEST(TriangulatePixelGrid, RowsOfSharedEdgesEqualCandidateByCandidate) {
  struct Case {
    int width, height, step;
    float cosThreshold;
    long long capacityShare;  // percent of the candidates
  };
  const Case cases[] = {{2, 2, 1, gFastFilterCosine, 100}, {9, 7, 1, gFastFilterCosine, 100},
                        {33, 21, 1, gFastFilterCosine, 100}, {33, 21, 2, 0.5f, 100},
                        {40, 31, 3, gFastFilterCosine, 100}, {41, 30, 4, 0.9f, 100},
                        {33, 21, 1, gFastFilterCosine, 40},  {10, 3, 5, gFastFilterCosine, 100},
                        {36, 40, 1, gFastFilterCosine, 100}, {36, 40, 1, 0.7f, 100}};
  unsigned seed = 1;
  for (const Case& k : cases) {
    std::mt19937 random(seed++);
    cv::Mat markers(k.height, k.width, CV_32FC1);
    std::vector<int> cells(static_cast<size_t>(k.width) * k.height);
    std::vector<int*> grid;
    for (int r = 0; r < k.height; ++r) grid.push_back(cells.data() + static_cast<size_t>(r) * k.width);
    std::vector<Float3> points;
    for (int r = 0; r < k.height; ++r)
      for (int c = 0; c < k.width; ++c) {
        const unsigned roll = random() % 20;
        markers.at<float>(r, c) = roll == 0 || roll >= 17 ? 4000.999f : kUnwrappedMarker;
        grid[r][c] = roll == 1 ? -1 : roll == 2 ? 1 << 30 : static_cast<int>(points.size());
        // A grid with noise, a few repeated points (zero-length edges) and steep ones.
        Float3 p{static_cast<float>(c), static_cast<float>(r), 0.05f * static_cast<float>(random() % 100)};
        if (roll == 3 && !points.empty()) p = points.back();
        if (roll == 4) p.z = 1e4f;
        points.push_back(p);
      }
    const long long candidates = CountGridTriangles(markers, k.step);
    const long long capacity = std::max<long long>(1, candidates * k.capacityShare / 100);
    std::vector<Int3> expected(static_cast<size_t>(candidates) + 1, Int3{-7, -7, -7}), got = expected;
    const int expectedCount = PlainTriangulation(grid.data(), markers, k.step, k.cosThreshold, points.data(),
                                                 static_cast<long long>(points.size()) - 3, expected.data(), capacity);
    const int gotCount = TriangulatePixelGrid(grid.data(), k.height, k.width, markers, k.step, k.cosThreshold,
                                              points.data(), static_cast<long long>(points.size()) - 3, got.data(),
                                              capacity);
    EXPECT_EQ(gotCount, expectedCount) << k.width << " x " << k.height << " step " << k.step;
    EXPECT_TRUE(std::memcmp(got.data(), expected.data(), got.size() * sizeof(Int3)) == 0)
        << k.width << " x " << k.height << " step " << k.step;
  }
}

}  // namespace
