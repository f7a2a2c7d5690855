#include "platform/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/seam/UserInterface.h"

namespace {

// The first error and refusal a writer noted since BeginAside, and the reason made of them.
thread_local int tNotedError = 0;
thread_local std::string tNotedRefusal;
thread_local std::string tFailureReason;

bool NameTaken(const std::string& path) {
  struct stat entry;
  return lstat(path.c_str(), &entry) == 0;  // a dangling link takes the name too
}

// The name after the last '/' (a '\' is an ordinary character of a Linux file name).
std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder part with its '/' ("" for a bare name).
std::string FolderPartOf(const std::string& path) { return path.substr(0, path.size() - NameOf(path).size()); }

// The folder as the user would name it.
std::string FolderNamed(const std::string& path) {
  const std::string folder = FolderPartOf(path);
  if (folder.empty()) return ".";
  return folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
}

// Why path cannot take a new file of its own (empty when it can): a folder or a device stays.
std::string NotAFileReason(const std::string& path) {
  struct stat entry;
  if (stat(path.c_str(), &entry) != 0 || S_ISREG(entry.st_mode)) return std::string();
  if (S_ISDIR(entry.st_mode)) return path + " is a folder.";
  return path + " is not a regular file (a device, pipe or socket).";
}

// The file a link at path names, followed through further links, whether or not it exists
// yet; path itself when it is no link; empty for a loop of links.
std::string FileNamedBy(const std::string& path) {
  struct stat entry;
  if (lstat(path.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return path;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved)) return resolved;
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    if (lstat(current.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return current;
    char named[PATH_MAX];
    const ssize_t n = readlink(current.c_str(), named, sizeof named);
    if (n < 0 || n >= static_cast<ssize_t>(sizeof named)) return std::string();
    const std::string next(named, static_cast<size_t>(n));
    current = next[0] == '/' ? next : FolderPartOf(current) + next;
  }
  return std::string();
}

// The new file's bytes on the disk before its name replaces the old one: a crash right after
// the rename then finds the whole new file, not an empty one.
bool SyncFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  const int error = errno;
  const bool closed = close(fd) == 0;
  if (!synced) errno = error;
  return closed && synced;
}

}  // namespace

bool ConfirmReplacing(const std::string& path) { return ConfirmReplacingAll({path}); }

bool ConfirmReplacingAll(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    const std::string refusal = NotAFileReason(path);
    if (refusal.empty()) continue;
    ShowMessageBox("File is not saved.\n\n" + refusal, "Error", MessageIcon::Error);
    return false;
  }
  std::vector<std::string> taken;
  for (const std::string& path : paths)
    if (NameTaken(path)) taken.push_back(path);
  if (taken.empty()) return true;
  if (taken.size() == 1)
    return AskYesNo("The file " + NameOf(taken[0]) + " already exists.\nDo you want to replace it?", "Warning");
  constexpr size_t kNamed = 5;
  std::string names;
  for (size_t i = 0; i < std::min(taken.size(), kNamed); ++i) names += (i ? ", " : "") + NameOf(taken[i]);
  if (taken.size() > kNamed) names += " and " + std::to_string(taken.size() - kNamed) + " more";
  return AskYesNo("The files " + names + " already exist.\nDo you want to replace them?", "Warning");
}

bool BeginAside(const std::string& chosen, AsideFile* aside) {
  *aside = AsideFile();
  tNotedError = 0;
  tNotedRefusal.clear();
  tFailureReason.clear();
  // A link stays a link: the file it names is written, also when it does not exist yet.
  const std::string target = FileNamedBy(chosen);
  if (target.empty()) {
    tFailureReason = WriteErrorReason(ELOOP);
    return false;
  }
  tFailureReason = NotAFileReason(target);
  if (!tFailureReason.empty()) return false;
  // A file the user may not write stays as it is, as it did when it was written in place.
  struct stat entry;
  if (stat(target.c_str(), &entry) == 0 && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    tFailureReason = "Permission denied: the file " + target + " may not be written.";
    return false;
  }
  const std::string name = NameOf(target);
  if (name.empty()) {
    tFailureReason = "No file name was given.";
    return false;
  }
  std::string folder = FolderPartOf(target) + ".saving-XXXXXX";
  if (!mkdtemp(folder.data())) {
    const int error = errno;
    const std::string named = FolderNamed(target);
    if (error == ENOENT || error == ENOTDIR)
      tFailureReason = "The folder " + named + " does not exist.";
    else if (error == EACCES || error == EPERM)
      // The old file may be writable, but its replacement is made beside it.
      tFailureReason = "The folder " + named +
                       " cannot be written: the new file is made there, beside the old one, before it takes its place.";
    else
      tFailureReason = WriteErrorReason(error);
    return false;
  }
  aside->target = target;
  aside->folder = folder;
  aside->path = folder + "/" + name;
  return true;
}

