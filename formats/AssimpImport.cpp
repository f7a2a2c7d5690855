#include "formats/AssimpImport.h"

#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <cstdio>

#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "formats/ImportedObjects.h"
#include "formats/LoadedModel.h"

namespace {

int TrianglesOfMesh(const aiMesh* mesh) {
  long long n = 0;
  for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
    const unsigned k = mesh->mFaces[f].mNumIndices;
    n += k == 3 ? 1 : k == 4 ? 2 : 0;
  }
  return n > 2147483647LL ? 0 : static_cast<int>(n);
}

// Only meshes with triangles become objects: point and line meshes would leave
// stray vertices at the origin.
bool UsableMesh(const aiMesh* mesh) {
  return mesh && mesh->mVertices && mesh->mNumVertices > 0 && mesh->mFaces && TrianglesOfMesh(mesh) > 0;
}

// Fills the records from the usable meshes; false when too little geometry remains.
bool SceneToRecords(const aiScene* scene, long long* vertexSum, long long* triangleSum) {
  int usable = 0;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) usable += UsableMesh(scene->mMeshes[m]) ? 1 : 0;
  *vertexSum = *triangleSum = 0;
  ImportedObject* records = NewImportedObjects(usable);
  gImportedObjectCount = usable;
  if (!records) return false;
  int r = 0;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh* mesh = scene->mMeshes[m];
    if (!UsableMesh(mesh)) continue;
    ImportedObject& o = records[r++];
    o.vertexCount = static_cast<int>(mesh->mNumVertices);
    o.faceCount = TrianglesOfMesh(mesh);
    o.vertices = NewModelArray<Float3>(o.vertexCount);
    ExitIfAllocFailed0(o.vertices);
    o.texCoords = NewModelArray<Float2>(o.vertexCount);
    ExitIfAllocFailed4(o.texCoords);
    o.faces = NewModelArray<Int3>(o.faceCount);
    ExitIfAllocFailed1(o.faces);
    if (!o.vertices || !o.texCoords || !o.faces) return false;
    *vertexSum += o.vertexCount;
    *triangleSum += o.faceCount;
    for (int i = 0; i < o.vertexCount; ++i)
      o.vertices[i] = Float3{mesh->mVertices[i].x, mesh->mVertices[i].y, mesh->mVertices[i].z};
    if (mesh->mTextureCoords[0])
      for (int i = 0; i < o.vertexCount; ++i)
        o.texCoords[i] = Float2{mesh->mTextureCoords[0][i].x, mesh->mTextureCoords[0][i].y};
    int t = 0;
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const aiFace& face = mesh->mFaces[f];
      const unsigned* x = face.mIndices;
      bool inside = true;
      for (unsigned k = 0; k < face.mNumIndices; ++k) inside = inside && x[k] < mesh->mNumVertices;
      if (!inside) return false;
      if (face.mNumIndices == 3 || face.mNumIndices == 4)
        o.faces[t++] = Int3{static_cast<int>(x[0]), static_cast<int>(x[1]), static_cast<int>(x[2])};
      if (face.mNumIndices == 4)
        o.faces[t++] = Int3{static_cast<int>(x[0]), static_cast<int>(x[2]), static_cast<int>(x[3])};
    }
    if (scene->mMaterials && mesh->mMaterialIndex < scene->mNumMaterials) {
      aiColor4D colour(0, 0, 0, 0);
      if (aiGetMaterialColor(scene->mMaterials[mesh->mMaterialIndex], "$clr.diffuse", 0, 0, &colour) == AI_SUCCESS) {
        o.red = colour.r;
        o.green = colour.g;
        o.blue = colour.b;
      } else {
        o.red = o.green = o.blue = 0.6f;
      }
    }
  }
  return *vertexSum > 1 && *triangleSum > 0 && *vertexSum <= 2147483647LL && *triangleSum <= 2147483647LL;
}

void DropRecords() {
  FreeImportedObjects();
  gImportedObjectCount = 0;
}

}  // namespace

bool ImportWithAssimp(const char* path) {
  const aiScene* scene = aiImportFile(path, kAssimpImportFlags);
  if (!scene) return false;
  // An incomplete scene (no meshes worth the name) is not a model.
  if (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) {
    aiReleaseImport(scene);
    return false;
  }
  std::printf("Number of Total Objects = %u\n", scene->mNumMeshes);
  if (scene->mNumMeshes == 0) {
    aiReleaseImport(scene);
    ShowMessageBox("File does not have any object. Please try again with different file.", "Error", MessageIcon::Error);
    EndProgressBar();
    return false;
  }
  // The records are built aside; the model is replaced only by a usable scene.
  ImportedObject* previous = gImportedObjects;
  const int previousRecords = gImportedObjectRecordCount, previousCount = gImportedObjectCount;
  gImportedObjects = nullptr;
  gImportedObjectRecordCount = 0;
  long long vertexSum = 0, triangleSum = 0;
  const bool usable = SceneToRecords(scene, &vertexSum, &triangleSum);
  aiReleaseImport(scene);
  if (!usable) {
    DropRecords();
    gImportedObjects = previous;
    gImportedObjectRecordCount = previousRecords;
    gImportedObjectCount = previousCount;
    ShowMessageBox("File is not compatible or it does not have any object. Please try again with different file.",
                   "Error", MessageIcon::Error);
    EndProgressBar();
    return false;
  }
  delete[] previous;

  LoadedModel model;
  AllocateLoadedModel(&model, vertexSum, triangleSum, false, true);
  int at = 0, t = 0;
  const int objects = gImportedObjectRecordCount;
  for (int i = 0; i < objects; ++i) {
    ImportedObject& o = gImportedObjects[i];
    AppendFloat2Array(model.texCoords.get(), at, o.texCoords, o.vertexCount);
    t = AppendOffsetTriangles(model.triangles.get(), t, o.faces, o.faceCount, at);
    at = AppendFloat3Array(model.vertices.get(), at, o.vertices, o.vertexCount);
  }
  model.vertexCount = static_cast<int>(vertexSum);
  model.triangleCount = static_cast<int>(triangleSum);
  InstallLoadedModel(&model);
  gImportedObjectCount = objects;
  ApplyObjectColors(true, objects);
  for (int i = 0; i < objects; ++i) gImportedObjects[i].ReleaseArrays();
  EndProgressBar();
  return true;
}

bool BuildAssimpObjects(int* vertexSum, int* triangleSum, const aiScene* scene) {
  if (!scene) return false;
  long long vertices = 0, triangles = 0;
  const bool usable = scene->mNumMeshes > 0 && SceneToRecords(scene, &vertices, &triangles);
  aiReleaseImport(scene);
  if (!usable) {
    DropRecords();
    EndProgressBar();
    return false;
  }
  *vertexSum = static_cast<int>(vertices);
  *triangleSum = static_cast<int>(triangles);
  return true;
}
