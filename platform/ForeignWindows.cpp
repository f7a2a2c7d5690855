/*
 * Finds top-level X windows that FLTK did not create, by exact title, and sets window-manager
 * properties on them through FLTK's display connection. FindWindowByTitle walks the window tree
 * depth-first from the root and returns the first viewable window whose _NET_WM_NAME or WM_NAME
 * equals the title. Each setter looks the window up again and then writes one property or sends
 * one client message. It flushes afterwards so the request leaves at once.
 */
#include "platform/ForeignWindows.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cmath>
#include <vector>

namespace {

bool TitleIs(Display* display, Window window, const std::string& title) {
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Up to 1024 long units of the UTF-8 name are read; with an 8-bit format, count is its length in
  // bytes.
  if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    const bool same = std::string(reinterpret_cast<char*>(data), count) == title;
    XFree(data);
    if (same) return true;
  }
  char* name = nullptr;
  // WM_NAME is the fallback when _NET_WM_NAME is missing or differs.
  if (XFetchName(display, window, &name) && name) {
    const bool same = title == name;
    XFree(name);
    return same;
  }
  return false;
}

bool Viewable(Display* display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

Window Search(Display* display, Window window, const std::string& title, int depth) {
  // The root, at depth 0, is never returned itself.
  if (depth > 0 && TitleIs(display, window, title) && Viewable(display, window)) return window;
  // Windows at depths 1 to 4 are tested and nothing deeper is searched, so a client window
  // reparented under frame windows a few levels down is still found.
  if (depth > 3) return 0;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  // The first match wins, in the bottom-to-top stacking order that XQueryTree gives the children.
  for (unsigned k = 0; k < count && !found; ++k) found = Search(display, children[k], title, depth + 1);
  if (children) XFree(children);
  return found;
}

Display* OpenDisplay() {
  fl_open_display();
  return fl_display;
}

}  // namespace

unsigned long FindWindowByTitle(const std::string& title) {
  Display* display = OpenDisplay();
  if (!display || title.empty()) return 0;
  return Search(display, RootWindow(display, fl_screen), title, 0);
}

bool SetIconOfWindowTitled(const std::string& title) {
  const Window window = FindWindowByTitle(title);
  if (!window) return false;
  // The program's icon (fringe stripes on a dark square) as ARGB cardinals.
  constexpr int kSize = 32;
  // The _NET_WM_ICON layout is width, then height, then width*height pixels row by row; Xlib takes
  // each 32-bit item of format 32 in an unsigned long.
  std::vector<unsigned long> icon(2 + kSize * kSize);
  icon[0] = icon[1] = kSize;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const bool border = x < 2 || y < 2 || x >= kSize - 2 || y >= kSize - 2;
      // The cosine has a period of 8 pixels along x, so the stripes run vertically. At x=8 inside
      // the two-pixel border, fringe is 1, giving r 120, g 200, b 255; at x=4 it is 0, giving 40,
      // 60, 120.
      const double fringe = 0.5 + 0.5 * std::cos(2.0 * M_PI * x / 8.0);
      const unsigned long r = border ? 30 : static_cast<unsigned long>(40 + 80 * fringe);
      const unsigned long g = border ? 30 : static_cast<unsigned long>(60 + 140 * fringe);
      const unsigned long b = border ? 60 : static_cast<unsigned long>(120 + 135 * fringe);
      // Alpha 0xff makes each pixel opaque, and every channel stays within 0..255, so the shifted
      // fields do not overlap.
      icon[2 + y * kSize + x] = 0xff000000ul | (r << 16) | (g << 8) | b;
    }
  XChangeProperty(fl_display, window, XInternAtom(fl_display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(icon.data()), static_cast<int>(icon.size()));
  XFlush(fl_display);
  return true;
}

bool DisableCloseAndMaximiseOfWindowTitled(const std::string& title) {
  const Window window = FindWindowByTitle(title);
  if (!window) return false;
  // Motif hints: functions = resize | move | minimise (no close, no maximise).
  constexpr unsigned long kFunctionsFlag = 1, kResize = 2, kMove = 4, kMinimise = 8;
  // The five longs are flags, functions, decorations, input mode and status; flag 1 marks only the
  // functions field as valid.
  unsigned long hints[5] = {kFunctionsFlag, kResize | kMove | kMinimise, 0, 0, 0};
  const Atom motif = XInternAtom(fl_display, "_MOTIF_WM_HINTS", False);
  // The property's type is the _MOTIF_WM_HINTS atom itself.
  XChangeProperty(fl_display, window, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);
  XFlush(fl_display);
  return true;
}

bool KeepWindowTitledOnTop(const std::string& title) {
  const Window window = FindWindowByTitle(title);
  if (!window) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(fl_display, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1;  // add
  event.xclient.data.l[1] = static_cast<long>(XInternAtom(fl_display, "_NET_WM_STATE_ABOVE", False));
  // A mapped window's state is changed through this client message to the root window. The window
  // manager receives it through the substructure masks.
  XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
  XFlush(fl_display);
  return true;
}
