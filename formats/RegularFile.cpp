/*
 * Tells whether a path names a regular file that can be opened for reading, either as text for the
 * user or shown as an error box, with CheckRegularFile only wrapping RegularFileProblem.
 */
#include "formats/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/seam/UserInterface.h"

std::string RegularFileProblem(const char* path) {
  if (!path || !*path) return "No file was given.";
  // O_NONBLOCK: opening a FIFO must not wait for a writer; fstat then tells what it is.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  // ENOENT or ENOTDIR mean nothing is there, or a step of the path is no folder.
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) return std::string("The file does not exist:\n") + path;
  if (fd < 0) return std::string("The file cannot be opened:\n") + path + "\n(" + std::strerror(errno) + ")";
  struct stat info;
  const bool statted = fstat(fd, &info) == 0;
  // errno is kept before close, which may overwrite it.
  const int error = errno;
  close(fd);
  if (!statted) return std::string("The file cannot be read:\n") + path + "\n(" + std::strerror(error) + ")";
  // The open succeeds on folders, FIFOs and devices too, so the type is tested here.
  if (!S_ISREG(info.st_mode))
    return std::string("This is not a regular file (a folder, pipe or device) and cannot be opened:\n") + path;
  return {};
}

bool CheckRegularFile(const char* path) {
  const std::string problem = RegularFileProblem(path);
  if (problem.empty()) return true;
  ShowMessageBox(problem, "Error", MessageIcon::Error);
  return false;
}
