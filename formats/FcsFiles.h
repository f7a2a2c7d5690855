// FCS: a text mesh with an eleven-line header (version, shell type, a projection
// matrix, the vertex and face counts, two colour flags), then vertices and triangles.
#pragma once

#include "app/model/Model.h"

bool ImportFCSFile(const char* path);
// The counts of the header; false only when the file cannot be opened.
bool ReadFCSCounts(const char* path, int* vertexCount, int* faceCount);
// The counts as ImportFCSFile takes them before reading on: true when they make a mesh the file's
// size can hold (the reader otherwise says its data does not match).
bool CheckFCSCounts(const char* path, int* vertexCount, int* faceCount);
// Vertices and triangles after the header; false when the file cannot be opened, a
// token that is not a number or an index outside the vertices stands in the body, or
// the body ends before the header's counts are read; also when a number is no finite
// float, which the user is told.
bool ReadFCSMesh(const char* path, int vertexCount, int faceCount, Float3* vertices, Int3* triangles);
bool WriteFCS(const char* path, int vertexCount, int faceCount, const Float3* vertices, const Int3* triangles);
