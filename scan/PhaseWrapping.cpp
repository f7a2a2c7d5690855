/*
 * Turns 3, 4, 5 or 7 grey frames into a wrapped phase in cycles, a modulation mask and a valid
 * mask per pixel, and optionally an RGB float texture from a colour frame, writing straight into
 * maps the caller has sized. The public entry points check every map before writing anything, then
 * WrapPixels walks each row. It hands the longest possible run of columns to the sixteen-lane
 * AVX-512 path, then the eight-lane AVX2 path, then the four-lane SSE path, and finishes with the
 * scalar WrapPixel. Each wider path repeats the scalar formulas operation for operation. A path is
 * taken only after a probe, run once and cached, finds its intensity conversion and arctangent
 * bit-equal to the scalar ones on sampled inputs.
 */
#include "scan/PhaseWrapping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <opencv2/core.hpp>

#include "scan/PhaseArctangent.h"
#include "scan/PhaseMaps.h"

namespace {

// 2π as a float: atan2's result lies in [-π, π], so dividing by this gives the phase in cycles,
// within [-0.5, 0.5].
constexpr float kTwoPi = 6.2831855f;
// With y = 0, atan2 gives π for x = -0 but 0 for x = +0; replacing both zeros with this positive
// value makes them agree.
constexpr float kZeroDenominator = 1e-5f;

// Intensity of a byte, byte / 255 in float.
struct IntensityTable {
  float value[256];
  IntensityTable() {
    for (int b = 0; b < 256; ++b) value[b] = static_cast<float>(b) / 255.0f;
  }
};
// Indexed by the raw byte and read-only after construction; the scalar and four-lane paths read
// intensities from it, and the wider conversions are checked against it entry by entry.
const IntensityTable kIntensity;

#if defined(__SSE2__)
// Whether the arctangent lanes agree with this platform's std::atan2, probed once over
// numerators and denominators of the kinds the formulas make; without agreement every
// pixel takes std::atan2.
bool ArctangentLanesAgree() {
  // A function-local static: the probe runs on the first call only, and every later call returns
  // the cached answer.
  static const bool agree = [] {
    const float* t = kIntensity.value;
    uint32_t state = 12345;
    // A linear congruential generator with a fixed seed, so the probe checks the same inputs on
    // every run; its top eight bits pick a table entry.
    auto next = [&] {
      state = state * 1664525u + 1013904223u;
      return (state >> 24) & 255u;
    };
    for (int k = 0; k < 4096; ++k) {
      const float y = t[next()] - t[next()];
      float x = t[next()] - t[next()];
      if (k % 64 == 0) x = 1.0f;
      // Mirrors WrapPixel's zero replacement, so the probe only sees denominators the formulas can
      // pass on.
      if (x == 0.0f) x = kZeroDenominator;
      const float a = phase_arctangent::Atan2(y, x), b = std::atan2(y, x);
      // Compares bit patterns, not values, so a differing sign of zero or a last-bit rounding
      // difference disables the lanes.
      if (std::memcmp(&a, &b, sizeof a) != 0) return false;
    }
    return true;
  }();
  return agree;
}
#endif

#if defined(SCAN_WIDE_LANES)
// The intensity of eight bytes: the double product b * (1 / 255) rounds to the same
// float as b / 255 for every byte (checked with the lanes), and costs no division.
WIDE_LANES inline __m256 IntensityOfEight(__m128i bytes) {
  // Each group of four bytes is widened to int32, then to double, scaled, and rounded once to
  // float.
  const __m256d scale = _mm256_set1_pd(1.0 / 255.0);
  const __m128 low = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm_cvtepu8_epi32(bytes)), scale));
  // Shifting by four bytes brings bytes 4 to 7 into the low dword that _mm_cvtepu8_epi32 reads;
  // only the low eight bytes of the argument are used.
  const __m128 high = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(bytes, 4))), scale));
  // _mm256_set_m128 takes the high half first, so lanes 0 to 3 hold bytes 0 to 3.
  return _mm256_set_m128(high, low);
}

// Checks IntensityOfEight on all 256 byte values against the table, then Atan2Wide against
// std::atan2 on 4096 pairs drawn as in ArctangentLanesAgree, from its own seed.
WIDE_LANES bool EightLanesAgree() {
  // 32-byte alignment is required by the aligned _mm256_store_ps below.
  alignas(32) float value[256];
  for (int b = 0; b < 256; b += 8) {
    unsigned char bytes[8];
    for (int k = 0; k < 8; ++k) bytes[k] = static_cast<unsigned char>(b + k);
    _mm256_store_ps(value + b, IntensityOfEight(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes))));
  }
  if (std::memcmp(value, kIntensity.value, sizeof value) != 0) return false;
  const float* t = kIntensity.value;
  uint32_t state = 54321;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return (state >> 24) & 255u;
  };
  for (int k = 0; k < 4096; ++k) {
    const float y = t[next()] - t[next()];
    float x = t[next()] - t[next()];
    if (k % 64 == 0) x = 1.0f;
    if (x == 0.0f) x = kZeroDenominator;
    const float a = phase_arctangent::Atan2Wide(y, x), b = std::atan2(y, x);
    if (std::memcmp(&a, &b, sizeof a) != 0) return false;
  }
  return true;
}

// Whether eight pixels at a time may be taken: AVX2 there, and its lanes agree too.
bool WideLanesAgree() {
  // Short-circuit order: the AVX2 probe runs only where WideLanesAvailable() holds. Requiring
  // ArctangentLanesAgree too means wide lanes imply the four-lane ones.
  static const bool agree = WideLanesAvailable() && ArctangentLanesAgree() && EightLanesAgree();
  return agree;
}
#endif

// Numerator y, denominator x, modulation m and intensity sum s of one pixel.
struct Measures {
  // x may be zero on return; WrapPixel replaces it only after m has been computed, so m always
  // uses the true x.
  float y, x, m, s;
};

template <int N>
Measures Measure(const float* I);

