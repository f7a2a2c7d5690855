// The quality map of "Quality-G": 1 / (1 + variance of the wrapped x steps + variance of
// the wrapped y steps), each variance over the 3 x 3 window around the pixel.
#include <algorithm>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "scan/PhaseUnwrapSteps.h"
#include "scan/PhaseUnwrapping.h"
#include "scan/WideLanes.h"

namespace {

constexpr float kFrameValue = 100.0f;

// The quality-map step wrap: below minus half add one, else above half subtract one.
inline float WrapQualityStep(float d) {
  if (d < -0.5f) return d + 1.0f;
  if (d > 0.5f) return d - 1.0f;
  return d;
}

#if defined(__SSE2__)
// WrapQualityStep on four lanes.
inline __m128 WrapQualityStepLanes(__m128 d) {
  const __m128 low = _mm_cmplt_ps(d, _mm_set1_ps(-0.5f)), high = _mm_cmpgt_ps(d, _mm_set1_ps(0.5f));
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 shifted = _mm_or_ps(_mm_and_ps(low, _mm_add_ps(d, one)), _mm_and_ps(high, _mm_sub_ps(d, one)));
  return _mm_or_ps(shifted, _mm_andnot_ps(_mm_or_ps(low, high), d));
}
#endif

// Sample variance of the clipped window, sums in double; a window of one pixel has none.
float WindowVariance(const float* source, int width, PixelRegion clip, int x, int y, int left, int right,
                     int up, int down) {
  const int xa = std::max(x - left, clip.x0), xb = std::min(x + right, clip.x1 - 1);
  const int ya = std::max(y - up, clip.y0), yb = std::min(y + down, clip.y1 - 1);
  double sum = 0.0, squares = 0.0;
  int n = 0;
  for (int yy = ya; yy <= yb; ++yy) {
    const float* row = source + static_cast<long long>(yy) * width;
    for (int xx = xa; xx <= xb; ++xx) {
      const double v = row[xx];
      sum += v;
      squares += v * v;
      ++n;
    }
  }
  if (n < 2) return 0.0f;
  return static_cast<float>((squares - sum * sum / n) / (n - 1));
}

// The sampled-variance band of border pixels: windows clipped to the region, no clamp.
void ComputeLocalVarianceBand(const float* source, int sourceWidth, PixelRegion sr, float* out, int outWidth,
                              PixelRegion orr, int left, int right, int up, int down) {
  const int w = sr.x1 - sr.x0, h = sr.y1 - sr.y0;
  const int ix0 = left, ix1 = w - 1 - right;  // interior columns (region-relative), inclusive
  const int iy0 = up, iy1 = h - 1 - down;
  for (int ry = 0; ry < h; ++ry) {
    const bool borderRow = ry < iy0 || ry > iy1;
    for (int rx = 0; rx < w; ++rx) {
      if (!borderRow && rx >= ix0 && rx <= ix1) {
        rx = ix1;  // skip the interior of this row
        continue;
      }
      out[static_cast<long long>(orr.y0 + ry) * outWidth + orr.x0 + rx] =
          WindowVariance(source, sourceWidth, sr, sr.x0 + rx, sr.y0 + ry, left, right, up, down);
    }
  }
}

// ---- the x and y variances side by side ------------------------------------------------
// The streamed map computes both variances of a pixel as one pair of doubles, with
// exactly the operations of ComputeLocalVariance applied to each of the two scratch
// maps of ComputeQualityMap: the pair only lets one instruction do both.

#if defined(__SSE2__)
struct Pair {
  __m128d v;
};
inline Pair Splat(double a) { return Pair{_mm_set1_pd(a)}; }
inline Pair operator+(Pair a, Pair b) { return Pair{_mm_add_pd(a.v, b.v)}; }
inline Pair operator-(Pair a, Pair b) { return Pair{_mm_sub_pd(a.v, b.v)}; }
inline Pair operator*(Pair a, Pair b) { return Pair{_mm_mul_pd(a.v, b.v)}; }
inline Pair operator/(Pair a, Pair b) { return Pair{_mm_div_pd(a.v, b.v)}; }
inline Pair Load(const double* p) { return Pair{_mm_load_pd(p)}; }
inline void Store(double* p, Pair a) { _mm_store_pd(p, a.v); }
// Two adjacent floats, widened.
inline Pair Widen(const float* p) {
  return Pair{_mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p))))};
}
// Negative values become +0 (NaN stays NaN, -0 stays -0), as `if (v < 0) v = 0` does.
inline Pair ClampBelowZero(Pair a) { return Pair{_mm_andnot_pd(_mm_cmplt_pd(a.v, _mm_setzero_pd()), a.v)}; }
inline void Narrow(Pair a, float* x, float* y) {
  const __m128 f = _mm_cvtpd_ps(a.v);
  _mm_store_ss(x, f);
  _mm_store_ss(y, _mm_shuffle_ps(f, f, 1));
}
#else
struct Pair {
  double x, y;
};
inline Pair Splat(double a) { return Pair{a, a}; }
inline Pair operator+(Pair a, Pair b) { return Pair{a.x + b.x, a.y + b.y}; }
inline Pair operator-(Pair a, Pair b) { return Pair{a.x - b.x, a.y - b.y}; }
inline Pair operator*(Pair a, Pair b) { return Pair{a.x * b.x, a.y * b.y}; }
inline Pair operator/(Pair a, Pair b) { return Pair{a.x / b.x, a.y / b.y}; }
inline Pair Load(const double* p) { return Pair{p[0], p[1]}; }
inline void Store(double* p, Pair a) {
  p[0] = a.x;
  p[1] = a.y;
}
inline Pair Widen(const float* p) { return Pair{p[0], p[1]}; }
inline Pair ClampBelowZero(Pair a) { return Pair{a.x < 0.0 ? 0.0 : a.x, a.y < 0.0 ? 0.0 : a.y}; }
inline void Narrow(Pair a, float* x, float* y) {
  *x = static_cast<float>(a.x);
  *y = static_cast<float>(a.y);
}
#endif

