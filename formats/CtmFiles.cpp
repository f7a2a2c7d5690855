// OpenCTM: compressed meshes read and written through Debian's OpenCTM library.
#include <openctm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>

#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "formats/FiniteValues.h"
#include "formats/ImportHelper.h"
#include "formats/LoadedModel.h"
#include "formats/Readers.h"
#include "formats/TextIo.h"
#include "formats/Writers.h"

namespace {

// Owns one OpenCTM context and frees it in the destructor on every return and exception path;
// ctmNewContext can yield null, which the destructor skips and WriteCTM checks.
struct CtmContext {
  CTMcontext context;
  explicit CtmContext(CTMenum mode) : context(ctmNewContext(mode)) {}
  ~CtmContext() {
    if (context) ctmFreeContext(context);
  }
};

// OpenCTM's write function: the count written (a short count leaves the file's error set).
CTMuint CTMCALL WriteCtmBytes(const void* bytes, CTMuint count, void* file) {
  return static_cast<CTMuint>(std::fwrite(bytes, 1, count, static_cast<std::FILE*>(file)));
}

}  // namespace

bool ImportCTMFile(const char* path) {
  ForeignScene scene;
  if (!ParseInHelper(ForeignFormat::Ctm, path, &scene, &gReaderFailureReason)) return false;
  // Only a scene of exactly one mesh is taken; any other count returns false without a message
  // here.
  if (scene.meshes.size() != 1) return false;
  ForeignMesh& mesh = scene.meshes[0];
  const int vertexCount = static_cast<int>(mesh.vertices.size());
  const int triangleCount = static_cast<int>(mesh.triangles.size());
  const Int3& first = mesh.triangles[0];
  // A single triangle whose three indices are all 0 is reported as the file's data not matching,
  // and the progress bar is ended before failing.
  if (triangleCount == 1 && first.v0 == 0 && first.v1 == 0 && first.v2 == 0) {
    ReportFileDataMismatch();
    EndProgressBar();
    return false;
  }
  LoadedModel model;
  AllocateLoadedModel(&model, vertexCount, triangleCount, false);
  std::copy(mesh.vertices.begin(), mesh.vertices.end(), model.vertices.get());
  std::copy(mesh.triangles.begin(), mesh.triangles.end(), model.triangles.get());
  // The counts are set after the copies, and the filled model is then handed to
  // InstallLoadedModel.
  model.vertexCount = vertexCount;
  model.triangleCount = triangleCount;
  InstallLoadedModel(&model);
  return true;
}

bool WriteCTM(const char* path) {
  // Nothing is written without vertices and at least one triangle.
  if (!gVertices || !gTriangles || gTriangleCount <= 0) return false;
  // Non-finite coordinates are refused before the user is asked anything.
  if (RefuseNonFiniteValues(NonFiniteValues(gVertices, gVertexCount))) return false;
  try {
    CtmContext ctm(CTM_EXPORT);
    if (!ctm.context) return false;
    // Yes selects MG1, which is lossless; No selects MG2 with a fixed vertex precision of 0.0001,
    // the value the question names.
    if (AskYesNo("Do you want to export lossless format? In case of NO, the absolute precision will be 0.0001",
                 "Warning")) {
      ctmCompressionMethod(ctm.context, CTM_METHOD_MG1);
    } else {
      ctmCompressionMethod(ctm.context, CTM_METHOD_MG2);
      ctmVertexPrecision(ctm.context, 0.0001f);
    }
    // The 3LL keeps the size product in long long for large counts; a null array is reported as
    // lack of memory.
    std::unique_ptr<CTMfloat[]> positions(NewModelArray<CTMfloat>(3LL * gVertexCount));
    std::unique_ptr<CTMuint[]> indices(NewModelArray<CTMuint>(3LL * gTriangleCount));
    if (!positions || !indices) {
      ShowMessageBox("Your computer RAM memory is not enough to process this operation.", "Error", MessageIcon::Error);
      return false;
    }
    // Positions are flattened as x, y, z per vertex and indices as v0, v1, v2 per triangle, the
    // layout ctmDefineMesh reads.
    for (int i = 0; i < gVertexCount; ++i) {
      positions[3 * i] = gVertices[i].x;
      positions[3 * i + 1] = gVertices[i].y;
      positions[3 * i + 2] = gVertices[i].z;
    }
    for (int i = 0; i < gTriangleCount; ++i) {
      indices[3 * i] = static_cast<CTMuint>(gTriangles[i].v0);
      indices[3 * i + 1] = static_cast<CTMuint>(gTriangles[i].v1);
      indices[3 * i + 2] = static_cast<CTMuint>(gTriangles[i].v2);
    }
    ctmDefineMesh(ctm.context, positions.get(), static_cast<CTMuint>(gVertexCount), indices.get(),
                  static_cast<CTMuint>(gTriangleCount), nullptr);
    // A mesh the library rejects stops the write before the file is opened, so no file is created.
    if (ctmGetError(ctm.context) != CTM_NONE) return false;
    // The library's own file writer ignores failed writes: every write is checked here.
    std::FILE* file = OpenForWriting(path, "wb");
    if (!file) return false;
    ctmSaveCustom(ctm.context, WriteCtmBytes, file);
    // Encoding is checked separately so that FinishWriting still runs and closes the file when
    // encoding failed.
    const bool encoded = ctmGetError(ctm.context) == CTM_NONE;
    return FinishWriting(file) && encoded;
  } catch (const std::exception& e) {
    // An exception is printed to standard output and the export fails.
    std::printf("%s\n", e.what());
    return false;
  }
}

// The name the export table uses for the OpenCTM row.
bool ExportCtm(const char* path) { return WriteCTM(path); }
