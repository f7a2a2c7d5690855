/*
 * Shared steps for the reader fuzz targets. InitializeFuzzing must run first: it installs
 * interface hooks that show nothing and answer no or cancel, sets the helper paths and limits, and
 * creates the private folder that later paths are built from. For each input, OpenSmallModel
 * installs a unit cube and WriteFuzzInput writes the bytes to "input.<extension>". OpenAndCheck
 * then snapshots the global model, opens the file through OpenModelFile, and aborts with a message
 * when an invariant fails.
 */
#include "fuzz/FuzzModelOpen.h"

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "formats/ImportHelper.h"
#include "imaging/PictureHelper.h"
#include "formats/LoadedModel.h"
#include "formats/ModelFiles.h"

namespace {

// Empty until InitializeFuzzing sets it, and fixed for the rest of the process.
std::string gFolder;
// Read by Answer on each prompt once AnswerPrompts has installed it.
std::string gPromptAnswer;

// The comparison is byte for byte, so -0.0 and 0.0 count as a change, and a NaN equals the same
// NaN bits.
struct Snapshot {
  std::vector<Float3> vertices;
  std::vector<Int3> triangles;
  bool operator==(const Snapshot& o) const {
    return vertices.size() == o.vertices.size() && triangles.size() == o.triangles.size() &&
           std::memcmp(vertices.data(), o.vertices.data(), sizeof(Float3) * vertices.size()) == 0 &&
           std::memcmp(triangles.data(), o.triangles.data(), sizeof(Int3) * triangles.size()) == 0;
  }
};

Snapshot TakeSnapshot() {
  Snapshot s;
  // A null array snapshots as empty whatever its count says.
  if (gVertices) s.vertices.assign(gVertices, gVertices + gVertexCount);
  if (gTriangles) s.triangles.assign(gTriangles, gTriangles + gTriangleCount);
  return s;
}

// Aborting is how an invariant failure reaches libFuzzer as a crash.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}

void Quiet(const std::string&, const std::string&, MessageIcon) {}
bool No(const std::string&, const std::string&, MessageIcon) { return false; }
bool Cancel(const std::string&, const std::string&, std::string*) { return false; }
bool Answer(const std::string&, const std::string&, std::string* answer) {
  *answer = gPromptAnswer;
  return true;
}

}  // namespace

void InitializeFuzzing() {
  UserInterfaceHooks hooks;
  hooks.showMessage = Quiet;
  hooks.askYesNo = No;
  hooks.askLine = Cancel;
  InstallUserInterface(hooks);
  gImportHelperPath = ORVANE_IMPORT_HELPER;
  gPictureHelperPath = ORVANE_PICTURE_HELPER;
  // The helper's own time limit answers before libFuzzer's -timeout=30 does: a helper
  // that runs too long is a failed read the harness checks, not a hang.
  gImportHelperLimits.seconds = 15.0;
  // Damaged OpenCTM files fill what the helper may have before they fail; a small room keeps
  // each such unit short.
  gImportHelperLimits.memoryBytes = 128LL << 20;
  // mkdtemp overwrites the XXXXXX in place, so this must be a writable array, not a pointer to a
  // literal.
  char pattern[] = "/tmp/orvane-fuzz-XXXXXX";
  const char* folder = mkdtemp(pattern);
  if (!folder) Fail("no temporary folder");
  gFolder = folder;
}

void AnswerPrompts(const char* answer) {
  gPromptAnswer = answer;
  UserInterfaceHooks hooks;
  hooks.showMessage = Quiet;
  hooks.askYesNo = No;
  hooks.askLine = Answer;
  InstallUserInterface(hooks);
}

// The path names a file that nothing here creates, so every try of the helper fails. It needs
// gFolder, so it must be called after InitializeFuzzing.
void LeaveOutImportHelper() { gImportHelperPath = gFolder + "/no-import-helper"; }

const std::string& FuzzFolder() { return gFolder; }

void OpenSmallModel() {
  LoadedModel cube;
  AllocateLoadedModel(&cube, 8, 12, false);
  // The three bits of i give x, y and z: i = 6 (binary 110) gives (0, 1, 1).
  for (int i = 0; i < 8; ++i)
    cube.vertices[i] = Float3{static_cast<float>(i & 1), static_cast<float>((i >> 1) & 1), static_cast<float>(i >> 2)};
  const int faces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                            {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
  for (int t = 0; t < 12; ++t) cube.triangles[t] = Int3{faces[t][0], faces[t][1], faces[t][2]};
  cube.vertexCount = 8;
  cube.triangleCount = 12;
  InstallLoadedModel(&cube);
}

std::string WriteFuzzInput(const uint8_t* data, size_t size, const std::string& extension) {
  // Each call reuses the same name for an extension, so each input overwrites the previous one.
  const std::string path = gFolder + "/input." + extension;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) Fail("cannot write the input");
  // An empty input skips the write and leaves an empty file.
  if (size && std::fwrite(data, 1, size, f) != size) Fail("cannot write the input");
  std::fclose(f);
  return path;
}

void OpenAndCheck(const std::string& path) {
  const Snapshot before = TakeSnapshot();
  const int opened = OpenModelFile(path.c_str(), true);
  if (!opened) {
    if (!(TakeSnapshot() == before)) Fail("a failed open changed the model");
    return;
  }
  if (gVertexCount < 0 || gTriangleCount < 0) Fail("negative counts");
  if (gVertexCount > 0 && !gVertices) Fail("vertices missing");
  if (gTriangleCount > 0 && !gTriangles) Fail("triangles missing");
  // Each index must lie in [0, gVertexCount).
  for (int t = 0; t < gTriangleCount; ++t) {
    const Int3& x = gTriangles[t];
    if (x.v0 < 0 || x.v1 < 0 || x.v2 < 0 || x.v0 >= gVertexCount || x.v1 >= gVertexCount || x.v2 >= gVertexCount)
      Fail("a triangle names a vertex the model does not have");
  }
}

void FuzzOneModelFile(const uint8_t* data, size_t size, const std::string& extension) {
  OpenSmallModel();
  OpenAndCheck(WriteFuzzInput(data, size, extension));
}

std::string PickExtension(const uint8_t** data, size_t* size, const char* extensions) {
  std::vector<std::string> list;
  std::istringstream words(extensions);
  for (std::string w; words >> w;) list.push_back(w);
  // An empty input consumes nothing and falls back to the first extension.
  if (*size == 0) return list[0];
  // With "wrl iv x3d", a first byte of 4 picks index 4 % 3 = 1, which is "iv".
  const std::string& chosen = list[**data % list.size()];
  ++*data;
  --*size;
  return chosen;
}
