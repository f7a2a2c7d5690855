#include "app/SettingsFile.h"

#include <locale.h>
#include <sys/stat.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "app/MainWindow.h"
#include "app/RecentFiles.h"
#include "app/SettingsValues.h"
#include "app/seam/UserInterface.h"
#include "formats/RegularFile.h"
#include "formats/TextZeros.h"
#include "platform/FileReplacement.h"
#include "platform/ShellHelpers.h"

namespace {

struct FloatKey {
  const char* key;
  float* value;
  // What the options dialog lets a user set; a value outside is damage and keeps the default.
  float lowest, highest;
};

// The order of the file.
const FloatKey kFloatKeys[] = {
    {"vertex normal length", &gVertexNormalLength, 0.001f, 100000.0f},
    {"face normal length", &gFaceNormalLength, 0.001f, 100000.0f},
    {"dot size", &gDotSize, 0.001f, 100000.0f},
    {"point size", &gPointSize, 0.001f, 100000.0f},
    {"3d axis size", &gAxisSize, 0.0f, 1000000.0f},
    {"grid size", &gGridSize, 0.01f, 100000.0f},
    {"grid length", &gGridLength, 0.001f, 1000000.0f},
    {"animation speed", &gAnimationSpeed, 0.0f, 360.0f},
    {"zoom speed", &gZoomSpeed, 0.0f, 1.0f},
    {"spin speed", &gSpinSpeed, 0.0f, 1.0f},
    {"pan speed", &gPanSpeed, 0.0f, 1.0f},
    {"image to mesh resolution", &gImageToMeshResolution, 1.0f, 100000.0f},
};

struct ToggleKey {
  const char* key;
  int toggle;
};

const ToggleKey kToggleKeys[] = {
    {"is animate on", kToggleAnimate},   {"is edges on", kToggleEdges},
    {"is 3daxis on", kToggle3DAxis},     {"is smooth on", kToggleShading},
    {"is hiddenlines on", kToggleHiddenLines}, {"is grids on", kToggleGrids},
    {"is cube on", kToggleInfo},
};

// Numbers in settings.ini always use a dot, whatever locale a file dialog has set.
class CLocaleScope {
 public:
  CLocaleScope() : c_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0))) {
    if (c_) previous_ = uselocale(c_);
  }
  ~CLocaleScope() {
    if (c_) {
      uselocale(previous_);
      freelocale(c_);
    }
  }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t c_;
  locale_t previous_ = LC_GLOBAL_LOCALE;
};

// The text after "key : " when line starts with it, else null.
const char* ValueAfterKey(const char* line, const char* key) {
  size_t length = std::strlen(key);
  if (std::strncmp(line, key, length) != 0 || std::strncmp(line + length, " : ", 3) != 0) return nullptr;
  return line + length + 3;
}

bool ReadFloat(const char* text, float* value, float lowest = -FLT_MAX, float highest = FLT_MAX) {
  float v = 0.0f;
  if (std::sscanf(text, "%f", &v) != 1 || !std::isfinite(v) || v < lowest || v > highest) return false;
  *value = v;
  return true;
}

// A float truncated toward zero, as long as it fits an int.
bool ReadTruncatedInt(const char* text, int* value) {
  float v = 0.0f;
  if (!ReadFloat(text, &v) || std::fabs(v) >= 2.0e9f) return false;
  *value = static_cast<int>(v);
  return true;
}

void ApplySettingsLine(const char* line) {
  for (const FloatKey& entry : kFloatKeys) {
    if (const char* value = ValueAfterKey(line, entry.key)) {
      ReadFloat(value, entry.value, entry.lowest, entry.highest);
      return;
    }
  }
  struct ColorKey {
    const char* key;
    float* rgb;
  };
  const ColorKey colorKeys[] = {{"Background Color Top", gBackgroundColorTop},
                                {"Background Color Bottom", gBackgroundColorBottom}};
  for (const ColorKey& entry : colorKeys) {
    if (const char* value = ValueAfterKey(line, entry.key)) {
      float r, g, b;
      auto unit = [](float c) { return c >= 0.0f && c <= 1.0f; };  // false for NaN too
      if (std::sscanf(value, "%f %f %f", &r, &g, &b) == 3 && unit(r) && unit(g) && unit(b)) {
        entry.rgb[0] = r;
        entry.rgb[1] = g;
        entry.rgb[2] = b;
        if (entry.rgb == gBackgroundColorBottom) ApplyBackgroundColorToWidgets(r, g, b);
      }
      return;
    }
  }
  for (const ToggleKey& entry : kToggleKeys) {
    if (const char* value = ValueAfterKey(line, entry.key)) {
      int state = 0;
      if (ReadTruncatedInt(value, &state)) SetViewToggle(entry.toggle, state != 0);
      return;
    }
  }
  // Codes the menus cannot give are damage: the value read before stays.
  int code = 0;
  if (const char* value = ValueAfterKey(line, "Set Default StartUp Window Size")) {
    int w = 0, h = 0;
    if (ReadTruncatedInt(value, &code) &&
        (code == kDefaultStartupRule || code == kMaximumSizeCode || StartupSizeOfCode(code, &w, &h)))
      gStartupWindowSize = code;
    return;
  }
  if (const char* value = ValueAfterKey(line, "Set Default StartUp Window Theme")) {
    if (ReadTruncatedInt(value, &code) && code >= 0 && code <= 3) gTheme = code;
  }
}

