// The view's share of the program resets (ResetSystem and ClearModel), reached through
// the view hooks of the seam.
#include <GL/glew.h>

#include "view/GlContext.h"
#include "view/Lighting.h"
#include "view/ModelDrawing.h"
#include "app/seam/ViewHooks.h"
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

void ResetViewGlState(bool resetCamera) {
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
  PostViewRedisplay();
}

void ClearViewGlState() {
  if (MakeViewContextCurrent())
    DeleteTexture(&gModelTexture);
  else
    gModelTexture = 0;
  ResetLightsAndMaterial();
}
