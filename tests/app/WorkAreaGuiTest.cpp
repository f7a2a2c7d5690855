// Windows and lists open on the screen's work area: the cross-section charts of the Graphs
// Module (beside it, not over it), the export dialog's list of forty formats, and the message boxes,
// questions and line prompts wherever the pointer is. Built twice: on the tests' display
// without a window manager (in app_gui_test), and with ORVANE_PRIVATE_WM on a 1280 x 1000
// display of its own where openbox places the windows, as on a desktop.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/x.H>
#include <X11/Xatom.h>

#include <functional>
#include <string>
#include <vector>

#include "app/FileDialogs.h"
#include "app/MainWindow.h"
#include "app/model/Model.h"
#include "editing/CrossSectionDialogs.h"
#include "editing/CrossSections.h"
#include "editing/ToolDialogs.h"
#include "formats/ExportDialog.h"
#include "platform/MessageDialog.h"
#include "platform/WindowHintsGui.h"
#include "tests/shell/ShellGuiFixture.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/PrivateDesktop.h"

using desktop::Describe;
using desktop::FramedRect;
using desktop::InsideWorkArea;
using desktop::ScreenRect;

#ifdef ORVANE_PRIVATE_WM
testing::Environment* const gDesktop =
    testing::AddGlobalTestEnvironment(new desktop::PrivateDesktop("1280x1000x24"));
#define OnTheWorkArea OnTheWorkAreaUnderOpenbox
#endif

namespace {

Fl_Window* WindowTitled(const std::string& title) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w->label() && title == w->label()) return w;
  return nullptr;
}

// Placed where it will stay: mapped, framed by the manager when one runs, and known to FLTK
// at the place the X server has it.
bool SettledAt(Fl_Window* w) {
  if (!w || !w->shown() || !desktop::Settled(fl_xid(w))) return false;
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(fl_display, fl_xid(w), desktop::Root(), 0, 0, &x, &y, &child);
  return x == w->x() && y == w->y();
}

bool Overlap(const ScreenRect& a, const ScreenRect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Every button "Show" of the Graphs Module, in row order.
std::vector<Fl_Button*> ShowButtons(Fl_Group* group) {
  std::vector<Fl_Button*> buttons;
  for (int i = 0; i < group->children(); ++i) {
    Fl_Widget* w = group->child(i);
    if (auto* b = dynamic_cast<Fl_Button*>(w); b && b->label() && std::string(b->label()) == "Show")
      buttons.push_back(b);
    if (Fl_Group* inner = w->as_group(); inner && !w->as_window())
      for (Fl_Button* b : ShowButtons(inner)) buttons.push_back(b);
  }
  return buttons;
}

class OnTheWorkArea : public testing::Test {
 protected:
  void SetUp() override {
#ifdef ORVANE_PRIVATE_WM
    if (!desktop::PrivateDesktop::Ready()) GTEST_SKIP() << "Xvfb with openbox could not be started";
#endif
    EnsureMainWindow();
    ASSERT_TRUE(desktop::PumpUntil([] { return SettledAt(gMainWindow); }));
  }
};

// ---- the export dialog's format list ------------------------------------------------------

struct ListSight {
  bool opened = false;
  ScreenRect list;
};
ListSight gListSight;
const char* const kSaveTitle = "Save File As";

void CloseList(void*) {
  Fl_Window* menu = nullptr;
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w->menu_window() && w->shown()) menu = w;
  if (!menu || !desktop::Viewable(fl_xid(menu))) {
    Fl::repeat_timeout(0.02, CloseList);
    return;
  }
  gListSight.opened = true;
  gListSight.list = FramedRect(fl_xid(menu));
  Fl::e_keysym = FL_Escape;
  Fl::e_state = 0;
  Fl::handle(FL_KEYBOARD, menu);
}

// Once the chooser has settled: a click on its filter list, as the user opens it.
void ClickTheList(void*) {
  Fl_Window* chooser = WindowTitled(kSaveTitle);
  Fl_Choice* list = chooser ? FindWidget<Fl_Choice>(chooser) : nullptr;
  if (!list || !SettledAt(chooser)) {
    Fl::repeat_timeout(0.02, ClickTheList);
    return;
  }
  Fl::add_timeout(0.02, CloseList);
  Fl::e_x = list->x() + list->w() / 2;
  Fl::e_y = list->y() + list->h() / 2;
  Fl::e_x_root = chooser->x() + Fl::e_x;
  Fl::e_y_root = chooser->y() + Fl::e_y;
  Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
  Fl::e_state = FL_BUTTON1;
  Fl::handle(FL_PUSH, chooser);
  Fl::remove_timeout(CloseList);
  if (auto* cancel = FindWidget<Fl_Button>(chooser, "Cancel")) cancel->do_callback();
  chooser->hide();
}

}  // namespace

