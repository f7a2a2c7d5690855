// What a helper program (orvane-import-helper, orvane-picture-helper) sets for itself before a
// library reads a file: the limits its parent gave, and the exit code of an allocation that failed
// under them. Header only: the helpers link no library of ours.
#pragma once

#include <sys/resource.h>

// Exit code of a helper whose allocation failed under its memory limit.
constexpr int kHelperOutOfMemory = 3;
// Exit code of a helper that was asked, in one allocation, for more than its whole memory limit: a
// count of the file past anything it could hold, rather than memory that ran short.
constexpr int kHelperAskedPastLimit = 4;

// A sanitizer reserves terabytes of address space: RLIMIT_AS would stop it at once;
// the program hands it its allocator limits through ASAN_OPTIONS instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kHelperAddressLimitUsable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kHelperAddressLimitUsable = false;
#else
constexpr bool kHelperAddressLimitUsable = true;
#endif
#else
constexpr bool kHelperAddressLimitUsable = true;
#endif

// Memory in bytes and processor seconds (0: none), and no core files: a crash here is expected now
// and then.
inline void LimitHelper(unsigned long long memory, unsigned long long seconds) {
  auto limit = [](int resource, unsigned long long value) {
    rlimit r{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
    setrlimit(resource, &r);
  };
  if (memory > 0 && kHelperAddressLimitUsable) limit(RLIMIT_AS, memory);
  if (seconds > 0) limit(RLIMIT_CPU, seconds);
  limit(RLIMIT_CORE, 0);
}

// Processor seconds from now on, for a helper that reads file after file: the soft limit alone,
// which it may raise again for the next file (0: none).
inline void LimitHelperTimeFromNow(unsigned long long seconds) {
  rlimit r;
  rusage used;
  if (getrlimit(RLIMIT_CPU, &r) != 0 || getrusage(RUSAGE_SELF, &used) != 0) return;
  const unsigned long long now = static_cast<unsigned long long>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + 1;
  r.rlim_cur = seconds > 0 ? static_cast<rlim_t>(now + seconds) : RLIM_INFINITY;
  if (r.rlim_max != RLIM_INFINITY && (r.rlim_cur == RLIM_INFINITY || r.rlim_cur > r.rlim_max)) r.rlim_cur = r.rlim_max;
  setrlimit(RLIMIT_CPU, &r);
}
