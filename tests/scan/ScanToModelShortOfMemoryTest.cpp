// The scan becoming the model ("OFF Scanning" with its live mesh, closing the module with its points)
// on a large live scan with little memory left: the command tells that memory ran out and the scan
// goes on as it was. Before, the program ended with the out-of-memory report.
#include <gtest/gtest.h>

#include "app/model/Model.h"
#include "app/model/ParallelThreads.h"
#include "scan/ScanCommands.h"
#include "scan/ScanGrid.h"
#include "scan/ScanTriangulation.h"
#include "tests/scan/LargeScan.h"
#include "tests/support/LittleMemory.h"
#include "tests/support/UiRecorder.h"

TEST(ScanToModelShortOfMemoryDeathTest, TheCommandIsRefusedAndTheScanGoesOn) {
  if (UnderAddressSanitizer()) GTEST_SKIP() << "the address-space limit would stop the sanitizer";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool liveMesh : {false, true}) {
    SCOPED_TRACE(liveMesh ? "OFF Scanning with the live mesh" : "closing with the points");
    EXPECT_EXIT(
        {
          StartParallelThreads();
          PrepareLiveScan(4, kWidth, kHeight);
          const SyntheticScan scan = MakeSyntheticScan(LargeSurface());
          ProcessCapturedSequence(SequenceOf(scan, 4), ScanSetup(), "");
          if (liveMesh) {
            StartScanTriangulation();
            ProcessCapturedSequence(SequenceOf(scan, 4), ScanSetup(), "");
          }
          const int points = gVertexCount;
          const int triangles = gTriangleCount;
          RunShortOfMemory(2 << 20, [&] {
            if (liveMesh)
              StopScanningKeepMesh();
            else
              ConvertScanToModel();
            return gVertexCount == points && gTriangleCount == triangles && gScanVertices &&
                   gSurfaceScanning == (liveMesh ? 1 : 0);
          });
        },
        testing::ExitedWithCode(kToldShortOfMemory), "");
  }
}

// The same scans with the memory they need become the model.
TEST(ScanToModelShortOfMemoryDeathTest, WithMemoryTheScanBecomesTheModel) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool liveMesh : {false, true}) {
    SCOPED_TRACE(liveMesh ? "OFF Scanning with the live mesh" : "closing with the points");
    EXPECT_EXIT(
        {
          PrepareLiveScan(4, kWidth, kHeight);
          const SyntheticScan scan = MakeSyntheticScan(LargeSurface());
          ProcessCapturedSequence(SequenceOf(scan, 4), ScanSetup(), "");
          if (liveMesh) {
            StartScanTriangulation();
            ProcessCapturedSequence(SequenceOf(scan, 4), ScanSetup(), "");
          }
          Ui().Clear();
          if (liveMesh)
            StopScanningKeepMesh();
          else
            ConvertScanToModel();
          std::exit(!ToldShortOfMemory() && gSurfaceScanning == 0 && gTriangleCount > 1000 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
  }
}
