// The view inside the real main window, set up as the program starts it: the shell's
// GLUT window draws the model through the view's callbacks and the toggles under it
// drive the drawing.
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Slider.H>
#include <FL/Fl_Tooltip.H>
#include <FL/fl_draw.H>
#include <FL/glut.H>
#include <FL/x.H>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "app/Application.h"
#include "app/lifecycle/Lifecycle.h"
#include "app/MainMenu.h"
#include "app/MainWindow.h"
#include "app/model/Model.h"
#include "app/OpenCommands.h"
#include "app/SettingsValues.h"
#include "app/seam/UserInterface.h"
#include "app/widgets/SliderWidgets.h"
#include "cnc/CncControls.h"
#include "cnc/CncState.h"
#include "editing/ToolDialogs.h"
#include "editing/Transforms.h"
#include "scan/ScanState.h"
#include "scan/ScanningModuleWindow.h"
#include "tests/support/TestPaths.h"
#include "view/Colorize.h"
#include "view/Lighting.h"
#include "tests/scan/SyntheticScan.h"
#include "tests/shell/ShellGuiFixture.h"
#include "tests/support/MainWindowKept.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/UiRecorder.h"
#include "tests/support/ViewPixels.h"
#include "view/IdleStep.h"
#include "view/ModelBuffers.h"
#include "app/model/RenderFlags.h"
#include "view/ViewCallbacks.h"
#include "view/GlContext.h"
#include "view/Overlays.h"
#include "view/ViewCamera.h"
#include "view/ViewChanges.h"
#include "view/ViewFrame.h"

namespace {

class MainWindowView : public testing::Test {
 protected:
  void SetUp() override {
    EnsureMainWindowAndView();
    ASSERT_TRUE(gVboSupported);
  }
  void TearDown() override {
    MakeViewContextCurrent();
    ResetSystem(true);
  }

