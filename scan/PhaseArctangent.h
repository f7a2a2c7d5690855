// atan2 four pixels at a time (eight with AVX2, sixteen with AVX-512) for the phase
// wrapping. The lanes take the steps of the C library's single-precision atan2f on this
// platform (sign cases around atanf(|y / x|), whose argument is reduced into one of four
// intervals around 0.5, 1, 1.5 and infinity and fed to an odd polynomial of eleven
// terms), operation for operation with the same constants, so that each lane equals
// std::atan2(y, x) to the bit. Lanes outside the range that the wrapping formulas
// produce (a zero, infinite or NaN operand, a quotient of 2^25 or more, or below 2^-60)
// take std::atan2 itself. The wrapping checks once at run time that the library agrees,
// and otherwise keeps to std::atan2. Not for use outside scan/.
#pragma once

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "scan/WideLanes.h"

namespace phase_arctangent {

#if defined(__SSE2__)

// Constants as four identical lanes in memory, each use one load or a memory operand.
// They are defined in PhaseArctangent.cpp: seen here, the compiler would rebuild each
// from a scalar at every use.
struct alignas(16) Lanes {
  uint32_t bits[4];
  __m128 Get() const { return _mm_load_ps(reinterpret_cast<const float*>(bits)); }
  __m128i GetInt() const { return _mm_load_si128(reinterpret_cast<const __m128i*>(bits)); }
};

struct ArctangentConstants {
  Lanes sign;
  // Interval limits of the argument reduction (7/16, 19/16, 39/16, 11/16 less one unit),
  // as bit patterns of non-negative floats.
  Lanes sevenSixteenths, nineteenSixteenths, thirtyNineSixteenths, elevenSixteenths;
  // Per interval (7/16, 11/16, 19/16, 39/16 upwards) the reduction is (t a - b) / (t b + a)
  // with these a and b: (2t - 1) / (t + 2), (t - 1) / (t + 1), (t - 1.5) / (1.5t + 1) and
  // -1 / t to the bit (2t and t + 2 are exact either way, t 0 is 0 and t + 0 is t).
  Lanes a[4], b[4];
  // atan(0.5), atan(1), atan(1.5), atan(inf), high and low parts.
  Lanes high[4], low[4];
  // Polynomial coefficients: the odd half from the highest term, then the even half's
  // first term and the magnitudes of the others (which are subtracted).
  Lanes odd[6], even[5];
  Lanes pi, minusPiLow;
};
extern const ArctangentConstants kArctangent;

inline __m128 Select(__m128 mask, __m128 yes, __m128 no) { return _mm_xor_ps(no, _mm_and_ps(mask, _mm_xor_ps(yes, no))); }
// One of four constants by the interval masks: upper picks 2 or 3 over 0 or 1, high
// picks 3 over 2, middle 1 over 0.
inline __m128 Pick(const Lanes* c, __m128 upper, __m128 high, __m128 middle) {
  const __m128 low = Select(middle, c[1].Get(), c[0].Get()), top = Select(high, c[3].Get(), c[2].Get());
  return Select(upper, top, low);
}
inline __m128 Above(__m128i bits, const Lanes& limit) { return _mm_castsi128_ps(_mm_cmpgt_epi32(bits, limit.GetInt())); }

// atanf(t) for 0 <= t < 2^25. Below 2^-29 the library returns t itself, which the
// polynomial does as well (its correction is below half a unit of t there).
inline __m128 AtanNonNegative(__m128 t) {
  const __m128i bits = _mm_castps_si128(t);
  const __m128 reduced = Above(bits, kArctangent.sevenSixteenths);     // t >= 7/16
  const __m128 upper = Above(bits, kArctangent.nineteenSixteenths);    // t >= 19/16
  const __m128 high = Above(bits, kArctangent.thirtyNineSixteenths);   // t >= 39/16
  const __m128 middle = Above(bits, kArctangent.elevenSixteenths);     // t >= 11/16
  const __m128 a = Pick(kArctangent.a, upper, high, middle), b = Pick(kArctangent.b, upper, high, middle);
  const __m128 quotient = _mm_div_ps(_mm_sub_ps(_mm_mul_ps(t, a), b), _mm_add_ps(_mm_mul_ps(t, b), a));
  const __m128 x = Select(reduced, quotient, t);
  const __m128 z = _mm_mul_ps(x, x);
  const __m128 w = _mm_mul_ps(z, z);
  // Odd and even halves of the polynomial, in the library's order.
  const Lanes* odd = kArctangent.odd;
  const Lanes* even = kArctangent.even;
  __m128 s1 = _mm_mul_ps(odd[0].Get(), w);
  s1 = _mm_mul_ps(_mm_add_ps(s1, odd[1].Get()), w);
  s1 = _mm_mul_ps(_mm_add_ps(s1, odd[2].Get()), w);
  s1 = _mm_mul_ps(_mm_add_ps(s1, odd[3].Get()), w);
  s1 = _mm_mul_ps(_mm_add_ps(s1, odd[4].Get()), w);
  s1 = _mm_mul_ps(_mm_add_ps(s1, odd[5].Get()), z);
  __m128 s2 = _mm_mul_ps(even[0].Get(), w);
  s2 = _mm_mul_ps(_mm_sub_ps(s2, even[1].Get()), w);
  s2 = _mm_mul_ps(_mm_sub_ps(s2, even[2].Get()), w);
  s2 = _mm_mul_ps(_mm_sub_ps(s2, even[3].Get()), w);
  s2 = _mm_mul_ps(_mm_sub_ps(s2, even[4].Get()), w);
  const __m128 xs = _mm_mul_ps(_mm_add_ps(s1, s2), x);
  const __m128 near = _mm_sub_ps(x, xs);
  const __m128 far =
      _mm_sub_ps(Pick(kArctangent.high, upper, high, middle), _mm_sub_ps(_mm_sub_ps(xs, Pick(kArctangent.low, upper, high, middle)), x));
  return Select(reduced, far, near);
}

// atan2(y, x) per lane, for the lanes Unhandled leaves; t is |y| / |x|.
inline __m128 Atan2Lanes(__m128 y, __m128 x, __m128 t) {
  const __m128 sign = kArctangent.sign.Get();
  const __m128 z = AtanNonNegative(t);
  const __m128 pi = kArctangent.pi.Get();
  const __m128 shifted = _mm_add_ps(z, kArctangent.minusPiLow.Get());  // z - pi_lo
  const __m128 yNegative = _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(y), 31));
  const __m128 xNegative = _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(x), 31));
  const __m128 left = Select(yNegative, _mm_sub_ps(shifted, pi), _mm_sub_ps(pi, shifted));
  const __m128 right = _mm_xor_ps(z, _mm_and_ps(y, sign));
  return Select(xNegative, left, right);
}

