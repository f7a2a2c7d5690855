// Eight float lanes at a time for the scanning core's fast paths, on processors with
// AVX2, and sixteen with AVX-512. The build targets baseline x86-64, so only functions marked WIDE_LANES (AVX2, no
// FMA: every product and sum stays its own rounding) use them, and only after
// WideLanesAvailable() said yes. Not for use outside scan/. The eight-lane code repeats
// its four-lane twin rather than sharing a template with it: a function compiled for
// AVX2 cannot be inlined into the baseline path, and marking a shared one would put
// AVX2 instructions into the path meant for processors without them.
#pragma once

#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#define SCAN_WIDE_LANES 1
#include <immintrin.h>

#define WIDE_LANES __attribute__((target("avx2")))
#define WIDE_LANES_INLINE __attribute__((target("avx2"), always_inline)) inline

inline bool WideLanesAvailable() {
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return available;
}

// Sixteen lanes: functions marked WIDEST_LANES, only after WidestLanesAvailable() said yes.
// The build turns off contraction (-ffp-contract=off), so AVX-512's FMA is never used unasked.
#define WIDEST_LANES __attribute__((target("avx2,avx512f,avx512bw,avx512dq,avx512vl")))
#define WIDEST_LANES_INLINE __attribute__((target("avx2,avx512f,avx512bw,avx512dq,avx512vl"), always_inline)) inline

inline bool WidestLanesAvailable() {
  static const bool available = [] {
    __builtin_cpu_init();
    return WideLanesAvailable() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
  }();
  return available;
}
#endif
