// The main menu as a test found it, put back when the guard ends: its records (check marks,
// the recent files' labels, which point into the list's own strings once a file was opened),
// the recent files, the last opened file and its folder (where the next file dialog opens).
// Opening a file puts it at the top of the recent files and relabels their items; a reset
// of the model unmarks "Colors". Relabelling may move the labels' strings, so items that
// showed the recent files are relabelled afresh rather than given back their old pointers.
#pragma once

#include <FL/Fl_Menu_Item.H>

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "app/MainMenu.h"
#include "app/RecentFiles.h"
#include "platform/FileDialog.h"

class MainMenuKept {
 public:
  MainMenuKept()
      : items_(gMainMenuItems, gMainMenuItems + gMainMenuItems[0].size()),
        current_(gCurrentFilePath),
        folder_(gLastFileFolder) {
    std::copy(std::begin(gRecentFiles), std::end(gRecentFiles), recent_.begin());
    relabelled_ = true;
    for (int slot = 0; slot < kRecentFileCount; ++slot)
      if (RecentFileMenuLabel(slot) != RecentFileMenuText(gRecentFiles[slot])) relabelled_ = false;
  }
  ~MainMenuKept() {
    std::copy(items_.begin(), items_.end(), gMainMenuItems);
    std::copy(recent_.begin(), recent_.end(), std::begin(gRecentFiles));
    gCurrentFilePath = current_;
    gLastFileFolder = folder_;
    if (relabelled_) RefreshRecentFileMenuLabels();
  }
  MainMenuKept(const MainMenuKept&) = delete;
  MainMenuKept& operator=(const MainMenuKept&) = delete;

 private:
  bool relabelled_ = false;
  std::vector<Fl_Menu_Item> items_;
  std::array<std::string, kRecentFileCount> recent_;
  std::string current_, folder_;
};
