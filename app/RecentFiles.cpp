#include "app/RecentFiles.h"

#include <fstream>

#include "app/MainMenu.h"
#include "formats/RegularFile.h"
#include "platform/ShellHelpers.h"

std::string gRecentFiles[kRecentFileCount];
std::string gCurrentFilePath;

namespace {

const char* const kSampleModels[kRecentFileCount] = {
    "ScannedCup.ply", "lion.lwo",      "mech_0.xyz",    "bunny.iv",           "cow.dae",
    "apple_0.asc",    "3Dface_c.obj", "wheel.ctm",     "CylinderForCNC.3ds", "glass.off"};

}  // namespace

std::string DefaultRecentFile(int slot) { return gDataFolder + "Samples/models/" + kSampleModels[slot]; }

int LoadRecentFiles(const char* path) {
  for (int slot = 0; slot < kRecentFileCount; ++slot) gRecentFiles[slot] = DefaultRecentFile(slot);
  std::ifstream in(path && RegularFileProblem(path).empty() ? path : "");
  if (in) {
    std::string line;
    for (int slot = 0; slot < kRecentFileCount; ++slot) {
      if (!std::getline(in, line)) {
        gRecentFiles[slot].clear();  // the end met with no character left
        break;
      }
      if (!line.empty() && line.back() == '\r') line.pop_back();
      gRecentFiles[slot] = line;
    }
  }
  RefreshRecentFileMenuLabels();
  return 1;
}

void AddRecentFile(const char* path) {
  // The caller's text may be one of the recent-file strings themselves.
  const std::string copy = path ? path : "";
  gCurrentFilePath = copy;
  for (int slot = kRecentFileCount - 1; slot > 0; --slot) gRecentFiles[slot] = gRecentFiles[slot - 1];
  gRecentFiles[0] = copy;
  RefreshRecentFileMenuLabels();
}
