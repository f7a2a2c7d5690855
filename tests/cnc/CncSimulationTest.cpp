// The simulation step as a function of the state and the frame time: approach, travel, wrap,
// stop after one round, two cutters, retraction, playback and tool-path recording; the
// controls that start them; the offset surface and the cutting-tool models.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/Geometry.h"
#include "app/model/Model.h"
#include "app/model/RenderFlags.h"
#include "cnc/CncControls.h"
#include "cnc/CncState.h"
#include "cnc/CuttingTools.h"
#include "cnc/OffsetSurface.h"
#include "cnc/Simulation.h"
#include "editing/Primitives.h"
#include "scan/ScanState.h"
#include "tests/cnc/CncFixtures.h"
#include "tests/support/UiRecorder.h"

namespace {

CncSimulationState& S() { return gCncState; }

void StartRun(CncToolMode mode) {
  gCncToolMode = mode;
  S().simulationOn = 1;
  S().approaching = 0;
}

void GiveToolPath(int capacity) {
  FreeToolPathArray();
  gToolPathPoints = NewModelArray<ToolPathPoint>(capacity);
  gToolPathCapacity = capacity;
  gToolPathPointCount = 0;
}

}  // namespace

// ---- approach, travel, wrap, stop ---------------------------------------------------------------

TEST_F(CncTest, ApproachLowersTheCutterByAGrowingStepAndEndsAtItsClearance) {
  struct Case {
    CncToolMode mode;
    float endHeight;
  } cases[] = {{CncToolMode::BallMill, 30.2f}, {CncToolMode::EndMill, 25.2f}, {CncToolMode::RotatedBit, 30.2f}};
  for (const Case& c : cases) {
    StartRun(c.mode);
    S().approaching = 1;
    S().cutter1Position = Float3{-10.0f, 30.2105f, 0.0f};
    AdvanceCncSimulation(16.0f);
    EXPECT_NEAR(S().cutter1Position.y, 30.2095f, 1e-4);
    EXPECT_EQ(S().approaching, 1);
    int steps = 1;
    while (S().approaching && steps < 100) {
      AdvanceCncSimulation(16.0f);
      ++steps;
    }
    // 0.001 + 0.002 + ... : five steps cover the last 0.0105.
    EXPECT_EQ(steps, 5);
    EXPECT_FLOAT_EQ(S().cutter1Position.y, c.endHeight);
    EXPECT_FLOAT_EQ(S().cutter1Position.x, -10.0f);  // no travel while approaching
    EXPECT_EQ(S().stepAccumulator, 0.0f);
  }
}

TEST_F(CncTest, TravelMovesAtTheFeedRateAndTurnsTheWorkpieceAtTheSpindleSpeed) {
  LoadIntoModel(MakeCylinderAlongX(0.0f, 150.0f, 25.0f, 4, 8));
  const Float3 before = gVertices[0];  // (0, 25, 0)
  StartRun(CncToolMode::BallMill);
  S().cutter1Position = Float3{20.0f, 40.0f, 0.0f};
  S().feedRate = 2.0f;
  S().spindleSpeed = 0.5f;
  EXPECT_TRUE(AdvanceCncSimulation(500.0f));
  EXPECT_FLOAT_EQ(S().cutter1Position.x, 21.0f);
  EXPECT_FLOAT_EQ(S().cutter1Position.y, 25.0f + 5.0f - 2.0f);  // cutting height
  EXPECT_FLOAT_EQ(S().spindleAngleStep, 90.0f);
  // A quarter turn about X: (y, z) = (25, 0) goes to (0, -25).
  EXPECT_FLOAT_EQ(gVertices[0].x, before.x);
  EXPECT_NEAR(gVertices[0].y, 0.0f, 1e-4);
  EXPECT_NEAR(gVertices[0].z, -25.0f, 1e-4);

  // The end mill cuts with its end face: the height leaves out the radius.
  StartRun(CncToolMode::EndMill);
  AdvanceCncSimulation(0.0f);
  EXPECT_FLOAT_EQ(S().cutter1Position.y, 25.0f - 2.0f);
  // Feed rate 0 keeps the cutter in place while the workpiece turns on.
  S().feedRate = 0.0f;
  EXPECT_TRUE(AdvanceCncSimulation(250.0f));
  EXPECT_FLOAT_EQ(S().cutter1Position.x, 21.0f);
}