#if defined(SCAN_WIDE_LANES)
// The sliding window along two rows at once, rows A and B as the two halves of one
// register: the same operations as the pair loop of StreamQualityMap, lane for lane.
// Row A's (x, y) pair at a, row B's at b, in one register.
WIDE_LANES_INLINE __m256d LoadTwoRows(const double* a, const double* b) {
  return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(a)), _mm_load_pd(b), 1);
}

WIDE_LANES void SlideTwoRowsWide(const double* sumA, const double* squaresA, const double* sumB, const double* squaresB,
                                 int w, float* varianceX, float* varianceY, float* varianceX2, float* varianceY2) {
  const __m256d zero = _mm256_setzero_pd(), nine = _mm256_set1_pd(9.0), eighth = _mm256_set1_pd(0.125);
  __m256d sum = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(zero, LoadTwoRows(sumA, sumB)), LoadTwoRows(sumA + 2, sumB + 2)),
                              LoadTwoRows(sumA + 4, sumB + 4));
  __m256d squares = _mm256_add_pd(
      _mm256_add_pd(_mm256_add_pd(zero, LoadTwoRows(squaresA, squaresB)), LoadTwoRows(squaresA + 2, squaresB + 2)),
      LoadTwoRows(squaresA + 4, squaresB + 4));
  for (int x = 1; x < w - 1; ++x) {
    if (x > 1) {
      const int in = 2 * (x + 1), out = 2 * (x - 2);
      sum = _mm256_sub_pd(_mm256_add_pd(sum, LoadTwoRows(sumA + in, sumB + in)), LoadTwoRows(sumA + out, sumB + out));
      squares = _mm256_sub_pd(_mm256_add_pd(squares, LoadTwoRows(squaresA + in, squaresB + in)),
                              LoadTwoRows(squaresA + out, squaresB + out));
    }
    __m256d v = _mm256_mul_pd(_mm256_sub_pd(squares, _mm256_div_pd(_mm256_mul_pd(sum, sum), nine)), eighth);
    v = _mm256_andnot_pd(_mm256_cmp_pd(v, zero, _CMP_LT_OS), v);
    alignas(16) float f[4];
    _mm_store_ps(f, _mm256_cvtpd_ps(v));
    varianceX[x] = f[0];
    varianceY[x] = f[1];
    varianceX2[x] = f[2];
    varianceY2[x] = f[3];
  }
}
#endif

#if defined(SCAN_WIDE_LANES)
// GCC 12 takes the undefined start of some AVX-512 intrinsics' results for a use of an
// uninitialised value.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// WrapQualityStep on sixteen lanes.
WIDEST_LANES_INLINE __m512 WrapQualityStepWidest(__m512 d) {
  const __m512 one = _mm512_set1_ps(1.0f);
  const __mmask16 low = _mm512_cmp_ps_mask(d, _mm512_set1_ps(-0.5f), _CMP_LT_OS);
  const __mmask16 high = _mm512_cmp_ps_mask(d, _mm512_set1_ps(0.5f), _CMP_GT_OS);
  return _mm512_mask_sub_ps(_mm512_mask_add_ps(d, low, d, one), high, d, one);
}

