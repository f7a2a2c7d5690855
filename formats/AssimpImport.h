// The Assimp bridge: every triangle mesh of an imported scene becomes one object record.
// Assimp itself runs in the import helper (formats/ImportHelper.h).
#pragma once

#include <string>

#include "formats/ForeignScene.h"

// The flags the bridge imports with (join vertices, triangulate, pre-transform,
// sort by primitive type, generate UV coordinates) and Assimp's scene validation.
constexpr unsigned kAssimpImportFlags = kAssimpParseFlags;

// Replaces the model by the file's meshes; false with the model untouched when the
// file cannot be read (the library's reason is left in gReaderFailureReason; *forGood
// as ParseInHelper's). What the library left out of a file it read is told once the open
// has made the file the model (WarnOnceOpened).
bool ImportWithAssimp(const char* path, bool* forGood = nullptr);
// The second half of ImportWithAssimp: the parsed meshes become the model, and leftOut
// (what the library left out of the file), when there is any, is told as a warning once
// the open has made the file the model.
bool InstallAssimpScene(const ForeignScene& scene, const std::string& leftOut = std::string());
// For Append: the file's meshes as object records and their sums; what the library left
// out of the file is told as a warning.
bool BuildAssimpObjects(int* vertexSum, int* triangleSum, const char* path);
