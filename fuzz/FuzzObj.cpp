// libFuzzer target: OBJ files (our reader; a material library hands over to Assimp in the helper).
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzModelOpen.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzOneModelFile(data, size, "obj");
  return 0;
}
