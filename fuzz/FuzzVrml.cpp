// libFuzzer target: VRML 1.0, VRML97 (own scanners and the scene graph), Inventor and
// X3D files; the first byte picks the extension.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzModelOpen.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string extension = PickExtension(&data, &size, "wrl iv x3d");
  FuzzOneModelFile(data, size, extension);
  return 0;
}