// Lanes the lanes do not handle: a zero, infinite or NaN x, an infinite or NaN y, a
// quotient of 2^25 or more (or NaN), or exponents more than 60 apart the other way.
inline int Unhandled(__m128 y, __m128 x, __m128 t) {
  const __m128i magnitude = _mm_set1_epi32(0x7fffffff);
  const __m128i iy = _mm_and_si128(_mm_castps_si128(y), magnitude);
  const __m128i ix = _mm_and_si128(_mm_castps_si128(x), magnitude);
  const __m128i largest = _mm_set1_epi32(0x7f7fffff);
  const __m128i xOff = _mm_or_si128(_mm_cmpgt_epi32(ix, largest), _mm_cmpeq_epi32(ix, _mm_setzero_si128()));
  const __m128i yOff = _mm_cmpgt_epi32(iy, largest);
  const __m128i large = _mm_cmpgt_epi32(_mm_castps_si128(t), _mm_set1_epi32(0x4bffffff));
  const __m128i small = _mm_and_si128(_mm_cmplt_epi32(_mm_srai_epi32(_mm_sub_epi32(iy, ix), 23), _mm_set1_epi32(-60)),
                                      _mm_cmpgt_epi32(iy, _mm_setzero_si128()));
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(_mm_or_si128(xOff, yOff), _mm_or_si128(large, small))));
}

