// The main window under a real X server: widgets where and how they start, the layout
// after a resize, the hooks of the seam acting on the widgets, refusals while a long
// command runs, and what the screen shows of the menu bar and the toggles row.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Progress.H>
#include <FL/fl_draw.H>
#include <FL/glut.H>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "app/Application.h"
#include "app/MainMenu.h"
#include "app/OptionsDialog.h"
#include "app/Settings.h"
#include "platform/ShellHelpers.h"
#include "app/SingleInstance.h"
#include "app/widgets/SliderWidgets.h"
#include "app/OpenCommands.h"
#include "app/model/Model.h"
#include "editing/RepairCommands.h"
#include "editing/Transforms.h"
#include "formats/ExportDialog.h"
#include "formats/ModelFiles.h"
#include "platform/FileDialog.h"
#include "tests/shell/ShellGuiFixture.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

struct ToggleRow {
  int index;
  const char* label;
  int x, w, on;
};
const ToggleRow kToggleRows[] = {
    {kTogglePoints, "Points", 900, 50, 0},   {kToggleDots, "Dots", 850, 45, 0},
    {kToggleWireframe, "Wireframe", 775, 70, 0}, {kToggleHiddenLines, "HLines", 720, 50, 1},
    {kToggleMesh, "Mesh", 670, 45, 0},       {kToggleEdges, "Edges", 615, 50, 0},
    {kToggleVertexNormals, "VNorm", 560, 50, 0}, {kToggleFaceNormals, "FNorm", 505, 50, 0},
    {kToggleBBoxDimensions, "BBdim", 450, 50, 0}, {kToggleBBox, "BBox", 395, 50, 0},
    {kToggle3DAxis, "3DAxis", 330, 60, 1},   {kToggleShading, "Shading", 265, 60, 0},
    {kToggleAnimate, "Animate", 200, 60, 0}, {kToggleGrids, "Grids", 150, 45, 0},
    {kToggleInfo, "Info", 105, 40, 1},
};

const Fl_Color kBottomColor = fl_rgb_color(114, 127, 229);  // 0.45 0.5 0.9 truncated

class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override { EnsureMainWindow(); }
  void TearDown() override {
    gReadingFiles = 0;
    if (gMainWindow->w() != 1024 || gMainWindow->h() != 768) {
      gMainWindow->resize(128, 128, 1024, 768);
      LayoutMainWindow();
    }
  }
  MainWindowKept window_{EnsureMainWindow};
};

