#include "platform/ExternalPrograms.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

pid_t StartProgram(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return 0;
  std::vector<std::string> copies = argv;
  std::vector<char*> pointers;
  for (std::string& a : copies) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp reports a program that cannot be executed as its own error.
  if (posix_spawnp(&pid, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0) return 0;
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return pid;
}

std::string StartCameraControlProgram(int deviceIndex, pid_t* started) {
  const std::string device = "/dev/video" + std::to_string(deviceIndex);
  for (const char* program : {"qv4l2", "guvcview"}) {
    const pid_t pid = StartProgram({program, "-d", device});
    if (pid == 0) continue;
    if (started) *started = pid;
    return program;
  }
  return "";
}