TEST_F(OnTheWorkArea, ChartsOfTheGraphsModuleOpenOnItBesideTheModule) {
  LoadIntoModel(MakeUnitCube());
  ShowGraphsModule();
  Fl_Double_Window* module = gToolWindows[kToolGraphs];
  ASSERT_NE(module, nullptr);
  ASSERT_TRUE(desktop::PumpUntil([&] { return SettledAt(module); }));
  const ScreenRect moduleRect = FramedRect(fl_xid(module));
  const std::vector<Fl_Button*> shows = ShowButtons(module);
  ASSERT_EQ(shows.size(), static_cast<size_t>(kSectionRowCount));
  // Each row's chart, as the user presses the rows' buttons one after another.
  std::vector<Fl_Window*> charts;
  for (int row = 0; row < kSectionRowCount; ++row) {
    shows[row]->do_callback();
    Fl_Window* chart = WindowTitled(kCrossSectionChartTitles[row]);
    ASSERT_NE(chart, nullptr) << row;
    charts.push_back(chart);
    ASSERT_TRUE(desktop::PumpUntil([&] { return SettledAt(chart); })) << row;
    const ScreenRect r = FramedRect(fl_xid(chart));
    EXPECT_TRUE(InsideWorkArea(r)) << "chart " << row << ": " << Describe(r);
    // Nor over the module, whose next button the user goes on to.
    EXPECT_FALSE(Overlap(r, moduleRect)) << "chart " << row << ": " << Describe(r) << "; the module "
                                         << Describe(moduleRect);
    EXPECT_EQ(chart->w(), 500);
    EXPECT_EQ(chart->h(), 400);
  }
  for (Fl_Window* chart : charts) chart->do_callback();
  module->do_callback();
  Fl::check();
  FreeModelArrays();
}

TEST_F(OnTheWorkArea, TheExportFormatListOpensOnItWhicheverRowIsChosen) {
  const std::string filter = ExportFilterList();
  // The filter holds a label and a pattern per row, each ending in a NUL.
  int fields = 0;
  for (char c : filter) fields += c == '\0';
  const int rows = fields / 2;
  ASSERT_GE(rows, 40);
  for (int chosen : {1, rows / 2, rows}) {
    gListSight = ListSight();
    SetupFileDialog();
    gOpenFileName.filter = filter;
    gOpenFileName.title = kSaveTitle;
    gOpenFileName.filterIndex = chosen;
    Fl::add_timeout(0.02, ClickTheList);
    EXPECT_FALSE(ShowSaveFileDialog());
    Fl::remove_timeout(ClickTheList);
    ASSERT_TRUE(gListSight.opened) << "row " << chosen;
    EXPECT_TRUE(InsideWorkArea(gListSight.list)) << "row " << chosen << ": " << Describe(gListSight.list);
  }
}

// ---- message boxes, questions and prompts -------------------------------------------------

namespace {

// Where a dialog titled title landed, framed, once it settled; the dialog is closed then.
struct DialogSight {
  const char* title = nullptr;
  bool seen = false;
  ScreenRect rect;
};
DialogSight gDialogSight;

void LookAtTheDialog(void*) {
  Fl_Window* dialog = WindowTitled(gDialogSight.title);
  if (!dialog || !SettledAt(dialog)) {
    Fl::repeat_timeout(0.02, LookAtTheDialog);
    return;
  }
  gDialogSight.seen = true;
  gDialogSight.rect = FramedRect(fl_xid(dialog));
  dialog->hide();
}

// A panel along the bottom of the screen, as a desktop's task bar: the manager takes its height off
// the work area. Null without a manager.
Window ShowBottomPanel(int height) {
  if (!desktop::ManagerRuns()) return 0;
  int x, y, w, h;
  Fl::screen_xywh(x, y, w, h);
  const Window panel = XCreateSimpleWindow(fl_display, desktop::Root(), x, y + h - height, w, height, 0, 0, 0x404040);
  const Atom dock = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(fl_display, panel, XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&dock), 1);
  // left, right, top, bottom, then the start and end of each.
  const long strut[12] = {0, 0, 0, height, 0, 0, 0, 0, 0, 0, x, x + w - 1};
  XChangeProperty(fl_display, panel, XInternAtom(fl_display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 12);
  XMapWindow(fl_display, panel);
  XSync(fl_display, False);
  return panel;
}

int WorkAreaHeight() {
  int x, y, w, h;
  Fl::screen_work_area(x, y, w, h);
  return h;
}

}  // namespace

