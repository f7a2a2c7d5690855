// File > Recent Files opened as the user opens it, from the menu bar, with ten entries of which one
// is a path of 316 characters: the submenu opens beside the File menu, on the screen, and every row
// shows its text; the long path is cut in its middle and its item still opens the whole path. Such a
// path used to make the submenu wider than the screen, pushed over the File menu, its other rows
// blank (their text off the screen's left edge).
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <filesystem>
#include <string>
#include <vector>

#include "app/MainMenu.h"
#include "app/RecentFiles.h"
#include "app/lifecycle/Lifecycle.h"
#include "app/model/Model.h"
#include "platform/ShellHelpers.h"
#include "tests/shell/ShellGuiFixture.h"
#include "tests/support/FileContents.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"
#include "tests/support/ViewPixels.h"

namespace {

const char* const kTetra = "OFF\n4 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";

// A model file whose path is exactly length characters, in folders made for it.
std::string LongPathFile(size_t length) {
  std::string folder = TestTempFile("scans");
  const std::string name = "/cup.off";
  for (int level = 0; folder.size() + name.size() < length; ++level) {
    const size_t room = length - folder.size() - name.size() - 1;
    folder += "/" + std::string(std::min<size_t>(room, 60), static_cast<char>('a' + level));
  }
  std::filesystem::create_directories(folder);
  const std::string path = folder + name;
  WriteWholeFile(path, kTetra);
  return path;
}

struct ShownWindow {
  int x = 0, y = 0, w = 0, h = 0;
  std::vector<unsigned char> rgb;  // what the server shows, rows from the top
  bool DarkIn(int x0, int x1, int y0, int y1) const {
    if (rgb.empty()) return false;  // not on the screen to be read
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        if (p[0] < 90 && p[1] < 90 && p[2] < 90) return true;
      }
    return false;
  }
  // A menu window is mostly its light background once drawn; mapped but not yet exposed, it
  // still shows what lies under it (the view's dark gradient).
  bool Drawn() const {
    size_t light = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) light += rgb[i] > 150 && rgb[i + 1] > 150 && rgb[i + 2] > 150;
    return light * 3 > rgb.size() / 2;
  }
};

ShownWindow Shown(Fl_Window* window) {
  return {window->x(), window->y(), window->w(), window->h(),
          ScreenPixelsOf(fl_xid(window), window->w(), window->h(), RowsFrom::Top)};
}

std::vector<Fl_Window*> MenuWindows() {
  std::vector<Fl_Window*> windows;
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w->menu_window() && w->shown() && w->visible()) windows.push_back(w);
  return windows;
}

// The pointer moved to a point of the screen, as the menus see a move.
void MovePointerTo(Fl_Window* window, int xRoot, int yRoot) {
  Fl::e_x_root = xRoot;
  Fl::e_y_root = yRoot;
  Fl::e_x = xRoot - window->x();
  Fl::e_y = yRoot - window->y();
  Fl::handle(FL_MOVE, window);
}

void PressEscape(Fl_Window* window) {
  Fl::e_keysym = FL_Escape;
  Fl::e_text = const_cast<char*>("\x1b");
  Fl::e_length = 1;
  Fl::handle(FL_KEYBOARD, window);
  Fl::e_keysym = 0;
  Fl::e_text = const_cast<char*>("");
  Fl::e_length = 0;
}

// The File menu pulled down from the menu bar, the pointer moved onto "Recent Files" once it
// shows, both menus read from the screen once the submenu shows, then Escape: each step waits
// for the menus of the one before.
struct RecentFilesWalk {
  int step = 0;
  ShownWindow fileMenu, recentMenu;
  int recentRow = -1;  // of "Recent Files" in the File menu
  Fl_Window* fileWindow = nullptr;

  static void Check(void* data) {
    auto* walk = static_cast<RecentFilesWalk*>(data);
    const std::vector<Fl_Window*> menus = MenuWindows();
    // A menu pulled down from a menu bar shows its title in a window of its own, no taller than the bar.
    std::vector<Fl_Window*> lists;
    for (Fl_Window* w : menus)
      if (w->h() > gMainMenuBar->h()) lists.push_back(w);
    if (walk->step == 0 && lists.size() == 1) {
      Fl_Window* file = lists[0];
      walk->fileWindow = file;
      Fl::flush();
      int count = 0;
      const Fl_Menu_Item* items = FindMenuItem(gMainMenuItems, "File") + 1;
      for (const Fl_Menu_Item* item = items; item->text; item = item->next()) {
        if (item == FindMenuItem(gMainMenuItems, "File/Recent Files")) walk->recentRow = count;
        ++count;
      }
      const int border = Fl::box_dy(FL_UP_BOX);
      const int rowHeight = (file->h() - 2 * border) / count;
      MovePointerTo(file, file->x() + file->w() / 2,
                    file->y() + border + walk->recentRow * rowHeight + rowHeight / 2);
      walk->step = 1;
    } else if (walk->step == 1 && lists.size() == 2) {
      Fl::flush();
      Fl_Window* recent = lists[0] == walk->fileWindow ? lists[1] : lists[0];
      walk->recentMenu = Shown(recent);
      if (!walk->recentMenu.Drawn()) return;  // drawn on a later pass, once its expose arrives
      walk->fileMenu = Shown(walk->fileWindow);
      PressEscape(recent);
      walk->step = 2;
    }
  }
};

// A ceiling for a loaded machine, not a wait: menus that never showed are closed, and the test fails.
void CloseMenusLeftOpen(void*) {
  for (Fl_Window* w : MenuWindows()) PressEscape(w);
}