template <>
inline Measures Measure<3>(const float* I) {
  const float s3 = 1.7320508f;  // sqrt(3) rounded to float
  Measures r;
  // Example: I = (0.2, 0.6, 0.4) gives y ≈ -0.3464, x = 1.2 - 0.2 - 0.4 = 0.6, m = 0.6 - 0.2 = 0.4
  // and s = 1.2. atan2 is ≈ -0.5236, so the phase is ≈ -0.0833 cycles and the ratio m / s ≈ 0.333.
  r.y = s3 * (I[0] - I[2]);
  r.x = 2.0f * I[1] - I[0] - I[2];
  // Three steps take the spread of the samples, largest minus smallest, as modulation, not a root
  // of squares.
  r.m = std::max(std::max(I[0], I[1]), I[2]) - std::min(std::min(I[0], I[1]), I[2]);
  r.s = I[0] + I[1] + I[2];
  return r;
}

template <>
inline Measures Measure<4>(const float* I) {
  Measures r;
  r.y = I[3] - I[1];
  r.x = I[0] - I[2];
  // Example: I = (0.5, 0.3, 0.5, 0.7) gives y = 0.4 and x = 0, so m = 0.5 × sqrt(0.16) = 0.2.
  // WrapPixel then swaps x for kZeroDenominator, and atan2(0.4, 1e-5) / 2π ≈ 0.25 cycles.
  r.m = 0.5f * std::sqrt(r.x * r.x + r.y * r.y);
  r.s = I[0] + I[1] + I[2] + I[3];
  return r;
}

template <>
inline Measures Measure<5>(const float* I) {
  // Shifts -pi, -pi/2, 0, pi/2, pi (the generator's): numerator and denominator are
  // 2 (I2 - I4) and 2 I3 - I1 - I5, so that the phase itself comes out, as for 3, 4 and
  // 7 steps. The modulation only sees their squares.
  Measures r;
  const float d = I[1] - I[3];
  r.y = 2.0f * d;
  r.x = 2.0f * I[2] - (I[0] + I[4]);
  // 4 (d · d) is y · y written from d; the lane versions keep exactly this grouping.
  r.m = 1.5f * std::sqrt(4.0f * (d * d) + r.x * r.x);
  r.s = I[0] + I[1] + I[2] + I[3] + I[4];
  return r;
}

template <>
inline Measures Measure<7>(const float* I) {
  Measures r;
  const float a = I[1] - 2.0f * I[3] + I[5];
  // In exact arithmetic b is -x term for term; m only squares it, so its sign does not matter.
  const float b = I[0] - 7.0f * I[2] + 7.0f * I[4] - I[6];
  r.y = 4.0f * a;
  r.x = 7.0f * I[2] - I[0] - 7.0f * I[4] + I[6];
  r.m = 2.0f * std::sqrt(16.0f * (a * a) + b * b);
  r.s = I[0] + I[1] + I[2] + I[3] + I[4] + I[5] + I[6];
  return r;
}

// Optional outputs as raw rows; null = not requested.
struct Outputs {
  float* phase;
  float* texture;
  unsigned char* valid;
  unsigned char* modulation;
  float* phaseCopy;
  unsigned char* validCopy;
  unsigned char* modulationCopy;
};

// One pixel, as written.
template <int N>
inline void WrapPixel(const float* I, long long i, const Outputs& out, float modulationThreshold,
                      float rangeThreshold) {
  // Every output is written from the same three values, so each copy always equals its main map.
  Measures p = Measure<N>(I);
  if (p.x == 0.0f) p.x = kZeroDenominator;  // also catches -0
  const float phase = std::atan2(p.y, p.x) / kTwoPi;
  // For an all-black pixel s = 0 and m = 0, so the ratio is 0/0 = NaN; the s != 0 test below keeps
  // that pixel's flag at 0 explicitly.
  const float ratio = p.m / p.s;
  // Three steps compare "at least", the others "greater than"; an all-black pixel gets 0.
  const bool lowModulation = p.s != 0.0f && (N == 3 ? modulationThreshold >= ratio : modulationThreshold > ratio);
  const unsigned char modulation = lowModulation ? 1 : 0;
  // Validity uses the raw m, not m / s, and needs it strictly greater than rangeThreshold.
  const unsigned char valid = p.m > rangeThreshold ? 1 : 0;
  out.phase[i] = phase;
  out.modulation[i] = modulation;
  out.valid[i] = valid;
  if (out.phaseCopy) out.phaseCopy[i] = phase;
  if (out.validCopy) out.validCopy[i] = valid;
  if (out.modulationCopy) out.modulationCopy[i] = modulation;
}

#if defined(__SSE2__)

// ---- four pixels at a time ---------------------------------------------------------------
// The same formulas lane by lane: additions, products, quotients and square roots are
// the same correctly rounded operations four wide, in the same order, and the
// arctangent lanes equal the library's (checked once at run time).

struct LaneMeasures {
  __m128 y, x, m, s;
};

template <int N>
LaneMeasures MeasureLanes(const __m128* I);

// The constant goes first, as in the scalar k * v; multiplication commutes exactly, so lane and
// scalar products are bit-equal.
inline __m128 Times(float k, __m128 v) { return _mm_mul_ps(_mm_set1_ps(k), v); }

template <>
inline LaneMeasures MeasureLanes<3>(const __m128* I) {
  LaneMeasures r;
  r.y = Times(1.7320508f, _mm_sub_ps(I[0], I[2]));
  // Same operations and grouping as Measure<3>: ((2 I1) - I0) - I2, left to right.
  r.x = _mm_sub_ps(_mm_sub_ps(Times(2.0f, I[1]), I[0]), I[2]);
  // Table intensities are never NaN or -0, so _mm_max_ps and _mm_min_ps agree with std::max and
  // std::min here.
  r.m = _mm_sub_ps(_mm_max_ps(_mm_max_ps(I[0], I[1]), I[2]), _mm_min_ps(_mm_min_ps(I[0], I[1]), I[2]));
  r.s = _mm_add_ps(_mm_add_ps(I[0], I[1]), I[2]);
  return r;
}

