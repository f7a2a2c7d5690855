// "Quality-G": region growing from the image centre through the best-quality pixel
// reached so far, quality being 1 / (1 + local variance of the wrapped phase steps).
// The eight- and sixteen-lane set-up (AVX2, AVX-512 processors) and the prefetches are
// there for speed only.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <opencv2/core.hpp>

#include "scan/PhaseUnwrapSteps.h"
#include "scan/PhaseUnwrapping.h"
#include "scan/WideLanes.h"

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

#if defined(__SSE2__)
// OrderedBits on four lanes.
inline __m128i OrderedBitsLanes(__m128 q) {
  const __m128i bits = _mm_castps_si128(_mm_andnot_ps(_mm_cmpeq_ps(q, _mm_setzero_ps()), q));  // -0 as +0
  return _mm_xor_si128(bits, _mm_or_si128(_mm_srai_epi32(bits, 31), _mm_set1_epi32(INT32_MIN)));
}

#if defined(SCAN_WIDE_LANES)
// OrderedBits on eight lanes.
WIDE_LANES_INLINE __m256i OrderedBitsWide(__m256 q) {
  const __m256i bits = _mm256_castps_si256(_mm256_andnot_ps(_mm256_cmp_ps(q, _mm256_setzero_ps(), _CMP_EQ_OQ), q));
  return _mm256_xor_si256(bits, _mm256_or_si256(_mm256_srai_epi32(bits, 31), _mm256_set1_epi32(INT32_MIN)));
}

// OrderedBits on sixteen lanes.
WIDEST_LANES_INLINE __m512i OrderedBitsWidest(__m512 q) {
  const __m512i bits = _mm512_castps_si512(q);
  const __m512i unsignedZero = _mm512_maskz_mov_epi32(_mm512_cmp_ps_mask(q, _mm512_setzero_ps(), _CMP_NEQ_UQ), bits);
  return _mm512_xor_si512(unsignedZero, _mm512_or_si512(_mm512_srai_epi32(unsignedZero, 31), _mm512_set1_epi32(INT32_MIN)));
}
#endif

// Set bits of a four-lane mask.
constexpr uint8_t kLaneCounts[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// Nonzero bytes among four, as the low bits of a lane mask.
inline int NonZeroBytes(const unsigned char* p) {
  uint32_t bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  const __m128i lanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(bytes)), _mm_setzero_si128()),
                                           _mm_setzero_si128());
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(lanes, _mm_setzero_si128()))) ^ 15;
}
#endif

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
  // Insert for the levels above the first, once a first-level word has become non-zero.
  void InsertAbove(uint32_t rank) {
    for (int l = 1; l < levels; ++l) {
      rank >>= 6;
      uint64_t& w = level[l][rank >> 6];
      const uint64_t was = w;
      w = was | (uint64_t{1} << (rank & 63));
      if (was) return;
    }
  }
  // Erase for the levels above the first, once a first-level word has become zero.
  void EraseAbove(uint32_t rank) {
    for (int l = 1; l < levels; ++l) {
      rank >>= 6;
      uint64_t& w = level[l][rank >> 6];
      w &= ~(uint64_t{1} << (rank & 63));
      if (w) return;
    }
  }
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
// that the four neighbours need no bounds checks. A pop touches the lines of its own row
// and the rows above and below, so the smaller the cell the better.
//
// Eight bytes where the region allows: the second word holds the rank of an open pixel
// as a negative NaN (0xFF800001 + rank) and the unwrapped phase once reached. That needs
// fewer than 2^23 queued pixels, and wrapped phases of magnitude below 2^100 (NaN and
// infinity excluded), so that no unwrapped sum can come out as such a NaN.
struct CompactCell {
  static constexpr uint32_t kOpenBase = 0xFF800001u;
  static constexpr uint32_t kMaxRanks = 0xFFFFFFFFu - kOpenBase + 1;
  float wrapped;
  uint32_t word;

  static CompactCell Make(float wrapped, bool open, uint32_t rank) { return {wrapped, open ? kOpenBase + rank : 0u}; }
  bool Open() const { return word >= kOpenBase; }
  uint32_t Rank() const { return word - kOpenBase; }
  void Reach(float value) { std::memcpy(&word, &value, sizeof word); }
  float Unwrapped() const {
    float f;
    std::memcpy(&f, &word, sizeof f);
    return f;
  }
};

// Twelve bytes otherwise.
struct WideCell {
  static constexpr uint32_t kOpen = 1u << 31;
  float wrapped;
  float unwrapped;       // valid once reached
  uint32_t rankAndOpen;  // the rank of an open pixel, with kOpen until reached

