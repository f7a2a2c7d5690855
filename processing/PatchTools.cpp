/*
 * Keeps the global patch list and the displayed model in step. Every function reaches patches
 * through the guarded accessors (PatchRecordsExist, PatchMesh, PatchPoints and the counts), which
 * check indices against gScanPatches and gPatchCapacity. Each patch holds a point set and a mesh
 * that is the output of its normals filter, so code that moves or retriangulates points must reset
 * or update that filter through SetPatchMeshInput. Results reach the model in two ways: in place
 * by MergePatchPointsIntoModel, or by a rebuild from the appended meshes in
 * RebuildModelFromPatchMeshes. Paths that replace the model save gPatchCount before the reset or
 * rebuild and restore it afterwards, so the patch list survives.
 */
#include "processing/PatchTools.h"

#include <vtkAppendFilter.h>
#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCurvatures.h>
#include <vtkIdList.h>
#include <vtkPointLocator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkUnstructuredGrid.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/Normals.h"
#include "app/model/ObjectColors.h"
#include "app/model/RenderFlags.h"
#include "app/model/ScanPatch.h"
#include "app/model/VtkConversions.h"
#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"
#include "formats/ImportedObjects.h"
#include "formats/ModelFiles.h"
#include "processing/ProcessingFrame.h"
#include "processing/Reconstruction.h"
#include "scan/ScanState.h"

namespace {

// Grey given to every point when no colours are supplied, and to the fresh arrays of a point-cloud
// model whose size changed.
constexpr ColorRGBA kCloudGrey{0.6f, 0.6f, 0.6f, 1.0f};

}  // namespace

// count is the number of leading records required, so callers check a single index by passing
// index + 1. For example, index 4 needs 5 <= gPatchCapacity. A count of 0 passes whenever the
// array exists.
bool PatchRecordsExist(int count) { return gScanPatches && count >= 0 && count <= gPatchCapacity; }

vtkPolyData* PatchMesh(int index) {
  // index -1 becomes count 0, which PatchRecordsExist accepts, so negative indices are rejected
  // separately. A record with no normals filter yet also yields null.
  if (!PatchRecordsExist(index + 1) || index < 0 || !gScanPatches[index].normals) return nullptr;
  return gScanPatches[index].normals->GetOutput();
}

vtkPolyData* PatchPoints(int index) {
  if (!PatchRecordsExist(index + 1) || index < 0) return nullptr;
  return gScanPatches[index].polyData;
}

long long PatchPointCount(int index) {
  vtkPolyData* p = PatchPoints(index);
  return p ? p->GetNumberOfPoints() : 0;
}

long long PatchMeshPolygonCount(int index) {
  vtkPolyData* m = PatchMesh(index);
  return m ? m->GetNumberOfPolys() : 0;
}

vtkSmartPointer<vtkPolyData> AppendPatches(int patchCount) {
  // A patchCount of 0 or less still appends patch 0, so at least one record must exist.
  const int count = std::max(patchCount, 1);
  if (!PatchRecordsExist(count)) return nullptr;
  try {
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    for (int i = 0; i < count; ++i) append->AddInputData(PatchMesh(i));
    append->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    // The shallow copy keeps the merged data alive after the append filter is released on return.
    out->ShallowCopy(append->GetOutput());
    return out;
  } catch (const std::exception& e) {
    ReportProcessingFailure(e.what());
  }
  return nullptr;
}

void SetPatchMeshInput(ScanPatch& patch, vtkPolyData* input) {
  // A fresh filter replaces the old one, so the mesh follows the new input. It is updated at once
  // so that PatchMesh callers get a ready output.
  patch.normals = vtkSmartPointer<vtkPolyDataNormals>::New();
  patch.normals->SetInputData(input);
  patch.normals->ComputePointNormalsOn();
  patch.normals->ComputeCellNormalsOff();
  patch.normals->SplittingOff();
  patch.normals->Update();
}

// ---- list upkeep -------------------------------------------------------------------------------

void SwapPatchRecords(ScanPatch& a, ScanPatch& b) {
  // Only the smart pointers are exchanged; no geometry is copied.
  std::swap(a.polyData, b.polyData);
  std::swap(a.normals, b.normals);
  std::swap(a.curvatures1, b.curvatures1);
  std::swap(a.curvatures2, b.curvatures2);
  std::swap(a.transform, b.transform);
}

