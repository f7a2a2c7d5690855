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

// The model's colours, or grey where it has none, for count vertices.
ColorRGBA* CopyModelColors(int count) {
  ColorRGBA* colors = NewModelArray<ColorRGBA>(count);
  ExitIfAllocFailed2(colors);
  std::fill(colors, colors + count, ColorRGBA{0.6f, 0.6f, 0.6f, 1.0f});
  if (gVertexColors) {
    const long long available = std::min<long long>(count, KnownArrayCapacity(gVertexColors));
    std::copy(gVertexColors, gVertexColors + available, colors);
  }
  return colors;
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

void StopScanningKeepMesh() {
  if (!gScanVertices || !gVertices || !gTriangles || gVertexCount <= 2 || gTriangleCount <= 2 ||
      !MarkersUsable(gObjectMaps.markerMap))
    return;
  StopLiveCapture();
  gSurfaceScanning = 0;
  gRenderFlags.drawModel = 0;
  gColorsShown = 0;
  SetMenuCheck(kColorsMenuPath, false);

  const int vertexCount = gVertexCount, triangleCount = gTriangleCount, patchCount = gPatchCount;
  Float3* vertices = NewModelArray<Float3>(vertexCount);
  ExitIfAllocFailed0(vertices);
  std::copy(gVertices, gVertices + vertexCount, vertices);
  ColorRGBA* colors = CopyModelColors(vertexCount);
  Int3* triangles = NewModelArray<Int3>(triangleCount);
  ExitIfAllocFailed1(triangles);
  std::copy(gTriangles, gTriangles + triangleCount, triangles);

  // ResetSystem also drops the colours, so no separate colour reset is needed.
  ResetSystem(false);
  ReleaseScanImages();

  gVertexCount = vertexCount;
  gTriangleCount = triangleCount;
  AllocateModelArrays();
  AllocateColorArray();
  std::copy(vertices, vertices + vertexCount, gVertices);
  std::copy(colors, colors + vertexCount, gVertexColors);
  std::copy(triangles, triangles + triangleCount, gTriangles);
  gPatchCount = patchCount;
  delete[] vertices;
  delete[] colors;
  delete[] triangles;
  FinishScanModel();
}

void ConvertScanToModel() {
  const cv::Mat& markers = gObjectMaps.markerMap;
  if (!gScanVertices || !gVertices || gVertexCount <= 0 || !MarkersUsable(markers)) return;
  StopLiveCapture();

  const int copied = gVertexCount;
  Float3* vertices = NewModelArray<Float3>(copied);
  ExitIfAllocFailed0(vertices);
  std::copy(gVertices, gVertices + copied, vertices);
  ColorRGBA* colors = CopyModelColors(copied);

  const int rows = markers.rows, cols = markers.cols;
  int** grid = AllocateIntGrid(rows, cols);
  const int numbered = NumberValidPixels(grid, rows, cols, markers, gRenderStep);
  const int candidates = CountGridTriangles(markers, gRenderStep);
  Int3* triangles = NewModelArray<Int3>(candidates);
  ExitIfAllocFailed1(triangles);
  const int kept = TriangulatePixelGrid(grid, rows, cols, markers, gRenderStep, gFastFilterCosine, vertices, copied,
                                        triangles, candidates);
  FreeIntGrid(grid, rows);

  ResetSystem(false);
  ReleaseScanImages();

  // The markers may number more pixels than the last pass made points (a frozen
  // conversion): only points that exist are taken.
  gVertexCount = std::min(numbered, copied);
  gTriangleCount = kept;
  AllocateModelArrays();
  AllocateColorArray();
  std::copy(colors, colors + gVertexCount, gVertexColors);
  std::copy(vertices, vertices + gVertexCount, gVertices);
  std::copy(triangles, triangles + kept, gTriangles);
  delete[] vertices;
  delete[] colors;
  delete[] triangles;
  FinishScanModel();
}
