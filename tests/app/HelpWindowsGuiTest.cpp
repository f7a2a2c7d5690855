// The help windows, System Information and Model Properties: one window per menu item while it is open,
// a fresh one after closing, centred in the work area, with their pictures and values.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Value_Output.H>
#include <FL/Fl_Box.H>
#include <FL/fl_draw.H>
#include <FL/glut.H>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/HelpCommands.h"
#include "app/MainWindow.h"
#include "app/ModelPropertiesDialog.h"
#include "app/SystemInformationWindow.h"
#include "app/model/Model.h"
#include "app/model/Normals.h"
#include "editing/PrimitiveDialogs.h"
#include "editing/SmoothingDialogs.h"
#include "editing/ToolDialogs.h"
#include "view/ScreenRecorder.h"
#include "platform/Folders.h"
#include "platform/ShellHelpers.h"
#include "tests/shell/ShellGuiFixture.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

struct HelpWindowRow {
  const char* name;
  void (*show)(Fl_Widget*, void*);
  void (*close)(Fl_Widget*, void*);
  Fl_Double_Window** window;
  int w, h;
};

const HelpWindowRow kWindows[] = {
    {"About", ShowAboutWindow, CloseAboutWindow, &gAboutWindow, 759, 600},
    {"Keyboard Shortcuts", ShowKeyboardShortcuts, CloseKeyboardShortcuts, &gKeyboardShortcutsWindow, 820, 594},
    {"Mouse Controls", ShowMouseControls, CloseMouseControls, &gMouseControlsWindow, 372, 342},
    {"Documentation", ShowDocumentation, CloseDocumentation, &gDocumentationWindow, 640, 640},
    {"System Information", ShowSystemInformation, CloseSystemInformation, &gSystemInformationWindow, 600, 490},
};

// The value of the output whose label starts with text.
template <class T>
T* OutputLabelled(Fl_Group* group, const std::string& text) {
  for (int i = 0; i < group->children(); ++i) {
    T* o = dynamic_cast<T*>(group->child(i));
    if (o && o->label() && std::string(o->label()).compare(0, text.size(), text) == 0) return o;
  }
  return nullptr;
}

bool IsPanelGrey(const unsigned char* p) { return p[0] == 240 && p[1] == 240 && p[2] == 240; }

}  // namespace

TEST(HelpWindows, EachOpensOnceCentredAndAnewAfterClosing) {
  gWorkArea = WorkArea{0, 0, 1920, 1040};
  for (const HelpWindowRow& row : kWindows) {
    row.show(nullptr, nullptr);
    Fl_Double_Window* first = *row.window;
    ASSERT_NE(first, nullptr) << row.name;
    EXPECT_STREQ(first->label(), row.name);
    EXPECT_EQ(first->w(), row.w);
    EXPECT_EQ(first->x(), 960 - row.w / 2) << row.name;
    EXPECT_EQ(first->y(), 520 - row.h / 2) << row.name;
    row.show(nullptr, nullptr);
    EXPECT_EQ(*row.window, first) << row.name;
    row.close(nullptr, nullptr);
    EXPECT_EQ(*row.window, nullptr);
    Fl::check();
    row.show(nullptr, nullptr);
    ASSERT_NE(*row.window, nullptr);
    row.close(nullptr, nullptr);
  }
  // The documented example: a 1920 x 1040 work area puts Keyboard Shortcuts at (550, 223).
  ShowKeyboardShortcuts();
  EXPECT_EQ(gKeyboardShortcutsWindow->x(), 550);
  EXPECT_EQ(gKeyboardShortcutsWindow->y(), 223);
  CloseKeyboardShortcuts();
}

TEST(HelpWindows, AboutShowsItsPictures) {
  gWorkArea = WorkArea{0, 0, 1280, 1024};
  ShowAboutWindow();
  ASSERT_NE(gAboutWindow, nullptr);
  gAboutWindow->wait_for_expose();
  Fl::check();
  const Pixels px = ReadWindowPixels(gAboutWindow);
  // The emblem's centre and the banner are drawn, not the grey panel behind them.
  EXPECT_FALSE(IsPanelGrey(px.at(148, 148)));
  EXPECT_GT(px.at(148, 148)[2], px.at(148, 148)[0]);
  EXPECT_FALSE(IsPanelGrey(px.at(147, 520)));
  EXPECT_TRUE(IsPanelGrey(px.at(15, 455)));
  CloseAboutWindow();
}

TEST(HelpWindows, DocumentationShowsEachLineOfTheReadMe) {
  const std::string saved = gExeFolder;
  gExeFolder = TestTempFile("exe/");
  std::system(("mkdir -p '" + gExeFolder + "'").c_str());
  std::ofstream(gExeFolder + "ReadMe.txt") << "first line\n@second with an at sign\nthird\n";
  ShowDocumentation();
  ASSERT_NE(gDocumentationBrowser, nullptr);
  EXPECT_EQ(gDocumentationBrowser->size(), 3);
  EXPECT_STREQ(gDocumentationBrowser->text(2), "@second with an at sign");
  EXPECT_NE(gDocumentationWindow->resizable(), nullptr);
  CloseDocumentation();
  gExeFolder = saved;
}