TEST_F(MainWindowTest, WidgetsHaveTheirGeometryAndStartStates) {
  EXPECT_STREQ(gMainWindow->label(), "ORVANE SCANNER PRO (v2.1)");
  EXPECT_EQ(gMainWindow->x(), 128);
  EXPECT_EQ(gMainWindow->y(), 128);
  EXPECT_EQ(gMainWindow->w(), 1024);
  EXPECT_EQ(gMainWindow->h(), 768);
  EXPECT_EQ(gMainWindow->color(), kBottomColor);
  EXPECT_EQ(gMainWindow->resizable(), gMainWindow);

  EXPECT_EQ(gMainMenuBar->x(), 0);
  EXPECT_EQ(gMainMenuBar->y(), 0);
  EXPECT_EQ(gMainMenuBar->w(), 1024);
  EXPECT_EQ(gMainMenuBar->h(), 25);
  EXPECT_EQ(gMainMenuBar->box(), FL_GLEAM_UP_BOX);
  EXPECT_EQ(gMainMenuBar->textsize(), 12);
  EXPECT_EQ(gMainMenuBar->textfont(), 0);
  EXPECT_EQ(gMainMenuBar->color(), fl_rgb_color(240, 240, 240));
  EXPECT_EQ(gMainMenuBar->selection_color(), 138u);
  EXPECT_EQ(gMainMenuBar->menu(), gMainMenuItems);

  ASSERT_NE(gGlutWindowId, 0);
  EXPECT_EQ(glut_window->parent(), gMainWindow);
  EXPECT_EQ(glut_window->x(), 0);
  EXPECT_EQ(glut_window->y(), 25);
  EXPECT_EQ(glut_window->w(), 1024);
  EXPECT_EQ(glut_window->h(), 723);
  EXPECT_TRUE(glut_window->shown());
  EXPECT_EQ(gViewWidth, 1024);
  EXPECT_EQ(gViewHeight, 723);
  EXPECT_TRUE(gViewDisplayMode & FL_DOUBLE);
  EXPECT_TRUE(gViewDisplayMode & FL_STENCIL);

  EXPECT_EQ(gProgressBar->x(), 2);
  EXPECT_EQ(gProgressBar->y(), 748);
  EXPECT_EQ(gProgressBar->w(), 100);
  EXPECT_EQ(gProgressBar->h(), 20);
  EXPECT_EQ(gProgressBar->minimum(), 0.0f);
  EXPECT_EQ(gProgressBar->maximum(), 1.0f);
  EXPECT_EQ(gProgressBar->color(), 0u);
  EXPECT_EQ(gProgressBar->selection_color(), kBottomColor);

  EXPECT_EQ(gPointDetailSlider->x(), 954);
  EXPECT_EQ(gPointDetailSlider->y(), 748);
  EXPECT_EQ(gPointDetailSlider->w(), 70);
  EXPECT_EQ(gPointDetailSlider->h(), 20);
  EXPECT_EQ(gPointDetailSlider->minimum(), 1.0);
  EXPECT_EQ(gPointDetailSlider->maximum(), 100.0);
  EXPECT_EQ(gPointDetailSlider->step(), 1.0);
  EXPECT_EQ(gPointDetailSlider->value(), 1.0);
  EXPECT_EQ(gPointDetail, 1);
  gPointDetailSlider->value(7);
  gPointDetailSlider->do_callback();
  EXPECT_EQ(gPointDetail, 7);
  gPointDetailSlider->value(1);
  gPointDetailSlider->do_callback();
  EXPECT_EQ(gPointDetailSlider->color(), kBottomColor);
  EXPECT_EQ(gPointDetailSlider->labelcolor(), FL_WHITE);
  EXPECT_STREQ(gPointDetailSlider->tooltip(),
               "This slider's value will adjust the rendering detail of the points.\nNote: 'Points' check button "
               "must be ON.");

  for (const ToggleRow& row : kToggleRows) {
    Fl_Check_Button* b = gViewToggleButtons[row.index];
    ASSERT_NE(b, nullptr) << row.label;
    EXPECT_STREQ(b->label(), row.label);
    EXPECT_EQ(b->x(), row.x) << row.label;
    EXPECT_EQ(b->y(), 750) << row.label;
    EXPECT_EQ(b->w(), row.w) << row.label;
    EXPECT_EQ(b->h(), 16) << row.label;
    EXPECT_EQ(b->value(), row.on) << row.label;
    // The label, drawn right of a check box as wide as its size, ends three pixels or more before its
    // right neighbour: at 11, or, where 11 would not, at the largest size that does (how large
    // depends on the machine's fonts), never below 8 and never clipped.
    const Fl_Widget* next =
        &row == kToggleRows ? static_cast<Fl_Widget*>(gPointDetailSlider) : gViewToggleButtons[(&row - 1)->index];
    const auto labelEnd = [&](int size) {
      fl_font(b->labelfont(), size);
      return b->x() + Fl::box_dx(b->box()) + 2 + size + 2 + static_cast<int>(std::ceil(fl_width(b->label())));
    };
    EXPECT_LE(labelEnd(b->labelsize()), next->x() - 3) << row.label;
    EXPECT_LE(b->labelsize(), 11) << row.label;
    if (b->labelsize() < 11) { EXPECT_GT(labelEnd(b->labelsize() + 1), next->x() - 3) << row.label; }
    EXPECT_GE(b->labelsize(), 8) << row.label;
    EXPECT_FALSE(b->align() & FL_ALIGN_CLIP) << row.label;
    EXPECT_EQ(b->labelcolor(), FL_WHITE);
    EXPECT_EQ(b->color(), 39u);
    EXPECT_EQ(b->down_box(), FL_DOWN_BOX);
    EXPECT_EQ(b->type(), FL_TOGGLE_BUTTON);
  }
  EXPECT_STREQ(gViewToggleButtons[kToggleInfo]->tooltip(), "Show/Hide the cube that animating in the lower left corner.");
  // The camera windows wait hidden for the scanner.
  EXPECT_FALSE(gLiveCameraWindow->visible());
  EXPECT_FALSE(gCameraPreviewWindow->visible());
  EXPECT_STREQ(gLiveCameraWindow->label(), "Live Camera Module");
}