TEST_F(OnTheWorkArea, MessageBoxesQuestionsAndPromptsOpenOnItWhereverThePointerIs) {
  std::string tall;
  for (int i = 1; i <= 120; ++i) tall += "The file /tmp/batch/scan_" + std::to_string(i) + ".ply was not read.\n";
  // A path wider than the screen: FLTK would not wrap it.
  std::string longPath = "/home/user/scans";
  for (int i = 0; i < 8; ++i) longPath += "/averyveryverylongfoldername_" + std::to_string(10 + i);
  longPath += "/object_0042_pass_03_decimated.ply";
  std::string tallOfPaths;
  for (int i = 1; i <= 60; ++i) tallOfPaths += "The file " + longPath + std::to_string(i) + " was not read.\n";
  std::string answer;
  struct Kind {
    const char* what;
    const char* title;
    std::function<void()> show;
  } kinds[] = {
      {"a message box", "Settings",
       [] { RunMessageDialog("The settings could not be saved.", "Settings", MessageIcon::Error, MessageButtons::Ok); }},
      {"a message box taller than the screen", "Error",
       [&] { RunMessageDialog(tall, "Error", MessageIcon::Error, MessageButtons::Ok); }},
      {"a Yes/No question", "Warning",
       [] { RunMessageDialog("Replace the file?", "Warning", MessageIcon::Question, MessageButtons::YesNo); }},
      {"the Save/Discard/Cancel question", "Exit",
       [] {
         RunMessageDialog("The model has changed. Do you want to save it?", "Exit", MessageIcon::Question,
                          MessageButtons::SaveDiscardCancel);
       }},
      {"a line prompt", "Input",
       [] {
         fl_message_title("Input");
         AskAboveProgramWindows([] { return fl_input("%s", "70.0", "Angle:") ? 1 : 0; });
       }},
      {"a message box with a long path", "Error",
       [&] {
         RunMessageDialog("The file does not exist: " + longPath, "Error", MessageIcon::Error, MessageButtons::Ok);
       }},
      {"a message box of long paths taller than the screen", "Error",
       [&] { RunMessageDialog(tallOfPaths, "Error", MessageIcon::Error, MessageButtons::Ok); }},
      {"a Yes/No question with a long path", "Warning",
       [&] {
         RunMessageDialog("The file " + longPath + " already exists. Do you want to replace it?", "Warning",
                          MessageIcon::Question, MessageButtons::YesNo);
       }},
      {"the Save/Discard/Cancel question with a long path", "Exit",
       [&] {
         RunMessageDialog("The model " + longPath + " has changed. Do you want to save it?", "Exit",
                          MessageIcon::Question, MessageButtons::SaveDiscardCancel);
       }},
      {"a line prompt with a long path", "Input",
       [&] { RunLinePrompt("The name of the copy of " + longPath + ":", "copy.ply", &answer); }},
  };
  // On the whole screen, and (with a manager) with a panel along its bottom.
  for (const int panelHeight : {0, 60}) {
    const int screenHeight = WorkAreaHeight();
    const Window panel = panelHeight ? ShowBottomPanel(panelHeight) : 0;
    if (panelHeight && !panel) continue;
    ASSERT_TRUE(desktop::PumpUntil([&] { return WorkAreaHeight() == screenHeight - panelHeight; }));
    int sx, sy, sw, sh;
    Fl::screen_xywh(sx, sy, sw, sh);
    const int places[][2] = {{sx + sw - 3, sy + sh - 3}, {sx + 2, sy + sh - 2}, {sx + 1, sy + 1},
                             {sx + sw - 1, sy + 4}, {sx + sw / 2, sy + sh / 2}};
    for (const auto& place : places) {
      for (const Kind& kind : kinds) {
        SCOPED_TRACE(std::string(kind.what) + ", the pointer at (" + std::to_string(place[0]) + ", " +
                     std::to_string(place[1]) + ")" + (panel ? ", a panel at the bottom" : ""));
        XWarpPointer(fl_display, None, desktop::Root(), 0, 0, 0, 0, place[0], place[1]);
        XSync(fl_display, False);
        gDialogSight = DialogSight();
        gDialogSight.title = kind.title;
        Fl::add_timeout(0.02, LookAtTheDialog);
        kind.show();
        Fl::remove_timeout(LookAtTheDialog);
        ASSERT_TRUE(gDialogSight.seen);
        EXPECT_TRUE(InsideWorkArea(gDialogSight.rect)) << Describe(gDialogSight.rect);
      }
    }
    if (panel) {
      XDestroyWindow(fl_display, panel);
      XSync(fl_display, False);
      ASSERT_TRUE(desktop::PumpUntil([&] { return WorkAreaHeight() == screenHeight; }));
    }
  }
}