// Both steps of sixteen pixels of a step row at a time, as (x step, y step) pairs; returns
// the first pixel left to the narrower loops.
WIDEST_LANES int StepsRowWidest(const float* p, const float* below, bool lastRow, float* s, int w) {
  const __m512i low = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  const __m512i high = _mm512_add_epi32(low, _mm512_set1_epi32(8));
  int x = 0;
  for (; x + 16 <= w - 1; x += 16) {
    const __m512 here = _mm512_loadu_ps(p + x);
    const __m512 dx = WrapQualityStepWidest(_mm512_sub_ps(_mm512_loadu_ps(p + x + 1), here));
    const __m512 dy = lastRow ? dx : WrapQualityStepWidest(_mm512_sub_ps(_mm512_loadu_ps(below + x), here));
    _mm512_storeu_ps(s + 2 * x, _mm512_permutex2var_ps(dx, low, dy));
    _mm512_storeu_ps(s + 2 * x + 16, _mm512_permutex2var_ps(dx, high, dy));
  }
  return x;
}

// Four registers of four pixels' (x, y) pairs of rows 0 .. 3 stored as four of one pixel's
// pairs of the four rows.
WIDEST_LANES_INLINE void TurnFourByFour(__m512d r0, __m512d r1, __m512d r2, __m512d r3, double* out) {
  const __m512d t0 = _mm512_shuffle_f64x2(r0, r1, 0x44), t1 = _mm512_shuffle_f64x2(r0, r1, 0xEE);
  const __m512d t2 = _mm512_shuffle_f64x2(r2, r3, 0x44), t3 = _mm512_shuffle_f64x2(r2, r3, 0xEE);
  _mm512_store_pd(out, _mm512_shuffle_f64x2(t0, t2, 0x88));
  _mm512_store_pd(out + 8, _mm512_shuffle_f64x2(t0, t2, 0xDD));
  _mm512_store_pd(out + 16, _mm512_shuffle_f64x2(t1, t3, 0x88));
  _mm512_store_pd(out + 24, _mm512_shuffle_f64x2(t1, t3, 0xDD));
}

// Column sums of four pixels one row down: the entering row's steps in, the leaving row's out.
WIDEST_LANES_INLINE void AdvanceFour(__m512d& sum, __m512d& squares, const float* entering, const float* leaving) {
  const __m512d a = _mm512_cvtps_pd(_mm256_loadu_ps(entering)), b = _mm512_cvtps_pd(_mm256_loadu_ps(leaving));
  sum = _mm512_sub_pd(_mm512_add_pd(sum, a), b);
  squares = _mm512_sub_pd(_mm512_add_pd(squares, _mm512_mul_pd(a, a)), _mm512_mul_pd(b, b));
}

