#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "scan/PhaseUnwrapping.h"
#include "tests/scan/ScanTestMaps.h"

namespace {

// Restores the residue threshold a test changes.
struct ResidueThreshold {
  explicit ResidueThreshold(float value) { gResidueThreshold = value; }
  ~ResidueThreshold() { gResidueThreshold = 0.1f; }
};

// Wrapped values of a ramp of `step` cycles per pixel down the rows.
std::vector<float> VerticalRamp(int rows, int cols, float step) {
  std::vector<float> v;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const float t = step * r;
      v.push_back(t - std::round(t));
    }
  return v;
}

// ---- residues and the one-pixel step ---------------------------------------------------

TEST(FilterResidue, LoopWhoseStepsDoNotCloseClearsItsFourPixels) {
  ResidueThreshold residue(0.5f);
  PhaseMapSet s = MakePhaseSet(4, 4, {});
  s.phase.at<float>(1, 2) = 0.05f;
  s.phase.at<float>(2, 2) = 0.4f;
  s.phase.at<float>(2, 1) = -0.3f;
  FilterResidue(kResidueTolerance, 1, 1, s.phase, s.validMask);
  for (auto [r, c] : {std::pair{1, 1}, {1, 2}, {2, 1}, {2, 2}}) EXPECT_EQ(ValidAt(s, r, c), 0) << r << c;
  EXPECT_EQ(ValidAt(s, 1, 3), 1);
  EXPECT_EQ(PhaseAt(s, 2, 2), 0.4f);  // the loop test changes masks only
}

TEST(FilterResidue, HorizontalJumpAboveResidueZeroesThePair) {
  struct Case {
    float residue, step;
    bool cleared;
  };
  for (const Case& k : {Case{0.1f, 0.2f, true}, Case{0.1f, 0.05f, false}, Case{0.0f, 0.001f, true},
                        Case{0.0f, 0.0f, false}, Case{0.1f, 0.95f, false}}) {  // 0.95 wraps to -0.05
    SCOPED_TRACE(k.step);
    ResidueThreshold residue(k.residue);
    // Every row the same, so the loop test passes.
    PhaseMapSet s = MakePhaseSet(3, 4, {0, 0, k.step, k.step, 0, 0, k.step, k.step, 0, 0, k.step, k.step});
    FilterResidue(kResidueTolerance, 1, 1, s.phase, s.validMask);
    EXPECT_EQ(ValidAt(s, 1, 1), k.cleared ? 0 : 1);
    EXPECT_EQ(ValidAt(s, 1, 2), k.cleared ? 0 : 1);
    EXPECT_EQ(PhaseAt(s, 1, 2), k.cleared ? 0.0f : k.step);
  }
}

TEST(FilterResidue, BorderAndMaskedPixelsAreLeftAlone) {
  ResidueThreshold residue(0.0f);
  PhaseMapSet s = MakePhaseSet(3, 3, {0, 0.3f, 0, 0.3f, 0, 0.3f, 0, 0.3f, 0});
  EXPECT_EQ(FilterResidue(0.25f, 0, 1, s.phase, s.validMask), 0.25f);
  s.validMask.at<unsigned char>(1, 1) = 0;
  EXPECT_EQ(FilterResidue(0.25f, 1, 1, s.phase, s.validMask), 0.25f);
  EXPECT_EQ(PhaseAt(s, 1, 2), 0.3f);
}

TEST(UnwrapPixelFrom, TakesTheCongruentValueNearestTheReference) {
  PhaseMapSet s = MakePhaseSet(1, 3, {0.4f, -0.45f, 0.2f});
  s.validMask.at<unsigned char>(0, 2) = 0;
  UnwrapPixelFrom(s, true, 3.2f, 0, 0);
  UnwrapPixelFrom(s, true, 3.9f, 0, 1);
  UnwrapPixelFrom(s, true, 3.9f, 0, 2);
  EXPECT_FLOAT_EQ(PhaseAt(s, 0, 0), 3.4f);
  EXPECT_FLOAT_EQ(PhaseAt(s, 0, 1), 3.55f);
  EXPECT_EQ(PhaseAt(s, 0, 2), 0.2f);  // invalid: untouched
  EXPECT_EQ(MarkerAt(s, 0, 1), kUnwrappedMarker);
  EXPECT_EQ(MarkerAt(s, 0, 2), 0.0f);
  EXPECT_EQ(ValidAt(s, 0, 0), 0);
}

