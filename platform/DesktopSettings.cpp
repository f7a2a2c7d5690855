#include "platform/DesktopSettings.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/FileReplacement.h"
#include "platform/ShellHelpers.h"

extern char** environ;

std::function<ProgramRun(const std::vector<std::string>&)> gProgramRunner = RunProgram;

namespace {

std::string StorePath() { return gDataFolder + "desktop.ini"; }

const char* kSeparator = " : ";

// The store's lines (none when there is no store); false when something is there that is not a
// file that can be read. Opened without waiting: a FIFO in its place would hold the program.
bool ReadStoreLines(std::vector<std::string>* lines) {
  lines->clear();
  const int fd = open(StorePath().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == ENOENT;
  struct stat entry;
  bool whole = fstat(fd, &entry) == 0 && S_ISREG(entry.st_mode);
  std::string text;
  char buffer[4096];
  while (whole) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      whole = n == 0;
      break;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines->push_back(line);
  return whole;
}

}  // namespace

bool SetDesktopRegistryValue(const char* valueName, std::string data) {
  if (!valueName || !*valueName) return false;
  // A line break in a value would split it into a second, made-up entry.
  data.erase(std::remove_if(data.begin(), data.end(), [](char c) { return c == '\n' || c == '\r'; }), data.end());
  std::vector<std::string> lines;
  // A store that cannot be read is kept with its other values (a FIFO or folder is refused there).
  const bool read = ReadStoreLines(&lines);
  const std::string key = std::string(valueName) + kSeparator;
  std::string text;
  for (const std::string& l : lines)
    if (l.rfind(key, 0) != 0) text += l + '\n';
  text += key + data + '\n';
  if (!read)
    return WriteReplacing(StorePath(), [](const char*) {
      NoteWriteRefusal("The file " + StorePath() + " cannot be read, and its other values would be lost.");
      return false;
    });
  // Written aside: a full disk leaves the values that were there.
  return WriteReplacing(StorePath(), [&](const char* aside) { return WriteFileBytes(aside, text.data(), text.size()); });
}

std::string GetDesktopRegistryValue(const char* valueName) {
  std::vector<std::string> lines;
  ReadStoreLines(&lines);
  const std::string key = std::string(valueName ? valueName : "") + kSeparator;
  std::string value;
  for (const std::string& line : lines)
    if (line.rfind(key, 0) == 0) value = line.substr(key.size());
  return value;
}

ProgramRun RunProgram(const std::vector<std::string>& arguments) {
  ProgramRun run;
  if (arguments.empty()) return run;
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipeEnds[2];
  // Close-on-exec: only the program's standard output (a dup2 copy) stays open in it.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (spawned != 0) {
    close(pipeEnds[0]);
    return run;
  }
  // A setter that hangs (a desktop service that never answers) must not hang the program.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  const auto timeLeft = [&] {
    return static_cast<int>(
        std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                   deadline - std::chrono::steady_clock::now())
                                   .count()));
  };
  char buffer[4096];
  bool exited = false, reaped = false, ended = false;
  int status = 0;
  while ((!exited || !ended) && timeLeft() > 0) {
    if (!ended) {
      pollfd p{pipeEnds[0], POLLIN, 0};
      const int ready = poll(&p, 1, std::min(timeLeft(), 50));
      if (ready > 0) {
        const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
        if (n > 0 && run.output.size() < (1u << 20)) run.output.append(buffer, static_cast<size_t>(n));
        if (n == 0 || (n < 0 && errno != EINTR)) ended = true;
      } else if ((ready < 0 && errno != EINTR) || (ready == 0 && exited)) {
        // Once the program is gone, whatever it left holding the pipe is not waited for.
        ended = true;
      }
    } else {
      poll(nullptr, 0, 20);
    }
    if (!exited) {
      const pid_t done = waitpid(pid, &status, WNOHANG);
      exited = done != 0;
      reaped = done == pid;
    }
  }
  close(pipeEnds[0]);
  if (!exited) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return run;
  }
  run.succeeded = reaped && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

bool RunProgramAndWait(const std::vector<std::string>& arguments) { return RunProgram(arguments).succeeded; }

