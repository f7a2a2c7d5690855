// The Assimp bridge: every triangle mesh of an imported scene becomes one object record.
#pragma once

struct aiScene;

// The flags the bridge imports with (join vertices, triangulate, pre-transform,
// sort by primitive type, generate UV coordinates).
constexpr unsigned kAssimpImportFlags = 0x4810A;

// Replaces the model by the file's meshes; false (silently, model untouched) when
// Assimp cannot read the file.
bool ImportWithAssimp(const char* path);
// For Append: the scene's meshes as object records and their sums; releases the scene.
bool BuildAssimpObjects(int* vertexSum, int* triangleSum, const aiScene* scene);
