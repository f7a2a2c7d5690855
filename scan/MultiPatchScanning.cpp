/*
 * Runs multi-patch scanning on the model globals. StartMultiPatches allocates the patch table and
 * pauses pattern switching. After each live sequence, AfterLiveScanPatch stores the scan mesh as
 * the next patch, optionally aligns it to the previous one, and merges all patches into the model
 * arrays. RemoveLastPatch drops one patch and merges again. StopMultiPatches releases the patches
 * and rebuilds the model arrays for a single scan. gPatchCount is the shared count of filled
 * patches; the patch at that index is written before the count is raised.
 */
#include "scan/MultiPatchScanning.h"

#include <vtkCleanPolyData.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <exception>
#include <iostream>
#include <memory>

#include "app/model/Model.h"
#include "app/model/Normals.h"
#include "app/model/RenderFlags.h"
#include "app/model/ScanPatch.h"
#include "app/model/VtkConversions.h"
#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"
#include "processing/PatchRegistration.h"
#include "processing/PatchTools.h"
#include "processing/ProcessingFrame.h"
#include "scan/LiveScanning.h"
#include "scan/ScanState.h"
#include "scan/ScanTriangulation.h"

int gOptimizedAlign = 1;
// Overlap radius and iteration count for the refinement; the count is truncated to int in
// AlignLastPatch.
float gAlignRadius = 5.0f;
float gAlignIterations = 100.0f;

namespace {

// The ICP settings of the scanning module's alignment.
constexpr int kAlignLandmarks = 200;
constexpr int kAlignIterations = 200;
constexpr double kAlignMeanDistance = 1e-4;

}  // namespace

void StartMultiPatches() {
  try {
    if (gScanState.scanCloudDisplayed) StartScanTriangulation();
    // The count is reset even when allocation fails.
    if (!AllocatePatchList(kScanPatchTableSize)) ReportOutOfMemory(11, false);
    gPatchCount = 0;
    gScanState.multiPatchMode = 1;
    // Each switching run takes one sequence. Switching stays off until RunScan turns it on again.
    gOneSequencePerSwitching = true;
    SetPatternSwitching(false);
  } catch (const std::exception& e) {
    std::cout << e.what() << std::endl;
    ReportAllocFailure11(0, e.what());
  }
}

void StopMultiPatches() {
  try {
    gRenderFlags.drawModel = 0;
    DeleteModelArray(gVertexColors);
    ReleasePatchList();
    gPatchCount = 0;
    // Negative dimensions are clamped to 0, so a scan of unknown size allocates empty arrays.
    const long long n = static_cast<long long>(std::max(gScanImageWidth, 0)) * std::max(gScanImageHeight, 0);
    DeleteModelArray(gVertices);
    DeleteModelArray(gTriangles);
    DeleteModelArray(gFaceNormals);
    DeleteModelArray(gVertexNormals);
    gVertexColors = NewModelArray<ColorRGBA>(n);
    ExitIfAllocFailed2(gVertexColors);
    gColorsShown = 1;
    SetMenuCheck(kColorsMenuPath, true);
    gVertices = NewModelArray<Float3>(n);
    ExitIfAllocFailed0(gVertices);
    // Triangle and face-normal arrays hold three entries per pixel.
    gTriangles = NewModelArray<Int3>(3 * n);
    ExitIfAllocFailed1(gTriangles);
    gFaceNormals = NewModelArray<Float3>(3 * n);
    ExitIfAllocFailed0(gFaceNormals);
    gVertexNormals = NewModelArray<Float3>(n);
    ExitIfAllocFailed0(gVertexNormals);
    // The arrays hold one empty scan: nothing is counted until the next scan fills them.
    gVertexCount = 0;
    gTriangleCount = 0;
    gBaseVertexCount = 0;
    gBaseTriangleCount = 0;
    RefreshView(ViewRefresh::ModelRebuilt);
    gRenderFlags.drawModel = 1;
    gScanState.multiPatchMode = 0;
    gScanState.alignPatches = 0;
    gOneSequencePerSwitching = false;
    // Resumes pattern switching for continuous scanning.
    RunScan();
  } catch (const std::exception& e) {
    std::cout << e.what() << std::endl;
    ReportAllocFailure11(0, e.what());
  }
}

void LeaveMultiPatchMode() {
  gScanState.multiPatchMode = 0;
  gScanState.alignPatches = 0;
  gOneSequencePerSwitching = false;
}

bool AddScanPatch() {
  const int p = gPatchCount;
  // Needs a patch record for index p and a non-empty scan grid.
  if (!PatchRecordsExist(p + 1) || !gScanVertices || gScanVertexCount <= 0) return false;
  try {
    vtkSmartPointer<vtkPolyData> scan;
    // The counts are clamped to the buffers' capacities before conversion.
    const int vertices = static_cast<int>(std::min<long long>(gScanVertexCount, gScanPointCapacity));
    const int triangles = static_cast<int>(std::min<long long>(gScanTriangleCount, gScanTriangleCapacity));
    if (!ConvertArraysToPolyData(gScanVertices, gScanTriangles, gScanColors, vertices, triangles, scan) || !scan)
      return false;
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    ConfigureCleanStep(clean);
    clean->SetInputData(scan);
    clean->Update();
    auto cleaned = vtkSmartPointer<vtkPolyData>::New();
    // cleaned shares the filter's output, so it stays alive after the filter is released.
    cleaned->ShallowCopy(clean->GetOutput());
    // A scanned patch has no point set of its own: its mesh is all it has.
    gScanPatches[p].polyData = vtkSmartPointer<vtkPolyData>::New();
    SetPatchMeshInput(gScanPatches[p], cleaned);
    return true;
  } catch (const std::exception& e) {
    ReportProcessingFailure(e.what());
  }
  return false;
}