TEST(Unwrapping, EveryMethodRefusesSetsThatDoNotFit) {
  for (UnwrapMethod m : {UnwrapMethod::QualityGuided, UnwrapMethod::FloodFill, UnwrapMethod::MultiLevel,
                         UnwrapMethod::Linear}) {
    PhaseMapSet s = MakePhaseSet(3, 3, {0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.3f});
    s.markerMap.release();
    EXPECT_FALSE(UnwrapPhaseMaps(m, s, true));
    EXPECT_EQ(ValidAt(s, 1, 1), 1);
    s.validMask = cv::Mat::ones(2, 3, CV_8UC1);
    EXPECT_FALSE(UnwrapPhaseMaps(m, s, false));
  }
}

// ---- "Quality-G" ---------------------------------------------------------------------

TEST(QualityGuided, OnePixelKeepsItsPhaseAndIsMarked) {
  PhaseMapSet s = MakePhaseSet(1, 1, {0.3f});
  ASSERT_TRUE(UnwrapQualityGuided(s, true));
  EXPECT_EQ(PhaseAt(s, 0, 0), 0.3f);
  EXPECT_EQ(MarkerAt(s, 0, 0), kUnwrappedMarker);
  float quality = 0;
  ComputeQualityMap(s.phase.ptr<float>(), 1, 1, PixelRegion{0, 0, 1, 1}, &quality);
  EXPECT_EQ(quality, 1.0f);
}

TEST(QualityGuided, RampOfThreeTenthsPerPixelRisesSteadily) {
  PhaseMapSet s = MakePhaseSet(12, 1, VerticalRamp(12, 1, 0.3f));
  ASSERT_TRUE(UnwrapQualityGuided(s, true));
  for (int r = 1; r < 12; ++r) EXPECT_NEAR(PhaseAt(s, r, 0) - PhaseAt(s, r - 1, 0), 0.3f, 1e-5) << r;
  EXPECT_EQ(PhaseAt(s, 6, 0), VerticalRamp(12, 1, 0.3f)[6]);  // the seed keeps its wrapped value
}

TEST(QualityGuided, InvalidSeedStartsTheGrowthButStaysUnmarked) {
  PhaseMapSet s = MakePhaseSet(5, 5, VerticalRamp(5, 5, 0.2f));
  s.validMask.at<unsigned char>(2, 2) = 0;
  s.modulationMask.at<unsigned char>(2, 2) = 1;
  const float seedPhase = PhaseAt(s, 2, 2);
  ASSERT_TRUE(UnwrapQualityGuided(s, true));
  EXPECT_EQ(MarkerAt(s, 2, 2), 0.0f);
  EXPECT_EQ(s.modulationMask.at<unsigned char>(2, 2), 1);
  EXPECT_EQ(PhaseAt(s, 2, 2), seedPhase);
  EXPECT_NEAR(PhaseAt(s, 3, 2), seedPhase + 0.2f, 1e-5);  // unwrapped against the seed
  EXPECT_EQ(MarkerAt(s, 4, 4), kUnwrappedMarker);
}

TEST(QualityGuided, PixelsCutOffFromTheSeedBecomeZeroAndKeepTheirMasks) {
  // A wall of invalid pixels beside the seed (at cols / 2); the wider map puts whole groups
  // of cut-off pixels through the write-back's lanes.
  for (int cols : {5, 37})
    for (int lanes : kUnwrapLaneWidths) {
      SCOPED_TRACE(testing::Message() << cols << " columns, lanes " << lanes);
      const LanesAtMost limit(lanes);
      const int wall = cols == 5 ? 3 : cols / 2 - 1;
      const int cutFrom = cols == 5 ? 4 : 0, cutTo = cols == 5 ? 5 : wall, reached = cols == 5 ? 0 : cols - 1;
      PhaseMapSet s = MakePhaseSet(5, cols, std::vector<float>(5 * cols, 0.25f));
      for (int r = 0; r < 5; ++r) s.validMask.at<unsigned char>(r, wall) = 0;
      s.modulationMask.at<unsigned char>(1, cutFrom) = 1;
      ASSERT_TRUE(UnwrapQualityGuided(s, true));
      for (int r = 0; r < 5; ++r)
        for (int c = cutFrom; c < cutTo; ++c) {
          EXPECT_EQ(PhaseAt(s, r, c), 0.0f) << r << "," << c;
          EXPECT_EQ(MarkerAt(s, r, c), 0.0f) << r << "," << c;
          EXPECT_EQ(ValidAt(s, r, c), 1) << r << "," << c;
        }
      EXPECT_EQ(s.modulationMask.at<unsigned char>(1, cutFrom), 1);
      EXPECT_EQ(PhaseAt(s, 1, reached), 0.25f);
      EXPECT_EQ(MarkerAt(s, 1, reached), kUnwrappedMarker);
      EXPECT_EQ(ValidAt(s, 1, reached), 0);
    }
}