template <>
inline LaneMeasures MeasureLanes<4>(const __m128* I) {
  LaneMeasures r;
  r.y = _mm_sub_ps(I[3], I[1]);
  r.x = _mm_sub_ps(I[0], I[2]);
  r.m = Times(0.5f, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(r.x, r.x), _mm_mul_ps(r.y, r.y))));
  r.s = _mm_add_ps(_mm_add_ps(_mm_add_ps(I[0], I[1]), I[2]), I[3]);
  return r;
}

template <>
inline LaneMeasures MeasureLanes<5>(const __m128* I) {
  LaneMeasures r;
  const __m128 d = _mm_sub_ps(I[1], I[3]);
  r.y = Times(2.0f, d);
  r.x = _mm_sub_ps(Times(2.0f, I[2]), _mm_add_ps(I[0], I[4]));
  // Same grouping as Measure<5>: 4 (d · d) + x · x, scaled by 1.5 after the root.
  r.m = Times(1.5f, _mm_sqrt_ps(_mm_add_ps(Times(4.0f, _mm_mul_ps(d, d)), _mm_mul_ps(r.x, r.x))));
  r.s = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(I[0], I[1]), I[2]), I[3]), I[4]);
  return r;
}

template <>
inline LaneMeasures MeasureLanes<7>(const __m128* I) {
  LaneMeasures r;
  const __m128 a = _mm_add_ps(_mm_sub_ps(I[1], Times(2.0f, I[3])), I[5]);
  const __m128 b = _mm_sub_ps(_mm_add_ps(_mm_sub_ps(I[0], Times(7.0f, I[2])), Times(7.0f, I[4])), I[6]);
  r.y = Times(4.0f, a);
  // Left to right as in Measure<7>: ((7 I2 - I0) - 7 I4) + I6.
  r.x = _mm_add_ps(_mm_sub_ps(_mm_sub_ps(Times(7.0f, I[2]), I[0]), Times(7.0f, I[4])), I[6]);
  r.m = Times(2.0f, _mm_sqrt_ps(_mm_add_ps(Times(16.0f, _mm_mul_ps(a, a)), _mm_mul_ps(b, b))));
  __m128 s = _mm_add_ps(I[0], I[1]);
  // Adds I2 to I6 one at a time after I0 + I1, the order of the scalar sum.
  for (int k = 2; k < 7; ++k) s = _mm_add_ps(s, I[k]);
  r.s = s;
  return r;
}

// Four 0/1 bytes from four mask bits.
inline uint32_t MaskBytes4(int bits) {
  static const uint32_t kBytes[16] = {0x00000000, 0x00000001, 0x00000100, 0x00000101, 0x00010000, 0x00010001,
                                      0x00010100, 0x00010101, 0x01000000, 0x01000001, 0x01000100, 0x01000101,
                                      0x01010000, 0x01010001, 0x01010100, 0x01010101};
  // bits must lie in 0..15; _mm_movemask_ps and the masking in MaskBytesWide keep it there.
  return kBytes[bits];
}

// Four 0/1 bytes from the four lanes of a comparison.
inline uint32_t MaskBytes(__m128 mask) { return MaskBytes4(_mm_movemask_ps(mask)); }

// memcpy stores four bytes at any alignment; on x86 byte j of the word lands at to[j], so lane j's
// flag goes to pixel j.
inline void StoreBytes(unsigned char* to, uint32_t bytes) { std::memcpy(to, &bytes, sizeof bytes); }

template <int N>
inline void WrapFourPixels(const float* table, const unsigned char* const* row, int c, long long i,
                           const Outputs& out, float modulationThreshold, float rangeThreshold) {
  // Reads one byte per frame for each column c..c+3 through the table; _mm_set_ps lists lanes
  // highest first, so lane 0 is column c.
  __m128 I[N];
  for (int k = 0; k < N; ++k)
    I[k] = _mm_set_ps(table[row[k][c + 3]], table[row[k][c + 2]], table[row[k][c + 1]], table[row[k][c]]);
  LaneMeasures p = MeasureLanes<N>(I);
  const __m128 zero = _mm_setzero_ps();
  // Lanes where x is +0 or -0 (both compare equal to zero) take kZeroDenominator, as in WrapPixel.
  p.x = phase_arctangent::Select(_mm_cmpeq_ps(p.x, zero), _mm_set1_ps(kZeroDenominator), p.x);
  const __m128 phase = _mm_div_ps(phase_arctangent::Atan2Checked(p.y, p.x), _mm_set1_ps(kTwoPi));
  // An all-black lane gives 0/0 = NaN here; the cmpneq mask on s clears its modulation flag.
  const __m128 ratio = _mm_div_ps(p.m, p.s);
  const __m128 threshold = _mm_set1_ps(modulationThreshold);
  // GE for three steps, GT otherwise, the same choice WrapPixel makes per pixel.
  const __m128 below = N == 3 ? _mm_cmpge_ps(threshold, ratio) : _mm_cmpgt_ps(threshold, ratio);
  const uint32_t modulation = MaskBytes(_mm_and_ps(_mm_cmpneq_ps(p.s, zero), below));
  const uint32_t valid = MaskBytes(_mm_cmpgt_ps(p.m, _mm_set1_ps(rangeThreshold)));
  // Unaligned stores: i = r × cols + c carries no alignment guarantee.
  _mm_storeu_ps(out.phase + i, phase);
  StoreBytes(out.modulation + i, modulation);
  StoreBytes(out.valid + i, valid);
  if (out.phaseCopy) _mm_storeu_ps(out.phaseCopy + i, phase);
  if (out.validCopy) StoreBytes(out.validCopy + i, valid);
  if (out.modulationCopy) StoreBytes(out.modulationCopy + i, modulation);
}

#endif

#if defined(SCAN_WIDE_LANES)

// ---- eight pixels at a time, with AVX2 -------------------------------------------------
// The four-lane formulas on eight lanes, operation for operation.

#define WRAP_WIDE WIDE_LANES_INLINE

struct WideMeasures {
  __m256 y, x, m, s;
};

