/*
 * Implements the whole-file read and the byte-order writers declared in the header. The float
 * conversions copy the four bytes as they lie, so FloatFromBits(BitsOfFloat(x)) gives back x.
 */
#include "formats/BinaryIo.h"

#include <cstring>

#include "formats/TextIo.h"

// The vector is resized to the file's size before reading. An empty file succeeds without a read,
// and a short read returns false.
bool ReadWholeFile(const char* path, std::vector<unsigned char>* bytes) {
  bytes->clear();
  TextFile in(path);
  if (!in.file) return false;
  const long long size = FileSizeOf(in.file);
  if (size < 0) return false;
  bytes->resize(static_cast<size_t>(size));
  return size == 0 || std::fread(bytes->data(), 1, bytes->size(), in.file) == bytes->size();
}

float FloatFromBits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

uint32_t BitsOfFloat(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

void PutLittleU16(std::string* out, unsigned value) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>((value >> 8) & 0xFF));
}

// Writes the low half first: 0x12345678 is written as 78 56 34 12.
void PutLittleU32(std::string* out, uint32_t value) {
  PutLittleU16(out, value & 0xFFFF);
  PutLittleU16(out, value >> 16);
}

void PutBigU16(std::string* out, unsigned value) {
  out->push_back(static_cast<char>((value >> 8) & 0xFF));
  out->push_back(static_cast<char>(value & 0xFF));
}

// Writes the high half first: 0x12345678 is written as 12 34 56 78.
void PutBigU32(std::string* out, uint32_t value) {
  PutBigU16(out, value >> 16);
  PutBigU16(out, value & 0xFFFF);
}
