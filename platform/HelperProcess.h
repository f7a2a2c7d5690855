// Starting a helper program (orvane-import-helper, orvane-picture-helper), in which a library that
// may crash, abort or run away reads a file, and waiting for its end.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The helper of this name in this program's folder.
std::string HelperBesideProgram(const char* name);

// Our environment with malloc's tunables appended to GLIBC_TUNABLES. Where asanOptions is given,
// our ASAN_OPTIONS are taken out into it (the caller adds the helper's own).
std::vector<std::string> EnvironmentWithMalloc(const char* mallocTunables, std::string* asanOptions = nullptr);

// Starts helper with arguments (the first the helper itself) and environment: input from
// /dev/null, output to outputFd (-1: /dev/null), errors to /dev/null where quiet, descriptor 3 extraFd where it is
// not -1, no other descriptor, every signal unblocked and at its default. 0, or the error number.
int StartHelper(const std::string& helper, const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment, int outputFd, int extraFd, bool quiet, pid_t* child);

// The helper's wait status once it has ended.
int HelperStatus(pid_t child);