  static WideCell Make(float wrapped, bool open, uint32_t rank) { return {wrapped, 0.0f, open ? kOpen | rank : 0u}; }
  bool Open() const { return (rankAndOpen & kOpen) != 0; }
  uint32_t Rank() const { return rankAndOpen & ~kOpen; }
  void Reach(float value) {
    rankAndOpen = 0;
    unwrapped = value;
  }
  float Unwrapped() const { return unwrapped; }
};

struct Bucket {
  uint32_t head, tail;  // next to take, next free
};

// Ranks of the queued qualities. Nearly all qualities of a scan lie close below 1, where
// 65536 consecutive keys (a sixteenth of the float range from 1/2 to 1) hold them: keys
// in that window are counted, and ranked through a table of the keys in use below each;
// the others are numbered through a small hash table and sorted. The window is the
// sixteen-bit key prefix most common in a sample; any window gives the same ranks. The
// counts are the sizes of the window ranks' buckets, so the grid fill need not count them.
struct QualityRanks {
  static constexpr uint32_t kWindow = 65536;
  uint32_t base = 0;  // first key of the window
  std::vector<uint32_t> counts;          // per window key: queued pixels with it
  std::vector<uint32_t> rankOf;          // per window key: its rank if marked
  uint32_t windowCount = 0, outsideBelow = 0;
  std::vector<uint64_t> table;           // open addressing: key << 32 | (number + 1), 0 free
  int tableBits = 12;
  std::vector<uint32_t> outside;         // keys outside the window, in order of first sight
  std::vector<uint64_t> order;
  std::vector<uint32_t> rankOfNumber;
  uint32_t limit = 0;

  void Begin(uint32_t windowBase, uint32_t outsideLimit) {
    base = windowBase;
    limit = outsideLimit;
    counts.assign(kWindow, 0);
    tableBits = 12;
    table.assign(size_t{1} << tableBits, 0);
    outside.clear();
  }
  size_t SlotOf(uint32_t key) const {
    const size_t mask = (size_t{1} << tableBits) - 1;
    size_t slot = (key * 0x9E3779B1u) >> (32 - tableBits);
    while (table[slot] != 0 && static_cast<uint32_t>(table[slot] >> 32) != key) slot = (slot + 1) & mask;
    return slot;
  }
  // False when more keys lie outside the window than pay for a table.
  bool Add(uint32_t key) {
    const uint32_t offset = key - base;
    if (offset < kWindow) {
      ++counts[offset];
      return true;
    }
    const size_t slot = SlotOf(key);
    if (table[slot] != 0) return true;
    if (outside.size() >= limit) return false;
    table[slot] = (static_cast<uint64_t>(key) << 32) | (outside.size() + 1);
    outside.push_back(key);
    if (outside.size() * 2 > table.size()) {
      tableBits += 2;
      table.assign(size_t{1} << tableBits, 0);
      for (uint32_t n = 0; n < outside.size(); ++n)
        table[SlotOf(outside[n])] = (static_cast<uint64_t>(outside[n]) << 32) | (n + 1);
    }
    return true;
  }
  // The number of distinct keys, once all are added.
  uint32_t Finish() {
    const uint32_t n = static_cast<uint32_t>(outside.size());
    // (key, number) pairs sort by key, the keys being distinct.
    order.resize(n);
    for (uint32_t k = 0; k < n; ++k) order[k] = static_cast<uint64_t>(outside[k]) << 32 | k;
    std::sort(order.begin(), order.end());
    outsideBelow = 0;
    while (outsideBelow < n && (order[outsideBelow] >> 32) < base) ++outsideBelow;
    rankOf.resize(kWindow);
    uint32_t below = 0;
    for (uint32_t k = 0; k < kWindow; ++k) {
      rankOf[k] = outsideBelow + below;
      below += counts[k] != 0;
    }
    windowCount = below;
    rankOfNumber.resize(n);
    for (uint32_t r = 0; r < n; ++r) rankOfNumber[static_cast<uint32_t>(order[r])] = r < outsideBelow ? r : r + windowCount;
    return n + windowCount;
  }
  bool InWindow(uint32_t key) const { return key - base < kWindow; }
  uint32_t Rank(uint32_t key) const {
    const uint32_t offset = key - base;
    if (offset < kWindow) return rankOf[offset];
    return rankOfNumber[static_cast<uint32_t>(table[SlotOf(key)]) - 1];
  }
};