TEST(HelpWindows, FoldersOpenWithoutAShellAndFailuresAreReported) {
  static std::vector<std::string> opened;
  static bool succeed = true;
  opened.clear();
  gDesktopOpener = [](const std::string& target) {
    opened.push_back(target);
    return succeed;
  };
  const std::string saved = gDataFolder;
  gDataFolder = "/home/u/Documents/ORVANE SCANNER/";
  OpenSampleFilesFolder();
  OpenCapturedImagesFolder();
  OpenCapturedVideosFolder();
  ASSERT_EQ(opened.size(), 3u);
  // One argument each, blank and all.
  EXPECT_EQ(opened[0], "/home/u/Documents/ORVANE SCANNER/Samples");
  EXPECT_EQ(opened[2], "/home/u/Documents/ORVANE SCANNER/CapturedVideos");
  EXPECT_TRUE(Ui().messages.empty());
  succeed = false;
  OpenCapturedImagesFolder();
  EXPECT_TRUE(Ui().HasMessage("Error", "CapturedImages"));
  gDataFolder = saved;
  gDesktopOpener = OpenWithDesktop;
}

TEST(HelpWindows, SystemInformationShowsTheProbes) {
  ShowSystemInformation();
  ASSERT_NE(gSystemInformationWindow, nullptr);
  Fl_Output* total = OutputLabelled<Fl_Output>(gSystemInformationWindow, "Total memory:");
  ASSERT_NE(total, nullptr);
  EXPECT_STREQ(total->label(), "Total memory:");
  const std::string value = total->value();
  EXPECT_EQ(value.substr(value.size() - 3), " MB");
  Fl_Output* mac = OutputLabelled<Fl_Output>(gSystemInformationWindow, "MAC Address:");
  ASSERT_NE(mac, nullptr);
  EXPECT_GT(std::string(mac->value()).size(), 0u);
  // No GL context is current here: the driver lines say so instead of crashing.
  Fl_Output* renderer = OutputLabelled<Fl_Output>(gSystemInformationWindow, "Renderer:");
  ASSERT_NE(renderer, nullptr);
  EXPECT_GT(std::string(renderer->value()).size(), 0u);
  CloseSystemInformation();
}

// Every label is drawn whole: inside its group's frame and clear of the value before it on its row.
TEST(HelpWindows, SystemInformationLabelsAreWhole) {
  ShowSystemInformation();
  ASSERT_NE(gSystemInformationWindow, nullptr);
  std::vector<Fl_Output*> outputs;
  std::vector<Fl_Box*> groups;
  for (int i = 0; i < gSystemInformationWindow->children(); ++i) {
    Fl_Widget* c = gSystemInformationWindow->child(i);
    if (auto* o = dynamic_cast<Fl_Output*>(c)) outputs.push_back(o);
    if (auto* b = dynamic_cast<Fl_Box*>(c); b && b->label()) groups.push_back(b);
  }
  ASSERT_EQ(outputs.size(), 19u);
  ASSERT_EQ(groups.size(), 4u);
  for (Fl_Output* o : outputs) {
    fl_font(o->labelfont(), o->labelsize());
    int w = 0, h = 0;
    fl_measure(o->label(), w, h, 0);
    const int labelLeft = o->x() - 3 - w;
    for (Fl_Box* g : groups)
      if (o->y() >= g->y() && o->y() < g->y() + g->h())
        EXPECT_GE(labelLeft, g->x() + Fl::box_dx(g->box())) << o->label();
    for (Fl_Output* other : outputs)
      if (other != o && other->y() == o->y() && other->x() < o->x())
        EXPECT_GT(labelLeft, other->x() + other->w()) << o->label();
    EXPECT_GE(o->w(), 40) << o->label();
  }
  CloseSystemInformation();
}

