// The two ways a scan becomes an ordinary model: the live mesh kept when scanning stops,
// and a fresh filtered triangulation when the module closes without patches.
#include "scan/ScanCommands.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include <opencv2/core.hpp>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/Normals.h"
#include "app/model/RenderFlags.h"
#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"
#include "formats/ModelFiles.h"
#include "scan/CameraCapture.h"
#include "scan/PhaseMaps.h"
#include "scan/PhaseTo3D.h"
#include "scan/ScanGrid.h"
#include "scan/ScanModule.h"
#include "scan/ScanState.h"
#include "scan/ScanTriangulation.h"

namespace {

// The last size mismatch told to the user, so that a conversion running on every idle
// pass says it once rather than every pass.
struct ToldMismatch {
  int objectRows = -1, objectCols = -1, referenceRows = -1, referenceCols = -1;
};
ToldMismatch gToldMismatch;

// Stops the real-time controls and the camera. A running capture pass finishes by the
// join inside StopCapture, so the GUI thread waits for that pass only, never a fixed time;
// the capture is also stopped when the camera panel is gone.
void StopLiveCapture() {
  try {
    ResetRealTimeControls();
    CloseCameraModule();
    StopCapture();
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
  }
}

// The arrays of the model a scan becomes. They are all made before the scan is stopped and the old
// model goes: short of memory, the command is refused and the scan goes on as it was.
struct ScanModelArrays {
  Float3* vertices = nullptr;
  ColorRGBA* colors = nullptr;
  Int3* triangles = nullptr;
  Float3* faceNormals = nullptr;
  Float3* vertexNormals = nullptr;
  void Free() {
    DeleteModelArray(vertices);
    DeleteModelArray(colors);
    DeleteModelArray(triangles);
    DeleteModelArray(faceNormals);
    DeleteModelArray(vertexNormals);
  }
};

// Room for vertexCount points and triangleCount triangles; false after telling which array could not
// be made (none is left). fatal: the report ends the program (the scanner's window is going, so the
// scan cannot go on).
bool MakeScanModelArrays(int vertexCount, int triangleCount, bool fatal, ScanModelArrays* a) {
  int failed = -1;
  if (!(a->vertices = NewModelArray<Float3>(vertexCount)))
    failed = 0;
  else if (!(a->colors = NewModelArray<ColorRGBA>(vertexCount)))
    failed = 2;
  else if (!(a->triangles = NewModelArray<Int3>(triangleCount)))
    failed = 1;
  else if (!(a->faceNormals = NewModelArray<Float3>(triangleCount)) ||
           !(a->vertexNormals = NewModelArray<Float3>(vertexCount)))
    failed = 0;
  if (failed < 0) return true;
  a->Free();
  ReportOutOfMemory(failed, fatal);
  return false;
}

// The model's positions, and its colours or grey where it has none, for count vertices.
void CopyModelPointsInto(int count, ScanModelArrays* a) {
  std::copy(gVertices, gVertices + count, a->vertices);
  std::fill(a->colors, a->colors + count, ColorRGBA{0.6f, 0.6f, 0.6f, 1.0f});
  if (gVertexColors) {
    const long long available = std::min<long long>(count, KnownArrayCapacity(gVertexColors));
    std::copy(gVertexColors, gVertexColors + available, a->colors);
  }
}

// The made arrays become the model's (after ResetSystem, which left none).
void InstallScanModel(ScanModelArrays* a, int vertexCount, int triangleCount) {
  gVertices = a->vertices;
  gVertexColors = a->colors;
  gTriangles = a->triangles;
  gFaceNormals = a->faceNormals;
  gVertexNormals = a->vertexNormals;
  *a = ScanModelArrays();
  gVertexCount = vertexCount;
  gTriangleCount = triangleCount;
  gBaseVertexCount = vertexCount;
  gBaseTriangleCount = triangleCount;
}

void ReleaseScanImages() {
  ReleaseReferenceImages();
  ReleaseScanPhaseMaps();
}

// The model after a scan: box, normals, buffers, colours, title, and the common step.
void FinishScanModel() {
  if (gVertexCount > 0) {
    ComputeBoundingBox(gVertices, &gBoundingBoxMax, &gBoundingBoxMin, gVertexCount);
    UpdateBoundingBoxCenterAndSize();
  }
  ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
  UpdateVertexNormals();
  RefreshView(ViewRefresh::ModelRebuilt);
  EnableVertexColors(gVertexCount);
  SetWindowTitle(" - Untitled.stl");
  PrepareNewModel(false);
  gRenderFlags.drawModel = 1;
}

}  // namespace