WRAP_WIDE __m256 TimesWide(float k, __m256 v) { return _mm256_mul_ps(_mm256_set1_ps(k), v); }

template <int N>
WRAP_WIDE WideMeasures MeasureWide(const __m256* I);

template <>
WRAP_WIDE WideMeasures MeasureWide<3>(const __m256* I) {
  WideMeasures r;
  r.y = TimesWide(1.7320508f, _mm256_sub_ps(I[0], I[2]));
  r.x = _mm256_sub_ps(_mm256_sub_ps(TimesWide(2.0f, I[1]), I[0]), I[2]);
  r.m = _mm256_sub_ps(_mm256_max_ps(_mm256_max_ps(I[0], I[1]), I[2]), _mm256_min_ps(_mm256_min_ps(I[0], I[1]), I[2]));
  r.s = _mm256_add_ps(_mm256_add_ps(I[0], I[1]), I[2]);
  return r;
}

template <>
WRAP_WIDE WideMeasures MeasureWide<4>(const __m256* I) {
  WideMeasures r;
  r.y = _mm256_sub_ps(I[3], I[1]);
  r.x = _mm256_sub_ps(I[0], I[2]);
  r.m = TimesWide(0.5f, _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(r.x, r.x), _mm256_mul_ps(r.y, r.y))));
  r.s = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(I[0], I[1]), I[2]), I[3]);
  return r;
}

template <>
WRAP_WIDE WideMeasures MeasureWide<5>(const __m256* I) {
  WideMeasures r;
  const __m256 d = _mm256_sub_ps(I[1], I[3]);
  r.y = TimesWide(2.0f, d);
  r.x = _mm256_sub_ps(TimesWide(2.0f, I[2]), _mm256_add_ps(I[0], I[4]));
  r.m = TimesWide(1.5f, _mm256_sqrt_ps(_mm256_add_ps(TimesWide(4.0f, _mm256_mul_ps(d, d)), _mm256_mul_ps(r.x, r.x))));
  r.s = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_add_ps(I[0], I[1]), I[2]), I[3]), I[4]);
  return r;
}

template <>
WRAP_WIDE WideMeasures MeasureWide<7>(const __m256* I) {
  WideMeasures r;
  const __m256 a = _mm256_add_ps(_mm256_sub_ps(I[1], TimesWide(2.0f, I[3])), I[5]);
  const __m256 b = _mm256_sub_ps(_mm256_add_ps(_mm256_sub_ps(I[0], TimesWide(7.0f, I[2])), TimesWide(7.0f, I[4])), I[6]);
  r.y = TimesWide(4.0f, a);
  r.x = _mm256_add_ps(_mm256_sub_ps(_mm256_sub_ps(TimesWide(7.0f, I[2]), I[0]), TimesWide(7.0f, I[4])), I[6]);
  r.m = TimesWide(2.0f, _mm256_sqrt_ps(_mm256_add_ps(TimesWide(16.0f, _mm256_mul_ps(a, a)), _mm256_mul_ps(b, b))));
  __m256 s = _mm256_add_ps(I[0], I[1]);
  for (int k = 2; k < 7; ++k) s = _mm256_add_ps(s, I[k]);
  r.s = s;
  return r;
}

// Eight 0/1 bytes from the eight lanes of a comparison.
WRAP_WIDE uint64_t MaskBytesWide(__m256 mask) {
  const int bits = _mm256_movemask_ps(mask);
  // Lanes 0 to 3 fill the low four bytes and lanes 4 to 7 the high four, so after the
  // little-endian memcpy in StoreBytes8, lane j goes to pixel j.
  return MaskBytes4(bits & 15) | static_cast<uint64_t>(MaskBytes4(bits >> 4)) << 32;
}

inline void StoreBytes8(unsigned char* to, uint64_t bytes) { std::memcpy(to, &bytes, sizeof bytes); }

// The pixels of one row from column c while eight remain; returns the first column left.
template <int N>
WIDE_LANES int WrapRowWide(const unsigned char* const* row, int c, int cols, long long base, const Outputs& out,
                           float modulationThreshold, float rangeThreshold) {
  const __m256 zero = _mm256_setzero_ps(), twoPi = _mm256_set1_ps(kTwoPi);
  const __m256 threshold = _mm256_set1_ps(modulationThreshold), range = _mm256_set1_ps(rangeThreshold);
  const __m256 tiny = _mm256_set1_ps(kZeroDenominator);
  // Stops when fewer than eight columns remain, so the 8-byte loads never read past the row; the
  // caller finishes the rest.
  for (; c + 8 <= cols; c += 8) {
    const long long i = base + c;
    __m256 I[N];
    for (int k = 0; k < N; ++k) I[k] = IntensityOfEight(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row[k] + c)));
    WideMeasures p = MeasureWide<N>(I);
    // x where it is nonzero, kZeroDenominator where it equals ±0.
    p.x = phase_arctangent::wide::Select(_mm256_cmp_ps(p.x, zero, _CMP_EQ_OQ), tiny, p.x);
    const __m256 phase = _mm256_div_ps(phase_arctangent::wide::Atan2Checked(p.y, p.x), twoPi);
    const __m256 ratio = _mm256_div_ps(p.m, p.s);
    // _CMP_GE_OS and _CMP_GT_OS are the ordered predicates of _mm_cmpge_ps and _mm_cmpgt_ps, and
    // _CMP_NEQ_UQ below is the unordered one of _mm_cmpneq_ps, so NaN lanes compare as on four
    // lanes.
    const __m256 below = N == 3 ? _mm256_cmp_ps(threshold, ratio, _CMP_GE_OS) : _mm256_cmp_ps(threshold, ratio, _CMP_GT_OS);
    const uint64_t modulation = MaskBytesWide(_mm256_and_ps(_mm256_cmp_ps(p.s, zero, _CMP_NEQ_UQ), below));
    const uint64_t valid = MaskBytesWide(_mm256_cmp_ps(p.m, range, _CMP_GT_OS));
    _mm256_storeu_ps(out.phase + i, phase);
    StoreBytes8(out.modulation + i, modulation);
    StoreBytes8(out.valid + i, valid);
    if (out.phaseCopy) _mm256_storeu_ps(out.phaseCopy + i, phase);
    if (out.validCopy) StoreBytes8(out.validCopy + i, valid);
    if (out.modulationCopy) StoreBytes8(out.modulationCopy + i, modulation);
  }
  return c;
}

