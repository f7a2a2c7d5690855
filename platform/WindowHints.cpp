/*
 * Asks the X window manager, through FLTK's display connection, to raise a window, keep it above
 * others and limit its title-bar commands, and gives windows a drawn icon. Raise and above
 * requests go as EWMH client messages to the root window through one helper. The commands are
 * written as a window property. The raise, above and command calls do nothing unless the window is
 * shown and the display open; the raise shows the window first.
 */
#include "platform/WindowHints.h"

#include <FL/Fl.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <cmath>
#include <vector>

namespace {

// Sends an EWMH client message about window to the root window.
void SendRootMessage(Fl_Window* window, const char* type, long l0, long l1, long l2) {
  if (!window || !window->shown() || !fl_display) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = fl_xid(window);
  event.xclient.message_type = XInternAtom(fl_display, type, False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = l0;
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  // Sending to the root with these masks makes the window manager receive the request.
  XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(fl_display);
}

}  // namespace

void RaiseWindowToFront(Fl_Window* window) {
  if (!window) return;
  window->show();  // maps an iconified window and raises a shown one
  if (!window->shown() || !fl_display) return;
  XRaiseWindow(fl_display, fl_xid(window));
  // Source 1: a normal application asks; the window manager may still refuse focus.
  SendRootMessage(window, "_NET_ACTIVE_WINDOW", 1, CurrentTime, 0);
}

void SetWindowAlwaysOnTop(Fl_Window* window, bool above) {
  const long add = 1, remove = 0;
  if (!window || !window->shown() || !fl_display) return;
  // l[0] is the action (1 add, 0 remove) and l[1] the state atom; 0 in l[2] names no second state.
  SendRootMessage(window, "_NET_WM_STATE", above ? add : remove,
                  static_cast<long>(XInternAtom(fl_display, "_NET_WM_STATE_ABOVE", False)), 0);
}

void SetProgramIcon(Fl_Window* window) {
  constexpr int kSize = 32;
  // Filled on the first call only and reused afterwards.
  static std::vector<unsigned char> pixels;
  if (pixels.empty()) {
    pixels.resize(kSize * kSize * 3);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        bool border = x < 2 || y < 2 || x >= kSize - 2 || y >= kSize - 2;
        // Brightness repeats every 8 pixels along x: at x = 0 fringe is 1, giving (120, 200, 255);
        // at x = 4 it is 0, giving (40, 60, 120).
        double fringe = 0.5 + 0.5 * std::cos(2.0 * M_PI * x / 8.0);
        unsigned char* p = &pixels[(y * kSize + x) * 3];
        p[0] = border ? 30 : static_cast<unsigned char>(40 + 80 * fringe);
        p[1] = border ? 30 : static_cast<unsigned char>(60 + 140 * fringe);
        p[2] = border ? 60 : static_cast<unsigned char>(120 + 135 * fringe);
      }
  }
  Fl_RGB_Image icon(pixels.data(), kSize, kSize, 3);
  window->icon(&icon);  // the window keeps its own copy
}

void SetWindowCommands(Fl_Window* window, bool minimize, bool maximize, bool close) {
  if (!window || !window->shown() || !fl_display) return;
  // _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
  const long kFunctionsFlag = 1, kResize = 2, kMove = 4, kMinimize = 8, kMaximize = 16, kClose = 32;
  // Resize and move are always allowed; flag 1 makes the manager read the functions field.
  long hints[5] = {kFunctionsFlag, kResize | kMove, 0, 0, 0};
  if (minimize) hints[1] |= kMinimize;
  if (maximize) hints[1] |= kMaximize;
  if (close) hints[1] |= kClose;
  Atom atom = XInternAtom(fl_display, "_MOTIF_WM_HINTS", False);
  // Replaces the whole property, so each call sets the full command list.
  XChangeProperty(fl_display, fl_xid(window), atom, atom, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(hints), 5);
  XFlush(fl_display);
}
