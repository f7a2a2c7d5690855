// orvane-import-helper <assimp|ctm|vtk|dicom> <file> <memory bytes> <seconds> [threshold]:
// parses the file (dicom: the series of its folder, contoured at threshold) with the third-party library under the given limits and writes the answer
// (formats/ForeignScene.h) to stdout. Whatever the library does to this process,
// the program that started it only sees a failed read.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <system_error>

#include "formats/ForeignScene.h"
#include "formats/helper/VtkParsers.h"
#include "platform/HelperLimits.h"

namespace {

// Set once an allocation has failed under the memory limit. A library that catches the failure and
// then stops on the file, or crashes on the null it was handed, ran short of memory: the file may
// be sound.
volatile std::sig_atomic_t gAllocationFailed = 0;
// The largest request that failed, and the limit it failed under.
volatile std::size_t gLargestFailedRequest = 0;
unsigned long long gMemoryLimit = 0;

[[noreturn]] void NoteFailedAllocation() {
  gAllocationFailed = 1;
  throw std::bad_alloc();
}

// Memory ran short, or one request alone asked for more than the whole limit.
[[noreturn]] void EndForMemory() {
  _exit(gMemoryLimit > 0 && gLargestFailedRequest > gMemoryLimit ? kHelperAskedPastLimit : kHelperOutOfMemory);
}

void EndAfterFailedAllocation(int signalNumber) {
  if (gAllocationFailed) EndForMemory();
  std::signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

// A thread the library could not start for want of room (std::thread's error, or its thread pool's
// "pthread_create has failed: Resource temporarily unavailable").
bool ThreadFoundNoRoom(const std::exception& failure) {
  if (const auto* system = dynamic_cast<const std::system_error*>(&failure))
    return system->code() == std::errc::resource_unavailable_try_again;
  const std::string what = failure.what();
  return what.find("pthread_create") != std::string::npos && what.find(std::strerror(EAGAIN)) != std::string::npos;
}

// The crash handler runs on a stack of its own: a crash may be the stack's.
void WatchCrashesAfterFailedAllocation() {
  static char alternateStack[1 << 16];
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_handler = EndAfterFailedAllocation;
  action.sa_flags = SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE}) sigaction(signalNumber, &action, nullptr);
}

}  // namespace

// Every allocation of the libraries (new[] and the nothrow forms come here) notes the size of one
// that fails.
void* operator new(std::size_t size) {
  if (void* p = std::malloc(size ? size : 1)) return p;
  if (size > gLargestFailedRequest) gLargestFailedRequest = size;
  NoteFailedAllocation();
}

int main(int argc, char** argv) {
  // A library writing past the file size limit gets EFBIG rather than the signal ending the read.
  signal(SIGXFSZ, SIG_IGN);
  ForeignFormat format;
  if (argc < 5 || argc > 6 || !ForeignFormatFromName(argv[1], &format)) {
    std::fprintf(stderr, "usage: orvane-import-helper <assimp|ctm|vtk|dicom> <file> <memory bytes> <seconds> [threshold]\n");
    return 2;
  }
  const unsigned long long memory = std::strtoull(argv[3], nullptr, 10);
  const unsigned long long seconds = std::strtoull(argv[4], nullptr, 10);
  LimitHelper(memory, seconds);
  gMemoryLimit = memory;
  std::set_new_handler(NoteFailedAllocation);
  WatchCrashesAfterFailedAllocation();
  // The answer gets its own descriptor; anything a library prints goes to stderr.
  const int answerFd = dup(1);
  dup2(2, 1);
  ForeignScene scene;
  std::string reason;
  bool parsed = false;
  try {
    const char* threshold = argc == 6 ? argv[5] : "128";
    parsed = format == ForeignFormat::Vtk     ? ParseVtkFile(argv[2], &scene, &reason)
             : format == ForeignFormat::Dicom ? ParseDicomSeries(argv[2], threshold, &scene, &reason)
                                              : ParseForeign(format, argv[2], &scene, &reason);
  } catch (const std::bad_alloc&) {
    EndForMemory();
  } catch (const std::exception& e) {
    // A thread whose stack finds no room under the limit is memory too.
    if (ThreadFoundNoRoom(e)) _exit(kHelperOutOfMemory);
    parsed = false;
    scene = ForeignScene();
    reason = std::string("the library failed: ") + e.what();
  }
  // A library that caught its failed allocation gives up on the file for want of memory.
  if (!parsed && gAllocationFailed) EndForMemory();
  // _exit: nothing of the library runs after the answer is out.
  _exit(answerFd >= 0 && WriteForeignAnswer(answerFd, parsed, scene, reason) ? 0 : 1);
}