// Red, green, blue from a row of blue-green-red bytes from pixel x, four pixels a step
// while sixteen bytes can be read; returns the first pixel left.
WIDE_LANES int WriteTextureRowWide(const unsigned char* bgr, float* t, int x, int cols) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, -1, -1, -1, -1);
  // Each step reads sixteen bytes from 3x but uses twelve (four pixels). 3x + 16 <= 3 cols means x
  // + 16/3 <= cols, so with integers x + 6 <= cols. Example, cols = 10: x = 0 and 4 run, x = 8
  // stops (14 > 10), leaving two pixels.
  for (; x + 6 <= cols; x += 4) {
    const __m128i rgb = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 3 * x)), order);
    // The first eight reordered bytes become floats 3x to 3x + 7. The next store takes the four
    // bytes after them, shifted down by eight, so twelve floats are written and nothing past pixel
    // x + 3.
    _mm256_storeu_ps(t + 3 * x, IntensityOfEight(rgb));
    _mm_storeu_ps(t + 3 * x + 8, _mm256_castps256_ps128(IntensityOfEight(_mm_srli_si128(rgb, 8))));
  }
  return x;
}

// ---- sixteen pixels at a time, with AVX-512 ----------------------------------------------
// The same formulas on sixteen lanes; comparisons give mask registers.

#define WRAP_WIDEST WIDEST_LANES_INLINE

// GCC 12 takes the unset pass-through operand of AVX-512 intrinsics for a read of an
// uninitialised value; the code below reads none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The intensity of sixteen bytes, as IntensityOfEight on each half.
WIDEST_LANES inline __m512 IntensityOfSixteen(__m128i bytes) {
  const __m512d scale = _mm512_set1_pd(1.0 / 255.0);
  // Widens all sixteen bytes to int32 at once, then converts each half of eight through double as
  // IntensityOfEight does, so all sixteen are rounded the same way.
  const __m512i whole = _mm512_cvtepu8_epi32(bytes);
  const __m256 low = _mm512_cvtpd_ps(_mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_castsi512_si256(whole)), scale));
  const __m256 high = _mm512_cvtpd_ps(_mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(whole, 1)), scale));
  // low fills lanes 0 to 7, high lanes 8 to 15.
  return _mm512_insertf32x8(_mm512_castps256_ps512(low), high, 1);
}

// As EightLanesAgree: all 256 byte values through IntensityOfSixteen, then Atan2Widest against
// std::atan2 on 4096 pairs from a third seed.
WIDEST_LANES bool SixteenLanesAgree() {
  // 64-byte alignment is required by the aligned _mm512_store_ps.
  alignas(64) float value[256];
  for (int b = 0; b < 256; b += 16) {
    unsigned char bytes[16];
    for (int k = 0; k < 16; ++k) bytes[k] = static_cast<unsigned char>(b + k);
    _mm512_store_ps(value + b, IntensityOfSixteen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes))));
  }
  if (std::memcmp(value, kIntensity.value, sizeof value) != 0) return false;
  const float* t = kIntensity.value;
  uint32_t state = 24680;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return (state >> 24) & 255u;
  };
  for (int k = 0; k < 4096; ++k) {
    const float y = t[next()] - t[next()];
    float x = t[next()] - t[next()];
    if (k % 64 == 0) x = 1.0f;
    if (x == 0.0f) x = kZeroDenominator;
    const float a = phase_arctangent::Atan2Widest(y, x), b = std::atan2(y, x);
    if (std::memcmp(&a, &b, sizeof a) != 0) return false;
  }
  return true;
}

// Whether sixteen pixels at a time may be taken: AVX-512 there, and the narrower lanes
// (which take the rest of each row) agree as well as its own.
bool WidestLanesAgree() {
  // Needs WideLanesAgree too, so widest implies wide and, through it, the four-lane probe.
  static const bool agree = WidestLanesAvailable() && WideLanesAgree() && SixteenLanesAgree();
  return agree;
}

struct WidestMeasures {
  __m512 y, x, m, s;
};

WRAP_WIDEST __m512 TimesWidest(float k, __m512 v) { return _mm512_mul_ps(_mm512_set1_ps(k), v); }

template <int N>
WRAP_WIDEST WidestMeasures MeasureWidest(const __m512* I);

template <>
WRAP_WIDEST WidestMeasures MeasureWidest<3>(const __m512* I) {
  WidestMeasures r;
  r.y = TimesWidest(1.7320508f, _mm512_sub_ps(I[0], I[2]));
  r.x = _mm512_sub_ps(_mm512_sub_ps(TimesWidest(2.0f, I[1]), I[0]), I[2]);
  r.m = _mm512_sub_ps(_mm512_max_ps(_mm512_max_ps(I[0], I[1]), I[2]), _mm512_min_ps(_mm512_min_ps(I[0], I[1]), I[2]));
  r.s = _mm512_add_ps(_mm512_add_ps(I[0], I[1]), I[2]);
  return r;
}

template <>
WRAP_WIDEST WidestMeasures MeasureWidest<4>(const __m512* I) {
  WidestMeasures r;
  r.y = _mm512_sub_ps(I[3], I[1]);
  r.x = _mm512_sub_ps(I[0], I[2]);
  r.m = TimesWidest(0.5f, _mm512_sqrt_ps(_mm512_add_ps(_mm512_mul_ps(r.x, r.x), _mm512_mul_ps(r.y, r.y))));
  r.s = _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(I[0], I[1]), I[2]), I[3]);
  return r;
}

