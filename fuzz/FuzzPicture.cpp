// libFuzzer target: pictures opened as meshes (our decoders and OpenCV's); the first byte picks the
// extension. TIFF and JPEG 2000 are decoded in this process, where the sanitizers see the decoders.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzModelOpen.h"
#include "imaging/PictureHelper.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeFuzzing();
  gPicturesDecodedInProcess = true;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string extension = PickExtension(&data, &size, "png bmp pgm ppm tif jpg pbm ras jp2 sr");
  FuzzOneModelFile(data, size, extension);
  return 0;
}
