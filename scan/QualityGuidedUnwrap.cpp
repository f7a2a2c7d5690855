// "Quality-G": region growing from the image centre through the best-quality pixel
// reached so far, quality being 1 / (1 + local variance of the wrapped phase steps).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>

#include "scan/PhaseUnwrapSteps.h"
#include "scan/PhaseUnwrapping.h"

namespace {

// ---- the ordered queue ------------------------------------------------------------------
// Qualities are ranked once per call (equal qualities share a rank, better ones rank
// higher); the queue is then one first-in-first-out bucket per rank, and the best
// non-empty bucket is found through a bit tree. Taking from the best bucket in arrival
// order is exactly "best quality first, equal qualities in the order they came", at a
// near-constant cost per pixel instead of a heap's logarithm over a frontier that grows
// to a good part of the image (a fifth of it on a noisy scan).

inline uint32_t OrderedBits(float q) {
  if (q == 0.0f) q = 0.0f;  // -0 and +0 are equal qualities
  uint32_t u;
  std::memcpy(&u, &q, sizeof u);
  return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

// Set of ranks with a fast "highest member below": one bit per rank, and above each
// level of 64-bit words a level with one bit per non-zero word, up to a single word.
struct RankBits {
  static constexpr int kMaxLevels = 6;  // 64^6 ranks, beyond any map
  std::vector<uint64_t> words;
  uint64_t* level[kMaxLevels] = {};
  int levels = 0;

  void Reset(uint32_t ranks) {
    size_t sizes[kMaxLevels];
    size_t count = (static_cast<size_t>(ranks) + 63) / 64, total = 0;
    levels = 0;
    for (;;) {
      sizes[levels++] = count;
      total += count;
      if (count <= 1) break;
      count = (count + 63) / 64;
    }
    words.assign(total, 0);
    size_t offset = 0;
    for (int l = 0; l < levels; ++l) {
      level[l] = words.data() + offset;
      offset += sizes[l];
    }
  }
  void Insert(uint32_t rank) {
    for (int l = 0; l < levels; ++l) {
      uint64_t& w = level[l][rank >> 6];
      const uint64_t was = w;
      w = was | (uint64_t{1} << (rank & 63));
      if (was) return;
      rank >>= 6;
    }
  }
  void Erase(uint32_t rank) {
    for (int l = 0; l < levels; ++l) {
      uint64_t& w = level[l][rank >> 6];
      w &= ~(uint64_t{1} << (rank & 63));
      if (w) return;
      rank >>= 6;
    }
  }
  bool Empty() const { return level[levels - 1][0] == 0; }
  // The highest member below `rank`; the set must hold one. Climbs only as far as the
  // nearest word with a lower member, which is usually the first.
  uint32_t HighestBelow(uint32_t rank) const {
    int l = 0;
    for (;;) {
      const uint64_t w = level[l][rank >> 6] & ((uint64_t{1} << (rank & 63)) - 1);
      if (w) {
        rank = (rank & ~63u) | (63 - static_cast<uint32_t>(__builtin_clzll(w)));
        break;
      }
      rank >>= 6;
      ++l;
    }
    while (l-- > 0) rank = rank * 64 + (63 - static_cast<uint32_t>(__builtin_clzll(level[l][rank])));
    return rank;
  }
};

// One pixel of the region while it grows, on a grid with a closed one-pixel border so
// that the four neighbours need no bounds checks. Sixteen bytes: a cell never straddles
// cache lines, and a pop touches the lines of its own row and the rows above and below.
struct GrowCell {
  float wrapped;
  float unwrapped;  // valid once reached
  uint32_t rank;    // for the seed and open pixels
  uint32_t open;    // 1 while valid and not yet reached
};

struct Bucket {
  uint32_t head, tail;  // next to take, next free
};

struct QualityQueue {
  std::vector<GrowCell> cells;          // (regionHeight + 2) x (regionWidth + 2)
  std::vector<uint32_t> keys;           // ordered quality bits per queued pixel, in grid order
  std::vector<uint32_t> ranks;          // rank per queued pixel, the same order
  std::vector<uint32_t> tableKeys;      // open addressing: key
  std::vector<uint32_t> tableIds;       // open addressing: 1 + index into distinct, 0 = free
  std::vector<uint32_t> distinct;       // the distinct keys in order of first sight
  std::vector<uint32_t> order, rankOfId;
  std::vector<uint64_t> sorted, spare;  // (key << 32 | pixel) when nearly every key differs
  std::vector<uint32_t> slots;          // bucket r owns [start of r, start of r + 1)
  std::vector<Bucket> buckets;
  RankBits nonEmpty;

  // Qualities repeat a lot (smooth phase gives a few thousand distinct values over a
  // million pixels): number the distinct keys in order of first sight through a small
  // hash table, sort those, map the numbers to ranks. 0 when there are too many distinct
  // keys for that to pay.
  uint32_t RankByTable(uint32_t count) {
    const uint32_t limit = std::max<uint32_t>(count / 16, 1024);
    size_t capacity = 4096;
    while (capacity < 2 * static_cast<size_t>(limit)) capacity *= 2;
    const size_t mask = capacity - 1;
    tableKeys.assign(capacity, 0);
    tableIds.assign(capacity, 0);
    distinct.clear();
    uint32_t last = 0, lastId = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t key = keys[i];
      if (i == 0 || key != last) {
        size_t slot = (key * 0x9E3779B1u) & mask;
        for (;;) {
          const uint32_t id = tableIds[slot];
          if (id == 0) {
            if (distinct.size() >= limit) return 0;
            distinct.push_back(key);
            tableKeys[slot] = key;
            tableIds[slot] = static_cast<uint32_t>(distinct.size());
            lastId = static_cast<uint32_t>(distinct.size()) - 1;
            break;
          }
          if (tableKeys[slot] == key) {
            lastId = id - 1;
            break;
          }
          slot = (slot + 1) & mask;
        }
        last = key;
      }
      ranks[i] = lastId;
    }
    const uint32_t n = static_cast<uint32_t>(distinct.size());
    order.resize(n);
    for (uint32_t k = 0; k < n; ++k) order[k] = k;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return distinct[a] < distinct[b]; });
    rankOfId.resize(n);
    for (uint32_t r = 0; r < n; ++r) rankOfId[order[r]] = r;
    for (uint32_t i = 0; i < count; ++i) ranks[i] = rankOfId[ranks[i]];
    return n;
  }

  // Least significant digit first, 11 bits a pass, over the keys' range only.
  uint32_t RankBySorting(uint32_t count) {
    uint32_t lowest = 0xFFFFFFFFu, highest = 0;
    for (uint32_t i = 0; i < count; ++i) {
      lowest = std::min(lowest, keys[i]);
      highest = std::max(highest, keys[i]);
    }
    const uint32_t range = highest - lowest;
    sorted.resize(count);
    spare.resize(count);
    for (uint32_t i = 0; i < count; ++i) sorted[i] = (static_cast<uint64_t>(keys[i] - lowest) << 32) | i;
    for (int shift = 0; shift < 32 && (range >> shift) != 0; shift += 11) {
      uint32_t counts[2048] = {};
      for (uint64_t e : sorted) ++counts[(e >> (32 + shift)) & 2047];
      uint32_t sum = 0;
      for (uint32_t& c : counts) {
        const uint32_t n = c;
        c = sum;
        sum += n;
      }
      for (uint64_t e : sorted) spare[counts[(e >> (32 + shift)) & 2047]++] = e;
      sorted.swap(spare);
    }
    uint32_t rank = 0;
    for (uint32_t i = 0; i < count; ++i) {
      if (i > 0 && (sorted[i] >> 32) != (sorted[i - 1] >> 32)) ++rank;
      ranks[static_cast<uint32_t>(sorted[i])] = rank;
    }
    return rank + 1;
  }
};