// Four rows of the streamed map at once, row y + k in the k-th (x, y) pair of eight
// doubles, with the operations of the pair loop lane for lane. `carry` holds the column
// sums of the row above the first (or of the first itself when `firstGiven`) and is left
// holding those of the fourth. Column sums go four pixels at a time through the rows and
// are then turned so that one register holds one pixel of all four rows; the sliding sum
// runs along those. Rows past `rows` are computed from stale steps and not written.
// Buffers aligned to 64 bytes, whole groups of four pixels. A stretch of the row at a
// time, so that the turned sums are read back while still in the first-level cache.
WIDEST_LANES void SlideFourRowsWidest(const float* const* entering, const float* const* leaving, bool firstGiven,
                                      double* carrySum, double* carrySquares, double* laneSum, double* laneSquares,
                                      float* variances, int w, float* const* qualityRows, int rows) {
  constexpr int kStretch = 64;
  const float *in0 = entering[0], *in1 = entering[1], *in2 = entering[2], *in3 = entering[3];
  const float *out0 = leaving[0], *out1 = leaving[1], *out2 = leaving[2], *out3 = leaving[3];
  const __m512d zero = _mm512_setzero_pd(), nine = _mm512_set1_pd(9.0), eighth = _mm512_set1_pd(0.125);
  // The qualities, four pixels of the four rows at a time: x variances of the sixteen
  // into one register, y variances into another.
  const __m512i pickX = _mm512_setr_epi32(0, 8, 16, 24, 2, 10, 18, 26, 4, 12, 20, 28, 6, 14, 22, 30);
  const __m512i pickY = _mm512_add_epi32(pickX, _mm512_set1_epi32(1));
  const __m512 one = _mm512_set1_ps(1.0f);
  __m512d sum = zero, squares = zero;
  int slid = 1, finished = 1;  // next pixel to slide to, next to finish
  for (int start = 0; start < w; start += kStretch) {
    const int end = std::min(start + kStretch, w);
    for (int x = start; x < end; x += 4) {
      const int at = 2 * x;
      __m512d s = _mm512_load_pd(carrySum + at), q = _mm512_load_pd(carrySquares + at);
      if (!firstGiven) AdvanceFour(s, q, in0 + at, out0 + at);
      const __m512d s0 = s, q0 = q;
      AdvanceFour(s, q, in1 + at, out1 + at);
      const __m512d s1 = s, q1 = q;
      AdvanceFour(s, q, in2 + at, out2 + at);
      const __m512d s2 = s, q2 = q;
      AdvanceFour(s, q, in3 + at, out3 + at);
      _mm512_store_pd(carrySum + at, s);
      _mm512_store_pd(carrySquares + at, q);
      TurnFourByFour(s0, s1, s2, s, laneSum + 8 * x);
      TurnFourByFour(q0, q1, q2, q, laneSquares + 8 * x);
    }
    if (start == 0) {  // the first window, from zero as the pair loop takes it
      sum = _mm512_add_pd(_mm512_add_pd(_mm512_add_pd(zero, _mm512_load_pd(laneSum)), _mm512_load_pd(laneSum + 8)),
                          _mm512_load_pd(laneSum + 16));
      squares = _mm512_add_pd(
          _mm512_add_pd(_mm512_add_pd(zero, _mm512_load_pd(laneSquares)), _mm512_load_pd(laneSquares + 8)),
          _mm512_load_pd(laneSquares + 16));
    }
    // Every pixel whose right neighbour's column sums are in.
    for (; slid < end - 1; ++slid) {
      const int x = slid;
      if (x > 1) {
        sum = _mm512_sub_pd(_mm512_add_pd(sum, _mm512_load_pd(laneSum + 8 * (x + 1))), _mm512_load_pd(laneSum + 8 * (x - 2)));
        squares = _mm512_sub_pd(_mm512_add_pd(squares, _mm512_load_pd(laneSquares + 8 * (x + 1))),
                                _mm512_load_pd(laneSquares + 8 * (x - 2)));
      }
      const __m512d v = _mm512_mul_pd(_mm512_sub_pd(squares, _mm512_div_pd(_mm512_mul_pd(sum, sum), nine)), eighth);
      // Negative values become +0, NaN and -0 stay.
      _mm256_store_ps(variances + 8 * x, _mm512_cvtpd_ps(_mm512_maskz_mov_pd(_mm512_cmp_pd_mask(v, zero, _CMP_NLT_US), v)));
    }
    for (; finished + 4 <= slid; finished += 4) {
      const int x = finished;
      const __m512 a = _mm512_loadu_ps(variances + 8 * x), b = _mm512_loadu_ps(variances + 8 * x + 16);
      const __m512 vx = _mm512_permutex2var_ps(a, pickX, b), vy = _mm512_permutex2var_ps(a, pickY, b);
      const __m512 q = _mm512_div_ps(one, _mm512_add_ps(_mm512_add_ps(vy, vx), one));
      _mm_storeu_ps(qualityRows[0] + x, _mm512_castps512_ps128(q));
      if (rows > 1) _mm_storeu_ps(qualityRows[1] + x, _mm512_extractf32x4_ps(q, 1));
      if (rows > 2) _mm_storeu_ps(qualityRows[2] + x, _mm512_extractf32x4_ps(q, 2));
      if (rows > 3) _mm_storeu_ps(qualityRows[3] + x, _mm512_extractf32x4_ps(q, 3));
    }
  }
  for (int x = finished; x < w - 1; ++x)
    for (int k = 0; k < rows; ++k) qualityRows[k][x] = 1.0f / (variances[8 * x + 2 * k + 1] + variances[8 * x + 2 * k] + 1.0f);
}
#pragma GCC diagnostic pop
#endif

// Buffers of the streamed map, kept between calls like the other unwrapping buffers.
struct QualityWork {
  std::vector<float> steps;        // 8 rows of (x step, y step) pairs, row y at y % 8
  std::vector<double> columns[4];  // running column sums and squares, rows A and B, (x, y) pairs
  std::vector<float> varianceX, varianceY;  // two rows each
  std::vector<float> mapX, mapY;            // the general path's whole-map variances
  // The sixteen-lane path's: column sums of four rows, and their variances, by pixel; the last row's sums.
  std::vector<double> laneSum, laneSquares, carry[2];
  std::vector<float> laneVariances;
};
QualityWork gQualityWork;