// atan2 per lane, the unhandled lanes through std::atan2.
inline __m128 Atan2Checked(__m128 y, __m128 x) {
  const __m128 sign = kArctangent.sign.Get();
  const __m128 t = _mm_div_ps(_mm_andnot_ps(sign, y), _mm_andnot_ps(sign, x));
  __m128 result = Atan2Lanes(y, x, t);
  if (const int unhandled = Unhandled(y, x, t)) {
    alignas(16) float ys[4], xs[4], rs[4];
    _mm_store_ps(ys, y);
    _mm_store_ps(xs, x);
    _mm_store_ps(rs, result);
    for (int k = 0; k < 4; ++k)
      if (unhandled & (1 << k)) rs[k] = std::atan2(ys[k], xs[k]);
    result = _mm_load_ps(rs);
  }
  return result;
}

// One pair through the lanes, for tests and the run-time check.
inline float Atan2(float y, float x) {
  float r;
  _mm_store_ss(&r, Atan2Checked(_mm_set1_ps(y), _mm_set1_ps(x)));
  return r;
}

#else

inline float Atan2(float y, float x) { return std::atan2(y, x); }

#endif

#if defined(SCAN_WIDE_LANES)

// ---- eight lanes, on processors with AVX2 ----------------------------------------------
// The four-lane steps above on eight lanes, with the same constants. Callers check
// WideLanesAvailable() first.

#define PHASE_WIDE WIDE_LANES_INLINE

