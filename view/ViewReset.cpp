// The view's share of the program resets (ResetSystem and ClearModel).
#include <GL/glew.h>

#include "view/GlContext.h"
#include "view/Lighting.h"
#include "view/ModelDrawing.h"
#include "view/RenderFlags.h"
#include "view/Shaders.h"
#include "view/TextureState.h"
#include "view/ViewCallbacks.h"
#include "view/ViewCamera.h"
#include "view/ViewFrame.h"

namespace {

// Lights and material back to the start, in the view's own context.
void ResetLightsAndMaterial() {
  ResetLightSwitches();
  if (MakeViewContextCurrent()) ApplyMaterial(&kDefaultMaterial);
}

}  // namespace

void ResetViewState(bool resetCamera) {
  RenderFlags& f = gRenderFlags;
  f.drawModel = 0;
  f.transparentMode = 0;
  f.showOffsetSurface = 0;
  f.showBoundingBox = 0;
  f.showVertexNormals = 0;
  f.showFaceNormals = 0;
  f.showMeshEdges = 0;
  f.cullBackFaces = 0;
  f.showInfo = 0;
  f.showBorderEdges = 0;
  f.removingDuplicates = 0;
  f.flatShading = 1;
  gBorderEdgesReady = 0;
  ResetCamera(resetCamera);
  ResetLightsAndMaterial();
  // The program is deleted, not only dropped, so repeated resets leave nothing behind.
  const bool context = MakeViewContextCurrent();
  if (gShaderProgram && context) UnloadShaderProgram();
  gShaderProgram = 0;
  if (context) glUseProgram(0);
  if (context)
    DeleteTexture(&gModelTexture);
  else
    gModelTexture = 0;
  RequestViewRedraw();
}

void ClearViewState() {
  if (MakeViewContextCurrent())
    DeleteTexture(&gModelTexture);
  else
    gModelTexture = 0;
  gRenderFlags.transparentMode = 0;
  ResetLightsAndMaterial();
}