bool FinishAside(AsideFile* aside, bool written) {
  if (aside->folder.empty()) return false;
  bool replaced = false;
  int error = 0;
  if (written) {
    struct stat old;
    if (stat(aside->target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
      chmod(aside->path.c_str(), old.st_mode & 07777);
    if (!SyncFile(aside->path))
      error = errno == ENOENT ? 0 : errno;  // no file at all: the writer's own fault, said by it
    else if (std::rename(aside->path.c_str(), aside->target.c_str()) != 0)
      error = errno;
    else
      replaced = true;
  } else {
    error = tNotedError;
  }
  std::error_code ignored;
  std::filesystem::remove_all(aside->folder, ignored);
  *aside = AsideFile();
  tFailureReason = error ? WriteErrorReason(error) : written ? std::string() : tNotedRefusal;
  tNotedError = 0;
  tNotedRefusal.clear();
  return replaced;
}

bool WriteReplacing(const std::string& path, const std::function<bool(const char* asidePath)>& write) {
  AsideFile aside;
  if (!BeginAside(path, &aside)) return false;
  bool written = false;
  try {
    written = write(aside.path.c_str());
  } catch (...) {
    FinishAside(&aside, false);
    throw;
  }
  return FinishAside(&aside, written);
}

std::string WriteErrorReason(int error) {
  if (!error) return std::string();
  switch (error) {
    case ENOSPC: return "There is no space left on the disk.";
    case EDQUOT: return "The disk quota is used up.";
    case EFBIG: return "The file would be larger than the file size limit this program runs under.";
    case EROFS: return "The disk is read-only.";
    case EACCES:
    case EPERM: return "Permission denied.";
    default: break;
  }
  std::string text = std::strerror(error);
  return text + ".";
}

void NoteWriteError(int error) {
  if (!tNotedError) tNotedError = error ? error : EIO;
}

void NoteWriteRefusal(const std::string& reason) {
  if (tNotedRefusal.empty()) tNotedRefusal = reason;
}

const std::string& WriteFailureReason() { return tFailureReason; }

std::string WithWriteFailureReason(const std::string& text) {
  return tFailureReason.empty() ? text : text + "\n\n" + tFailureReason;
}

std::string SetNotSavedText(const std::vector<std::string>& set, const std::vector<std::string>& notSaved) {
  if (set.size() == 1 && notSaved.size() == 1) return "File is not saved: " + notSaved[0];
  // The folder once when the set shares one.
  const std::string folder = notSaved.empty() ? std::string() : FolderPartOf(notSaved[0]);
  const bool oneFolder = std::all_of(notSaved.begin(), notSaved.end(),
                                     [&](const std::string& path) { return FolderPartOf(path) == folder; });
  constexpr size_t kNamed = 10;
  std::string names;
  for (size_t i = 0; i < std::min(notSaved.size(), kNamed); ++i)
    names += (i ? ", " : "") + (oneFolder ? NameOf(notSaved[i]) : notSaved[i]);
  if (notSaved.size() > kNamed) names += " and " + std::to_string(notSaved.size() - kNamed) + " more";
  std::string text = std::to_string(set.size() - std::min(set.size(), notSaved.size())) + " of the " +
                     std::to_string(set.size()) + " files are saved; not saved: " + names;
  if (oneFolder && !folder.empty()) text += " (in " + FolderNamed(notSaved[0]) + ")";
  return text + ".";
}

int WriteAll(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

bool WriteFileBytes(const char* path, const void* data, size_t size) {
  const int fd = path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666) : -1;
  if (fd < 0) {
    NoteWriteError(path ? errno : EINVAL);
    return false;
  }
  int error = WriteAll(fd, data, size);
  if (close(fd) != 0 && !error) error = errno;
  if (error) NoteWriteError(error);
  return !error;
}
