// Two real starts of the program: the second hands its file to the first and ends with
// code 0, the first opens it on its GUI thread; oversized and foreign messages are refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestPaths.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// Only a guard against a hung program; nothing here is timed.
constexpr auto kPatience = std::chrono::seconds(90);

std::vector<std::string> Environment(const std::string& home, const std::string& runtime) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_RUNTIME_DIR=", 0) == 0) continue;
    env.push_back(entry);
  }
  env.push_back("HOME=" + home);
  env.push_back("XDG_RUNTIME_DIR=" + runtime);
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers;
}

pid_t Start(const std::vector<std::string>& arguments, std::vector<std::string> env, const std::string& folder,
            int stdoutFd) {
  std::vector<std::string> args = arguments;
  std::vector<char*> argv = Pointers(args), envp = Pointers(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  pid_t pid = -1;
  int result = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return result == 0 ? pid : -1;
}

int WaitForExit(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

sockaddr_un Address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

bool SendRaw(const std::string& path, const std::string& bytes) {
  int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un address = Address(path);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  close(fd);
  return ok;
}

// A fresh home with the folders the program expects, its runtime folder private as a session's is.
std::string MakeHome(const std::string& name) {
  const std::string home = TestHome() + "/" + name;
  std::filesystem::create_directories(home + "/run");
  std::filesystem::create_directories(home + "/Documents/ORVANE SCANNER");
  chmod((home + "/run").c_str(), 0700);
  return home;
}

// Waits until a started copy takes clients on its socket (an empty probe is ignored by the
// program); false when it ended first or stayed deaf too long.
bool WaitUntilListening(pid_t pid, const std::string& socketPath) {
  for (auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
    if (SendRaw(socketPath, "")) return true;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != 0) {
      ADD_FAILURE() << "the program ended early";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Lines the first instance prints, read as they come.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  // The next line starting with prefix, or empty when the program fell silent for too long.
  std::string NextWith(const std::string& prefix) {
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
      size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        if (line.rfind(prefix, 0) == 0) return line;
        continue;
      }
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) continue;
      char chunk[4096];
      ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<size_t>(n));
    }
    return "";
  }

 private:
  int fd_;
  std::string buffer_;
};

const std::string kOpening = "Opening a file handed over by a further start: ";

TEST(SingleInstance, SecondStartHandsItsFileToTheFirst) {
  const std::string program = ORVANE_PROGRAM_PATH;
  const std::string home = MakeHome("instances");
  const std::string runtime = home + "/run";
  const std::string socketPath = runtime + "/ORVScanner_exe";
  const std::vector<std::string> env = Environment(home, runtime);

  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  pid_t first = Start({program}, env, home, out[1]);
  close(out[1]);
  ASSERT_GT(first, 0);
  LineReader lines(out[0]);

  ASSERT_TRUE(WaitUntilListening(first, socketPath));

  // The main thread's stack may grow to 16 MiB.
  std::ifstream limits("/proc/" + std::to_string(first) + "/limits");
  std::string limitsText((std::istreambuf_iterator<char>(limits)), std::istreambuf_iterator<char>());
  EXPECT_NE(limitsText.find("Max stack size            16777216"), std::string::npos) << limitsText;

  // A relative path arrives absolute.
  pid_t second = Start({program, "model one.ply"}, env, home, -1);
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitForExit(second), 0);
  EXPECT_EQ(lines.NextWith(kOpening), kOpening + home + "/model one.ply");

  // Refused: a message longer than any path, and (where this test may switch users) a client of
  // another user, who cannot even reach the socket's folder.
  EXPECT_TRUE(SendRaw(socketPath, "/" + std::string(5000, 'a')));
  if (geteuid() == 0) {
    pid_t foreign = fork();
    if (foreign == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
      _exit(SendRaw(socketPath, "/tmp/foreign.ply") ? 1 : 0);
    }
    EXPECT_EQ(WaitForExit(foreign), 0);
  }
  pid_t third = Start({program, home + "/after.ply"}, env, home, -1);
  ASSERT_GT(third, 0);
  EXPECT_EQ(WaitForExit(third), 0);
  EXPECT_EQ(lines.NextWith(kOpening), kOpening + home + "/after.ply");  // nothing came in between

  kill(first, SIGTERM);
  WaitForExit(first);
  close(out[0]);
}