template <>
WRAP_WIDEST WidestMeasures MeasureWidest<5>(const __m512* I) {
  WidestMeasures r;
  const __m512 d = _mm512_sub_ps(I[1], I[3]);
  r.y = TimesWidest(2.0f, d);
  r.x = _mm512_sub_ps(TimesWidest(2.0f, I[2]), _mm512_add_ps(I[0], I[4]));
  r.m = TimesWidest(1.5f, _mm512_sqrt_ps(_mm512_add_ps(TimesWidest(4.0f, _mm512_mul_ps(d, d)), _mm512_mul_ps(r.x, r.x))));
  r.s = _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(_mm512_add_ps(I[0], I[1]), I[2]), I[3]), I[4]);
  return r;
}

template <>
WRAP_WIDEST WidestMeasures MeasureWidest<7>(const __m512* I) {
  WidestMeasures r;
  const __m512 a = _mm512_add_ps(_mm512_sub_ps(I[1], TimesWidest(2.0f, I[3])), I[5]);
  const __m512 b =
      _mm512_sub_ps(_mm512_add_ps(_mm512_sub_ps(I[0], TimesWidest(7.0f, I[2])), TimesWidest(7.0f, I[4])), I[6]);
  r.y = TimesWidest(4.0f, a);
  r.x = _mm512_add_ps(_mm512_sub_ps(_mm512_sub_ps(TimesWidest(7.0f, I[2]), I[0]), TimesWidest(7.0f, I[4])), I[6]);
  r.m = TimesWidest(2.0f, _mm512_sqrt_ps(_mm512_add_ps(TimesWidest(16.0f, _mm512_mul_ps(a, a)), _mm512_mul_ps(b, b))));
  __m512 s = _mm512_add_ps(I[0], I[1]);
  for (int k = 2; k < 7; ++k) s = _mm512_add_ps(s, I[k]);
  r.s = s;
  return r;
}

// Sixteen 0/1 bytes from a mask.
WRAP_WIDEST void StoreMaskBytes(unsigned char* to, __mmask16 mask) {
  // _mm_maskz_set1_epi8 puts 1 in byte j where mask bit j is set and 0 elsewhere, in one unaligned
  // 16-byte store.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_maskz_set1_epi8(mask, 1));
}

// The pixels of one row from column 0 while sixteen remain; returns the first column left.
template <int N>
WIDEST_LANES int WrapRowWidest(const unsigned char* const* row, int cols, long long base, const Outputs& out,
                               float modulationThreshold, float rangeThreshold) {
  const __m512 zero = _mm512_setzero_ps(), twoPi = _mm512_set1_ps(kTwoPi);
  const __m512 threshold = _mm512_set1_ps(modulationThreshold), range = _mm512_set1_ps(rangeThreshold);
  const __m512 tiny = _mm512_set1_ps(kZeroDenominator);
  // Always starts at column 0, so WrapPixels must call it before any narrower path.
  int c = 0;
  for (; c + 16 <= cols; c += 16) {
    const long long i = base + c;
    __m512 I[N];
    // Sixteen bytes per frame, within the row since c + 16 <= cols.
    for (int k = 0; k < N; ++k) I[k] = IntensityOfSixteen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row[k] + c)));
    WidestMeasures p = MeasureWidest<N>(I);
    // mask_blend takes its second operand where the mask bit is clear and the third where it is
    // set, so only lanes equal to ±0 get kZeroDenominator.
    p.x = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(p.x, zero, _CMP_EQ_OQ), p.x, tiny);
    const __m512 phase = _mm512_div_ps(phase_arctangent::widest::Atan2Checked(p.y, p.x), twoPi);
    const __m512 ratio = _mm512_div_ps(p.m, p.s);
    const __mmask16 lit = _mm512_cmp_ps_mask(p.s, zero, _CMP_NEQ_UQ);
    // lit is the write mask: lanes with s == 0 get bit 0 without a separate AND, as in the
    // narrower paths.
    const __mmask16 modulation = N == 3 ? _mm512_mask_cmp_ps_mask(lit, threshold, ratio, _CMP_GE_OS)
                                        : _mm512_mask_cmp_ps_mask(lit, threshold, ratio, _CMP_GT_OS);
    const __mmask16 valid = _mm512_cmp_ps_mask(p.m, range, _CMP_GT_OS);
    _mm512_storeu_ps(out.phase + i, phase);
    StoreMaskBytes(out.modulation + i, modulation);
    StoreMaskBytes(out.valid + i, valid);
    if (out.phaseCopy) _mm512_storeu_ps(out.phaseCopy + i, phase);
    if (out.validCopy) StoreMaskBytes(out.validCopy + i, valid);
    if (out.modulationCopy) StoreMaskBytes(out.modulationCopy + i, modulation);
  }
  return c;
}

// Red, green, blue from a row of blue-green-red bytes, sixteen pixels (48 bytes) a step
// while 64 bytes can be read (a plain load: the masked one costs more); returns the
// first pixel left.
WIDEST_LANES int WriteTextureRowWidest(const unsigned char* bgr, float* t, int cols) {
  // Four pixels (three dwords) to each 128-bit lane, swapped there, then packed again.
  const __m512i spread = _mm512_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0);
  const __m512i order = _mm512_broadcast_i32x4(_mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, -1, -1, -1, -1));
  const __m512i pack = _mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0, 0, 0, 0);
  int x = 0;
  // Each step reads 64 bytes from 3x but converts 48 (sixteen pixels): 3x + 64 <= 3 cols gives x +
  // 22 <= cols after rounding 64/3 up. Example, cols = 45: x = 0 and 16 run, x = 32 stops (54 >
  // 45).
  for (; x + 22 <= cols; x += 16) {
    const __m512i in = _mm512_loadu_si512(bgr + 3 * x);
    const __m512i rgb = _mm512_permutexvar_epi32(pack, _mm512_shuffle_epi8(_mm512_permutexvar_epi32(spread, in), order));
    // The 48 reordered bytes sit in the low three 128-bit lanes; each lane becomes sixteen floats,
    // 48 in all, ending at float 3x + 47.
    _mm512_storeu_ps(t + 3 * x, IntensityOfSixteen(_mm512_castsi512_si128(rgb)));
    _mm512_storeu_ps(t + 3 * x + 16, IntensityOfSixteen(_mm512_extracti32x4_epi32(rgb, 1)));
    _mm512_storeu_ps(t + 3 * x + 32, IntensityOfSixteen(_mm512_extracti32x4_epi32(rgb, 2)));
  }
  return x;
}