// The corner pixel is reached from its lower and its right neighbour, which disagree by
// a whole cycle about it: which one continues first decides the result.
TEST(QualityGuided, BestQualityFirstAndEqualQualitiesInArrivalOrder) {
  // 3 x 3, seed (1, 1). Left (0,1) = -0.4, up (1,0) = 0.4, corner (0,0) = 0.5.
  const std::vector<float> wrapped = {0.5f, 0.4f, 0.0f, -0.4f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  struct Case {
    float leftQuality, upQuality, corner;
  };
  // Equal: left was queued before up, so it goes first. Up better: it goes first.
  for (const Case& k : {Case{0.5f, 0.5f, -0.5f}, Case{0.4f, 0.6f, 0.5f}, Case{0.6f, 0.4f, -0.5f}}) {
    std::vector<float> quality(9, 0.5f);
    quality[3] = k.leftQuality;
    quality[1] = k.upQuality;
    quality[0] = 0.1f;
    std::vector<unsigned char> valid(9, 1), modulation(9, 1);
    std::vector<float> markers(9, 0.0f), unwrapped(9, 0.0f);
    GuidedFloodUnwrap(wrapped.data(), 3, 3, PixelRegion{0, 0, 3, 3}, quality.data(), valid.data(),
                      modulation.data(), markers.data(), true, unwrapped.data());
    EXPECT_FLOAT_EQ(unwrapped[0], k.corner) << k.leftQuality << " " << k.upQuality;
    EXPECT_EQ(markers[0], kUnwrappedMarker);
    EXPECT_EQ(modulation[0], 0);
  }
}

// The growth order written the plain way: an ordered multimap on quality, largest first,
// each entry inserted behind its equals.
void ReferenceGuidedFlood(const std::vector<float>& wrapped, int w, int h, const std::vector<float>& quality,
                          std::vector<unsigned char>& valid, std::vector<float>& markers, std::vector<float>& out) {
  std::multimap<float, int, std::greater<float>> queue;
  std::vector<unsigned char> visited(w * h, 0);
  const int seed = (h / 2) * w + w / 2;
  out[seed] = wrapped[seed];
  queue.insert({quality[seed], seed});
  visited[seed] = 1;
  if (valid[seed]) {
    valid[seed] = 0;
    markers[seed] = kUnwrappedMarker;
  }
  while (!queue.empty()) {
    const int p = queue.begin()->second;
    queue.erase(queue.begin());
    const int x = p % w, y = p / w;
    const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
    for (const auto& n : next) {
      if (n[0] < 0 || n[0] >= w || n[1] < 0 || n[1] >= h) continue;
      const int q = n[1] * w + n[0];
      if (visited[q] || !valid[q]) continue;
      float d = wrapped[q] - wrapped[p];
      if (d < -0.5f)
        d += 1.0f;
      else if (d > 0.5f)
        d -= 1.0f;
      out[q] = d + out[p];
      valid[q] = 0;
      markers[q] = kUnwrappedMarker;
      queue.insert(queue.upper_bound(quality[q]), {quality[q], q});
      visited[q] = 1;
    }
  }
}

// The growth and the reference on the same inputs: results, markers and the valid mask
// must agree, whatever lanes the set-up takes; bitwise compares the results' bits (NaN
// is never equal to itself).
void ExpectGrowthMatchesReference(const std::vector<float>& wrapped, int w, int h, const std::vector<float>& quality,
                                  const std::vector<unsigned char>& validBefore, int trial, bool bitwise = false) {
  std::vector<float> expected(w * h, 0.0f), expectedMarkers(w * h, 0.0f);
  std::vector<unsigned char> expectedValid = validBefore;
  ReferenceGuidedFlood(wrapped, w, h, quality, expectedValid, expectedMarkers, expected);
  for (int lanes : kUnwrapLaneWidths) {
    const LanesAtMost limit(lanes);
    std::vector<float> out(w * h, 0.0f), markers(w * h, 0.0f);
    std::vector<unsigned char> valid = validBefore, modulation(w * h, 1);
    GuidedFloodUnwrap(wrapped.data(), w, h, PixelRegion{0, 0, w, h}, quality.data(), valid.data(), modulation.data(),
                      markers.data(), true, out.data());
    if (bitwise)
      ASSERT_EQ(std::memcmp(out.data(), expected.data(), out.size() * sizeof(float)), 0)
          << "trial " << trial << ", lanes " << lanes;
    else
      ASSERT_EQ(out, expected) << "trial " << trial << ", lanes " << lanes;
    ASSERT_EQ(markers, expectedMarkers) << "lanes " << lanes;
    ASSERT_EQ(valid, expectedValid) << "lanes " << lanes;
  }
}

// Random wrapped phases (so that the unwrapping path shows in the result), few distinct
// qualities (many ties) and holes: the two must agree to the bit.
TEST(QualityGuided, GrowthOrderMatchesTheOrderedMultimap) {
  std::mt19937 random(11);
  for (int trial = 0; trial < 20; ++trial) {
    const int w = 5 + static_cast<int>(random() % 40), h = 3 + static_cast<int>(random() % 30);
    const int levels = 1 + static_cast<int>(random() % 6);
    std::vector<float> wrapped(w * h), quality(w * h);
    std::vector<unsigned char> valid(w * h);
    for (int i = 0; i < w * h; ++i) {
      wrapped[i] = std::uniform_real_distribution<float>(-0.5f, 0.5f)(random);
      quality[i] = (trial % 3 == 0) ? std::uniform_real_distribution<float>(0, 1)(random)
                                    : static_cast<float>(random() % levels) / levels;
      valid[i] = random() % 7 != 0;
    }
    ASSERT_NO_FATAL_FAILURE(ExpectGrowthMatchesReference(wrapped, w, h, quality, valid, trial));
  }
}

// Qualities gathered close below 1 (as a scan's are) with others outside the 65536
// float steps where most of them lie, right at its edges, and signed zeros: the order
// must still be the multimap's.
TEST(QualityGuided, GrowthOrderHoldsAcrossTheRankingWindow) {
  std::mt19937 random(5);
  const int w = 120, h = 90;
  auto fromBits = [](uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
  };
  // 0.99 and its neighbours: its 16-bit prefix window runs from prefix << 16 to that + 65535.
  uint32_t bits;
  const float base = 0.99f;
  std::memcpy(&bits, &base, sizeof bits);
  const uint32_t windowStart = bits & 0xffff0000u, windowEnd = windowStart + 0xffffu;
  const float edges[] = {fromBits(windowStart - 1), fromBits(windowStart), fromBits(windowEnd),
                         fromBits(windowEnd + 1), 0.0f, -0.0f, 1.0f, 0.25f};
  for (int trial = 0; trial < 6; ++trial) {
    std::vector<float> wrapped(w * h), quality(w * h);
    std::vector<unsigned char> valid(w * h);
    for (int i = 0; i < w * h; ++i) {
      wrapped[i] = std::uniform_real_distribution<float>(-0.5f, 0.5f)(random);
      const unsigned roll = random() % 10;
      if (roll < 7)
        quality[i] = fromBits(windowStart + static_cast<uint32_t>(random() % (trial < 3 ? 40 : 65536)));
      else if (roll < 9)
        quality[i] = edges[random() % 8];
      else
        quality[i] = std::uniform_real_distribution<float>(0, 1)(random);
      valid[i] = random() % 9 != 0;
    }
    ASSERT_NO_FATAL_FAILURE(ExpectGrowthMatchesReference(wrapped, w, h, quality, valid, trial));
  }
}

// Long runs of valid pixels whose qualities share the ranking window, with many ties,
// on maps of odd sizes (the rows end in part runs), with the seed valid or not: the runs
// are set up several pixels at a time, and the order must still be the multimap's.
TEST(QualityGuided, GrowthOrderHoldsOverLongValidRuns) {
  struct Case {
    int w, h;
    int distinct;  // quality values inside the window
    bool seedValid;
    int run = 1;  // a quality holds for about this many pixels
  };
  // The last two: runs of one quality across whole groups of sixteen pixels.
  const Case cases[] = {{8, 9, 3, true},     {9, 3, 1, false},  {37, 29, 5, true},       {131, 77, 12, true},
                        {64, 41, 2, false}, {203, 45, 3, true, 40}, {150, 33, 2, false, 25}};
  std::mt19937 random(41);
  uint32_t bits;
  const float base = 0.97f;
  std::memcpy(&bits, &base, sizeof bits);
  int trial = 0;
  for (const Case& k : cases) {
    std::vector<float> wrapped(k.w * k.h), quality(k.w * k.h);
    std::vector<unsigned char> valid(k.w * k.h);
    uint32_t key = bits & 0xffff0000u;
    for (int i = 0; i < k.w * k.h; ++i) {
      wrapped[i] = std::uniform_real_distribution<float>(-0.5f, 0.5f)(random);
      if (k.run == 1 || random() % k.run == 0)
        key = (bits & 0xffff0000u) + 17u * static_cast<uint32_t>(random() % k.distinct);
      std::memcpy(&quality[i], &key, sizeof key);
      if (random() % 50 == 0) quality[i] = 0.25f;  // outside the window
      valid[i] = random() % 40 != 0;
    }
    valid[(k.h / 2) * k.w + k.w / 2] = k.seedValid;
    ASSERT_NO_FATAL_FAILURE(ExpectGrowthMatchesReference(wrapped, k.w, k.h, quality, valid, trial++));
  }
}

// Wrapped phases that are huge, infinite or NaN (from 2^100 on the growth keeps a wider
// grid cell, since a sum could come out as any bit pattern): still the multimap's
// results, compared bit for bit.
TEST(QualityGuided, GrowthOrderHoldsForHugeAndNonFinitePhases) {
  std::mt19937 random(23);
  const float odd[] = {1e30f, -1e30f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(), 0x1p100f};
  for (int trial = 0; trial < 8; ++trial) {
    const int w = 6 + static_cast<int>(random() % 30), h = 4 + static_cast<int>(random() % 20);
    std::vector<float> wrapped(w * h), quality(w * h);
    std::vector<unsigned char> valid(w * h);
    for (int i = 0; i < w * h; ++i) {
      wrapped[i] = std::uniform_real_distribution<float>(-0.5f, 0.5f)(random);
      quality[i] = static_cast<float>(random() % 4) / 4;
      valid[i] = random() % 7 != 0;
    }
    // One odd value per trial, anywhere, the seed included.
    wrapped[trial == 0 ? (h / 2) * w + w / 2 : random() % (w * h)] = odd[trial % 7];
    ASSERT_NO_FATAL_FAILURE(ExpectGrowthMatchesReference(wrapped, w, h, quality, valid, trial, true));
  }
}

TEST(QualityGuided, LocalVarianceOfAConstantIsZeroAndOfAStepIsTheSampleVariance) {
  std::vector<float> constant(20, 0.25f), out(20, -1.0f);
  ComputeLocalVariance(constant.data(), 5, 4, PixelRegion{0, 0, 5, 4}, out.data(), 5, 4, PixelRegion{0, 0, 5, 4});
  for (float v : out) EXPECT_NEAR(v, 0.0f, 1e-12);
  // Interior pixel (2, 1) of a map that is 1 only in column 3: three ones among nine.
  std::vector<float> step(20, 0.0f);
  for (int r = 0; r < 4; ++r) step[r * 5 + 3] = 1.0f;
  ComputeLocalVariance(step.data(), 5, 4, PixelRegion{0, 0, 5, 4}, out.data(), 5, 4, PixelRegion{0, 0, 5, 4});
  EXPECT_FLOAT_EQ(out[1 * 5 + 2], static_cast<float>((3.0 - 9.0 / 9.0) / 8.0));
  // Corner (0, 0): window of four pixels, none set.
  EXPECT_EQ(out[0], 0.0f);
  // Corner (4, 0): window columns 3..4, rows 0..1: two ones among four.
  EXPECT_FLOAT_EQ(out[4], static_cast<float>((2.0 - 4.0 / 4.0) / 3.0));
}

TEST(QualityGuided, RegionFramesAndFills) {
  std::vector<float> map(30, 0.0f);
  FillRegionFrame(map.data(), 6, 5, PixelRegion{1, 1, 5, 5}, 100.0f);
  EXPECT_EQ(map[1 * 6 + 1], 100.0f);
  EXPECT_EQ(map[2 * 6 + 2], 0.0f);  // inside the frame
  EXPECT_EQ(map[4 * 6 + 4], 100.0f);
  EXPECT_EQ(map[0], 0.0f);          // outside the region
  FillRegionFrame(map.data(), 6, 5, PixelRegion{0, 0, 2, 9}, 7.0f);  // narrow and clipped: filled whole
  EXPECT_EQ(map[4 * 6 + 1], 7.0f);
  FillRegion(map.data(), 6, 5, PixelRegion{4, 4, 2, 2}, 9.0f);  // inverted: nothing
  for (float v : map) EXPECT_NE(v, 9.0f);
}

// ---- "Flood-Fill" -------------------------------------------------------------------

TEST(PixelQueue, FirstInFirstOutAndRefusesWhenFull) {
  PixelQueue queue(PixelQueue::kFloodFillCapacity);
  for (int i = 0; i < 32000; ++i) ASSERT_EQ(queue.Push(static_cast<uint64_t>(i)), 1);
  EXPECT_EQ(queue.Push(99), 0);
  EXPECT_EQ(queue.count, 32000);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(queue.Pop(), static_cast<uint64_t>(i));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(queue.Push(50000 + i), 1);  // around the ring
  EXPECT_EQ(queue.Push(1), 0);
  for (int i = 10; i < 32000; ++i) ASSERT_EQ(queue.Pop(), static_cast<uint64_t>(i));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(queue.Pop(), static_cast<uint64_t>(50000 + i));
  EXPECT_TRUE(queue.Empty());
}

TEST(FloodFill, BoxSumsAndTheStartPixel) {
  PhaseMapSet s = MakePhaseSet(140, 140, {});
  const cv::Mat box = ComputeMaskBoxSums(s.validMask);
  EXPECT_EQ(box.at<int>(64, 64), 128 * 128);
  EXPECT_EQ(box.at<int>(75, 75), 128 * 128);
  EXPECT_EQ(box.at<int>(63, 64), 0);
  EXPECT_EQ(box.at<int>(76, 70), 0);
  int column = -1, row = -1;
  FindFloodStart(s.phase, s.validMask, &column, &row);
  EXPECT_EQ(column, 64);  // ties: the first in row-major order
  EXPECT_EQ(row, 64);
  for (int r = 0; r < 140; ++r) s.validMask.at<unsigned char>(r, 1) = 0;
  FindFloodStart(s.phase, s.validMask, &column, &row);
  EXPECT_EQ(column, 65);
  EXPECT_EQ(row, 64);
  PhaseMapSet small = MakePhaseSet(128, 300, {});
  FindFloodStart(small.phase, small.validMask, &column, &row);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(row, 0);
}

TEST(FloodFill, InvalidStartUnwrapsNothing) {
  PhaseMapSet s = MakePhaseSet(20, 20, VerticalRamp(20, 20, 0.2f));
  s.validMask.at<unsigned char>(0, 0) = 0;
  const cv::Mat before = s.phase.clone();
  ASSERT_TRUE(UnwrapFloodFill(s, true));
  EXPECT_EQ(cv::norm(before, s.phase, cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::countNonZero(s.markerMap), 0);
}

TEST(FloodFill, RegionLargerThanTheQueueIsUnwrappedCompletely) {
  PhaseMapSet s = MakePhaseSet(300, 300, VerticalRamp(300, 300, 0.05f));
  ASSERT_TRUE(UnwrapFloodFill(s, true));
  EXPECT_EQ(cv::countNonZero(s.markerMap), 300 * 300);
  // Start (64, 64) keeps its wrapped value; the ramp then rises 0.05 a row.
  for (int r = 1; r < 300; ++r) ASSERT_NEAR(PhaseAt(s, r, 7) - PhaseAt(s, r - 1, 7), 0.05f, 1e-4) << r;
  EXPECT_NEAR(PhaseAt(s, 64, 64), VerticalRamp(300, 300, 0.05f)[64 * 300 + 64], 1e-6);
}

// ---- "MultiLevel" -------------------------------------------------------------------

TEST(MultiLevel, NeverUnwrapsTheLastRowOrColumn) {
  PhaseMapSet s = MakePhaseSet(6, 7, VerticalRamp(6, 7, 0.1f));
  ASSERT_TRUE(UnwrapMultiLevelSequence(s, true));
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 7; ++c) {
      const bool edge = r == 5 || c == 6;
      EXPECT_EQ(MarkerAt(s, r, c), edge ? 0.0f : kUnwrappedMarker) << r << "," << c;
      if (edge) {
        EXPECT_EQ(PhaseAt(s, r, c), 0.0f);
      }
    }
  for (int r = 1; r < 5; ++r) EXPECT_NEAR(PhaseAt(s, r, 2) - PhaseAt(s, r - 1, 2), 0.1f, 1e-5);
}

TEST(MultiLevel, InvalidCentreUnwrapsNothingAndZeroesEveryPhase) {
  PhaseMapSet s = MakePhaseSet(6, 6, VerticalRamp(6, 6, 0.1f));
  s.validMask.at<unsigned char>(3, 3) = 0;
  ASSERT_TRUE(UnwrapMultiLevelSequence(s, true));
  EXPECT_EQ(cv::countNonZero(s.phase), 0);
  EXPECT_EQ(cv::countNonZero(s.markerMap), 0);
}

TEST(MultiLevel, LevelsOfAnAllZeroQualityMapAreNotNumbers) {
  const cv::Mat quality = cv::Mat::zeros(4, 4, CV_32FC1);
  float levels[4];
  ComputeQualityLevels(quality, levels);
  for (float t : levels) EXPECT_TRUE(std::isnan(t));
  cv::Mat some = cv::Mat::zeros(1, 4, CV_32FC1);
  some.at<float>(0, 1) = 1.0f;
  some.at<float>(0, 3) = 3.0f;
  ComputeQualityLevels(some, levels);
  EXPECT_FLOAT_EQ(levels[0], 2.0f);
  EXPECT_FLOAT_EQ(levels[1], 3.0f);
  EXPECT_FLOAT_EQ(levels[3], 6.0f);
}

TEST(MultiLevel, GradientQualityTakesOnlyTheFirstLaterCandidateThatBeatsTheFirst) {
  // Around (1, 1): up step 0.1, down step 0.3, left step 0.4: down beats up and wins;
  // left is never compared although larger.
  PhaseMapSet s = MakePhaseSet(3, 3, {0, 0.0f, 0, -0.4f, 0.1f, 0.1f, 0, 0.4f, 0});
  ResidueThreshold residue(1.0f);
  cv::Mat quality;
  ComputeGradientQualityMap(s.phase, s.validMask, quality);
  EXPECT_FLOAT_EQ(quality.at<float>(1, 1), 0.3f);
  EXPECT_EQ(quality.at<float>(0, 0), 0.0f);
}

// ---- "Linear" ----------------------------------------------------------------------

TEST(Linear, InvalidPixelStaysButServesAsReference) {
  PhaseMapSet s = MakePhaseSet(1, 3, {0.4f, 0.45f, -0.45f});
  s.validMask.at<unsigned char>(0, 1) = 0;
  ASSERT_TRUE(UnwrapLinear(s, true));
  EXPECT_EQ(PhaseAt(s, 0, 0), 0.4f);
  EXPECT_EQ(PhaseAt(s, 0, 1), 0.45f);
  EXPECT_EQ(MarkerAt(s, 0, 1), 0.0f);
  EXPECT_FLOAT_EQ(PhaseAt(s, 0, 2), 0.55f);
  EXPECT_EQ(MarkerAt(s, 0, 2), kUnwrappedMarker);
}

TEST(Linear, FirstRowLeftToRightThenEachPixelFromAbove) {
  // A ramp along both axes: 0.3 a column, 0.2 a row.
  std::vector<float> v;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 5; ++c) {
      const float t = 0.3f * c + 0.2f * r;
      v.push_back(t - std::round(t));
    }
  PhaseMapSet s = MakePhaseSet(4, 5, v);
  ASSERT_TRUE(UnwrapLinear(s, true));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 5; ++c) EXPECT_NEAR(PhaseAt(s, r, c), 0.3f * c + 0.2f * r, 1e-5) << r << "," << c;
}

