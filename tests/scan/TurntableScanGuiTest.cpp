// The live scanning road with a camera that sees what the pattern window shows on a
// known object (tests/scan/TurntableCamera.h): "360 Scanning" with two patches of an
// object turned between them, aligned and exported, and a scan with a reference plane
// captured by the same camera. The widgets are driven through their callbacks.
#include <gtest/gtest.h>

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Multiline_Output.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Shared_Image.H>
#include <FL/Fl_Spinner.H>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/lifecycle/Lifecycle.h"
#include "app/model/Model.h"
#include "app/model/ScanPatch.h"
#include "app/widgets/SliderWidgets.h"
#include "platform/ShellHelpers.h"
#include "scan/CameraCapture.h"
#include "scan/CameraCommands.h"
#include "scan/CameraModulePanel.h"
#include "scan/FringePatterns.h"
#include "scan/LiveScanning.h"
#include "scan/PhaseMaps.h"
#include "scan/PatternSwitching.h"
#include "scan/PatternWindow.h"
#include "scan/ScanModule.h"
#include "scan/ScanningModuleWindow.h"
#include "tests/scan/PatternWindowProjector.h"
#include "tests/scan/CameraPanelKept.h"
#include "tests/scan/ScanStateKept.h"
#include "tests/scan/TurntableCamera.h"
#include "tests/shell/ShellGuiFixture.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"
#include "view/ViewCallbacks.h"
#include "view/ViewFrame.h"

