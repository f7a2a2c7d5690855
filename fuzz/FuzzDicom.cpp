// libFuzzer target: a DICOM folder (VTK's DICOM reader and the threshold surface run in the
// import helper).
// The input is cut into slices at each "SLICE---" mark, one file per slice.
#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <vtkObject.h>

#include "fuzz/FuzzModelOpen.h"

namespace {

const char kMark[] = "SLICE---";
const size_t kMarkLength = sizeof kMark - 1;
const int kMostSlices = 8;

void RemoveOldSlices() {
  DIR* folder = opendir(FuzzFolder().c_str());
  if (!folder) return;
  while (dirent* entry = readdir(folder))
    if (std::strncmp(entry->d_name, "input", 5) == 0) unlink((FuzzFolder() + "/" + entry->d_name).c_str());
  closedir(folder);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeFuzzing();
  vtkObject::GlobalWarningDisplayOff();  // VTK's complaints about each bad input would drown the log
  AnswerPrompts("100");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RemoveOldSlices();
  OpenSmallModel();
  std::string first;
  size_t start = 0;
  for (int slice = 0; slice < kMostSlices && start <= size; ++slice) {
    const void* found = slice + 1 < kMostSlices ? memmem(data + start, size - start, kMark, kMarkLength) : nullptr;
    const size_t end = found ? static_cast<size_t>(static_cast<const uint8_t*>(found) - data) : size;
    const std::string path = WriteFuzzInput(data + start, end - start, std::to_string(slice) + ".dcm");
    if (slice == 0) first = path;
    if (!found) break;
    start = end + kMarkLength;
  }
  OpenAndCheck(first);
  return 0;
}
