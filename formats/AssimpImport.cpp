/*
 * Turns a scene parsed by the Assimp import helper into the program's object records and, for an
 * open, into the model. ImportWithAssimp parses through ParseInHelper and hands the scene to
 * InstallAssimpScene. BuildAssimpObjects parses the same way but stops at the records, leaving
 * them in the shared gImportedObjects globals for Append. Both build the records through
 * SceneToRecords, which copies each mesh into one record and sums the counts. InstallAssimpScene
 * then joins the records into one LoadedModel.
 */
#include "formats/AssimpImport.h"

#include <algorithm>
#include <cstdio>

#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "formats/ImportHelper.h"
#include "formats/ImportedObjects.h"
#include "formats/LoadedModel.h"
#include "formats/ModelFiles.h"

namespace {

// Fills the records from the parsed meshes; false when too little geometry remains. Short of memory
// it throws AllocationFailure with the array's number: the records are made beside the model.
bool SceneToRecords(const ForeignScene& scene, long long* vertexSum, long long* triangleSum) {
  const int usable = static_cast<int>(scene.meshes.size());
  *vertexSum = *triangleSum = 0;
  ImportedObject* records = NewImportedObjects(usable);
  gImportedObjectCount = usable;
  // A null array for a non-empty scene is a failed allocation and throws; a null one for zero
  // meshes is an empty scene and returns false.
  if (!records && usable > 0) ThrowAllocationFailure(0);
  if (!records) return false;
  for (int r = 0; r < usable; ++r) {
    const ForeignMesh& mesh = scene.meshes[static_cast<size_t>(r)];
    ImportedObject& o = records[r];
    // Each array is sized from its own mesh's counts. The number given to ThrowAllocationFailure
    // tells which array failed: 0 for vertices, 4 for texture coordinates, 1 for faces.
    o.vertexCount = static_cast<int>(mesh.vertices.size());
    o.faceCount = static_cast<int>(mesh.triangles.size());
    o.vertices = NewModelArray<Float3>(o.vertexCount);
    if (!o.vertices) ThrowAllocationFailure(0);
    o.texCoords = NewModelArray<Float2>(o.vertexCount);
    if (!o.texCoords) ThrowAllocationFailure(4);
    o.faces = NewModelArray<Int3>(o.faceCount);
    if (!o.faces) ThrowAllocationFailure(1);
    *vertexSum += o.vertexCount;
    *triangleSum += o.faceCount;
    std::copy(mesh.vertices.begin(), mesh.vertices.end(), o.vertices);
    // Texture coordinates are copied only when the mesh has exactly one per vertex; otherwise the
    // array stays as NewModelArray made it.
    if (mesh.texCoords.size() == mesh.vertices.size()) std::copy(mesh.texCoords.begin(), mesh.texCoords.end(), o.texCoords);
    for (int t = 0; t < o.faceCount; ++t) {
      const Int3& x = mesh.triangles[static_cast<size_t>(t)];
      // Every corner must name a vertex of its own mesh, from 0 to vertexCount-1, so a mesh of 4
      // vertices refuses a corner of 4. One bad corner fails the whole scene, and the records made
      // so far are left for the caller to drop.
      if (x.v0 < 0 || x.v1 < 0 || x.v2 < 0 || x.v0 >= o.vertexCount || x.v1 >= o.vertexCount || x.v2 >= o.vertexCount)
        return false;
      o.faces[t] = x;
    }
    o.red = mesh.red;
    o.green = mesh.green;
    o.blue = mesh.blue;
  }
  // The scene must hold at least two vertices and one triangle in all, and both sums must fit an
  // int. Meshes of 3 and 4 vertices with 1 and 2 triangles give sums of 7 and 3, which pass.
  return *vertexSum > 1 && *triangleSum > 0 && *vertexSum <= 2147483647LL && *triangleSum <= 2147483647LL;
}

// Frees the shared records and zeroes their count; the failing paths below call it.
void DropRecords() {
  FreeImportedObjects();
  gImportedObjectCount = 0;
}

}  // namespace

bool ImportWithAssimp(const char* path, bool* forGood) {
  ForeignScene scene;
  std::string reason;
  // The helper's reason is kept for the caller's message, and *forGood is passed straight through.
  if (!ParseInHelper(ForeignFormat::Assimp, path, &scene, &reason, nullptr, forGood)) {
    gReaderFailureReason = reason;
    return false;
  }
  return InstallAssimpScene(scene, reason);
}