TEST_F(CncTest, APassWrapsAtTheEndAndStopsAfterOneRoundAt144) {
  // Start values: L = 150, r1 = 5, so a pass ends beyond 145 and a round beyond 144.
  struct Case {
    float x, frameMs;
    int stopAfterOneRound;
    float expectedX;
    int running;
  } cases[] = {{144.9f, 200.0f, 0, 5.0f, 1},     {143.95f, 100.0f, 1, 144.05f, 0},
               {143.85f, 100.0f, 1, 143.95f, 1}, {144.9f, 200.0f, 1, 5.0f, 1}};
  for (const Case& c : cases) {
    StartRun(CncToolMode::AlignedBit);
    S().stopAfterOneRound = c.stopAfterOneRound;
    S().retracting = 0;
    S().cutter1Position = Float3{c.x, 40.0f, -5.0f};
    AdvanceCncSimulation(c.frameMs);
    EXPECT_NEAR(S().cutter1Position.x, c.expectedX, 1e-3) << c.x;
    EXPECT_EQ(S().simulationOn, c.running) << c.x;
    EXPECT_EQ(S().retracting, 1 - c.running) << c.x;
    if (c.expectedX == 5.0f) {
      EXPECT_FLOAT_EQ(S().cutter1Position.y, 30.2f);  // above the workpiece
    }
  }
}

TEST_F(CncTest, TwoCuttersApproachTravelLiftAndWrapTogether) {
  for (CncToolMode mode : {CncToolMode::TwoToolsEndMill, CncToolMode::TwoToolsBallMill}) {
    const float reach = mode == CncToolMode::TwoToolsBallMill ? 5.0f : 0.0f;
    StartRun(mode);
    S().approaching = 1;
    S().bitPosition = Float3{-10.0f, 30.2025f, -5.0f};
    AdvanceCncSimulation(10.0f);
    EXPECT_FLOAT_EQ(S().cutter2Position.x, -30.0f);
    EXPECT_FLOAT_EQ(S().cutter2Position.y, S().bitPosition.y);
    AdvanceCncSimulation(10.0f);
    ASSERT_EQ(S().approaching, 0);
    EXPECT_FLOAT_EQ(S().bitPosition.y, 30.2f - 2.0f);
    EXPECT_FLOAT_EQ(S().cutter2Position.y, 25.0f + reach + 0.2f - 2.0f);

    S().bitPosition.x = 100.0f;
    AdvanceCncSimulation(1000.0f);
    EXPECT_FLOAT_EQ(S().bitPosition.x, 101.0f);
    EXPECT_FLOAT_EQ(S().cutter2Position.x, 81.0f);
    EXPECT_FLOAT_EQ(S().bitPosition.y, 28.0f);
    EXPECT_FLOAT_EQ(S().bitPosition.z, -5.0f);
    EXPECT_FLOAT_EQ(S().cutter2Position.y, 25.0f + reach - 2.0f - 1.0f);

    // The bit lifts off near the end while the vertical cutter still works.
    S().bitPosition.x = 145.5f;
    AdvanceCncSimulation(1000.0f);
    EXPECT_FLOAT_EQ(S().bitPosition.y, 28.2f);
    EXPECT_EQ(S().simulationOn, 1);
    // The pass ends when the vertical cutter reaches L - r2.
    S().bitPosition.x = 164.5f;
    AdvanceCncSimulation(1000.0f);
    EXPECT_FLOAT_EQ(S().bitPosition.x, 5.0f);
    EXPECT_FLOAT_EQ(S().cutter2Position.x, -15.0f);
    EXPECT_FLOAT_EQ(S().cutter2Position.y, 28.2f);
    // With "Stop After 1 Finish Round" the vertical cutter decides.
    S().stopAfterOneRound = 1;
    S().bitPosition.x = 163.5f;
    AdvanceCncSimulation(1000.0f);
    EXPECT_EQ(S().simulationOn, 0);
    EXPECT_EQ(S().retracting, 1);
    S().stopAfterOneRound = 0;
    S().retracting = 0;
  }
}