namespace wide {

PHASE_WIDE __m256 Get(const Lanes& c) { return _mm256_broadcast_ss(reinterpret_cast<const float*>(c.bits)); }
PHASE_WIDE __m256i GetInt(const Lanes& c) { return _mm256_castps_si256(Get(c)); }
// The masks are whole lanes of ones or zeros, so a blend picks as Select does.
PHASE_WIDE __m256 Select(__m256 mask, __m256 yes, __m256 no) { return _mm256_blendv_ps(no, yes, mask); }
PHASE_WIDE __m256 Pick(const Lanes* c, __m256 upper, __m256 high, __m256 middle) {
  const __m256 low = Select(middle, Get(c[1]), Get(c[0])), top = Select(high, Get(c[3]), Get(c[2]));
  return Select(upper, top, low);
}
PHASE_WIDE __m256 Above(__m256i bits, const Lanes& limit) {
  return _mm256_castsi256_ps(_mm256_cmpgt_epi32(bits, GetInt(limit)));
}

PHASE_WIDE __m256 AtanNonNegative(__m256 t) {
  const __m256i bits = _mm256_castps_si256(t);
  const __m256 reduced = Above(bits, kArctangent.sevenSixteenths);
  const __m256 upper = Above(bits, kArctangent.nineteenSixteenths);
  const __m256 high = Above(bits, kArctangent.thirtyNineSixteenths);
  const __m256 middle = Above(bits, kArctangent.elevenSixteenths);
  const __m256 a = Pick(kArctangent.a, upper, high, middle), b = Pick(kArctangent.b, upper, high, middle);
  const __m256 quotient = _mm256_div_ps(_mm256_sub_ps(_mm256_mul_ps(t, a), b), _mm256_add_ps(_mm256_mul_ps(t, b), a));
  const __m256 x = Select(reduced, quotient, t);
  const __m256 z = _mm256_mul_ps(x, x);
  const __m256 w = _mm256_mul_ps(z, z);
  const Lanes* odd = kArctangent.odd;
  const Lanes* even = kArctangent.even;
  __m256 s1 = _mm256_mul_ps(Get(odd[0]), w);
  s1 = _mm256_mul_ps(_mm256_add_ps(s1, Get(odd[1])), w);
  s1 = _mm256_mul_ps(_mm256_add_ps(s1, Get(odd[2])), w);
  s1 = _mm256_mul_ps(_mm256_add_ps(s1, Get(odd[3])), w);
  s1 = _mm256_mul_ps(_mm256_add_ps(s1, Get(odd[4])), w);
  s1 = _mm256_mul_ps(_mm256_add_ps(s1, Get(odd[5])), z);
  __m256 s2 = _mm256_mul_ps(Get(even[0]), w);
  s2 = _mm256_mul_ps(_mm256_sub_ps(s2, Get(even[1])), w);
  s2 = _mm256_mul_ps(_mm256_sub_ps(s2, Get(even[2])), w);
  s2 = _mm256_mul_ps(_mm256_sub_ps(s2, Get(even[3])), w);
  s2 = _mm256_mul_ps(_mm256_sub_ps(s2, Get(even[4])), w);
  const __m256 xs = _mm256_mul_ps(_mm256_add_ps(s1, s2), x);
  const __m256 near = _mm256_sub_ps(x, xs);
  const __m256 far = _mm256_sub_ps(Pick(kArctangent.high, upper, high, middle),
                                   _mm256_sub_ps(_mm256_sub_ps(xs, Pick(kArctangent.low, upper, high, middle)), x));
  return Select(reduced, far, near);
}

PHASE_WIDE __m256 Atan2Lanes(__m256 y, __m256 x, __m256 t) {
  const __m256 sign = Get(kArctangent.sign);
  const __m256 z = AtanNonNegative(t);
  const __m256 pi = Get(kArctangent.pi);
  const __m256 shifted = _mm256_add_ps(z, Get(kArctangent.minusPiLow));
  const __m256 yNegative = _mm256_castsi256_ps(_mm256_srai_epi32(_mm256_castps_si256(y), 31));
  const __m256 xNegative = _mm256_castsi256_ps(_mm256_srai_epi32(_mm256_castps_si256(x), 31));
  const __m256 left = Select(yNegative, _mm256_sub_ps(shifted, pi), _mm256_sub_ps(pi, shifted));
  const __m256 right = _mm256_xor_ps(z, _mm256_and_ps(y, sign));
  return Select(xNegative, left, right);
}

PHASE_WIDE int Unhandled(__m256 y, __m256 x, __m256 t) {
  const __m256i magnitude = _mm256_set1_epi32(0x7fffffff);
  const __m256i iy = _mm256_and_si256(_mm256_castps_si256(y), magnitude);
  const __m256i ix = _mm256_and_si256(_mm256_castps_si256(x), magnitude);
  const __m256i largest = _mm256_set1_epi32(0x7f7fffff);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i xOff = _mm256_or_si256(_mm256_cmpgt_epi32(ix, largest), _mm256_cmpeq_epi32(ix, zero));
  const __m256i yOff = _mm256_cmpgt_epi32(iy, largest);
  const __m256i large = _mm256_cmpgt_epi32(_mm256_castps_si256(t), _mm256_set1_epi32(0x4bffffff));
  const __m256i small =
      _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(-60), _mm256_srai_epi32(_mm256_sub_epi32(iy, ix), 23)),
                       _mm256_cmpgt_epi32(iy, zero));
  return _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_or_si256(_mm256_or_si256(xOff, yOff), _mm256_or_si256(large, small))));
}

PHASE_WIDE __m256 Atan2Checked(__m256 y, __m256 x) {
  const __m256 sign = Get(kArctangent.sign);
  const __m256 t = _mm256_div_ps(_mm256_andnot_ps(sign, y), _mm256_andnot_ps(sign, x));
  __m256 result = Atan2Lanes(y, x, t);
  if (const int unhandled = Unhandled(y, x, t)) {
    alignas(32) float ys[8], xs[8], rs[8];
    _mm256_store_ps(ys, y);
    _mm256_store_ps(xs, x);
    _mm256_store_ps(rs, result);
    for (int k = 0; k < 8; ++k)
      if (unhandled & (1 << k)) rs[k] = std::atan2(ys[k], xs[k]);
    result = _mm256_load_ps(rs);
  }
  return result;
}

}  // namespace wide

