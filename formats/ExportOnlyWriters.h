// Writers of the formats the program saves but never reads. Each takes the full path,
// writes the current model and returns true only when the whole file reached the disk;
// a model without triangles (a point cloud) is refused before any file is created.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/model/Model.h"

bool WritePMesh(const char* path);
bool WriteLiveGraphics3D(const char* path);
bool WriteDirectX(const char* path);
bool WriteRWX(const char* path);
bool WriteXGL(const char* path);
bool WriteLegacyVTK(const char* path);
bool WriteGTS(const char* path);
bool WriteJSONMesh(const char* path);
bool WriteDXF(const char* path);
bool WriteOgreXML(const char* path);
bool WriteAMF(const char* path);

// The 24-character local date text of the file headers ("Sat Feb 28 14:05:09 2015"),
// English names whatever the locale.
std::string ExportDateText();
// Text made safe inside an XML element or attribute (&, <, >, " and ' escaped).
std::string EscapeXmlText(const std::string& text);

// The edge list of GTS: unique vertex pairs (smaller first) in first-seen order over the
// edges a-b, b-c, a-c of each triangle, and per triangle the 1-based numbers of its edges
// a-b, b-c and c-a. False when the working memory cannot be had.
struct GtsEdges {
  std::vector<std::pair<int, int>> edges;
  std::vector<int> faceEdges;
};
bool BuildGtsEdges(const Int3* triangles, int triangleCount, GtsEdges* out);
