#include "view/ViewChanges.h"

#include <cstddef>
#include <cstring>

#include "app/SettingsValues.h"
#include "app/model/Geometry.h"
#include "app/model/Model.h"
#include "app/model/RenderFlags.h"
#include "app/seam/UserInterface.h"
#include "cnc/CncState.h"
#include "editing/CuttingPlanes.h"
#include "editing/DuplicateRemoval.h"
#include "editing/PickDelete.h"
#include "editing/TriangleRemoval.h"
#include "formats/ImportedObjects.h"
#include "rendering/SectionPlanes.h"
#include "scan/ScanState.h"
#include "view/GlContext.h"
#include "view/Lighting.h"
#include "view/ModelBuffers.h"
#include "view/Overlays.h"
#include "view/Shaders.h"
#include "view/TextureState.h"
#include "view/ViewCamera.h"

long long gViewFramesDrawn = 0;
long long gViewScenesDrawn = 0;
long long gModelArrayReads = 0;

namespace {

std::uint64_t gLastSceneSignature = 0;
std::uint64_t gLastModelSignature = 0;
float gLastInfoCubeAngle = 0.0f;

// FNV-1a over the bytes of what is shown.
class Signature {
 public:
  void Bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) hash_ = (hash_ ^ p[i]) * 1099511628211ULL;
  }
  template <class T>
  void Add(const T& value) {
    Bytes(&value, sizeof value);
  }
  void Text(const char* text) {
    Add(text != nullptr);
    if (text) Bytes(text, std::strlen(text));
  }
  // An array's address and count, and up to kSamples of its elements spread over it plus the
  // last: a command that moves, recolours or reorders the whole model shows up even when it
  // asked for no redraw. Elements in between are the business of the redraw requests.
  template <class T>
  void Samples(const T* array, long long count) {
    Add(array);
    Add(count);
    if (!array || count <= 0) return;
    constexpr long long kSamples = 256;
    const long long step = count > kSamples ? count / kSamples : 1;
    for (long long i = 0; i < count; i += step) Add(array[i]);
    Add(array[count - 1]);
  }
  std::uint64_t Value() const { return hash_; }

 private:
  std::uint64_t hash_ = 14695981039346656037ULL;
};

}  // namespace

std::uint64_t SceneSignature() {
  Signature s;
  s.Add(gViewCamera);
  s.Add(gRenderFlags);
  for (int i = 0; i < kViewToggleCount; ++i) s.Add(GetViewToggle(i));
  s.Add(gViewWidth);
  s.Add(gViewHeight);
  s.Add(gPointDetail);
  s.Add(gSelectionRectangle);

  s.Text(gStatusText);
  s.Text(BusyStatusText());
  s.Add(gAdjacencyBuildRunning);
  s.Add(gTriangleNeighboursStale);

  s.Add(gBackgroundColorTop);
  s.Add(gBackgroundColorBottom);
  s.Add(gPointSize);
  s.Add(gDotSize);
  s.Add(gAxisSize);
  s.Add(gGridSize);
  s.Add(gGridLength);
  s.Add(gVertexNormalLength);
  s.Add(gFaceNormalLength);

  s.Add(gLightEnabled);
  s.Add(gTwoSidedLighting);
  s.Add(gShaderProgram);
  s.Add(gModelTexture);
  s.Add(gBackgroundTexture);
  s.Add(gUseImportedTexCoords);
  s.Add(gFlatSurfaceTexturing);
  s.Add(gVboSupported);

  s.Add(gVertexCount);
  s.Add(gTriangleCount);
  s.Add(gBorderEdgeCount);
  s.Add(gColorsShown);
  s.Add(gBoundingBoxMin);
  s.Add(gBoundingBoxMax);
  s.Add(gOffsetSurfaceDistance);
  s.Add(gImportedObjectCount);
  s.Add(gPatchCount);
  s.Add(gTexCoords);
  s.Add(gGeneratedTexCoords);
  s.Add(gVertexNormalLines);
  s.Add(gFaceNormalLines);
  s.Add(gBorderEdgeLines);
  s.Add(gOffsetVertices);
  s.Add(gVertices);
  s.Add(gVertexColors);
  s.Add(gVertexNormals);
  s.Add(gTriangles);
  s.Add(gFaceNormals);

  s.Add(gPickVerticesOn);
  s.Add(gPickTrianglesOn);
  s.Add(gPickedVertices);
  s.Add(gPickedVertexCount);
  s.Add(gPickedTriangles);
  s.Add(gPickedTriangleCount);
  s.Add(gFilteredTriangleCount);
  s.Add(gRemovedTriangleCount);
  s.Add(gRemovedVertexCount);

  s.Add(gCuttingPlanesShown);
  s.Add(gCuttingPointPicked);
  s.Add(gCuttingPlanePoint);
  s.Add(gCuttingPlaneAngle);
  s.Add(gCuttingDepth);
  s.Add(gSectionPlanes);
  s.Add(gShowSectionPlanes);

  // All but its clock, which moves every step and is not drawn.
  const auto* cnc = reinterpret_cast<const unsigned char*>(&gCncState);
  s.Bytes(cnc, offsetof(CncSimulationState, previousClock));
  const std::size_t afterClock = offsetof(CncSimulationState, clockStarted) + sizeof gCncState.clockStarted;
  s.Bytes(cnc + afterClock, sizeof gCncState - afterClock);
  s.Add(gCncToolMode);
  s.Add(gToolPathPointCount);
  s.Add(gHorizontalBitMesh);
  s.Add(gVerticalEndMillMesh);

  s.Add(gScanState);
  s.Add(gPointCloudRendering);
  s.Add(gSurfaceScanning);
  return s.Value();
}

std::uint64_t ModelContentsSignature() {
  Signature s;
  // The contents are read only while the frame reads them too and no long command is at work:
  // a command in the middle of replacing the model may hold counts its arrays do not have yet.
  // A long command's end is seen through its busy flag and its buffer uploads.
  if (!gRenderFlags.drawModel || AnyBusyFlagSet()) return s.Value();
  ++gModelArrayReads;
  s.Samples(gVertices, gVertexCount);
  s.Samples(gVertexColors, gVertexCount);
  s.Samples(gVertexNormals, gVertexCount);
  s.Samples(gTriangles, gTriangleCount);
  s.Samples(gFaceNormals, gTriangleCount);
  return s.Value();
}

void NoteViewFrameDrawn() {
  gLastSceneSignature = SceneSignature();
  gLastModelSignature = ModelContentsSignature();
  gLastInfoCubeAngle = gInfoCubeAngle;
}

void NoteInfoCubeDrawn() {
  gLastSceneSignature = SceneSignature();
  gLastInfoCubeAngle = gInfoCubeAngle;
}

ViewChange ViewChangeSinceLastFrame(bool readModel) {
  if (SceneSignature() != gLastSceneSignature) return ViewChange::Scene;
  if (readModel && ModelContentsSignature() != gLastModelSignature) return ViewChange::Scene;
  return gInfoCubeAngle != gLastInfoCubeAngle ? ViewChange::InfoCube : ViewChange::Nothing;
}