// Working buffers kept from one unwrapping to the next: a live scan unwraps maps of one
// size many times a second, and fresh buffers would cost their page faults every time.
struct Workspace {
  std::vector<float> quality;
  QualityQueue queue;
};
Workspace gWorkspace;

void Fit(std::vector<float>& buffer, long long size) {
  if (static_cast<long long>(buffer.size()) < size) buffer.resize(static_cast<size_t>(size));
}

}  // namespace

void ReleaseUnwrapWorkspace() {
  gWorkspace = Workspace();
  phase_steps::ReleaseQualityMapWorkspace();
  phase_steps::ReleaseFloodFillWorkspace();
  phase_steps::ReleaseMultiLevelWorkspace();
}

namespace {

// The growth of GuidedFloodUnwrap; with zeroUnreached every pixel the growth does not
// reach gets 0 in `unwrapped` (which may then be the `wrapped` buffer itself).
void GrowFromCentre(const float* wrapped, int width, PixelRegion region, const float* quality,
                    unsigned char* validCopy, unsigned char* modulationCopy, float* markers, float* unwrapped,
                    bool zeroUnreached) {
  const int regionWidth = region.x1 - region.x0, regionHeight = region.y1 - region.y0;
  const long long pixels = static_cast<long long>(regionWidth) * regionHeight;
  // Ranks and grid positions are 32-bit: half a billion pixels, far beyond any map that fits in memory.
  if (pixels > (1 << 29) - 1) return;
  const uint32_t stride = static_cast<uint32_t>(regionWidth) + 2;
  const size_t gridSize = static_cast<size_t>(stride) * (regionHeight + 2);
  const uint32_t seed = (static_cast<uint32_t>(regionHeight / 2) + 1) * stride + regionWidth / 2 + 1;
  QualityQueue& queue = gWorkspace.queue;
  queue.cells.resize(gridSize);
  queue.keys.resize(static_cast<size_t>(pixels));
  queue.ranks.resize(static_cast<size_t>(pixels));
  GrowCell* cells = queue.cells.data();
  // The closed border.
  const GrowCell closed{0.0f, 0.0f, 0, 0};
  std::fill(cells, cells + stride, closed);
  std::fill(cells + gridSize - stride, cells + gridSize, closed);
  // The seed and the open pixels queue once each: only their qualities are ranked.
  uint32_t count = 0;
  for (int y = 0; y < regionHeight; ++y) {
    const long long row = static_cast<long long>(region.y0 + y) * width + region.x0;
    GrowCell* cell = cells + static_cast<size_t>(y + 1) * stride;
    cell[0] = closed;
    cell[regionWidth + 1] = closed;
    ++cell;
    const uint32_t first = (static_cast<uint32_t>(y) + 1) * stride + 1;
    for (int x = 0; x < regionWidth; ++x) {
      const uint32_t open = validCopy[row + x] != 0;
      cell[x] = GrowCell{wrapped[row + x], 0.0f, 0, open};
      queue.keys[count] = OrderedBits(quality[row + x]);
      count += open | (first + x == seed);
    }
  }
  uint32_t ranks = queue.RankByTable(count);
  if (ranks == 0 && count > 0) ranks = queue.RankBySorting(count);
  // Bucket starts: the pixels of lower ranks come first.
  queue.buckets.assign(static_cast<size_t>(ranks) + 1, Bucket{0, 0});
  Bucket* buckets = queue.buckets.data();
  {
    uint32_t i = 0;
    for (int y = 0; y < regionHeight; ++y) {
      GrowCell* cell = cells + static_cast<size_t>(y + 1) * stride + 1;
      const uint32_t first = (static_cast<uint32_t>(y) + 1) * stride + 1;
      for (int x = 0; x < regionWidth; ++x) {
        if (!cell[x].open && first + x != seed) continue;
        const uint32_t rank = queue.ranks[i++];
        cell[x].rank = rank;
        ++buckets[rank + 1].head;
      }
    }
  }
  for (uint32_t r = 0; r < ranks; ++r) {
    buckets[r + 1].head += buckets[r].head;
    buckets[r].tail = buckets[r].head;
  }
  queue.slots.resize(count);
  uint32_t* slots = queue.slots.data();
  RankBits& nonEmpty = queue.nonEmpty;
  nonEmpty.Reset(ranks ? ranks : 1);

  // A valid seed is unwrapped like every other pixel; an invalid one only starts the growth.
  cells[seed].open = 0;
  cells[seed].unwrapped = cells[seed].wrapped;
  uint32_t top = cells[seed].rank;  // the best non-empty bucket
  nonEmpty.Insert(top);
  slots[buckets[top].tail++] = seed;
  // Pixels a few places ahead in the best bucket are usually taken soon: their rows are
  // fetched early, since the frontier is spread over the whole image.
  constexpr uint32_t kLookAhead = 8;
  for (;;) {
    Bucket& bucket = buckets[top];
    const uint32_t current = slots[bucket.head++];
    if (bucket.head + kLookAhead < bucket.tail) {
      const uint32_t ahead = slots[bucket.head + kLookAhead];
      __builtin_prefetch(cells + ahead - stride);
      __builtin_prefetch(cells + ahead);
      __builtin_prefetch(cells + ahead + stride);
    }
    if (bucket.head == bucket.tail) {
      nonEmpty.Erase(top);
      top = nonEmpty.Empty() ? 0 : nonEmpty.HighestBelow(top);
    }
    const float fromWrapped = cells[current].wrapped, fromUnwrapped = cells[current].unwrapped;
    auto reach = [&](uint32_t to) {
      GrowCell& cell = cells[to];
      if (!cell.open) return;
      cell.open = 0;
      float d = cell.wrapped - fromWrapped;
      if (d < -0.5f)
        d += 1.0f;
      else if (d > 0.5f)
        d -= 1.0f;
      cell.unwrapped = d + fromUnwrapped;
      const uint32_t rank = cell.rank;
      Bucket& target = buckets[rank];
      if (target.head == target.tail) nonEmpty.Insert(rank);
      if (rank > top) top = rank;
      slots[target.tail++] = to;
    };
    reach(current - 1);
    reach(current + 1);
    reach(current - stride);
    reach(current + stride);
    if (nonEmpty.Empty()) break;
  }

  for (int y = 0; y < regionHeight; ++y) {
    const long long row = static_cast<long long>(region.y0 + y) * width + region.x0;
    const GrowCell* cell = cells + static_cast<size_t>(y + 1) * stride + 1;
    const uint32_t first = (static_cast<uint32_t>(y) + 1) * stride + 1;
    for (int x = 0; x < regionWidth; ++x) {
      // Valid and closed: unwrapped (a valid seed is closed from the start).
      const bool done = validCopy[row + x] != 0 && !cell[x].open;
      if (done || first + x == seed)
        unwrapped[row + x] = cell[x].unwrapped;
      else if (zeroUnreached)
        unwrapped[row + x] = 0.0f;
      if (done) {
        validCopy[row + x] = 0;
        modulationCopy[row + x] = 0;
        if (markers) markers[row + x] = kUnwrappedMarker;
      }
    }
  }
}

}  // namespace

