// libFuzzer target: 3DS files (lib3ds in the program; Assimp is left out, see LeaveOutImportHelper).
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzModelOpen.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeFuzzing();
  LeaveOutImportHelper();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzOneModelFile(data, size, "3ds");
  return 0;
}
