// The program-wide resets, New Project, the title and the shutdown path.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/Application.h"
#include "app/lifecycle/Lifecycle.h"
#include "app/Settings.h"
#include "platform/ShellHelpers.h"
#include "app/model/Model.h"
#include "platform/UpdateCheck.h"
#include "scan/ScanState.h"
#include "scan/VirtualScanner.h"
#include "tests/support/MainWindowKept.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"
#include "app/model/RenderFlags.h"

namespace {

// Loads a unit cube with a colour array and turns on every flag the resets act on, so each test
// can see which of them a reset clears and which it leaves alone.
void LoadColouredCube() {
  LoadIntoModel(MakeUnitCube());
  AllocateColorArray();
  gColorsShown = 1;
  gRenderFlags.drawModel = 1;
  gRenderFlags.flatShading = 0;
  gRenderFlags.showOffsetSurface = 1;
  gRenderFlags.showSilhouette = 1;
  gBorderEdgesReady = 1;
  gSurfaceScanning = 1;
  gPointCloudRendering = 1;
  gScanState.convertWithReference = 1;
  gStatusText = "Smooth shading is running.";
}

TEST(ResetSystem, ReturnsToAFreshStart) {
  LoadColouredCube();
  // Emptying the recorded menu checks first lets the test read the last entry as the one the reset
  // made: unticking Rendering/Render/Colors.
  Ui().menuChecks.clear();
  ResetSystem(true);
  EXPECT_EQ(gVertices, nullptr);
  EXPECT_EQ(gTriangles, nullptr);
  EXPECT_EQ(gVertexColors, nullptr);
  EXPECT_EQ(gVertexCount, 0);
  EXPECT_EQ(gTriangleCount, 0);
  EXPECT_EQ(gColorsShown, 0);
  EXPECT_TRUE(gVertexAdjacencyStale);
  EXPECT_TRUE(gTriangleNeighboursStale);
  EXPECT_EQ(gRenderFlags.drawModel, 0);
  EXPECT_EQ(gRenderFlags.flatShading, 1);
  EXPECT_EQ(gRenderFlags.showOffsetSurface, 0);
  EXPECT_EQ(gRenderFlags.showSilhouette, 1);  // follows its menu mark, not the reset
  EXPECT_EQ(gBorderEdgesReady, 0);
  EXPECT_EQ(gSurfaceScanning, 0);
  EXPECT_EQ(gPointCloudRendering, 0);
  EXPECT_EQ(gScanState.convertWithReference, 0);
  EXPECT_STREQ(gStatusText, "Running");
  ASSERT_FALSE(Ui().menuChecks.empty());
  EXPECT_EQ(Ui().menuChecks.back(), std::make_pair(std::string("Rendering/Render/Colors"), false));
  // The render flags are globals shared by every test in the process, so they go back to their
  // defaults here rather than carrying the reset's values into the next test.
  gRenderFlags = RenderFlags();
}

// The scanners' flags return to their starts; the setup choice is the user's and stays, with
// the collimating flag that belongs to it.
TEST(ResetSystem, PutsTheScannersFlagsBackAndKeepsTheSetupChoice) {
  // Each case pairs a setup choice with the collimating flag before and after the reset. For
  // setups 4 and 5 the flag stays 1, while a leftover 1 under setup 2 drops to 0.
  struct Case {
    const char* what;
    SetupType setup;
    int collimatingBefore, collimatingAfter;
  };
  const Case cases[] = {
      {"setup 2, a collimating flag left over", SetupType{0, 1, 0, 0, 0}, 1, 0},
      {"setup 4 (collimating) chosen", SetupType{0, 0, 0, 1, 0}, 1, 1},
      {"setup 5 (collimating) chosen", SetupType{0, 0, 0, 0, 1}, 1, 1},
      {"setup 3 chosen", SetupType{0, 0, 1, 0, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    gSetupType = c.setup;
    gScanState.collimatingSetup = c.collimatingBefore;
    gVirtualScanner.cameraView = 3;
    gScanState.virtualScannerRunning = 1;
    gSurfaceScanning = 1;
    gPointCloudRendering = 1;
    gScanState.convertWithoutReference = 1;
    ResetSystem(true);
    EXPECT_EQ(gVirtualScanner.cameraView, 1) << c.what;
    EXPECT_EQ(gScanState.virtualScannerRunning, 0) << c.what;
    EXPECT_EQ(gSurfaceScanning, 0) << c.what;
    EXPECT_EQ(gPointCloudRendering, 0) << c.what;
    EXPECT_EQ(gScanState.convertWithoutReference, 0) << c.what;
    EXPECT_EQ(gScanState.collimatingSetup, c.collimatingAfter) << c.what;
    // Comparing the whole SetupType byte for byte requires the reset to leave every field of the
    // chosen setup exactly as it was.
    EXPECT_EQ(std::memcmp(&gSetupType, &c.setup, sizeof(SetupType)), 0) << c.what;
  }
  // Both globals return to default-constructed values so the last case's setup and scan state do
  // not reach other tests.
  gSetupType = SetupType();
  gScanState = ScanState();
}

// ClearModel drops the geometry but keeps the colour array, the colours-shown flag, the render and
// scan flags and the status text.
TEST(ClearModel, KeepsColoursStatusAndFlags) {
  LoadColouredCube();
  ClearModel();
  EXPECT_EQ(gVertices, nullptr);
  EXPECT_EQ(gVertexCount, 0);
  EXPECT_NE(gVertexColors, nullptr);
  EXPECT_EQ(gColorsShown, 1);
  EXPECT_EQ(gRenderFlags.drawModel, 1);
  EXPECT_EQ(gSurfaceScanning, 1);
  EXPECT_STREQ(gStatusText, "Smooth shading is running.");
  // ResetSystem frees the colour array that ClearModel kept, so no later test starts with it
  // allocated.
  ResetSystem(true);
  gRenderFlags = RenderFlags();
}

TEST(NewProject, ResetsAndClearsTheFileNameFromTheTitle) {
  MainWindowKept window;  // the title, also of a main window a window test of this process made
  // The suffix is appended to the fixed program name. NewProject later cuts the title back to that
  // name plus a trailing space.
  SetWindowTitle(" - cube.ply");
  EXPECT_EQ(gMainWindowTitle, "ORVANE SCANNER PRO (v2.1) - cube.ply");
  LoadColouredCube();
  NewProject();
  EXPECT_EQ(gVertexCount, 0);
  EXPECT_EQ(gRenderFlags.drawModel, 0);
  EXPECT_EQ(gMainWindowTitle, "ORVANE SCANNER PRO (v2.1) ");
  gRenderFlags = RenderFlags();
}

TEST(Shutdown, StepsFreeTheModelAndStopTheUpdateCheck) {
  LoadColouredCube();
  win_sparkle_init();
  // Shutdown step 0 frees the model arrays, including the colours, and stops the update check that
  // was started just above.
  RunShutdownSteps(0);
  EXPECT_EQ(gVertices, nullptr);
  EXPECT_EQ(gVertexColors, nullptr);
  EXPECT_FALSE(UpdateCheckStarted());
  gRenderFlags = RenderFlags();
}

TEST(Shutdown, ExitSavesSettingsThenEndsWithCodeZero) {
  // Pointing the data folder at the test home and deleting settings.ini first shows that the exit
  // path itself writes the file.
  gDataFolder = TestHome() + "/Documents/ORVANE SCANNER/";
  const std::string path = gDataFolder + "settings.ini";
  std::filesystem::remove(path);
  // Exit is recorded as a shutdown with code 0 and arrives as a ShutdownRequested exception, which
  // the test catches instead of the process ending.
  EXPECT_THROW(SaveSettingsAndExit(), ShutdownRequested);
  ASSERT_EQ(Ui().shutdowns.size(), 1u);
  EXPECT_EQ(Ui().shutdowns[0], 0);
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(Shutdown, FatalAllocationFailureEndsWithCodeOne) {
  // With its second argument true the allocation failure counts as fatal and records one shutdown,
  // with code 1.
  EXPECT_THROW(ReportOutOfMemory(0, true), ShutdownRequested);
  ASSERT_EQ(Ui().shutdowns.size(), 1u);
  EXPECT_EQ(Ui().shutdowns[0], 1);
}

// Counters and index arrays of the model code are plain ints: they must start at zero too.
TEST(ModelArrays, PlainElementsStartZeroed) {
  constexpr int kCount = 4096;
  // Filling a block with -1 and freeing it makes the next allocation likely to reuse that dirty
  // memory, so a zero count shows NewModelArray clears plain ints itself.
  int* used = new int[kCount];
  for (int i = 0; i < kCount; ++i) used[i] = -1;
  delete[] used;
  int* fresh = NewModelArray<int>(kCount);
  ASSERT_NE(fresh, nullptr);
  int nonZero = 0;
  for (int i = 0; i < kCount; ++i) nonZero += fresh[i] != 0;
  EXPECT_EQ(nonZero, 0);
  delete[] fresh;
}

TEST(UpdateCheck, SaysNoUpdateInformationIsAvailable) {
  // The interactive update check records exactly one message, the text saying no update
  // information is available.
  win_sparkle_check_update_with_ui();
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0].text, "No update information is available.");
}

}  // namespace
