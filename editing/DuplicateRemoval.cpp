#include "editing/DuplicateRemoval.h"

#include <algorithm>
#include <new>
#include <vector>

#include "app/model/Model.h"
#include "app/model/Normals.h"
#include "editing/CuttingPlanes.h"
#include "editing/PickDelete.h"
#include "editing/TriangleRemoval.h"
#include "app/seam/UserInterface.h"
#include "editing/MeshIndexHelpers.h"
#include "processing/MergeDuplicatePoints.h"
#include "app/seam/ViewHooks.h"

int gRemovedVertexCount = 0;
int gRemovedTriangleCount = 0;

void ResetEditingCounts() {
  gRemovedVertexCount = 0;
  gRemovedTriangleCount = 0;
  ResetPickLists();
  gFilteredTriangleCount = 0;
  gCuttingPointPicked = 0;
}

namespace {

// array[j] = array[sources[j]] for every kept element, in place. The sources ascend (source j >= j), so a
// forward pass never reads an entry it has already overwritten. perElement entries travel together.
template <class T>
void GatherInPlace(T* array, const std::vector<int>& sources, int perElement = 1) {
  if (!array) return;
  for (std::size_t j = 0; j < sources.size(); ++j)
    for (int e = 0; e < perElement; ++e)
      array[j * perElement + e] = array[static_cast<std::size_t>(sources[j]) * perElement + e];
}

// How many kept elements come from the first oldCount inputs.
int CountSourcesBelow(const std::vector<int>& sources, int oldCount) {
  return static_cast<int>(std::lower_bound(sources.begin(), sources.end(), oldCount) - sources.begin());
}

void RefreshAfterRemoval() {
  if (gFaceNormals) ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
  if (gVertexNormals) UpdateVertexNormals();
  RefreshView(ViewRefresh::Model);
}

}  // namespace

void RemoveDuplicateVertices(Fl_Widget* menu, void*) {
  // Chosen from the menu (a widget given) it says when there is no model; the merges that
  // other commands run first stay silent.
  if (menu && RefuseWithoutModel()) return;
  if (!gVertices || gVertexCount <= 0) return;
  const int oldVertexCount = gVertexCount, oldTriangleCount = gTriangleCount;
  const bool mesh = gTriangles && gTriangleCount > 0;
  int newVertexCount = gVertexCount, newTriangleCount = gTriangleCount;
  MergeSources sources;
  if (!MergeDuplicatePoints(gVertices, gVertexColors, gTriangles, gVertexCount, gTriangleCount, gVertices,
                            gVertexColors, gTriangles, &newVertexCount, &newTriangleCount, &sources)) {
    gRemovedVertexCount = 0;
    return;
  }
  // Everything stored per vertex or per triangle follows its element to the new numbering.
  GatherInPlace(gVertexNormals, sources.vertexSources);
  GatherInPlace(gTexCoords, sources.vertexSources);
  GatherInPlace(gGeneratedTexCoords, sources.vertexSources);
  GatherInPlace(gOffsetVertices, sources.vertexSources);
  GatherInPlace(gVertexNormalLines, sources.vertexSources, 2);
  if (mesh) {
    GatherInPlace(gFaceNormals, sources.triangleSources);
    GatherInPlace(gFaceNormalLines, sources.triangleSources, 2);
  }
  // The appended part starts where the kept base part ends.
  gBaseVertexCount = CountSourcesBelow(sources.vertexSources, gBaseVertexCount);
  if (mesh) gBaseTriangleCount = CountSourcesBelow(sources.triangleSources, gBaseTriangleCount);
  gVertexCount = newVertexCount;
  if (mesh) gTriangleCount = newTriangleCount;

  RefreshAfterRemoval();
  RefreshView(ViewRefresh::Colors, gVertexCount);
  RefreshView(ViewRefresh::TexCoords);
  if (gVertexCount != oldVertexCount || gTriangleCount != oldTriangleCount) {
    gVertexAdjacencyStale = 1;
    gTriangleNeighboursStale = 1;
  }
  gRemovedVertexCount = oldVertexCount - gVertexCount;
}

void RemoveDuplicateTriangles(Fl_Widget*, void*) {
  if (RefuseWithoutModel() || !gTriangles || gTriangleCount < 2) return;
  const int oldCount = gTriangleCount;
  // Nothing has changed yet when memory runs short: the command is refused and the model kept.
  Int3* work = NewModelArray<Int3>(oldCount);
  if (!work) {
    ReportOutOfMemory(1, false);
    return;
  }
  std::copy(gTriangles, gTriangles + oldCount, work);
  std::vector<int> kept;
  int newCount = oldCount;
  try {
    newCount = CompactUniqueTriangles(work, oldCount, &kept);
  } catch (const std::bad_alloc&) {
    delete[] work;
    ReportOutOfMemory(1, false);
    return;
  }
  if (newCount == oldCount) {
    delete[] work;
    return;
  }
  gRemovedTriangleCount = oldCount - newCount;
  gTriangleCount = newCount;
  std::copy(work, work + newCount, gTriangles);
  delete[] work;
  GatherInPlace(gFaceNormalLines, kept, 2);
  gBaseTriangleCount = CountSourcesBelow(kept, gBaseTriangleCount);
  RefreshAfterRemoval();
  EndProgressBar();
  gVertexAdjacencyStale = 1;
  gTriangleNeighboursStale = 1;
}
