// The virtual scanner in the real main window: the window and its controls, " Step-2"
// making the view, the import through the file dialog, and whole scan cycles on a sphere
// rendered by the view: the scan lies on the sphere, the overview cameras make no points,
// and "Save" writes the nine frames upright.
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Multiline_Output.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Tooltip.H>
#include <FL/Fl_Value_Slider.H>
#include <FL/glut.H>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/model/Model.h"
#include "platform/FileDialog.h"
#include "platform/ShellHelpers.h"
#include "scan/FringePatterns.h"
#include "scan/PhaseMaps.h"
#include "scan/ScanState.h"
#include "scan/VirtualScanner.h"
#include "scan/VirtualScannerWindow.h"
#include "tests/scan/ScanStateKept.h"
#include "tests/shell/ShellGuiFixture.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"
#include "view/IdleStep.h"
#include "view/ViewCallbacks.h"
#include "view/ViewChanges.h"

namespace {

constexpr float kSphereRadius = 10.0f;

class VirtualScannerGui : public testing::Test {
 protected:
  void SetUp() override {
    EnsureMainWindowAndView();
    gDataFolder = TestDataFolder();
    std::filesystem::create_directories(gDataFolder + "CapturedImages");
    gFileDialogOverride = AnswerDialog;
    gDialogAnswer.clear();
  }
  void TearDown() override {
    if (gVirtualScannerWindow) CloseVirtualScanner();
    Fl::check();
    gFileDialogOverride = nullptr;
  }
  MainWindowKept window_{EnsureMainWindow};
  ScanStateKept scan_;

  static VirtualScannerWidgets& W() { return gVirtualScannerWidgets; }

  static void Pick(Fl_Choice* choice, const char* label) {
    const int index = choice->find_index(label);
    ASSERT_GE(index, 0) << label;
    choice->value(index);
    choice->do_callback();
  }
  static void Slide(VirtualSlider which, double value) {
    W().sliders[which]->value(value);
    W().sliders[which]->do_callback();
  }

  // Step-1 and Step-2: a vertical 4-step set of pitch 32 on 512 x 512, then the view.
  static void MakeScannerView() {
    FringePatternType = 2;
    GenerateFringePatterns(32, 127.5, 127.5, 512, 512);
    Pick(W().steps, " Step-2: Create Scanning Window");
  }

  static void ImportSphere() {
    const std::string path = TestTempFile("sphere.ply");
    const MeshData sphere = MakeIcosphere(4, kSphereRadius);
    std::ofstream f(path);
    f << "ply\nformat ascii 1.0\nelement vertex " << sphere.vertices.size()
      << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << sphere.triangles.size()
      << "\nproperty list uchar int vertex_indices\nend_header\n";
    for (const Float3& v : sphere.vertices) f << v.x << " " << v.y << " " << v.z << "\n";
    for (const Int3& t : sphere.triangles) f << "3 " << t.v0 << " " << t.v1 << " " << t.v2 << "\n";
    f.close();
    gDialogAnswer = path;
    Pick(W().steps, " Step-3: Import 3D Model and Select Start/Stop Scanning");
  }

