#include "platform/ExternalPrograms.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "platform/FileReplacement.h"

extern char** environ;

namespace {

// Enough for the last lines of an error report.
constexpr std::size_t kErrorOutputKept = 4096;
constexpr std::size_t kErrorLineShown = 300;

// The child's standard error is a file of no name rather than a pipe: a pipe would break
// when this program ends, and the program's next complaint would end it too.
int OpenErrorFile() {
  const char* folder = std::getenv("TMPDIR");
  if (!folder || !*folder) folder = "/tmp";
  return open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

// Reaps the child, then keeps the end of what it wrote to its standard error and passes that
// on to ours.
void WatchProgram(pid_t pid, int errorFile, std::shared_ptr<ProgramOutcome> outcome) {
  int status = 0;
  pid_t reaped = 0;
  while ((reaped = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  std::string tail;
  if (errorFile >= 0) {
    const off_t size = lseek(errorFile, 0, SEEK_END);
    if (size > 0) {
      const off_t from = size > static_cast<off_t>(kErrorOutputKept) ? size - kErrorOutputKept : 0;
      tail.resize(static_cast<std::size_t>(size - from));
      const ssize_t n = pread(errorFile, tail.data(), tail.size(), from);
      tail.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
      WriteAll(STDERR_FILENO, tail.data(), tail.size());
    }
    close(errorFile);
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
  // Close-on-exec: no other child started meanwhile holds the file.
  const int errorFile = OpenErrorFile();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (errorFile >= 0) posix_spawn_file_actions_adddup2(&actions, errorFile, STDERR_FILENO);
  pid_t pid = 0;
  // posix_spawnp reports a program that cannot be executed as its own error.
  const int failed = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    if (errorFile >= 0) close(errorFile);
    return 0;
  }
  auto watched = std::make_shared<ProgramOutcome>();
  if (outcome) *outcome = watched;
  std::thread(WatchProgram, pid, errorFile, watched).detach();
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
