// The program started from a shell under `ulimit -f` (RLIMIT_FSIZE, with SIGXFSZ at its
// default as the shell leaves it): a save past the limit fails and is told, instead of the
// signal ending the program. The road here is the settings saved when the main window closes.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/FileContents.h"
#include "tests/support/TestPaths.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// Only a guard against a hung program; nothing here is timed.
constexpr auto kPatience = std::chrono::seconds(90);

// The program's process as the test sees it: running, or how it ended.
struct Program {
  pid_t pid = -1;
  int status = 0;
  bool ended = false;
  bool Running() {
    if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;
    return !ended;
  }
  std::string HowItEnded() const {
    if (WIFSIGNALED(status)) return std::string("ended by the signal ") + strsignal(WTERMSIG(status));
    return "ended with code " + std::to_string(WEXITSTATUS(status));
  }
};

// Starts program in home with HOME and XDG_RUNTIME_DIR there, under a file size limit of
// bytes and with SIGXFSZ at its default.
Program StartUnderLimit(const std::string& program, const std::string& home, rlim_t bytes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("HOME=", 0) != 0 && entry.rfind("XDG_RUNTIME_DIR=", 0) != 0) env.push_back(entry);
  }
  env.push_back("HOME=" + home);
  env.push_back("XDG_RUNTIME_DIR=" + home + "/run");
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string name = program;
  char* argv[] = {name.data(), nullptr};
  Program started;
  started.pid = fork();
  if (started.pid == 0) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    signal(SIGXFSZ, SIG_DFL);
    if (chdir(home.c_str()) != 0 || setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
    execve(program.c_str(), argv, envp.data());
    _exit(101);
  }
  return started;
}

// The windows of process pid (by _NET_WM_PID) whose title begins with title.
std::vector<Window> WindowsOf(Display* display, pid_t pid, const std::string& title) {
  std::vector<Window> found;
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  std::vector<Window> pending{DefaultRootWindow(display)};
  while (!pending.empty()) {
    const Window window = pending.back();
    pending.pop_back();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
      const bool ours =
          format == 32 && count == 1 && *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(pid);
      XFree(data);
      char* name = nullptr;
      if (ours && XFetchName(display, window, &name) && name) {
        if (std::string(name).rfind(title, 0) == 0) found.push_back(window);
        XFree(name);
      }
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &n)) {
      pending.insert(pending.end(), children, children + n);
      if (children) XFree(children);
    }
  }
  return found;
}

// Waits for a window of the program titled title; none when the program ends first.
Window WaitForWindow(Display* display, Program& program, const std::string& title) {
  for (const auto end = Clock::now() + kPatience; Clock::now() < end && program.Running();) {
    const std::vector<Window> windows = WindowsOf(display, program.pid, title);
    if (!windows.empty()) return windows.front();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

// What the window manager sends when a window's close box is clicked.
void CloseBox(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

TEST(FileSizeLimitProcess, SettingsPastTheLimitAtExitAreKeptAndToldAndTheProgramEndsNormally) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) GTEST_SKIP() << "no display";
  struct Closed {
    Display* display;
    ~Closed() { XCloseDisplay(display); }
  } closed{display};
  const std::string home = TestHome() + "/file-size-limit";
  const std::string data = home + "/Documents/ORVANE SCANNER";
  std::filesystem::create_directories(data);
  std::filesystem::create_directories(home + "/run");
  chmod((home + "/run").c_str(), 0700);
  // The settings the program writes at exit are longer than these, and than the limit.
  const std::string old = "dot size : 7\n";
  ASSERT_TRUE(WriteWholeFile(data + "/settings.ini", old));
  constexpr rlim_t kLimit = 1024;

  Program program = StartUnderLimit(ORVANE_PROGRAM_PATH, home, kLimit);
  ASSERT_GT(program.pid, 0);
  const Window main = WaitForWindow(display, program, "ORVANE SCANNER");
  ASSERT_NE(main, 0u) << "no main window: the program " << program.HowItEnded();
  CloseBox(display, main);
  // The program says why the settings were not saved, and lives on to show it.
  const Window warning = WaitForWindow(display, program, "Warning");
  ASSERT_NE(warning, 0u) << "no message: the program " << program.HowItEnded();
  CloseBox(display, warning);
  for (const auto end = Clock::now() + kPatience; Clock::now() < end && program.Running();)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (program.Running()) {
    kill(program.pid, SIGKILL);
    waitpid(program.pid, nullptr, 0);
    FAIL() << "the program did not end after the message";
  }
  EXPECT_TRUE(WIFEXITED(program.status) && WEXITSTATUS(program.status) == 0) << program.HowItEnded();
  // The old settings are whole, and nothing of the save is left beside them.
  EXPECT_EQ(ReadWholeFile(data + "/settings.ini"), old);
  for (const std::string& name : FolderEntries(data))
    EXPECT_TRUE(name.rfind(".saving-", 0) != 0 && name.find(".partial") == std::string::npos) << name;
}

}  // namespace