  // What the X server shows of the view window now, rows from the bottom as GL reads them.
  std::vector<unsigned char> ScreenPixels() {
    std::vector<unsigned char> rgb =
        ScreenPixelsOf(fl_xid(static_cast<Fl_Glut_Window*>(glut_window)), gViewWidth, gViewHeight, RowsFrom::Bottom);
    if (rgb.empty()) {
      ADD_FAILURE() << "no image of the view window";
      rgb.resize(static_cast<size_t>(gViewWidth) * gViewHeight * 3);
    }
    return rgb;
  }
  const unsigned char* At(const std::vector<unsigned char>& rgb, int x, int y) {
    return &rgb[(static_cast<size_t>(y) * gViewWidth + x) * 3];
  }
};

TEST_F(MainWindowView, TheProgramsViewShowsTheModelShaded) {
  EXPECT_EQ(gViewWidth, gMainWindow->w());
  EXPECT_EQ(gViewHeight, gMainWindow->h() - 45);
  LoadIntoModel(MakeUnitCube());
  MakeViewContextCurrent();
  CreateModelBuffers();
  gRenderFlags.drawModel = 1;
  // The toolkit draws the view through its display callback.
  glut_window->redraw();
  Fl::flush();
  const auto flat = DrawnViewFrame();
  const unsigned char* centre = At(flat, gViewWidth / 2, gViewHeight / 2);
  const unsigned char* corner = At(flat, 5, gViewHeight - 5);
  EXPECT_GT(std::abs(centre[1] - corner[1]) + std::abs(centre[2] - corner[2]), 60);
  EXPECT_STREQ(gStatusText, "Flat shading is running.");
  // The "Shading" check button under the view switches to buffer drawing.
  gViewToggleButtons[kToggleShading]->value(1);
  const auto smooth = DrawnViewFrame();
  EXPECT_EQ(gRenderFlags.flatShading, 0);
  EXPECT_STREQ(gStatusText, "Smooth shading is running.");
  EXPECT_GT(std::abs(At(smooth, gViewWidth / 2, gViewHeight / 2)[1] - corner[1]), 30);
  gViewToggleButtons[kToggleShading]->value(0);
}

TEST_F(MainWindowView, ToggleButtonsRunTheViewsCallbacks) {
  LoadIntoModel(MakeUnitCube());
  Fl_Check_Button* vnorm = gViewToggleButtons[kToggleVertexNormals];
  vnorm->value(1);
  vnorm->do_callback();
  EXPECT_NE(gVertexNormalLines, nullptr);
  vnorm->value(0);
  vnorm->do_callback();
  EXPECT_EQ(gVertexNormalLines, nullptr);
  gViewCamera.rotY = 50.0f;
  Fl_Check_Button* animate = gViewToggleButtons[kToggleAnimate];
  animate->value(1);
  animate->do_callback();
  EXPECT_EQ(gViewCamera.animating, 1);
  EXPECT_EQ(gViewCamera.animAngle, 50.0f);
  animate->value(0);
  animate->do_callback();
  EXPECT_EQ(gViewCamera.animating, 0);
  // The right button carries the popup menu.
  EXPECT_NE(static_cast<Fl_Glut_Window*>(glut_window)->menu[GLUT_RIGHT_BUTTON], 0);
}

// ---- drawing on demand ------------------------------------------------------------------

long long gFramesDrawn = 0;
void CountingDisplay() {
  ++gFramesDrawn;
  DisplayScene();
}

// The view's own display callback, counted.
void CountFrames() {
  glutSetWindow(gGlutWindowId);
  glutDisplayFunc(CountingDisplay);
}

// Lets the event loop draw what is pending and run a step still due; true once a pass draws
// nothing and no step is due (the view rests).
bool DrawPending() {
  for (int pass = 0; pass < 50; ++pass) {
    XSync(fl_display, False);
    const long long before = gFramesDrawn;
    Fl::check();
    Fl::check();
    if (gFramesDrawn != before) continue;
    if (!ViewIsMoving()) return true;
    Fl::wait(0.05);  // until the paced step's timer
  }
  return false;
}

// Frames drawn while the event loop waits twenty times with nothing to do (each wait ends at
// the first timer or event, at the latest after three frame periods of the paced step); the
// paced step must not run either.
long long FramesWhileIdle(bool* stepped) {
  const long long before = gFramesDrawn;
  const double clock = gIdleClock.currentMs;
  for (int waits = 0; waits < 20; ++waits) Fl::wait(0.05);
  *stepped = gIdleClock.currentMs != clock;
  return gFramesDrawn - before;
}

void ShowMesh(const MeshData& mesh) {
  LoadIntoModel(mesh);
  MakeViewContextCurrent();
  DeleteModelBuffers();
  CreateModelBuffers();
  gRenderFlags.drawModel = 1;
}

// The toggles at their start values (HLines, 3DAxis, Info on), but Info off: the info cube
// turns while it is on, and these tests look at a view that rests.
void StartToggles() {
  for (int i = 0; i < kViewToggleCount; ++i)
    gViewToggleButtons[i]->value(i == kToggleHiddenLines || i == kToggle3DAxis);
  gViewToggleButtons[kToggleVertexNormals]->do_callback();
  gViewToggleButtons[kToggleFaceNormals]->do_callback();
  SetAnimation(false);
}

// One left-button event at (x, y) of the main window, as the toolkit delivers it.
void SendMouse(int event, int x, int y, int state) {
  Fl::e_x = x;
  Fl::e_y = y;
  Fl::e_x_root = gMainWindow->x() + x;
  Fl::e_y_root = gMainWindow->y() + y;
  Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
  Fl::e_state = state;
  Fl::handle(event, gMainWindow);
}

// A press and release in the middle of widget.
void Click(Fl_Widget* widget) {
  const int x = widget->x() + widget->w() / 2, y = widget->y() + widget->h() / 2;
  SendMouse(FL_PUSH, x, y, FL_BUTTON1);
  SendMouse(FL_RELEASE, x, y, 0);
}

// A key typed into the view: text for a character key, none for a special key.
void TypeInView(int keysym, const char* text) { TypeKey(gMainWindow, glut_window, keysym, 0, text); }

class MainWindowDrawing : public MainWindowView {
 protected:
  void SetUp() override {
    MainWindowView::SetUp();
    // A tooltip over the view would expose it when it goes: a frame no change asked for.
    Fl_Tooltip::disable();
    CountFrames();
    StartToggles();
    ASSERT_TRUE(DrawPending());
  }
  void TearDown() override {
    gFileDialogOverride = nullptr;  // also when an assertion ended the test early
    StartToggles();
    MainWindowView::TearDown();
    DrawPending();
    Fl_Tooltip::enable();
  }
};

TEST_F(MainWindowDrawing, AStaticSceneDrawsNoFrameAtRest) {
  // An idle callback runs whenever the event loop has nothing else to do: one core at 100 %.
  EXPECT_EQ(Fl::idle, nullptr);
  struct Scene {
    const char* name;
    void (*show)();
  };
  const Scene scenes[] = {
      {"no model", [] {}},
      {"a mesh with the corner axes", [] { ShowMesh(MakeIcosphere(3, 1.0f)); }},
      {"overlays: box, dimensions, normals, grid, mesh edges",
       [] {
         ShowMesh(MakeIcosphere(2, 1.0f));
         for (int t : {kToggleBBox, kToggleBBoxDimensions, kToggleVertexNormals, kToggleFaceNormals, kToggleGrids,
                       kToggleMesh, kToggleEdges}) {
           gViewToggleButtons[t]->value(1);
           gViewToggleButtons[t]->do_callback();
         }
       }},
      {"wireframe", [] {
         ShowMesh(MakeIcosphere(2, 1.0f));
         gViewToggleButtons[kToggleWireframe]->value(1);
         gViewToggleButtons[kToggleMesh]->value(1);  // the frame turns it off
       }},
      {"smooth shading", [] {
         ShowMesh(MakeIcosphere(2, 1.0f));
         gViewToggleButtons[kToggleShading]->value(1);
       }},
      {"points and dots", [] {
         ShowMesh(MakeGrid(30, 30, 0.1f));
         gViewToggleButtons[kTogglePoints]->value(1);
         gViewToggleButtons[kToggleDots]->value(1);
       }},
  };
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(scene.name);
    ResetSystem(true);
    StartToggles();
    scene.show();
    const long long before = gFramesDrawn;
    ASSERT_TRUE(DrawPending());
    EXPECT_GT(gFramesDrawn, before);  // what changed is drawn
    bool stepped = true;
    EXPECT_EQ(FramesWhileIdle(&stepped), 0);
    EXPECT_FALSE(stepped);
  }
}

