// Object File Format: OFF (positions and faces, polygons fanned into triangles) and COFF
// (with a colour per vertex).
#pragma once

#include <string>

#include "app/model/Model.h"
#include "formats/FiniteValues.h"

struct LoadedModel;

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

// Replaces the model by the file's mesh, or by a point cloud when it has vertices and no
// faces; faces of fewer than 3 corners are left out and told.
bool ImportOFFFile(const char* path);
// The file's mesh or cloud into model, nothing installed (a cloud has no triangles and
// lacks the points whose values are not finite); false, after telling the user why
// (except when nothing could be said), when the file cannot be used.
bool ReadOFFFile(const char* path, LoadedModel* model);
// Vertex and face counts (both 0 when unreadable or missing).
void ReadOFFCounts(const char* path, int* vertexCount, int* faceCount);
// The counts when they can size the arrays ("" returned); else both 0 and why not, for
// the user ("its vertex and face counts are missing ...").
std::string OFFCountsProblem(const char* path, int* vertexCount, int* faceCount);
bool IsCOFFFile(const char* path);
// The triangle slots the faces need (a polygon of n corners takes n - 2; a face of fewer
// than 3 corners none, and it goes to shortFaces); -1, after telling the user what is
// wrong and where, for a malformed file.
long long CountOFFTriangles(const char* path, int vertexCount, int faceCount, ShortFaces* shortFaces = nullptr);
// triangleCount: the slots of triangles (0: one per face, enough without polygons).
int ReadCOFFMesh(const char* path, int vertexCount, int faceCount, Float3* positions, Int3* triangles,
                 ColorRGBA* colours, int triangleCount = 0);
int ReadOFFMesh(const char* path, int vertexCount, int faceCount, Float3* positions, Int3* triangles,
                int triangleCount = 0);
bool WriteOFF(const char* path);

extern const char* const kOffMismatchText;
