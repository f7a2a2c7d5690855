// libFuzzer target: settings.ini as the program reads it at start.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/Settings.h"
#include "fuzz/FuzzModelOpen.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResetNumericSettings();
  const std::string path = WriteFuzzInput(data, size, "ini");
  if (!LoadSettings(path.c_str())) std::abort();
  // Only a file that holds zeros tells of a loss at start.
  if (!SettingsFileLoss(path.c_str()).empty() && std::memchr(data, 0, size) == nullptr) std::abort();
  // What was read must write back out.
  if (SettingsFileText().empty()) std::abort();
  return 0;
}