TEST_F(MainWindowTest, ResizeKeepsTheLayout) {
  gMainWindow->resize(100, 90, 800, 600);
  EXPECT_EQ(gMainWindowWidth, 800);
  EXPECT_EQ(gMainWindowHeight, 600);
  EXPECT_EQ(gViewWidth, 800);
  EXPECT_EQ(gViewHeight, 555);
  OnReshape(glut_window->w(), glut_window->h());
  EXPECT_EQ(gMainMenuBar->w(), 800);
  EXPECT_EQ(gMainMenuBar->h(), 25);
  EXPECT_EQ(glut_window->x(), 0);
  EXPECT_EQ(glut_window->y(), 25);
  EXPECT_EQ(glut_window->w(), 800);
  EXPECT_EQ(glut_window->h(), 555);
  // The status strip scales with the window and stays at its bottom, in the same order.
  for (const ToggleRow& row : kToggleRows) {
    Fl_Check_Button* b = gViewToggleButtons[row.index];
    EXPECT_GE(b->y(), 600 - 20) << row.label;
    EXPECT_LE(b->y() + b->h(), 600) << row.label;
    EXPECT_NEAR(b->x(), row.x * 800 / 1024, 1) << row.label;
  }
  EXPECT_EQ(gPointDetailSlider->x() + gPointDetailSlider->w(), 800);

  // The docked camera panel takes 235 pixels from the view at the right edge.
  gCameraModuleDocked = 1;
  gMainWindow->ResizeTo(1024, 768);
  EXPECT_EQ(gViewWidth, 789);
  OnReshape(gMainWindowWidth, gMainWindowHeight);
  EXPECT_EQ(glut_window->w(), 789);
  EXPECT_TRUE(gLiveCameraWindow->visible());
  EXPECT_EQ(gLiveCameraWindow->x(), 789);
  EXPECT_EQ(gLiveCameraWindow->y(), 25);
  EXPECT_EQ(gLiveCameraWindow->w(), 235);
  EXPECT_EQ(gLiveCameraWindow->h(), 723 - 5);
  gCameraModuleDocked = 0;
  gMainWindow->ResizeTo(1024, 768);
  OnReshape(1024, 768);
  EXPECT_FALSE(gLiveCameraWindow->visible());
  EXPECT_EQ(glut_window->w(), 1024);
}