TEST_F(CncTest, RetractionRaisesEveryCutterUntilTheBitIs25AboveItsClearance) {
  S().retracting = 1;
  S().bitPosition.y = 55.2f - 0.0025f;
  S().cutter1Position.y = 10.0f;
  S().cutter2Position.y = 20.0f;
  AdvanceCncSimulation(10.0f);
  EXPECT_EQ(S().retracting, 1);
  AdvanceCncSimulation(10.0f);
  EXPECT_EQ(S().retracting, 0);
  EXPECT_EQ(S().stepAccumulator, 0.0f);
  EXPECT_NEAR(S().cutter1Position.y, 10.003f, 1e-5);
  EXPECT_NEAR(S().cutter2Position.y, 20.003f, 1e-5);
}

TEST_F(CncTest, NoToolMovesNothingAndTheFirstPassOnlyStartsTheClock) {
  StartRun(CncToolMode::NoTool);
  S().cutter1Position = Float3{1, 2, 3};
  EXPECT_FALSE(AdvanceCncSimulation(1000.0f));
  EXPECT_FLOAT_EQ(S().cutter1Position.x, 1.0f);

  StartRun(CncToolMode::AlignedBit);
  S().cutter1Position.x = 0.0f;
  StepCncSimulation(5000.0);  // the time before the first pass does not count
  EXPECT_FLOAT_EQ(S().cutter1Position.x, 0.0f);
  StepCncSimulation(5250.0);
  EXPECT_FLOAT_EQ(S().cutter1Position.x, 0.25f);
  S().simulationOn = 0;
  StepCncSimulation(9000.0);  // the clock runs on while stopped
  S().simulationOn = 1;
  StepCncSimulation(9100.0);
  EXPECT_FLOAT_EQ(S().cutter1Position.x, 0.35f);
}

// ---- playback -----------------------------------------------------------------------------------

TEST_F(CncTest, PlaybackPlaysEveryRecordIncludingTheLast) {
  GiveToolPath(3);
  for (int i = 0; i < 3; ++i) {
    ToolPathPoint& p = gToolPathPoints[i];
    p.cutter1X = 50.0f + i;
    p.cutter1Y = 1.0f + i;
    p.cutter1Z = -2.0f;
    p.cutter2Y = 7.0f;
    p.cutter2Z = 0.5f;
    p.frameTime = 100.0f;
    p.feedRate = 10.0f;
    p.cutterOffset = 20.0f;
  }
  gToolPathPointCount = 3;
  S().gcodeLoaded = 1;
  S().gcodePlayback = 1;

  StartRun(CncToolMode::AlignedBit);
  S().cutter1Position.x = 0.0f;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(S().simulationOn, 1) << i;
    AdvanceCncSimulation(16.0f);
    EXPECT_NEAR(S().cutter1Position.y, 1.0f + i, 0.01f);  // the last step starts the retraction
    EXPECT_FLOAT_EQ(S().cutter1Position.x, 1.0f + i);  // 100 ms at 10 per second
  }
  EXPECT_EQ(S().simulationOn, 0);
  EXPECT_EQ(S().retracting, 1);
  EXPECT_EQ(S().playbackIndex, 0);

  // Two cutters take the records' positions.
  S().retracting = 0;
  StartRun(CncToolMode::TwoToolsEndMill);
  AdvanceCncSimulation(16.0f);
  EXPECT_FLOAT_EQ(S().bitPosition.x, 45.0f);  // recorded x less the bit's radius
  EXPECT_FLOAT_EQ(S().bitPosition.y, 1.0f);
  EXPECT_FLOAT_EQ(S().bitPosition.z, -2.0f);
  EXPECT_FLOAT_EQ(S().cutter2Position.x, 25.0f);
  EXPECT_FLOAT_EQ(S().cutter2Position.y, 5.0f);
  EXPECT_FLOAT_EQ(S().cutter2Position.z, 0.5f);

  // A paused playback that meets a shorter path ends at once.
  S().playbackIndex = 2;
  gToolPathPointCount = 2;
  StartRun(CncToolMode::AlignedBit);
  const float x = S().cutter1Position.x;
  AdvanceCncSimulation(16.0f);
  EXPECT_EQ(S().simulationOn, 0);
  EXPECT_FLOAT_EQ(S().cutter1Position.x, x);
  EXPECT_EQ(S().playbackIndex, 0);
}

