#include "formats/LoadedModel.h"

#include "app/lifecycle/Lifecycle.h"
#include "app/model/Normals.h"
#include "app/seam/UserInterface.h"
#include "formats/FiniteValues.h"
#include "formats/ImportHelper.h"
#include "formats/ImportedObjects.h"
#include "formats/TextIo.h"
#include "scan/ScanState.h"
#include "app/seam/ViewHooks.h"
#include "app/model/RenderFlags.h"

std::string gReaderFailureReason;

const char* const kFileDataMismatchText = "File data doesn't match or incompatible.";

void ReportFileDataMismatch() {
  // A library that failed earlier in this open (a row tries several readers) gave its reason.
  // A reader that ran short of memory says so alone: the file is not to blame.
  std::string text = kFileDataMismatchText;
  if (IsReaderShortOfMemory(gReaderFailureReason)) text = gReaderFailureReason;
  else if (!gReaderFailureReason.empty()) text += "\n\n" + gReaderFailureReason;
  ShowMessageBox(text, "Error", MessageIcon::Error);
}

std::string WideTextRefusal(const char* path) {
  const char* encoding = WideTextEncoding(path);
  if (!encoding) return std::string();
  return std::string("The file cannot be used: it is ") + encoding +
         " text, which this reader does not read (it reads ASCII and UTF-8 text).";
}

std::string EmptyFileRefusal(const char* path) {
  return FileSizeOf(path) == 0 ? "The file cannot be used: it is empty." : std::string();
}

namespace {

template <class T>
void AllocateOrThrow(std::unique_ptr<T[]>* array, long long count, int number) {
  array->reset(NewModelArray<T>(count));
  if (!*array) ThrowAllocationFailure(number);
}

}  // namespace

void AllocateLoadedModel(LoadedModel* model, long long vertexCapacity, long long triangleCapacity, bool colors,
                         bool texCoords) {
  AllocateOrThrow(&model->vertices, vertexCapacity, 0);
  AllocateOrThrow(&model->triangles, triangleCapacity, 1);
  if (colors) AllocateOrThrow(&model->colors, vertexCapacity, 2);
  if (texCoords) AllocateOrThrow(&model->texCoords, vertexCapacity, 4);
}

void FinishNewModelGeometry() {
  UpdateModelBoundingBox();
  ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
  UpdateVertexNormals();
  RefreshView(ViewRefresh::ModelRebuilt);
}

void InstallLoadedModel(LoadedModel* model) {
  // The normals' room is made while the open model still stands: short of memory, the file is
  // refused and that model stays.
  if (!model->triangles) AllocateOrThrow(&model->triangles, 0, 1);
  std::unique_ptr<Float3[]> faceNormals, vertexNormals;
  AllocateOrThrow(&faceNormals, model->triangleCount, 0);
  AllocateOrThrow(&vertexNormals, model->vertexCount, 0);
  ResetSystem(true);
  gImportedObjectCount = 0;
  gVertexCount = model->vertexCount;
  gTriangleCount = model->triangleCount;
  gVertices = model->vertices.release();
  gTriangles = model->triangles.release();
  gFaceNormals = faceNormals.release();
  gVertexNormals = vertexNormals.release();
  gBaseVertexCount = gVertexCount;
  gBaseTriangleCount = gTriangleCount;
  gTexCoords = model->texCoords.release();
  FinishNewModelGeometry();
  if (model->colors) {
    gVertexColors = model->colors.release();
    EnableVertexColors(gVertexCount);
  }
  if (gTexCoords) RefreshView(ViewRefresh::TexCoords2Created);
  // Whole, with its buffers: shown from now on, as a mesh (a cloud before it switched the view to
  // points), also behind a box the reader or its command shows next.
  SetViewToggle(kTogglePoints, false);
  gRenderFlags.drawModel = 1;
}

void InstallLoadedPointCloud(LoadedModel* model) {
  ResetSystem(true);
  gImportedObjectCount = 0;
  gVertexCount = model->vertexCount;
  gTriangleCount = 0;
  gVertices = model->vertices.release();
  gVertexColors = model->colors.release();
  gBaseVertexCount = gVertexCount;
  gBaseTriangleCount = 0;
  UpdateModelBoundingBox();
  SetViewToggle(kToggleShading, false);
  SetViewToggle(kTogglePoints, true);
  RefreshView(ViewRefresh::ModelRebuilt);
  RefreshView(ViewRefresh::ColorsRebuilt, gVertexCount);
  gPointCloudRendering = 1;
  // No scan conversion may run on loaded points.
  gScanState.renderingOn = 0;
  gScanState.convertWithReference = 0;
  gScanState.convertWithoutReference = 0;
  gRenderFlags.drawModel = 1;
}
