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
  // Only zeros where part of the file was lost keep the settings from being read.
  if (!LoadSettings(path.c_str()) && std::memchr(data, 0, size) == nullptr) std::abort();
  // What was read must write back out.
  if (SettingsFileText().empty()) std::abort();
  return 0;
}