struct QualityQueue {
  std::vector<CompactCell> compactCells;  // (regionHeight + 2) x (regionWidth + 2), one of the two
  std::vector<WideCell> wideCells;
  QualityRanks ranker;
  std::vector<uint32_t> keys;           // when nearly every key differs: ordered quality bits per
  std::vector<uint32_t> ranks;          // queued pixel in grid order, and their ranks
  std::vector<uint64_t> sorted, spare;  // (key << 32 | pixel)
  std::vector<uint32_t> slots;          // bucket r owns [start of r, start of r + 1)
  std::vector<Bucket> buckets;
  RankBits nonEmpty;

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

// The start of the 65536-key window holding the most qualities of a sample of the region.
template <class Row>
uint32_t CommonKeyWindow(Row qualityRow, int width, int height) {
  std::vector<uint32_t> prefixes;
  const int stepY = std::max(1, height / 64), stepX = std::max(1, width / 64);
  for (int y = 0; y < height; y += stepY)
    for (int x = 0; x < width; x += stepX) prefixes.push_back(OrderedBits(qualityRow(y)[x]) >> 16);
  std::sort(prefixes.begin(), prefixes.end());
  uint32_t best = prefixes[0];
  size_t bestRun = 0;
  for (size_t i = 0; i < prefixes.size();) {
    size_t j = i;
    while (j < prefixes.size() && prefixes[j] == prefixes[i]) ++j;
    if (j - i > bestRun) {
      bestRun = j - i;
      best = prefixes[i];
    }
    i = j;
  }
  return best << 16;
}

// The geometry and ranks of one growth, shared by the two cell layouts.
struct GrowthPlan {
  const float* wrapped;
  const float* quality;
  int width;  // of the maps
  PixelRegion region;
  int regionWidth, regionHeight;
  uint32_t stride, seed;  // on the grid
  uint32_t count;         // queued pixels: the open ones and the seed
  uint32_t ranks;
  bool byWindow;
};

template <class Cell>
std::vector<Cell>& CellsOf(QualityQueue& queue);
template <>
std::vector<CompactCell>& CellsOf(QualityQueue& queue) {
  return queue.compactCells;
}
template <>
std::vector<WideCell>& CellsOf(QualityQueue& queue) {
  return queue.wideCells;
}

#if defined(SCAN_WIDE_LANES)
// Pixel k of a row ranked by the window as GrowCells takes it, for the lane paths' odd pixels.
inline void FillOneCompactCell(const float* q, const float* w, const unsigned char* valid, CompactCell* cell,
                               uint32_t first, uint32_t seed, const QualityRanks& ranker, Bucket* buckets,
                               uint32_t* seedRank, int k) {
  const bool open = valid[k] != 0;
  if (!open && first + k != seed) {
    cell[k] = CompactCell::Make(w[k], false, 0);
    return;
  }
  const uint32_t key = OrderedBits(q[k]), rank = ranker.Rank(key);
  cell[k] = CompactCell::Make(w[k], open, rank);
  if (!ranker.InWindow(key)) ++buckets[rank + 1].head;
  if (first + k == seed) *seedRank = rank;
}

// Pixels x up to the row's end one at a time, after the lanes: returns the largest
// wrapped magnitude's bits of those and `largest`.
inline uint32_t FillCompactCellsFrom(const float* q, const float* w, const unsigned char* valid, CompactCell* cell,
                                     uint32_t first, uint32_t seed, const QualityRanks& ranker, Bucket* buckets,
                                     uint32_t* seedRank, int x, int regionWidth, uint32_t largest) {
  for (; x < regionWidth; ++x) {
    uint32_t b;
    std::memcpy(&b, w + x, sizeof b);
    largest = std::max(largest, b & 0x7FFFFFFFu);
    FillOneCompactCell(q, w, valid, cell, first, seed, ranker, buckets, seedRank, x);
  }
  return largest;
}

// The compact cells of one row of valid pixels ranked by the window, eight at a time where
// all eight are valid, inside the window and not the seed; the others as GrowCells takes
// them. Returns the largest wrapped magnitude's bits seen. Window ranks' buckets are
// sized by the ranker's counts already.
WIDE_LANES uint32_t FillCompactRowWide(const float* q, const float* w, const unsigned char* valid, CompactCell* cell,
                                       uint32_t first, uint32_t seed, int regionWidth, const QualityRanks& ranker,
                                       Bucket* buckets, uint32_t* seedRank) {
  const uint32_t* rankOf = ranker.rankOf.data();
  auto one = [&](int k) { FillOneCompactCell(q, w, valid, cell, first, seed, ranker, buckets, seedRank, k); };
  const __m256i base = _mm256_set1_epi32(static_cast<int>(ranker.base));
  const __m256i magnitude = _mm256_set1_epi32(0x7FFFFFFF), zero = _mm256_setzero_si256();
  __m256i largest = zero;
  int x = 0;
  for (; x + 8 <= regionWidth; x += 8) {
    const __m256i bits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + x));
    largest = _mm256_max_epu32(largest, _mm256_and_si256(bits, magnitude));
    const __m256i validLanes = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(valid + x)));
    const __m256i offsets = _mm256_sub_epi32(OrderedBitsWide(_mm256_loadu_ps(q + x)), base);
    const __m256i outside = _mm256_or_si256(_mm256_cmpeq_epi32(validLanes, zero),
                                            _mm256_xor_si256(_mm256_cmpeq_epi32(_mm256_srli_epi32(offsets, 16), zero),
                                                             _mm256_set1_epi32(-1)));
    if (_mm256_testz_si256(outside, outside) && seed - (first + x) >= 8) {
      alignas(32) uint32_t at[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(at), offsets);
      for (int k = 0; k < 8; ++k) {
        cell[x + k] = CompactCell::Make(w[x + k], true, rankOf[at[k]]);
      }
      continue;
    }
    for (int k = x; k < x + 8; ++k) one(k);
  }
  alignas(32) uint32_t lanes[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), largest);
  uint32_t result = 0;
  for (uint32_t v : lanes) result = std::max(result, v);
  return FillCompactCellsFrom(q, w, valid, cell, first, seed, ranker, buckets, seedRank, x, regionWidth, result);
}
#endif

