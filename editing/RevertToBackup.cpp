// Reset of the tool dialogs and Tools > Backup > "Revert": the model from its internal backup.
#include <algorithm>
#include <memory>

#include "app/model/Model.h"
#include "app/model/Normals.h"
#include "app/seam/UserInterface.h"
#include "editing/PickDelete.h"
#include "editing/ToolDialogs.h"
#include "formats/ImportedObjects.h"
#include "scan/ScanState.h"
#include "app/seam/ViewHooks.h"

const char* const kBackupMissingText =
    "It is necessary to create a backup of the original mesh data first, only then you will be able to reset the "
    "model after any operation. Please go to Menu->Tools->Backup->Create Internal Backup For Revert.";

namespace {

// A copy of array at newCount entries: its first keep entries, zeros after them; null for null.
template <class T>
std::unique_ptr<T[]> Resized(const T* array, int keep, int newCount) {
  if (!array) return nullptr;
  std::unique_ptr<T[]> resized(NewModelArray<T>(newCount));
  if (resized) std::copy(array, array + std::min(keep, newCount), resized.get());
  return resized;
}

template <class T>
void Replace(T*& array, std::unique_ptr<T[]>& by) {
  delete[] array;
  array = by.release();
}

// Gives the model arrays vertexCount vertices and triangleCount triangles for the backup to fill. The
// commands since the backup shrank them in place or replaced them, so their size is not known: they
// are made anew. Texture coordinates and the offset surface keep their leading entries (an appended
// part's go); colours are made anew for the backup's or dropped with their vertices. False, after the "#0"
// report, when memory ran out: the model is as it was.
bool SizeModelArrays(int vertexCount, int triangleCount) {
  std::unique_ptr<Float3[]> vertices(NewModelArray<Float3>(vertexCount));
  std::unique_ptr<Int3[]> triangles(NewModelArray<Int3>(triangleCount));
  std::unique_ptr<Float3[]> faceNormals(NewModelArray<Float3>(triangleCount));
  std::unique_ptr<Float3[]> vertexNormals(NewModelArray<Float3>(vertexCount));
  const int keep = std::max(gVertexCount, 0);
  std::unique_ptr<Float2[]> texCoords = Resized(gTexCoords, keep, vertexCount);
  std::unique_ptr<Float3[]> generatedTexCoords = Resized(gGeneratedTexCoords, keep, vertexCount);
  std::unique_ptr<Float3[]> offsetVertices = Resized(gOffsetVertices, keep, vertexCount);
  const bool restoreColors = gVertexColors && gBackupColors && gBackupColorCount == vertexCount;
  std::unique_ptr<ColorRGBA[]> colors(restoreColors ? NewModelArray<ColorRGBA>(vertexCount) : nullptr);
  if (!vertices || !triangles || !faceNormals || !vertexNormals || (gTexCoords && !texCoords) ||
      (gGeneratedTexCoords && !generatedTexCoords) || (gOffsetVertices && !offsetVertices) ||
      (restoreColors && !colors)) {
    ReportOutOfMemory(0, false);
    return false;
  }
  Replace(gVertices, vertices);
  Replace(gTriangles, triangles);
  Replace(gFaceNormals, faceNormals);
  Replace(gVertexNormals, vertexNormals);
  Replace(gTexCoords, texCoords);
  Replace(gGeneratedTexCoords, generatedTexCoords);
  Replace(gOffsetVertices, offsetVertices);
  if (gVertexColors && !restoreColors) {
    DeleteModelArray(gVertexColors);
    gColorsShown = 0;
    SetMenuCheck(kColorsMenuPath, false);
  }
  if (restoreColors) Replace(gVertexColors, colors);
  gVertexCount = vertexCount;
  gTriangleCount = triangleCount;
  return true;
}

}  // namespace

void RevertToBackup(Fl_Widget*, void*) {
  if (gSurfaceScanning) {
    ShowMessageBox(kStopScanningFirstText, "Warning", MessageIcon::Information);
    return;
  }
  if (gVertexCount < 2 || AnyBusyFlagSet()) return;
  if (!gBackupVertices) {
    ShowMessageBox(kBackupMissingText, "Warning", MessageIcon::Information);
    return;
  }
  // The backup's own counts: the base counts move with Append and the registrations.
  const int vertexCount = gBackupVertexCount;
  const int triangleCount = gBackupTriangles ? gBackupTriangleCount : 0;
  const bool resized = vertexCount != gVertexCount || triangleCount != gTriangleCount;
  const bool wasPointCloud = gTriangleCount == 0;
  if (resized) {
    if (!SizeModelArrays(vertexCount, triangleCount)) return;
    FreeVertexAdjacency();
    FreeTriangleNeighbours();
    // Picked ids named elements of the model the backup replaces.
    gPickedVertexCount = 0;
    gPickedTriangleCount = 0;
    // Objects an Append brought are gone with its vertices.
    RevertImportedObjectsToBase();
  }
  gBaseVertexCount = gVertexCount;
  gBaseTriangleCount = gTriangleCount;
  std::copy(gBackupVertices, gBackupVertices + gVertexCount, gVertices);
  if (gBackupTriangles) std::copy(gBackupTriangles, gBackupTriangles + gTriangleCount, gTriangles);
  UpdateModelBoundingBox();
  ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
  UpdateVertexNormals();
  // The buffers take the arrays at their present sizes.
  RefreshView(ViewRefresh::Model);
  if (gTexCoords || gGeneratedTexCoords) RefreshView(ViewRefresh::TexCoords);
  if (gBackupColors && gBackupColorCount == gVertexCount) {
    const bool hadColors = gVertexColors != nullptr;
    if (!hadColors) {
      gVertexColors = NewModelArray<ColorRGBA>(gVertexCount);
      if (!gVertexColors) {
        ReportOutOfMemory(2, false);
        return;
      }
    }
    std::copy(gBackupColors, gBackupColors + gVertexCount, gVertexColors);
    if (hadColors)
      RefreshView(resized ? ViewRefresh::ColorsRebuilt : ViewRefresh::Colors, gVertexCount);
    else
      EnableVertexColors(gVertexCount);
  }
  // A point cloud gives the mesh drawing nothing to draw: when Revert turns a mesh back into a
  // cloud, or a cloud into a mesh, the view draws the model as its kind, as opening it would.
  const bool pointCloud = gTriangleCount == 0;
  if (pointCloud != wasPointCloud) {
    SetViewToggle(kTogglePoints, pointCloud);
    SetMenuCheck(kPointsMenuPath, pointCloud);
  }
  RequestViewRedraw();
}