// `size` elements of `buffer` from a 64-byte boundary.
template <class T>
T* Aligned(std::vector<T>& buffer, size_t size) {
  buffer.resize(size + 64 / sizeof(T));
  const uintptr_t at = reinterpret_cast<uintptr_t>(buffer.data());
  return buffer.data() + ((64 - at % 64) % 64) / sizeof(T);
}

void Fit(std::vector<float>& buffer, long long size) {
  if (static_cast<long long>(buffer.size()) < size) buffer.resize(static_cast<size_t>(size));
}

// The quality of a region at least 3 x 3, streamed row by row: the step maps of
// ComputeQualityMap are made a few rows ahead, and both variances come from the same
// running sums, in the same order, as ComputeLocalVariance takes them over those maps.
// Two rows at a time, so that the sliding sums of one row need not wait for each other.
void StreamQualityMap(const float* wrapped, int width, PixelRegion region, float* quality) {
  const int w = region.x1 - region.x0, h = region.y1 - region.y0;
  QualityWork& work = gQualityWork;
  // Whole groups of four pixels for the sixteen-lane path, which reads and writes them past the row.
  const size_t w4 = (static_cast<size_t>(w) + 3) / 4 * 4;
  work.steps.resize(static_cast<size_t>(8) * 2 * w + 8);
  for (std::vector<double>& c : work.columns) c.resize(2 * w4);
  work.varianceX.resize(2 * static_cast<size_t>(w));
  work.varianceY.resize(2 * static_cast<size_t>(w));
  double* sumA = work.columns[0].data();
  double* squaresA = work.columns[1].data();
  double* sumB = work.columns[2].data();
  double* squaresB = work.columns[3].data();
  float* varianceX = work.varianceX.data();
  float* varianceY = work.varianceY.data();

  auto phaseRow = [&](int y) { return wrapped + static_cast<long long>(region.y0 + y) * width + region.x0; };
  auto qualityRow = [&](int y) { return quality + static_cast<long long>(region.y0 + y) * width + region.x0; };
  auto stepRow = [&](int y) { return work.steps.data() + static_cast<size_t>(y & 7) * 2 * w; };
#if defined(SCAN_WIDE_LANES)
  const bool widest = phase_steps::UnwrapLanes() >= 16 && WidestLanesAvailable();
#endif
  int made = 0;
  // The x steps keep the frame value in the last column; the last row's y steps are its x steps.
  auto makeStepsThrough = [&](int last) {
    for (; made <= last; ++made) {
      float* s = stepRow(made);
      const float* p = phaseRow(made);
      const bool lastRow = made + 1 == h;
      const float* below = lastRow ? p : phaseRow(made + 1);
      int x = 0;
#if defined(SCAN_WIDE_LANES)
      if (widest) x = StepsRowWidest(p, below, lastRow, s, w);
#endif
#if defined(__SSE2__)
      // Both steps of four pixels, interleaved as (x step, y step) pairs.
      for (; x + 4 <= w - 1; x += 4) {
        const __m128 here = _mm_loadu_ps(p + x);
        const __m128 dx = WrapQualityStepLanes(_mm_sub_ps(_mm_loadu_ps(p + x + 1), here));
        const __m128 dy = lastRow ? dx : WrapQualityStepLanes(_mm_sub_ps(_mm_loadu_ps(below + x), here));
        _mm_storeu_ps(s + 2 * x, _mm_unpacklo_ps(dx, dy));
        _mm_storeu_ps(s + 2 * x + 4, _mm_unpackhi_ps(dx, dy));
      }
#endif
      for (; x < w - 1; ++x) {
        s[2 * x] = WrapQualityStep(p[x + 1] - p[x]);
        s[2 * x + 1] = lastRow ? s[2 * x] : WrapQualityStep(below[x] - p[x]);
      }
      s[2 * (w - 1)] = kFrameValue;
      s[2 * (w - 1) + 1] = lastRow ? kFrameValue : WrapQualityStep(below[w - 1] - p[w - 1]);
    }
  };
  auto qualityOf = [](float vx, float vy) { return 1.0f / (vy + vx + 1.0f); };
  // A border pixel: its window clipped to the region, summed directly.
  auto border = [&](int x, int y) {
    const int xa = std::max(x - 1, 0), xb = std::min(x + 1, w - 1);
    const int ya = std::max(y - 1, 0), yb = std::min(y + 1, h - 1);
    Pair sum = Splat(0.0), squares = Splat(0.0);
    int n = 0;
    for (int yy = ya; yy <= yb; ++yy) {
      const float* s = stepRow(yy);
      for (int xx = xa; xx <= xb; ++xx) {
        const Pair v = Widen(s + 2 * xx);
        sum = sum + v;
        squares = squares + v * v;
        ++n;
      }
    }
    float vx, vy;
    Narrow((squares - sum * sum / Splat(n)) / Splat(n - 1), &vx, &vy);
    qualityRow(y)[x] = qualityOf(vx, vy);
  };
  // Column sums for one row from those of the row above: entering row in, leaving row out.
  auto advance = [&](const double* sumFrom, const double* squaresFrom, double* sumTo, double* squaresTo, int in,
                     int out) {
    const float* entering = stepRow(in);
    const float* leaving = stepRow(out);
    for (int x = 0; x < w; ++x) {
      const Pair a = Widen(entering + 2 * x), b = Widen(leaving + 2 * x);
      Store(sumTo + 2 * x, Load(sumFrom + 2 * x) + a - b);
      Store(squaresTo + 2 * x, Load(squaresFrom + 2 * x) + a * a - b * b);
    }
  };
  const Pair nine = Splat(9.0), eighth = Splat(0.125);  // x / 8 and x * 0.125 are the same double
  auto variance = [&](Pair sum, Pair squares) { return ClampBelowZero((squares - sum * sum / nine) * eighth); };
  // The qualities of a row's interior from its variances, four at a time where the
  // lanes are the same float operations.
  auto finishRow = [&](int y, const float* vx, const float* vy) {
    float* q = qualityRow(y);
    int x = 1;
#if defined(__SSE2__)
    const __m128 one = _mm_set1_ps(1.0f);
    for (; x + 4 <= w - 1; x += 4)
      _mm_storeu_ps(q + x, _mm_div_ps(one, _mm_add_ps(_mm_add_ps(_mm_loadu_ps(vy + x), _mm_loadu_ps(vx + x)), one)));
#endif
    for (; x < w - 1; ++x) q[x] = qualityOf(vx[x], vy[x]);
    border(0, y);
    border(w - 1, y);
  };
#if defined(SCAN_WIDE_LANES)
  const bool wide = phase_steps::UnwrapLanes() >= 8 && WideLanesAvailable();
#endif
  makeStepsThrough(2);
  for (int x = 0; x < w; ++x) border(x, 0);
  // Row 1's column sums start from zero over rows 0, 1 and 2.
  for (int x = 0; x < w; ++x) {
    Pair sum = Splat(0.0), squares = Splat(0.0);
    for (int y = 0; y < 3; ++y) {
      const Pair v = Widen(stepRow(y) + 2 * x);
      sum = sum + v;
      squares = squares + v * v;
    }
    Store(sumA + 2 * x, sum);
    Store(squaresA + 2 * x, squares);
  }
  // The window sum of the first interior column, taken from zero as the general path does.
  auto firstWindow = [](const double* columns) {
    Pair sum = Splat(0.0) + Load(columns);
    sum = sum + Load(columns + 2);
    return sum + Load(columns + 4);
  };
#if defined(SCAN_WIDE_LANES)
  if (widest) {
    double* laneSum = Aligned(work.laneSum, 8 * w4);
    double* laneSquares = Aligned(work.laneSquares, 8 * w4);
    float* laneVariances = Aligned(work.laneVariances, 8 * w4);
    // Row 1's column sums, aligned.
    double* carrySum = Aligned(work.carry[0], 2 * w4);
    double* carrySquares = Aligned(work.carry[1], 2 * w4);
    std::copy(sumA, sumA + 2 * w, carrySum);
    std::copy(squaresA, squaresA + 2 * w, carrySquares);
    for (int y = 1; y <= h - 2; y += 4) {
      const int rows = std::min(4, h - 1 - y);
      makeStepsThrough(std::min(y + 4, h - 1));
      const float* entering[4];
      const float* leaving[4];
      float* qualityRows[4];
      for (int k = 0; k < 4; ++k) {
        entering[k] = stepRow(y + k + 1);
        leaving[k] = stepRow(y + k + 6);  // y + k - 2, ring of eight
        qualityRows[k] = k < rows ? qualityRow(y + k) : nullptr;
      }
      SlideFourRowsWidest(entering, leaving, y == 1, carrySum, carrySquares, laneSum, laneSquares, laneVariances, w,
                          qualityRows, rows);
      for (int k = 0; k < rows; ++k) {
        border(0, y + k);
        border(w - 1, y + k);
      }
    }
    makeStepsThrough(h - 1);
    for (int x = 0; x < w; ++x) border(x, h - 1);
    return;
  }
#endif
  for (int y = 1; y <= h - 2;) {
    const bool pair = y + 1 <= h - 2;
    makeStepsThrough(pair ? y + 2 : y + 1);
    if (y > 1) advance(sumB, squaresB, sumA, squaresA, y + 1, y - 2);
    Pair sum1 = firstWindow(sumA), squares1 = firstWindow(squaresA);
    if (pair) {
      advance(sumA, squaresA, sumB, squaresB, y + 2, y - 1);
      Pair sum2 = firstWindow(sumB), squares2 = firstWindow(squaresB);
      float* varianceX2 = varianceX + w;
      float* varianceY2 = varianceY + w;
#if defined(SCAN_WIDE_LANES)
      if (wide) {
        SlideTwoRowsWide(sumA, squaresA, sumB, squaresB, w, varianceX, varianceY, varianceX2, varianceY2);
        finishRow(y, varianceX, varianceY);
        finishRow(y + 1, varianceX2, varianceY2);
        y += 2;
        continue;
      }
#endif
      for (int x = 1; x < w - 1; ++x) {
        if (x > 1) {
          const int in = 2 * (x + 1), out = 2 * (x - 2);
          sum1 = sum1 + Load(sumA + in) - Load(sumA + out);
          squares1 = squares1 + Load(squaresA + in) - Load(squaresA + out);
          sum2 = sum2 + Load(sumB + in) - Load(sumB + out);
          squares2 = squares2 + Load(squaresB + in) - Load(squaresB + out);
        }
        Narrow(variance(sum1, squares1), varianceX + x, varianceY + x);
        Narrow(variance(sum2, squares2), varianceX2 + x, varianceY2 + x);
      }
      finishRow(y, varianceX, varianceY);
      finishRow(y + 1, varianceX2, varianceY2);
      y += 2;
    } else {
      for (int x = 1; x < w - 1; ++x) {
        if (x > 1) {
          const int in = 2 * (x + 1), out = 2 * (x - 2);
          sum1 = sum1 + Load(sumA + in) - Load(sumA + out);
          squares1 = squares1 + Load(squaresA + in) - Load(squaresA + out);
        }
        Narrow(variance(sum1, squares1), varianceX + x, varianceY + x);
      }
      finishRow(y, varianceX, varianceY);
      y += 1;
    }
  }
  makeStepsThrough(h - 1);
  for (int x = 0; x < w; ++x) border(x, h - 1);
}

}  // namespace