#if defined(SCAN_WIDE_LANES)
// GCC 12 takes the undefined start of some AVX-512 intrinsics' results for a use of an
// uninitialised value.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// FillCompactRowWide on sixteen lanes, and more of them: a group of sixteen goes at once
// wherever its valid pixels are all inside the window and the seed is not among them,
// the ranks gathered and the cells written two registers at a time.
WIDEST_LANES uint32_t FillCompactRowWidest(const float* q, const float* w, const unsigned char* valid,
                                           CompactCell* cell, uint32_t first, uint32_t seed, int regionWidth,
                                           const QualityRanks& ranker, Bucket* buckets, uint32_t* seedRank) {
  static_assert(sizeof(CompactCell) == 8, "cells as (wrapped, word) pairs");
  const int* rankOf = reinterpret_cast<const int*>(ranker.rankOf.data());
  auto one = [&](int k) { FillOneCompactCell(q, w, valid, cell, first, seed, ranker, buckets, seedRank, k); };
  const __m512i base = _mm512_set1_epi32(static_cast<int>(ranker.base));
  const __m512i window = _mm512_set1_epi32(static_cast<int>(QualityRanks::kWindow));
  const __m512i openBase = _mm512_set1_epi32(static_cast<int>(CompactCell::kOpenBase));
  const __m512i magnitude = _mm512_set1_epi32(0x7FFFFFFF);
  const __m512i low = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  const __m512i high = _mm512_add_epi32(low, _mm512_set1_epi32(8));
  __m512i largest = _mm512_setzero_si512();
  int x = 0;
  for (; x + 16 <= regionWidth; x += 16) {
    const __m512i bits = _mm512_loadu_si512(w + x);
    largest = _mm512_max_epu32(largest, _mm512_and_si512(bits, magnitude));
    const __m128i validBytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(valid + x));
    const __mmask16 open = _mm_test_epi8_mask(validBytes, validBytes);
    const __m512i offsets = _mm512_sub_epi32(OrderedBitsWidest(_mm512_loadu_ps(q + x)), base);
    const __mmask16 inside = _mm512_cmplt_epu32_mask(offsets, window);
    if ((open & ~inside) == 0 && seed - (first + x) >= 16) {
      const __m512i ranks = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), open, offsets, rankOf, 4);
      const __m512i words = _mm512_maskz_add_epi32(open, ranks, openBase);
      _mm512_storeu_si512(cell + x, _mm512_permutex2var_epi32(bits, low, words));
      _mm512_storeu_si512(cell + x + 8, _mm512_permutex2var_epi32(bits, high, words));
      continue;
    }
    for (int k = x; k < x + 16; ++k) one(k);
  }
  alignas(64) uint32_t lanes[16];
  _mm512_store_si512(lanes, largest);
  uint32_t result = 0;
  for (uint32_t v : lanes) result = std::max(result, v);
  return FillCompactCellsFrom(q, w, valid, cell, first, seed, ranker, buckets, seedRank, x, regionWidth, result);
}

