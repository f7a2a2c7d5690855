#include "platform/ExternalPrograms.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace {

// Enough for the last lines of an error report.
constexpr std::size_t kErrorOutputKept = 4096;
constexpr std::size_t kErrorLineShown = 300;

// Reads the child's standard error until it closes (passing it on to ours), then reaps it.
void WatchProgram(pid_t pid, int errorPipe, std::shared_ptr<ProgramOutcome> outcome) {
  std::string tail;
  if (errorPipe >= 0) {
    char buffer[1024];
    for (;;) {
      const ssize_t n = read(errorPipe, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      for (ssize_t written = 0; written < n;) {
        const ssize_t w = write(STDERR_FILENO, buffer + written, static_cast<std::size_t>(n - written));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        written += w;
      }
      tail.append(buffer, static_cast<std::size_t>(n));
      if (tail.size() > kErrorOutputKept) tail.erase(0, tail.size() - kErrorOutputKept);
    }
    close(errorPipe);
  }
  int status = 0;
  pid_t reaped = 0;
  while ((reaped = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  std::lock_guard<std::mutex> guard(outcome->lock);
  outcome->ended = true;
  outcome->errorOutput = tail;
  if (reaped == pid) outcome->exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

pid_t StartProgram(const std::vector<std::string>& argv, std::shared_ptr<ProgramOutcome>* outcome) {
  if (argv.empty() || argv[0].empty()) return 0;
  std::vector<std::string> copies = argv;
  std::vector<char*> pointers;
  for (std::string& a : copies) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  // Close-on-exec: no other child started meanwhile keeps the pipe open.
  int errorPipe[2] = {-1, -1};
  const bool piped = pipe2(errorPipe, O_CLOEXEC) == 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (piped) posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
  pid_t pid = 0;
  // posix_spawnp reports a program that cannot be executed as its own error.
  const int failed = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (piped) close(errorPipe[1]);
  if (failed != 0) {
    if (piped) close(errorPipe[0]);
    return 0;
  }
  auto watched = std::make_shared<ProgramOutcome>();
  if (outcome) *outcome = watched;
  std::thread(WatchProgram, pid, piped ? errorPipe[0] : -1, watched).detach();
  return pid;
}

bool ProgramEndedWithError(ProgramOutcome& outcome, std::string* text) {
  std::lock_guard<std::mutex> guard(outcome.lock);
  if (!outcome.ended || outcome.exitStatus == 0) return false;
  if (text) {
    // The last two lines that hold more than white space.
    std::vector<std::string> lines;
    std::string line;
    for (const char c : outcome.errorOutput + "\n") {
      if (c != '\n') {
        line += c;
        continue;
      }
      if (line.find_first_not_of(" \t\r") != std::string::npos) lines.push_back(line);
      line.clear();
    }
    text->clear();
    for (std::size_t i = lines.size() > 2 ? lines.size() - 2 : 0; i < lines.size(); ++i)
      *text += (text->empty() ? "" : "\n") + lines[i].substr(0, kErrorLineShown);
  }
  return true;
}

std::string StartCameraControlProgram(int deviceIndex, pid_t* started, std::shared_ptr<ProgramOutcome>* outcome) {
  const std::string device = "/dev/video" + std::to_string(deviceIndex);
  const std::vector<std::vector<std::string>> programs = {{"qv4l2", "-d", device},
                                                          {"guvcview", "-d", device, "-z"}};
  for (const std::vector<std::string>& argv : programs) {
    const pid_t pid = StartProgram(argv, outcome);
    if (pid == 0) continue;
    if (started) *started = pid;
    return argv[0];
  }
  return "";
}
