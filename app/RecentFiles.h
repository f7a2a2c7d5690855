// The ten recent files and the last opened file.
#pragma once

#include <string>

constexpr int kRecentFileCount = 10;
extern std::string gRecentFiles[kRecentFileCount];

// The ten recent files from the first ten lines of path (the sample models where the
// file has none); always 1.
int LoadRecentFiles(const char* path);
// Puts path at the top of the recent files: a path already listed moves up, a new one
// pushes the oldest out. Its folder is where the next file dialog opens.
void AddRecentFile(const char* path);
// The last opened file (set by AddRecentFile), reopened by Reload.
extern std::string gCurrentFilePath;
// Its name without folder and extension ("glass" for .../glass.off): what a save dialog proposes.
std::string CurrentModelName();
// The ten samples the recent files start with, in gDataFolder.
std::string DefaultRecentFile(int slot);
