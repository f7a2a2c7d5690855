// PLY files: opening a PLY mesh as the current model (two passes through ply_io)
// and writing the model as ASCII PLY.
#pragma once

#include <cstdio>

#include "app/model/Model.h"

// At this many faces in the header the counting pass is skipped.
constexpr int kPlySkipCountingFaces = 1500000;

// Replaces the current model by the file's mesh, or by its points as a point cloud when
// it has no faces; reports its own failures.
bool ImportPLYFile(const char* path);
// The header declares vertices and no faces or strips: the file is a point cloud. False
// for any other file, also one that is no PLY file; says nothing.
bool PLYDeclaresVerticesOnly(const char* path);
// The header as ImportPLYFile reads it before anything else: false when the reader stops there
// (after saying why when the body is cut short of the header's counts; else it says the file's data
// does not match), true when its counts make a mesh or a point cloud to read.
bool CheckPLYHeader(const char* path);
// Scans the header text of an open file and closes it. Outputs the header does not
// name keep the caller's values. Always true.
bool ScanPLYHeader(int* vertexCount, int* faceCount, int* hasColour, std::FILE* file);
// The counting pass: vertices, triangles (a face of n >= 3 corners counts n - 2, a shorter
// one 0) and whether the vertices carry colours. False for an unreadable or malformed file.
bool CountPLYElements(const char* path, int* vertexCount, int* triangleCount, int* hasColour);
// The filling pass into arrays of vertexCapacity and triangleCapacity entries. Fails
// (false) rather than writing past them or keeping an index outside the file's vertices.
// The triangles written go to *trianglesWritten when given; faces of fewer than 3 corners
// are left out, and the user is told how many.
bool ReadPLYMesh(const char* path, Float3* vertices, ColorRGBA* colours, int hasColour, Int3* triangles,
                 int vertexCapacity, int triangleCapacity, int* trianglesWritten = nullptr);
// ASCII PLY; asks "Do you want to export colors also?" unless quiet. False for a point
// cloud, a missing array, or a file that could not be written completely.
bool WritePLY(int quiet, const char* path, int vertexCount, int triangleCount, const Float3* vertices,
              const ColorRGBA* colours, const Int3* triangles);
