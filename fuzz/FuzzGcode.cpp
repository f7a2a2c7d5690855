// libFuzzer target: G-code tool-path files as "Imp Gc" reads them. A refused file leaves the
// path in place; an accepted one holds only whole, finite records, as many as its array.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "cnc/CncState.h"
#include "cnc/GCodeFiles.h"
#include "fuzz/FuzzModelOpen.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A small path already in place.
  FreeToolPathArray();
  gToolPathPoints = NewModelArray<ToolPathPoint>(2);
  gToolPathCapacity = 2;
  gToolPathPointCount = 2;
  gToolPathPoints[1].cutter1X = 7.0f;
  ToolPathPoint* const before = gToolPathPoints;
  const std::string path = WriteFuzzInput(data, size, "txt");
  if (!ImportGCodeFile(path.c_str())) {
    if (gToolPathPoints != before || gToolPathPointCount != 2 || gToolPathPoints[1].cutter1X != 7.0f) std::abort();
    return 0;
  }
  if (!gToolPathPoints || gToolPathPointCount < 1 || gToolPathPointCount > kToolPathCapacity ||
      gToolPathPointCount != gToolPathCapacity)
    std::abort();
  for (int i = 0; i < gToolPathPointCount; ++i) {
    const float* f = &gToolPathPoints[i].cutter1X;
    for (int k = 0; k < 15; ++k)
      if (!std::isfinite(f[k])) std::abort();
  }
  return 0;
}
