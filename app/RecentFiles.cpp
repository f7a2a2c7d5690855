#include "app/RecentFiles.h"

#include <climits>
#include <fstream>

#include "app/MainMenu.h"
#include "app/SettingsFile.h"
#include "formats/RegularFile.h"
#include "formats/TextZeros.h"
#include "platform/FileDialog.h"
#include "platform/ShellHelpers.h"

std::string gRecentFiles[kRecentFileCount];
std::string gCurrentFilePath;

namespace {

const char* const kSampleModels[kRecentFileCount] = {
    "ScannedCup.ply", "lion.lwo",      "mech_0.xyz",    "bunny.iv",           "cow.dae",
    "apple_0.asc",    "3Dface_c.obj", "wheel.ctm",     "CylinderForCNC.3ds", "glass.off"};

}  // namespace

std::string DefaultRecentFile(int slot) { return gDataFolder + "Samples/models/" + kSampleModels[slot]; }

namespace {

enum class RecentLine { Path, Bad, End };

// One line of at most PATH_MAX - 1 characters; a longer one is skipped to its end
// without being held, and so are lines with control characters: both are damage. Where the
// file's zeros only end its text (zerosEnd), the first zero is the file's end.
RecentLine ReadRecentLine(std::istream& in, std::string* line, bool zerosEnd) {
  line->clear();
  bool bad = false, any = false;
  for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
    if (c == 0 && zerosEnd) {
      in.setstate(std::ios::eofbit);
      break;
    }
    any = true;
    if (c == '\n') break;
    if (line->size() >= PATH_MAX - 1 || (static_cast<unsigned char>(c) < 0x20 && c != '\r') || c == 0x7f) {
      bad = true;
      line->clear();
    }
    if (!bad) line->push_back(static_cast<char>(c));
  }
  if (!any) return RecentLine::End;
  if (!line->empty() && line->back() == '\r') line->pop_back();
  if (line->find('\r') != std::string::npos) bad = true;
  return bad ? RecentLine::Bad : RecentLine::Path;
}

}  // namespace

int LoadRecentFiles(const char* path) {
  for (int slot = 0; slot < kRecentFileCount; ++slot) gRecentFiles[slot] = DefaultRecentFile(slot);
  std::ifstream in(path && RegularFileProblem(path).empty() ? path : "", std::ios::binary);
  if (in) {
    // Zeros after the last line (a file padded to a block) lose nothing: the list ends as the text does.
    TextZeros zeros;
    const bool zerosEnd = FindTextZerosInFile(path, TextUnits::Bytes, &zeros) && zeros.found && ZerosLoseNothing(zeros);
    std::string line;
    for (int slot = 0; slot < kRecentFileCount; ++slot) {
      const RecentLine kind = ReadRecentLine(in, &line, zerosEnd);
      if (kind == RecentLine::End) {
        gRecentFiles[slot].clear();  // the end met with no character left
        break;
      }
      // A file whose recent files are missing starts with the settings: the samples stay.
      if (kind == RecentLine::Path && IsSettingsLine(line)) break;
      if (kind == RecentLine::Path) gRecentFiles[slot] = line;
    }
  }
  // A list saved while repeats were kept: each path once, where it was met first.
  int kept = 0;
  for (int slot = 0; slot < kRecentFileCount; ++slot) {
    bool repeat = false;
    for (int earlier = 0; earlier < kept && !gRecentFiles[slot].empty(); ++earlier)
      repeat = repeat || gRecentFiles[earlier] == gRecentFiles[slot];
    if (!repeat) gRecentFiles[kept++] = gRecentFiles[slot];
  }
  for (int slot = kept; slot < kRecentFileCount; ++slot) gRecentFiles[slot].clear();
  RefreshRecentFileMenuLabels();
  return 1;
}

void AddRecentFile(const char* path) {
  // The caller's text may be one of the recent-file strings themselves.
  const std::string copy = path ? path : "";
  gCurrentFilePath = copy;
  // A file in the list moves up to the top; a new one pushes the oldest out.
  int from = kRecentFileCount - 1;
  for (int slot = 0; slot < kRecentFileCount; ++slot)
    if (gRecentFiles[slot] == copy) {
      from = slot;
      break;
    }
  for (int slot = from; slot > 0; --slot) gRecentFiles[slot] = gRecentFiles[slot - 1];
  gRecentFiles[0] = copy;
  RefreshRecentFileMenuLabels();
  RememberFileFolder(copy);
}

std::string CurrentModelName() { return gCurrentFilePath.empty() ? std::string() : SplitPath(gCurrentFilePath).name; }
