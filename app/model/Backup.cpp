#include "app/model/Backup.h"

#include <algorithm>

#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"
#include "editing/DuplicateRemoval.h"
#include "formats/ImportedObjects.h"

const char* const kBackupCreatedText = "Internal backup for Revert has been created.";

bool AllocateBackupArrays() {
  if (gVertexCount > 0) {
    DeleteModelArray(gBackupVertices);
    gBackupVertices = NewModelArray<Float3>(gVertexCount);
    // Without colours a colour backup of an earlier model would be restored over the new colours.
    DeleteModelArray(gBackupColors);
    gBackupColorCount = 0;
    if (gBackupVertices && gVertexColors) gBackupColors = NewModelArray<ColorRGBA>(gVertexCount);
  }
  // Without triangles an older triangle backup would not fit the new vertices.
  DeleteModelArray(gBackupTriangles);
  if (gTriangleCount > 0) gBackupTriangles = NewModelArray<Int3>(gTriangleCount);
  const bool failed = (gVertexCount > 0 && (!gBackupVertices || (gVertexColors && !gBackupColors))) ||
                      (gTriangleCount > 0 && !gBackupTriangles);
  if (failed) {
    // Half a backup would restore zeros: keep none.
    ReleaseBackup();
    ReportOutOfMemory(1, false);
    return false;
  }
  return true;
}

void CreateInternalBackup(Fl_Widget*, void*) {
  if (gVertexCount <= 0 || !gVertices) return;
  if (!AllocateBackupArrays()) return;
  // The backup is taken of the merged model; the counts can only go down, so the arrays are large enough.
  RemoveDuplicateVertices();
  std::copy(gVertices, gVertices + gVertexCount, gBackupVertices);
  if (gBackupTriangles && gTriangles && gTriangleCount > 0)
    std::copy(gTriangles, gTriangles + gTriangleCount, gBackupTriangles);
  if (gBackupColors && gVertexColors) std::copy(gVertexColors, gVertexColors + gVertexCount, gBackupColors);
  gBackupVertexCount = gVertexCount;
  gBackupTriangleCount = gBackupTriangles ? gTriangleCount : 0;
  gBackupColorCount = gBackupColors ? gVertexCount : 0;
  gBaseVertexCount = gVertexCount;
  gBaseTriangleCount = gBackupTriangleCount;
  KeepAppendedObjectsInBase();
  ShowStatusNote(kBackupCreatedText);
  RequestViewRedraw();
}

DetachedBackup DetachBackup() {
  DetachedBackup backup{gBackupVertices, gBackupTriangles, gBackupColors,
                        gBackupVertexCount, gBackupTriangleCount, gBackupColorCount};
  gBackupVertices = nullptr;
  gBackupTriangles = nullptr;
  gBackupColors = nullptr;
  ReleaseBackup();
  return backup;
}

void AttachBackup(const DetachedBackup& backup) {
  ReleaseBackup();
  gBackupVertices = backup.vertices;
  gBackupTriangles = backup.triangles;
  gBackupColors = backup.colors;
  gBackupVertexCount = backup.vertexCount;
  gBackupTriangleCount = backup.triangleCount;
  gBackupColorCount = backup.colorCount;
}

void SplitOriginalAndAppendedVertices(Float3* base, Float3* appended) {
  if (!gVertices || !base) return;
  const int baseCount = std::clamp(gBaseVertexCount, 0, std::max(gVertexCount, 0));
  std::copy(gVertices, gVertices + baseCount, base);
  if (appended && gVertexCount > baseCount) std::copy(gVertices + baseCount, gVertices + gVertexCount, appended);
}

void JoinOriginalAndAppendedVertices(const Float3* base, const Float3* appended, int baseCount, int appendedCount) {
  if (!base || !gVertices) return;
  baseCount = std::max(baseCount, 0);
  appendedCount = appended ? std::max(appendedCount, 0) : 0;
  // Both colours are read before anything is written; each part is coloured by one of its own vertices.
  ColorRGBA baseColor, appendedColor;
  const bool colored = gVertexColors && gVertexCount > 0;
  if (colored) {
    baseColor = gVertexColors[0];
    const int last = std::min(baseCount + appendedCount - 1, gVertexCount - 1);
    appendedColor = last >= baseCount ? gVertexColors[last] : baseColor;
    baseColor.a = 1.0f;
    appendedColor.a = 1.0f;
  }
  // The colour array holds gVertexCount entries whatever the caller grows the vertex count to next.
  for (int i = 0; i < baseCount; ++i) {
    gVertices[i] = base[i];
    if (colored && i < gVertexCount) gVertexColors[i] = baseColor;
  }
  for (int j = 0; j < appendedCount; ++j) {
    gVertices[baseCount + j] = appended[j];
    if (colored && baseCount + j < gVertexCount) gVertexColors[baseCount + j] = appendedColor;
  }
}