TEST_F(MainWindowTest, StartupRuleAndMenuSizesMoveTheWindow) {
  gWorkArea = WorkArea{0, 0, 1440, 863};
  ApplyStartupRule(100);
  EXPECT_EQ(gMainWindow->x(), 5);
  EXPECT_EQ(gMainWindow->y(), 30);
  EXPECT_EQ(gMainWindow->w(), 1430);
  EXPECT_EQ(gMainWindow->h(), 833);
  gWorkArea = WorkArea{0, 0, 1280, 1024};
  gStartupWindowSize = 25;  // unknown: the window stays
  ApplyStartupRule(gStartupWindowSize);
  EXPECT_EQ(gMainWindow->w(), 1430);
  gStartupWindowSize = 1;
  ApplyStartupRule(gStartupWindowSize);
  EXPECT_EQ(gMainWindow->w(), 300);
  EXPECT_EQ(gMainWindow->h(), 300);
  EXPECT_EQ(gMainWindow->x(), 490);
  // View > Set Current Window Size > "320 x 240" resizes at once and becomes the start-up size.
  Fl_Menu_Item* item = FindMenuItem(gMainMenuItems, "View/Set Current Window Size/320 x 240");
  item->setonly();
  gMainMenuBar->value(item);
  MenuBarCallback(gMainMenuBar);
  EXPECT_EQ(gMainWindow->w(), 320);
  EXPECT_EQ(gMainWindow->h(), 240);
  EXPECT_EQ(gStartupWindowSize, 2);
  gStartupWindowSize = 100;
}

TEST_F(MainWindowTest, ProgressBarShowsTheRunningCommand) {
  BeginProgressBar();
  EXPECT_STREQ(gProgressBar->label(), "Waiting...");
  EXPECT_EQ(gProgressBar->value(), 0.0f);
  EXPECT_EQ(gProgressBar->labelcolor(), 255u);
  for (int i = 0; i < 4000; ++i) UpdateProgressBar(i, 5000);
  EXPECT_STREQ(gProgressBar->label(), "40%");
  EXPECT_FLOAT_EQ(gProgressBar->value(), 0.4f);
  EndProgressBar();
  EXPECT_EQ(gProgressBar->value(), 100.0f);
  EXPECT_STREQ(gProgressBar->label(), "");
}

TEST_F(MainWindowTest, SeamHooksActOnTheWidgets) {
  SetViewToggle(kToggleGrids, true);
  EXPECT_EQ(gViewToggleButtons[kToggleGrids]->value(), 1);
  gViewToggleButtons[kToggleMesh]->value(1);
  EXPECT_EQ(GetViewToggle(kToggleMesh), 1);
  gViewToggleButtons[kToggleMesh]->value(0);
  SetViewToggle(kToggleGrids, false);

  Fl_Menu_Item* colors = FindMenuItem(gMainMenuItems, "Rendering/Render/Colors");
  ASSERT_TRUE(colors->value());
  SetMenuCheck("Rendering/Render/Colors", false);
  EXPECT_FALSE(colors->value());
  SetMenuCheck("Rendering/Render/Colors", true);
  EXPECT_TRUE(colors->value());

  // The settings file sets the toggles and the bottom colour of the status widgets.
  const std::string path = TestTempFile("toggles.ini");
  std::ofstream(path) << "is grids on : 1\nis cube on : 0\nBackground Color Bottom : 0 0 0\n";
  ASSERT_TRUE(LoadSettings(path.c_str()));
  EXPECT_EQ(gViewToggleButtons[kToggleGrids]->value(), 1);
  EXPECT_EQ(gViewToggleButtons[kToggleInfo]->value(), 0);
  EXPECT_EQ(gMainWindow->color(), FL_BLACK);
  EXPECT_EQ(gProgressBar->selection_color(), FL_BLACK);
  EXPECT_EQ(gPointDetailSlider->color(), FL_BLACK);
  ApplyBackgroundColorToWidgets(0.45f, 0.5f, 0.9f);
  EXPECT_EQ(gMainWindow->color(), kBottomColor);
  SetViewToggle(kToggleGrids, false);
  SetViewToggle(kToggleInfo, true);
}

