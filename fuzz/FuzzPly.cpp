// libFuzzer target: PLY files (ASCII and binary), opened as the program opens them.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzModelOpen.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzOneModelFile(data, size, "ply");
  return 0;
}
