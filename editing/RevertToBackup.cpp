// Reset of the tool dialogs and Tools > Backup > "Revert": the model from its internal backup.
#include <algorithm>

#include "app/model/Model.h"
#include "app/model/Normals.h"
#include "app/seam/UserInterface.h"
#include "editing/ToolDialogs.h"
#include "formats/ImportedObjects.h"
#include "scan/ScanState.h"
#include "app/seam/ViewHooks.h"

const char* const kBackupMissingText =
    "It is necessary to create a backup of the original mesh data first, only then you will be able to reset the "
    "model after any operation. Please go to Menu->Tools->Backup->Create Internal Backup For Revert.";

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
  if (gVertexCount != gBaseVertexCount) gVertexAdjacencyStale = 1;
  // Objects an Append brought are gone with its vertices.
  if (gVertexCount != gBaseVertexCount || gTriangleCount != gBaseTriangleCount) RevertImportedObjectsToBase();
  if (gTriangleCount != gBaseTriangleCount) gTriangleNeighboursStale = 1;
  if (gBaseVertexCount > 0) gVertexCount = gBaseVertexCount;
  if (gBaseTriangleCount != 0) gTriangleCount = gBaseTriangleCount;
  std::copy(gBackupVertices, gBackupVertices + gVertexCount, gVertices);
  if (gBackupTriangles) std::copy(gBackupTriangles, gBackupTriangles + gTriangleCount, gTriangles);
  UpdateModelBoundingBox();
  ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
  UpdateVertexNormals();
  RefreshView(ViewRefresh::Model);
  if (gVertexColors && gBackupColors) {
    std::copy(gBackupColors, gBackupColors + gVertexCount, gVertexColors);
    RefreshView(ViewRefresh::Colors, gVertexCount);
  }
}