// The ranking's count of one row's valid pixels, sixteen at a time, as far as whole
// groups go; returns the first pixel left. Clears *byWindow, and stops, once a key
// outside the window is refused.
WIDEST_LANES int CountRowWidest(const float* q, const unsigned char* valid, int regionWidth, QualityRanks& ranker,
                                uint32_t* count, bool* byWindow) {
  uint32_t* counts = ranker.counts.data();
  const __m512i base = _mm512_set1_epi32(static_cast<int>(ranker.base));
  const __m512i window = _mm512_set1_epi32(static_cast<int>(QualityRanks::kWindow));
  uint32_t queued = 0;
  int x = 0;
  for (; x + 16 <= regionWidth; x += 16) {
    const __m128i validBytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(valid + x));
    const __mmask16 open = _mm_test_epi8_mask(validBytes, validBytes);
    if (open == 0) continue;
    const __m512i keys = OrderedBitsWidest(_mm512_loadu_ps(q + x));
    const __m512i offsets = _mm512_sub_epi32(keys, base);
    const __mmask16 inside = _mm512_cmplt_epu32_mask(offsets, window);
    queued += static_cast<uint32_t>(__builtin_popcount(open));
    alignas(64) uint32_t at[16];
    if (open & ~inside) {
      _mm512_store_si512(at, keys);
      for (int k = 0; k < 16; ++k)
        if ((open >> k & 1) && !ranker.Add(at[k])) *byWindow = false;
      if (!*byWindow) break;
      continue;
    }
    _mm512_store_si512(at, offsets);
    if (open == 0xFFFF) {
      for (int k = 0; k < 16; ++k) ++counts[at[k]];
    } else {
      for (unsigned m = open; m; m &= m - 1) ++counts[at[__builtin_ctz(m)]];
    }
  }
  *count += queued;
  return x;
}

// The write-back after the growth for one row of compact cells, sixteen pixels at a time
// where the seed is not among them, as GrowCells does it pixel by pixel; returns the
// first pixel left.
WIDEST_LANES int WriteBackRowWidest(const CompactCell* cell, uint32_t first, uint32_t seed, int regionWidth,
                                    unsigned char* validCopy, unsigned char* modulationCopy, float* markers,
                                    float* unwrapped, bool wholeMap) {
  const __m512i words = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
  const __m512i openBase = _mm512_set1_epi32(static_cast<int>(CompactCell::kOpenBase));
  const __m512 marker = _mm512_set1_ps(kUnwrappedMarker);
  const __m128i zeroBytes = _mm_setzero_si128();
  int x = 0;
  for (; x + 16 <= regionWidth; x += 16) {
    if (seed - (first + x) < 16) break;
    const __m512i word = _mm512_permutex2var_epi32(_mm512_loadu_si512(cell + x), words, _mm512_loadu_si512(cell + x + 8));
    const __m128i validBytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(validCopy + x));
    const __mmask16 done = _mm_test_epi8_mask(validBytes, validBytes) & _mm512_cmplt_epu32_mask(word, openBase);
    if (wholeMap) {
      _mm512_storeu_si512(unwrapped + x, _mm512_maskz_mov_epi32(done, word));
      if (markers) _mm512_storeu_ps(markers + x, _mm512_maskz_mov_ps(done, marker));
    } else {
      _mm512_mask_storeu_epi32(unwrapped + x, done, word);
      if (markers) _mm512_mask_storeu_ps(markers + x, done, marker);
    }
    _mm_mask_storeu_epi8(validCopy + x, done, zeroBytes);
    _mm_mask_storeu_epi8(modulationCopy + x, done, zeroBytes);
  }
  return x;
}
#pragma GCC diagnostic pop
#endif

