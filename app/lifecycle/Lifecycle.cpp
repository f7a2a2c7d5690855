#include "app/lifecycle/Lifecycle.h"

#include <cstdio>

#include "app/model/Model.h"
#include "app/model/RenderFlags.h"
#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"
#include "cnc/CncState.h"
#include "editing/DuplicateRemoval.h"
#include "formats/ImportedObjects.h"
#include "imaging/ImageTools.h"
#include "scan/ScanState.h"
#include "scan/VirtualScanner.h"

void ResetSystem(bool resetView) {
  // Each subsystem puts its own flags back.
  ResetScanState();
  ResetVirtualScannerFlags();
  ResetRenderFlags();
  // Camera (when resetView), lights, material, shader and model texture.
  ResetViewState(resetView);
  gStatusText = "Running";
  ResetModel();
  ResetImportState();
  ResetImagingState();
  ResetEditingCounts();
  ResetCncState();
  RefreshView(ViewRefresh::AllReleased);
  std::printf("System has been reseted. \n");
  RequestViewRedraw();
}

void ClearModel() {
  ClearModelArrays();
  FreeImportWorkArrays();
  ClearCncArrays();
  RefreshView(ViewRefresh::AllReleased);
  gRenderFlags.transparentMode = 0;
  // Model texture, lights and material.
  ClearViewState();
}
