// Eight float lanes at a time for the scanning core's fast paths, on processors with
// AVX2. The build targets baseline x86-64, so only functions marked WIDE_LANES (AVX2, no
// FMA: every product and sum stays its own rounding) use them, and only after
// WideLanesAvailable() said yes. Not for use outside scan/.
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
#endif