bool InstallAssimpScene(const ForeignScene& scene, const std::string& leftOut) {
  std::printf("Number of Total Objects = %zu\n", scene.meshes.size());
  // An empty scene is refused before the current records are set aside.
  if (scene.meshes.empty()) {
    ShowMessageBox("File does not have any object. Please try again with different file.", "Error", MessageIcon::Error);
    EndProgressBar();
    return false;
  }
  // The records are built aside; the model is replaced only by a usable scene.
  ImportedObject* previous = gImportedObjects;
  const int previousRecords = gImportedObjectRecordCount, previousCount = gImportedObjectCount;
  // The globals are cleared before SceneToRecords builds into them, so the open model's records
  // survive in previous and a failure can put them back.
  gImportedObjects = nullptr;
  gImportedObjectRecordCount = 0;
  // Undoes the swap: drops the half-built records and restores the saved pointer and both counts.
  auto restorePrevious = [&] {
    DropRecords();
    gImportedObjects = previous;
    gImportedObjectRecordCount = previousRecords;
    gImportedObjectCount = previousCount;
  };
  long long vertexSum = 0, triangleSum = 0;
  LoadedModel model;
  // Short of memory while the records and the model's arrays are made, the open model keeps its own.
  try {
    if (!SceneToRecords(scene, &vertexSum, &triangleSum)) {
      restorePrevious();
      ShowMessageBox("File is not compatible or it does not have any object. Please try again with different file.",
                     "Error", MessageIcon::Error);
      EndProgressBar();
      return false;
    }
    // The model's arrays are allocated inside the try, so running out of memory here also restores
    // the old records.
    AllocateLoadedModel(&model, vertexSum, triangleSum, false, true);
  } catch (...) {
    // Any exception, AllocationFailure included, restores the old records and is rethrown for the
    // caller to report.
    restorePrevious();
    throw;
  }
  // The old records are released only now, once both the new records and the model's arrays exist.
  delete[] previous;

  int at = 0, t = 0;
  const int objects = gImportedObjectRecordCount;
  // The order inside each pass matters. Texture coordinates and triangles are placed using at, the
  // number of vertices already appended, before AppendFloat3Array advances it. With a first object
  // of 4 vertices, the second object's texture coordinates start at slot 4 and its triangles get
  // an offset of 4.
  for (int i = 0; i < objects; ++i) {
    ImportedObject& o = gImportedObjects[i];
    AppendFloat2Array(model.texCoords.get(), at, o.texCoords, o.vertexCount);
    t = AppendOffsetTriangles(model.triangles.get(), t, o.faces, o.faceCount, at);
    at = AppendFloat3Array(model.vertices.get(), at, o.vertices, o.vertexCount);
  }
  // SceneToRecords checked both sums against the int range, so these casts keep their values.
  model.vertexCount = static_cast<int>(vertexSum);
  model.triangleCount = static_cast<int>(triangleSum);
  InstallLoadedModel(&model);
  gImportedObjectCount = objects;
  ApplyObjectColors(true, objects);
  // The per-object arrays are released once the model holds its own copies; the records themselves
  // stay in the globals.
  for (int i = 0; i < objects; ++i) gImportedObjects[i].ReleaseArrays();
  EndProgressBar();
  // Told over the model read, under the file's name, once the open has made it the model.
  if (!leftOut.empty()) WarnOnceOpened(leftOut);
  return true;
}

bool BuildAssimpObjects(int* vertexSum, int* triangleSum, const char* path) {
  ForeignScene scene;
  std::string reason;
  long long vertices = 0, triangles = 0;
  // This call passes no forGood. When the parse succeeds, the helper's reason is used as the
  // warning text.
  const bool parsed = ParseInHelper(ForeignFormat::Assimp, path, &scene, &reason);
  if (!parsed) gReaderFailureReason = reason;
  // Each of the three failures clears the shared records, including any that SceneToRecords had
  // partly built.
  if (!parsed || scene.meshes.empty() || !SceneToRecords(scene, &vertices, &triangles)) {
    DropRecords();
    EndProgressBar();
    return false;
  }
  *vertexSum = static_cast<int>(vertices);
  *triangleSum = static_cast<int>(triangles);
  // As Append's other readers tell theirs, while the part is read.
  if (!reason.empty()) ShowMessageBox(reason, "Warning", MessageIcon::Warning);
  return true;
}
