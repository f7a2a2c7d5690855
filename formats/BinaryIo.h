// Bytes of binary model files: whole files read into memory, so that every count and
// length can be checked against what is really there, and the fixed-endian numbers
// the chunked formats use.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The whole file; false when it cannot be opened or read.
bool ReadWholeFile(const char* path, std::vector<unsigned char>* bytes);

inline uint16_t LittleU16(const unsigned char* b) { return static_cast<uint16_t>(b[0] | b[1] << 8); }
inline uint32_t LittleU32(const unsigned char* b) {
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}
inline uint16_t BigU16(const unsigned char* b) { return static_cast<uint16_t>(b[0] << 8 | b[1]); }
inline uint32_t BigU32(const unsigned char* b) {
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 |
         static_cast<uint32_t>(b[3]);
}
float FloatFromBits(uint32_t bits);
uint32_t BitsOfFloat(float value);

// Appends numbers to a byte string in either byte order.
void PutLittleU16(std::string* out, unsigned value);
void PutLittleU32(std::string* out, uint32_t value);
void PutBigU16(std::string* out, unsigned value);
void PutBigU32(std::string* out, uint32_t value);
