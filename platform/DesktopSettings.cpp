#include "platform/DesktopSettings.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/ShellHelpers.h"

extern char** environ;

namespace {

std::string StorePath() { return gDataFolder + "desktop.ini"; }

const char* kSeparator = " : ";

}  // namespace

bool SetDesktopRegistryValue(const char* valueName, std::string data) {
  if (!valueName || !*valueName) return false;
  // A line break in a value would split it into a second, made-up entry.
  data.erase(std::remove_if(data.begin(), data.end(), [](char c) { return c == '\n' || c == '\r'; }), data.end());
  std::vector<std::string> lines;
  {
    std::ifstream in(StorePath());
    std::string line;
    const std::string key = std::string(valueName) + kSeparator;
    while (std::getline(in, line))
      if (line.rfind(key, 0) != 0) lines.push_back(line);
  }
  lines.push_back(std::string(valueName) + kSeparator + data);
  std::ofstream out(StorePath(), std::ios::trunc);
  for (const std::string& l : lines) out << l << '\n';
  out.flush();
  return static_cast<bool>(out);
}

std::string GetDesktopRegistryValue(const char* valueName) {
  std::ifstream in(StorePath());
  std::string line;
  const std::string key = std::string(valueName ? valueName : "") + kSeparator;
  std::string value;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) value = line.substr(key.size());
  return value;
}

std::vector<std::vector<std::string>> WallpaperCommands(const std::string& desktop, const std::string& uri,
                                                        const std::string& pictureOption) {
  std::string d = desktop;
  std::transform(d.begin(), d.end(), d.begin(), [](unsigned char c) { return std::toupper(c); });
  const bool gnome = d.find("GNOME") != std::string::npos || d.find("UNITY") != std::string::npos ||
                     d.find("BUDGIE") != std::string::npos;
  if (!gnome) return {};
  const std::string schema = "org.gnome.desktop.background";
  return {{"gsettings", "set", schema, "picture-uri", uri},
          {"gsettings", "set", schema, "picture-uri-dark", uri},
          {"gsettings", "set", schema, "picture-options", pictureOption}};
}

bool RunProgramAndWait(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return false;
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
