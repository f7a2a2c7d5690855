// Whether the tests run under AddressSanitizer, whose shadow memory makes limits on the address
// space limits on the sanitizer rather than on the code under test.
#pragma once

inline bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}
