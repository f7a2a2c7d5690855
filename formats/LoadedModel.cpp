#include "formats/LoadedModel.h"

#include "app/lifecycle/Lifecycle.h"
#include "app/model/Normals.h"
#include "app/seam/UserInterface.h"
#include "formats/FiniteValues.h"
#include "formats/ImportedObjects.h"
#include "formats/TextIo.h"
#include "scan/ScanState.h"
#include "app/seam/ViewHooks.h"
#include "app/model/RenderFlags.h"

std::string gReaderFailureReason;

const char* const kFileDataMismatchText = "File data doesn't match or incompatible.";

void ReportFileDataMismatch() {
  // A library that failed earlier in this open (a row tries several readers) gave its reason.
  std::string text = kFileDataMismatchText;
  if (!gReaderFailureReason.empty()) text += "\n\n" + gReaderFailureReason;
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

void AllocateLoadedModel(LoadedModel* model, long long vertexCapacity, long long triangleCapacity, bool colors,
                         bool texCoords) {
  model->vertices.reset(NewModelArray<Float3>(vertexCapacity));
  ExitIfAllocFailed0(model->vertices.get());
  model->triangles.reset(NewModelArray<Int3>(triangleCapacity));
  ExitIfAllocFailed1(model->triangles.get());
  if (colors) {
    model->colors.reset(NewModelArray<ColorRGBA>(vertexCapacity));
    ExitIfAllocFailed2(model->colors.get());
  }
  if (texCoords) {
    model->texCoords.reset(NewModelArray<Float2>(vertexCapacity));
    ExitIfAllocFailed4(model->texCoords.get());
  }
}

void FinishNewModelGeometry() {
  UpdateModelBoundingBox();
  ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
  UpdateVertexNormals();
  RefreshView(ViewRefresh::ModelRebuilt);
}

void InstallLoadedModel(LoadedModel* model) {
  ResetSystem(true);
  gImportedObjectCount = 0;
  gVertexCount = model->vertexCount;
  gTriangleCount = model->triangleCount;
  gVertices = model->vertices.release();
  gTriangles = model->triangles.release();
  if (!gTriangles) {
    gTriangles = NewModelArray<Int3>(0);
    ExitIfAllocFailed1(gTriangles);
  }
  gFaceNormals = NewModelArray<Float3>(gTriangleCount);
  ExitIfAllocFailed0(gFaceNormals);
  gVertexNormals = NewModelArray<Float3>(gVertexCount);
  ExitIfAllocFailed0(gVertexNormals);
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