void DropSmallPatches() {
  if (gPatchCount <= 0 || !PatchRecordsExist(gPatchCount)) return;
  int kept = 0;
  for (int i = 0; i < gPatchCount; ++i) {
    // Small patches are skipped and kept ones swap forward, so dropped records end up past the new
    // count without being freed. Example: point counts 50, 5, 30 swap records 1 and 2, and kept
    // becomes 2.
    if (PatchPointCount(i) <= 10) continue;
    if (i != kept) SwapPatchRecords(gScanPatches[kept], gScanPatches[i]);
    ++kept;
  }
  gPatchCount = kept;
}

int RemovePatch(int index) {
  // Adjacent swaps carry the removed record to the last slot. With 4 patches and index 1, the
  // order becomes 0, 2, 3, 1. The count itself is left for the caller.
  if (gPatchCount <= 0) return 0;
  if (PatchRecordsExist(gPatchCount) && index >= 0)
    for (int k = index; k + 1 < gPatchCount; ++k) SwapPatchRecords(gScanPatches[k], gScanPatches[k + 1]);
  return gPatchCount - 1;
}

// ---- colours -----------------------------------------------------------------------------------

ColorRGBA PatchColor(int index) { return ObjectColor(index); }

void ColorModelByPatch() {
  if (!gVertexColors || gPatchCount <= 1 || !PatchRecordsExist(gPatchCount)) return;
  long long at = 0;
  // Assumes the model's vertices are laid out patch by patch, in the order
  // MergePatchPointsIntoModel appends them. Both loops stop at gVertexCount, so a shorter model is
  // coloured only partly.
  for (int j = 0; j < gPatchCount && at < gVertexCount; ++j) {
    const ColorRGBA c = PatchColor(j);
    const long long n = PatchPointCount(j);
    // Alpha is forced to 1 whatever the palette entry holds.
    for (long long k = 0; k < n && at < gVertexCount; ++k) gVertexColors[at++] = ColorRGBA{c.r, c.g, c.b, 1.0f};
  }
}

void ColorPatchesRandomly() {
  if (gPatchCount <= 0 || !PatchRecordsExist(gPatchCount)) return;
  // Temporary object records carry only per-patch vertex counts into ApplyObjectColors. Existing
  // records are freed first, and the temporary ones are freed afterwards.
  FreeImportedObjects();
  ImportedObject* records = NewImportedObjects(gPatchCount);
  if (!records) return;
  for (int i = 0; i < gPatchCount; ++i) {
    vtkPolyData* mesh = PatchMesh(i);
    const long long meshPoints = mesh ? mesh->GetNumberOfPoints() : 0;
    // The mesh's point count is used when the mesh has points; otherwise the point set's count.
    records[i].vertexCount = static_cast<int>(meshPoints > 0 ? meshPoints : PatchPointCount(i));
  }
  ApplyObjectColors(false, gPatchCount);
  FreeImportedObjects();
}

bool ApplyRandomMaterialsToModel() {
  // The model counts still equal the counts recorded as its base, so nothing was appended or
  // removed since.
  const bool unchanged = gTriangleCount == gBaseTriangleCount && gVertexCount == gBaseVertexCount;
  if (gImportedObjectCount > 1 && unchanged && gImportedObjects) {
    for (int i = 0; i < gImportedObjectRecordCount; ++i) {
      gImportedObjects[i].red = gImportedObjects[i].green = gImportedObjects[i].blue = -1.0f;
      gImportedObjects[i].alpha = 1.0f;
    }
    ApplyObjectColors(false, gImportedObjectCount);
    return true;
  }
  if (gPatchCount > 1 && unchanged) {
    ColorPatchesRandomly();
    // Clearing the object count makes later calls skip the object branch and colour the patches
    // again.
    gImportedObjectCount = 0;
    return true;
  }
  return false;
}

// ---- model from patches ------------------------------------------------------------------------

