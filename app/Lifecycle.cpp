#include "app/Lifecycle.h"

#include <cstdio>

#include "app/MainWindow.h"
#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "editing/DuplicateRemoval.h"
#include "formats/ImportedObjects.h"
#include "formats/ModelFiles.h"
#include "scan/ScanGrid.h"
#include "scan/ScanState.h"
#include "view/ModelBuffers.h"
#include "view/ViewCallbacks.h"

void ResetSystem(bool resetView) {
  // Flags of the scanner and the view back to a fresh start (the scanner's setup and
  // unwrapping choices, the virtual scanner, texturing, editing and CNC flags join here
  // with their subsystems).
  gScanState.convertWithoutReference = 0;
  gScanState.convertWithReference = 0;
  // The setup choice (and its collimating flag) is the user's and stays: starting a
  // scan resets through here.
  gVerticalFringes = 1;
  gSurfaceScanning = 0;
  gPointCloudRendering = 0;
  // Camera (when resetView), lights, material, shader and model texture.
  ResetViewState(resetView);
  gStatusText = "Running";
  FreeVertexAdjacency();
  FreeTriangleNeighbours();
  FreeModelArrays();
  FreeScanGridArrays();
  gVertexCount = 0;
  gTriangleCount = 0;
  gImportedObjectCount = 0;
  ReleaseAdditionalMemory();
  FreeImportWorkArrays();
  DeleteAllBuffers();
  // The patch records themselves stay for the next scan.
  gPatchCount = 0;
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
  // Model texture, blending, texture flag, lights and material.
  ClearViewState();
}
