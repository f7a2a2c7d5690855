// What a test changes of the main window, put back when the guard ends: the title, the place
// and size (laid out again), the work area the size rules use, the view toggles' buttons, the
// settings (the bottom colour also on the widgets that show it), the menu, the recent files and
// what the file dialogs remember; the keyboard focus is left as a fresh program has it (nowhere).
// A fixture of the main window passes the function that makes it, so that the guard looks at it
// made; a headless test keeps the window that a test before it made, when there is one.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>

#include <string>

#include "app/MainWindow.h"
#include "app/OpenGLRenderingWindow.h"
#include "app/seam/ViewHooks.h"
#include "tests/support/FileDialogKept.h"
#include "tests/support/MainMenuKept.h"
#include "tests/support/SettingsKept.h"

class MainWindowKept {
 public:
  explicit MainWindowKept(void (*make)() = nullptr) {
    if (make) make();
    if (!gMainWindow) return;
    window_ = gMainWindow;
    label_ = gMainWindow->label() ? gMainWindow->label() : "";
    x_ = gMainWindow->x();
    y_ = gMainWindow->y();
    w_ = gMainWindow->w();
    h_ = gMainWindow->h();
    for (int i = 0; i < kViewToggleCount; ++i) toggles_[i] = gViewToggleButtons[i]->value();
  }
  ~MainWindowKept() {
    gMainWindowTitle = title_;
    gWorkArea = workArea_;
    if (!window_ || gMainWindow != window_) return;
    gMainWindow->copy_label(label_.c_str());
    if (gMainWindow->x() != x_ || gMainWindow->y() != y_ || gMainWindow->w() != w_ || gMainWindow->h() != h_) {
      gMainWindow->resize(x_, y_, w_, h_);
      LayoutMainWindow();
    }
    for (int i = 0; i < kViewToggleCount; ++i) gViewToggleButtons[i]->value(toggles_[i]);
    ApplyBackgroundColorToWidgets(bottom_[0], bottom_[1], bottom_[2]);
    ForgetFocus();
  }
  MainWindowKept(const MainWindowKept&) = delete;
  MainWindowKept& operator=(const MainWindowKept&) = delete;

 private:
  // No widget keeps the focus, and the main window remembers none: a toggle that had it draws its
  // focus box in every later picture, and the window hands the focus back to the widget it last
  // had whenever another window closes, also after Fl::focus(nullptr). The window takes the
  // focus itself (so that it forgets its widget's), then loses it as when another program takes it.
  static void ForgetFocus() {
    Fl::focus(gMainWindow);
    Fl::handle(FL_UNFOCUS, gMainWindow);
  }

  MainMenuKept menu_;
  SettingsKept settings_;
  FileDialogKept dialogs_;
  std::string title_ = gMainWindowTitle;
  WorkArea workArea_ = gWorkArea;
  float bottom_[3] = {gBackgroundColorBottom[0], gBackgroundColorBottom[1], gBackgroundColorBottom[2]};
  OpenGLRenderingWindow* window_ = nullptr;
  std::string label_;
  int x_ = 0, y_ = 0, w_ = 0, h_ = 0;
  int toggles_[kViewToggleCount] = {};
};
