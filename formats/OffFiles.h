// Object File Format: OFF (positions and faces, polygons fanned into triangles) and COFF
// (with a colour per vertex).
#pragma once

#include "app/model/Model.h"

// Result codes of the mesh readers.
enum OffResult {
  kOffRead = 1,
  kOffNoCounts = 2,
  kOffBadVertex = 3,
  kOffBadEdge = 5,
  kOffBadTriangle = 6,
  kOffIndexOutOfRange = 7,
  kOffPolygon = 8,
  kOffNonFinite = 9  // a vertex value that is no finite float; the user has been told
};

bool ImportOFFFile(const char* path);
// Vertex and face counts (both 0 when unreadable or missing).
void ReadOFFCounts(const char* path, int* vertexCount, int* faceCount);
bool IsCOFFFile(const char* path);
// The triangle slots the faces need (a polygon of n corners takes n - 2, a two-vertex
// face one); -1 for a malformed file.
long long CountOFFTriangles(const char* path, int vertexCount, int faceCount);
// triangleCount: the slots of triangles (0: one per face, enough without polygons).
int ReadCOFFMesh(const char* path, int vertexCount, int faceCount, Float3* positions, Int3* triangles,
                 ColorRGBA* colours, int triangleCount = 0);
int ReadOFFMesh(const char* path, int vertexCount, int faceCount, Float3* positions, Int3* triangles,
                int triangleCount = 0);
bool WriteOFF(const char* path);

extern const char* const kOffMismatchText;