// ---- recording ----------------------------------------------------------------------------------

TEST_F(CncTest, RecordingWritesOneRecordPerStepWithTheStepsTime) {
  // Two floors at y = 5 and y = 8: the probe meets two triangles per step.
  // Cells of 2 with their lines at odd coordinates: the probes below cross no edge.
  MeshData lower = MakeFloorGrid(9.0f, 9, 5.0f), upper = MakeFloorGrid(9.0f, 9, 8.0f);
  const int n = static_cast<int>(lower.vertices.size());
  for (const Float3& v : upper.vertices) lower.vertices.push_back(v);
  for (const Int3& t : upper.triangles) lower.triangles.push_back(Int3{t.v0 + n, t.v1 + n, t.v2 + n});
  LoadIntoModel(lower);
  gOffsetVertices = NewModelArray<Float3>(gVertexCount);
  CopyFloat3Array(gVertices, gOffsetVertices, gVertexCount);
  GiveToolPath(10);
  StartRun(CncToolMode::BallMill);
  S().toolPathRecording = 1;
  S().toolPathHeightOffset = -1.0f;
  S().feedRate = 0.0f;
  S().spindleSpeed = 0.0f;
  S().cutter1Position = Float3{0.3f, 50.0f, 0.2f};
  for (int i = 0; i < 3; ++i) AdvanceCncSimulation(40.0f);
  ASSERT_EQ(gToolPathPointCount, 3);
  for (int i = 0; i < 3; ++i) {
    const ToolPathPoint& p = gToolPathPoints[i];
    EXPECT_FLOAT_EQ(p.frameTime, 40.0f);
    EXPECT_FLOAT_EQ(p.cutter1X, 0.3f);
    EXPECT_FLOAT_EQ(p.cutter1Y, -1.0f + 5.0f + 8.0f);  // the last hit in index order decides
    EXPECT_FLOAT_EQ(p.cutter1Z, 0.2f);
    EXPECT_FLOAT_EQ(p.cutterRadius, 5.0f);
    EXPECT_FLOAT_EQ(p.workpieceLength, 150.0f);
  }
  EXPECT_FLOAT_EQ(S().cutter1Position.y, 12.0f);

  // A probe beside the mesh records nothing and keeps the height.
  S().cutter1Position = Float3{30.0f, 50.0f, 0.0f};
  AdvanceCncSimulation(40.0f);
  EXPECT_EQ(gToolPathPointCount, 3);
  EXPECT_FLOAT_EQ(S().cutter1Position.y, 50.0f);

  // At the array's end the recording stops; nothing is written beyond it.
  GiveToolPath(2);
  S().cutter1Position = Float3{0.3f, 50.0f, 0.2f};
  for (int i = 0; i < 3; ++i) AdvanceCncSimulation(40.0f);
  EXPECT_EQ(gToolPathPointCount, 2);
  EXPECT_EQ(S().toolPathRecording, 0);

  // Two cutters: one record per step, the vertical cutter on the offset surface too.
  GiveToolPath(10);
  StartRun(CncToolMode::TwoToolsEndMill);
  S().toolPathRecording = 1;
  S().cutterOffset = 1.0f;
  S().bitPosition = Float3{1.3f, 50.0f, 0.0f};
  AdvanceCncSimulation(40.0f);
  AdvanceCncSimulation(40.0f);
  ASSERT_EQ(gToolPathPointCount, 2);
  EXPECT_FLOAT_EQ(gToolPathPoints[1].cutter1Y, -1.0f + 5.0f + 8.0f);
  EXPECT_FLOAT_EQ(gToolPathPoints[1].cutter2Y, 8.0f - 1.0f);
  EXPECT_FLOAT_EQ(gToolPathPoints[1].cutter2X, 0.3f);
  EXPECT_FLOAT_EQ(gToolPathPoints[1].cutter1Z, 0.0f);
}