#pragma GCC diagnostic pop

#endif

// Red, green, blue from a row of blue-green-red bytes.
inline void WriteTextureRow(const float* table, const unsigned char* bgr, float* t, int cols) {
  // Red (byte 2 of each pixel) goes first, then green, then blue, all through the same table the
  // lane conversions were checked against.
  for (int x = 0; x < cols; ++x) {
    t[3 * x] = table[bgr[3 * x + 2]];
    t[3 * x + 1] = table[bgr[3 * x + 1]];
    t[3 * x + 2] = table[bgr[3 * x]];
  }
}

template <int N>
void WrapPixels(const cv::Mat* frames, const cv::Mat* colour, const Outputs& out, float modulationThreshold,
                float rangeThreshold) {
  const int rows = frames[0].rows, cols = frames[0].cols;
  const float* table = kIntensity.value;
#if defined(__SSE2__)
  // Each probe runs in full only on the first call and is cached after that.
  const bool lanes = ArctangentLanesAgree();
#endif
#if defined(SCAN_WIDE_LANES)
  // By how the probes chain, widest can hold only when wide does, and wide only when lanes does.
  const bool wide = WideLanesAgree(), widest = WidestLanesAgree();
#endif
  for (int r = 0; r < rows; ++r) {
    const unsigned char* row[N];
    for (int k = 0; k < N; ++k) row[k] = frames[k].ptr<unsigned char>(r);
    // long long, so r × cols cannot overflow int on large images; it is the row's first element in
    // every output map.
    const long long base = static_cast<long long>(r) * cols;
    int c = 0;
#if defined(SCAN_WIDE_LANES)
    // Widest runs first from column 0, then each narrower path resumes where the previous one
    // stopped, and the scalar loop takes the rest. Example, cols = 45 with every path on: columns
    // 0 to 31 in two sixteen-lane steps, 32 to 39 in one eight-lane step, 40 to 43 in four lanes,
    // 44 alone.
    if (widest) c = WrapRowWidest<N>(row, cols, base, out, modulationThreshold, rangeThreshold);
    if (wide) c = WrapRowWide<N>(row, c, cols, base, out, modulationThreshold, rangeThreshold);
#endif
#if defined(__SSE2__)
    if (lanes)
      for (; c + 4 <= cols; c += 4)
        WrapFourPixels<N>(table, row, c, base + c, out, modulationThreshold, rangeThreshold);
#endif
    for (; c < cols; ++c) {
      float I[N];
      for (int k = 0; k < N; ++k) I[k] = table[row[k][c]];
      WrapPixel<N>(I, base + c, out, modulationThreshold, rangeThreshold);
    }
    // Texture is written only when both a texture map and a colour frame are present; otherwise
    // the texture map is left untouched.
    if (out.texture && colour) {
      const unsigned char* bgr = colour->ptr<unsigned char>(r);
      float* t = out.texture + 3 * base;
      int x = 0;
#if defined(SCAN_WIDE_LANES)
      // Example, cols = 45: the widest loop converts pixels 0 to 31, the AVX2 loop 32 to 39, and
      // the scalar loop the last five.
      if (widest) x = WriteTextureRowWidest(bgr, t, cols);
      if (wide) x = WriteTextureRowWide(bgr, t, x, cols);
#endif
      // Pointers are offset to pixel x and the count shortened, because WriteTextureRow starts at
      // its own pixel 0.
      WriteTextureRow(table, bgr + 3 * x, t + 3 * x, cols - x);
    }
  }
}

// A requested optional map: null when not requested or absent, else it must fit.
bool OptionalMap(cv::Mat* m, int rows, int cols, int type, bool* fits) {
  // Null or empty means not requested. A present map of the wrong shape or type clears *fits but
  // still counts as present.
  if (!m || m->empty()) return false;
  // *fits is only ever cleared, so one bad map fails the whole call, but only after all of them
  // are checked.
  if (!IsMap(*m, rows, cols, type)) *fits = false;
  return true;
}

template <class T>
T* Data(cv::Mat* m, bool present) {
  // Pointer to element 0 when present, otherwise null, which makes the kernels skip that output.
  return present ? m->ptr<T>() : nullptr;
}

}  // namespace

bool WrapPhaseSteps(int steps, const cv::Mat* frames, const cv::Mat* colour, cv::Mat& phase, cv::Mat* texture,
                    cv::Mat& validMask, cv::Mat& modulationMask, cv::Mat* phaseCopy, cv::Mat* validCopy,
                    cv::Mat* modulationCopy, float modulationThreshold, float rangeThreshold) {
  // Any other count would reach the default case (7) below, so it is refused here.
  if (steps != 3 && steps != 4 && steps != 5 && steps != 7) return false;
  // frames[0] supplies the size, so it is checked before its rows and cols are read; frames must
  // hold at least steps Mats.
  if (frames[0].empty()) return false;
  const int rows = frames[0].rows, cols = frames[0].cols;
  for (int k = 0; k < steps; ++k)
    if (frames[k].type() != CV_8UC1 || frames[k].rows != rows || frames[k].cols != cols) return false;
  // An empty colour frame counts as no colour; a non-empty one must match, or the call fails.
  if (colour && colour->empty()) colour = nullptr;
  if (colour && (colour->type() != CV_8UC3 || colour->rows != rows || colour->cols != cols)) return false;
  // All checks come before the first write, so any false return leaves every map untouched.
  if (!IsMap(phase, rows, cols, CV_32FC1) || !IsMap(validMask, rows, cols, CV_8UC1) ||
      !IsMap(modulationMask, rows, cols, CV_8UC1))
    return false;
  bool fits = true;
  const bool hasTexture = OptionalMap(texture, rows, cols, CV_32FC3, &fits);
  const bool hasPhaseCopy = OptionalMap(phaseCopy, rows, cols, CV_32FC1, &fits);
  const bool hasValidCopy = OptionalMap(validCopy, rows, cols, CV_8UC1, &fits);
  const bool hasModulationCopy = OptionalMap(modulationCopy, rows, cols, CV_8UC1, &fits);
  if (!fits) return false;

  const Outputs out{phase.ptr<float>(),
                    Data<float>(texture, hasTexture),
                    validMask.ptr<unsigned char>(),
                    modulationMask.ptr<unsigned char>(),
                    Data<float>(phaseCopy, hasPhaseCopy),
                    Data<unsigned char>(validCopy, hasValidCopy),
                    Data<unsigned char>(modulationCopy, hasModulationCopy)};
  switch (steps) {
    case 3: WrapPixels<3>(frames, colour, out, modulationThreshold, rangeThreshold); break;
    case 4: WrapPixels<4>(frames, colour, out, modulationThreshold, rangeThreshold); break;
    case 5: WrapPixels<5>(frames, colour, out, modulationThreshold, rangeThreshold); break;
    // Only 7 can reach here after the check at the top.
    default: WrapPixels<7>(frames, colour, out, modulationThreshold, rangeThreshold); break;
  }
  return true;
}

