#include "app/Lifecycle.h"

#include <cstdio>

#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "formats/ModelFiles.h"
#include "scan/ScanGrid.h"
#include "view/ModelBuffers.h"
#include "view/ViewCallbacks.h"

void ResetSystem(bool resetView) {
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
  std::printf("System has been reseted. \n");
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
  ClearViewState();
}