std::string FileUri(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

namespace {

using Argv = std::vector<std::string>;

enum class Desktop { Unknown, Gnome, Mate, Cinnamon, Xfce, Kde, Lxqt, Lxde };

// $XDG_CURRENT_DESKTOP lists names from the most to the least specific ("ubuntu:GNOME").
Desktop DesktopFromNames(const std::string& names) {
  std::stringstream list(names);
  std::string name;
  while (std::getline(list, name, ':')) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    if (name == "GNOME" || name == "UNITY" || name == "BUDGIE") return Desktop::Gnome;
    if (name == "MATE") return Desktop::Mate;
    if (name == "X-CINNAMON" || name == "CINNAMON") return Desktop::Cinnamon;
    if (name == "XFCE") return Desktop::Xfce;
    if (name == "KDE") return Desktop::Kde;
    if (name == "LXQT") return Desktop::Lxqt;
    if (name == "LXDE") return Desktop::Lxde;
  }
  return Desktop::Unknown;
}

bool Run(const Argv& argv) { return gProgramRunner(argv).succeeded; }

// The picture-options value of the GNOME-family schemas (GNOME, MATE, Cinnamon).
const char* GsettingsPictureOption(WallpaperStyle style) {
  switch (style) {
    case WallpaperStyle::Centered: return "centered";
    case WallpaperStyle::Stretched: return "stretched";
    case WallpaperStyle::Tiled: return "wallpaper";
  }
  return "centered";
}

// pcmanfm's and pcmanfm-qt's --wallpaper-mode.
const char* PcmanfmMode(WallpaperStyle style) {
  switch (style) {
    case WallpaperStyle::Centered: return "center";
    case WallpaperStyle::Stretched: return "stretch";
    case WallpaperStyle::Tiled: return "tile";
  }
  return "center";
}

// xfdesktop's image-style: 1 centred, 2 tiled, 3 stretched.
const char* XfceImageStyle(WallpaperStyle style) {
  switch (style) {
    case WallpaperStyle::Centered: return "1";
    case WallpaperStyle::Stretched: return "3";
    case WallpaperStyle::Tiled: return "2";
  }
  return "1";
}

// xfdesktop keeps one picture per monitor and workspace: every .../last-image it lists is set.
bool SetXfceWallpaper(const std::string& path, WallpaperStyle style) {
  const std::string query = "xfconf-query", channel = "xfce4-desktop";
  const ProgramRun listed = gProgramRunner({query, "-c", channel, "-l"});
  if (!listed.succeeded) return false;
  std::vector<std::string> properties;
  std::stringstream lines(listed.output);
  std::string line;
  while (std::getline(lines, line)) {
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    properties.push_back(line);
  }
  const std::string suffix = "/last-image";
  bool any = false, all = true;
  for (const std::string& property : properties) {
    if (property.rfind("/backdrop/", 0) != 0 || property.size() <= suffix.size() ||
        property.compare(property.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    any = true;
    all = Run({query, "-c", channel, "-p", property, "-s", path}) && all;
    const std::string styleProperty = property.substr(0, property.size() - suffix.size()) + "/image-style";
    const bool listedStyle = std::find(properties.begin(), properties.end(), styleProperty) != properties.end();
    if (listedStyle)
      Run({query, "-c", channel, "-p", styleProperty, "-s", XfceImageStyle(style)});
    else
      Run({query, "-c", channel, "-p", styleProperty, "-n", "-t", "int", "-s", XfceImageStyle(style)});
  }
  return any && all;
}

}  // namespace

// Each setter gets the path (or its URI) as one argument of its own; the placement is
// asked for after the picture, and a desktop that refuses only the placement still shows it.
WallpaperOutcome SetDesktopWallpaper(const std::string& desktop, const std::string& path, WallpaperStyle style) {
  bool set = false;
  switch (DesktopFromNames(desktop)) {
    case Desktop::Unknown:
      return WallpaperOutcome::Unsupported;
    case Desktop::Gnome: {
      const std::string schema = "org.gnome.desktop.background";
      const std::string uri = FileUri(path);
      set = Run({"gsettings", "set", schema, "picture-uri", uri});
      Run({"gsettings", "set", schema, "picture-uri-dark", uri});  // GNOME 42 on; older ones lack the key
      Run({"gsettings", "set", schema, "picture-options", GsettingsPictureOption(style)});
      break;
    }
    case Desktop::Mate: {
      const std::string schema = "org.mate.background";
      set = Run({"gsettings", "set", schema, "picture-filename", path});
      Run({"gsettings", "set", schema, "picture-options", GsettingsPictureOption(style)});
      break;
    }
    case Desktop::Cinnamon: {
      const std::string schema = "org.cinnamon.desktop.background";
      set = Run({"gsettings", "set", schema, "picture-uri", FileUri(path)});
      Run({"gsettings", "set", schema, "picture-options", GsettingsPictureOption(style)});
      break;
    }
    case Desktop::Xfce:
      set = SetXfceWallpaper(path, style);
      break;
    case Desktop::Kde:
      // Plasma's setter has no placement option before 6; it keeps the user's.
      set = Run({"plasma-apply-wallpaperimage", path});
      break;
    case Desktop::Lxqt:
      set = Run({"pcmanfm-qt", "--set-wallpaper", path, "--wallpaper-mode", PcmanfmMode(style)});
      break;
    case Desktop::Lxde:
      set = Run({"pcmanfm", "--set-wallpaper", path, "--wallpaper-mode", PcmanfmMode(style)});
      break;
  }
  return set ? WallpaperOutcome::Set : WallpaperOutcome::Failed;
}
