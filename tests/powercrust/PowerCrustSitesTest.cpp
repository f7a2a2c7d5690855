// Sites: rounding, bounding corners, site numbering across blocks, and the shuffle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "VTK/PowerCrustSites.h"

namespace {

// Coordinates are kept in millionths, rounded half up toward positive infinity: -0.0000005 becomes
// 0, not -1, while -1.6 millionths goes down to -2.
TEST(PowerCrustSites, CoordinatesRoundHalfUpToMillionths) {
  struct Case {
    double x, expected;
  } cases[] = {{0.0000005, 1}, {-0.0000005, 0}, {0.0000014, 1}, {-0.0000016, -2}, {0.25, 250000}, {-0.5, -500000}};
  for (const Case& c : cases) {
    PowerCrustRun run;
    double p[3] = {c.x, 0, 0};
    PcReadFirstSites(run, p, 1);
    EXPECT_EQ(PcSiteRef(run, 0)[0], c.expected) << c.x;
  }
}

TEST(PowerCrustSites, CornersLieFourExtentsOutInTheirOrder) {
  PowerCrustRun run;
  double p[6] = {0.1, 0.2, 0.3, 0.2, 0.25, 0.3};  // extents 0.1, 0.05, 0
  PcReadFirstSites(run, p, 2);
  // Two input sites plus the eight bounding corners.
  ASSERT_EQ(run.numSites, 10);
  EXPECT_EQ(run.boundsMin[0], 100000);
  EXPECT_EQ(run.boundsMax[1], 250000);
  // The bounds in millionths are 100000..200000, 200000..250000 and 300000, so the centre is their
  // midpoint and the offset is four times the largest extent, 4 × 100000 = 400000, on every axis.
  const double centre[3] = {150000, 225000, 300000}, b = 400000;
  // Corners follow the input sites in this order, with the x sign changing slowest.
  const int signs[8][3] = {{1, 1, 1}, {1, 1, -1}, {1, -1, 1}, {1, -1, -1},
                           {-1, 1, 1}, {-1, 1, -1}, {-1, -1, 1}, {-1, -1, -1}};
  for (int c = 0; c < 8; ++c)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(PcSiteRef(run, 2 + c)[k], centre[k] + signs[c][k] * b) << c;
  // The bounds stay those of the input points.
  EXPECT_EQ(run.boundsMax[0], 200000);
}

TEST(PowerCrustSites, SinglePointGivesCornersOnThePoint) {
  PowerCrustRun run;
  double p[3] = {1, 2, 3};
  PcReadFirstSites(run, p, 1);
  // Every extent is zero, so the offset is zero and each corner, sites 1 to 8, lands on the point.
  for (int c = 1; c < 9; ++c)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(PcSiteRef(run, c)[k], PcSiteRef(run, 0)[k]);
}

TEST(PowerCrustSites, NumbersAndReferencesRoundTripAcrossBlocks) {
  PowerCrustRun run;
  const int count = 250000;  // three blocks of 100,000
  std::vector<double> points(3 * count);
  // i × 1e-6 rounds to exactly i millionths, so site[0] == n shows the reference reached site n
  // itself.
  for (int i = 0; i < count; ++i) points[3 * i] = i * 1e-6;
  PcReadFirstSites(run, points.data(), count);
  // Numbers on both sides of the first block boundary, the last input site, and the last corner,
  // count + 7.
  for (int n : {0, 1, 99999, 100000, 100001, 249999, 250007}) {
    const double* site = PcSiteRef(run, n);
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(PcSiteNumber(run, site), n);
    if (n < count) {
      EXPECT_EQ(site[0], n);
    }
  }
  // One past the last corner has no site; the infinity site, a null pointer and a foreign address
  // each map to their own negative number.
  EXPECT_EQ(PcSiteRef(run, count + 8), nullptr);
  EXPECT_EQ(PcSiteNumber(run, run.infinity), -1);
  EXPECT_EQ(PcSiteNumber(run, nullptr), -2);
  double elsewhere[3];
  EXPECT_EQ(PcSiteNumber(run, elsewhere), -3);
}

TEST(PowerCrustSites, GeneratorIsDrand48FromTheSameSeedEveryRun) {
  // X1 = (0x5DEECE66D * X0 + 0xB) mod 2^48 from X0 = (0, 10000, 0) = 655,360,000.
  const uint64_t mask = (uint64_t(1) << 48) - 1;
  const uint64_t x1 = (0x5DEECE66DULL * 655360000ULL + 0xB) & mask;
  const uint64_t x2 = (0x5DEECE66DULL * x1 + 0xB) & mask;
  // A fresh state starts from the same seed, so both runs must draw the same values; dividing by
  // 2^48 maps each 48-bit state into [0, 1).
  for (int run = 0; run < 2; ++run) {
    PowerCrustRun state;
    EXPECT_EQ(PcDrawRandom(state), static_cast<double>(x1) / 281474976710656.0);
    EXPECT_EQ(PcDrawRandom(state), static_cast<double>(x2) / 281474976710656.0);
  }
}

TEST(PowerCrustSites, ShuffleIsAReproduciblePermutationEndingInTheSentinel) {
  std::vector<double> points(3 * 500);
  for (size_t i = 0; i < points.size(); ++i) points[i] = (i * 7919 % 1000) * 1e-3;
  PowerCrustRun a, b;
  PcReadFirstSites(a, points.data(), 500);
  PcReadFirstSites(b, points.data(), 500);
  PcShuffleSites(a);
  PcShuffleSites(b);
  // 500 points plus eight corners; the entry after them holds 508 as an end marker.
  ASSERT_EQ(a.numSites, 508);
  std::vector<int> order(a.siteOrder.begin(), a.siteOrder.begin() + 508);
  EXPECT_EQ(order, std::vector<int>(b.siteOrder.begin(), b.siteOrder.begin() + 508));
  EXPECT_EQ(a.siteOrder[508], 508);
  std::vector<int> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 508; ++i) ASSERT_EQ(sorted[i], i);
  // A permutation that kept site 0 first would hint that no shuffle happened.
  EXPECT_NE(order[0], 0);
  // The draws hand out every site once, then none.
  int drawn = 0;
  while (PcNextSite(a)) ++drawn;
  EXPECT_EQ(drawn, 508);
  EXPECT_EQ(PcNextSite(a), nullptr);
  // A second shuffle resets only the middle word, so it differs from the first.
  PcShuffleSites(b);
  EXPECT_NE(std::vector<int>(b.siteOrder.begin(), b.siteOrder.begin() + 508), order);
}

}  // namespace