// Fills the grid, queues in rank order and grows. False, with nothing written, when the
// wrapped phases do not suit the layout.
template <class Cell>
bool GrowCells(const GrowthPlan& plan, unsigned char* validCopy, unsigned char* modulationCopy, float* markers,
               float* unwrapped, bool wholeMap) {
  const int width = plan.width, regionWidth = plan.regionWidth, regionHeight = plan.regionHeight;
  const PixelRegion region = plan.region;
  const uint32_t stride = plan.stride, seed = plan.seed, ranks = plan.ranks;
  QualityQueue& queue = gWorkspace.queue;
  std::vector<Cell>& grid = CellsOf<Cell>(queue);
  grid.resize(static_cast<size_t>(stride) * (regionHeight + 2));
  Cell* cells = grid.data();
  const QualityRanks& ranker = queue.ranker;
  // The closed border.
  const Cell closed = Cell::Make(0.0f, false, 0);
  std::fill(cells, cells + stride, closed);
  std::fill(cells + grid.size() - stride, cells + grid.size(), closed);
  // The cells, and the size of each rank's bucket (counted in the next bucket's start).
  queue.buckets.assign(static_cast<size_t>(ranks) + 1, Bucket{0, 0});
  Bucket* buckets = queue.buckets.data();
  if (plan.byWindow)
    for (uint32_t k = 0; k < QualityRanks::kWindow; ++k)
      if (ranker.counts[k]) buckets[ranker.rankOf[k] + 1].head = ranker.counts[k];
  uint32_t seedRank = 0, largest = 0, i = 0;
#if defined(SCAN_WIDE_LANES)
  const bool wide = std::is_same<Cell, CompactCell>::value && plan.byWindow && phase_steps::UnwrapLanes() >= 8 && WideLanesAvailable();
  const bool widest = wide && phase_steps::UnwrapLanes() >= 16 && WidestLanesAvailable();
#endif
  for (int y = 0; y < regionHeight; ++y) {
    const long long row = static_cast<long long>(region.y0 + y) * width + region.x0;
    const float* q = plan.quality + row;
    const float* w = plan.wrapped + row;
    Cell* cell = cells + static_cast<size_t>(y + 1) * stride;
    cell[0] = closed;
    cell[regionWidth + 1] = closed;
    ++cell;
    const uint32_t first = (static_cast<uint32_t>(y) + 1) * stride + 1;
#if defined(SCAN_WIDE_LANES)
    if constexpr (std::is_same<Cell, CompactCell>::value) {
      if (widest) {
        largest = std::max(largest, FillCompactRowWidest(q, w, validCopy + row, cell, first, seed, regionWidth, ranker,
                                                         buckets, &seedRank));
        continue;
      }
      if (wide) {
        largest = std::max(largest, FillCompactRowWide(q, w, validCopy + row, cell, first, seed, regionWidth, ranker,
                                                       buckets, &seedRank));
        continue;
      }
    }
#endif
    for (int x = 0; x < regionWidth; ++x) {
      uint32_t bits;
      std::memcpy(&bits, w + x, sizeof bits);
      largest = std::max(largest, bits & 0x7FFFFFFFu);
      const bool open = validCopy[row + x] != 0;
      if (!open && first + x != seed) {
        cell[x] = Cell::Make(w[x], false, 0);
        continue;
      }
      const uint32_t key = OrderedBits(q[x]);
      const uint32_t rank = plan.byWindow ? ranker.Rank(key) : queue.ranks[i++];
      cell[x] = Cell::Make(w[x], open, rank);
      if (!plan.byWindow || !ranker.InWindow(key)) ++buckets[rank + 1].head;
      if (first + x == seed) seedRank = rank;
    }
  }
  if (std::is_same<Cell, CompactCell>::value && largest >= 0x71800000u) return false;  // 2^100 or more, or not finite
  for (uint32_t r = 0; r < ranks; ++r) {
    buckets[r + 1].head += buckets[r].head;
    buckets[r].tail = buckets[r].head;
  }
  if (buckets[ranks].head != plan.count) return false;  // counts that miss a pixel would overrun the slots
  queue.slots.resize(plan.count);
  uint32_t* slots = queue.slots.data();
  RankBits& nonEmpty = queue.nonEmpty;
  nonEmpty.Reset(ranks ? ranks : 1);
  // Held here, the compiler need not reload them after every store.
  uint64_t* const firstLevel = nonEmpty.level[0];
  const uint64_t* const topLevel = nonEmpty.level[nonEmpty.levels - 1];

  // A valid seed is unwrapped like every other pixel; an invalid one only starts the growth.
  cells[seed].Reach(cells[seed].wrapped);
  uint32_t top = seedRank;  // the best non-empty bucket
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
      // The next best rank is nearly always in the same first-level word.
      uint64_t& word = firstLevel[top >> 6];
      const uint64_t rest = word & ~(uint64_t{1} << (top & 63));
      word = rest;
      const uint64_t below = rest & ((uint64_t{1} << (top & 63)) - 1);
      if (below != 0) {
        top = (top & ~63u) | (63 - static_cast<uint32_t>(__builtin_clzll(below)));
      } else {
        if (rest == 0) nonEmpty.EraseAbove(top);
        top = *topLevel == 0 ? 0 : nonEmpty.HighestBelow(top);
      }
    }
    // And the pixel taken next unless a neighbour outranks it: its rows are on their way
    // while this pixel's neighbours are read.
    const Bucket& next = buckets[top];
    if (next.head < next.tail) {
      const uint32_t ahead = slots[next.head];
      __builtin_prefetch(cells + ahead - stride);
      __builtin_prefetch(cells + ahead);
      __builtin_prefetch(cells + ahead + stride);
    }
    const float fromWrapped = cells[current].wrapped, fromUnwrapped = cells[current].Unwrapped();
    auto reach = [&](uint32_t to) {
      Cell& cell = cells[to];
      if (!cell.Open()) return;
      const uint32_t rank = cell.Rank();
      float d = cell.wrapped - fromWrapped;
      if (d < -0.5f)
        d += 1.0f;
      else if (d > 0.5f)
        d -= 1.0f;
      cell.Reach(d + fromUnwrapped);
      Bucket& target = buckets[rank];
      // Unconditional: whether the bucket was empty, or the rank is the best, is as good
      // as random, and setting a set bit or taking the maximum costs less than a mispredicted branch.
      uint64_t& word = firstLevel[rank >> 6];
      const uint64_t was = word;
      word = was | (uint64_t{1} << (rank & 63));
      if (was == 0) nonEmpty.InsertAbove(rank);
      top = std::max(top, rank);
      slots[target.tail++] = to;
    };
    reach(current - 1);
    reach(current + 1);
    reach(current - stride);
    reach(current + stride);
    if (*topLevel == 0) break;
  }