TEST(ModelPropertiesDialog, OpensShowingTheModelAndApplyRefreshesIt) {
  MeshData cube = MakeUnitCube();
  for (Float3& v : cube.vertices) {
    v.x *= 2;
    v.y *= 2;
    v.z *= 2;
  }
  LoadIntoModel(cube);
  ShowModelProperties();
  Fl_Double_Window* w = gModelPropertiesWindow;
  ASSERT_NE(w, nullptr);
  ShowModelProperties();
  EXPECT_EQ(gModelPropertiesWindow, w);
  auto* area = OutputLabelled<Fl_Value_Output>(w, "Surface Area: ");
  auto* volume = OutputLabelled<Fl_Value_Output>(w, "Surface Volume: ");
  auto* width = OutputLabelled<Fl_Value_Output>(w, "Width: ");
  auto* centre = OutputLabelled<Fl_Output>(w, "Center of Mass: ");
  auto* vertices = OutputLabelled<Fl_Value_Output>(w, "Total No. of Vertices: ");
  ASSERT_TRUE(area && volume && width && centre && vertices);
  // The model's values as soon as the dialog opens.
  EXPECT_EQ(vertices->value(), 8);
  EXPECT_NEAR(area->value(), 24, 1e-4);
  EXPECT_NEAR(volume->value(), 8, 1e-4);
  EXPECT_NEAR(width->value(), 2, 1e-5);
  EXPECT_STREQ(centre->value(), "(0.000, 0.000, 0.000)");
  // Apply shows the model as it is now.
  for (int i = 0; i < gVertexCount; ++i) gVertices[i].x *= 2;
  UpdateModelBoundingBox();
  UpdateModelProperties();
  EXPECT_NEAR(volume->value(), 16, 1e-4);
  EXPECT_NEAR(width->value(), 4, 1e-5);
  CloseModelProperties();
  EXPECT_EQ(gModelPropertiesWindow, nullptr);
}

namespace {

// Escape typed in a window just opened, the pointer left over the view (a small window opens
// away from the menu), which takes the keys it is offered as shortcuts.
void EscapeWithThePointerOverTheView(Fl_Double_Window* w) {
  for (int i = 0; i < 200 && !w->visible(); ++i) Fl::wait(0.05);
  ASSERT_TRUE(w->visible());
  Fl::belowmouse(glut_window);
  TypeKey(w, w, FL_Escape, 0, "\033");
  Fl::belowmouse(nullptr);
}

}  // namespace

TEST(HelpWindows, EscapeClosesEachAlsoWithThePointerOverTheView) {
  EnsureMainWindowAndView();
  ASSERT_NE(glut_window, nullptr);
  for (const HelpWindowRow& row : kWindows) {
    row.show(nullptr, nullptr);
    Fl_Double_Window* w = *row.window;
    ASSERT_NE(w, nullptr) << row.name;
    ASSERT_NO_FATAL_FAILURE(EscapeWithThePointerOverTheView(w)) << row.name;
    EXPECT_EQ(*row.window, nullptr) << row.name << " stays open after Escape";
    if (*row.window) row.close(nullptr, nullptr);
    Fl::check();
  }
}

// The same for the tool dialogs: a dialog opens at the main window's corner, the pointer is often
// left over the view.
TEST(ToolDialogs, EscapeClosesThemAlsoWithThePointerOverTheView) {
  EnsureMainWindowAndView();
  ASSERT_NE(glut_window, nullptr);
  const struct {
    const char* name;
    void (*show)(Fl_Widget*, void*);
    ToolWindowIndex index;
  } rows[] = {
      {"Create a Sphere", ShowCreateSphereDialog, kToolCreateSphere},
      {"Laplacian Smoothing", ShowLaplacianSmoothDialog, kToolLaplacianSmooth},
  };
  for (const auto& row : rows) {
    row.show(nullptr, nullptr);
    Fl_Double_Window* w = gToolWindows[row.index];
    ASSERT_NE(w, nullptr) << row.name;
    ASSERT_NO_FATAL_FAILURE(EscapeWithThePointerOverTheView(w)) << row.name;
    EXPECT_EQ(gToolWindows[row.index], nullptr) << row.name << " stays open after Escape";
    if (gToolWindows[row.index]) CloseToolDialog(row.index);
    Fl::check();
  }
}

// After a click in the view the focus is there, and the view takes every key it is given: a menu
// shortcut the view has no binding of its own for must still reach the menu. With the focus
// elsewhere (at start, after a click on a toggle) FLTK offers such a key to the widget under the
// pointer, again the view when the pointer rests over it.
TEST(MenuShortcuts, WorkWithTheFocusOrThePointerInTheView) {
  EnsureMainWindowAndView();
  ASSERT_NE(glut_window, nullptr);
  ASSERT_NE(gMainMenuBar, nullptr);
  const struct {
    const char* name;
    Fl_Widget* focus;
    Fl_Widget* below;
  } rows[] = {
      {"focus in the view", glut_window, nullptr},
      {"focus on the main window, pointer over the view", gMainWindow, glut_window},
      {"no focus, pointer over the view", nullptr, glut_window},
  };
  for (const auto& row : rows) {
    delete gScreenRecorder;
    gScreenRecorder = nullptr;
    Fl::belowmouse(row.below);
    TypeKey(gMainWindow, row.focus, 'c', FL_ALT, "c");
    Fl::belowmouse(nullptr);
    EXPECT_NE(gScreenRecorder, nullptr) << row.name << ": Alt+C did not open the \"Screen Video Recorder\"";
  }
  delete gScreenRecorder;
  gScreenRecorder = nullptr;
  Fl::check();
}
