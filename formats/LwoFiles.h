// LightWave LWO2 objects: points and polygons read into the model (polygons fanned
// into triangles, layers stacked with their pivots), and the model written as one
// layer. Big-endian throughout; the model's y and z are the file's Z and Y.
#pragma once

#include <cstddef>
#include <string>

#include "app/model/Model.h"

// The read position over a file's bytes; reads past the end fail instead of reading.
struct LwoCursor {
  const unsigned char* bytes;
  size_t size;
  size_t pos;
  bool Has(size_t n) const { return pos <= size && n <= size - pos; }
};

// Each false when the bytes run out.
bool ReadVec3BE(LwoCursor* in, Float3* value);
bool ReadChunkID(LwoCursor* in, std::string* id);
bool ReadPaddedString(LwoCursor* in, std::string* text);
// A vertex index: two bytes below 0xFF00, else 0xFF and the low 24 bits.
bool ReadVX(LwoCursor* in, unsigned* index);
void WriteVec3BE(std::string* out, const Float3& value);
void WriteVX(std::string* out, unsigned index);

bool ImportLWOFile(const char* path);
bool WriteLWO(const char* path);
