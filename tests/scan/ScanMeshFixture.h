// A 4 x 5 scan of the plane z = 0, converted and copied into the model, for the live
// mesh and the scan commands.
#pragma once

#include <gtest/gtest.h>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/Model.h"
#include "scan/PhaseMaps.h"
#include "scan/ScanGrid.h"
#include "scan/ScanState.h"
#include "tests/scan/ScanStateKept.h"
#include "tests/scan/ScanTestMaps.h"

class ScanMeshTest : public testing::Test {
 protected:
  // A 4 x 5 scan of the plane z = 0 with unit spacing, every pixel marked and converted.
  void SetUp() override {
    gScanImageWidth = 5;
    gScanImageHeight = 4;
    ASSERT_EQ(AllocateScanGrid(), 1);
    gObjectMaps = MakePhaseSet(4, 5, {});
    gObjectMaps.markerMap.setTo(kUnwrappedMarker);
    gRenderStep = 1;
    gScanVertexCount = NumberValidPixels(gScanIndexGrid, 4, 5, gObjectMaps.markerMap, 1);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 5; ++c) {
        gScanVertices[r * 5 + c] = Float3{float(c), float(r), 0};
        gScanColors[r * 5 + c] = ColorRGBA{0.5f, 0.25f, float(c) / 5, 1};
      }
    CopyScanColorsToModel();
    CopyScanPointsToModel();
  }
  void TearDown() override {
    ResetSystem(true);
    ReleaseScanPhaseMaps();
    gScanState = ScanState();
    gSurfaceScanning = 0;
    gPatchCount = 0;
    gScanImageWidth = gScanImageHeight = 40000;
    gFailAllocationAfter = -1;
  }
  ScanStateKept scan_;
};
