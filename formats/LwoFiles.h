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
// True unless a polygon of an LWO2 file names a point past those of its layer (a layer
// with no points of its own has none); then the user is told which polygon. Open and
// Append ask this before Assimp reads the file, which moves such a corner onto the
// layer's last point (or reads one past the points), and leaves out a layer without
// points. Anything else (a file that is no LWO2 object, or damaged otherwise) passes: the
// readers judge it.
bool LwoPolygonsNameTheirPoints(const char* path);
bool LwoPolygonsNameTheirPoints(const unsigned char* bytes, size_t size);
bool WriteLWO(const char* path);
