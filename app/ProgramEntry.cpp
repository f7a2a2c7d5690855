#include "app/ProgramEntry.h"

#include <FL/Fl.H>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/GuiUserInterface.h"
#include "app/SingleInstance.h"
#include "app/model/ParallelThreads.h"
#include "view/ObjectPalette.h"

char* gMainStackMark = nullptr;

namespace {

struct StackRun {
  int (*body)(int, char**);
  int argc;
  char** argv;
  int result;
};

void* RunStackBody(void* data) {
  auto* run = static_cast<StackRun*>(data);
  run->result = run->body(run->argc, run->argv);
  return nullptr;
}

}  // namespace

long CurrentStackCapacity() {
  pthread_attr_t attributes;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
  }
  if (getpid() == gettid()) {
    // The main thread grows up to its limit, whatever is mapped so far.
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) == 0)
      return limit.rlim_cur == RLIM_INFINITY ? kProgramStackBytes * 64 : static_cast<long>(limit.rlim_cur);
  }
  return static_cast<long>(size);
}

void EnsureProgramStack(char** argv) {
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) != 0) return;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= static_cast<rlim_t>(kProgramStackBytes)) return;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < static_cast<rlim_t>(kProgramStackBytes)) return;
  limit.rlim_cur = kProgramStackBytes;
  if (setrlimit(RLIMIT_STACK, &limit) != 0) return;
  // The main thread's stack is laid out at exec time: start again under the new limit.
  // Through the link's target, so ps and top show the program's name rather than "exe".
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length > 0) {
    path[length] = '\0';
    if (access(path, X_OK) == 0) execv(path, argv);
  }
  execv("/proc/self/exe", argv);
}

int RunOnProgramStack(int (*body)(int, char**), int argc, char** argv) {
  StackRun run{body, argc, argv, 1};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kProgramStackBytes);
  pthread_t thread;
  int created = pthread_create(&thread, &attributes, RunStackBody, &run);
  pthread_attr_destroy(&attributes);
  if (created != 0) return body(argc, argv);
  pthread_join(thread, nullptr);
  return run.result;
}

std::vector<std::string> FilesGiven(int argc, char** argv) {
  // The toolkit's own options ("-geometry 800x600", "-iconic", ...) come first; the files follow.
  int first = 1;
  Fl::args(argc, argv, first, ParseExtraArgument);
  if (first < argc && std::strcmp(argv[first], "--") == 0) ++first;
  std::vector<std::string> files;
  for (int i = first; i < argc; ++i)
    if (argv[i][0]) files.push_back(argv[i]);
  return files;
}

int ProgramMain(int argc, char** argv) {
  char mark = 0;
  gMainStackMark = &mark;
  const std::vector<std::string> files = FilesGiven(argc, argv);
  InstallGuiUserInterface();
  if (CreateInstancePipe()) {
    // Thread support before the first worker: it hands paths over through Fl::awake.
    Fl::lock();
    StartPipeServerThread();
  } else if (SendPathsToRunningInstance(files)) {
    std::exit(0);
  }
  gObjectPalette = CreateObjectPalette();
  StartParallelThreads();
  RunApplication(argc, argv, files);
  return 0;
}