bool InstallPatchCloudModel(const Float3* points, const ColorRGBA* colors, int count, bool resetView) {
  if (!points || count <= 0) return false;
  // Both arrays are built before anything is reset, so running out of memory leaves the model
  // untouched. The unique_ptrs free them on early return.
  std::unique_ptr<Float3[]> vertices(NewModelArray<Float3>(count));
  std::unique_ptr<ColorRGBA[]> vertexColors(NewModelArray<ColorRGBA>(count));
  if (!vertices || !vertexColors) {
    ReportOutOfMemory(vertices ? 2 : 0, false);
    return false;
  }
  std::copy(points, points + count, vertices.get());
  if (colors)
    std::copy(colors, colors + count, vertexColors.get());
  else
    std::fill(vertexColors.get(), vertexColors.get() + count, kCloudGrey);
  // ResetSystem may change gPatchCount, so it is saved here and restored after. Model drawing
  // stays off while the globals are swapped.
  const int patchCount = gPatchCount;
  gRenderFlags.drawModel = 0;
  ResetSystem(resetView);
  gPatchCount = patchCount;
  gVertexCount = count;
  gTriangleCount = 0;
  gBaseTriangleCount = 0;
  // Ownership passes to the model globals only after the reset has cleared the old model.
  gVertices = vertices.release();
  gVertexColors = vertexColors.release();
  // Base counts equal the current ones, which ApplyRandomMaterialsToModel reads as an unchanged
  // model.
  gBaseVertexCount = gVertexCount;
  UpdateModelBoundingBox();
  SetViewToggle(kToggleShading, false);
  SetViewToggle(kTogglePoints, true);
  RefreshView(ViewRefresh::ModelRebuilt);
  RefreshView(ViewRefresh::ColorsRebuilt, gVertexCount);
  gColorsShown = 1;
  SetMenuCheck(kColorsMenuPath, true);
  gPointCloudRendering = 1;
  gScanState.renderingOn = 0;
  gScanState.convertWithReference = 0;
  gScanState.convertWithoutReference = 0;
  gPointCloudLoaded = 1;
  gRenderFlags.drawModel = 1;
  RequestViewRedraw();
  return true;
}

bool RebuildModelFromPatchMeshes(vtkPolyData* merged, bool resetView, bool pointsToggleOff) {
  if (!HasSurface(merged, 2, 1)) return false;
  const int patchCount = gPatchCount;
  RebuildOptions options;
  options.colors = RebuildColors::FromResult;
  options.resetView = resetView;
  options.pointsToggleOff = pointsToggleOff;
  // gPatchCount is restored whether or not the rebuild succeeded.
  const bool rebuilt = ReplaceModelByRebuild(merged, options);
  gPatchCount = patchCount;
  if (rebuilt) gRenderFlags.drawModel = 1;
  return rebuilt;
}

// ---- transforms ----------------------------------------------------------------------------------

int TransformAllPatches(double x, double y, double z, bool rotate, double angle) {
  if (gPatchCount <= 0 || !PatchRecordsExist(gPatchCount)) return 0;
  try {
    for (int i = 0; i < gPatchCount; ++i) {
      ScanPatch& patch = gScanPatches[i];
      // Patches with at most one point are neither moved nor counted.
      if (PatchPointCount(i) <= 1) continue;
      // Each patch gets its own transform, all built from the same parameters.
      auto transform = vtkSmartPointer<vtkTransform>::New();
      if (rotate)
        transform->RotateWXYZ(angle, x, y, z);
      else
        transform->Translate(x, y, z);
      transform->Update();
      auto move = [&](vtkPolyData* data) {
        auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
        filter->SetInputData(data);
        filter->SetTransform(transform);
        filter->Update();
        auto moved = vtkSmartPointer<vtkPoints>::New();
        // Deep copy, so the moved points outlive the filter released at the end of the lambda.
        moved->DeepCopy(filter->GetOutput()->GetPoints());
        data->SetPoints(moved);
      };
      // The mesh input is read before the point set moves, because SetPatchMeshInput below
      // replaces the filter.
      vtkPolyData* meshInput = vtkPolyData::SafeDownCast(patch.normals->GetInput());
      const bool meshHasPolygons = PatchMeshPolygonCount(i) > 0;
      move(patch.polyData);
      if (!meshHasPolygons) continue;
      // When the point set itself carries the polygons, the filter is rebuilt on the moved points.
      // When the mesh is a separate poly data, it gets the same transform. When both are the same
      // object, it is not moved twice.
      if (patch.polyData->GetNumberOfPolys() > 0) {
        SetPatchMeshInput(patch, patch.polyData);
      } else if (meshInput && meshInput != patch.polyData.GetPointer()) {
        // Mesh patches whose point set has no cells: the mesh moves with the points.
        move(meshInput);
        // Marked modified so the normals filter re-executes on Update.
        meshInput->Modified();
        patch.normals->Update();
      }
    }
  } catch (const std::exception& e) {
    ReportProcessingFailure(e.what());
    return 0;
  }
  // Runs once, after all patches have moved; the result is not reflected in the return value.
  MergePatchPointsIntoModel();
  return 0;
}