bool WrapPhase3Step(const cv::Mat& i1, const cv::Mat& i2, const cv::Mat& i3, const cv::Mat* colour,
                    cv::Mat& phase, cv::Mat* texture, cv::Mat& validMask, cv::Mat& modulationMask,
                    cv::Mat* phaseCopy, cv::Mat* validCopy, cv::Mat* modulationCopy, float modulationThreshold,
                    float rangeThreshold) {
  // cv::Mat copies share the callers' pixel buffers; only the headers go into the array.
  const cv::Mat frames[] = {i1, i2, i3};
  return WrapPhaseSteps(3, frames, colour, phase, texture, validMask, modulationMask, phaseCopy, validCopy,
                        modulationCopy, modulationThreshold, rangeThreshold);
}

bool WrapPhase4Step(const cv::Mat& i1, const cv::Mat& i2, const cv::Mat& i3, const cv::Mat& i4,
                    const cv::Mat* colour, cv::Mat& phase, cv::Mat* texture, cv::Mat& validMask,
                    cv::Mat& modulationMask, cv::Mat* phaseCopy, cv::Mat* validCopy, cv::Mat* modulationCopy,
                    float modulationThreshold, float rangeThreshold) {
  const cv::Mat frames[] = {i1, i2, i3, i4};
  return WrapPhaseSteps(4, frames, colour, phase, texture, validMask, modulationMask, phaseCopy, validCopy,
                        modulationCopy, modulationThreshold, rangeThreshold);
}

bool WrapPhase5Step(const cv::Mat& i1, const cv::Mat& i2, const cv::Mat& i3, const cv::Mat& i4,
                    const cv::Mat& i5, const cv::Mat* colour, cv::Mat& phase, cv::Mat* texture,
                    cv::Mat& validMask, cv::Mat& modulationMask, cv::Mat* phaseCopy, cv::Mat* validCopy,
                    cv::Mat* modulationCopy, float modulationThreshold, float rangeThreshold) {
  const cv::Mat frames[] = {i1, i2, i3, i4, i5};
  return WrapPhaseSteps(5, frames, colour, phase, texture, validMask, modulationMask, phaseCopy, validCopy,
                        modulationCopy, modulationThreshold, rangeThreshold);
}

bool WrapPhase7Step(const cv::Mat& i1, const cv::Mat& i2, const cv::Mat& i3, const cv::Mat& i4,
                    const cv::Mat& i5, const cv::Mat& i6, const cv::Mat& i7, const cv::Mat* colour,
                    cv::Mat& phase, cv::Mat* texture, cv::Mat& validMask, cv::Mat& modulationMask,
                    cv::Mat* phaseCopy, cv::Mat* validCopy, cv::Mat* modulationCopy, float modulationThreshold,
                    float rangeThreshold) {
  const cv::Mat frames[] = {i1, i2, i3, i4, i5, i6, i7};
  return WrapPhaseSteps(7, frames, colour, phase, texture, validMask, modulationMask, phaseCopy, validCopy,
                        modulationCopy, modulationThreshold, rangeThreshold);
}

bool WrapPhase4StepObjectAndReference(const cv::Mat& o1, const cv::Mat& o2, const cv::Mat& o3, const cv::Mat& o4,
                                      const cv::Mat* colour, const cv::Mat& r1, const cv::Mat& r2,
                                      const cv::Mat& r3, const cv::Mat& r4, float modulationThreshold,
                                      float rangeThreshold) {
  const cv::Mat object[] = {o1, o2, o3, o4};
  const cv::Mat reference[] = {r1, r2, r3, r4};
  // Object frames fill gObjectMaps, with texture when colour is given, and copy phase and masks
  // into gDisplayMaps; empty display maps are skipped as not requested.
  const bool objectDone =
      WrapPhaseSteps(4, object, colour, gObjectMaps.phase, &gObjectMaps.texture, gObjectMaps.validMask,
                     gObjectMaps.modulationMask, &gDisplayMaps.phase, &gDisplayMaps.validMask,
                     &gDisplayMaps.modulationMask, modulationThreshold, rangeThreshold);
  // Runs whether or not the object half succeeded; the reference has no colour or texture, and
  // only its phase is copied, into gWrappedReferencePhase.
  const bool referenceDone =
      WrapPhaseSteps(4, reference, nullptr, gReferenceMaps.phase, nullptr, gReferenceMaps.validMask,
                     gReferenceMaps.modulationMask, &gWrappedReferencePhase, nullptr, nullptr,
                     modulationThreshold, rangeThreshold);
  // True only when both halves fitted; a failed half writes nothing, but the other half's maps may
  // already be filled.
  return objectDone && referenceDone;
}