TEST_F(MainWindowDrawing, AMovingSceneKeepsDrawingUntilItStops) {
  ShowMesh(MakeIcosphere(2, 1.0f));
  ASSERT_TRUE(DrawPending());
  struct Motion {
    const char* name;
    void (*start)();
    void (*stop)();
  };
  const Motion motions[] = {
      {"the Animate toggle", [] { Click(gViewToggleButtons[kToggleAnimate]); },
       [] { Click(gViewToggleButtons[kToggleAnimate]); }},
      {"the r key in the view", [] { TypeInView('r', "r"); }, [] { TypeInView('r', "r"); }},
      {"a CNC run",
       [] {
         SelectCncToolMode(CncToolMode::BallMill);
         StartCncSimulation(gCncState.cutter1Position);
       },
       [] {
         StopCncSimulation();
         SelectCncToolMode(CncToolMode::NoTool);
       }},
  };
  for (const Motion& motion : motions) {
    SCOPED_TRACE(motion.name);
    const float angle = gViewCamera.animAngle;
    const float cutterHeight = gCncState.cutter1Position.y;
    motion.start();
    const long long before = gFramesDrawn;
    EXPECT_TRUE(PumpUntil([&] { return gFramesDrawn >= before + 30; }, 60));
    EXPECT_TRUE(gViewCamera.animAngle != angle || gCncState.cutter1Position.y != cutterHeight);
    motion.stop();
    ASSERT_EQ(gViewCamera.animating, 0);
    ASSERT_TRUE(DrawPending());
    bool stepped = true;
    EXPECT_EQ(FramesWhileIdle(&stepped), 0);
    EXPECT_FALSE(stepped);
  }
}

