// LightWave LWO2 objects: points and polygons read into the model (polygons cut
// into triangles, every layer's points where the file gives them), and the model written as one
// layer. Big-endian throughout; the model's y and z are the file's Z and Y.
#pragma once

#include <cstddef>
#include <string>

#include "app/model/Model.h"

struct LoadedModel;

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

// Our own reader: the file's points and triangles into model, nothing installed, and in
// *leftOut the words on polygons of fewer than 3 corners left out (empty when none), in *notRead
// (when given) those on what the file holds that this reader does not take (its surfaces, texture
// coordinates and vertex colours, its layers as objects of their own; empty when nothing); false
// after telling the user why. Points stand where the file gives them (a layer's pivot moves none).
bool ReadLWOFile(const char* path, LoadedModel* model, std::string* leftOut, std::string* notRead = nullptr);
bool ImportLWOFile(const char* path);
// The same for a file the library could not read (for libraryReason, which may be empty): the
// warning shown over the model says that our own reader read it, and what that leaves out.
bool ImportLWOFileAfterLibrary(const char* path, const std::string& libraryReason);
// That warning, from the library's reason (may be empty) and *notRead.
std::string OwnLwoReaderWarning(const std::string& libraryReason, const std::string& notRead);

// How the layers of an LWO2 file hold their points, as Open and Append check them before
// Assimp reads the file. Not sound when a polygon names a point that its layer's latest
// point list does not hold (a layer with no points of its own, or whose points come after
// its polygons, has none): the user has been told which polygon. Assimp moves such a
// corner onto the layer's last point, reads one past the points, leaves out a layer
// without points, or crashes on polygons before any point. Several point lists in one
// layer (each list's polygons count its points from 0) Assimp does not read right; our own
// reader does. A LightWave 5 object (LWOB, LWLO), which no reader builds, is not sound
// either: the user has been told. Anything else (a file that is no LightWave object, or
// damaged otherwise) is sound: the readers judge it.
struct LwoLayerCheck {
  bool sound = true;
  bool severalPointLists = false;
};
LwoLayerCheck CheckLwoLayers(const char* path);
LwoLayerCheck CheckLwoLayers(const unsigned char* bytes, size_t size);
bool WriteLWO(const char* path);
