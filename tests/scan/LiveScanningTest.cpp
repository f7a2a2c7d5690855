// Live scanning without the toolkit: the pattern schedule, the collection of a sequence
// on the capture side, the conversion of a completed sequence into points and the live
// mesh, the per-pass conversion and its readout, the module's choices, and the pattern
// set's file names.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/Model.h"
#include "scan/CaptureState.h"
#include "scan/LiveScanning.h"
#include "scan/PatternSwitching.h"
#include "scan/PhaseMaps.h"
#include "scan/ScanGrid.h"
#include "scan/ScanTriangulation.h"
#include "tests/scan/LargeScan.h"
#include "tests/scan/SyntheticScan.h"
#include "tests/support/FileContents.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"
#include "tests/support/WriteFailures.h"

namespace {

std::vector<int> gPostedPatterns;
std::vector<CapturedSequence> gPostedSequences;

void RecordPattern(int pattern) { gPostedPatterns.push_back(pattern); }
void RecordSequence(CapturedSequence* sequence) {
  gPostedSequences.push_back(*sequence);
  delete sequence;
}

class LiveScanning : public testing::Test {
 protected:
  void SetUp() override {
    gPostedPatterns.clear();
    gPostedSequences.clear();
    gPatternDisplayPoster = RecordPattern;
    gSequencePoster = RecordSequence;
  }
  void TearDown() override {
    gPatternDisplayPoster = nullptr;
    gSequencePoster = nullptr;
    gScanSetupReader = nullptr;
    gScanDimensionsSink = nullptr;
    SetPatternSwitching(false);
    gPhaseSteps = 0;
    gPatternDelay = 20;
    gOneSequencePerSwitching = false;
    gSavePhaseImagesRequested = false;
    ReleaseSequenceBuffers();
    gCaptureState.colorFrame.release();
    gCaptureState.grayFrame.release();
    gScanState = ScanState();
    gSetupType = SetupType();
    gUnwrapAlgorithm = UnwrapAlgorithm();
    ResetSystem(true);
    ReleaseScanPhaseMaps();
    gScanImageWidth = 40000;
    gScanImageHeight = 40000;
  }
};

// ---- the schedule ------------------------------------------------------------------------

TEST_F(LiveScanning, ScheduleOfFourPatternsWithDelayTwenty) {
  struct Row {
    int count;
    int show;
    SequenceCollect collect;
    int frame;
    bool complete;
  };
  const int none = PatternScheduleStep::kNoChange, empty = PatternScheduleStep::kEmptyBox;
  const Row rows[] = {
      {0, none, SequenceCollect::Nothing, -1, false},  {19, none, SequenceCollect::Nothing, -1, false},
      {20, 0, SequenceCollect::Texture, -1, false},    {21, none, SequenceCollect::Nothing, -1, false},
      {40, 1, SequenceCollect::Frame, 0, false},       {60, 2, SequenceCollect::Frame, 1, false},
      {80, 3, SequenceCollect::Frame, 2, false},       {99, none, SequenceCollect::Nothing, -1, false},
      {100, empty, SequenceCollect::Frame, 3, true},   {101, none, SequenceCollect::Frame, 3, true},
  };
  for (const Row& r : rows) {
    const PatternScheduleStep s = PatternScheduleAt(r.count, 4, 20);
    EXPECT_EQ(s.showPattern, r.show) << r.count;
    EXPECT_EQ(s.collect, r.collect) << r.count;
    EXPECT_EQ(s.frameIndex, r.frame) << r.count;
    EXPECT_EQ(s.complete, r.complete) << r.count;
  }
}

TEST_F(LiveScanning, ScheduleForEveryCountAndOddDelays) {
  for (int steps : {3, 5, 7}) {
    EXPECT_EQ(PatternScheduleAt(5, steps, 5).collect, SequenceCollect::Texture);
    for (int k = 2; k <= steps; ++k) {
      const PatternScheduleStep s = PatternScheduleAt(k * 5, steps, 5);
      EXPECT_EQ(s.showPattern, k - 1);
      EXPECT_EQ(s.frameIndex, k - 2);
      EXPECT_FALSE(s.complete);
    }
    EXPECT_TRUE(PatternScheduleAt((steps + 1) * 5, steps, 5).complete);
  }
  // "Delay" lowered in mid-sequence: a count beyond (N + 1) D completes at once.
  EXPECT_TRUE(PatternScheduleAt(70, 4, 10).complete);
  EXPECT_EQ(PatternScheduleAt(70, 4, 10).showPattern, PatternScheduleStep::kNoChange);
  // A delay below 1 counts as 1; an unknown step count asks for nothing.
  EXPECT_EQ(PatternScheduleAt(1, 4, 0).collect, SequenceCollect::Texture);
  EXPECT_TRUE(PatternScheduleAt(5, 4, -3).complete);
  EXPECT_EQ(PatternScheduleAt(20, 6, 20).collect, SequenceCollect::Nothing);
}

// ---- the collection ----------------------------------------------------------------------

// Runs the capture side's pattern steps and collection for passes, with frames whose
// grey level is the pass number (mod 256).
void RunPasses(int passes, int& frameCount, int& pass) {
  for (int i = 0; i < passes; ++i, ++pass) {
    gCaptureState.grayFrame.setTo(pass % 256);
    gCaptureState.colorFrame.setTo(cv::Scalar(pass % 256, 0, 0));
    AdvancePatternDisplay(frameCount);
    CollectSequenceFrame(frameCount);
  }
}

void PrepareCollection(int steps, int w, int h) {
  gCaptureState.roiWidth = w;
  gCaptureState.roiHeight = h;
  gCaptureState.grayFrame = cv::Mat::zeros(h, w, CV_8UC1);
  gCaptureState.colorFrame = cv::Mat::zeros(h, w, CV_8UC3);
  gPhaseSteps = steps;
  SetPatternSwitching(true);
  AllocateSequenceBuffers(steps);
}

TEST_F(LiveScanning, CollectionTakesOneFramePerPatternAndRestarts) {
  PrepareCollection(4, 40, 30);
  EXPECT_EQ(LoadedPhaseSteps(), 4);
  EXPECT_EQ(gObjectMaps.phase.size(), cv::Size(40, 30));
  EXPECT_EQ(gDisplayMaps.phase.size(), cv::Size(40, 30));
  int frameCount = 0, pass = 0;
  RunPasses(101, frameCount, pass);
  ASSERT_EQ(gPostedSequences.size(), 1u);
  const CapturedSequence& s = gPostedSequences[0];
  ASSERT_EQ(s.frames.size(), 4u);
  EXPECT_EQ(s.texture.at<cv::Vec3b>(0, 0)[0], 20);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(s.frames[k].at<unsigned char>(5, 5), 40 + 20 * k) << k;
  EXPECT_EQ(gPostedPatterns, (std::vector<int>{0, 1, 2, 3, PatternScheduleStep::kEmptyBox}));
  EXPECT_EQ(frameCount, 1);  // restarted at 0, then counted

  // The next sequence's texture frame is taken at count 20 again.
  RunPasses(101, frameCount, pass);
  ASSERT_EQ(gPostedSequences.size(), 2u);
  EXPECT_EQ(gPostedSequences[1].texture.at<cv::Vec3b>(0, 0)[0], 101 + 19);
  EXPECT_EQ(gPostedSequences[1].frames[3].at<unsigned char>(0, 0), 101 + 99);
  // The handed-over frames are the GUI's own: later passes do not write into them.
  EXPECT_EQ(gPostedSequences[0].frames[0].at<unsigned char>(5, 5), 40);
}

TEST_F(LiveScanning, CollectionStopsWithoutPatternsBuffersOrSwitching) {
  PrepareCollection(3, 20, 10);
  int frameCount = 0, pass = 0;
  // Released buffers ("Destroy Patterns" in mid-sequence): nothing collected, the counter stays.
  RunPasses(30, frameCount, pass);
  ReleaseSequenceBuffers();
  const int stopped = frameCount;
  RunPasses(100, frameCount, pass);
  EXPECT_EQ(frameCount, stopped);
  EXPECT_TRUE(gPostedSequences.empty());

  // Multi-patch mode: one sequence, then the switching is off.
  gPostedPatterns.clear();
  PrepareCollection(3, 20, 10);
  gOneSequencePerSwitching = true;
  frameCount = 0;
  RunPasses(81, frameCount, pass);
  EXPECT_EQ(gPostedSequences.size(), 1u);
  EXPECT_FALSE(gCaptureState.patternSwitching);
  RunPasses(40, frameCount, pass);
  EXPECT_EQ(gPostedPatterns.size(), 4u);  // no pattern posted after the switching stopped
}

// The GUI may take the sequence and the user press "Run Scan" before the capture thread
// has gone on: that press stands, and the next sequence is collected.
TEST_F(LiveScanning, RunScanPressedAsTheSequenceArrivesStands) {
  PrepareCollection(3, 20, 10);
  gOneSequencePerSwitching = true;
  gSequencePoster = [](CapturedSequence* sequence) {
    RecordSequence(sequence);
    SetPatternSwitching(true);
  };
  int frameCount = 0, pass = 0;
  RunPasses(81, frameCount, pass);
  ASSERT_EQ(gPostedSequences.size(), 1u);
  EXPECT_TRUE(gCaptureState.patternSwitching);
  RunPasses(81, frameCount, pass);
  EXPECT_EQ(gPostedSequences.size(), 2u);
}

// "Multi-Patches" stops the switching in mid-sequence and "Run Scan" resumes it, the
// object turned in between: the sequence that completes is taken whole after the resume,
// not finished with the frames of the old pose.
TEST_F(LiveScanning, SwitchingResumedInMidSequenceCollectsAFreshSequence) {
  PrepareCollection(4, 40, 30);
  gOneSequencePerSwitching = true;
  int frameCount = 0, pass = 0;
  RunPasses(50, frameCount, pass);  // the texture and the first frame taken
  SetPatternSwitching(false);
  ASSERT_TRUE(gPostedSequences.empty());
  const int resumed = pass;
  SetPatternSwitching(true);
  RunPasses(101, frameCount, pass);
  ASSERT_EQ(gPostedSequences.size(), 1u);
  const CapturedSequence& s = gPostedSequences[0];
  EXPECT_GE(s.texture.at<cv::Vec3b>(0, 0)[0], resumed);
  for (int k = 0; k < 4; ++k) EXPECT_GE(s.frames[k].at<unsigned char>(0, 0), resumed) << k;
  EXPECT_EQ(s.generation, gSequenceGeneration);
}

// ---- a completed sequence ----------------------------------------------------------------

SyntheticScanSettings LiveSpec() {
  SyntheticScanSettings s;
  s.width = 160;
  s.height = 120;
  s.verticalFringes = true;
  s.fringePeriod = 16.0;
  s.hemisphereRadius = 30.0;
  return s;
}

TEST_F(LiveScanning, SequenceOfAKnownSurfaceBecomesItsHeightsAndALiveMesh) {
  const SyntheticScanSettings surface = LiveSpec();
  const SyntheticScan scan = MakeSyntheticScan(surface);
  PrepareLiveScan(4, surface.width, surface.height);
  ScanSetup setup;
  setup.barycenter = false;
  setup.renderStep = 2;
  setup.skew = static_cast<float>(surface.width / surface.fringePeriod);  // cancels the carrier
  setup.scale = 10.0f;
  const int count = ProcessCapturedSequence(SequenceOf(scan, 4), setup, "");
  // Most lit pixels on the step-2 grid make points.
  const int litSamples = ((surface.width - 2 * surface.border) / 2) * ((surface.height - 2 * surface.border) / 2);
  EXPECT_GT(count, litSamples * 9 / 10);
  EXPECT_EQ(gVertexCount, count);
  EXPECT_EQ(gRenderStep, 2);

  // Height = (true phase - carrier) x scale, up to one whole-cycle offset for the scan.
  const float* markers = gObjectMaps.markerMap.ptr<float>();
  double offset = 0.0, worst = 0.0;
  bool first = true;
  for (int r = 0; r < surface.height; r += 2)
    for (int c = 0; c < surface.width; c += 2) {
      if (markers[r * surface.width + c] != kUnwrappedMarker || gObjectMaps.modulationMask.at<unsigned char>(r, c))
        continue;
      const Float3& p = gVertices[gScanIndexGrid[r][c]];
      const double expected =
          (scan.truePhase.at<double>(r, c) - static_cast<double>(c) / surface.width * setup.skew) * setup.scale;
      if (first) offset = std::round((p.z - expected) / setup.scale) * setup.scale;
      first = false;
      worst = std::max(worst, std::abs(p.z - expected - offset));
    }
  EXPECT_LT(worst, 0.03 * setup.scale);
  // The hemisphere stands out of the plane by its height.
  EXPECT_GT(gBoundingBoxSize.z, 0.9 * surface.hemisphereHeight * setup.scale);

  // "ON Triangulation", then the next sequence brings a live mesh.
  StartScanTriangulation();
  ASSERT_EQ(gSurfaceScanning, 1);
  ProcessCapturedSequence(SequenceOf(scan, 4), setup, "");
  EXPECT_GT(gTriangleCount, count);  // about two per grid cell
  for (int t = 0; t < gTriangleCount; ++t)
    for (int v : {gTriangles[t].v0, gTriangles[t].v1, gTriangles[t].v2}) ASSERT_LT(v, gVertexCount);
}

TEST_F(LiveScanning, SequenceIsNotConvertedUnlessTheModuleConvertsOrTheSizesFit) {
  const SyntheticScanSettings surface = LiveSpec();
  const SyntheticScan scan = MakeSyntheticScan(surface);
  PrepareLiveScan(4, surface.width, surface.height);
  gScanState.convertWithoutReference = 0;
  EXPECT_EQ(ProcessCapturedSequence(SequenceOf(scan, 4), ScanSetup(), ""), 0);
  EXPECT_EQ(gVertexCount, 0);
  gScanState.convertWithoutReference = 1;
  // Frames of another ROI than the maps were made for.
  SyntheticScanSettings other = surface;
  other.width = 100;
  EXPECT_EQ(ProcessCapturedSequence(SequenceOf(MakeSyntheticScan(other), 4), ScanSetup(), ""), 0);
  // A sequence that does not hold its N frames.
  CapturedSequence broken = SequenceOf(scan, 4);
  broken.frames.pop_back();
  EXPECT_EQ(ProcessCapturedSequence(broken, ScanSetup(), ""), 0);
}

// A sequence completed before "Multi-Patches" stopped the switching, converted after it,
// would become a patch that no "Run Scan" asked for, of the pose before.
TEST_F(LiveScanning, ASequenceBegunBeforeTheLastSwitchIsNotConverted) {
  const SyntheticScanSettings surface = LiveSpec();
  const SyntheticScan scan = MakeSyntheticScan(surface);
  PrepareLiveScan(4, surface.width, surface.height);
  const CapturedSequence before = SequenceOf(scan, 4);
  SetPatternSwitching(false);
  EXPECT_EQ(ProcessCapturedSequence(before, ScanSetup(), ""), 0);
  EXPECT_EQ(gVertexCount, 0);
  EXPECT_GT(ProcessCapturedSequence(SequenceOf(scan, 4), ScanSetup(), ""), 1000);
}

TEST_F(LiveScanning, EveryUnwrapperConvertsAndASequenceWithoutFringesMakesNoPoints) {
  SyntheticScanSettings surface = LiveSpec();
  surface.height = 180;  // "Flood-Fill" starts in a 128 x 128 block
  surface.width = 200;
  const SyntheticScan scan = MakeSyntheticScan(surface);
  SyntheticScanSettings darkSpec = surface;
  darkSpec.amplitude = 0.0;  // no fringes: nothing can be unwrapped
  const SyntheticScan dark = MakeSyntheticScan(darkSpec);
  PrepareLiveScan(4, surface.width, surface.height);
  for (const char* label : {"Quality-G", "Flood-Fill", "MultiLevel", "Linear"}) {
    ASSERT_TRUE(SelectUnwrapAlgorithmByLabel(label));
    EXPECT_GT(ProcessCapturedSequence(SequenceOf(scan, 4), ScanSetup(), ""), 1000) << label;
    EXPECT_EQ(ProcessCapturedSequence(SequenceOf(dark, 4), ScanSetup(), ""), 0) << label;
  }
}

TEST_F(LiveScanning, SavePhaseImagesWritesOneSetFromTheNextSequence) {
  // Inside this run's own temporary home: runs side by side must not share it.
  const std::filesystem::path folder = TestTempFile("live_scan_test");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "CapturedImages");
  const std::string data = folder.string() + "/";
  EXPECT_EQ(PhaseStepImageFileName(data, 4, 2), data + "CapturedImages/step4_1000002.bmp");

