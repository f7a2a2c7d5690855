// A display of the test process's own, of a given size, with openbox managing its windows
// as on a desktop: for the GUI tests of where windows land. Register it as a GoogleTest
// environment; the tests skip when Xvfb or openbox cannot be started.
#pragma once

#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace desktop {

template <class Done>
bool PumpUntil(Done done, int seconds = 60) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Fl::wait(0.01);
  }
  return true;
}

inline Window Root() { return RootWindow(fl_display, fl_screen); }

inline std::vector<unsigned long> ListProperty(Window window, const char* name, Atom type) {
  std::vector<unsigned long> values;
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(fl_display, window, XInternAtom(fl_display, name, False), 0, 1024, False, type, &actual,
                         &format, &count, &after, &data) == Success &&
      data) {
    if (format == 32) {
      const auto* v = reinterpret_cast<const unsigned long*>(data);
      values.assign(v, v + count);
    }
    XFree(data);
  }
  return values;
}

// The manager runs when the root names it (_NET_SUPPORTING_WM_CHECK).
inline bool ManagerRuns() { return !ListProperty(Root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty(); }

inline bool Viewable(Window window) {
  XWindowAttributes a;
  return XGetWindowAttributes(fl_display, window, &a) && a.map_state == IsViewable;
}

// A window's rectangle on the screen, with the manager's frame around it when it has one.
struct ScreenRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// Mapped, and framed when a manager runs (it places a window before it maps it).
inline bool Settled(Window client) {
  return Viewable(client) && (!ManagerRuns() || ListProperty(client, "_NET_FRAME_EXTENTS", XA_CARDINAL).size() == 4);
}

inline ScreenRect FramedRect(Window client) {
  ScreenRect r;
  Window child = 0;
  XWindowAttributes a;
  if (!XGetWindowAttributes(fl_display, client, &a)) return r;
  XTranslateCoordinates(fl_display, client, Root(), 0, 0, &r.x, &r.y, &child);
  r.w = a.width;
  r.h = a.height;
  const std::vector<unsigned long> frame = ListProperty(client, "_NET_FRAME_EXTENTS", XA_CARDINAL);
  if (frame.size() == 4) {  // left, right, top, bottom
    r.x -= static_cast<int>(frame[0]);
    r.y -= static_cast<int>(frame[2]);
    r.w += static_cast<int>(frame[0] + frame[1]);
    r.h += static_cast<int>(frame[2] + frame[3]);
  }
  return r;
}

// The program's top-level window of this title that is shown, or null.
inline Fl_Window* ShownTitled(const std::string& title) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (!w->parent() && w->shown() && w->label() && title == w->label()) return w;
  return nullptr;
}

inline Window ActiveWindow() {
  const std::vector<unsigned long> active = ListProperty(Root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  return active.empty() ? 0 : static_cast<Window>(active[0]);
}

// What a click on a window does under openbox: raise it and give it the focus (asked as a
// pager asks, so that the manager does it unconditionally).
inline void Activate(Window client) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = client;
  e.xclient.message_type = XInternAtom(fl_display, "_NET_ACTIVE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(fl_display, Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(fl_display);
}

// Active once the manager has raised it: openbox restacks before it moves the focus.
inline bool ActivateAndWait(Window client) {
  Activate(client);
  return PumpUntil([&] { return ActiveWindow() == client; });
}

inline bool InsideWorkArea(const ScreenRect& r) {
  int x, y, w, h;
  Fl::screen_work_area(x, y, w, h);
  return r.x >= x && r.y >= y && r.x + r.w <= x + w && r.y + r.h <= y + h;
}

inline std::string Describe(const ScreenRect& r) {
  int x, y, w, h;
  Fl::screen_work_area(x, y, w, h);
  return std::to_string(r.w) + " x " + std::to_string(r.h) + " at (" + std::to_string(r.x) + ", " +
         std::to_string(r.y) + ") on a work area of " + std::to_string(w) + " x " + std::to_string(h) + " at (" +
         std::to_string(x) + ", " + std::to_string(y) + ")";
}

class PrivateDesktop : public testing::Environment {
 public:
  explicit PrivateDesktop(std::string screen) : screen_(std::move(screen)) {}
  void SetUp() override {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    if (!Spawn({"Xvfb", "-displayfd", fd, "-screen", "0", screen_, "-nolisten", "tcp"}, &xvfb_, fds[0])) return;
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    if (!Spawn({"openbox", "--sm-disable"}, &openbox_, -1)) return;
    fl_open_display();
    ready_ = fl_display && PumpUntil(ManagerRuns, 30) && PumpUntil(ManagesNewWindows, 30);
  }
  // The manager names itself before it handles map requests: a window mapped in between is
  // never managed. Ready once a fresh window is.
  static bool ManagesNewWindows() {
    const Window probe = XCreateSimpleWindow(fl_display, Root(), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(fl_display, probe);
    XFlush(fl_display);
    const bool managed = PumpUntil(
        [&] {
          const std::vector<unsigned long> list = ListProperty(Root(), "_NET_CLIENT_LIST", XA_WINDOW);
          return std::find(list.begin(), list.end(), probe) != list.end();
        },
        1);
    XDestroyWindow(fl_display, probe);
    XSync(fl_display, False);
    return managed;
  }
  void TearDown() override {
    for (pid_t pid : {openbox_, xvfb_})
      if (pid > 0) End(pid);
  }
  static bool Ready() { return ready_; }

 private:
  // Asked to end, and ended for good when it has not within ten seconds: a window manager
  // that took the request in the middle of its start-up can sleep on forever.
  static void End(pid_t pid) {
    kill(pid, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  static bool Spawn(const std::vector<std::string>& args, pid_t* pid, int closeInChild) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (closeInChild >= 0) posix_spawn_file_actions_addclose(&actions, closeInChild);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int failed = posix_spawnp(pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) *pid = 0;
    return !failed;
  }
  std::string screen_;
  pid_t xvfb_ = 0, openbox_ = 0;
  static inline bool ready_ = false;
};

}  // namespace desktop
