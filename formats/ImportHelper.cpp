#include "formats/ImportHelper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/HelperLimits.h"
#include "platform/HelperProcess.h"

std::string gImportHelperPath;
ImportHelperLimits gImportHelperLimits;

const char* const kReaderShortOfMemoryText = "Your computer RAM memory is not enough to read this file";

bool IsReaderShortOfMemory(const std::string& reason) { return reason.rfind(kReaderShortOfMemoryText, 0) == 0; }

namespace {

constexpr const char* kHelperName = "orvane-import-helper";
constexpr long long kMemoryFloor = 1LL << 30;

long long PhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
  return pages > 0 && pageSize > 0 ? static_cast<long long>(pages) * pageSize : 8LL << 30;
}

long long MemoryLimit(long long fileSize) {
  if (gImportHelperLimits.memoryBytes > 0) return gImportHelperLimits.memoryBytes;
  // Parsed meshes take a few tens of times their file. A small file gets room anyway: formats
  // that subdivide on import (AC3D, Blender) make a quarter of a million triangles of a few
  // kilobytes, and the helper's libraries alone take some 60 MB of address space.
  long long limit = fileSize > (1LL << 36) ? (1LL << 42) : 64 * fileSize;
  if (limit < kMemoryFloor) limit = kMemoryFloor;
  const long long half = PhysicalMemory() / 2;
  return limit > half && half >= kMemoryFloor ? half : limit;
}

double TimeLimit(long long fileSize) {
  if (gImportHelperLimits.seconds > 0) return gImportHelperLimits.seconds;
  return 60.0 + static_cast<double>(fileSize) / 1e6;
}

// The environment of the helper: ours, with malloc on huge pages and the sanitizer's own allocation limits for
// a sanitizer build (RLIMIT_AS cannot hold under AddressSanitizer's shadow memory).
std::vector<std::string> HelperEnvironment(long long memoryLimit) {
  // A fresh process pays a page fault for every page the library touches; huge pages
  // for malloc's heap cut the parse of a million triangles to a fraction. Blocks up to
  // 32 MB come from the heap and freed room is kept (the helper lives for one file), so
  // the arrays the library makes and drops reuse pages already faulted in.
  const char* const kMalloc =
      "glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=4294967295";
  std::string ours;
  std::vector<std::string> env = EnvironmentWithMalloc(kMalloc, &ours);
  const long long mb = memoryLimit >> 20;
  env.push_back("ASAN_OPTIONS=" + (ours.empty() ? std::string() : ours + ":") +
                "allocator_may_return_null=1:max_allocation_size_mb=" + std::to_string(mb) +
                ":hard_rss_limit_mb=" + std::to_string(mb) + ":detect_leaks=0");
  return env;
}

std::string Megabytes(long long bytes) { return std::to_string(bytes >> 20) + " MB"; }

// A scene parsed ahead of its open, with the file it came from as it was then.
struct SceneAhead {
  bool held = false;
  ForeignFormat format = ForeignFormat::Assimp;
  std::string path;
  struct stat file {};
  ForeignScene scene;
  std::string reason;
};
SceneAhead gAhead;

bool SameFileAsThen(const char* path, const struct stat& then) {
  struct stat now;
  return stat(path, &now) == 0 && now.st_dev == then.st_dev && now.st_ino == then.st_ino &&
         now.st_size == then.st_size && now.st_mtim.tv_sec == then.st_mtim.tv_sec &&
         now.st_mtim.tv_nsec == then.st_mtim.tv_nsec;
}

// The scene parsed ahead for this parse, when it is one (it is let go of either way).
bool TakeSceneParsedAhead(ForeignFormat format, const char* path, const char* argument, ForeignScene* scene,
                          std::string* reason) {
  if (!gAhead.held) return false;
  const bool same = !argument && path && gAhead.format == format && gAhead.path == path && SameFileAsThen(path, gAhead.file);
  if (same) {
    *scene = std::move(gAhead.scene);
    *reason = gAhead.reason;
  }
  DropSceneParsedAhead();
  return same;
}

}  // namespace

bool ParseAheadInHelper(ForeignFormat format, const char* path, const ForeignScene** parsed, std::string* reason,
                        bool* forGood) {
  DropSceneParsedAhead();
  struct stat file;
  if (!path || stat(path, &file) != 0) file = {};
  ForeignScene scene;
  if (!ParseInHelper(format, path, &scene, reason, nullptr, forGood)) return false;
  gAhead.format = format;
  gAhead.path = path;
  gAhead.file = file;
  gAhead.scene = std::move(scene);
  gAhead.reason = *reason;
  gAhead.held = true;
  *parsed = &gAhead.scene;
  return true;
}

void DropSceneParsedAhead() {
  gAhead.held = false;
  gAhead.scene = ForeignScene();
  gAhead.path.clear();
  gAhead.reason.clear();
}

std::string ImportHelperPath() {
  return gImportHelperPath.empty() ? HelperBesideProgram(kHelperName) : gImportHelperPath;
}

