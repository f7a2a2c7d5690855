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

// ---- the export dialog's format list ------------------------------------------------------

// The list as the user walks it with the arrow keys: opened on the row chosen, down past its last
// row and up past its first (FLTK scrolls a list taller than the work area when the row reached is
// at an edge), and Enter picks the first.
struct ListWalk {
  int phase = 0;  // 0 opening, 1 down, 2 up, 3 picked
  int keys = 0;   // presses left in this direction
  ScreenRect atOpen, atLast, atFirst;
  int border = 0;  // the list's frame, above the first row and below the last
  int picked = -1;
  int waitsAtPress = -1;
};
ListWalk gWalk;
// FLTK's menu loop scrolls the list after the wait in which a key changed the row: the next step
// waits for the wait after that.
int gWaits = 0;
void CountWait(void*) { ++gWaits; }
const char* const kSaveTitle = "Save File As";
// More presses than the list has rows: a press past either end changes nothing.
constexpr int kPresses = 48;

Fl_Window* OpenList() {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w->menu_window() && w->shown()) return w;
  return nullptr;
}

// Shown where FLTK put it last (a scrolled list moves).
bool ListSettled(Fl_Window* menu) {
  XSync(fl_display, False);
  if (!desktop::Viewable(fl_xid(menu))) return false;
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(fl_display, fl_xid(menu), desktop::Root(), 0, 0, &x, &y, &child);
  return x == menu->x() && y == menu->y();
}

void Press(Fl_Window* menu, int key) {
  gWalk.waitsAtPress = gWaits;
  Fl::e_keysym = key;
  Fl::e_state = 0;
  Fl::handle(FL_KEYBOARD, menu);
}

// One step of the walk each time the list has settled.
void WalkTheList(void*) {
  Fl_Window* menu = OpenList();
  if (!menu || gWaits == gWalk.waitsAtPress || !ListSettled(menu)) {
    Fl::repeat_timeout(0.02, WalkTheList);
    return;
  }
  const ScreenRect here = FramedRect(fl_xid(menu));
  switch (gWalk.phase) {
    case 0:
      gWalk.atOpen = here;
      gWalk.border = Fl::box_dy(menu->box());
      gWalk.phase = 1;
      gWalk.keys = kPresses;
      break;
    case 1:
      if (gWalk.keys-- > 0) {
        Press(menu, FL_Down);
        break;
      }
      gWalk.atLast = here;
      gWalk.phase = 2;
      gWalk.keys = kPresses;
      break;
    default:
      if (gWalk.keys-- > 0) {
        Press(menu, FL_Up);
        break;
      }
      gWalk.atFirst = here;
      gWalk.phase = 3;
      Press(menu, FL_Enter);
      return;
  }
  Fl::repeat_timeout(0.02, WalkTheList);
}

// Once the chooser has settled: a click on its filter list, as the user opens it.
void ClickTheList(void*) {
  Fl_Window* chooser = WindowTitled(kSaveTitle);
  Fl_Choice* list = chooser ? FindWidget<Fl_Choice>(chooser) : nullptr;
  if (!list || !SettledAt(chooser)) {
    Fl::repeat_timeout(0.02, ClickTheList);
    return;
  }
  Fl::add_timeout(0.02, WalkTheList);
  Fl::e_x = list->x() + list->w() / 2;
  Fl::e_y = list->y() + list->h() / 2;
  Fl::e_x_root = chooser->x() + Fl::e_x;
  Fl::e_y_root = chooser->y() + Fl::e_y;
  Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
  Fl::e_state = FL_BUTTON1;
  Fl::handle(FL_PUSH, chooser);
  Fl::remove_timeout(WalkTheList);
  gWalk.picked = list->value();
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

// Forty formats make a list taller than a small screen, how much taller depends on the fonts
// (Noto Sans makes it 1011 pixels): it opens on the work area when it fits, fills it when it does
// not, and every row, the first and the last too, can be reached on it with the keys. With a
// manager, also above a panel that leaves a work area of 600 pixels, shorter than the list with
// any font.
TEST_F(OnTheWorkArea, TheExportFormatListOpensOnItWhicheverRowIsChosen) {
  const std::string filter = ExportFilterList();
  // The filter holds a label and a pattern per row, each ending in a NUL.
  int fields = 0;
  for (char c : filter) fields += c == '\0';
  const int rows = fields / 2;
  ASSERT_GE(rows, 40);
  const int screenHeight = WorkAreaHeight();
  for (const int panelHeight : {0, screenHeight - 600}) {
    const Window panel = panelHeight ? ShowBottomPanel(panelHeight) : 0;
    if (panelHeight && !panel) continue;
    ASSERT_TRUE(desktop::PumpUntil([&] { return WorkAreaHeight() == screenHeight - panelHeight; }));
    int ax, ay, aw, ah;
    Fl::screen_work_area(ax, ay, aw, ah);
    for (int chosen : {1, rows / 2, rows}) {
      SCOPED_TRACE("row " + std::to_string(chosen) + (panel ? ", a panel at the bottom" : ""));
      gWalk = ListWalk();
      SetupFileDialog();
      gOpenFileName.filter = filter;
      gOpenFileName.title = kSaveTitle;
      gOpenFileName.filterIndex = chosen;
      Fl::add_timeout(0.02, ClickTheList);
      Fl::add_check(CountWait);
      EXPECT_FALSE(ShowSaveFileDialog());
      Fl::remove_check(CountWait);
      Fl::remove_timeout(ClickTheList);
      ASSERT_EQ(gWalk.phase, 3);
      const ScreenRect& open = gWalk.atOpen;
      if (open.h <= ah) {
        EXPECT_TRUE(InsideWorkArea(open)) << Describe(open);
      } else {
        EXPECT_LE(open.y, ay) << Describe(open);
        EXPECT_GE(open.y + open.h, ay + ah) << Describe(open);
      }
      // The rows at either end on the work area once reached; they lie a pixel inside the list's
      // frame, which may pass its edge.
      const ScreenRect& last = gWalk.atLast;
      EXPECT_LE(last.y + last.h - gWalk.border - 1, ay + ah) << Describe(last);
      const ScreenRect& first = gWalk.atFirst;
      EXPECT_GE(first.y + gWalk.border + 1, ay) << Describe(first);
      EXPECT_EQ(gWalk.picked, 0);
    }
    if (panel) {
      XDestroyWindow(fl_display, panel);
      XSync(fl_display, False);
      ASSERT_TRUE(desktop::PumpUntil([&] { return WorkAreaHeight() == screenHeight; }));
    }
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
