// orvane-import-helper <assimp|ctm|vtk|dicom> <file> <memory bytes> <seconds> [threshold]:
// parses the file (dicom: the series of its folder, contoured at threshold) with the third-party library under the given limits and writes the answer
// (formats/ForeignScene.h) to stdout. Whatever the library does to this process,
// the program that started it only sees a failed read.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "formats/ForeignScene.h"
#include "formats/helper/VtkParsers.h"

namespace {

// A sanitizer reserves terabytes of address space: RLIMIT_AS would stop it at once;
// the program hands it its allocator limits through ASAN_OPTIONS instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressLimitUsable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressLimitUsable = false;
#else
constexpr bool kAddressLimitUsable = true;
#endif
#else
constexpr bool kAddressLimitUsable = true;
#endif

constexpr int kOutOfMemory = 3;

void Limit(int resource, unsigned long long value) {
  rlimit r{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
  setrlimit(resource, &r);
}

}  // namespace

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
  if (memory > 0 && kAddressLimitUsable) Limit(RLIMIT_AS, memory);
  if (seconds > 0) Limit(RLIMIT_CPU, seconds);
  Limit(RLIMIT_CORE, 0);  // a crash here is expected now and then: no core files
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
    _exit(kOutOfMemory);
  } catch (const std::exception& e) {
    parsed = false;
    scene = ForeignScene();
    reason = std::string("the library failed: ") + e.what();
  }
  // _exit: nothing of the library runs after the answer is out.
  _exit(answerFd >= 0 && WriteForeignAnswer(answerFd, parsed, scene, reason) ? 0 : 1);
}
