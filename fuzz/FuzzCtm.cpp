// libFuzzer target: OpenCTM files: OpenCTM runs in the import helper, the program must survive it.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzModelOpen.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzOneModelFile(data, size, "ctm");
  return 0;
}
