// Site storage, bounding corners and the insertion order.
#include "VTK/PowerCrustSites.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Sites per storage block; a site number n lives in block n / kSitesPerBlock at offset n %
// kSitesPerBlock.
constexpr int kSitesPerBlock = 100000;
// Multiplier and increment of the 48-bit generator. The mask keeps the low 48 bits.
constexpr uint64_t kRandomMultiplier = 0x5DEECE66DULL;
constexpr uint64_t kRandomIncrement = 0xB;
constexpr uint64_t kRandomMask = (uint64_t(1) << 48) - 1;

// Rounds the scaled value to the nearest integer, with halves going up. For example, 2.5 becomes 3
// and -2.5 becomes -2.
double ScaleAndRound(double x) { return std::floor(kPcCoordinateScale * x + 0.5); }

// Slot of site n, with a new block when n starts one.
double* WriteSite(PowerCrustRun& run, int n) {
  // Blocks are zero-filled on allocation. The while loop also creates any skipped blocks, so a
  // block index always matches its position in siteBlocks.
  int block = n / kSitesPerBlock;
  if (block >= kPcMaxBlocks) throw PowerCrustFailure{"too many sites"};
  while (static_cast<int>(run.siteBlocks.size()) <= block)
    run.siteBlocks.emplace_back(new double[static_cast<size_t>(kSitesPerBlock) * run.siteDim]());
  return run.siteBlocks[block].get() + static_cast<size_t>(n % kSitesPerBlock) * run.siteDim;
}

}  // namespace

void PcReadPointSites(PowerCrustRun& run, const double* points, int count) {
  // The previous stage's sites are dropped, but boundsMin and boundsMax are not reset. They only
  // widen.
  PcReleaseSites(run);
  run.siteDim = 3;
  for (int i = 0; i < count; ++i) {
    double* site = WriteSite(run, i);
    for (int k = 0; k < 3; ++k) {
      site[k] = ScaleAndRound(points[3 * static_cast<size_t>(i) + k]);
      run.boundsMin[k] = std::min(run.boundsMin[k], site[k]);
      run.boundsMax[k] = std::max(run.boundsMax[k], site[k]);
    }
  }
  run.numSites = count;
}

void PcReadFirstSites(PowerCrustRun& run, const double* points, int count) {
  PcReadPointSites(run, points, count);
  if (count == 0) return;
  // Corners far enough out that every input point is strictly inside their box.
  double extent = 0, centre[3];
  // The box half-width is four times the largest axis extent. For points spanning 0 to 10 in x,
  // the centre is at 5 and the corners at 5 - 40 and 5 + 40 if x has the largest extent.
  for (int k = 0; k < 3; ++k) extent = std::max(extent, run.boundsMax[k] - run.boundsMin[k]);
  for (int k = 0; k < 3; ++k) centre[k] = run.boundsMin[k] + (run.boundsMax[k] - run.boundsMin[k]) / 2;
  double b = 4 * extent;
  // Bit 2 of corner picks the x sign, bit 1 the y sign and bit 0 the z sign. Corner 0 is (+b, +b,
  // +b) from the centre and corner 7 is (-b, -b, -b).
  for (int corner = 0; corner < 8; ++corner) {
    double* site = WriteSite(run, count + corner);
    site[0] = centre[0] + ((corner & 4) ? -b : b);
    site[1] = centre[1] + ((corner & 2) ? -b : b);
    site[2] = centre[2] + ((corner & 1) ? -b : b);
  }
  run.numSites = count + 8;
}

void PcReadSecondSites(PowerCrustRun& run) {
  PcReleaseSites(run);
  run.siteDim = 4;
  // Needs polePositions, poleRadiusSq and numPoles filled by the pole stage first.
  for (int i = 0; i < run.numPoles; ++i) {
    double* site = WriteSite(run, i);
    const double* c = &run.polePositions[3 * i];
    for (int k = 0; k < 3; ++k) site[k] = ScaleAndRound(c[k]);
    // The weight |c|^2 - r^2 lifts the pole's ball; the hull of these points is the
    // regular triangulation.
    site[3] = ScaleAndRound(c[0] * c[0] + c[1] * c[1] + c[2] * c[2] - run.poleRadiusSq[i]);
  }
  run.numSites = run.numPoles;
}

void PcReleaseSites(PowerCrustRun& run) {
  run.siteBlocks.clear();
  run.numSites = 0;
}

int PcSiteNumber(const PowerCrustRun& run, const double* site) {
  // The point at infinity is recognised by address, before any block is searched.
  if (site == run.infinity) return -1;
  if (!site) return -2;
  const size_t blockLength = static_cast<size_t>(kSitesPerBlock) * run.siteDim;
  auto address = reinterpret_cast<uintptr_t>(site);
  for (size_t b = 0; b < run.siteBlocks.size(); ++b) {
    auto base = reinterpret_cast<uintptr_t>(run.siteBlocks[b].get());
    // The site number is the block's base number plus the byte offset divided by the size of one
    // site.
    if (address >= base && address < base + blockLength * sizeof(double))
      return static_cast<int>(b * kSitesPerBlock + (address - base) / (sizeof(double) * run.siteDim));
  }
  return -3;
}

const double* PcSiteRef(const PowerCrustRun& run, int n) {
  if (n < 0 || n >= run.numSites) return nullptr;
  return run.siteBlocks[n / kSitesPerBlock].get() + static_cast<size_t>(n % kSitesPerBlock) * run.siteDim;
}

double PcDrawRandom(PowerCrustRun& run) {
  // Unsigned multiplication wraps modulo 2^64. Since 2^48 divides 2^64, masking to 48 bits gives
  // the generator step modulo 2^48.
  run.random = (kRandomMultiplier * run.random + kRandomIncrement) & kRandomMask;
  return std::ldexp(static_cast<double>(run.random), -48);
}

void PcShuffleSites(PowerCrustRun& run) {
  // Only the middle word is reset, so the second shuffle continues from the first's low
  // and high words; the order stays the same from run to run.
  run.random = (run.random & ~(uint64_t(0xFFFF) << 16)) | (uint64_t(10000) << 16);
  const int n = run.numSites;
  // siteOrder only grows, so entries past n may remain from a larger earlier stage.
  if (static_cast<int>(run.siteOrder.size()) < n + 1) run.siteOrder.resize(n + 1);
  // Entry n acts as a sentinel: the loop below never moves it, so PcNextSite returns none after
  // the n shuffled sites.
  for (int i = 0; i <= n; ++i) run.siteOrder[i] = i;
  for (int i = 0; i < n; ++i) {
    int t = run.siteOrder[i];
    double u = PcDrawRandom(run);
    // u is below 1, so j falls in [i, n - 1]. Each position swaps with a uniformly chosen later or
    // equal one.
    int j = i + static_cast<int>((n - i) * u);
    run.siteOrder[i] = run.siteOrder[j];
    run.siteOrder[j] = t;
  }
  run.siteDraws = 0;
}

const double* PcNextSite(PowerCrustRun& run) {
  // Stops once the n + 1 entries, sentinel included, have been drawn, and never reads past the
  // vector.
  if (run.siteDraws > run.numSites || run.siteDraws >= static_cast<int>(run.siteOrder.size())) return nullptr;
  int n = run.siteOrder[run.siteDraws++];
  return n >= run.numSites ? nullptr : PcSiteRef(run, n);
}
