// STL, binary and ASCII: read as a triangle soup and turned into an indexed mesh of
// three vertices per triangle (unified on request above 200,000 triangles); written
// binary or ASCII as the user chooses.
#pragma once

#include <string>

#include "app/model/Model.h"

// Nine floats per triangle: the three corners.
struct SoupTriangle {
  float corner[9];
};
using TriangleSoup = SoupTriangle*;

constexpr int kStlUnifyAbove = 200000;

bool ImportSTLFile(const char* path);
// 1 binary, 0 ASCII (also when unreadable, after a message).
int IsBinarySTL(const char* path);
// True when the file's size is exactly that of a binary STL of the facet count its header gives:
// such a file is binary, whatever its first bytes look like.
bool SizeFitsBinarySTL(const char* path);
struct StlCounts {
  int corners = 0;
  int facets = 0;
};
// The facet count of a binary file, checked against its size ({0, 0} when it does not fit).
StlCounts CountBinarySTL(const char* path);
// Reads capacity facets at most; false when unreadable or short, and when a corner value
// is no finite float (the user is told which facet). Bytes after the counted facets are told
// as left out.
bool ReadBinarySTL(const char* path, float scale, int capacity, Float3* normals, TriangleSoup soup);
// Facets of an ASCII file; false when a facet is malformed (why, when given, then says
// what and where for the user) or the file unreadable.
bool CountASCIISTL(const char* path, StlCounts* counts, std::string* why = nullptr);
// Decides whether the file is binary or ASCII and counts its facets; false, after
// telling the user what is wrong and where, when it holds none or is malformed.
bool CountSTLFile(const char* path, bool* binary, StlCounts* counts);
// Corners read (3 per facet) into at most capacity facets; 0 when unreadable or malformed,
// and when a corner value is no finite float (the user is told which line).
int ReadASCIISTL(const char* path, float scale, int capacity, Float3* normals, TriangleSoup soup);
void TriangleSoupToMesh(const SoupTriangle* soup, int triangleCount, Float3* vertices, Int3* triangles);
// Re-indexes the model's triangles against its first uniqueCount vertices (quadratic: primitives only).
void ReindexSoupToVertices(int uniqueCount, const SoupTriangle* soup);
bool WriteSTL(const char* path, int triangleCount, const Float3* vertices, const Float3* faceNormals,
              const Int3* triangles);
void ExitIfSoupAllocFailed(const void* address);

extern const char* const kStlHeaderMismatchText;  // "File header doesn't match or incompatible file."
