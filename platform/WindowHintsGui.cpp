#include "platform/WindowHintsGui.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <set>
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
  XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(fl_display);
}

Atom Named(const char* name) { return XInternAtom(fl_display, name, False); }

// The atoms of a list property (_NET_WM_STATE); empty when it is not set.
std::vector<Atom> AtomList(Window window, Atom property) {
  std::vector<Atom> atoms;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(fl_display, window, property, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    if (format == 32) {
      const auto* values = reinterpret_cast<const unsigned long*>(data);
      atoms.assign(values, values + count);
    }
    XFree(data);
  }
  return atoms;
}

bool HasProperty(Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(fl_display, window, property, 0, 1, False, AnyPropertyType, &type, &format,
                                        &count, &after, &data) == Success &&
                     type != None;
  if (data) XFree(data);
  return found;
}

long ProcessOf(Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = 0;
  if (XGetWindowProperty(fl_display, window, Named("_NET_WM_PID"), 0, 1, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    if (format == 32 && count == 1) pid = static_cast<long>(*reinterpret_cast<const unsigned long*>(data));
    XFree(data);
  }
  return pid;
}

std::vector<Window> ChildrenOf(Window window, Window* parent = nullptr) {
  Window root = 0, up = 0, *children = nullptr;
  unsigned count = 0;
  std::vector<Window> list;
  if (XQueryTree(fl_display, window, &root, &up, &children, &count)) list.assign(children, children + count);
  if (children) XFree(children);
  if (parent) *parent = up;
  return list;
}

// The window's ancestor that is a child of the root (its frame under a reparenting manager).
Window TopLevelOf(Window window) {
  const Window root = RootWindow(fl_display, fl_screen);
  for (int depth = 0; window && window != root && depth < 16; ++depth) {
    Window parent = 0;
    ChildrenOf(window, &parent);
    if (parent == root) return window;
    window = parent;
  }
  return 0;
}

bool Viewable(Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(fl_display, window, &attributes) && attributes.map_state == IsViewable &&
         !attributes.override_redirect;
}

// Top-level client windows of this process that another toolkit made (OpenCV's viewers):
// ours by _NET_WM_PID, shown, and managed (or, without a manager, children of the root).
void AddForeignClients(Window window, int depth, const std::set<Window>& fltk, std::vector<Window>* out) {
  for (Window child : ChildrenOf(window)) {
    const bool client = depth == 0 || HasProperty(child, Named("WM_STATE"));
    if (client && !fltk.count(child) && ProcessOf(child) == static_cast<long>(getpid()) && Viewable(child)) {
      out->push_back(child);
      continue;
    }
    if (depth < 2) AddForeignClients(child, depth + 1, fltk, out);
  }
}

struct DialogOwner {
  Window window = 0;
  bool above = false;  // one of the program's windows is kept above the others
};

DialogOwner FindDialogOwner(const Fl_Window* except) {
  DialogOwner owner;
  fl_open_display();
  if (!fl_display) return owner;
  std::set<Window> fltk;
  std::vector<Window> clients;
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
    if (w == except || w->parent() || !w->shown()) continue;
    fltk.insert(fl_xid(w));
    if (w->visible() && !w->menu_window() && !w->tooltip_window()) clients.push_back(fl_xid(w));
  }
  // FLTK's shown() is not const.
  if (auto* left = const_cast<Fl_Window*>(except); left && left->shown()) fltk.insert(fl_xid(left));
  AddForeignClients(RootWindow(fl_display, fl_screen), 0, fltk, &clients);
  if (clients.empty()) return owner;

  const Atom aboveState = Named("_NET_WM_STATE_ABOVE");
  for (Window client : clients) {
    const std::vector<Atom> states = AtomList(client, Named("_NET_WM_STATE"));
    if (std::find(states.begin(), states.end(), aboveState) != states.end()) owner.above = true;
  }
  // The focused window when it is one of ours.
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(fl_display, &focus, &revert);
  if (focus != None && focus != PointerRoot) {
    const Window focusedTop = TopLevelOf(focus);
    for (Window client : clients)
      if (focusedTop && TopLevelOf(client) == focusedTop) owner.window = client;
  }
  if (owner.window) return owner;
  // Else the topmost: the root's children are in stacking order, bottom first.
  const std::vector<Window> stack = ChildrenOf(RootWindow(fl_display, fl_screen));
  long best = -1;
  for (Window client : clients) {
    const auto at = std::find(stack.begin(), stack.end(), TopLevelOf(client));
    const long index = at == stack.end() ? -1 : static_cast<long>(at - stack.begin());
    if (index > best) {
      best = index;
      owner.window = client;
    }
  }
  return owner;
}

// What the manager adds around a program window: left, right, top, bottom.
struct FrameExtents {
  int left = 0, right = 0, top = 0, bottom = 0;
};

