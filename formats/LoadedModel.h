// The arrays a reader fills before the current model is replaced. Readers read a
// whole file into a LoadedModel first; only a file read without fault replaces the
// model, so a bad file leaves the model that was open untouched.
#pragma once

#include <memory>
#include <string>

#include "app/model/Model.h"

struct LoadedModel {
  std::unique_ptr<Float3[]> vertices;
  std::unique_ptr<Int3[]> triangles;
  std::unique_ptr<ColorRGBA[]> colors;   // null: no colours
  std::unique_ptr<Float2[]> texCoords;   // null: no texture coordinates
  int vertexCount = 0;
  int triangleCount = 0;
};

// Room for the counts (colours and texture coordinates when asked); a failed allocation throws
// AllocationFailure with its kind's number (#0 positions, #1 triangles, #2 colours, #4 texture
// coordinates), which the open reports as such, leaving the open model as it was (the counts have
// been checked against the file before).
void AllocateLoadedModel(LoadedModel* model, long long vertexCapacity, long long triangleCapacity, bool colors,
                         bool texCoords = false);

// ResetSystem(true), then the loaded arrays become the model, followed by the bounding
// box, face and vertex normals, buffers and, when present, the colours (shown); the view
// draws the model from then on, as a mesh.
void InstallLoadedModel(LoadedModel* model);
// The same for a point cloud: positions and colours only (no triangle or normal
// arrays), drawn as points with the colour buffer, shading off.
void InstallLoadedPointCloud(LoadedModel* model);

// The readers' common tail on the arrays already in place: bounding box, face and vertex
// normals, and the model's buffers.
void FinishNewModelGeometry();

// The message of a file the readers cannot use (with gReaderFailureReason when set).
extern const char* const kFileDataMismatchText;  // "File data doesn't match or incompatible."
void ReportFileDataMismatch();

// The refusal of a file of UTF-16 or UTF-32 text (WideTextEncoding), which our own text readers do
// not read (XML aside), and of the file at path holding no byte (no reader makes anything of it,
// whatever its name); empty when the file is no such. RefusedBeforeReading (ModelFiles.h) tells them.
std::string WideTextRefusal(const char* path);
std::string EmptyFileRefusal(const char* path);

// A library's reason for the last failed read ("Assimp: ...", "OpenCTM: ..."), shown
// with the file's message by OpenModelFile; empty when the reader gave none.
extern std::string gReaderFailureReason;