bool FolderExists(const std::string& folder) {
  struct stat info {};
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool IsSettingsLine(const std::string& line) {
  for (const FloatKey& entry : kFloatKeys)
    if (ValueAfterKey(line.c_str(), entry.key)) return true;
  for (const ToggleKey& entry : kToggleKeys)
    if (ValueAfterKey(line.c_str(), entry.key)) return true;
  for (const char* key : {"Background Color Top", "Background Color Bottom", "Set Default StartUp Window Size",
                          "Set Default StartUp Window Theme"})
    if (ValueAfterKey(line.c_str(), key)) return true;
  return false;
}

bool LoadSettings(const char* path) {
  // A FIFO or device in the settings' place would block or never end the start.
  std::FILE* file = path && RegularFileProblem(path).empty() ? std::fopen(path, "r") : nullptr;
  if (!file) return false;
  CLocaleScope cLocale;
  // At most 254 characters at a time: a longer line is read as several.
  char line[255];
  while (std::fgets(line, sizeof line, file)) {
    line[std::strcspn(line, "\r\n")] = '\0';
    ApplySettingsLine(line);
  }
  std::fclose(file);
  return true;
}

std::string SettingsFileLoss(const char* path) {
  // Not a FIFO or a device, which LoadSettings does not read either.
  if (!path || !RegularFileProblem(path).empty()) return std::string();
  TextZeros zeros;
  if (!FindTextZerosInFile(path, TextUnits::Bytes, &zeros) || ZerosLoseNothing(zeros)) return std::string();
  // Where the last zero stands: a crash may have zeroed more than one block.
  unsigned long long last = zeros.at + zeros.count - 1;
  std::ifstream in(path, std::ios::binary);
  std::vector<char> piece(64 << 10);
  for (unsigned long long offset = 0; in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0;
       offset += static_cast<unsigned long long>(in.gcount())) {
    const size_t got = static_cast<size_t>(in.gcount());
    if (const void* zero = memrchr(piece.data(), 0, got))
      last = std::max(last, offset + static_cast<unsigned long long>(static_cast<const char*>(zero) - piece.data()));
  }
  const std::string where = "byte offset " + std::to_string(zeros.at) + " (line " + std::to_string(zeros.line) + ")";
  return "The settings file \"" + std::string(path) + "\" holds " +
         (last == zeros.at ? "a zero byte at " + where : "zeros from " + where + " to " + std::to_string(last)) +
         ", where part of it was lost (a crash or a copy that did not finish leaves zeros in place of what was "
         "written): the settings and recent files there were not read and take their defaults. The next save of the "
         "settings writes the file whole.";
}

std::string SettingsFileText() {
  CLocaleScope cLocale;
  std::string text;
  char number[64];
  auto format = [&number](float v) {
    std::snprintf(number, sizeof number, "%.5g", static_cast<double>(v));
    return std::string(number);
  };
  for (const std::string& recent : gRecentFiles) text += recent + "\n";
  for (const FloatKey& entry : kFloatKeys) text += std::string(entry.key) + " : " + format(*entry.value) + "\n";
  text += "Background Color Top : " + format(gBackgroundColorTop[0]) + " " + format(gBackgroundColorTop[1]) + " " +
          format(gBackgroundColorTop[2]) + "\n";
  text += "Background Color Bottom : " + format(gBackgroundColorBottom[0]) + " " + format(gBackgroundColorBottom[1]) +
          " " + format(gBackgroundColorBottom[2]) + "\n";
  for (const ToggleKey& entry : kToggleKeys)
    text += std::string(entry.key) + " : " + (GetViewToggle(entry.toggle) ? "1" : "0") + "\n";
  text += "Set Default StartUp Window Size : " + std::to_string(gStartupWindowSize) + "\n";
  text += "Set Default StartUp Window Theme : " + std::to_string(gTheme) + "\n";
  return text;
}

void SaveSettings(Fl_Widget*, void*) {
  const std::string path = gDataFolder + "settings.ini";
  if (!FolderExists(gDataFolder)) {
    ShowMessageBox("The settings were not saved: the data folder \"" + gDataFolder + "\" does not exist.",
                   "Warning", MessageIcon::Warning);
    return;
  }
  const std::string text = SettingsFileText();
  // As every file of the user's: written in a private folder beside the old file and renamed
  // over it, so a full disk or a crash halfway leaves the previous settings whole, no name
  // planted beside it is followed, a link stays a link and a file that may not be written is kept.
  const bool written = WriteReplacing(
      path, [&text](const char* aside) { return WriteFileBytes(aside, text.data(), text.size()); });
  if (!written)
    ShowMessageBox(WithWriteFailureReason("The settings could not be written to \"" + path + "\"."), "Warning",
                   MessageIcon::Warning);
}