bool ManagerRuns() {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool runs = XGetWindowProperty(fl_display, RootWindow(fl_display, fl_screen),
                                       Named("_NET_SUPPORTING_WM_CHECK"), 0, 1, False, XA_WINDOW, &type, &format,
                                       &count, &after, &data) == Success &&
                    data && count == 1;
  if (data) XFree(data);
  return runs;
}

// The frame of the program window a dialog belongs to, as the manager said it (_NET_FRAME_EXTENTS); a
// dialog shown before any program window is managed takes a title bar and borders of common sizes.
FrameExtents ExpectedFrame(Window owner) {
  FrameExtents frame;
  if (!fl_display || !ManagerRuns()) return frame;
  if (owner) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(fl_display, owner, Named("_NET_FRAME_EXTENTS"), 0, 4, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
      const bool known = format == 32 && count == 4;
      if (known) {
        const auto* v = reinterpret_cast<const unsigned long*>(data);
        frame = FrameExtents{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                             static_cast<int>(v[3])};
      }
      XFree(data);
      if (known) return frame;
    }
  }
  return FrameExtents{6, 6, 32, 6};
}

DialogRoom RoomUnderPointer(Window owner) {
  int mx = 0, my = 0;
  Fl::get_mouse(mx, my);
  DialogRoom room;
  Fl::screen_work_area(room.x, room.y, room.w, room.h, mx, my);
  const FrameExtents frame = ExpectedFrame(owner);
  room.x += frame.left;
  room.y += frame.top;
  room.w = std::max(1, room.w - frame.left - frame.right);
  room.h = std::max(1, room.h - frame.top - frame.bottom);
  return room;
}

// FLTK asks the manager to keep a window's own area where the program puts it (static gravity) and
// frames it around that: the dialog's area is moved onto the room.
void MoveOntoRoom(Fl_Window* dialog, const DialogRoom& room) {
  const int x = std::max(room.x, std::min(dialog->x(), room.x + room.w - dialog->w()));
  const int y = std::max(room.y, std::min(dialog->y(), room.y + room.h - dialog->h()));
  if (x != dialog->x() || y != dialog->y()) dialog->position(x, y);
}

// Sets the hints of a dialog just shown, while the server is grabbed: the manager reads them
// when it handles the map request.
void ApplyDialogOwner(Fl_Window* dialog, const DialogOwner& owner) {
  if (!dialog || !dialog->shown()) return;
  const Window xid = fl_xid(dialog);
  if (owner.window && owner.window != xid) XSetTransientForHint(fl_display, xid, owner.window);
  const Atom stateProperty = Named("_NET_WM_STATE");
  std::vector<Atom> states = AtomList(xid, stateProperty);
  auto add = [&states](Atom state) {
    if (std::find(states.begin(), states.end(), state) == states.end()) states.push_back(state);
  };
  if (dialog->modal()) add(Named("_NET_WM_STATE_MODAL"));
  if (owner.above) add(Named("_NET_WM_STATE_ABOVE"));
  std::vector<unsigned long> values(states.begin(), states.end());
  XChangeProperty(fl_display, xid, stateProperty, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(values.data()), static_cast<int>(values.size()));
  // Without a manager the stacking is the server's: on top of every window.
  XRaiseWindow(fl_display, xid);
}

// FLTK's common dialogs show their form themselves. FLTK makes a dialog transient for the
// program window that had the last event: make that the owner when it is one of FLTK's.
Fl_Window* FltkWindowOf(Window xid) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (!w->parent() && w->shown() && fl_xid(w) == xid) return w;
  return nullptr;
}

struct PendingPrompt {
  Fl_Window* form = nullptr;
  DialogOwner owner;
  bool applied = false;
};
PendingPrompt gPendingPrompt;

// FLTK maps the form transient for its window with the last event: wrong for a viewer of
// another toolkit, and without the above state. A manager that maps it before the fix takes it
// for that window's dialog and may leave the focus elsewhere. FLTK tells the form's widgets it
// is shown while the map request is still queued: grabbing there, the manager sees the map
// only with the hints in place.
void ApplyPromptOwnerAsMapped(Fl_Window* form) {
  if (!form || form != gPendingPrompt.form || gPendingPrompt.applied || !form->shown()) return;
  gPendingPrompt.applied = true;
  XGrabServer(fl_display);
  // FLTK placed the form under the pointer on the whole screen, with a frame of its own guess.
  MoveOntoRoom(form, RoomUnderPointer(gPendingPrompt.owner.window));
  ApplyDialogOwner(form, gPendingPrompt.owner);
  XUngrabServer(fl_display);
  XFlush(fl_display);
}

