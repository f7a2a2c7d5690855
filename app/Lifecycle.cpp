#include "app/Lifecycle.h"

#include <cstdio>

#include "app/MainWindow.h"
#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "editing/DuplicateRemoval.h"
#include "formats/ModelFiles.h"
#include "scan/ScanGrid.h"
#include "scan/ScanState.h"
#include "view/ModelBuffers.h"
#include "view/RenderFlags.h"
#include "view/ViewCallbacks.h"

namespace {

// The view's drawing switches that a fresh start has; the silhouette and triangle-id
// switches follow their menu marks and stay.
void ResetRenderFlags() {
  gRenderFlags.drawModel = 0;
  gRenderFlags.transparentMode = 0;
  gRenderFlags.showOffsetSurface = 0;
  gRenderFlags.showBoundingBox = 0;
  gRenderFlags.showVertexNormals = 0;
  gRenderFlags.showFaceNormals = 0;
  gRenderFlags.showMeshEdges = 0;
  gRenderFlags.cullBackFaces = 0;
  gRenderFlags.showInfo = 0;
  gRenderFlags.showBorderEdges = 0;
  gRenderFlags.flatShading = 1;
  gRenderFlags.removingDuplicates = 0;
  gBorderEdgesReady = 0;
}

}  // namespace

void ResetSystem(bool resetView) {
  // Flags of the scanner and the view back to a fresh start (the scanner's setup and
  // unwrapping choices, the virtual scanner, texturing, editing and CNC flags join here
  // with their subsystems).
  gScanState.convertWithoutReference = 0;
  gScanState.convertWithReference = 0;
  gSurfaceScanning = 0;
  gPointCloudRendering = 0;
  ResetRenderFlags();
  // Camera (when resetView), lights, material, shader and model texture.
  ResetViewState(resetView);
  gStatusText = "Running";
  FreeVertexAdjacency();
  FreeTriangleNeighbours();
  FreeModelArrays();
  FreeScanGridArrays();
  gVertexCount = 0;
  gTriangleCount = 0;
  ReleaseAdditionalMemory();
  FreeImportWorkArrays();
  DeleteAllBuffers();
  DeleteModelArray(gBorderEdgeLines);
  DeleteModelArray(gVertexColors);
  gColorsShown = 0;
  SetMenuCheck(kColorsMenuPath, false);
  DeleteModelArray(gTexCoords);
  gRemovedVertexCount = 0;
  gRemovedTriangleCount = 0;
  std::printf("System has been reseted. \n");
  RequestViewRedraw();
}

void ClearModel() {
  FreeVertexAdjacency();
  FreeTriangleNeighbours();
  FreeModelArrays();
  gVertexCount = 0;
  gTriangleCount = 0;
  ReleaseAdditionalMemory();
  FreeImportWorkArrays();
  DeleteAllBuffers();
  DeleteModelArray(gTexCoords);
  gRenderFlags.transparentMode = 0;
  // Model texture, texture flag, lights and material.
  ClearViewState();
}
