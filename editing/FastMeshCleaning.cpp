/*
 * Removes triangles that fail a cleaning test from the scanned mesh, from the model's scan patches
 * or from the plain model. MarkTriangles marks a triangle whose normal's |z| is at most cosAlpha,
 * or whose three corners together lie in fewer than minShared triangles. When cosEdge is positive
 * it also marks a triangle with any corner cosine of at least cosEdge, and it returns the marked
 * ids in ascending order. The patch path cleans each patch's VTK output, reruns its normals filter
 * and replaces the model with the merged patches; the model path uses the stored face normals and
 * DeleteModelTriangles.
 */
#include "editing/FastMeshCleaning.h"

#include <vtkAppendPolyData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "app/model/Normals.h"
#include "app/model/ScanPatch.h"
#include "app/model/VtkConversions.h"
#include "app/seam/UserInterface.h"
#include "editing/PickDelete.h"
#include "editing/TriangleRemoval.h"
#include "scan/ScanState.h"

float gMeshFilterAlpha = 80.0f;
float gMeshFilterEdgeAngle = 10.0f;
int gMeshFilterNeighbors = 11;

// One count per vertex for the triangles naming it, with a repeated corner counted each time;
// indices out of range are skipped, and a null list gives all zeros.
std::vector<int> CountVertexTriangles(const Int3* triangles, int vertexCount, int triangleCount) {
  std::vector<int> valence(static_cast<std::size_t>(std::max(vertexCount, 0)), 0);
  if (!triangles) return valence;
  for (int t = 0; t < triangleCount; ++t)
    for (int v : {triangles[t].v0, triangles[t].v1, triangles[t].v2})
      if (v >= 0 && v < vertexCount) ++valence[v];
  return valence;
}

namespace {

// normalOf is called only for triangles whose three indices are in range, because the range check
// comes first.
template <class NormalOf>
std::vector<int> MarkTriangles(const Float3* vertices, const Int3* triangles, int vertexCount, int triangleCount,
                               float cosAlpha, float cosEdge, int minShared, NormalOf normalOf) {
  std::vector<int> ids;
  if (!vertices || !triangles || triangleCount <= 0) return ids;
  const std::vector<int> valence = CountVertexTriangles(triangles, vertexCount, triangleCount);
  auto shared = [&](int v) { return v >= 0 && v < vertexCount ? valence[v] : 0; };
  for (int t = 0; t < triangleCount; ++t) {
    const Int3& c = triangles[t];
    if (c.v0 < 0 || c.v1 < 0 || c.v2 < 0 || c.v0 >= vertexCount || c.v1 >= vertexCount || c.v2 >= vertexCount) {
      ids.push_back(t);  // a triangle naming no vertex cannot be kept
      continue;
    }
    // |n.z| is held in [1e-4, 1], so a zero normal still fails for any cosAlpha of at least 1e-4.
    // Example: n = (0.6, 0, 0.8) passes with cosAlpha 0.5 and fails with 0.9.
    const float nz = std::clamp(std::fabs(normalOf(t).z), 1e-4f, 1.0f);
    // Example: in a regular grid each interior vertex lies in 6 triangles, so an interior triangle
    // scores 18 and an isolated triangle scores 3.
    bool fails = cosAlpha >= nz || shared(c.v0) + shared(c.v1) + shared(c.v2) < minShared;
    // A cosEdge of zero or less switches the corner test off.
    if (!fails && cosEdge > 0.0f) {
      float cosines[3];
      CornerCosines(vertices[c.v0], vertices[c.v1], vertices[c.v2], cosines);
      fails = cosEdge <= cosines[0] || cosEdge <= cosines[1] || cosEdge <= cosines[2];
    }
    if (fails) ids.push_back(t);
  }
  return ids;
}

}  // namespace

std::vector<int> MarkTrianglesForCleaning(const Float3* vertices, const Int3* triangles, const Float3* faceNormals,
                                          int vertexCount, int triangleCount, float cosAlpha, float cosEdge,
                                          int minShared) {
  // Without stored face normals nothing is marked.
  if (!faceNormals) return {};
  return MarkTriangles(vertices, triangles, vertexCount, triangleCount, cosAlpha, cosEdge, minShared,
                       [&](int t) { return faceNormals[t]; });
}