  const SyntheticScanSettings surface = LiveSpec();
  const SyntheticScan scan = MakeSyntheticScan(surface);
  PrepareLiveScan(4, surface.width, surface.height);
  gSavePhaseImagesRequested = true;
  ProcessCapturedSequence(SequenceOf(scan, 4), ScanSetup(), data);
  EXPECT_FALSE(gSavePhaseImagesRequested);
  for (int k = 0; k <= 4; ++k) EXPECT_TRUE(std::filesystem::exists(PhaseStepImageFileName(data, 4, k))) << k;
  EXPECT_FALSE(std::filesystem::exists(PhaseStepImageFileName(data, 4, 5)));
  std::filesystem::remove_all(folder / "CapturedImages");
  std::filesystem::create_directories(folder / "CapturedImages");
  ProcessCapturedSequence(SequenceOf(scan, 4), ScanSetup(), data);
  EXPECT_TRUE(std::filesystem::is_empty(folder / "CapturedImages"));

  // Over the set of an earlier sequence, a write that fails on the way keeps it and says why.
  for (int k = 0; k <= 4; ++k) WriteWholeFile(PhaseStepImageFileName(data, 4, k), "earlier " + std::to_string(k));
  Ui().Clear();
  gSavePhaseImagesRequested = true;
  {
    FileSizeLimit limit(64);
    ProcessCapturedSequence(SequenceOf(scan, 4), ScanSetup(), data);
  }
  for (int k = 0; k <= 4; ++k)
    EXPECT_EQ(ReadWholeFile(PhaseStepImageFileName(data, 4, k)), "earlier " + std::to_string(k));
  EXPECT_EQ(FolderEntries((folder / "CapturedImages").string()).size(), 5u);
  EXPECT_TRUE(Ui().HasMessage("Error", "The phase-shift pictures are not saved in " + data +
                                           "CapturedImages/.\n\nThe file would be larger than the file size limit"));
  std::filesystem::remove_all(folder);
}