void GuidedFloodUnwrap(const float* wrapped, int width, int height, PixelRegion region, const float* quality,
                       unsigned char* validCopy, unsigned char* modulationCopy, float* markers, bool markMarkers,
                       float* unwrapped) {
  if (!phase_steps::ClipRegion(&region, width, height)) return;
  GrowFromCentre(wrapped, width, region, quality, validCopy, modulationCopy, markMarkers ? markers : nullptr,
                 unwrapped, false);
}

bool UnwrapQualityGuided(PhaseMapSet& maps, bool markMarkers) {
  if (!PhaseSetFits(maps, markMarkers)) return false;
  const phase_steps::Grid g = phase_steps::GridOf(maps, markMarkers);
  const long long pixels = static_cast<long long>(g.rows) * g.cols;
  phase_steps::ResiduePass(g.phase, g.valid, g.rows, g.cols);
  if (g.markers) std::fill(g.markers, g.markers + pixels, 0.0f);

  const PixelRegion whole{0, 0, g.cols, g.rows};
  Fit(gWorkspace.quality, pixels);
  float* quality = gWorkspace.quality.data();
  ComputeQualityMap(g.phase, g.cols, g.rows, whole, quality);
  // The growth keeps its own copy of the wrapped phase, so the result goes straight into
  // the phase map; pixels the growth never reaches become 0.
  GrowFromCentre(g.phase, g.cols, whole, quality, g.valid, g.modulation, g.markers, g.phase, true);
  return true;
}