#if defined(SCAN_WIDE_LANES)
  const bool widestBack = std::is_same<Cell, CompactCell>::value && phase_steps::UnwrapLanes() >= 16 && WidestLanesAvailable();
#endif
  for (int y = 0; y < regionHeight; ++y) {
    const long long row = static_cast<long long>(region.y0 + y) * width + region.x0;
    const Cell* cell = cells + static_cast<size_t>(y + 1) * stride + 1;
    const uint32_t first = (static_cast<uint32_t>(y) + 1) * stride + 1;
    int x = 0;
#if defined(SCAN_WIDE_LANES)
    if constexpr (std::is_same<Cell, CompactCell>::value) {
      if (widestBack)
        x = WriteBackRowWidest(cell, first, seed, regionWidth, validCopy + row, modulationCopy + row,
                               markers ? markers + row : nullptr, unwrapped + row, wholeMap);
    }
#endif
    for (; x < regionWidth; ++x) {
      // Valid and closed: unwrapped (a valid seed is closed from the start).
      const bool done = validCopy[row + x] != 0 && !cell[x].Open();
      if (done || first + x == seed)
        unwrapped[row + x] = cell[x].Unwrapped();
      else if (wholeMap)
        unwrapped[row + x] = 0.0f;
      if (done) {
        validCopy[row + x] = 0;
        modulationCopy[row + x] = 0;
      }
      if (markers && (done || wholeMap)) markers[row + x] = done ? kUnwrappedMarker : 0.0f;
    }
  }
  return true;
}