// ---- the per-pass conversion ---------------------------------------------------------------

// Object maps of w x h where every pixel is unwrapped with the given phase.
void FlatUnwrappedMaps(int w, int h, float phase) {
  AllocateObjectPhaseMaps(w, h);
  gObjectMaps.phase.setTo(phase);
  gObjectMaps.markerMap.setTo(kUnwrappedMarker);
  gObjectMaps.modulationMask.setTo(0);
}

TEST_F(LiveScanning, ComputeScanPointsNeedsRenderingAndAConversion) {
  FlatUnwrappedMaps(64, 48, 0.0f);
  gScanImageWidth = 64;
  gScanImageHeight = 48;
  ASSERT_EQ(AllocateScanGrid(), 1);
  EXPECT_EQ(ComputeScanPoints(ScanSetup()), 0);  // nothing switched on
  BeginScanRendering(false);
  gScanState.renderingOn = 0;  // "Stop/Start" checked
  EXPECT_EQ(ComputeScanPoints(ScanSetup()), 0);
  gScanState.renderingOn = 1;
  gScanState.convertWithoutReference = 0;
  EXPECT_EQ(ComputeScanPoints(ScanSetup()), 0);
  gScanState.convertWithoutReference = 1;
  ScanSetup s;
  s.renderStep = 1;
  EXPECT_EQ(ComputeScanPoints(s), 64 * 48);
}

