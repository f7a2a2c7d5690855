#include "platform/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/seam/UserInterface.h"

namespace {

bool NameTaken(const std::string& path) {
  struct stat entry;
  return lstat(path.c_str(), &entry) == 0;  // a dangling link takes the name too
}

// The name after the last '/' (a '\' is an ordinary character of a Linux file name).
std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The new file's bytes on the disk before its name replaces the old one: a crash right after
// the rename then finds the whole new file, not an empty one.
bool SyncFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  return close(fd) == 0 && synced;
}

}  // namespace

bool ConfirmReplacing(const std::string& path) {
  if (!NameTaken(path)) return true;
  return AskYesNo("The file " + NameOf(path) + " already exists.\nDo you want to replace it?", "Warning");
}

bool ConfirmReplacingAll(const std::vector<std::string>& paths) {
  std::vector<std::string> taken;
  for (const std::string& path : paths)
    if (NameTaken(path)) taken.push_back(path);
  if (taken.size() <= 1) return taken.empty() || ConfirmReplacing(taken[0]);
  constexpr size_t kNamed = 5;
  std::string names;
  for (size_t i = 0; i < std::min(taken.size(), kNamed); ++i) names += (i ? ", " : "") + NameOf(taken[i]);
  if (taken.size() > kNamed) names += " and " + std::to_string(taken.size() - kNamed) + " more";
  return AskYesNo("The files " + names + " already exist.\nDo you want to replace them?", "Warning");
}

bool BeginAside(const std::string& chosen, AsideFile* aside) {
  *aside = AsideFile();
  std::string target = chosen;
  // A link stays a link: the file it names is replaced.
  struct stat entry;
  char resolved[PATH_MAX];
  if (lstat(chosen.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode) && realpath(chosen.c_str(), resolved))
    target = resolved;
  // A file the user may not write stays as it is, as it did when it was written in place.
  if (stat(target.c_str(), &entry) == 0 && access(target.c_str(), W_OK) != 0) return false;
  const std::string name = NameOf(target);
  if (name.empty()) return false;
  std::string folder = target.substr(0, target.size() - name.size()) + ".saving-XXXXXX";
  if (!mkdtemp(folder.data())) return false;
  aside->target = target;
  aside->folder = folder;
  aside->path = folder + "/" + name;
  return true;
}

bool FinishAside(AsideFile* aside, bool written) {
  if (aside->folder.empty()) return false;
  bool replaced = false;
  if (written) {
    struct stat old;
    if (stat(aside->target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
      chmod(aside->path.c_str(), old.st_mode & 07777);
    replaced = SyncFile(aside->path) && std::rename(aside->path.c_str(), aside->target.c_str()) == 0;
  }
  std::error_code ignored;
  std::filesystem::remove_all(aside->folder, ignored);
  *aside = AsideFile();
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