void AlignLastPatch() {
  if (gPatchCount < 2 || !PatchRecordsExist(gPatchCount)) return;
  const int n = gPatchCount - 1;
  if (gOptimizedAlign) {
    auto source = vtkSmartPointer<vtkPolyData>::New();
    // Deep copies keep ICP working on copies of the patches.
    source->DeepCopy(PatchMesh(n));
    auto target = vtkSmartPointer<vtkPolyData>::New();
    target->DeepCopy(PatchMesh(n - 1));
    vtkSmartPointer<vtkPolyData> moved =
        ComputePatchICP(kAlignLandmarks, kAlignIterations, kAlignMeanDistance, source, target, nullptr);
    // Without an ICP result the function returns, so the refinement is skipped too.
    if (!moved) return;
    SetPatchMeshInput(gScanPatches[n], moved);
  }
  // Runs whether or not ICP ran.
  RegisterLastPatch(static_cast<int>(gAlignIterations), gAlignRadius, kRegistrationCurvatureThreshold,
                    kRegistrationStopChange, kRegistrationNormalAgreement);
}

bool MergePatchesIntoModel() {
  vtkSmartPointer<vtkPolyData> mesh = AppendPatches(gPatchCount);
  // A merge with three or fewer polygons leaves the model as it was.
  if (!mesh || mesh->GetNumberOfPolys() <= 2) return false;
  const long long v = mesh->GetNumberOfPoints();
  const long long t = PolyDataTriangleCount(mesh);
  // The counts must fit the int model counters.
  if (v > 0x7fffffffLL || t > 0x7fffffffLL) return false;
  // Sized for this merge: more patches may hold more than the arrays of the last one.
  std::unique_ptr<Float3[]> vertices(NewModelArray<Float3>(v));
  std::unique_ptr<Int3[]> triangles(NewModelArray<Int3>(t));
  std::unique_ptr<ColorRGBA[]> colors(NewModelArray<ColorRGBA>(v));
  std::unique_ptr<Float3[]> faceNormals(NewModelArray<Float3>(t));
  std::unique_ptr<Float3[]> vertexNormals(NewModelArray<Float3>(v));
  ExitIfAllocFailed2(colors.get());
  ExitIfAllocFailed0(vertices.get());
  ExitIfAllocFailed1(triangles.get());
  ExitIfAllocFailed0(faceNormals.get());
  ExitIfAllocFailed0(vertexNormals.get());
  // Opaque black is the default for any point the conversion does not colour.
  std::fill(colors.get(), colors.get() + v, ColorRGBA{0, 0, 0, 1});
  int written = 0;
  // On failure the unique_ptrs free the new arrays and the old model stays.
  if (!ConvertPolyDataToArrays(mesh, vertices.get(), triangles.get(), colors.get(), &written)) return false;
  const int patchCount = gPatchCount;
  gRenderFlags.drawModel = 0;
  DeleteModelArray(gVertexColors);
  DeleteModelArray(gVertices);
  DeleteModelArray(gTriangles);
  DeleteModelArray(gFaceNormals);
  DeleteModelArray(gVertexNormals);
  gVertexCount = static_cast<int>(v);
  // The triangle count is what the conversion wrote, not the count taken from the mesh.
  gTriangleCount = written;
  gVertices = vertices.release();
  gTriangles = triangles.release();
  gVertexColors = colors.release();
  gFaceNormals = faceNormals.release();
  gVertexNormals = vertexNormals.release();
  gBaseVertexCount = gVertexCount;
  gBaseTriangleCount = gTriangleCount;
  UpdateModelBoundingBox();
  ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
  UpdateVertexNormals();
  RefreshView(ViewRefresh::ModelRebuilt);
  RefreshView(ViewRefresh::ColorsRebuilt, gVertexCount);
  // The count saved before the swap is written back after the refreshes.
  gPatchCount = patchCount;
  gRenderFlags.drawModel = 1;
  RequestViewRedraw();
  return true;
}

void RemoveLastPatch() {
  if (gPatchCount <= 0) return;
  gPatchCount -= 1;
  // With patches left, the model is rebuilt from them.
  if (gPatchCount > 0) {
    MergePatchesIntoModel();
    return;
  }
  // No patch left: the merge would show the removed patch again.
  gVertexCount = 0;
  gTriangleCount = 0;
  gBaseVertexCount = 0;
  gBaseTriangleCount = 0;
  RefreshView(ViewRefresh::Model);
  RequestViewRedraw();
}

void RunScan() { SetPatternSwitching(true); }

void AfterLiveScanPatch() {
  // Scans with 10 or fewer triangles are not stored as patches.
  if (!gScanState.multiPatchMode || gScanTriangleCount <= 10) return;
  // The limit is the smaller of the allocated capacity and the 100-entry table.
  if (gPatchCount >= std::min(gPatchCapacity, kScanPatchTableSize)) {
    ShowMessageBox(kTooManyPatchesText, "Warning", MessageIcon::Warning);
    return;
  }
  if (!AddScanPatch()) return;
  // The count rises only after the patch is stored.
  gPatchCount += 1;
  if (gScanState.alignPatches && gPatchCount > 1) AlignLastPatch();
  MergePatchesIntoModel();
}