TEST_F(LiveScanning, RenderStepFortyOnVgaConvertsSixteenByTwelve) {
  FlatUnwrappedMaps(640, 480, 0.25f);
  gScanImageWidth = 640;
  gScanImageHeight = 480;
  ASSERT_EQ(AllocateScanGrid(), 1);
  BeginScanRendering(false);
  gRenderStep = 3;
  ScanSetup s;
  s.renderStep = 40;
  EXPECT_EQ(ComputeScanPoints(s), 16 * 12);
  EXPECT_EQ(gRenderStep, 40);
}

TEST_F(LiveScanning, CentringRotationsAndTheReadout) {
  // A flat square of 3 x 3 pixels with z = 0.5 x scale at every point.
  FlatUnwrappedMaps(3, 3, 0.5f);
  gScanImageWidth = 3;
  gScanImageHeight = 3;
  ASSERT_EQ(AllocateScanGrid(), 1);
  BeginScanRendering(false);
  std::string shown;
  static std::string* sink = nullptr;
  sink = &shown;
  gScanDimensionsSink = [](const std::string& text) { *sink = text; };
  ScanSetup s;
  s.renderStep = 1;
  s.width = 20.0f;
  s.height = 10.0f;
  s.skew = 0.0f;
  s.scale = 4.0f;
  s.barycenter = true;
  ASSERT_EQ(ComputeScanPoints(s), 9);
  EXPECT_NEAR(gScanVertices[0].x, -10.0f, 1e-5f);
  EXPECT_NEAR(gScanVertices[0].y, -5.0f, 1e-5f);
  EXPECT_NEAR(gScanVertices[0].z, 0.0f, 1e-5f);
  EXPECT_EQ(shown, "W=20.00 \nH=10.00 \nD=0.00");

  // Each rotation by 90 degrees, in the module's own sense.
  struct Case {
    float ScanSetup::*angle;
    Float3 expected;  // where the first corner (-10, -5, 0) goes
  };
  const Case cases[] = {{&ScanSetup::xRot, {-10.0f, 0.0f, 5.0f}},
                        {&ScanSetup::yRot, {0.0f, -5.0f, -10.0f}},
                        {&ScanSetup::zRot, {-5.0f, 10.0f, 0.0f}}};
  for (const Case& c : cases) {
    ScanSetup r = s;
    r.*(c.angle) = 90.0f;
    ASSERT_EQ(ComputeScanPoints(r), 9);
    EXPECT_NEAR(gScanVertices[0].x, c.expected.x, 1e-4f);
    EXPECT_NEAR(gScanVertices[0].y, c.expected.y, 1e-4f);
    EXPECT_NEAR(gScanVertices[0].z, c.expected.z, 1e-4f);
  }
  gScanDimensionsSink = nullptr;
}

