// libFuzzer target: the helper's legacy VTK parser alone, in this process. The helper stays
// uninstrumented, so the vtk target sees its reads and writes past a list only when they crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <new>
#include <string>

#include <vtkObject.h>

#include "formats/helper/VtkParsers.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vtkObject::GlobalWarningDisplayOff();  // VTK's complaints about each bad input would drown the log
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // VTK sizes a string or variant array by lengths in the file, past any memory: the helper ends on
  // its memory limit and says so, and such an input would only stop the fuzzer on VTK's allocation.
  std::string words(reinterpret_cast<const char*>(data), size);
  std::transform(words.begin(), words.end(), words.begin(), [](unsigned char c) { return std::tolower(c); });
  if (words.find("string") != std::string::npos || words.find("variant") != std::string::npos) return 0;
  char path[] = "/tmp/fuzz-vtk-parser-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  ForeignScene scene;
  std::string reason;
  bool parsed = false;
  try {
    parsed = written && ParseVtkFile(path, &scene, &reason);
  } catch (const std::bad_alloc&) {
    // VTK sized an array by the file past any memory: the helper ends on its limit and says so.
  }
  unlink(path);
  if (!parsed) return 0;
  // One mesh whose cells name only its points.
  if (scene.meshes.size() != 1) std::abort();
  const ForeignMesh& mesh = scene.meshes[0];
  const long long points = static_cast<long long>(mesh.vertices.size());
  for (size_t at = 0; at < mesh.polygons.size();) {
    const int corners = mesh.polygons[at++];
    if (corners < 0 || static_cast<size_t>(corners) > mesh.polygons.size() - at) std::abort();
    for (int k = 0; k < corners; ++k, ++at)
      if (mesh.polygons[at] < 0 || mesh.polygons[at] >= points) std::abort();
  }
  return 0;
}