  // Runs until one more cycle has ended (wrapped and unwrapped).
  // Shorter cycles for tests that do not measure the scan (2 passes per capture step).
  static void ShortCycles() {
    W().delay->value(2);
    gVirtualScanner.cycleDelay = 2;
  }
  static bool RunOneCycle() {
    const long cycles = gVirtualScanCycles;
    return PumpUntil([&] { return gVirtualScanCycles > cycles; }, 60);
  }
};

TEST_F(VirtualScannerGui, WindowHasItsControlsAndStepTwoMakesTheView) {
  ShowVirtualScanner();
  ASSERT_NE(gVirtualScannerWindow, nullptr);
  EXPECT_STREQ(gVirtualScannerWindow->label(), "Real-time Virtual 3D Scanner");
  EXPECT_EQ(gVirtualScannerWindow->w(), 400);
  EXPECT_EQ(gVirtualScannerWindow->h(), 440);
  EXPECT_STREQ(W().sliders[kProjectorX]->label(), "Trans. Projector in X");
  EXPECT_EQ(W().sliders[kProjectorX]->value(), -60.0);
  EXPECT_EQ(W().sliders[kCameraZ]->value(), 200.0);
  EXPECT_EQ(W().sliders[kLight]->value(), 0.6);
  EXPECT_EQ(W().delay->value(), 4.0);
  EXPECT_EQ(W().render->value(), 2.0);
  EXPECT_EQ(W().removeReference->value(), 1);
  EXPECT_EQ(W().barycenter->value(), 1);
  EXPECT_EQ(W().startStop->value(), 0);

  // "Start/Stop" before Step-2 switches itself off.
  W().startStop->value(1);
  W().startStop->do_callback();
  EXPECT_EQ(W().startStop->value(), 0);
  // Step-2 without a fresh pattern set does nothing.
  gPatternsGenerated = 0;
  Pick(W().steps, " Step-2: Create Scanning Window");
  EXPECT_EQ(gScannerGlutWindowId, 0);

  // Setup 3 moves the sliders.
  Pick(W().setupChoice, "   3 - Aligned Projector (Perspective)");
  EXPECT_EQ(W().sliders[kCameraX]->value(), -60.0);
  EXPECT_EQ(W().sliders[kProjectorX]->value(), 0.0);
  EXPECT_EQ(gSetupType.setup3, 1);

  // Step-2 resets the program: the view returns to the scanner's own camera, and its
  // choice shows so.
  Pick(W().cameraChoice, "Camera - 2");
  MakeScannerView();
  ASSERT_NE(gScannerGlutWindowId, 0);
  EXPECT_EQ(gVirtualScanner.cameraView, 1);
  EXPECT_EQ(W().cameraChoice->value(), 0);
  // The steps menu shows its title again, so a step can be run once more.
  EXPECT_EQ(W().steps->value(), 0);
  EXPECT_EQ(gVirtualScannerWindow->w(), 512 + 420);
  EXPECT_EQ(gVirtualScannerWindow->h(), 512 + 30);
  EXPECT_EQ(W().setup[kVsP]->value(), 32.0);
  EXPECT_EQ(W().setup[kVsW]->value(), 12.0);
  EXPECT_EQ(W().setup[kVsH]->value(), 12.0);
  EXPECT_EQ(gScanImageWidth, 512);
  EXPECT_EQ(gMainWindowTitle.substr(gMainWindowTitle.size() - 15), " - Untitled.pts");
  ASSERT_TRUE(PumpUntil([] { return gVirtualScannerPasses > 0; }));
  EXPECT_EQ(gScanState.virtualScannerRunning, 1);
  // The readouts follow the geometry of setup 3.
  EXPECT_EQ(W().setup[kVsD]->value(), 60.0);
  EXPECT_EQ(W().setup[kVsL]->value(), 200.0);
  // The view shows the white plane lit by the projector.
  const Pixels shot = ReadWindowPixels(gVirtualScannerWindow);
  const unsigned char* centre = shot.at(405 + 256, 15 + 256);
  EXPECT_GT(centre[0], 40);
  // A second view replaces the first.
  gPatternsGenerated = 1;
  const int first = gScannerGlutWindowId;
  MakeScannerView();
  EXPECT_NE(gScannerGlutWindowId, 0);
  (void)first;
  // Now "Start/Stop" stays on.
  W().startStop->value(1);
  W().startStop->do_callback();
  EXPECT_EQ(gVirtualScanner.scanning, 1);
}

// A sphere of radius 10 is fitted to radius 4 in the scene, halved by "Scale" and moved to
// (3, 2) on the plane, so both unwrappings start on the plane where the object and the
// reference agree. Setup 1 (camera on the axis, projector 60 to the side) converts depth
// for exactly this geometry; what it leaves out is the camera's perspective in X and Y: a
// point at height z is taken where its pixel meets the plane, (L - z) / L too far out.
// For z <= 2, L = 200 and |(X, Y)| <= 5.4 that is at most 0.054 scene units, 0.135 in the
// loaded units (x 2.5), and it lies mostly across the surface, not along its normal. The
// tolerance is 3 % of the scanned radius of 5 (0.15) for 99 % of the points (a few
// silhouette pixels mix sphere and plane), and the median must be under 1 % (0.05).
TEST_F(VirtualScannerGui, ACycleOnASphereScansTheSphereAndSaveWritesNineFrames) {
  ShowVirtualScanner();
  Pick(W().setupChoice, "   1 - Aligned Camera (Perspective)");
  MakeScannerView();
  ASSERT_NE(gScannerGlutWindowId, 0);
  ImportSphere();
  ASSERT_GT(gVirtualScanner.modelVertexCount, 2000);
  EXPECT_STREQ(W().original->value(), "W=20.00 \nH=20.00 \nD=20.00");
  ShowVirtualScalingDialog();
  ASSERT_NE(gVirtualScalingWindow, nullptr);
  auto* factor = FindWidget<Fl_Spinner>(gVirtualScalingWindow, "Scaling Factor");
  ASSERT_NE(factor, nullptr);
  factor->value(0.5);
  FindWidget<Fl_Button>(gVirtualScalingWindow, "Apply")->do_callback();
  Slide(kModelX, 3.0);
  Slide(kModelY, 2.0);
  W().barycenter->value(0);
  W().render->value(1);
  for (int k = 1; k <= 9; ++k) std::filesystem::remove(VirtualFrameFileName(gDataFolder, k));
  FindWidget<Fl_Button>(gVirtualScannerWindow, "Save")->do_callback();
  W().startStop->value(1);
  W().startStop->do_callback();
  ASSERT_EQ(gVirtualScanner.scanning, 1);

  ASSERT_TRUE(RunOneCycle());
  // One idle pass after the cycle's end converts it.
  ASSERT_TRUE(PumpUntil([] { return gScanVertexCount > 1000; }, 60));
  W().startStop->value(0);
  W().startStop->do_callback();
  Fl::wait(0.05);
  ComputeVirtualScanPoints(CurrentVirtualScanSetup());

  // The sphere in loaded units: centre (3, 2, 0) x 2.5, radius 2 x 2.5.
  const float scale = kSphereRadius / 4.0f;
  const Float3 centre{3.0f * scale, 2.0f * scale, 0.0f};
  const float radius = 2.0f * scale;
  const int n = gScanVertexCount;
  std::vector<float> errors;
  for (int i = 0; i < n; ++i) {
    const Float3& p = gScanVertices[i];
    const float d = std::sqrt((p.x - centre.x) * (p.x - centre.x) + (p.y - centre.y) * (p.y - centre.y) +
                              (p.z - centre.z) * (p.z - centre.z));
    errors.push_back(std::fabs(d - radius));
  }
  std::sort(errors.begin(), errors.end());
  const float tolerance = 0.03f * radius;
  const float median = errors[errors.size() / 2];
  const float p99 = errors[errors.size() * 99 / 100];
  std::printf("scan points %d, median error %.4f, 99th %.4f, worst %.4f (radius %.2f)\n", n, median, p99,
              errors.back(), radius);
  EXPECT_LT(median, 0.01f * radius);
  EXPECT_LT(p99, tolerance);
  // The front cap of the sphere: about pi r^2 of the 512 x 512 frame at radius 2 of 12.
  EXPECT_GT(n, 5000);
  // The points face the camera: none behind the plane.
  for (int i = 0; i < n; ++i) ASSERT_GT(gScanVertices[i].z, -0.3f);

  // "Save" wrote the nine frames of that cycle, upright: the sphere (frame 1 against
  // the plane alone in frame 6) in the upper right quarter.
  std::vector<cv::Mat> saved;
  for (int k = 1; k <= 9; ++k) {
    saved.push_back(cv::imread(VirtualFrameFileName(gDataFolder, k)));
    ASSERT_FALSE(saved.back().empty()) << k;
    EXPECT_EQ(saved.back().cols, 512);
    EXPECT_EQ(saved.back().rows, 512);
  }
  EXPECT_TRUE(std::filesystem::exists(gDataFolder + "CapturedImages/o_1000000.bmp"));
  EXPECT_TRUE(std::filesystem::exists(gDataFolder + "CapturedImages/o_1000008.bmp"));
  cv::Mat difference, mask;
  cv::absdiff(saved[0], saved[5], difference);
  cv::cvtColor(difference, difference, cv::COLOR_BGR2GRAY);
  mask = difference > 30;
  const cv::Moments m = cv::moments(mask, true);
  ASSERT_GT(m.m00, 1000);
  EXPECT_GT(m.m10 / m.m00, 256 + 60);  // right of the centre (X = +3 of +-6)
  EXPECT_LT(m.m01 / m.m00, 256 - 30);  // above it (Y = +2), in an upright picture
  EXPECT_EQ(gVirtualScanner.saveFramesRequested, 0);
}

TEST_F(VirtualScannerGui, OverviewCamerasRunTheCycleButMakeNoPoints) {
  ShowVirtualScanner();
  MakeScannerView();
  ImportSphere();
  ShortCycles();
  W().startStop->value(1);
  W().startStop->do_callback();
  ASSERT_TRUE(RunOneCycle());
  ASSERT_TRUE(PumpUntil([] { return gScanVertexCount > 100; }, 60));
  const cv::Mat markers = gObjectMaps.markerMap.clone();
  for (const char* view : {"Camera - 2", "Camera - 3", "Camera - 4"}) {
    Pick(W().cameraChoice, view);
    const int counter = gVirtualScanner.cycleCounter;
    const long passes = gVirtualScannerPasses;
    ASSERT_TRUE(PumpUntil([&] { return gVirtualScannerPasses > passes + 5; }));
    EXPECT_NE(gVirtualScanner.cycleCounter, counter) << view;
    EXPECT_EQ(gScanVertexCount, 0) << view;
    EXPECT_EQ(ComputeVirtualScanPoints(CurrentVirtualScanSetup()), 0) << view;
  }
  // A whole cycle seen from an overview camera keeps the scan's phase maps.
  ASSERT_TRUE(RunOneCycle());
  EXPECT_EQ(cv::countNonZero(markers != gObjectMaps.markerMap), 0);
  // Closing there makes the mesh of the last scan, not of the overview picture.
  const int points = static_cast<int>(cv::countNonZero(markers == kUnwrappedMarker));
  CloseVirtualScanner();
  EXPECT_GT(gVertexCount, 1000);
  EXPECT_LE(gVertexCount, points);
  EXPECT_GT(gTriangleCount, gVertexCount / 4);
}

TEST_F(VirtualScannerGui, ClosingMakesTheScanTheModelAndForgetsTheWindow) {
  ShowVirtualScanner();
  MakeScannerView();
  ImportSphere();
  ShortCycles();
  W().startStop->value(1);
  W().startStop->do_callback();
  ASSERT_TRUE(RunOneCycle());
  ASSERT_TRUE(PumpUntil([] { return gScanVertexCount > 100; }, 60));
  CloseVirtualScanner();
  EXPECT_EQ(gVirtualScannerWindow, nullptr);
  EXPECT_EQ(gScannerGlutWindowId, 0);
  EXPECT_EQ(gVirtualScanner.modelVertexCount, 0);
  EXPECT_EQ(gScanState.virtualScannerRunning, 0);
  EXPECT_GT(gVertexCount, 100);
  EXPECT_GT(gTriangleCount, 100);
  EXPECT_EQ(gSetupType.setup2, 1);
  EXPECT_TRUE(gFringePatterns[0].empty());
  Fl::check();
  // The next use builds a new window with its start values.
  ShowVirtualScanner();
  ASSERT_NE(gVirtualScannerWindow, nullptr);
  EXPECT_EQ(W().sliders[kModelX]->value(), 0.0);
}

// ---- at rest ----------------------------------------------------------------------------------

// What the virtual scanner and the 3D view did while the event loop waited twenty times with
// nothing to do (each wait ends at the first timer or event).
struct Activity {
  long passes = 0;
  long conversions = 0;
  long long frames = 0;
  bool stepped = false;
};
Activity ActivityWhileIdle() {
  const long passes = gVirtualScannerPasses;
  const long conversions = gVirtualScanConversions;
  const long long frames = gViewFramesDrawn;
  const double clock = gIdleClock.currentMs;
  for (int waits = 0; waits < 20; ++waits) Fl::wait(0.05);
  return {gVirtualScannerPasses - passes, gVirtualScanConversions - conversions, gViewFramesDrawn - frames,
          gIdleClock.currentMs != clock};
}

// Left alone, the scanner draws, converts and steps nothing.
void ExpectAtRest() {
  const Activity rest = ActivityWhileIdle();
  EXPECT_EQ(rest.passes, 0);
  EXPECT_EQ(rest.conversions, 0);
  EXPECT_EQ(rest.frames, 0);
  EXPECT_FALSE(rest.stepped);
}

// Until a pass of the loop draws, steps and converts nothing and nothing moves.
bool Settled() {
  return PumpUntil(
      [] {
        const long passes = gVirtualScannerPasses;
        const long conversions = gVirtualScanConversions;
        const long long frames = gViewFramesDrawn;
        Fl::check();
        Fl::check();
        return passes == gVirtualScannerPasses && conversions == gVirtualScanConversions &&
               frames == gViewFramesDrawn && !ViewIsMoving();
      },
      60);
}

// The scanner draws and converts when one of its inputs changes, and rests otherwise; only
// a running scan draws pass after pass.
TEST_F(VirtualScannerGui, AtRestItDrawsAndConvertsOnlyWhenAnInputChanges) {
  // The turning info cube and a tooltip's expose would draw frames of their own.
  Fl_Check_Button* info = gViewToggleButtons[kToggleInfo];
  const int infoWas = info->value();
  info->value(0);
  info->do_callback();
  Fl_Tooltip::disable();
  struct Restore {
    Fl_Check_Button* info;
    int value;
    ~Restore() {
      info->value(value);
      info->do_callback();
      Fl_Tooltip::enable();
    }
  } restore{info, infoWas};
  ShowVirtualScanner();
  MakeScannerView();
  ASSERT_NE(gScannerGlutWindowId, 0);
  // The first pass is drawn and converted.
  ASSERT_TRUE(PumpUntil([] { return gVirtualScannerPasses > 0 && gVirtualScanConversions > 0; }, 60));
  ASSERT_TRUE(Settled());
  ExpectAtRest();

  struct Change {
    const char* name;
    void (*make)();
  };
  const Change changes[] = {
      {"Step-3, a model", [] { ImportSphere(); }},
      {"Trans. Model in X", [] { Slide(kModelX, 2.0); }},
      {"Trans. Camera in X", [] { Slide(kCameraX, 5.0); }},
      {"Light Intensity", [] { Slide(kLight, 0.9); }},
      {"Render", [] { W().render->value(3); }},
      {"On-Off RP", [] { W().removeReference->value(0); }},
      {"Flat/Smooth", [] { W().smooth->value(1); }},
      {"X: ", [] { W().setup[kVsX]->value(1.5); }},
      {"the setup", [] { Pick(W().setupChoice, "   3 - Aligned Projector (Perspective)"); }},
      {"the scaling", [] {
         ShowVirtualScalingDialog();
         FindWidget<Fl_Spinner>(gVirtualScalingWindow, "Rotate in Y")->value(30.0);
         FindWidget<Fl_Button>(gVirtualScalingWindow, "Apply")->do_callback();
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    const long passes = gVirtualScannerPasses;
    const long conversions = gVirtualScanConversions;
    change.make();
    EXPECT_TRUE(PumpUntil([&] { return gVirtualScannerPasses > passes && gVirtualScanConversions > conversions; },
                          60));
    ASSERT_TRUE(Settled());
    ExpectAtRest();
  }
  // The conversion took the changed setting.
  EXPECT_EQ(gRenderStep, 3);

  // "Start/Stop" draws pass after pass until it is unticked.
  ShortCycles();
  W().startStop->value(1);
  W().startStop->do_callback();
  ASSERT_TRUE(RunOneCycle());
  ASSERT_TRUE(RunOneCycle());
  W().startStop->value(0);
  W().startStop->do_callback();
  ASSERT_TRUE(Settled());
  ExpectAtRest();
}

}  // namespace