TEST_F(LiveScanning, ReadoutReplacesHugeComponentsByZero) {
  Float3 size{2e8f, -3e8f, 12.345f};
  EXPECT_EQ(ShowScanDimensions(size), "W=0.00 \nH=0.00 \nD=12.35");
  EXPECT_EQ(size.x, 0.0f);
  EXPECT_EQ(size.y, 0.0f);
  Float3 inside{1e8f, -1e8f, 0.0f};
  ShowScanDimensions(inside);
  EXPECT_EQ(inside.x, 1e8f);
}

// ---- the module's choices ------------------------------------------------------------------

TEST_F(LiveScanning, SetupAndUnwrapChoicesByLabel) {
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(SelectSetupTypeByLabel(kSetupTypeLabels[i]));
    const int flags[5] = {gSetupType.setup1, gSetupType.setup2, gSetupType.setup3, gSetupType.setup4,
                          gSetupType.setup5};
    for (int j = 0; j < 5; ++j) EXPECT_EQ(flags[j], i == j ? 1 : 0);
    EXPECT_EQ(gScanState.collimatingSetup, i >= 3 ? 1 : 0);
  }
  EXPECT_FALSE(SelectSetupTypeByLabel("Phase-to-Coordinates Conv. Algorithms"));
  EXPECT_EQ(gSetupType.setup5, 1);  // the title item changes nothing
  EXPECT_FALSE(SelectSetupTypeByLabel(nullptr));

  const std::pair<const char*, UnwrapMethod> methods[] = {{"Flood-Fill", UnwrapMethod::FloodFill},
                                                          {"MultiLevel", UnwrapMethod::MultiLevel},
                                                          {"Linear", UnwrapMethod::Linear},
                                                          {"Quality-G", UnwrapMethod::QualityGuided}};
  for (const auto& m : methods) {
    ASSERT_TRUE(SelectUnwrapAlgorithmByLabel(m.first));
    EXPECT_EQ(SelectedUnwrapMethod(), m.second);
    EXPECT_EQ(gUnwrapAlgorithm.qualityGuided + gUnwrapAlgorithm.floodFill + gUnwrapAlgorithm.multiLevel +
                  gUnwrapAlgorithm.linear,
              1);
  }
  ASSERT_TRUE(SelectUnwrapAlgorithmByLabel("Linear"));
  EXPECT_FALSE(SelectUnwrapAlgorithmByLabel("Phase Unwrapping Algorithm"));
  EXPECT_EQ(SelectedUnwrapMethod(), UnwrapMethod::Linear);
}