// The names of the top-level windows on the display.
std::vector<std::string> WindowTitles(Display* display) {
  std::vector<std::string> titles;
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return titles;
  for (unsigned i = 0; i < count; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      titles.push_back(name);
      XFree(name);
    }
  }
  if (children) XFree(children);
  return titles;
}

// Waits until a window's title ends with tail, or the program fell silent for too long.
bool WaitForTitleEnding(Display* display, const std::string& tail) {
  for (auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
    for (const std::string& title : WindowTitles(display))
      if (title.size() >= tail.size() && title.compare(title.size() - tail.size(), tail.size(), tail) == 0)
        return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Waits for a start to end; kills one still running when patience runs out.
int WaitForExitOrKill(pid_t pid) {
  for (auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
    int status = 0;
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (ended < 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  WaitForExit(pid);
  return -2;  // still running: it made a window of its own
}

const std::string kAppending = "Appending a file handed over by a further start: ";

// As a file manager starts the program with two files: without a running copy the first opens and
// the second is appended; with one, a further start hands both over to it and ends, and the
// running copy opens the first and appends the second.
TEST(SingleInstance, AStartWithTwoFilesOpensTheFirstAndAppendsTheSecond) {
  const std::string program = ORVANE_PROGRAM_PATH;
  const std::string home = MakeHome("two files");
  const std::string runtime = home + "/run";
  for (const char* name : {"first of two at start.xyz", "second of two at start.xyz", "first handed over.xyz",
                           "second handed over.xyz"})
    std::ofstream(home + "/" + name) << "0 0 0\n1 0 0\n0 1 0\n";
  const std::vector<std::string> env = Environment(home, runtime);
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);

  // No copy runs: this start opens both.
  pid_t alone = Start({program, "first of two at start.xyz", home + "/second of two at start.xyz"}, env, home, -1);
  ASSERT_GT(alone, 0);
  EXPECT_TRUE(WaitForTitleEnding(display, " - first of two at start.xyz"));
  kill(alone, SIGTERM);
  WaitForExit(alone);

  // A copy runs (its model unchanged, so that nothing is asked): a further start hands both over.
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  pid_t first = Start({program}, env, home, out[1]);
  close(out[1]);
  ASSERT_GT(first, 0);
  LineReader lines(out[0]);
  ASSERT_TRUE(WaitUntilListening(first, runtime + "/ORVScanner_exe"));
  pid_t second = Start({program, "first handed over.xyz", "second handed over.xyz"}, env, home, -1);
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitForExitOrKill(second), 0);
  EXPECT_EQ(lines.NextWith(kOpening), kOpening + home + "/first handed over.xyz");
  EXPECT_EQ(lines.NextWith(kAppending), kAppending + home + "/second handed over.xyz");
  EXPECT_TRUE(WaitForTitleEnding(display, " - first handed over.xyz"));

  kill(first, SIGTERM);
  WaitForExit(first);
  close(out[0]);
  XCloseDisplay(display);
}

// Started from a shell with the usual 8 MiB stack, the program starts itself again with a
// larger one and must still show under its own name in ps and top.
TEST(SingleInstance, RestartForTheStackKeepsTheProgramsName) {
  const std::string program = ORVANE_PROGRAM_PATH;
  const std::string home = MakeHome("renamed");
  const std::string runtime = home + "/run";
  std::vector<std::string> env = Environment(home, runtime);
  std::vector<std::string> args = {program};
  std::vector<char*> argv = Pointers(args), envp = Pointers(env);
  pid_t pid = fork();
  if (pid == 0) {
    rlimit limit{};
    getrlimit(RLIMIT_STACK, &limit);
    limit.rlim_cur = 8 << 20;
    if (setrlimit(RLIMIT_STACK, &limit) != 0 || chdir(home.c_str()) != 0) _exit(3);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(4);
  }
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitUntilListening(pid, runtime + "/ORVScanner_exe"));
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  std::string limitsText((std::istreambuf_iterator<char>(limits)), std::istreambuf_iterator<char>());
  EXPECT_NE(limitsText.find("Max stack size            16777216"), std::string::npos) << limitsText;
  std::ifstream commFile("/proc/" + std::to_string(pid) + "/comm");
  std::string comm;
  std::getline(commFile, comm);
  EXPECT_EQ(comm, std::filesystem::path(program).filename().string());
  kill(pid, SIGTERM);
  WaitForExit(pid);
}

}  // namespace
