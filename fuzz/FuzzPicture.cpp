// libFuzzer target: pictures opened as meshes (OpenCV's decoders); the first byte picks the extension.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzModelOpen.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string extension = PickExtension(&data, &size, "png bmp pgm ppm tif jpg pbm ras jp2 sr");
  FuzzOneModelFile(data, size, extension);
  return 0;
}