bool MergePatchPointsIntoModel() {
  if (gPatchCount <= 0 || !PatchRecordsExist(gPatchCount)) return false;
  auto append = vtkSmartPointer<vtkAppendFilter>::New();
  bool any = false;
  // Only patches with more than two points contribute, in list order. This gives the per-patch
  // runs that ColorModelByPatch relies on.
  for (int i = 0; i < gPatchCount; ++i)
    if (PatchPointCount(i) > 2) {
      append->AddInputData(PatchPoints(i));
      any = true;
    }
  if (!any) return false;
  append->Update();
  const long long n = append->GetOutput()->GetNumberOfPoints();
  if (n < 3) return false;
  // A mesh model with an equal count keeps its triangles and only has its positions overwritten
  // below. A differing count would leave triangle indices invalid.
  if (gTriangleCount > 0 && n != gVertexCount) {
    // The model's triangles index its own vertices: rebuild it from the moved meshes.
    return RebuildModelFromPatchMeshes(AppendPatches(gPatchCount), false, false);
  }
  // A point-cloud model with no vertex array or a different count gets new grey arrays. Normals
  // and triangles are dropped.
  if (!gVertices || n != gVertexCount) {
    std::unique_ptr<Float3[]> vertices(NewModelArray<Float3>(n));
    std::unique_ptr<ColorRGBA[]> colors(NewModelArray<ColorRGBA>(n));
    if (!vertices || !colors) {
      ReportOutOfMemory(vertices ? 2 : 0, false);
      return false;
    }
    std::fill(colors.get(), colors.get() + n, kCloudGrey);
    DeleteModelArray(gVertices);
    DeleteModelArray(gVertexColors);
    DeleteModelArray(gVertexNormals);
    DeleteModelArray(gFaceNormals);
    DeleteModelArray(gTriangles);
    gTriangleCount = 0;
    gVertices = vertices.release();
    gVertexColors = colors.release();
    gVertexCount = static_cast<int>(n);
    // The base count is clamped so it never exceeds the new vertex count.
    if (gBaseVertexCount > gVertexCount) gBaseVertexCount = gVertexCount;
    gBaseTriangleCount = 0;
    RefreshView(ViewRefresh::ModelRebuilt);
  }
  CopyAppendFilterOutputToModel(append);
  UpdateModelBoundingBox();
  RefreshView(ViewRefresh::Positions, gVertexCount);
  if (gVertexColors) RefreshView(ViewRefresh::Colors, gVertexCount);
  RequestViewRedraw();
  return true;
}

// ---- batch 2D triangulation --------------------------------------------------------------------

bool TriangulatePatches2D(int method, float alpha, float tolerance, float p3, float p4, int p5, int p6, int p7) {
  if (gPatchCount <= 0 || !PatchRecordsExist(gPatchCount) || !PatchPoints(0)->GetPoints()) return false;
  try {
    for (int i = 0; i < gPatchCount; ++i) {
      ScanPatch& patch = gScanPatches[i];
      // The cloud is moved into the patch's own frame by the inverse of its transform,
      // reconstructed there, then placed back with the forward transform.
      auto inverse = vtkSmartPointer<vtkTransform>::New();
      inverse->SetMatrix(patch.transform->GetMatrix());
      inverse->Inverse();
      inverse->Update();
      auto toOwnFrame = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
      toOwnFrame->SetInputData(patch.polyData);
      toOwnFrame->SetTransform(inverse);
      toOwnFrame->Update();
      auto own = vtkSmartPointer<vtkPolyData>::New();
      own->ShallowCopy(toOwnFrame->GetOutput());
      auto mesh = vtkSmartPointer<vtkPolyData>::New();
      if (own->GetNumberOfPoints() < 3 ||
          !RunReconstructionPipeline(method, alpha, tolerance, p3, p4, p5, p6, p7, own, &mesh) || !mesh) {
        // Patches that fail or have fewer than three points get an empty mesh, so their old mesh
        // does not enter the merged model.
        SetPatchMeshInput(patch, vtkSmartPointer<vtkPolyData>::New());
        continue;
      }
      auto toModel = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
      toModel->SetInputData(mesh);
      toModel->SetTransform(patch.transform);
      toModel->Update();
      auto placed = vtkSmartPointer<vtkPolyData>::New();
      placed->ShallowCopy(toModel->GetOutput());
      SetPatchMeshInput(patch, placed);
    }
  } catch (const std::exception& e) {
    ReportProcessingFailure(e.what());
    return false;
  }
  // Unlike the merge path, this rebuild passes pointsToggleOff as true.
  return RebuildModelFromPatchMeshes(AppendPatches(gPatchCount), false, true);
}

