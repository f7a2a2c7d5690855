// The scan becoming the model on a large live scan with little memory left. "OFF Scanning" is refused
// and the scan goes on as it was; closing the scanner's window, which cannot leave the scan going,
// ends the program with the out-of-memory report. Before, both ended the program, the first over a
// scan it could have kept.
#include <gtest/gtest.h>

#include "app/model/Model.h"
#include "app/model/ParallelThreads.h"
#include "scan/ScanCommands.h"
#include "scan/ScanGrid.h"
#include "scan/ScanTriangulation.h"
#include "tests/scan/LargeScan.h"
#include "tests/support/LittleMemory.h"
#include "tests/support/UiRecorder.h"

namespace {

// A live scan of large frames, with its live mesh when asked.
void ScanLarge(bool liveMesh) {
  PrepareLiveScan(4, kWidth, kHeight);
  const SyntheticScan scan = MakeSyntheticScan(LargeSurface());
  ProcessCapturedSequence(SequenceOf(scan, 4), ScanSetup(), "");
  if (liveMesh) {
    StartScanTriangulation();
    ProcessCapturedSequence(SequenceOf(scan, 4), ScanSetup(), "");
  }
}

}  // namespace

TEST(ScanToModelShortOfMemoryDeathTest, OffScanningIsRefusedAndTheScanGoesOn) {
  if (UnderAddressSanitizer()) GTEST_SKIP() << "the address-space limit would stop the sanitizer";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StartParallelThreads();
        ScanLarge(true);
        const int points = gVertexCount;
        const int triangles = gTriangleCount;
        RunShortOfMemory(2 << 20, [&] {
          StopScanningKeepMesh();
          return gVertexCount == points && gTriangleCount == triangles && gScanVertices && gSurfaceScanning == 1;
        });
      },
      testing::ExitedWithCode(kToldShortOfMemory), "");
}

TEST(ScanToModelShortOfMemoryDeathTest, ClosingTheScannerEndsTheProgramInTheFamilysWords) {
  if (UnderAddressSanitizer()) GTEST_SKIP() << "the address-space limit would stop the sanitizer";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool liveMesh : {false, true}) {
    SCOPED_TRACE(liveMesh ? "the live mesh as the window closes" : "the last pass as the window closes");
    EXPECT_EXIT(
        {
          StartParallelThreads();
          ScanLarge(liveMesh);
          RunShortOfMemory(2 << 20, [&] {
            if (liveMesh)
              StopScanningKeepMesh(true);
            else
              ConvertScanToModel();
            return true;
          });
        },
        testing::ExitedWithCode(kEndedProgram), "");
  }
}

// The same scans with the memory they need become the model.
TEST(ScanToModelShortOfMemoryDeathTest, WithMemoryTheScanBecomesTheModel) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool liveMesh : {false, true}) {
    SCOPED_TRACE(liveMesh ? "OFF Scanning with the live mesh" : "closing with the points");
    EXPECT_EXIT(
        {
          ScanLarge(liveMesh);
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