// A widget without looks in FLTK's common dialog that sees it being shown.
class PromptShowWatch : public Fl_Box {
 public:
  PromptShowWatch() : Fl_Box(0, 0, 0, 0) { box(FL_NO_BOX); }
  int handle(int event) override {
    if (event == FL_SHOW) ApplyPromptOwnerAsMapped(window());
    return Fl_Box::handle(event);
  }
};

void WatchPromptShown(Fl_Window* form) {
  static Fl_Window* watched = nullptr;
  if (watched == form) return;
  watched = form;
  form->add(new PromptShowWatch);
}

// The first pass of the prompt's event loop, when the form was shown without the watch seeing
// it: said late, the manager follows changes of WM_TRANSIENT_FOR and the state requests of
// mapped windows.
void ApplyPromptOwner(void*) {
  Fl_Window* form = gPendingPrompt.form;
  if (!form || !form->shown() || gPendingPrompt.applied) return;
  gPendingPrompt.applied = true;
  MoveOntoRoom(form, RoomUnderPointer(gPendingPrompt.owner.window));
  ApplyDialogOwner(form, gPendingPrompt.owner);
  if (gPendingPrompt.owner.above)
    SendRootMessage(form, "_NET_WM_STATE", 1, static_cast<long>(Named("_NET_WM_STATE_ABOVE")), 0);
  XFlush(fl_display);
}

}  // namespace

unsigned long ActiveProgramWindow(const Fl_Window* except) { return FindDialogOwner(except).window; }

DialogRoom DialogRoomUnderPointer(const Fl_Window* except) {
  fl_open_display();
  return RoomUnderPointer(fl_display ? FindDialogOwner(except).window : 0);
}

void KeepDialogOnWorkArea(Fl_Window* dialog) {
  if (dialog && !dialog->shown()) MoveOntoRoom(dialog, DialogRoomUnderPointer(dialog));
}

void ShowAboveProgramWindows(Fl_Window* dialog) {
  if (!dialog) return;
  if (dialog->shown()) {
    RaiseWindowToFront(dialog);
    return;
  }
  const DialogOwner owner = FindDialogOwner(dialog);
  if (!fl_display) {
    dialog->show();
    return;
  }
  // The manager handles the map request only after the grab, with the hints in place. Nothing
  // in between waits for another client.
  XGrabServer(fl_display);
  dialog->show();
  ApplyDialogOwner(dialog, owner);
  XUngrabServer(fl_display);
  XFlush(fl_display);
}

int AskAboveProgramWindows(const std::function<int()>& ask) {
  fl_open_display();
  Fl_Widget* icon = fl_message_icon();  // makes FLTK's common dialog if it is not there yet
  Fl_Window* form = icon ? icon->window() : nullptr;
  if (!fl_display || !form || form->shown() || gPendingPrompt.form) return ask();
  gPendingPrompt.form = form;
  gPendingPrompt.owner = FindDialogOwner(form);
  // No server grab held over ask(): the dialog's loop may run other timeouts (OpenCV's viewers
  // talk to the server on a connection of their own). The watch grabs only while FLTK shows
  // the form.
  if (Fl_Window* owner = FltkWindowOf(gPendingPrompt.owner.window)) Fl::first_window(owner);
  WatchPromptShown(form);
  Fl::add_timeout(0.0, ApplyPromptOwner);
  const int answer = ask();
  Fl::remove_timeout(ApplyPromptOwner);
  gPendingPrompt = PendingPrompt();
  return answer;
}

void ShowToolWindowAbove(Fl_Window* window, Fl_Window* owner) {
  if (!window) return;
  if (!owner || !owner->shown() || window->shown() || !fl_display) {
    window->show();
    return;
  }
  // The hint is in place before the manager handles the map request.
  XGrabServer(fl_display);
  window->show();
  if (window->shown()) XSetTransientForHint(fl_display, fl_xid(window), fl_xid(owner));
  XUngrabServer(fl_display);
  XFlush(fl_display);
}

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
  SendRootMessage(window, "_NET_WM_STATE", above ? add : remove,
                  static_cast<long>(XInternAtom(fl_display, "_NET_WM_STATE_ABOVE", False)), 0);
}

void SetProgramIcon(Fl_Window* window) {
  constexpr int kSize = 32;
  static std::vector<unsigned char> pixels;
  if (pixels.empty()) {
    pixels.resize(kSize * kSize * 3);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        bool border = x < 2 || y < 2 || x >= kSize - 2 || y >= kSize - 2;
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
  long hints[5] = {kFunctionsFlag, kResize | kMove, 0, 0, 0};
  if (minimize) hints[1] |= kMinimize;
  if (maximize) hints[1] |= kMaximize;
  if (close) hints[1] |= kClose;
  Atom atom = XInternAtom(fl_display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(fl_display, fl_xid(window), atom, atom, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(hints), 5);
  XFlush(fl_display);
}
