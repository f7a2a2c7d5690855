// The main window as RunApplication builds it, on a fixed work area, for the GUI tests.
#pragma once

#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/glut.H>
#include <FL/x.H>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "app/GuiUserInterface.h"
#include "app/MainWindow.h"
#include "app/OpenGLRenderingWindow.h"
#include "app/Application.h"
#include "app/lifecycle/Lifecycle.h"
#include "formats/DnDReceiverWidget.h"
#include "app/MainMenu.h"
#include "platform/FileDialog.h"
#include "scan/CameraModulePanel.h"
#include "tests/support/MainWindowKept.h"
#include "tests/support/ScriptedFileDialog.h"
#include "tests/support/UiRecorder.h"
#include "view/ViewCallbacks.h"

inline void EnsureMainWindow() {
  // Built again when a test started the program itself, whose start made a main window of
  // its own: the one built here before is no longer the program's and goes.
  static Fl_Window* built = nullptr;
  if (!built || gMainWindow != built) {
    if (built) built->hide();
    gWorkArea = WorkArea{0, 0, 1280, 1024};
    BuildMainWindow();
    BuildMainWindowExtras();
    ShowMainWindowWithView(0, nullptr);
    RegisterViewCallbacks();
    while (!gMainWindow->shown()) Fl::wait();
    built = gMainWindow;
  }
  // The recorder of the test main stays for messages; the widgets answer for themselves.
  InstallMainWindowHooks();
  Fl::check();
}

// The main window with the rest of RunApplication's start-up of the view, once per main
// window; with the camera panel for the tests that drive it.
inline void EnsureMainWindowAndView(bool cameraPanel = false) {
  static Fl_Window *viewReady = nullptr, *panelReady = nullptr;
  EnsureMainWindow();
  // The main window's view is the view again: a test window of the view's own tests may
  // have been made the view since.
  glutSetWindow(gGlutWindowId);
  gViewWidth = gCameraModuleDocked ? gMainWindow->w() - kCameraPanelWidth : gMainWindow->w();
  gViewHeight = gMainWindow->h() - kViewHeightMargin;
  InitGLState();
  if (viewReady != gMainWindow) {
    viewReady = gMainWindow;
    CreatePopupMenus();
    CheckOpenGLVersion();
  }
  if (cameraPanel && panelReady != gMainWindow) {
    panelReady = gMainWindow;
    BuildCameraModulePanel();
  }
}

// A click on a menu bar item, as the toolkit runs it.
inline void PickMenu(const char* path) {
  Fl_Menu_Item* item = FindMenuItem(gMainMenuItems, path);
  ASSERT_NE(item, nullptr) << path;
  gMainMenuBar->picked(item);
}

// What a test that opened files through the main window's choosers leaves for the next: no chooser
// answered for the user, no message recorded, and no model, none marked changed.
inline void CloseWhatTheTestOpened() {
  gFileDialogOverride = nullptr;
  gDialogPaths.clear();
  Ui().Clear();
  ResetSystem(true);
  gModelChanged = false;
}

// The first child of group of type T (with this label when given), searching subgroups too.
template <class T>
T* FindWidget(Fl_Group* group, const char* label = nullptr) {
  for (int i = 0; i < group->children(); ++i) {
    Fl_Widget* w = group->child(i);
    if (T* typed = dynamic_cast<T*>(w); typed && (!label || (w->label() && std::string(w->label()) == label)))
      return typed;
    if (Fl_Group* inner = w->as_group(); inner && !w->as_window())
      if (T* found = FindWidget<T>(inner, label)) return found;
  }
  return nullptr;
}

struct Pixels {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
};

// Draws the window now and reads what the X server shows of it.
inline Pixels ReadWindowPixels(Fl_Window* window) {
  window->redraw();
  Fl::flush();
  XSync(fl_display, False);
  window->make_current();
  Pixels pixels;
  pixels.w = window->w();
  pixels.h = window->h();
  unsigned char* data = fl_read_image(nullptr, 0, 0, pixels.w, pixels.h);
  pixels.rgb.assign(data, data + static_cast<size_t>(pixels.w) * pixels.h * 3);
  delete[] data;
  return pixels;
}

// Runs the event loop until done() holds; false after `seconds` (a ceiling for loaded
// machines, not a wait).
template <class Done>
bool PumpUntil(Done done, int seconds = 60) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Fl::wait(0.01);
  }
  return true;
}

// The key event as the toolkit fills it in; cleared when the sender is done (also when the
// key's command throws), so that no later event sees the key or its modifiers.
class KeyEvent {
 public:
  KeyEvent(int key, int state, const char* text) {
    if (!text) {  // the key's own character
      own_[0] = static_cast<char>(key);
      text = own_;
    }
    Fl::e_keysym = key;
    Fl::e_state = state;
    Fl::e_text = const_cast<char*>(text);
    Fl::e_length = static_cast<int>(std::strlen(text));
  }
  ~KeyEvent() {
    Fl::e_state = 0;
    Fl::e_text = const_cast<char*>("");
    Fl::e_length = 0;
  }
  KeyEvent(const KeyEvent&) = delete;
  KeyEvent& operator=(const KeyEvent&) = delete;

 private:
  char own_[2] = {};
};

// A key typed in window with the focus on focus; text is what it types (by default its own
// character; "" for a key that types nothing).
inline void TypeKey(Fl_Window* window, Fl_Widget* focus, int key, int state, const char* text = nullptr) {
  Fl::focus(focus);
  KeyEvent event(key, state, text);
  Fl::handle(FL_KEYBOARD, window);
}

// A key offered to the main menu bar as a shortcut, as the toolkit does when no widget took it.
inline void MenuShortcut(int key, int state) {
  KeyEvent event(key, state, nullptr);
  gMainMenuBar->handle(FL_SHORTCUT);
}

// Files dropped on the main window, as the toolkit delivers them: uris is the dropped text (one
// file:// line a file).
inline void DropOnMainWindow(const std::string& uris) {
  DnDReceiver* receiver = FindWidget<DnDReceiver>(gMainWindow);
  ASSERT_NE(receiver, nullptr);
  ASSERT_EQ(receiver->handle(FL_DND_RELEASE), 1);
  Fl::e_text = const_cast<char*>(uris.c_str());
  Fl::e_length = static_cast<int>(uris.size());
  receiver->handle(FL_PASTE);
  Fl::e_text = const_cast<char*>("");
  Fl::e_length = 0;
}