TEST(Linear, ObjectAndReferenceTogetherNeedOneSize) {
  gObjectMaps = MakePhaseSet(4, 4, VerticalRamp(4, 4, 0.3f));
  gReferenceMaps = MakePhaseSet(4, 4, VerticalRamp(4, 4, 0.2f));
  ASSERT_TRUE(UnwrapLinearObjectAndReference());
  EXPECT_NEAR(PhaseAt(gObjectMaps, 3, 1), 0.9f, 1e-5);
  EXPECT_NEAR(PhaseAt(gReferenceMaps, 3, 1), 0.6f, 1e-5);
  EXPECT_EQ(MarkerAt(gObjectMaps, 3, 1), kUnwrappedMarker);
  EXPECT_EQ(MarkerAt(gObjectMaps, 3, 3), 0.0f);  // a corner: no interior neighbour reaches it
  gReferenceMaps = MakePhaseSet(4, 5, {});
  EXPECT_FALSE(UnwrapLinearObjectAndReference());
  ReleaseScanPhaseMaps();
}

// ---- object and reference --------------------------------------------------------------

// Every method records where it started, the pixel whose wrapped value the map keeps.
TEST(ObjectAndReference, EveryMethodRecordsItsSeed) {
  struct Case {
    UnwrapMethod method;
    cv::Point seed;
  };
  // "Flood-Fill": the first pixel whose 128 x 128 box is all valid.
  for (const Case& k : {Case{UnwrapMethod::QualityGuided, {75, 70}}, Case{UnwrapMethod::FloodFill, {64, 64}},
                        Case{UnwrapMethod::MultiLevel, {75, 70}}, Case{UnwrapMethod::Linear, {0, 0}}}) {
    SCOPED_TRACE(static_cast<int>(k.method));
    PhaseMapSet s = MakePhaseSet(140, 150, VerticalRamp(140, 150, 0.05f));
    ASSERT_TRUE(UnwrapPhaseMaps(k.method, s, true));
    EXPECT_EQ(s.seed, k.seed);
  }
}