namespace {

using turntable::Rig;
using turntable::Scene;
using turntable::Stage;

// The scanning window's start values for the plane ("W: ", "H: ", "Width", "Height"),
// the fringe pitch "P: " and the pupils "D: ", "L: " (the angle of the projector).
constexpr double kPlaneMm = 140.0;
constexpr double kPitchPixels = 32.0;
constexpr double kPupilDistance = 60.0, kWorkingDistance = 200.0;
constexpr int kColumns = 320, kRows = 240;  // "Desired ROI" 320x240

// A rig that the module's start values describe: the carrier has "P: " camera pixels
// per cycle on the plane, and a height z adds z sin(atan(D / L)) / k cycles with
// k = "P: " x the plane's millimetres per column, so that the conversion with reference
// (setup 2) gives z back; without reference "Skew" = columns / "P: " and "Scale" = the
// millimetres of height per cycle do the same.
Rig ScannerRig() {
  Rig rig;
  rig.width = kColumns;
  rig.height = kRows;
  rig.mmPerColumn = kPlaneMm / (kColumns - 1);
  rig.mmPerRow = kPlaneMm / (kRows - 1);
  const double k = rig.mmPerColumn * kPitchPixels;
  rig.cyclesPerMmX = 1.0 / k;
  rig.cyclesPerMmZ = std::sin(std::atan(kPupilDistance / kWorkingDistance)) / k;
  rig.phaseOffset = 1.5;
  rig.pitch = 16.0;
  return rig;
}

double HeightPerCycle() { return 1.0 / ScannerRig().cyclesPerMmZ; }

// On the turntable before a black backdrop: a flat body with a ridge across its top and a
// bump, so that only the true turn fits two views of it together.
Rig TurntableRig() {
  Rig rig = ScannerRig();
  rig.object = {{{70.0, 72.0, 50.0}, {45.0, 40.0, 16.0}, turntable::Rotation(0.0, 0.0, 10.0), {0.75, 0.8, 0.85}},
                {{70.0, 95.0, 58.0}, {30.0, 8.0, 10.0}, cv::Matx33d::eye(), {0.6, 0.7, 0.9}},
                {{48.0, 50.0, 58.0}, {9.0, 14.0, 10.0}, cv::Matx33d::eye(), {0.8, 0.7, 0.6}}};
  rig.turntableAxis = {68.0, 0.0, 48.0};
  return rig;
}

std::string PatternBase() { return TestTempFile("fringes"); }

// Four vertical 4-step patterns of 16 pixels per cycle from the generator, as PNG files;
// returns the first file.
std::string WriteGeneratedPatterns() {
  FringePatternType = 2;  // "Vertical 4-Step"
  GenerateFringePatterns(16, 127.5, 127.5, 256, 32);
  const std::string base = PatternBase();
  EXPECT_TRUE(SaveFringePatterns(base, ".png"));
  return FringePatternFileName(base, 0, ".png");
}

void Press(Fl_Widget* button, bool on) {
  static_cast<Fl_Button*>(button)->value(on ? 1 : 0);
  button->do_callback();
}

void Type(FL_SliderInputFloat* slider, double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  slider->input->value(text);
  slider->input->do_callback();
}

// A choice's item picked as a user picks it (the item's own callback, else the choice's).
void Pick(Fl_Choice* choice, const char* label) {
  const Fl_Menu_Item* item = choice->find_item(label);
  ASSERT_NE(item, nullptr) << label;
  choice->picked(item);
}

std::vector<cv::Vec3d> ModelPoints() {
  std::vector<cv::Vec3d> points;
  for (int i = 0; i < gVertexCount; ++i) points.emplace_back(gVertices[i].x, gVertices[i].y, gVertices[i].z);
  return points;
}

// The vertices of an ASCII PLY file as the export writes it.
std::vector<cv::Vec3d> ReadPlyVertices(const std::string& path) {
  std::ifstream in(path);
  std::vector<cv::Vec3d> points;
  std::string line;
  long long count = -1;
  while (std::getline(in, line) && line != "end_header")
    if (line.rfind("element vertex ", 0) == 0) count = std::stoll(line.substr(15));
  for (long long i = 0; i < count && std::getline(in, line); ++i) {
    std::istringstream fields(line);
    cv::Vec3d p;
    fields >> p[0] >> p[1] >> p[2];
    points.push_back(p);
  }
  return points;
}

// The shift s that puts points + s onto the object best (least squares, Gauss-Newton
// from the shift of the centroids of the points and of what the camera sees).
cv::Vec3d FitShiftOntoObject(const Scene& scene, const std::vector<cv::Vec3d>& points) {
  cv::Vec3d seen(0, 0, 0), mean(0, 0, 0);
  int n = 0;
  for (int r = 0; r < kRows; r += 3)
    for (int c = 0; c < kColumns; c += 3) {
      const turntable::Ellipsoid* part = nullptr;
      const cv::Vec3d p = scene.SurfacePoint(c, r, &part);
      if (part) {
        seen += p;
        ++n;
      }
    }
  for (const cv::Vec3d& p : points) mean += p;
  cv::Vec3d shift = seen / std::max(n, 1) - mean / static_cast<int>(std::max<size_t>(points.size(), 1));
  for (int iteration = 0; iteration < 15; ++iteration) {
    cv::Matx33d normal = cv::Matx33d::zeros();
    cv::Vec3d right(0, 0, 0);
    for (const cv::Vec3d& p : points) {
      const double d = scene.DistanceToObject(p + shift);
      if (iteration > 5 && std::abs(d) > 5.0) continue;  // a stray point does not pull
      const cv::Vec3d g = scene.ObjectNormal(p + shift);
      normal += g * g.t();
      right -= d * g;
    }
    shift += normal.inv() * right;
  }
  return shift;
}

// The rigid motion (R, t) that puts R p + t onto the object best (point-to-plane
// Gauss-Newton from the identity).
void FitRigidOntoObject(const Scene& scene, const std::vector<cv::Vec3d>& points, cv::Matx33d* R, cv::Vec3d* t) {
  *R = cv::Matx33d::eye();
  *t = cv::Vec3d(0, 0, 0);
  for (int iteration = 0; iteration < 15; ++iteration) {
    cv::Matx66d normal = cv::Matx66d::zeros();
    cv::Vec6d right = cv::Vec6d::all(0);
    for (const cv::Vec3d& p : points) {
      const cv::Vec3d q = (*R) * p + *t;
      const double d = scene.DistanceToObject(q);
      if (iteration > 5 && std::abs(d) > 5.0) continue;
      const cv::Vec3d n = scene.ObjectNormal(q);
      const cv::Vec3d c = q.cross(n);
      const cv::Vec6d j(c[0], c[1], c[2], n[0], n[1], n[2]);
      normal += j * j.t();
      right -= d * j;
    }
    const cv::Vec6d step = normal.inv() * right;
    cv::Matx33d turn;
    cv::Rodrigues(cv::Vec3d(step[0], step[1], step[2]), turn);
    *R = turn * (*R);
    *t = turn * (*t) + cv::Vec3d(step[3], step[4], step[5]);
  }
}

struct Distances {
  double rms = 0, largest = 0;
  size_t beyond = 0;  // points farther than the tolerance
};

template <class Distance>
Distances Measure(const std::vector<cv::Vec3d>& points, double tolerance, Distance distance) {
  Distances d;
  for (const cv::Vec3d& p : points) {
    const double e = std::abs(distance(p));
    d.rms += e * e;
    d.largest = std::max(d.largest, e);
    if (e > tolerance) ++d.beyond;
  }
  d.rms = points.empty() ? 0.0 : std::sqrt(d.rms / points.size());
  return d;
}

class TurntableScanGui : public testing::Test {
 protected:
  void SetUp() override {
    EnsureMainWindowAndView(true);
    gFileDialogOverride = AnswerDialog;
    gDialogAnswer.clear();
    gDialogFilter = 0;
    patternType_ = FringePatternType;
    patterns_ = WriteGeneratedPatterns();
  }
  void TearDown() override {
    // The pattern files go with the test: the next one's save would be asked to replace them.
    std::error_code ignored;
    for (int k = 0; k < kPatternSlotCount; ++k)
      std::filesystem::remove(FringePatternFileName(PatternBase(), k, ".png"), ignored);
    FringePatternType = patternType_;
    StopCamera(nullptr, nullptr);
    turntable::DetachStage();
    stage_.reset();
    DestroyPatterns();
    Fl::check();
    if (gScanModuleWindow) CloseScanningModule();
    HideCameraModule();
    gFileDialogOverride = nullptr;
    MakeViewContextCurrent();
    gScanState = ScanState();
    ResetSystem(true);
    ReleaseScanPhaseMaps();
    gCaptureState.roiWidth = 400;
    gCaptureState.roiHeight = 400;
    gPatternDelay = 20;
    gUnwrapAlgorithm = UnwrapAlgorithm();
  }

