// Object File Format: OFF (positions and faces, polygons fanned into triangles), COFF
// (with a colour per vertex) and the other forms of the keyword ([ST][C][N][4][n]OFF:
// texture coordinates, colour, normal, homogeneous w, a dimension of 3).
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
// The keyword and counts as ReadOFFFile reads them first: false, after telling why, when the
// file stops there.
bool CheckOFFHeader(const char* path);
// The header counts vertices and no face: the file is a point cloud (looked at without a word).
bool OFFHoldsVerticesOnly(const char* path);
// The keyword gives each vertex a colour (COFF, CNOFF, ...).
bool IsCOFFFile(const char* path);
bool WriteOFF(const char* path);

extern const char* const kOffMismatchText;
