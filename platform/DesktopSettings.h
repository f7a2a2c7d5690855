// The desktop values the program keeps for the wallpaper, in a small store of its own
// (gDataFolder + "desktop.ini", one "name : value" line each), and the desktops' own
// wallpaper setters.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Writes or replaces the value; false when the store cannot be written.
bool SetDesktopRegistryValue(const char* valueName, std::string data);
// The stored value, or empty when there is none.
std::string GetDesktopRegistryValue(const char* valueName);

struct ProgramRun {
  bool succeeded = false;  // started and ended with exit status 0
  std::string output;      // what it wrote to its standard output
};
// Runs a program by name with its arguments, without a shell, and waits for it (one that
// has not ended after a minute is killed and counts as failed).
ProgramRun RunProgram(const std::vector<std::string>& arguments);
bool RunProgramAndWait(const std::vector<std::string>& arguments);
// Every desktop setter runs through this (RunProgram; tests put a recorder here).
extern std::function<ProgramRun(const std::vector<std::string>&)> gProgramRunner;

// The placements of the wallpaper question: Yes, No and Cancel.
enum class WallpaperStyle { Centered, Stretched, Tiled };
enum class WallpaperOutcome { Set, Failed, Unsupported };

// Sets the picture at the absolute path as wallpaper through the setter of the desktop
// named in desktop ($XDG_CURRENT_DESKTOP, a colon-separated list; the first name we know
// wins). Unsupported when no name is known (nothing is run); Failed when the setter could
// not set the picture.
WallpaperOutcome SetDesktopWallpaper(const std::string& desktop, const std::string& path, WallpaperStyle style);

// A file URI for a local absolute path, with the bytes a URI cannot hold percent-encoded.
std::string FileUri(const std::string& path);