TEST_F(MainWindowTest, ThemesSetSchemeAndBoxes) {
  SetAquaTheme();
  EXPECT_EQ(gTheme, 2);
  EXPECT_STREQ(Fl::scheme(), "plastic");
  EXPECT_EQ(gProgressBar->box(), FL_GTK_DOWN_BOX);
  EXPECT_EQ(gPointDetailSlider->box(), FL_GTK_DOWN_BOX);
  EXPECT_EQ(gMainMenuBar->box(), FL_GLEAM_UP_BOX);
  SetGtkTheme();
  EXPECT_EQ(gTheme, 0);
  EXPECT_EQ(Fl::scheme(), nullptr);  // "none"
  EXPECT_EQ(gProgressBar->box(), FL_DOWN_BOX);
  SetRedHatTheme();
  EXPECT_STREQ(Fl::scheme(), "gtk+");
  ApplyTheme(7);  // unknown: nothing changes
  EXPECT_EQ(gTheme, 1);
  SetGleamTheme();
  EXPECT_EQ(gTheme, 3);
  EXPECT_STREQ(Fl::scheme(), "gleam");
}

// Under every theme the white labels of the status strip stand on the bottom colour (the
// "Aqua" scheme would lay its light grey tile there).
TEST_F(MainWindowTest, ThemesKeepTheStatusStripReadable) {
  const int saved = gTheme;
  for (int theme = 0; theme < 4; ++theme) {
    ApplyTheme(theme);
    const Pixels shot = ReadWindowPixels(gMainWindow);
    const unsigned char* strip = shot.at(103, 758);
    EXPECT_NEAR(strip[0], 114, 3) << "theme " << theme;
    EXPECT_NEAR(strip[1], 127, 3) << "theme " << theme;
    EXPECT_NEAR(strip[2], 229, 3) << "theme " << theme;
  }
  ApplyTheme(saved);
}

TEST_F(MainWindowTest, MenuCommandsWaitWhileALongCommandRuns) {
  ASSERT_EQ(gOptionsWindow, nullptr);
  gReadingFiles = 1;
  MenuShortcut('p', FL_ALT);  // Tools > Options
  EXPECT_EQ(gOptionsWindow, nullptr);
  gReadingFiles = 0;
  MenuShortcut('p', FL_ALT);
  EXPECT_NE(gOptionsWindow, nullptr);
  CloseOptionsDialog();
}

TEST_F(MainWindowTest, HandedOverPathWaitsForTheRunningCommand) {
  Fl::lock();  // thread support, as the first instance has it
  gProgressBar->value(0.5f);
  gReadingFiles = 1;
  std::thread worker([] { PostPathToGuiThread(TestTempFile("handed over.ply")); });
  worker.join();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (HandedOverPathsWaiting() == 0 && std::chrono::steady_clock::now() < deadline) Fl::wait(0.1);
  ASSERT_EQ(HandedOverPathsWaiting(), 1);  // arrived on this thread and waits
  EXPECT_EQ(gProgressBar->value(), 0.5f);
  gReadingFiles = 0;
  while (HandedOverPathsWaiting() > 0 && std::chrono::steady_clock::now() < deadline) Fl::wait(0.1);
  EXPECT_EQ(HandedOverPathsWaiting(), 0);
  EXPECT_EQ(gProgressBar->value(), 100.0f);  // opened (or refused) and the bar finished
  Fl::unlock();
}