// Starting a scan resets the model through the scan grid: the user's setup choice stays.
TEST_F(LiveScanning, SetupChoiceSurvivesStartingAScan) {
  ASSERT_TRUE(SelectSetupTypeByLabel(kSetupTypeLabels[3]));
  FlatUnwrappedMaps(32, 24, 0.0f);
  gScanImageWidth = 32;
  gScanImageHeight = 24;
  ASSERT_EQ(AllocateScanGrid(), 1);
  BeginScanRendering(true);
  EXPECT_EQ(gSetupType.setup4, 1);
  EXPECT_EQ(gSetupType.setup2, 0);
  EXPECT_EQ(gScanState.collimatingSetup, 1);
  ResetSystem(true);
  EXPECT_EQ(gSetupType.setup4, 1);
  EXPECT_EQ(gScanState.convertWithReference, 0);
}

// ---- pattern files -------------------------------------------------------------------------

TEST_F(LiveScanning, PatternSetNamesFollowTheChosenFile) {
  EXPECT_EQ(PatternSetFileNames("/p/set_1000002.png", 4, true),
            (std::vector<std::string>{"/p/set_1000000.png", "/p/set_1000001.png", "/p/set_1000002.png",
                                      "/p/set_1000003.png"}));
  EXPECT_EQ(PatternSetFileNames("/p/a_1000000.bmp", 3, false),
            (std::vector<std::string>{"/p/a_1000000.bmp", "/p/a_1000001.bmp", "/p/a_1000002.bmp"}));
  EXPECT_TRUE(PatternSetFileNames("0.bmp", 4, false).empty());
  // The chosen file's extension decides; the filter only when it tells nothing.
  EXPECT_TRUE(PatternSetIsPng("/p/a_1000000.PNG", 1));
  EXPECT_FALSE(PatternSetIsPng("/p/a_1000000.bmp", 2));
  EXPECT_TRUE(PatternSetIsPng("/p/a_1000000", 2));
  EXPECT_FALSE(PatternSetIsPng("/p/a_1000000", 3));
  EXPECT_TRUE(PatternSetFileNames("", 4, false).empty());
  EXPECT_EQ(MissingPatternText(4, false),
            "One of the four patterns is missing!\n\nNote: The image name must end with a digit like 0.bmp, 1.bmp, "
            "2.bmp, 3.bmp...");
  EXPECT_EQ(MissingPatternText(3, false),
            "One of the three patterns is missing!\n\nNote: The image name must end with a digit like 0.bmp, 1.bmp, "
            "2.bmp...");
  EXPECT_EQ(MissingPatternText(5, true),
            "One of the five patterns is missing!\n\nNote: The image name must end with a digit like 0.png, 1.png, "
            "2.png, 3.png...");
  EXPECT_EQ(MissingPatternText(7, true),
            "One of the seven patterns is missing!\n\nNote: The image name must end with a digit like 0.png, 1.png, "
            "2.png, 3.png, 4.png, 5.png, 6.png...");
}

}  // namespace