// The object is brought to the reference's cycle at its seed; where either map left the
// seed out, at the nearest pixel both unwrapped. Pixels the object did not unwrap stay.
TEST(ObjectAndReference, ObjectTakesTheReferencesCycleAtItsSeedOrTheNearestPixelUnwrappedInBoth) {
  PhaseMapSet object = MakePhaseSet(5, 5, std::vector<float>(25, 2.3f));
  PhaseMapSet reference = MakePhaseSet(5, 5, std::vector<float>(25, 0.1f));
  object.markerMap.setTo(kUnwrappedMarker);
  reference.markerMap.setTo(kUnwrappedMarker);
  object.markerMap.at<float>(4, 4) = 0.0f;
  object.seed = cv::Point(3, 1);
  object.phase.at<float>(1, 3) = 1.2f;  // at the seed: one cycle
  EXPECT_EQ(AlignObjectToReferenceCycle(object, reference), 1);
  EXPECT_FLOAT_EQ(PhaseAt(object, 2, 2), 1.3f);
  EXPECT_FLOAT_EQ(PhaseAt(object, 4, 4), 2.3f);
  EXPECT_EQ(AlignObjectToReferenceCycle(object, reference), 0);  // once there, it stays

  // The seed left out of the reference: the ring around it from its top row, left to right.
  reference.markerMap.at<float>(1, 3) = 0.0f;
  object.phase.at<float>(0, 2) = -1.85f;  // -1.95 cycles off: two
  EXPECT_EQ(AlignObjectToReferenceCycle(object, reference), -2);
  EXPECT_FLOAT_EQ(PhaseAt(object, 2, 2), 3.3f);
  // No seed: the picture's centre.
  object.seed = cv::Point(-1, -1);
  object.phase.at<float>(2, 2) = 0.7f;
  EXPECT_EQ(AlignObjectToReferenceCycle(object, reference), 1);
  EXPECT_FLOAT_EQ(PhaseAt(object, 2, 2), -0.3f);
  // Nothing unwrapped in both, or maps of two sizes: nothing changes.
  reference.markerMap.setTo(0.0f);
  EXPECT_EQ(AlignObjectToReferenceCycle(object, reference), 0);
  EXPECT_EQ(AlignObjectToReferenceCycle(object, MakePhaseSet(5, 4, {})), 0);
  EXPECT_FLOAT_EQ(PhaseAt(object, 2, 2), -0.3f);
}

}  // namespace