// ---- the controls -------------------------------------------------------------------------------

TEST_F(CncTest, ToolModesSetTheirCuttersAndRestartTheToolPath) {
  struct Case {
    CncToolMode mode;
    int bit, vertical;
  } cases[] = {{CncToolMode::BallMill, 0, 1},        {CncToolMode::EndMill, 0, 1},
               {CncToolMode::AlignedBit, 1, 0},      {CncToolMode::RotatedBit, 1, 0},
               {CncToolMode::TwoToolsEndMill, 1, 1}, {CncToolMode::TwoToolsBallMill, 1, 1}};
  for (const Case& c : cases) {
    gToolPathPointCount = 9;
    SelectCncToolMode(c.mode);
    EXPECT_EQ(gCncToolMode, c.mode);
    EXPECT_EQ(S().usesHorizontalBit, c.bit);
    EXPECT_EQ(S().usesVerticalCutter, c.vertical);
    EXPECT_EQ(gToolPathPointCount, 0);
    if (IsTwoToolMode(c.mode)) {
      EXPECT_FLOAT_EQ(S().bitPosition.y, 25.0f + 5.0f - 2.0f + 20.0f);
      EXPECT_FLOAT_EQ(S().bitPosition.z, -5.0f);
      EXPECT_FLOAT_EQ(S().cutter2Position.y, 48.0f);
      EXPECT_FLOAT_EQ(S().cutter2Position.z, 0.0f);
    } else {
      EXPECT_FLOAT_EQ(S().cutter1Position.y, 48.0f);
      EXPECT_FLOAT_EQ(S().cutter1Position.z, c.bit ? -5.0f : 0.0f);
    }
  }
  S().cutter1Radius = 9.0f;
  S().feedRate = 3.0f;
  ResetCncParameters();
  EXPECT_FLOAT_EQ(S().cutter1Radius, 5.0f);
  EXPECT_FLOAT_EQ(S().feedRate, 1.0f);
  EXPECT_FLOAT_EQ(S().cutter1Position.y, 28.0f);
  EXPECT_FLOAT_EQ(S().cutter1Position.z, 0.0f);  // the last mode had the vertical cutter
  EXPECT_FLOAT_EQ(S().cutter2Position.x, -30.0f);
}

TEST_F(CncTest, StartingARunTakesTheCl1SpinnersOrTheImportedPathsStart) {
  SelectCncToolMode(CncToolMode::AlignedBit);
  StartCncSimulation(Float3{-3.0f, 44.0f, -5.0f});
  EXPECT_EQ(S().simulationOn, 1);
  EXPECT_EQ(S().approaching, 1);
  EXPECT_FLOAT_EQ(S().cutter1Position.y, 44.0f);
  EXPECT_FLOAT_EQ(S().bitPosition.x, -3.0f);
  StopCncSimulation();
  EXPECT_EQ(S().simulationOn, 0);

  SetGCodePlayback(true);  // nothing imported: no playback
  EXPECT_EQ(S().gcodePlayback, 0);
  GiveToolPath(1);
  gToolPathPoints[0].cutter1X = 12.0f;
  gToolPathPoints[0].cutter1Z = -4.0f;
  gToolPathPointCount = 1;
  S().gcodeLoaded = 1;
  SetGCodePlayback(true);
  EXPECT_EQ(S().gcodePlayback, 1);
  StartCncSimulation(Float3{-3.0f, 44.0f, -5.0f});
  EXPECT_FLOAT_EQ(S().cutter1Position.x, 12.0f);
  EXPECT_FLOAT_EQ(S().cutter2Position.x, 12.0f - 20.0f);
  EXPECT_FLOAT_EQ(S().bitPosition.z, -4.0f);
}

