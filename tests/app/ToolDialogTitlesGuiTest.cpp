// The tool dialogs are wide enough for the window manager to show their titles whole, in the
// fonts the machine has: the title drawn in a dialog's title bar is the one drawn on a window far
// wider. Only on the display of work_area_wm_gui_test, where openbox draws the title bars.
#ifdef ORVANE_PRIVATE_WM

#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "tests/shell/ShellGuiFixture.h"
#include "tests/support/PrivateDesktop.h"
#include "tests/support/ToolDialogRows.h"

namespace {

using desktop::ShownTitled;

std::vector<Window> Children(Window window) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  std::vector<Window> list;
  if (XQueryTree(fl_display, window, &root, &parent, &children, &count)) list.assign(children, children + count);
  if (children) XFree(children);
  return list;
}

Window Parent(Window window) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(fl_display, window, &root, &parent, &children, &count)) return 0;
  if (children) XFree(children);
  return parent;
}

int ScreenTop(Window window) {
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(fl_display, window, desktop::Root(), 0, 0, &x, &y, &child);
  return y;
}

// The label of the manager's title bar: the widest window shown above the client (beside the
// icon and the buttons), two levels under the frame the client sits in.
Window TitleLabel(Window client) {
  const int top = ScreenTop(client);
  Window label = 0;
  int widest = 0;
  for (Window bar : Children(Parent(client))) {
    for (Window w : Children(bar)) {
      XWindowAttributes a;
      if (XGetWindowAttributes(fl_display, w, &a) && a.map_state == IsViewable && a.width > widest &&
          ScreenTop(w) + a.height <= top) {
        widest = a.width;
        label = w;
      }
    }
  }
  return label;
}

// The title as drawn: the label's columns from the first that differs from the label's background
// to the last, each as the rows where it does ('#').
std::vector<std::string> TitleInk(Window label) {
  XWindowAttributes a;
  if (!label || !XGetWindowAttributes(fl_display, label, &a) || a.map_state != IsViewable) return {};
  XImage* image = XGetImage(fl_display, label, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!image) return {};
  std::vector<std::string> columns;
  for (int x = 0; x < a.width; ++x) {
    std::string rows(a.height, '.');
    for (int y = 0; y < a.height; ++y)
      if (XGetPixel(image, x, y) != XGetPixel(image, 0, y)) rows[y] = '#';
    columns.push_back(rows);
  }
  XDestroyImage(image);
  const auto blank = [](const std::string& c) { return c.find('#') == std::string::npos; };
  while (!columns.empty() && blank(columns.back())) columns.pop_back();
  columns.erase(columns.begin(), std::find_if_not(columns.begin(), columns.end(), blank));
  return columns;
}

std::string Picture(const std::vector<std::string>& columns) {
  std::string text;
  for (size_t y = 0; !columns.empty() && y < columns[0].size(); ++y) {
    for (const std::string& c : columns) text += c[y];
    text += '\n';
  }
  return text;
}

class ToolDialogTitlesUnderOpenbox : public testing::Test {
 protected:
  void SetUp() override {
    if (!desktop::PrivateDesktop::Ready()) GTEST_SKIP() << "Xvfb with openbox could not be started";
    EnsureMainWindow();
    ASSERT_TRUE(desktop::PumpUntil([] { return desktop::Settled(fl_xid(gMainWindow)); }));
  }
};

TEST_F(ToolDialogTitlesUnderOpenbox, AreShownWhole) {
  int sx, sy, sw, sh;
  Fl::screen_xywh(sx, sy, sw, sh);
  // A small window in the screen's corner takes the focus, so that both titles are drawn as
  // those of windows without it.
  Fl_Window corner(sx + sw - 40, sy + sh - 40, 20, 20, "");
  corner.end();
  corner.show();
  for (const ToolDialogRow& row : kToolDialogs) {
    SCOPED_TRACE(row.title);
    row.show();
    Fl_Window* dialog = ShownTitled(row.title);
    ASSERT_NE(dialog, nullptr);
    Fl_Double_Window wide(dialog->x(), dialog->y() + dialog->h() + 60, dialog->w() + 300, 20, row.title);
    wide.end();
    wide.show();
    const Window shownIn = fl_xid(dialog), wholeIn = fl_xid(&wide);
    ASSERT_TRUE(desktop::PumpUntil([&] {
      return desktop::Settled(shownIn) && desktop::Settled(wholeIn) && desktop::Settled(fl_xid(&corner));
    }));
    ASSERT_TRUE(desktop::ActivateAndWait(fl_xid(&corner)));
    std::vector<std::string> shown, whole;
    // The manager draws the titles anew for the change of focus: the two agree once it has.
    const bool same = desktop::PumpUntil(
        [&] {
          shown = TitleInk(TitleLabel(shownIn));
          whole = TitleInk(TitleLabel(wholeIn));
          return !whole.empty() && shown == whole;
        },
        10);
    EXPECT_TRUE(same) << "The title bar " << dialog->w() << " pixels wide shows\n"
                      << Picture(shown) << "where a wide window shows\n"
                      << Picture(whole);
    wide.hide();
    dialog->do_callback();
    Fl::check();
    EXPECT_EQ(ShownTitled(row.title), nullptr);
  }
  corner.hide();
}

}  // namespace

#endif  // ORVANE_PRIVATE_WM
