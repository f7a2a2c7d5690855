/*
 * Finds the user's documents folder and this executable's folder, and hands a target to xdg-open.
 * GetDocumentsFolder tries $XDG_DOCUMENTS_DIR, then the XDG_DOCUMENTS_DIR line of user-dirs.dirs
 * under $XDG_CONFIG_HOME or ~/.config, then home + "/Documents". The home comes from $HOME or the
 * password database. OpenWithDesktop finds xdg-open through PATH, spawns it and waits for it to
 * end.
 */
#include "platform/Folders.h"

#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <vector>

extern char** environ;

namespace {

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "";
}

// At least one character is kept, so "/" stays "/" and "/home/u//" becomes "/home/u".
std::string StripTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// XDG_DOCUMENTS_DIR="$HOME/Documents" in ~/.config/user-dirs.dirs.
std::string UserDirsDocuments(const std::string& home) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string file = (config && *config ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
  std::ifstream in(file);
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    // Quotes are removed only when they enclose the whole value, so "\"$HOME/Docs\"" becomes
    // $HOME/Docs.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // Only a leading $HOME is expanded: with home /home/u, $HOME/Docs becomes /home/u/Docs.
    if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
    // A value that is not absolute after expansion is passed over, and the loop goes on to later
    // lines.
    if (!value.empty() && value[0] == '/') return value;
  }
  return "";
}

}  // namespace

std::string GetDocumentsFolder() {
  if (const char* dir = std::getenv("XDG_DOCUMENTS_DIR"); dir && *dir) return StripTrailingSlash(dir);
  const std::string home = HomeFolder();
  // Without a home there is no fallback, and the user-dirs file is not read either.
  if (home.empty()) return "";
  std::string documents = UserDirsDocuments(home);
  return StripTrailingSlash(documents.empty() ? home + "/Documents" : documents);
}

std::string GetExecutableFolder() {
  // The buffer is zeroed and one byte longer than readlink may fill; readlink adds no terminator,
  // so its count n gives the length.
  std::vector<char> buffer(PATH_MAX + 1, '\0');
  ssize_t n = readlink("/proc/self/exe", buffer.data(), PATH_MAX);
  if (n <= 0) return "./";
  std::string path(buffer.data(), static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  // The slash is kept: /opt/app/bin/tool gives /opt/app/bin/.
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

bool OpenWithDesktop(const std::string& target) {
  // The target is one argument of xdg-open; no shell ever sees it.
  char program[] = "xdg-open";
  std::vector<char> argument(target.begin(), target.end());
  argument.push_back('\0');
  char* argv[] = {program, argument.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
  // xdg-open hands over to the desktop and ends; reap it so no zombie is left.
  int status = 0;
  waitpid(pid, &status, 0);
  // True only for a normal exit with status 0; a signal or a nonzero exit gives false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