bool ParseInHelper(ForeignFormat format, const char* path, ForeignScene* scene, std::string* reason,
                   const char* argument, bool* forGood) {
  scene->meshes.clear();
  scene->refused = false;
  if (forGood) *forGood = false;
  if (TakeSceneParsedAhead(format, path, argument, scene, reason)) return true;
  struct stat info;
  const long long fileSize = path && stat(path, &info) == 0 ? static_cast<long long>(info.st_size) : 0;
  // The helper cannot raise the limit it inherits from this process: what it may use is the lower one.
  long long memoryLimit = MemoryLimit(fileSize);
  rlimit inherited{};
  if (getrlimit(RLIMIT_AS, &inherited) == 0 && inherited.rlim_max != RLIM_INFINITY &&
      static_cast<unsigned long long>(inherited.rlim_max) < static_cast<unsigned long long>(memoryLimit))
    memoryLimit = static_cast<long long>(inherited.rlim_max);
  const double timeLimit = TimeLimit(fileSize);
  const std::string helper = ImportHelperPath();

  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    *reason = std::string("The reader could not be started (") + std::strerror(errno) + ")";
    return false;
  }
  fcntl(pipeEnds[0], F_SETPIPE_SZ, 1 << 20);  // fewer wake-ups for large meshes; a refusal is harmless

  std::vector<std::string> arguments = {helper, ForeignFormatName(format), path ? path : "",
                                        std::to_string(memoryLimit), std::to_string(static_cast<long long>(timeLimit) + 1)};
  if (argument) arguments.push_back(argument);
  pid_t child = -1;
  const int spawned =
      StartHelper(helper, arguments, HelperEnvironment(memoryLimit), pipeEnds[1], -1, false, &child);
  close(pipeEnds[1]);
  if (spawned != 0) {
    close(pipeEnds[0]);
    *reason = "The reader " + helper + " could not be started (" + std::strerror(spawned) + ")";
    return false;
  }

  // Read the answer until the helper closes its end, ends, or runs out of time. The buffer is not
  // cleared (pages it never reaches are never touched) and starts at room for an answer as large as
  // twice the file, which a mesh's answer seldom passes: growing it copies all that came before.
  const long long answerLimit = memoryLimit + (64LL << 20);
  size_t capacity = static_cast<size_t>(std::min(std::max(2 * fileSize, 1LL << 20) + (1LL << 20), answerLimit));
  std::unique_ptr<char[]> answer(new (std::nothrow) char[capacity]);
  if (!answer) answer.reset(new char[capacity = 1 << 20]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeLimit);
  bool timedOut = false, tooLong = false;
  size_t used = 0;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{pipeEnds[0], POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count() > INT_MAX ? INT_MAX : left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    if (capacity - used < (1u << 16)) {
      const size_t larger = capacity + capacity / 2;
      std::unique_ptr<char[]> grown(new char[larger]);
      std::memcpy(grown.get(), answer.get(), used);
      answer = std::move(grown);
      capacity = larger;
    }
    const ssize_t got = read(pipeEnds[0], answer.get() + used, capacity - used);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    used += static_cast<size_t>(got);
    // An answer larger than the helper could hold is no answer.
    if (static_cast<long long>(used) > answerLimit) {
      tooLong = true;
      break;
    }
  }
  close(pipeEnds[0]);
  if (timedOut || tooLong) kill(child, SIGKILL);
  const int status = HelperStatus(child);

  bool parsed = false;
  if (!timedOut && !tooLong && DecodeForeignAnswer(answer.get(), used, &parsed, scene, reason)) {
    if (forGood) *forGood = !parsed && scene->refused;
    return parsed;
  }
  scene->meshes.clear();
  const bool outOfMemory = WIFEXITED(status) && WEXITSTATUS(status) == kHelperOutOfMemory;
  const bool pastLimit = WIFEXITED(status) && WEXITSTATUS(status) == kHelperAskedPastLimit;
  const bool killed = !timedOut && !tooLong && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  if (forGood) *forGood = timedOut || tooLong || outOfMemory || pastLimit || killed;
  if (timedOut)
    *reason = "The reader took longer than " + std::to_string(static_cast<long long>(timeLimit)) + " s and was stopped.";
  else if (tooLong)
    *reason = "The reader answered with more data than it may hold.";
  else if (pastLimit)
    *reason = "The reader needed more than the " + Megabytes(memoryLimit) + " it may use.";
  else if (outOfMemory)
    *reason = std::string(kReaderShortOfMemoryText) + ": its reader needed more than the " + Megabytes(memoryLimit) +
              " it may use. The file itself may be sound.";
  // A kill this program did not send: the system's, most often its out-of-memory killer's.
  else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
    *reason = std::string(kReaderShortOfMemoryText) +
              ": the system ended its reader while it read it (Killed). The file itself may be sound.";
  else if (WIFSIGNALED(status))
    *reason = std::string("The reader crashed on this file (") + strsignal(WTERMSIG(status)) + ").";
  else if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
    *reason = "The reader " + helper + " could not be started.";
  else
    *reason = "The reader stopped on this file (exit code " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ").";
  return false;
}