std::vector<int> MarkTrianglesForCleaningByGeometry(const Float3* vertices, const Int3* triangles, int vertexCount,
                                                    int triangleCount, float cosAlpha, float cosEdge,
                                                    int minShared) {
  return MarkTriangles(vertices, triangles, vertexCount, triangleCount, cosAlpha, cosEdge, minShared, [&](int t) {
    Float3 n;
    ComputeTriangleNormal(vertices[triangles[t].v0], vertices[triangles[t].v1], vertices[triangles[t].v2], &n);
    return n;
  });
}

int FastCleanScannedMesh(ColorRGBA* colors, float cosAlpha, float cosEdge) {
  if (!gScanVertices || !gScanTriangles || gScanVertexCount < 2 || gScanTriangleCount < 1) return 0;
  const std::vector<int> ids =
      MarkTrianglesForCleaningByGeometry(gScanVertices, gScanTriangles, gScanVertexCount, gScanTriangleCount,
                                         std::max(cosAlpha, 0.0f), std::max(cosEdge, 0.0f), kScanCleanMinShared);
  int vertexCount = gScanVertexCount, triangleCount = gScanTriangleCount;
  // On failure the scan counts stay as they were and 0 is returned.
  if (!DeleteTriangles(0, gScanVertices, gScanTriangles, colors, gScanVertexCount, gScanTriangleCount, &vertexCount,
                       &triangleCount, ids.data(), static_cast<int>(ids.size())))
    return 0;
  const int removed = gScanTriangleCount - triangleCount;
  gScanVertexCount = vertexCount;
  gScanTriangleCount = triangleCount;
  return removed;
}

// ---- "Mesh Filter" -------------------------------------------------------------------------