int ScanPhaseToPointsWithReference(Float3* points, ColorRGBA* colors, float P, float D, float Do, float L, float W,
                                   float H, float X, float Y, float Z, int step, bool removeReference) {
  const int made = PhaseToPointsWithReference(points, colors, P, D, Do, L, W, H, X, Y, Z, step, removeReference);
  const cv::Mat& object = gObjectMaps.phase;
  const cv::Mat& reference = gReferenceMaps.phase;
  if (made != kReferenceSizeMismatch) {
    // A conversion that ran (sizes equal) lets the next mismatch be told again.
    if (!object.empty() && !reference.empty() && points && colors) gToldMismatch = ToldMismatch();
    return made;
  }
  const ToldMismatch now{object.rows, object.cols, reference.rows, reference.cols};
  if (now.objectRows != gToldMismatch.objectRows || now.objectCols != gToldMismatch.objectCols ||
      now.referenceRows != gToldMismatch.referenceRows || now.referenceCols != gToldMismatch.referenceCols) {
    gToldMismatch = now;
    ShowMessageBox(kReferenceSizeMismatchText, "Error", MessageIcon::Error);
  }
  return 0;
}

void StopScanningKeepMesh(bool closing) {
  if (!gScanVertices || !gVertices || !gTriangles || gVertexCount <= 2 || gTriangleCount <= 2 ||
      !MarkersUsable(gObjectMaps.markerMap))
    return;
  const int vertexCount = gVertexCount, triangleCount = gTriangleCount, patchCount = gPatchCount;
  ScanModelArrays made;
  if (!MakeScanModelArrays(vertexCount, triangleCount, closing, &made)) return;
  StopLiveCapture();
  gSurfaceScanning = 0;
  gRenderFlags.drawModel = 0;
  gColorsShown = 0;
  SetMenuCheck(kColorsMenuPath, false);
  CopyModelPointsInto(vertexCount, &made);
  std::copy(gTriangles, gTriangles + triangleCount, made.triangles);

  // ResetSystem also drops the colours, so no separate colour reset is needed.
  ResetSystem(false);
  ReleaseScanImages();
  InstallScanModel(&made, vertexCount, triangleCount);
  gPatchCount = patchCount;
  FinishScanModel();
}

void ConvertScanToModel() {
  const cv::Mat& markers = gObjectMaps.markerMap;
  if (!gScanVertices || !gVertices || gVertexCount <= 0 || !MarkersUsable(markers)) return;
  const int copied = gVertexCount;
  const int candidates = CountGridTriangles(markers, gRenderStep);
  // Room for every point and every candidate triangle: the model keeps the arrays, which hold at
  // least its counts.
  ScanModelArrays made;
  if (!MakeScanModelArrays(copied, candidates, true, &made)) return;
  StopLiveCapture();
  CopyModelPointsInto(copied, &made);

  const int rows = markers.rows, cols = markers.cols;
  int** grid = AllocateIntGrid(rows, cols);
  const int numbered = NumberValidPixels(grid, rows, cols, markers, gRenderStep);
  const int kept = TriangulatePixelGrid(grid, rows, cols, markers, gRenderStep, gFastFilterCosine, made.vertices,
                                        copied, made.triangles, candidates);
  FreeIntGrid(grid, rows);

  ResetSystem(false);
  ReleaseScanImages();

  // The markers may number more pixels than the last pass made points (a frozen
  // conversion): only points that exist are taken.
  InstallScanModel(&made, std::min(numbered, copied), kept);
  FinishScanModel();
}
