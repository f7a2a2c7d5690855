/*
 * Builds and starts a helper process and collects its exit status. HelperBesideProgram takes the
 * helper from the executable's folder. EnvironmentWithMalloc copies this process's environment
 * with malloc tunables merged in. StartHelper spawns the helper with a fixed descriptor layout and
 * reset signals, then HelperStatus waits on the returned pid until the child ends.
 */
#include "platform/HelperProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Folders.h"

extern char** environ;

std::string HelperBesideProgram(const char* name) { return GetExecutableFolder() + name; }

std::vector<std::string> EnvironmentWithMalloc(const char* mallocTunables, std::string* asanOptions) {
  std::vector<std::string> environment;
  std::string tunables = std::string("GLIBC_TUNABLES=") + mallocTunables;
  for (char** e = environ; e && *e; ++e) {
    // ASAN_OPTIONS is removed from the copy only when asanOptions is given; otherwise it passes
    // through unchanged.
    if (asanOptions && std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0)
      *asanOptions = *e + 13;
    else if (std::strncmp(*e, "GLIBC_TUNABLES=", 15) == 0)
      tunables = std::string(*e) + ":" + mallocTunables;
    else
      environment.push_back(*e);
  }
  // The tunables entry goes last. With GLIBC_TUNABLES=glibc.malloc.a=1 set and mallocTunables
  // glibc.malloc.b=2, it becomes GLIBC_TUNABLES=glibc.malloc.a=1:glibc.malloc.b=2.
  environment.push_back(tunables);
  return environment;
}

int StartHelper(const std::string& helper, const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment, int outputFd, int extraFd, bool quiet, pid_t* child) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input comes from /dev/null, so the helper never reads this program's input.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outputFd != -1)
    posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (extraFd != -1) posix_spawn_file_actions_adddup2(&actions, extraFd, 3);
  // File actions run in the order they were added, so the dup2s happen before every descriptor
  // from 3 upward (4 upward when extraFd became 3) is closed in the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, extraFd != -1 ? 4 : 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  // With an empty mask, no signal is blocked in the child, whatever the spawning thread blocks.
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigfillset(&signals);
  // Every signal goes back to its default action, including ignored ones, which exec would
  // otherwise keep.
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> argv, envp;
  // argv and envp point into the caller's strings, which stay alive through the spawn call.
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  // posix_spawn returns an error number rather than setting errno; 0 means the child exists and
  // *child holds its pid.
  const int spawned = posix_spawn(child, helper.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return spawned;
}

int HelperStatus(pid_t child) {
  int status = 0;
  // The wait is retried when a signal interrupts it.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}