// The growth of GuidedFloodUnwrap. With wholeMap (the region is the whole map and
// nothing else holds its results) every pixel the growth does not reach gets 0 in
// `unwrapped` (which may then be the `wrapped` buffer itself) and in the markers.
void GrowFromCentre(const float* wrapped, int width, PixelRegion region, const float* quality,
                    unsigned char* validCopy, unsigned char* modulationCopy, float* markers, float* unwrapped,
                    bool wholeMap) {
  const int regionWidth = region.x1 - region.x0, regionHeight = region.y1 - region.y0;
  const long long pixels = static_cast<long long>(regionWidth) * regionHeight;
  // Ranks and grid positions are 32-bit: half a billion pixels, far beyond any map that fits in memory.
  if (pixels > (1 << 29) - 1) {
    if (wholeMap && markers) std::fill(markers, markers + pixels, 0.0f);
    return;
  }
  GrowthPlan plan;
  plan.wrapped = wrapped;
  plan.quality = quality;
  plan.width = width;
  plan.region = region;
  plan.regionWidth = regionWidth;
  plan.regionHeight = regionHeight;
  plan.stride = static_cast<uint32_t>(regionWidth) + 2;
  plan.seed = (static_cast<uint32_t>(regionHeight / 2) + 1) * plan.stride + regionWidth / 2 + 1;
  QualityQueue& queue = gWorkspace.queue;
  auto qualityRow = [&](int y) { return quality + static_cast<long long>(region.y0 + y) * width + region.x0; };
  QualityRanks& ranker = queue.ranker;
  ranker.Begin(CommonKeyWindow(qualityRow, regionWidth, regionHeight), std::max<uint32_t>(pixels / 16, 1024));
  // The seed and the open pixels queue once each: only their qualities are ranked.
  const uint32_t seedX = static_cast<uint32_t>(regionWidth / 2), seedY = static_cast<uint32_t>(regionHeight / 2);
  auto queued = [&](int y, int x, long long row) {
    return validCopy[row + x] != 0 || (static_cast<uint32_t>(y) == seedY && static_cast<uint32_t>(x) == seedX);
  };
  uint32_t count = 0;
  bool byWindow = true;
  // The order of adding does not change the ranks: an invalid seed goes first, then the valid pixels.
  const long long seedAt = static_cast<long long>(region.y0 + seedY) * width + region.x0 + seedX;
  if (!validCopy[seedAt]) {
    ++count;
    byWindow = ranker.Add(OrderedBits(quality[seedAt]));
  }
#if defined(SCAN_WIDE_LANES)
  const bool widest = phase_steps::UnwrapLanes() >= 16 && WidestLanesAvailable();
#endif
  for (int y = 0; y < regionHeight && byWindow; ++y) {
    const long long row = static_cast<long long>(region.y0 + y) * width + region.x0;
    const float* q = qualityRow(y);
    int x = 0;
#if defined(SCAN_WIDE_LANES)
    if (widest) {
      x = CountRowWidest(q, validCopy + row, regionWidth, ranker, &count, &byWindow);
      if (!byWindow) break;
    }
#endif
#if defined(__SSE2__)
    // Four at a time: keys inside the window are only counted.
    uint32_t* counts = ranker.counts.data();
    const __m128i base = _mm_set1_epi32(static_cast<int>(ranker.base));
    for (; x + 4 <= regionWidth; x += 4) {
      const int valid = NonZeroBytes(validCopy + row + x);
      if (valid == 0) continue;
      const __m128i keys = OrderedBitsLanes(_mm_loadu_ps(q + x));
      const __m128i offsets = _mm_sub_epi32(keys, base);
      const int inside = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_srli_epi32(offsets, 16), _mm_setzero_si128())));
      alignas(16) uint32_t at[4];
      if ((valid & ~inside) == 0) {
        _mm_store_si128(reinterpret_cast<__m128i*>(at), offsets);
      } else {
        _mm_store_si128(reinterpret_cast<__m128i*>(at), keys);
        for (int k = 0; k < 4; ++k)
          if ((valid >> k & 1) && !ranker.Add(at[k])) byWindow = false;
        count += kLaneCounts[valid];
        if (!byWindow) break;
        continue;
      }
      count += kLaneCounts[valid];
      if (valid == 15) {
        ++counts[at[0]];
        ++counts[at[1]];
        ++counts[at[2]];
        ++counts[at[3]];
      } else {
        for (int k = 0; k < 4; ++k)
          if (valid >> k & 1) ++counts[at[k]];
      }
    }
#endif
    for (; x < regionWidth && byWindow; ++x) {
      if (!validCopy[row + x]) continue;
      ++count;
      byWindow = ranker.Add(OrderedBits(q[x]));
    }
  }
  // Ranks by the window, or by sorting when nearly every key differs.
  if (byWindow) {
    plan.ranks = ranker.Finish();
  } else {
    queue.keys.clear();
    for (int y = 0; y < regionHeight; ++y) {
      const long long row = static_cast<long long>(region.y0 + y) * width + region.x0;
      const float* q = qualityRow(y);
      for (int x = 0; x < regionWidth; ++x)
        if (queued(y, x, row)) queue.keys.push_back(OrderedBits(q[x]));
    }
    count = static_cast<uint32_t>(queue.keys.size());
    queue.ranks.resize(count);
    plan.ranks = queue.RankBySorting(count);
  }
  plan.count = count;
  plan.byWindow = byWindow;
  if (count < CompactCell::kMaxRanks &&
      GrowCells<CompactCell>(plan, validCopy, modulationCopy, markers, unwrapped, wholeMap)) {
    std::vector<WideCell>().swap(queue.wideCells);
    return;
  }
  std::vector<CompactCell>().swap(queue.compactCells);
  GrowCells<WideCell>(plan, validCopy, modulationCopy, markers, unwrapped, wholeMap);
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

  const PixelRegion whole{0, 0, g.cols, g.rows};
  Fit(gWorkspace.quality, pixels);
  float* quality = gWorkspace.quality.data();
  ComputeQualityMap(g.phase, g.cols, g.rows, whole, quality);
  // The growth keeps its own copy of the wrapped phase, so the result goes straight into
  // the phase map; pixels the growth never reaches become 0, their markers too.
  GrowFromCentre(g.phase, g.cols, whole, quality, g.valid, g.modulation, g.markers, g.phase, true);
  maps.seed = cv::Point(g.cols / 2, g.rows / 2);
  return true;
}