void phase_steps::ReleaseQualityMapWorkspace() { gQualityWork = QualityWork(); }

void FillRegion(float* map, int width, int height, PixelRegion region, float value) {
  if (!phase_steps::ClipRegion(&region, width, height)) return;
  for (int y = region.y0; y < region.y1; ++y) {
    float* row = map + static_cast<long long>(y) * width;
    std::fill(row + region.x0, row + region.x1, value);
  }
}

void FillRegionFrame(float* map, int width, int height, PixelRegion region, float value) {
  if (!phase_steps::ClipRegion(&region, width, height)) return;
  if (region.x1 - region.x0 < 3 || region.y1 - region.y0 < 3) {
    FillRegion(map, width, height, region, value);
    return;
  }
  float* top = map + static_cast<long long>(region.y0) * width;
  float* bottom = map + static_cast<long long>(region.y1 - 1) * width;
  std::fill(top + region.x0, top + region.x1, value);
  std::fill(bottom + region.x0, bottom + region.x1, value);
  for (int y = region.y0; y < region.y1; ++y) {
    float* row = map + static_cast<long long>(y) * width;
    row[region.x0] = value;
    row[region.x1 - 1] = value;
  }
}

void ComputeLocalVariance(const float* source, int sourceWidth, int sourceHeight, PixelRegion sr, float* out,
                          int outWidth, int outHeight, PixelRegion orr) {
  if (!phase_steps::ClipRegion(&sr, sourceWidth, sourceHeight) || !phase_steps::ClipRegion(&orr, outWidth, outHeight))
    return;
  // The output region takes the source region's pixels one for one.
  sr.x1 = sr.x0 + std::min(sr.x1 - sr.x0, orr.x1 - orr.x0);
  sr.y1 = sr.y0 + std::min(sr.y1 - sr.y0, orr.y1 - orr.y0);
  orr.x1 = orr.x0 + (sr.x1 - sr.x0);
  orr.y1 = orr.y0 + (sr.y1 - sr.y0);
  const int w = sr.x1 - sr.x0, h = sr.y1 - sr.y0;
  const int C = std::min(w, 3), R = std::min(h, 3);
  if (C * R == 1) {
    FillRegion(out, outWidth, outHeight, orr, 0.0f);
    return;
  }
  const int left = (C - 1) / 2, right = C / 2, up = (R - 1) / 2, down = R / 2;
  const int n = C * R;

  // Interior: running column sums down the rows, a sliding window sum along each row.
  const int ix0 = left, ix1 = w - 1 - right, iy0 = up, iy1 = h - 1 - down;
  if (ix0 <= ix1 && iy0 <= iy1) {
    std::vector<double> colSum(w, 0.0), colSquares(w, 0.0);
    auto value = [&](int rx, int ry) -> double {
      return source[static_cast<long long>(sr.y0 + ry) * sourceWidth + sr.x0 + rx];
    };
    for (int ry = iy0; ry <= iy1; ++ry) {
      if (ry == iy0) {
        for (int yy = ry - up; yy <= ry + down; ++yy)
          for (int rx = 0; rx < w; ++rx) {
            const double v = value(rx, yy);
            colSum[rx] += v;
            colSquares[rx] += v * v;
          }
      } else {
        const int entering = ry + down, leaving = ry - up - 1;
        for (int rx = 0; rx < w; ++rx) {
          const double in = value(rx, entering), outgoing = value(rx, leaving);
          colSum[rx] += in;
          colSum[rx] -= outgoing;
          colSquares[rx] += in * in;
          colSquares[rx] -= outgoing * outgoing;
        }
      }
      double sum = 0.0, squares = 0.0;
      for (int xx = ix0 - left; xx <= ix0 + right; ++xx) {
        sum += colSum[xx];
        squares += colSquares[xx];
      }
      float* outRow = out + static_cast<long long>(orr.y0 + ry) * outWidth + orr.x0;
      for (int rx = ix0; rx <= ix1; ++rx) {
        if (rx > ix0) {
          sum += colSum[rx + right];
          sum -= colSum[rx - left - 1];
          squares += colSquares[rx + right];
          squares -= colSquares[rx - left - 1];
        }
        double variance = (squares - sum * sum / n) / (n - 1);
        if (variance < 0.0) variance = 0.0;  // rounding of the running sums
        outRow[rx] = static_cast<float>(variance);
      }
    }
  }
  ComputeLocalVarianceBand(source, sourceWidth, sr, out, outWidth, orr, left, right, up, down);
}