TEST_F(MainWindowDrawing, EveryChangeOfWhatIsShownIsDrawn) {
  const std::string path = TestTempFile("drawn_grid.off");
  {
    const MeshData grid = MakeGrid(100, 100, 0.02f);
    std::ofstream off(path);
    off << "OFF\n" << grid.vertices.size() << " " << grid.triangles.size() << " 0\n";
    for (const Float3& v : grid.vertices) off << v.x << " " << v.y << " " << v.z << "\n";
    for (const Int3& t : grid.triangles) off << "3 " << t.v0 << " " << t.v1 << " " << t.v2 << "\n";
  }
  static std::string openPath;
  openPath = path;
  struct Change {
    const char* name;
    void (*run)();
    bool keepsMoving = false;  // the info cube turns until Info is off again
  };
  // One user's session: each step changes what the view shows and must reach the screen.
  const Change changes[] = {
      {"a command's status line without a model", [] { gStatusText = "Running a command"; }},
      {"a model opened", [] { OpenFileFromShell(openPath.c_str()); }},
      {"a click on the BBox toggle", [] { Click(gViewToggleButtons[kToggleBBox]); }},
      {"a click on the Wireframe toggle", [] { Click(gViewToggleButtons[kToggleWireframe]); }},
      {"a click on the Wireframe toggle again", [] { Click(gViewToggleButtons[kToggleWireframe]); }},
      {"a click on the Info toggle", [] { Click(gViewToggleButtons[kToggleInfo]); }, true},
      {"a click on the Info toggle again", [] { Click(gViewToggleButtons[kToggleInfo]); }},
      {"a drag with the left button in the view",
       [] {
         SendMouse(FL_PUSH, 400, 300, FL_BUTTON1);
         SendMouse(FL_DRAG, 440, 320, FL_BUTTON1);
         SendMouse(FL_RELEASE, 440, 320, 0);
       }},
      {"the d key in the view", [] { TypeInView('d', "d"); }},
      {"the Page Up key in the view", [] { TypeInView(FL_Page_Up, ""); }},
      {"the b key in the view", [] { TypeInView('b', "b"); }},
      {"a long command's busy line", [] { gSmoothingMeshes = 1; }},
      {"the busy line's end", [] { gSmoothingMeshes = 0; }},
      {"a material from the Rendering menu", [] { ApplyMaterialGold(nullptr, nullptr); }},
      {"a light switched in the Lighting window",
       [] {
         ShowLightingDialog();
         auto* light = FindWidget<Fl_Light_Button>(LightingWindow(), "Light-2");
         light->value(1);
         light->do_callback();
         CloseLightingDialog();
       }},
      {"a mirror command", [] { MirrorInPlaneYZ(); }},
      {"a colour map from the Colorize menu", [] { ApplyGradientAlongX(nullptr, nullptr); }},
      {"every point moved by code that asked for no redraw",
       [] {
         for (int i = 0; i < gVertexCount; ++i) gVertices[i].z += 0.05f;
       }},
      {"one point moved and uploaded to the view",
       [] {
         gVertices[1].z += 0.3f;
         UpdateFloat3Buffer(&gModelBuffers.positions, reinterpret_cast<const float*>(gVertices), gVertexCount);
       }},
      {"the background colour changed by a command", [] { gBackgroundColorTop[0] = 0.4f; }},
      {"the Shading toggle", [] { Click(gViewToggleButtons[kToggleShading]); }},
      {"the main window made larger", [] { gMainWindow->size(gMainWindow->w() + 40, gMainWindow->h() + 20); }},
      {"the main window made smaller", [] { gMainWindow->size(gMainWindow->w() - 40, gMainWindow->h() - 20); }},
      {"the model cleared by New Project", [] { NewProject(); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    const long long before = gFramesDrawn;
    change.run();
    EXPECT_TRUE(PumpUntil([&] { return gFramesDrawn > before; }, 60));
    // and then the view rests again
    if (!change.keepsMoving) EXPECT_TRUE(DrawPending());
  }
  for (int i = 0; i < 3; ++i) gBackgroundColorTop[i] = 0.0f;
  EXPECT_EQ(gVertexCount, 0);
}

// Chooses the menu item at path as a click would: its own callback, or the label dispatch.
void ChooseMenuItem(const char* path) {
  const Fl_Menu_Item* item = gMainMenuBar->find_item(path);
  ASSERT_NE(item, nullptr) << path;
  gMainMenuBar->value(item);
  if (item->callback())
    item->do_callback(reinterpret_cast<Fl_Widget*>(gMainMenuBar));
  else
    MenuBarCallback(gMainMenuBar, nullptr);
}

// ---- the info cube ------------------------------------------------------------------------

// Pixels of two frames that differ, inside the box (x0, y0)-(x1, y1) of the view (from its
// bottom left) or outside it, leaving out the info text at the bottom left.
struct Differences {
  int inside = 0, outside = 0;
};
Differences CompareFrames(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int x0, int y0,
                          int x1, int y1) {
  Differences d;
  for (int y = 0; y < gViewHeight; ++y)
    for (int x = 0; x < gViewWidth; ++x) {
      if (x < 260 && y < 260) continue;
      const size_t i = (static_cast<size_t>(y) * gViewWidth + x) * 3;
      if (a[i] == b[i] && a[i + 1] == b[i + 1] && a[i + 2] == b[i + 2]) continue;
      (x >= x0 && x < x1 && y >= y0 && y < y1 ? d.inside : d.outside) += 1;
    }
  return d;
}

float TurnSince(float angle) { return std::fmod(gInfoCubeAngle - angle + 360.0f, 360.0f); }

TEST_F(MainWindowDrawing, TheInfoCubeTurnsWhileInfoIsOnOverTheSceneItKept) {
  ShowMesh(MakeIcosphere(3, 1.0f));
  ASSERT_TRUE(DrawPending());
  Click(gViewToggleButtons[kToggleInfo]);
  const float angle = gInfoCubeAngle;
  const long long frames = gViewFramesDrawn;
  const long long scenes = gViewScenesDrawn;
  // Turns counted over passes of the event loop: each pass turns the cube by 0.1 degree a frame
  // of its pace.
  ASSERT_TRUE(PumpUntil([&] { return gViewFramesDrawn >= frames + 30; }, 60));
  EXPECT_GE(TurnSince(angle), 0.1f * kFramesPerInfoCubeStep * 25);
  // The model is drawn for the click that showed the cube, not again for every turn of it.
  EXPECT_LE(gViewScenesDrawn - scenes, 2);
  const int cx = gViewWidth - 30, cy = 35;

  // On the screen a turn changes the cube's corner only, to what a whole frame there shows.
  const auto before = ScreenPixels();
  gInfoCubeAngle += 20.0f;
  ASSERT_TRUE(TurnInfoCubeInPlace());
  const auto after = ScreenPixels();
  const Differences onScreen = CompareFrames(before, after, cx - 30, cy - 30, cx + 30, cy + 30);
  EXPECT_GT(onScreen.inside, 20);
  EXPECT_EQ(onScreen.outside, 0);
  const Differences fromWhole = CompareFrames(after, DrawnViewFrame(), cx - 30, cy - 30, cx + 30, cy + 30);
  EXPECT_EQ(fromWhole.inside + fromWhole.outside, 0);

  // Where the screen cannot be updated in part, the frame draws the cube over the kept scene: it
  // is the whole frame, and the cube's corner is all that changes when it turns.
  const auto whole = DrawnViewFrame();
  const long long scenesBefore = gViewScenesDrawn;
  PostInfoCubeRedisplay();
  const auto kept = DrawnViewFrame();
  EXPECT_EQ(gViewScenesDrawn, scenesBefore);
  const Differences same = CompareFrames(whole, kept, cx - 30, cy - 30, cx + 30, cy + 30);
  EXPECT_EQ(same.inside + same.outside, 0);
  gInfoCubeAngle += 20.0f;
  PostInfoCubeRedisplay();
  const auto turned = DrawnViewFrame();
  EXPECT_EQ(gViewScenesDrawn, scenesBefore);
  const Differences turn = CompareFrames(kept, turned, cx - 30, cy - 30, cx + 30, cy + 30);
  EXPECT_GT(turn.inside, 20);
  EXPECT_EQ(turn.outside, 0);
  // The model is in the kept scene.
  const unsigned char* centre = At(turned, gViewWidth / 2, gViewHeight / 2);
  const unsigned char* corner = At(turned, gViewWidth / 2, gViewHeight - 5);
  EXPECT_GT(std::abs(centre[0] - corner[0]) + std::abs(centre[1] - corner[1]) + std::abs(centre[2] - corner[2]), 60);
  // A change of the scene while the cube turns is drawn whole.
  gBackgroundColorTop[0] = 0.4f;
  PostInfoCubeRedisplay();
  const auto changed = DrawnViewFrame();
  EXPECT_EQ(gViewScenesDrawn, scenesBefore + 1);
  EXPECT_GT(CompareFrames(turned, changed, 0, 0, 0, 0).outside, 1000);
  gBackgroundColorTop[0] = 0.0f;

  // Info off: the view rests.
  Click(gViewToggleButtons[kToggleInfo]);
  ASSERT_TRUE(DrawPending());
  bool stepped = true;
  EXPECT_EQ(FramesWhileIdle(&stepped), 0);
  EXPECT_FALSE(stepped);
}

// Over a still model the turning cube is all that is drawn: its passes read none of the model's
// arrays; a change of them that no code asked to draw is caught at the next event.
TEST_F(MainWindowDrawing, TheInfoCubeTurnsOverAStillModelWithoutReadingIt) {
  ShowMesh(MakeIcosphere(4, 1.0f));
  Click(gViewToggleButtons[kToggleInfo]);
  const long long clicked = gViewScenesDrawn;
  ASSERT_TRUE(PumpUntil([&] { return gViewScenesDrawn > clicked; }, 60));
  const long long reads = gModelArrayReads, scenes = gViewScenesDrawn, frames = gViewFramesDrawn;
  const float angle = gInfoCubeAngle;
  ASSERT_TRUE(PumpUntil([&] { return gViewFramesDrawn >= frames + 10; }, 60));
  EXPECT_GT(TurnSince(angle), 0.0f);
  EXPECT_EQ(gModelArrayReads - reads, 0);
  EXPECT_EQ(gViewScenesDrawn - scenes, 0);

  const auto still = ScreenPixels();
  for (int i = 0; i < gVertexCount; ++i) gVertices[i].x += 0.5f;
  SendMouse(FL_MOVE, 10, 300, 0);
  EXPECT_TRUE(PumpUntil([&] { return gViewScenesDrawn > scenes; }, 60));
  const long long moved = gViewScenesDrawn, framesMoved = gViewFramesDrawn;
  ASSERT_TRUE(PumpUntil([&] { return gViewFramesDrawn >= framesMoved + 3; }, 60));
  EXPECT_EQ(gViewScenesDrawn, moved);
  EXPECT_GT(CompareFrames(still, ScreenPixels(), 0, 0, 0, 0).outside, 1000);
}

// A redraw asked for while the cube turns is drawn whole, also when a pass of the cube comes
// before the frame: the material picked in the menu shows on the screen at once.
TEST_F(MainWindowDrawing, AMaterialPickedWhileTheInfoCubeTurnsShowsOnTheScreen) {
  ShowMesh(MakeIcosphere(3, 1.0f));
  Click(gViewToggleButtons[kToggleInfo]);
  const long long frames = gViewFramesDrawn;
  ASSERT_TRUE(PumpUntil([&] { return gViewFramesDrawn >= frames + 3; }, 60));
  struct Pick {
    const char* item;
    int channel;  // the strongest of the model's colour
  };
  const Pick picks[] = {
      {"Rendering/Material/17.  Ruby", 0},
      {"Rendering/Material/14.  Emerald", 1},
      {"Rendering/Material/17.  Ruby", 0},
  };
  for (const Pick& pick : picks) {
    SCOPED_TRACE(pick.item);
    ChooseMenuItem(pick.item);
    // The cube's paced step comes before the frame.
    IdleStep();
    const long long before = gFramesDrawn;
    ASSERT_TRUE(PumpUntil([&] { return gFramesDrawn > before; }, 60));
    // The model's colour beside the origin's axes.
    const auto screen = ScreenPixels();
    int sum[3] = {0, 0, 0};
    for (int y = gViewHeight / 2 + 20; y < gViewHeight / 2 + 30; ++y)
      for (int x = gViewWidth / 2 + 20; x < gViewWidth / 2 + 30; ++x)
        for (int c = 0; c < 3; ++c) sum[c] += At(screen, x, y)[c];
    for (int c = 0; c < 3; ++c) {
      if (c != pick.channel) EXPECT_GT(sum[pick.channel] / 100, sum[c] / 100 + 20) << "channel " << c;
    }
  }
}

// ---- the window's size ----------------------------------------------------------------------

// View > Set Current Window Size: "1024 x 768 - Default", then "Maximum" while the info cube
// turns, as a user met it with the software renderer. The cube's turns in place draw without a
// swap, and the renderer's buffer keeps the old size until the next swap: the first frame at the
// new size filled only its old corner, and the cube went on turning over that frame, black above
// and to the right of it.
TEST_F(MainWindowDrawing, TheViewFillsTheSizeTheMenuGivesTheWindow) {
  MainWindowKept kept;
  PickMenu("View/Set Current Window Size/1024 x 768 - Default             ");
  ASSERT_TRUE(DrawPending());
  Click(gViewToggleButtons[kToggleInfo]);
  const long long frames = gViewFramesDrawn;
  ASSERT_TRUE(PumpUntil([&] { return gViewFramesDrawn >= frames + 3; }, 60));
  gInfoCubeAngle += 20.0f;
  ASSERT_TRUE(TurnInfoCubeInPlace());

  PickMenu("View/Set Current Window Size/Maximum");
  ASSERT_EQ(gViewWidth, 1256);
  ASSERT_EQ(gViewHeight, 984 - 45);
  // The frame the new size asks for, then the cube's next turn.
  const long long scenes = gViewScenesDrawn;
  Fl::flush();
  ASSERT_EQ(gViewScenesDrawn, scenes + 1);
  gInfoCubeAngle += 20.0f;
  PostInfoCubeRedisplay();
  const auto turned = DrawnViewFrame();
  // And the screen once the view rests between turns of the cube.
  const long long resized = gViewFramesDrawn;
  ASSERT_TRUE(PumpUntil([&] { return gViewFramesDrawn >= resized + 3; }, 60));
  const auto screen = ScreenPixels();

  // The background's gradient runs from its bottom colour to black at the top: each row shows
  // the same colour at both ends of the view, and it is not black below the top eighth.
  for (const auto* frame : {&turned, &screen}) {
    SCOPED_TRACE(frame == &turned ? "the frame of the cube's turn" : "the screen");
    for (int y : {gViewHeight / 4, gViewHeight / 2, gViewHeight * 3 / 4, gViewHeight * 7 / 8}) {
      const unsigned char* left = At(*frame, 2, y);
      const unsigned char* right = At(*frame, gViewWidth - 3, y);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(right[c], left[c], 3) << "row " << y << ", channel " << c;
      EXPECT_GT(right[2], 15) << "row " << y << " is black at the far end";
    }
  }
  Click(gViewToggleButtons[kToggleInfo]);
}

// ---- a finished offline scan ----------------------------------------------------------------

// Four fringe pictures a quarter period apart over a bump, and the texture: the set the
// offline scan reads as "<stem>1000000.png" to "<stem>1000004.png". The first one's path
// ("" when not written).
std::string WriteFourStepPictures() {
  const int width = 120, height = 100;
  std::vector<cv::Mat> pictures;
  for (int k = 0; k <= 4; ++k) {
    cv::Mat picture(height, width, k < 4 ? CV_8UC1 : CV_8UC3, cv::Scalar::all(170));
    for (int y = 0; k < 4 && y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const double r2 = (x - 60.0) * (x - 60.0) + (y - 50.0) * (y - 50.0);
        const double phase = 2.0 * M_PI * x / 15.0 + 2.0 * std::exp(-r2 / 400.0) + k * M_PI / 2.0;
        picture.at<unsigned char>(y, x) = static_cast<unsigned char>(128.0 + 100.0 * std::cos(phase));
      }
    pictures.push_back(picture);
  }
  return WriteOfflineSet(TestTempFile("rest_scan_"), pictures);
}

TEST_F(MainWindowDrawing, AFinishedOfflineScanRestsUntilOneOfItsInputsChanges) {
  static std::string offPath;
  offPath = TestTempFile("after_scan.off");
  {
    const MeshData cube = MakeUnitCube();
    std::ofstream off(offPath);
    off << "OFF\n" << cube.vertices.size() << " " << cube.triangles.size() << " 0\n";
    for (const Float3& v : cube.vertices) off << v.x << " " << v.y << " " << v.z << "\n";
    for (const Int3& t : cube.triangles) off << "3 " << t.v0 << " " << t.v1 << " " << t.v2 << "\n";
  }
  gFileDialogOverride = AnswerDialog;
  gDialogAnswer = WriteFourStepPictures();
  ASSERT_NE(gDialogAnswer, "");
  gDialogFilter = 0;
  struct End {
    const char* name;
    void (*run)();
  };
  const End ends[] = {
      {"the scanning window closed", [] { gScanModuleWindow->do_callback(); }},
      {"another file opened", [] { OpenFileFromShell(offPath.c_str()); }},
  };
  for (const End& end : ends) {
    SCOPED_TRACE(end.name);
    bool stepped = true;
    ShowScanningModule(nullptr, nullptr);
    ASSERT_NE(gScanModuleWindow, nullptr);
    Ui().Clear();
    gScanModule.offlineSteps[1]->do_callback();  // "4-Step", the set chosen
    ASSERT_TRUE(Ui().HasMessage("Done"));
    // From the "Done" box on nothing changes.
    ASSERT_TRUE(DrawPending());
    EXPECT_EQ(FramesWhileIdle(&stepped), 0);
    EXPECT_FALSE(stepped);

    Ui().yesNoAnswers = {true};  // vertical fringes
    gScanModule.startWithoutReference->do_callback();
    ASSERT_TRUE(PumpUntil([] { return gVertexCount > 1000; }, 60));
    ASSERT_TRUE(DrawPending());
    EXPECT_EQ(FramesWhileIdle(&stepped), 0);
    EXPECT_FALSE(stepped);

    // The points follow a slider at once, and the view rests again.
    const int middle = gVertexCount / 2;
    const Float3 before = gVertices[middle];
    const long long frames = gFramesDrawn;
    Fl_Slider* skew = gScanModule.skew->slider;
    skew->value(skew->value() + 5.0);
    skew->do_callback();
    EXPECT_TRUE(PumpUntil([&] { return gVertices[middle].z != before.z && gFramesDrawn > frames; }, 60));
    ASSERT_TRUE(DrawPending());
    EXPECT_EQ(FramesWhileIdle(&stepped), 0);
    EXPECT_FALSE(stepped);

    end.run();
    EXPECT_EQ(gScanState.convertOnIdle, 0);
    ASSERT_TRUE(DrawPending());
    EXPECT_EQ(FramesWhileIdle(&stepped), 0);
    EXPECT_FALSE(stepped);
  }
  if (gScanModuleWindow) gScanModuleWindow->do_callback();
  gScanState = ScanState();
}

// ---- Revert ---------------------------------------------------------------------------------

TEST_F(MainWindowView, RevertAfterTriangulatingAPointCloudDrawsItsPoints) {
  const std::string path = TestTempFile("revert_cloud.asc");
  const int count = 3000;
  {
    std::ofstream asc(path);
    const double golden = M_PI * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < count; ++i) {
      const double z = 1.0 - 2.0 * (i + 0.5) / count, r = std::sqrt(1.0 - z * z), a = golden * i;
      asc << 10.0 * r * std::cos(a) << ", " << 10.0 * r * std::sin(a) << ", " << 10.0 * z << "\n";
    }
  }
  OpenFileFromShell(path.c_str());
  ASSERT_EQ(gVertexCount, count);
  ASSERT_EQ(gTriangleCount, 0);
  ASSERT_TRUE(GetViewToggle(kTogglePoints));
  ChooseMenuItem("Tools/Backup/Create Internal Backup for Revert");
  ChooseMenuItem("Rendering/Triangulate\t\t\t/3D - Fast");
  ASSERT_NE(gToolWindows[kToolGreedyTriangulation], nullptr);
  auto* apply = FindWidget<Fl_Button>(gToolWindows[kToolGreedyTriangulation], "Apply");
  ASSERT_NE(apply, nullptr);
  apply->do_callback();
  gToolWindows[kToolGreedyTriangulation]->do_callback();
  ASSERT_GT(gTriangleCount, 0);
  ASSERT_FALSE(GetViewToggle(kTogglePoints));  // the mesh is drawn as a mesh

  ChooseMenuItem("Tools/Backup/Revert");
  EXPECT_EQ(gVertexCount, count);
  EXPECT_EQ(gTriangleCount, 0);
  // Drawn as what it is again: points, with the toggle and the menu's mark saying so.
  EXPECT_TRUE(GetViewToggle(kTogglePoints));
  const Fl_Menu_Item* points = gMainMenuBar->find_item("Rendering/Render/Points");
  ASSERT_NE(points, nullptr);
  EXPECT_TRUE(points->value());
  const auto shown = DrawnViewFrame();
  gRenderFlags.drawModel = 0;
  const auto empty = DrawnViewFrame();
  gRenderFlags.drawModel = 1;
  int drawn = 0;
  for (int y = gViewHeight / 2 - 100; y < gViewHeight / 2 + 100; ++y)
    for (int x = gViewWidth / 2 - 100; x < gViewWidth / 2 + 100; ++x)
      drawn += std::memcmp(At(shown, x, y), At(empty, x, y), 3) != 0;
  EXPECT_GT(drawn, 300);
}

}  // namespace