TEST_F(CncTest, GenerateToolPathOffAndOnStartsAFreshEmptyPathAndRefusesWithoutMemory) {
  GiveToolPath(5);
  gToolPathPoints[0].cutter1X = 3.0f;
  gToolPathPointCount = 5;
  StopToolPathRecording();
  ASSERT_TRUE(StartToolPathRecording());
  EXPECT_EQ(gToolPathPointCount, 0);  // the count goes with the array
  EXPECT_EQ(gToolPathCapacity, kToolPathCapacity);
  EXPECT_EQ(gToolPathPoints[0].cutter1X, 0.0f);
  EXPECT_EQ(S().toolPathRecording, 1);

  // No 60 MB for the records: the recording stays off and the program runs on.
  gFailAllocationAfter = 0;
  EXPECT_FALSE(StartToolPathRecording());
  gFailAllocationAfter = -1;
  EXPECT_EQ(S().toolPathRecording, 0);
  EXPECT_TRUE(Ui().HasMessage("Error", "Your computer memory is not enough for G-codes."));
  EXPECT_TRUE(Ui().shutdowns.empty());
  EXPECT_EQ(gToolPathPoints, nullptr);
  EXPECT_EQ(gToolPathPointCount, 0);
}

TEST_F(CncTest, ResetSystemClearsTheRunButKeepsParametersAndPositions) {
  LoadIntoModel(MakeUnitCube());
  SelectCncToolMode(CncToolMode::AlignedBit);
  S().simulationOn = S().approaching = S().retracting = S().stopAfterOneRound = 1;
  S().toolPathRecording = S().gcodePlayback = S().gcodeLoaded = S().showTools = 1;
  S().cutter1Radius = 7.0f;
  GiveToolPath(4);
  gToolPathPointCount = 3;
  gRenderFlags.showOffsetSurface = 1;
  ResetSystem(true);
  EXPECT_EQ(gCncToolMode, CncToolMode::NoTool);
  EXPECT_EQ(S().simulationOn + S().approaching + S().retracting + S().stopAfterOneRound, 0);
  EXPECT_EQ(S().toolPathRecording + S().gcodePlayback + S().gcodeLoaded + S().showTools, 0);
  EXPECT_EQ(gToolPathPoints, nullptr);
  EXPECT_EQ(gToolPathPointCount, 0);
  EXPECT_EQ(gRenderFlags.showOffsetSurface, 0);
  EXPECT_FLOAT_EQ(S().cutter1Radius, 7.0f);
  EXPECT_EQ(S().usesHorizontalBit, 1);
  // The next model still places CL1-Z by the last mode.
  S().cutter1Position.z = 3.0f;
  PlaceCuttersForModel(Float3{-1, -1, -1}, Float3{1, 1, 1});
  EXPECT_FLOAT_EQ(S().cutter1Position.z, -5.0f);
}

TEST_F(CncTest, TheCylinderPrimitiveIsTheWorkpiece) {
  ASSERT_TRUE(BuildCylinderModel(36, 50.0f, 10.0f, 10.0f, true));
  EXPECT_NEAR(S().workpieceLength, 100.0f, 1e-3);  // rings at -50 and +50
  EXPECT_NEAR(S().workpieceDiameter, 20.0f, 1e-3);
}

// ---- offset surface -----------------------------------------------------------------------------

