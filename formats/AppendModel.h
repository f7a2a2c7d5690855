// Append: a file's geometry added behind the current model (its own extension
// table; point-cloud files only while the model has no triangles).
#pragma once

#include <string>

#include "app/model/Model.h"

// Appends the file; false (after the reader's own messages, if any) when nothing was added.
// Once the model grows it is not drawn (gRenderFlags.drawModel 0) until the caller has refreshed
// its normals and buffers and shows it again. Declared in Readers.h as well.
bool AppendModelFile(const char* path);

// Why AppendModelFile took nothing from path when it said nothing itself: the model's kind
// does not take the file's, or no row reads it.
std::string AppendFailureText(const char* path);

// The row names of the append table in test order, for people and tests.
struct AppendRow {
  const char* extensions;  // blank separated, without the dot
  const char* path;        // what reads it
  bool pointCloud;         // only while the model has no triangles
};
const AppendRow* AppendRows(int* count);
// The row for path under the current model (point-cloud rows skipped while it has triangles), or null.
const AppendRow* FindAppendRow(const std::string& path);

// Grows the model's per-vertex arrays to newVertexCount and its per-triangle arrays to
// newTriangleCount, old entries kept and new ones zero (colours and texture coordinates
// are left to the caller). Every array is made first: short of memory it throws AllocationFailure
// (#0 positions and normals, #1 triangles) with the model as it was.
void GrowModelArraysForAppend(int newVertexCount, int newTriangleCount);

extern const char* const kUnknownFileTypeText;  // "Unknown file type or not supported in this module."