class RecentFilesMenu : public testing::Test {
 protected:
  void SetUp() override {
    EnsureMainWindowAndView();
    gDataFolder = TestDataFolder();
  }
  void TearDown() override {
    Ui().Clear();
    ResetSystem(true);
    gModelChanged = false;
  }
  MainWindowKept window_{EnsureMainWindow};
};

TEST_F(RecentFilesMenu, ALongPathFitsBesideTheFileMenuAndEveryRowShowsItsText) {
  const std::string longPath = LongPathFile(316);
  ASSERT_EQ(longPath.size(), 316u);
  // As the settings file gives them at start: the long path first, nine short ones after it.
  std::string list = longPath + "\n";
  for (int i = 1; i < kRecentFileCount; ++i) list += TestTempFile("model" + std::to_string(i) + ".off") + "\n";
  const std::string settings = TestTempFile("recent-settings.ini");
  WriteWholeFile(settings, list);
  LoadRecentFiles(settings.c_str());
  ASSERT_EQ(gRecentFiles[0], longPath);

  // File pulled down from its title on the menu bar, as a click there does.
  RecentFilesWalk walk;
  Fl::add_check(RecentFilesWalk::Check, &walk);
  Fl::e_x_root = gMainWindow->x() + gMainMenuBar->x() + 12;
  Fl::e_y_root = gMainWindow->y() + gMainMenuBar->y() + gMainMenuBar->h() / 2;
  Fl::e_x = gMainMenuBar->x() + 12;
  Fl::e_y = gMainMenuBar->y() + gMainMenuBar->h() / 2;
  Fl::add_timeout(60.0, CloseMenusLeftOpen);
  gMainMenuBar->handle(FL_PUSH);
  Fl::remove_timeout(CloseMenusLeftOpen);
  Fl::remove_check(RecentFilesWalk::Check, &walk);
  ASSERT_EQ(walk.step, 2) << "the Recent Files submenu did not open";

  const ShownWindow& file = walk.fileMenu;
  const ShownWindow& recent = walk.recentMenu;
  // On the screen, to the right of the File menu, not over it.
  EXPECT_GE(recent.x, 0);
  EXPECT_LE(recent.x + recent.w, gWorkArea.x + gWorkArea.w);
  EXPECT_GE(recent.x, file.x + file.w - Fl::box_dx(FL_UP_BOX) * 2) << recent.x << " " << file.x << "+" << file.w;
  // Each of the ten rows shows text near its left end.
  const int border = Fl::box_dy(FL_UP_BOX);
  const int rowHeight = (recent.h - 2 * border) / kRecentFileCount;
  for (int row = 0; row < kRecentFileCount; ++row)
    EXPECT_TRUE(recent.DarkIn(0, 120, border + row * rowHeight + 2, border + (row + 1) * rowHeight - 2))
        << "row " << row << " is blank";

  // The long path reads from both ends, cut in the middle.
  const std::string label = RecentFileMenuLabel(0);
  const std::string ellipsis = "\xE2\x80\xA6";
  ASSERT_NE(label.find(ellipsis), std::string::npos) << label;
  EXPECT_EQ(label.compare(0, 10, longPath, 0, 10), 0) << label;
  EXPECT_EQ(label.substr(label.size() - 8), "/cup.off") << label;
  for (int slot = 1; slot < kRecentFileCount; ++slot) EXPECT_EQ(RecentFileMenuLabel(slot), gRecentFiles[slot]);

  // Its item opens the whole path.
  Fl_Menu_Item* item = FindMenuItem(gMainMenuItems, ("File/Recent Files/" + label).c_str());
  ASSERT_NE(item, nullptr);
  gMainMenuBar->picked(item);
  EXPECT_EQ(gVertexCount, 4);
  EXPECT_EQ(gCurrentFilePath, longPath);
  EXPECT_EQ(gRecentFiles[0], longPath);
  EXPECT_TRUE(Ui().messages.empty());
}

// The cut keeps whole characters of a path in UTF-8, '&' and '@' shown as typed, and a control
// character (a file name may hold one) shows as '?' instead of breaking the row.
TEST_F(RecentFilesMenu, ACutPathKeepsWholeCharactersAndShowsItsSignsAsTyped) {
  std::string path = "/home/ann/R&D@lab";
  for (int i = 0; i < 60; ++i) path += "/\xC3\xA9tude";  // "étude", two bytes for its first letter
  path += "/line\tbreak.ply";
  AddRecentFile(path.c_str());
  const std::string label = RecentFileMenuLabel(0);
  EXPECT_EQ(label.rfind("/home/ann/R&&D@@lab/", 0), 0u) << label;
  EXPECT_EQ(label.substr(label.size() - 15), "/line?break.ply") << label;
  // Every byte sequence is whole UTF-8.
  for (size_t i = 0; i < label.size();) {
    const unsigned char c = static_cast<unsigned char>(label[i]);
    const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    ASSERT_LE(i + length, label.size()) << label;
    for (size_t k = 1; k < length; ++k) ASSERT_EQ(static_cast<unsigned char>(label[i + k]) & 0xC0, 0x80) << label;
    i += length;
  }
  // As the row shows it, no wider than a row may be.
  std::string shown;
  for (size_t i = 0; i < label.size(); ++i) {
    shown += label[i];
    if ((label[i] == '&' || label[i] == '@') && i + 1 < label.size() && label[i + 1] == label[i]) ++i;
  }
  fl_font(gMainMenuBar->textfont(), gMainMenuBar->textsize());
  EXPECT_LE(fl_width(shown.c_str()), 560.0);
  EXPECT_EQ(gRecentFiles[0], path);
}

}  // namespace