// One pair through the eight lanes, for tests and the run-time check; AVX2 only.
WIDE_LANES inline float Atan2Wide(float y, float x) {
  return _mm256_cvtss_f32(wide::Atan2Checked(_mm256_set1_ps(y), _mm256_set1_ps(x)));
}

// ---- sixteen lanes, on processors with AVX-512 -------------------------------------------
// The same steps again on sixteen lanes; comparisons give mask registers, which pick
// lanes as Select does. Callers check WidestLanesAvailable() first.

#define PHASE_WIDEST WIDEST_LANES_INLINE

namespace widest {

// Lane 0 of the four identical lanes, broadcast (one vbroadcastss from memory).
PHASE_WIDEST __m512 Get(const Lanes& c) { return _mm512_set1_ps(_mm_cvtss_f32(c.Get())); }
PHASE_WIDEST __m512i GetInt(const Lanes& c) { return _mm512_castps_si512(Get(c)); }
PHASE_WIDEST __m512 Select(__mmask16 mask, __m512 yes, __m512 no) { return _mm512_mask_blend_ps(mask, no, yes); }
PHASE_WIDEST __m512 Pick(const Lanes* c, __mmask16 upper, __mmask16 high, __mmask16 middle) {
  const __m512 low = Select(middle, Get(c[1]), Get(c[0])), top = Select(high, Get(c[3]), Get(c[2]));
  return Select(upper, top, low);
}
PHASE_WIDEST __mmask16 Above(__m512i bits, const Lanes& limit) { return _mm512_cmpgt_epi32_mask(bits, GetInt(limit)); }

PHASE_WIDEST __m512 AtanNonNegative(__m512 t) {
  const __m512i bits = _mm512_castps_si512(t);
  const __mmask16 reduced = Above(bits, kArctangent.sevenSixteenths);
  const __mmask16 upper = Above(bits, kArctangent.nineteenSixteenths);
  const __mmask16 high = Above(bits, kArctangent.thirtyNineSixteenths);
  const __mmask16 middle = Above(bits, kArctangent.elevenSixteenths);
  const __m512 a = Pick(kArctangent.a, upper, high, middle), b = Pick(kArctangent.b, upper, high, middle);
  const __m512 quotient = _mm512_div_ps(_mm512_sub_ps(_mm512_mul_ps(t, a), b), _mm512_add_ps(_mm512_mul_ps(t, b), a));
  const __m512 x = Select(reduced, quotient, t);
  const __m512 z = _mm512_mul_ps(x, x);
  const __m512 w = _mm512_mul_ps(z, z);
  const Lanes* odd = kArctangent.odd;
  const Lanes* even = kArctangent.even;
  __m512 s1 = _mm512_mul_ps(Get(odd[0]), w);
  s1 = _mm512_mul_ps(_mm512_add_ps(s1, Get(odd[1])), w);
  s1 = _mm512_mul_ps(_mm512_add_ps(s1, Get(odd[2])), w);
  s1 = _mm512_mul_ps(_mm512_add_ps(s1, Get(odd[3])), w);
  s1 = _mm512_mul_ps(_mm512_add_ps(s1, Get(odd[4])), w);
  s1 = _mm512_mul_ps(_mm512_add_ps(s1, Get(odd[5])), z);
  __m512 s2 = _mm512_mul_ps(Get(even[0]), w);
  s2 = _mm512_mul_ps(_mm512_sub_ps(s2, Get(even[1])), w);
  s2 = _mm512_mul_ps(_mm512_sub_ps(s2, Get(even[2])), w);
  s2 = _mm512_mul_ps(_mm512_sub_ps(s2, Get(even[3])), w);
  s2 = _mm512_mul_ps(_mm512_sub_ps(s2, Get(even[4])), w);
  const __m512 xs = _mm512_mul_ps(_mm512_add_ps(s1, s2), x);
  const __m512 near = _mm512_sub_ps(x, xs);
  const __m512 far = _mm512_sub_ps(Pick(kArctangent.high, upper, high, middle),
                                   _mm512_sub_ps(_mm512_sub_ps(xs, Pick(kArctangent.low, upper, high, middle)), x));
  return Select(reduced, far, near);
}

PHASE_WIDEST __m512 Atan2Lanes(__m512 y, __m512 x, __m512 t) {
  const __m512 sign = Get(kArctangent.sign);
  const __m512 z = AtanNonNegative(t);
  const __m512 pi = Get(kArctangent.pi);
  const __m512 shifted = _mm512_add_ps(z, Get(kArctangent.minusPiLow));
  const __mmask16 yNegative = _mm512_movepi32_mask(_mm512_castps_si512(y));  // the sign bits
  const __mmask16 xNegative = _mm512_movepi32_mask(_mm512_castps_si512(x));
  const __m512 left = Select(yNegative, _mm512_sub_ps(shifted, pi), _mm512_sub_ps(pi, shifted));
  const __m512 right = _mm512_xor_ps(z, _mm512_and_ps(y, sign));
  return Select(xNegative, left, right);
}

PHASE_WIDEST __mmask16 Unhandled(__m512 y, __m512 x, __m512 t) {
  const __m512i magnitude = _mm512_set1_epi32(0x7fffffff);
  const __m512i iy = _mm512_and_si512(_mm512_castps_si512(y), magnitude);
  const __m512i ix = _mm512_and_si512(_mm512_castps_si512(x), magnitude);
  const __m512i largest = _mm512_set1_epi32(0x7f7fffff);
  const __m512i zero = _mm512_setzero_si512();
  const __mmask16 xOff = _mm512_cmpgt_epi32_mask(ix, largest) | _mm512_cmpeq_epi32_mask(ix, zero);
  const __mmask16 yOff = _mm512_cmpgt_epi32_mask(iy, largest);
  const __mmask16 large = _mm512_cmpgt_epi32_mask(_mm512_castps_si512(t), _mm512_set1_epi32(0x4bffffff));
  // (iy - ix) >> 23 < -60 exactly when iy - ix < -60 * 2^23 (the difference cannot overflow).
  const __mmask16 small = _mm512_mask_cmplt_epi32_mask(_mm512_cmpgt_epi32_mask(iy, zero), _mm512_sub_epi32(iy, ix),
                                                       _mm512_set1_epi32(-60 * (1 << 23)));
  return xOff | yOff | large | small;
}

PHASE_WIDEST __m512 Atan2Checked(__m512 y, __m512 x) {
  const __m512 sign = Get(kArctangent.sign);
  const __m512 t = _mm512_div_ps(_mm512_andnot_ps(sign, y), _mm512_andnot_ps(sign, x));
  __m512 result = Atan2Lanes(y, x, t);
  if (const __mmask16 unhandled = Unhandled(y, x, t)) {
    alignas(64) float ys[16], xs[16], rs[16];
    _mm512_store_ps(ys, y);
    _mm512_store_ps(xs, x);
    _mm512_store_ps(rs, result);
    for (int k = 0; k < 16; ++k)
      if (unhandled & (1 << k)) rs[k] = std::atan2(ys[k], xs[k]);
    result = _mm512_load_ps(rs);
  }
  return result;
}

}  // namespace widest

// One pair through the sixteen lanes, for tests and the run-time check; AVX-512 only.
WIDEST_LANES inline float Atan2Widest(float y, float x) {
  return _mm512_cvtss_f32(widest::Atan2Checked(_mm512_set1_ps(y), _mm512_set1_ps(x)));
}

#endif

}  // namespace phase_arctangent
