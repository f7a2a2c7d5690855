// libFuzzer target: LightWave LWO2 files read by our own reader (the Assimp try is left out).
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzModelOpen.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeFuzzing();
  LeaveOutImportHelper();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzOneModelFile(data, size, "lwo");
  return 0;
}
