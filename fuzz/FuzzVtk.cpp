// libFuzzer target: legacy VTK files (VTK's polydata reader runs in the import helper; the
// program's side is the answer's checks and the rebuild).
#include <cstddef>
#include <cstdint>

#include <vtkObject.h>

#include "fuzz/FuzzModelOpen.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeFuzzing();
  vtkObject::GlobalWarningDisplayOff();  // VTK's complaints about each bad input would drown the log
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzOneModelFile(data, size, "vtk");
  return 0;
}
