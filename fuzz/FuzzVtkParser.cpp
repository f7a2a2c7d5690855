// libFuzzer target: the helper's legacy VTK parser alone, in this process, run as the helper runs
// it. The helper stays uninstrumented, so the vtk target sees its reads and writes past a list only
// when they crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include <vtkLogger.h>

#include "formats/helper/VtkParsers.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // VTK's log of each bad input would drown the fuzzer's; its warnings still reach the parser.
  vtkLogger::SetStderrVerbosity(vtkLogger::VERBOSITY_OFF);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char path[] = "/tmp/fuzz-vtk-parser-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  ForeignScene scene;
  std::string reason;
  bool parsed = false;
  // What the helper catches: it ends on its memory limit, and refuses a file on another exception.
  try {
    parsed = written && ParseVtkFile(path, &scene, &reason);
  } catch (const std::bad_alloc&) {
  } catch (const std::exception&) {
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
