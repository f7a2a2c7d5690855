// libFuzzer target: the formats the program reads through Assimp (in the import helper); the first byte picks the extension.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzModelOpen.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string extension = PickExtension(
      &data, &size, "dae x ac raw nff smd ase 3d lwo ms3d md2 md3 mdl b3d irrmesh xgl ter 3ds fbx dxf cob mesh.xml");
  FuzzOneModelFile(data, size, extension);
  return 0;
}