TEST_F(MainWindowTest, ScreenShowsTheMenuBarAndTheTogglesRow) {
  const Pixels shot = ReadWindowPixels(gMainWindow);
  auto light = [](const unsigned char* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
  auto dark = [](const unsigned char* p) { return p[0] < 90 && p[1] < 90 && p[2] < 90; };
  // Menu bar: a light bar over the whole width with dark menu titles at its left.
  for (int x : {600, 800, 1015}) EXPECT_TRUE(light(shot.at(x, 12))) << "menu bar at x " << x;
  int titlePixels = 0;
  for (int y = 4; y < 21; ++y)
    for (int x = 2; x < 560; ++x) titlePixels += dark(shot.at(x, y));
  EXPECT_GT(titlePixels, 200);
  // Toggles row: the status strip in the bottom colour, each toggle's label in white.
  const unsigned char* strip = shot.at(103, 758);
  EXPECT_NEAR(strip[0], 114, 3);
  EXPECT_NEAR(strip[1], 127, 3);
  EXPECT_NEAR(strip[2], 229, 3);
  for (const ToggleRow& row : kToggleRows) {
    int white = 0;
    for (int y = 750; y < 766; ++y)
      for (int x = row.x + 16; x < row.x + row.w; ++x) {
        const unsigned char* p = shot.at(x, y);
        white += p[0] > 230 && p[1] > 230 && p[2] > 230;
      }
    EXPECT_GT(white, 6) << row.label;
  }
  // The check boxes of the toggles that start on carry a mark; the others are empty.
  auto markPixels = [&](int x0) {
    int marks = 0;
    for (int y = 752; y < 765; ++y)
      for (int x = x0 + 2; x < x0 + 15; ++x) marks += dark(shot.at(x, y));
    return marks;
  };
  EXPECT_GT(markPixels(720), markPixels(670) + 5);  // HLines on, Mesh off
}

// Each toggle's label ends before the next toggle's check box, at the size the window starts
// with and on a small screen; every label still shows.
TEST_F(MainWindowTest, ToggleLabelsKeepClearOfTheirNeighbours) {
  auto white = [](const unsigned char* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
  for (const auto& [w, h] : {std::pair{1024, 768}, std::pair{640, 480}}) {
    gMainWindow->resize(100, 90, w, h);
    OnReshape(glut_window->w(), glut_window->h());
    const Pixels shot = ReadWindowPixels(gMainWindow);
    // The rows run right to left: the neighbour on the right is the row before.
    for (size_t i = 0; i < std::size(kToggleRows); ++i) {
      const ToggleRow& row = kToggleRows[i];
      Fl_Check_Button* b = gViewToggleButtons[row.index];
      int own = 0;
      for (int y = b->y(); y < b->y() + b->h(); ++y)
        for (int x = b->x() + 16 * b->w() / row.w; x < b->x() + b->w(); ++x) own += white(shot.at(x, y));
      EXPECT_GT(own, 6) << row.label << " at " << w;
      if (i == 0) continue;  // the slider follows the rightmost
      const Fl_Check_Button* next = gViewToggleButtons[kToggleRows[i - 1].index];
      int spill = 0;
      for (int y = b->y(); y < b->y() + b->h(); ++y)
        for (int x = next->x() - 2; x <= next->x() + 1; ++x) spill += white(shot.at(x, y));
      EXPECT_EQ(spill, 0) << row.label << " runs into " << next->label() << " at " << w;
    }
  }
}

// The drop target over the whole window must leave the pointer (and so the tooltips) to
// the widgets under it.
TEST_F(MainWindowTest, PointerOverTheStatusStripFindsItsWidgets) {
  auto pointAt = [](Fl_Widget* w) {
    Fl::e_x = w->x() + 5;
    Fl::e_y = w->y() + w->h() / 2;
    Fl::e_x_root = gMainWindow->x() + Fl::e_x;
    Fl::e_y_root = gMainWindow->y() + Fl::e_y;
    Fl::handle(FL_MOVE, gMainWindow);
    return Fl::belowmouse();
  };
  for (const ToggleRow& row : kToggleRows) {
    Fl_Widget* button = gViewToggleButtons[row.index];
    EXPECT_EQ(pointAt(button), button) << row.label;
    EXPECT_NE(button->tooltip(), nullptr) << row.label;
  }
  EXPECT_EQ(pointAt(gPointDetailSlider), gPointDetailSlider);
  Fl::belowmouse(nullptr);
}

TEST_F(MainWindowTest, TitleAndCloseBox) {
  SetWindowTitle(" - cup.ply");
  EXPECT_STREQ(gMainWindow->label(), "ORVANE SCANNER PRO (v2.1) - cup.ply");
  EXPECT_STREQ(gMainWindow->iconlabel(), "ORVANE");
  NewProject();
  EXPECT_STREQ(gMainWindow->label(), "ORVANE SCANNER PRO (v2.1) ");

  gDataFolder = TestHome() + "/Documents/ORVANE SCANNER/";
  Fl::e_number = FL_CLOSE;
  EXPECT_THROW(gMainWindow->do_callback(), ShutdownRequested);
  ASSERT_EQ(Ui().shutdowns.size(), 1u);
  EXPECT_EQ(Ui().shutdowns[0], 0);
  std::ifstream settings(gDataFolder + "settings.ini");
  EXPECT_TRUE(settings.good());
  // Escape reaches the close callback too, but must not end the program.
  Fl::e_number = FL_SHORTCUT;
  Fl::e_keysym = FL_Escape;
  gMainWindow->do_callback();
  EXPECT_EQ(Ui().shutdowns.size(), 1u);
}

// The close box and File > Exit with a model that changed since it was opened: asked once, Cancel
// keeps the program and the model, Discard ends it, Save exports first; an unchanged model and one
// just exported close without a question.
namespace {
FileDialogResult gExportAnswer;
FileDialogResult AnswerExport(const FileDialogRequest&) { return gExportAnswer; }
}  // namespace

TEST_F(MainWindowTest, ClosingAsksOnceToSaveAChangedModel) {
  gDataFolder = TestHome() + "/Documents/ORVANE SCANNER/";
  const std::string file = TestTempFile("closing.off");
  std::ofstream(file) << "OFF\n4 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";
  auto close = [](bool viaMenu) {
    if (viaMenu) {
      Fl::e_number = FL_RELEASE;
      SaveSettingsAndExit(nullptr, nullptr);  // File > Exit
    } else {
      Fl::e_number = FL_CLOSE;
      gMainWindow->do_callback();  // the window manager's close button
    }
  };
  struct Change {
    const char* name;
    void (*apply)();
  };
  const Change changes[] = {
      {"Translate", [] { TranslateModel(0.5, 0, 0, ModelPart::All); }},
      {"Mirror", [] { MirrorInPlaneXY(); }},
      {"Subdivide", [] { Subdivide3Split(); }},
  };
  for (bool viaMenu : {false, true}) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(change.name) + (viaMenu ? " then File > Exit" : " then the close box"));
      OpenFileFromShell(file.c_str());
      ASSERT_GT(gVertexCount, 0);
      Ui().Clear();
      // Unchanged: closes at once, as before.
      EXPECT_THROW(close(viaMenu), ShutdownRequested);
      EXPECT_TRUE(Ui().saveQuestions.empty());
      Ui().Clear();
      change.apply();
      // Cancel: asked once, still running, the model kept.
      Ui().saveAnswers = {SaveChoice::Cancel};
      const int vertices = gVertexCount;
      EXPECT_NO_THROW(close(viaMenu));
      ASSERT_EQ(Ui().saveQuestions.size(), 1u);
      EXPECT_EQ(Ui().saveQuestions[0], kSaveChangedModelText);
      EXPECT_TRUE(Ui().shutdowns.empty());
      EXPECT_EQ(gVertexCount, vertices);
      // Discard: ends with the settings written.
      std::remove((gDataFolder + "settings.ini").c_str());
      Ui().saveAnswers = {SaveChoice::Discard};
      EXPECT_THROW(close(viaMenu), ShutdownRequested);
      EXPECT_EQ(Ui().saveQuestions.size(), 2u);
      EXPECT_EQ(Ui().shutdowns.size(), 1u);
      EXPECT_TRUE(std::ifstream(gDataFolder + "settings.ini").good());
    }
  }
  // Save runs the export; a cancelled export keeps the program, a finished one lets it end.
  OpenFileFromShell(file.c_str());
  ScaleModel(2.0, ModelPart::All);
  Ui().Clear();
  gFileDialogOverride = AnswerExport;
  gExportAnswer = FileDialogResult();
  Ui().saveAnswers = {SaveChoice::Save};
  EXPECT_NO_THROW(close(false));
  EXPECT_EQ(Ui().saveQuestions.size(), 1u);
  const std::string saved = TestTempFile("closing-saved.ply");
  std::remove(saved.c_str());  // a repeated run would be asked whether to overwrite it
  gExportAnswer.chosen = true;
  gExportAnswer.paths = {saved};
  gExportAnswer.filterIndex = 0;
  Ui().saveAnswers = {SaveChoice::Save};
  EXPECT_THROW(close(false), ShutdownRequested);
  gFileDialogOverride = nullptr;
  EXPECT_EQ(Ui().saveQuestions.size(), 2u);
  EXPECT_TRUE(std::ifstream(saved).good());
  // After an export or New Project nothing is asked.
  ScaleModel(0.5, ModelPart::All);
  NewProject();
  Ui().Clear();
  EXPECT_THROW(close(false), ShutdownRequested);
  EXPECT_TRUE(Ui().saveQuestions.empty());
}

