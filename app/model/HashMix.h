// The finaliser of a 64-bit hash: spreads every input bit over the result, so
// integer and float-bit keys can go straight into open-addressing tables.
#pragma once

#include <cstdint>

inline std::uint64_t MixHash(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  return h ^ (h >> 33);
}
