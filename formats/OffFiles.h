// Object File Format: OFF (positions and triangles) and COFF (with a colour per vertex).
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
  kOffPolygon = 8
};

bool ImportOFFFile(const char* path);
// Vertex and face counts (both 0 when unreadable or missing).
void ReadOFFCounts(const char* path, int* vertexCount, int* faceCount);
bool IsCOFFFile(const char* path);
int ReadCOFFMesh(const char* path, int vertexCount, int faceCount, Float3* positions, Int3* triangles,
                 ColorRGBA* colours);
int ReadOFFMesh(const char* path, int vertexCount, int faceCount, Float3* positions, Int3* triangles);
bool WriteOFF(const char* path);

extern const char* const kOffMismatchText;
