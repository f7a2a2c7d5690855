// The desktop values the program keeps for the wallpaper, in a small store of its own
// (gDataFolder + "desktop.ini", one "name : value" line each), and the desktop's tool.
#pragma once

#include <string>
#include <vector>

// Writes or replaces the value; false when the store cannot be written.
bool SetDesktopRegistryValue(const char* valueName, std::string data);
// The stored value, or empty when there is none.
std::string GetDesktopRegistryValue(const char* valueName);

// The argument lists that set a picture as wallpaper on this desktop (run without a
// shell, one after the other); empty when the desktop has no tool we know.
// desktop is $XDG_CURRENT_DESKTOP; pictureOption the gsettings picture-options value.
std::vector<std::vector<std::string>> WallpaperCommands(const std::string& desktop, const std::string& uri,
                                                        const std::string& pictureOption);
// Runs a program by name with its arguments (no shell) and waits; true on exit status 0.
bool RunProgramAndWait(const std::vector<std::string>& arguments);
