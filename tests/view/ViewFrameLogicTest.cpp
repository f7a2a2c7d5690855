// The view's frame rules without a display: render flags from the toggles, the
// status line, the frame rate, the info rows and the idle step.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/lifecycle/Lifecycle.h"
#include "app/Settings.h"
#include "app/model/Backup.h"
#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "editing/DuplicateRemoval.h"
#include "formats/ImportedObjects.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/UiRecorder.h"
#include "tests/view/ViewTestSupport.h"
#include "view/IdleStep.h"
#include "view/Overlays.h"
#include "app/model/RenderFlags.h"
#include "view/ViewCallbacks.h"
#include "view/ViewCamera.h"
#include "view/ViewFrame.h"

extern int gPatchCount;

namespace {

class ViewFrameLogic : public testing::Test {
 protected:
  void SetUp() override { ResetViewForTest(); }
  void TearDown() override { ResetViewForTest(); }
};

TEST_F(ViewFrameLogic, ShadingToggleChoosesDrawingPathAndStatus) {
  LoadIntoModel(MakeUnitCube());
  gRenderFlags.drawModel = 1;
  SetViewToggle(kToggleShading, true);
  UpdateRenderFlagsFromToggles();
  EXPECT_EQ(gRenderFlags.flatShading, 0);
  EXPECT_STREQ(gStatusText, "Smooth shading is running.");
  SetViewToggle(kToggleShading, false);
  UpdateRenderFlagsFromToggles();
  EXPECT_EQ(gRenderFlags.flatShading, 1);
  EXPECT_STREQ(gStatusText, "Flat shading is running.");
  // A model still being built (draw-model off) reads as being read or cleaned.
  gRenderFlags.drawModel = 0;
  UpdateRenderFlagsFromToggles();
  EXPECT_STREQ(gStatusText, "Reading file...");
  gRenderFlags.removingDuplicates = 1;
  UpdateRenderFlagsFromToggles();
  EXPECT_STREQ(gStatusText, "Removing duplicate vertices...");
}

TEST_F(ViewFrameLogic, WithoutVerticesTheStatusTextStays) {
  gStatusText = "Reading files (Please wait...)";
  SetViewToggle(kToggleShading, true);
  UpdateRenderFlagsFromToggles();
  EXPECT_STREQ(gStatusText, "Reading files (Please wait...)");
  EXPECT_EQ(gRenderFlags.flatShading, 1);
}

TEST_F(ViewFrameLogic, WireframeSwitchesMeshOffAndTogglesAreCopied) {
  SetViewToggle(kToggleMesh, true);
  SetViewToggle(kToggleWireframe, true);
  SetViewToggle(kToggleBBox, true);
  SetViewToggle(kToggleEdges, true);
  UpdateRenderFlagsFromToggles();
  EXPECT_EQ(GetViewToggle(kToggleMesh), 0);
  EXPECT_EQ(gRenderFlags.showMeshEdges, 0);
  EXPECT_EQ(gRenderFlags.showBoundingBox, 1);
  EXPECT_EQ(gRenderFlags.showBorderEdges, 1);
  EXPECT_EQ(gRenderFlags.showInfo, 1);
  // HLines on (start): no culling; off: culling.
  EXPECT_EQ(gRenderFlags.cullBackFaces, 0);
  SetViewToggle(kToggleHiddenLines, false);
  UpdateRenderFlagsFromToggles();
  EXPECT_EQ(gRenderFlags.cullBackFaces, 1);
  // Without Wireframe the Mesh toggle is copied as it is.
  SetViewToggle(kToggleWireframe, false);
  SetViewToggle(kToggleMesh, true);
  UpdateRenderFlagsFromToggles();
  EXPECT_EQ(gRenderFlags.showMeshEdges, 1);
}

TEST_F(ViewFrameLogic, BackupNoteStaysUntilTheStatusChanges) {
  LoadIntoModel(MakeUnitCube());
  gRenderFlags.drawModel = 1;
  UpdateRenderFlagsFromToggles();
  CreateInternalBackup();
  EXPECT_STREQ(gStatusText, kBackupCreatedText);
  // Frames after it keep the note while the shading is as it was.
  UpdateRenderFlagsFromToggles();
  UpdateRenderFlagsFromToggles();
  EXPECT_STREQ(gStatusText, kBackupCreatedText);
  // Another shading ends it, and it does not come back.
  SetViewToggle(kToggleShading, true);
  UpdateRenderFlagsFromToggles();
  EXPECT_STREQ(gStatusText, "Smooth shading is running.");
  SetViewToggle(kToggleShading, false);
  UpdateRenderFlagsFromToggles();
  EXPECT_STREQ(gStatusText, "Flat shading is running.");
  // A busy text ends it too.
  CreateInternalBackup();
  gSmoothingMeshes = 1;
  ApplyBusyStatusText();
  gSmoothingMeshes = 0;
  UpdateRenderFlagsFromToggles();
  EXPECT_STREQ(gStatusText, "Flat shading is running.");
}

TEST_F(ViewFrameLogic, AdjacencyNoteWhileTheFirstBuildRuns) {
  LoadIntoModel(MakeTetrahedron());
  gRenderFlags.drawModel = 1;
  gAdjacencyBuildRunning = 1;
  gTriangleNeighboursStale = 1;
  UpdateRenderFlagsFromToggles();
  EXPECT_STREQ(gStatusText,
               "Computation of adjacent info is running. This is One-Time process. (Please wait...)");
}

TEST_F(ViewFrameLogic, BusyFlagsReplaceTheStatusInOrderOfPrecedence) {
  struct Row {
    int* flag;
    const char* text;
  } rows[] = {
      {&gRetrievingSystemInfo, "Retrieving system information (Please wait...)"},
      {&gReadingFiles, "Reading files (Please wait...)"},
      {&gFilteringPoints, "Filtering points/meshes (Please wait...)"},
      {&gRegisteringMeshes, "Registering meshes (Please wait...)"},
      {&gVoxelizingMeshes, "Voxelizing meshes (Please wait...)"},
      {&gMergingMeshes, "Merging meshes (Please wait...)"},
      {&gSubdividingMeshes, "Subdividing meshes (Please wait...)"},
      {&gSmoothingMeshes, "Smoothing meshes (Please wait...)"},
      {&gFillingHoles, "Filling holes (Please wait...)"},
      {&gDecimatingMeshes, "Decimating meshes (Please wait...)"},
      {&gGeneratingMeshes, "Generating meshes (Please wait...)"},
  };
  // Each flag alone, then with every later flag set too: the earlier one wins.
  for (size_t i = 0; i < std::size(rows); ++i) {
    for (size_t j = i; j < std::size(rows); ++j) *rows[j].flag = 1;
    gStatusText = "Running";
    ApplyBusyStatusText();
    EXPECT_STREQ(gStatusText, rows[i].text);
    for (Row& r : rows) *r.flag = 0;
  }
  // The export flag is not shown; with no flag the text stays as it was left.
  gExportingFiles = 1;
  gStatusText = "Flat shading is running.";
  ApplyBusyStatusText();
  EXPECT_STREQ(gStatusText, "Flat shading is running.");
  // Reading and smoothing together show reading; once the flags clear the busy line goes, also where
  // no model's shading text takes its place.
  gReadingFiles = gSmoothingMeshes = 1;
  ApplyBusyStatusText();
  EXPECT_STREQ(gStatusText, "Reading files (Please wait...)");
  gReadingFiles = gSmoothingMeshes = 0;
  ApplyBusyStatusText();
  EXPECT_STREQ(gStatusText, "Running");
}

TEST_F(ViewFrameLogic, FrameRateReportsOncePerSecond) {
  FrameRateCounter counter;
  // The first frame already reports: one frame over the seconds since the start.
  EXPECT_STREQ(StepFrameRate(counter, 5.0), "FPS: 0.20");
  EXPECT_STREQ(StepFrameRate(counter, 5.5), "FPS: 0.20");
  EXPECT_STREQ(StepFrameRate(counter, 5.9), "FPS: 0.20");
  EXPECT_STREQ(StepFrameRate(counter, 6.25), "FPS: 2.40");  // 3 frames over 1.25 s
  EXPECT_EQ(counter.frames, 0);
  EXPECT_DOUBLE_EQ(counter.lastReport, 6.25);
}

TEST_F(ViewFrameLogic, InfoRowsShowCountsOnlyWhenPositive) {
  InfoRow rows[8];
  EXPECT_EQ(CollectInfoRows(rows, 8), 0);
  LoadIntoModel(MakeUnitCube());
  ASSERT_EQ(CollectInfoRows(rows, 8), 2);
  EXPECT_EQ(rows[0].row, 155);
  EXPECT_EQ(rows[0].text, "Vertices: 8");
  EXPECT_EQ(rows[1].row, 140);
  EXPECT_EQ(rows[1].text, "Faces: 12");
  // A point cloud has no faces row.
  gTriangleCount = 0;
  ASSERT_EQ(CollectInfoRows(rows, 8), 1);
  EXPECT_EQ(rows[0].text, "Vertices: 8");
  // Removal counts above, the patch count below.
  gRemovedTriangleCount = 3;
  gRemovedVertexCount = 2;
  gPatchCount = 4;
  ASSERT_EQ(CollectInfoRows(rows, 8), 4);
  EXPECT_EQ(rows[0].row, 215);
  EXPECT_EQ(rows[0].text, "Removed Triangles: 3");
  EXPECT_EQ(rows[1].row, 200);
  EXPECT_EQ(rows[1].text, "Removed Vertices: 2");
  EXPECT_EQ(rows[3].row, 125);
  EXPECT_EQ(rows[3].text, "Objects: 4");
  // Imported objects come before patches.
  gImportedObjectCount = 2;
  ASSERT_EQ(CollectInfoRows(rows, 8), 4);
  EXPECT_EQ(rows[3].text, "Objects: 2");
  gRemovedTriangleCount = gRemovedVertexCount = gPatchCount = gImportedObjectCount = 0;
}

TEST_F(ViewFrameLogic, IdleStepAdvancesAndWrapsTheAnglesAndHandsOverTheTurn) {
  gViewCamera.rotY = 40.0f;
  gAnimationSpeed = 0.5f;
  SetAnimation(true);
  EXPECT_EQ(gViewCamera.animAngle, 40.0f);
  for (int i = 0; i < 4; ++i) IdleStep();
  EXPECT_FLOAT_EQ(gViewCamera.animAngle, 42.0f);
  EXPECT_EQ(gViewCamera.rotY, 40.0f);  // rotY waits while animating
  SetAnimation(false);
  EXPECT_FLOAT_EQ(gViewCamera.rotY, 42.0f);
  // Wrap from just above 360.
  SetAnimation(true);
  gViewCamera.animAngle = 359.8f;
  IdleStep();
  EXPECT_NEAR(gViewCamera.animAngle, 0.3f, 1e-4);
  gAnimationSpeed = 0.2f;
  SetAnimation(false);
  // The info cube turns only while Info is on, 6 degrees a second: 0.1 degree a pass while the
  // scene moves and a pass runs every frame, in fewer, larger steps while only the cube turns.
  gRenderFlags.showInfo = 1;
  gInfoCubeAngle = 359.95f;
  SetAnimation(true);
  EXPECT_DOUBLE_EQ(PacedStepSeconds(), 1.0 / 60.0);
  IdleStep();
  EXPECT_NEAR(gInfoCubeAngle, 0.05f, 1e-4);
  SetAnimation(false);
  EXPECT_GE(PacedStepSeconds(), 0.1);
  IdleStep();
  EXPECT_NEAR(gInfoCubeAngle, 0.05 + 6.0 * PacedStepSeconds(), 1e-4);
  gRenderFlags.showInfo = 0;
  const float angle = gInfoCubeAngle;
  IdleStep();
  EXPECT_EQ(gInfoCubeAngle, angle);
}

TEST_F(ViewFrameLogic, ResetSystemResetsTheViewFlagsAndTheCameraOnRequest) {
  gRenderFlags = RenderFlags{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1};
  gViewCamera.parallel = 1;
  gViewCamera.projectiveTexture = 1;
  gViewCamera.rotY = 70.0f;
  gViewCamera.rotZ = 5.0f;
  ResetSystem(false);
  EXPECT_EQ(gRenderFlags.drawModel, 0);
  EXPECT_EQ(gRenderFlags.transparentMode, 0);
  EXPECT_EQ(gRenderFlags.showOffsetSurface, 0);
  EXPECT_EQ(gRenderFlags.flatShading, 1);
  // Silhouette, triangle numbers and additive blending keep their values.
  EXPECT_EQ(gRenderFlags.showSilhouette, 1);
  EXPECT_EQ(gRenderFlags.showTriangleIds, 1);
  EXPECT_EQ(gRenderFlags.additiveBlend, 1);
  EXPECT_EQ(gViewCamera.parallel, 0);
  EXPECT_EQ(gViewCamera.projectiveTexture, 0);
  EXPECT_EQ(gViewCamera.rotY, 70.0f);  // the camera stays
  ResetSystem(true);
  EXPECT_EQ(gViewCamera.rotY, 15.0f);
  EXPECT_EQ(gViewCamera.rotZ, 0.0f);
}

}  // namespace