void ComputeQualityMap(const float* wrapped, int width, int height, PixelRegion region, float* quality) {
  if (!phase_steps::ClipRegion(&region, width, height)) return;
  if (region.x1 - region.x0 >= 3 && region.y1 - region.y0 >= 3) {
    StreamQualityMap(wrapped, width, region, quality);
    return;
  }
  // Regions narrower or lower than the window, as written: two scratch maps and their variances.
  const long long pixels = static_cast<long long>(width) * height;
  Fit(gQualityWork.mapX, pixels);
  Fit(gQualityWork.mapY, pixels);
  float* varianceX = gQualityWork.mapX.data();
  float* varianceY = gQualityWork.mapY.data();
  float* scratch = quality;
  FillRegionFrame(scratch, width, height, region, kFrameValue);
  for (int y = region.y0; y < region.y1; ++y) {
    const float* p = wrapped + static_cast<long long>(y) * width;
    float* s = scratch + static_cast<long long>(y) * width;
    for (int x = region.x0; x < region.x1 - 1; ++x) s[x] = WrapQualityStep(p[x + 1] - p[x]);
  }
  ComputeLocalVariance(scratch, width, height, region, varianceX, width, height, region);
  for (int y = region.y0; y < region.y1 - 1; ++y) {
    const float* p = wrapped + static_cast<long long>(y) * width;
    const float* below = p + width;
    float* s = scratch + static_cast<long long>(y) * width;
    for (int x = region.x0; x < region.x1; ++x) s[x] = WrapQualityStep(below[x] - p[x]);
  }
  ComputeLocalVariance(scratch, width, height, region, varianceY, width, height, region);
  for (int y = region.y0; y < region.y1; ++y) {
    const long long base = static_cast<long long>(y) * width;
    for (int x = region.x0; x < region.x1; ++x)
      quality[base + x] = 1.0f / (varianceY[base + x] + varianceX[base + x] + 1.0f);
  }
}