  // The scanning module in real-time mode (without reference), the camera panel docked
  // with a 320x240 ROI, the patterns imported and the stage's camera in place.
  void PrepareLiveScan(Stage& stage) {
    ShowScanningModule();
    ScanModuleWidgets& m = gScanModule;
    Press(m.enableRts, true);
    Press(m.withoutReference, true);
    Press(m.liveScan, true);
    CameraPanelWidgets& p = gCameraPanel;
    gDesiredRoiItems[2].do_callback(p.roi);  // "320x240"
    ASSERT_EQ(gCaptureState.roiWidth, kColumns);
    Press(p.enableSwitching, true);
    p.delay->value(3);
    p.delay->do_callback();
    gDialogAnswer = patterns_;
    gDialogFilter = 1;  // "PNG (*.png)"
    Pick(p.phaseStepChoice, "  4-Step");
    ASSERT_EQ(LoadedPhaseSteps(), 4);
    turntable::AttachStage(stage);
  }

  void StartCameraAndRendering() {
    Ui().yesNoAnswers.push_back(false);  // the camera, not a video file
    gCameraPanel.startCam->do_callback();
    ASSERT_TRUE(IsCaptureOpen());
    Ui().yesNoAnswers.push_back(true);  // vertical fringes
    gScanModule.startWithoutReference->do_callback();
    ASSERT_EQ(gPointCloudRendering, 1);
  }

  // The live scan of the stage under way, "Skew" and "Scale" set for its fringes, until it
  // shows the object.
  void ScanTheStage(Stage& stage) {
    ASSERT_NO_FATAL_FAILURE(PrepareLiveScan(stage));
    Type(gScanModule.skew, kColumns / kPitchPixels);
    Type(gScanModule.scale, HeightPerCycle());
    ASSERT_NO_FATAL_FAILURE(StartCameraAndRendering());
    ASSERT_TRUE(PumpUntil([] { return gVertexCount > 1000; }, 60));
  }

