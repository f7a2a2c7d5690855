// Model files are read from regular files only: a FIFO blocks its reader in open
// for ever and a device such as /dev/zero never ends.
#pragma once

#include <string>

// Why path cannot be opened for reading (empty when it is a readable regular file,
// links followed). Never blocks: the file is opened without waiting for a writer.
std::string RegularFileProblem(const char* path);
// The same with the reason shown to the user as one error message; true when readable.
bool CheckRegularFile(const char* path);