// Escape typed in the main window, as the toolkit delivers the key, wherever the focus and the
// pointer are (over another of the program's windows too): the program goes on, nothing is
// asked, and both windows stay open. Without a model and with a changed one.
TEST_F(MainWindowTest, EscapeTypedInTheMainWindowEndsNothing) {
  gDataFolder = TestHome() + "/Documents/ORVANE SCANNER/";
  const std::string file = TestTempFile("escape.off");
  std::ofstream(file) << "OFF\n4 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";
  Fl_Double_Window other(300, 200, "A tool window");
  Fl_Check_Button check(10, 10, 100, 20, "Check");
  other.end();
  other.show();
  ASSERT_TRUE(PumpUntil([&] { return other.shown() != 0; }, 60));
  struct Place {
    const char* name;
    Fl_Widget* focus;
    Fl_Widget* below;
  };
  const Place places[] = {
      {"no focus, the pointer nowhere", nullptr, nullptr},
      {"the focus in the view, the pointer over it", glut_window, glut_window},
      {"the focus on a toggle, the pointer over the menu bar", gViewToggleButtons[kToggleGrids], gMainMenuBar},
      {"the focus on a toggle, the pointer over another window", gViewToggleButtons[kToggleGrids], &check},
      {"no focus, the pointer over another window", nullptr, &check},
  };
  for (bool changed : {false, true}) {
    NewProject();
    if (changed) {
      OpenFileFromShell(file.c_str());
      TranslateModel(0.5, 0, 0, ModelPart::All);
    }
    for (const Place& place : places) {
      SCOPED_TRACE(std::string(place.name) + (changed ? ", a changed model" : ", no model"));
      Ui().Clear();
      Fl::belowmouse(place.below);
      EXPECT_NO_THROW(TypeKey(gMainWindow, place.focus, FL_Escape, 0, "\033"));
      EXPECT_TRUE(Ui().shutdowns.empty());
      EXPECT_TRUE(Ui().saveQuestions.empty());
      EXPECT_TRUE(gMainWindow->shown());
      EXPECT_TRUE(other.shown());
    }
    // The key routing closes the window an Escape was typed in itself, before the toolkit numbers
    // the event a shortcut: the main window's callback then sees the key press.
    SCOPED_TRACE(changed ? "the routing's own close, a changed model" : "the routing's own close, no model");
    Ui().Clear();
    Fl::e_number = FL_KEYBOARD;
    Fl::e_keysym = FL_Escape;
    EXPECT_NO_THROW(gMainWindow->do_callback());
    EXPECT_TRUE(Ui().shutdowns.empty());
    EXPECT_TRUE(Ui().saveQuestions.empty());
    EXPECT_TRUE(gMainWindow->shown());
  }
  Fl::belowmouse(nullptr);
  Fl::focus(nullptr);
  NewProject();
  gModelChanged = false;
}

}  // namespace