namespace {

// Replaces the model by the poly data, in arrays of exactly its size (the model arrays may be smaller
// than the merged patches).
bool ReplaceModelWith(vtkPolyData* merged) {
  // Every new array is allocated and filled before anything of the old model is freed; any failure
  // releases them all and leaves the model as it was.
  const int points = static_cast<int>(merged->GetNumberOfPoints());
  const int triangles = PolyDataTriangleCount(merged);
  if (points < 2 || triangles < 1) return false;
  Float3* vertices = NewModelArray<Float3>(points);
  Int3* tris = NewModelArray<Int3>(triangles);
  Float3* faceNormals = NewModelArray<Float3>(triangles);
  Float3* vertexNormals = NewModelArray<Float3>(points);
  ColorRGBA* colors = PolyDataHasColors(merged) ? NewModelArray<ColorRGBA>(points) : nullptr;
  int written = 0;
  if (!vertices || !tris || !faceNormals || !vertexNormals || (PolyDataHasColors(merged) && !colors) ||
      !ConvertPolyDataToArrays(merged, vertices, tris, colors, &written)) {
    delete[] vertices;
    delete[] tris;
    delete[] faceNormals;
    delete[] vertexNormals;
    delete[] colors;
    ReportOutOfMemory(1, false);
    return false;
  }
  FreeVertexAdjacency();
  FreeTriangleNeighbours();
  DeleteModelArray(gVertices);
  DeleteModelArray(gTriangles);
  DeleteModelArray(gFaceNormals);
  DeleteModelArray(gVertexNormals);
  // Per-vertex arrays of the old numbering no longer fit.
  DeleteModelArray(gTexCoords);
  DeleteModelArray(gGeneratedTexCoords);
  DeleteModelArray(gOffsetVertices);
  if (colors) {
    DeleteModelArray(gVertexColors);
    gVertexColors = colors;
  } else if (gVertexColors) {
    DeleteModelArray(gVertexColors);
  }
  gVertices = vertices;
  gTriangles = tris;
  gFaceNormals = faceNormals;
  gVertexNormals = vertexNormals;
  gVertexCount = points;
  // The triangle count is what the conversion wrote, not the polygon count allocated for.
  gTriangleCount = written;
  gPickedVertexCount = 0;
  gPickedTriangleCount = 0;
  // Base counts are clamped to the new sizes and the picks cleared, because old indices no longer
  // apply.
  gBaseVertexCount = std::min(gBaseVertexCount, gVertexCount);
  gBaseTriangleCount = std::min(gBaseTriangleCount, gTriangleCount);
  ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
  UpdateVertexNormals();
  return true;
}

int CleanPatches(float cosAlpha, float cosEdge, int minShared) {
  vtkPolyDataNormals* first = gScanPatches[0].normals;
  vtkPolyData* firstMesh = first ? first->GetOutput() : nullptr;
  // Only the first patch's output is checked; an empty one makes the whole filter do nothing.
  if (!firstMesh || firstMesh->GetNumberOfPoints() < 1 || firstMesh->GetNumberOfPolys() < 1) return 0;
  int total = 0;
  for (int p = 0; p < gPatchCount; ++p) {
    ScanPatch& patch = gScanPatches[p];
    vtkPolyData* mesh = patch.normals ? patch.normals->GetOutput() : nullptr;
    if (!mesh) continue;
    const int points = static_cast<int>(mesh->GetNumberOfPoints());
    const int triangles = PolyDataTriangleCount(mesh);
    Float3* vertices = NewModelArray<Float3>(points);
    Int3* tris = NewModelArray<Int3>(triangles);
    if (!vertices || !tris) {
      delete[] vertices;
      delete[] tris;
      ReportOutOfMemory(1, false);
      // Patches already cleaned stay cleaned, but the model is not replaced.
      return total;
    }
    int written = 0;
    ConvertPolyDataToArrays(mesh, vertices, tris, nullptr, &written);
    // The arrays serve only for marking; the cells are deleted from a deep copy of the patch mesh.
    const std::vector<int> ids =
        MarkTrianglesForCleaningByGeometry(vertices, tris, points, written, cosAlpha, cosEdge, minShared);
    delete[] vertices;
    delete[] tris;
    // The patch's own points are what the normals filter reads.
    auto cleaned = vtkSmartPointer<vtkPolyData>::New();
    cleaned->DeepCopy(mesh);
    DeletePolyDataCells(cleaned, ids.data(), static_cast<int>(ids.size()));
    patch.polyData = cleaned;
    patch.normals->SetInputData(cleaned);
    // Point normals only and no splitting, so the filter output keeps one point per input point.
    patch.normals->ComputePointNormalsOn();
    patch.normals->ComputeCellNormalsOff();
    patch.normals->SplittingOff();
    patch.normals->Update();
    total += static_cast<int>(ids.size());
  }
  // The outputs of every patch that has a normals filter are merged to become the model.
  auto append = vtkSmartPointer<vtkAppendPolyData>::New();
  for (int p = 0; p < gPatchCount; ++p)
    if (gScanPatches[p].normals) append->AddInputData(gScanPatches[p].normals->GetOutput());
  append->Update();
  // The count is recorded only when the model was replaced, though the total is returned either
  // way.
  if (ReplaceModelWith(append->GetOutput())) gFilteredTriangleCount = total;
  return total;
}

}  // namespace

int CleanModelFast(float alphaDegrees, float edgeAngleDegrees, int minShared) {
  const float cosAlpha = CosineLimit(alphaDegrees);
  const float cosEdge = CosineLimit(edgeAngleDegrees);
  // Reset first, so a refused or failed run reports 0.
  gFilteredTriangleCount = 0;
  // The marks and the deletion's tables are made before the model changes: short of memory, the
  // command says so and the model stays.
  try {
    // Patches, whenever present, take precedence over the model arrays.
    if (gPatchCount >= 1 && gScanPatches) return CleanPatches(cosAlpha, cosEdge, minShared);
    if (!gVertices || !gTriangles || gVertexCount < 2 || gTriangleCount == 0) return 0;
    const std::vector<int> ids = MarkTrianglesForCleaning(gVertices, gTriangles, gFaceNormals, gVertexCount,
                                                          gTriangleCount, cosAlpha, cosEdge, minShared);
    DeleteModelTriangles(ids);
    gFilteredTriangleCount = static_cast<int>(ids.size());
  } catch (const std::bad_alloc& e) {
    gFilteredTriangleCount = 0;
    ReportOutOfMemory(AllocationFailureNumber(e, 1), false);
  }
  // The patch path returns from inside the try, so this line serves the model path and the memory
  // failure.
  return gFilteredTriangleCount;
}