TEST_F(CncTest, OffsetSurfaceLiesTheGivenDistanceOutAlongTheNormals) {
  LoadIntoModel(MakeIcosphere(2, 10.0f));
  Ui().lineAnswers = {"2.5"};
  ASSERT_TRUE(GenerateOffsetSurface());
  EXPECT_EQ(Ui().prompts.back(), "Specify the offset thickness:");
  ASSERT_NE(gOffsetVertices, nullptr);
  for (int i = 0; i < gVertexCount; ++i) {
    const Float3& p = gOffsetVertices[i];
    EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 12.5f, 0.05f) << i;
  }
  EXPECT_FLOAT_EQ(S().toolPathHeightOffset, -2.5f);
  EXPECT_EQ(gRenderFlags.showOffsetSurface, 1);

  // A second distance replaces the surface; refused answers keep it.
  Ui().lineAnswers = {"1", "-1", kCancelAnswer};
  ASSERT_TRUE(GenerateOffsetSurface());
  const Float3 kept = gOffsetVertices[0];
  EXPECT_FALSE(GenerateOffsetSurface());
  EXPECT_TRUE(Ui().HasMessage("Error", "positive numerical number"));
  EXPECT_FALSE(GenerateOffsetSurface());
  EXPECT_FLOAT_EQ(gOffsetVertices[0].x, kept.x);
  EXPECT_FLOAT_EQ(gOffsetSurfaceDistance, 1.0f);

  gSurfaceScanning = 1;
  EXPECT_FALSE(GenerateOffsetSurface());
  gSurfaceScanning = 0;
  EXPECT_TRUE(Ui().HasMessage("Warning", "Stop scanning first"));
}

TEST_F(CncTest, AVertexWithoutTrianglesKeepsItsPlaceOnTheOffsetSurface) {
  MeshData cube = MakeUnitCube();
  cube.vertices.push_back(Float3{5, 5, 5});
  LoadIntoModel(cube);
  ASSERT_TRUE(BuildOffsetSurface(0.5f));
  EXPECT_FLOAT_EQ(gOffsetVertices[8].x, 5.0f);
  EXPECT_FLOAT_EQ(gOffsetVertices[8].y, 5.0f);
  EXPECT_FLOAT_EQ(gOffsetVertices[8].z, 5.0f);
}

// ---- cutting-tool models ------------------------------------------------------------------------

TEST_F(CncTest, TheShippedToolModelsLoadAtTheirScaleAroundTheCutters) {
  LoadCuttingTools();
  EXPECT_TRUE(Ui().HasMessage("Error", "Why don't you import a triangular model first?"));
  LoadIntoModel(MakeUnitCube());
  LoadCuttingTools();  // no files in the data folder yet: both stay empty
  EXPECT_EQ(gHorizontalBitMesh.triangleCount, 0);
  EXPECT_EQ(gVerticalEndMillMesh.triangleCount, 0);

  InstallCuttingToolModels();
  LoadCuttingTools();
  struct Case {
    const CuttingToolMesh* mesh;
    int axis;
    float low, high;
  } cases[] = {{&gHorizontalBitMesh, 2, -15.0f, 30.0f}, {&gVerticalEndMillMesh, 1, 0.0f, 45.0f}};
  for (const Case& c : cases) {
    const CuttingToolMesh& m = *c.mesh;
    ASSERT_GT(m.triangleCount, 100);
    float low = 1e9f, high = -1e9f, reach = 0.0f;
    int outward = 0;
    for (int i = 0; i < m.triangleCount; ++i) {
      const Int3& t = m.triangles[i];
      for (int v : {t.v0, t.v1, t.v2}) {
        const Float3& p = m.vertices[v];
        const float along = c.axis == 2 ? p.z : p.y, across = c.axis == 2 ? p.y : p.z;
        low = std::min(low, along);
        high = std::max(high, along);
        reach = std::max(reach, std::sqrt(p.x * p.x + across * across));
      }
      // Face normals point away from the axis on the sides (or along it at the ends).
      const Float3 &p = m.vertices[t.v0], &n = m.faceNormals[i];
      const float across = c.axis == 2 ? p.y * n.y : p.z * n.z;
      const float along = c.axis == 2 ? n.z : n.y;
      if (p.x * n.x + across > 0.0f || std::fabs(along) > 0.9f) ++outward;
    }
    EXPECT_NEAR(low, c.low, 1e-3);
    EXPECT_NEAR(high, c.high, 1e-3);
    EXPECT_NEAR(reach, 5.1f, 0.01f);  // just outside a cutter of radius 5
    EXPECT_GT(outward, m.triangleCount * 95 / 100);
  }
  ReleaseCncArrays();
  EXPECT_EQ(gHorizontalBitMesh.vertices, nullptr);
  EXPECT_EQ(gVerticalEndMillMesh.triangleCount, 0);
}