// ---- smoothing of patch clouds -----------------------------------------------------------------

bool SmoothPatchPoints(double closestPoints, double weight, vtkPolyData* points) {
  const vtkIdType n = points ? points->GetNumberOfPoints() : 0;
  // A null or empty point set counts as success.
  if (n <= 0) return true;
  std::unique_ptr<Float3[]> p(NewModelArray<Float3>(n));
  std::unique_ptr<Float3[]> a(NewModelArray<Float3>(n));
  if (!p || !a) {
    ShowMessageBox(kOutOfMemoryText, "Memory Allocation Error - #1", MessageIcon::Error);
    return false;
  }
  ConvertVtkPointsToArray(points->GetPoints(), p.get());
  auto locator = vtkSmartPointer<vtkPointLocator>::New();
  locator->SetDataSet(points);
  locator->BuildLocator();
  auto ids = vtkSmartPointer<vtkIdList>::New();
  // closestPoints is truncated. At 0 or below, every average equals the point itself and nothing
  // moves.
  const int wanted = static_cast<int>(closestPoints);
  for (vtkIdType i = 0; i < n; ++i) {
    a[i] = p[i];
    if (wanted <= 0) continue;
    const double x[3] = {p[i].x, p[i].y, p[i].z};
    // The locator is built on the same points, so the query point is among its own neighbours.
    // Example: neighbours at x = 0, 1, 2 give an average of 1, and weight 0.5 moves x from 0 to
    // 0.5.
    locator->FindClosestNPoints(wanted, x, ids);
    const vtkIdType found = ids->GetNumberOfIds();
    if (found <= 0) continue;
    double sum[3] = {0, 0, 0};
    for (vtkIdType k = 0; k < found; ++k) {
      const Float3& q = p[ids->GetId(k)];
      sum[0] += q.x;
      sum[1] += q.y;
      sum[2] += q.z;
    }
    a[i] = Float3{static_cast<float>(sum[0] / found), static_cast<float>(sum[1] / found),
                  static_cast<float>(sum[2] / found)};
  }
  // All averages are taken from the old positions before any point moves. Weight 1 lands each
  // point on its average; weight 0 or below changes nothing.
  if (weight > 0.0)
    for (vtkIdType i = 0; i < n; ++i) {
      p[i].x += static_cast<float>(weight * (a[i].x - p[i].x));
      p[i].y += static_cast<float>(weight * (a[i].y - p[i].y));
      p[i].z += static_cast<float>(weight * (a[i].z - p[i].z));
    }
  SetPolyDataPointsFromArray(p.get(), static_cast<int>(n), points);
  // Marked modified so filters fed by this point set recompute.
  points->Modified();
  return true;
}

bool SmoothPatchClouds(int iterations, double closestPoints, double weight) {
  // Refused for a model with triangles, which is only a point-cloud operation.
  if (gPatchCount <= 0 || !PatchRecordsExist(gPatchCount) || gTriangles || gTriangleCount > 0) return false;
  auto append = vtkSmartPointer<vtkAppendFilter>::New();
  try {
    bool any = false;
    for (int i = 0; i < gPatchCount; ++i) {
      if (PatchPointCount(i) <= 2) continue;
      for (int pass = 0; pass < iterations; ++pass)
        if (!SmoothPatchPoints(closestPoints, weight, PatchPoints(i))) break;
      append->AddInputData(PatchPoints(i));
      any = true;
    }
    if (!any) return false;
    append->Update();
  } catch (const std::exception& e) {
    ReportProcessingFailure(e.what());
    return false;
  }
  // This append only checks the point count; MergePatchPointsIntoModel builds its own append from
  // the smoothed point sets.
  if (append->GetOutput()->GetNumberOfPoints() < 3) return false;
  return MergePatchPointsIntoModel();
}