  // Until a sequence whose every frame was exposed after now has been converted.
  bool PumpUntilFreshSequenceConverted() {
    const long long posted = turntable::SequencesPosted();
    return PumpUntil([&] { return turntable::SequencesConverted() >= posted + 2; }, 60);
  }

  // The stage outlives the camera that looks at it: TearDown stops the camera first.
  Stage& NewStage(const Rig& rig) {
    stage_ = std::make_unique<Stage>(rig);
    return *stage_;
  }

  std::string patterns_;
  int patternType_ = 0;
  std::unique_ptr<Stage> stage_;
  MainWindowKept window_{EnsureMainWindow};
  CameraPanelKept panel_{[] { EnsureMainWindowAndView(true); }};
  ScanStateKept scan_;
};

// Two patches of an object turned on the turntable between them: both added, the second
// aligned onto the first, and " - All Scanned Patches" writes both with the object's shape.
TEST_F(TurntableScanGui, TwoPatchesOfATurnedObjectAreAlignedAndExportedWithItsShape) {
  const Rig rig = TurntableRig();
  constexpr double kTurn = 30.0;
  Stage& stage = NewStage(rig);
  ASSERT_NO_FATAL_FAILURE(ScanTheStage(stage));
  ScanModuleWidgets& m = gScanModule;

  // "Multi-Patches" pauses the collection; a sequence completed just before the press is
  // out of date and becomes no patch: "Run Scan" takes the first.
  Press(m.multiPatch[0], true);
  ASSERT_EQ(gScanState.multiPatchMode, 1);
  Press(m.multiPatch[1], true);  // "Align Patches"
  ASSERT_EQ(gScanState.alignPatches, 1);
  const long long exposed = stage.exposures();
  ASSERT_TRUE(PumpUntil([&] { return stage.exposures() >= exposed + 2; }, 60));
  ASSERT_TRUE(PumpUntil([] { return turntable::SequencesConverted() == turntable::SequencesPosted(); }, 60));
  ASSERT_EQ(gPatchCount, 0);
  m.multiPatch[5]->do_callback();  // "Run Scan"
  ASSERT_TRUE(PumpUntil([] { return gPatchCount == 1; }, 60));
  stage.Turn(kTurn);
  m.multiPatch[5]->do_callback();
  ASSERT_TRUE(PumpUntil([] { return gPatchCount == 2; }, 60));
  // One sequence per "Run Scan": the collection stays paused.
  EXPECT_FALSE(gCaptureState.patternSwitching);

  const std::string stem = TestTempFile("patches");
  gDialogAnswer = stem + ".ply";
  gDialogFilter = 0;  // "Stanford Polygon Format (*.ply)"
  Pick(m.exportChoice, " - All Scanned Patches");
  const std::vector<cv::Vec3d> first = ReadPlyVertices(stem + "_0.ply");
  const std::vector<cv::Vec3d> second = ReadPlyVertices(stem + "_1.ply");
  ASSERT_GT(first.size(), 1000u);
  ASSERT_GT(second.size(), 1000u);
  // Exporting again writes them again.
  std::filesystem::remove(stem + "_0.ply");
  std::filesystem::remove(stem + "_1.ply");
  Pick(m.exportChoice, " - All Scanned Patches");
  EXPECT_EQ(ReadPlyVertices(stem + "_0.ply").size(), first.size());
  EXPECT_EQ(ReadPlyVertices(stem + "_1.ply").size(), second.size());

  // The first patch is the object as it stood, moved by the centring ("Barycenter").
  const Scene before = Stage(rig).CurrentScene();
  const cv::Vec3d shift = FitShiftOntoObject(before, first);
  auto fromObject = [&](const cv::Vec3d& p) { return before.DistanceToObject(p + shift); };
  const Distances a = Measure(first, 0.5, fromObject);
  EXPECT_LT(a.rms, 0.15) << "first patch";
  EXPECT_EQ(a.beyond, 0u) << "first patch, largest distance " << a.largest;
  // The second, taken after the turn and aligned onto the first, lies on the same surface:
  // the alignment found the turn to within a few degrees.
  const Distances b = Measure(second, 2.0, fromObject);
  EXPECT_LT(b.rms, 0.5) << "second patch";
  EXPECT_EQ(b.beyond, 0u) << "second patch, largest distance " << b.largest;
  std::vector<cv::Vec3d> shifted;
  for (const cv::Vec3d& p : second) shifted.push_back(p + shift);
  cv::Matx33d missing;
  cv::Vec3d offset;
  FitRigidOntoObject(before, shifted, &missing, &offset);
  cv::Vec3d axisAngle;
  cv::Rodrigues(missing, axisAngle);
  EXPECT_LT(cv::norm(axisAngle) * 180.0 / CV_PI, 3.0) << "turn left after the alignment, of " << kTurn;
}

// "Multi-Patches" pressed while a sequence is half taken, the object turned, then "Run
// Scan": the first patch, which every later one is aligned to, is one whole sequence taken
// after "Run Scan", so it fits the object as it now stands.
TEST_F(TurntableScanGui, TheFirstPatchAfterMultiPatchesIsTakenWholeAfterRunScan) {
  const Rig rig = TurntableRig();
  constexpr double kTurn = 30.0;
  Stage& stage = NewStage(rig);
  ASSERT_NO_FATAL_FAILURE(ScanTheStage(stage));
  ScanModuleWidgets& m = gScanModule;
  // The window shows the second pattern: the camera has taken the texture and a frame or
  // two of this sequence, and it cannot go past its next pattern before the window has
  // shown it, so the sequence stays half taken while the test pumps no events.
  ASSERT_TRUE(PumpUntil([] { return gPatternBox && gPatternBox->image() == gProjectedPatterns[1]; }, 60));
  Press(m.multiPatch[0], true);
  ASSERT_EQ(gScanState.multiPatchMode, 1);
  stage.Turn(kTurn);
  m.multiPatch[5]->do_callback();  // "Run Scan"
  ASSERT_TRUE(PumpUntil([] { return gPatchCount == 1; }, 60));

  const std::vector<cv::Vec3d> first = ModelPoints();  // the model is the merge of the patches
  ASSERT_GT(first.size(), 1000u);
  const Scene turned = stage.CurrentScene();
  const cv::Vec3d shift = FitShiftOntoObject(turned, first);
  const Distances d = Measure(first, 0.5, [&](const cv::Vec3d& p) { return turned.DistanceToObject(p + shift); });
  EXPECT_LT(d.rms, 0.15);
  EXPECT_EQ(d.beyond, 0u) << "largest distance " << d.largest << " of " << first.size() << " points";
}

// "Multi-Patches" goes with the window that shows it: after the window was closed in
// multi-patch mode, a live scan in a new window converts one sequence after another
// again (before, it took one sequence and kept it out of the model).
TEST_F(TurntableScanGui, ClosingTheWindowInMultiPatchModeLeavesTheModeForTheNextLiveScan) {
  Stage& stage = NewStage(TurntableRig());
  ASSERT_NO_FATAL_FAILURE(PrepareLiveScan(stage));
  ASSERT_NO_FATAL_FAILURE(StartCameraAndRendering());
  ASSERT_TRUE(PumpUntil([] { return gVertexCount > 1000; }, 60));
  Press(gScanModule.multiPatch[0], true);
  ASSERT_EQ(gScanState.multiPatchMode, 1);
  gScanModuleWindow->do_callback();  // the window's close button
  ASSERT_EQ(gScanModuleWindow, nullptr);
  EXPECT_FALSE(IsCaptureOpen());
  EXPECT_EQ(gScanState.multiPatchMode, 0);

  ASSERT_NO_FATAL_FAILURE(PrepareLiveScan(stage));
  ASSERT_NO_FATAL_FAILURE(StartCameraAndRendering());
  const long long posted = turntable::SequencesPosted();
  EXPECT_TRUE(PumpUntil([&] { return turntable::SequencesConverted() >= posted + 3; }, 60));
  EXPECT_TRUE(gCaptureState.patternSwitching);
  EXPECT_GT(gVertexCount, 1000);
}

// With reference: the plane alone captured by the same camera and saved with "Save PS
// Images", loaded as the reference, then the object placed: the points are the object
// on the plane, at their true heights above it.
TEST_F(TurntableScanGui, ALiveScanWithAReferencePlaneFromTheSameCameraFindsTheObject) {
  Rig rig = ScannerRig();
  rig.backdropAlbedo = 0.8;  // the white reference plane
  rig.object = {{{70.0, 70.0, 0.0}, {38.0, 30.0, 26.0}, turntable::Rotation(0.0, 0.0, 25.0), {0.7, 0.75, 0.8}}};
  Stage& stage = NewStage(rig);
  stage.PlaceObject(false);
  ASSERT_NO_FATAL_FAILURE(PrepareLiveScan(stage));
  ScanModuleWidgets& m = gScanModule;  // the unwrapping choice left as the window opens
  ASSERT_NO_FATAL_FAILURE(StartCameraAndRendering());

  // The plane's phase-shifted frames, as the camera took them (none left from an earlier run).
  std::filesystem::remove_all(gDataFolder + "CapturedImages");
  std::filesystem::create_directories(gDataFolder + "CapturedImages");
  gCameraPanel.savePhaseImages->do_callback();
  const std::string reference = PhaseStepImageFileName(gDataFolder, 4, 0);
  ASSERT_TRUE(PumpUntil([] { return std::filesystem::exists(PhaseStepImageFileName(gDataFolder, 4, 4)); }, 60));

  Press(m.withoutReference, false);
  Press(m.withReference, true);
  gDialogAnswer = reference;
  gDialogFilter = 0;  // "bmp (*.bmp)"
  auto loaded = [] {
    return std::count_if(Ui().messages.begin(), Ui().messages.end(), [](const RecordedMessage& message) {
      return message.caption == "Done" &&
             message.text == "Phase of Reference images have been wrapped and unwrapped successfully!";
    });
  };
  Pick(m.referenceMethod, "   4-Step");
  ASSERT_EQ(loaded(), 1);
  ASSERT_EQ(gReferenceMaps.phase.size(), cv::Size(kColumns, kRows));
  // The same item again loads the reference again (a new plane, another set).
  Pick(m.referenceMethod, "   4-Step");
  EXPECT_EQ(loaded(), 2);

  stage.PlaceObject(true);
  Press(m.barycenter, false);  // the points where the conversion puts them
  m.startWithReference->do_callback();
  ASSERT_EQ(gScanState.convertWithReference, 1);
  ASSERT_TRUE(PumpUntilFreshSequenceConverted());

  // Setup 2 puts pixel (c, r) at ((c - columns / 2) w, (r - rows / 2) h, height). The
  // object stands 26 mm above the plane at the unwrapping's start, the picture's centre,
  // more than half the 49 mm of a fringe period, so the heights may all be a whole period
  // off; the shape and the heights above the plane may not.
  const Scene scene = stage.CurrentScene();
  const std::vector<cv::Vec3d> points = ModelPoints();
  ASSERT_GT(points.size(), 5000u);
  Distances d;
  double cycles = 0.0;
  for (int n = -2; n <= 2; ++n) {
    const cv::Vec3d origin(kColumns / 2 * rig.mmPerColumn, kRows / 2 * rig.mmPerRow, n * HeightPerCycle());
    const Distances tried =
        Measure(points, 0.5, [&](const cv::Vec3d& p) { return scene.DistanceToSurface(p + origin); });
    if (n == -2 || tried.rms < d.rms) {
      d = tried;
      cycles = n;
    }
  }
  size_t onObject = 0;
  for (const cv::Vec3d& p : points)
    if (p[2] + cycles * HeightPerCycle() > 3.0) ++onObject;
  EXPECT_GT(onObject, 1000u);
  EXPECT_LT(d.rms, 0.1);
  EXPECT_EQ(d.beyond, 0u) << "largest distance " << d.largest << " of " << points.size() << " points";
}

}  // namespace
