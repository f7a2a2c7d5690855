/*
 * Connects the image tools to the OpenGL view and to the FLTK "2D" menu. InstallImageViewGui fills
 * an ImageViewHooks with this file's local functions and hands it to InstallImageViewHooks, so the
 * tools can ask for the texture limit and mesh step and swap the model's or background's texture
 * through these functions. Each operation callback ignores its arguments and passes a fixed
 * catalogue code, with the last opened file's path, to ApplyImageOperationToFile. Save, revert and
 * set-as-background act only when that path has a picture extension.
 */
#include "imaging/ImageCommands.h"

#include <GL/glew.h>

#include "app/RecentFiles.h"
#include "app/SettingsValues.h"
#include "formats/ExportDialog.h"
#include "imaging/ImageTools.h"
#include "imaging/ShortOfMemory.h"
#include "view/GlContext.h"
#include "view/ImageTextures.h"
#include "view/Lighting.h"
#include "view/ModelBuffers.h"
#include "view/TextureState.h"
#include "view/ViewFrame.h"
#include "view/ViewTextures.h"

namespace {

// Gives 0 before the GL extensions are loaded, so no GL call is made without a usable context.
int MaxTextureSize() {
  if (!GlExtensionsLoaded()) return 0;
  GLint size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  return size;
}

float MeshResolution() { return gImageToMeshResolution; }

// The old third-coordinate buffer is deleted and zeroed, where buffers are supported, before
// CreateTexCoord3Buffer builds one from the freshly computed box coordinates.
void GenerateTexCoords() {
  ComputeBoxTexCoords();
  if (gVboSupported && gModelBuffers.texCoords3) {
    glDeleteBuffers(1, &gModelBuffers.texCoords3);
    gModelBuffers.texCoords3 = 0;
  }
  CreateTexCoord3Buffer();
}

bool SetModelPicture(const cv::Mat& upsideDown, bool setModes) {
  // Made before the old one goes: with no room for it, a changed picture keeps the texture it had
  // (a new mesh, setModes, wears none).
  const unsigned texture = CreateTextureFromImage(upsideDown);
  // A changed picture (setModes false) with no room for its texture returns false and keeps the
  // old texture; a new mesh drops the old one even then.
  if (!texture && !setModes) return false;
  DeleteTexture(&gModelTexture);
  gModelTexture = texture;
  // Only a new mesh that got a texture switches from imported texture coordinates to flat-surface
  // texturing.
  if (gModelTexture && setModes) {
    gUseImportedTexCoords = 0;
    gFlatSurfaceTexturing = 1;
  }
  PostViewRedisplay();
  // True only when the model now wears a texture.
  return gModelTexture != 0;
}

void LightPictureMesh() {
  const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // All five lights are enabled whether or not GL is ready; their white diffuse colour is set only
  // once the extensions are loaded, in the view's context made current first.
  for (int k = 0; k < 5; ++k) gLightEnabled[k] = 1;
  MakeViewContextCurrent();
  if (GlExtensionsLoaded())
    for (int k = 0; k < 5; ++k) glLightfv(GL_LIGHT0 + k, GL_DIFFUSE, white);
  PostViewRedisplay();
}

void SetBackgroundPicture(const cv::Mat& upsideDown) {
  // Made before the old one goes: with no room for it, the background stays as it was.
  const unsigned texture = upsideDown.empty() ? 0 : CreateTextureFromImage(upsideDown);
  if (!upsideDown.empty() && !texture) {
    ReportShortOfMemory(kImageTextureMemory);
    return;
  }
  DeleteTexture(&gBackgroundTexture);
  gBackgroundTexture = texture;
  PostViewRedisplay();
  ShowBackgroundTick();
}

}  // namespace

// Each hook is a plain function of this file.
void InstallImageViewGui() {
  ImageViewHooks hooks;
  hooks.maxTextureSize = MaxTextureSize;
  hooks.meshResolution = MeshResolution;
  hooks.generateTexCoords = GenerateTexCoords;
  hooks.setModelPicture = SetModelPicture;
  hooks.setBackgroundPicture = SetBackgroundPicture;
  hooks.lightPictureMesh = LightPictureMesh;
  InstallImageViewHooks(hooks);
}

bool HasImageExtension() { return HasPictureExtension(gCurrentFilePath); }

// Codes follow the catalogue; 24, 25, 31, 32, 41 and 43 are bound to no callback here.
void ApplyImageOperation(int opCode) { ApplyImageOperationToFile(opCode, gCurrentFilePath); }

void ApplyImageGaussian(Fl_Widget*, void*) { ApplyImageOperation(0); }
void ApplyImageMedian(Fl_Widget*, void*) { ApplyImageOperation(1); }
void ApplyImageBlur(Fl_Widget*, void*) { ApplyImageOperation(2); }
void ApplyImageGradient(Fl_Widget*, void*) { ApplyImageOperation(3); }
void ApplyImageBlackHat(Fl_Widget*, void*) { ApplyImageOperation(4); }
void ApplyImageTopHat(Fl_Widget*, void*) { ApplyImageOperation(5); }
void ApplyImageErode(Fl_Widget*, void*) { ApplyImageOperation(6); }
void ApplyImageDilate(Fl_Widget*, void*) { ApplyImageOperation(7); }
void ApplyImageBasicErode(Fl_Widget*, void*) { ApplyImageOperation(8); }
void ApplyImageBasicDilate(Fl_Widget*, void*) { ApplyImageOperation(9); }
void ApplyImageOpen(Fl_Widget*, void*) { ApplyImageOperation(10); }
void ApplyImageClose(Fl_Widget*, void*) { ApplyImageOperation(11); }
void ApplyImageNegative(Fl_Widget*, void*) { ApplyImageOperation(12); }
void ApplyImageDotPatterns(Fl_Widget*, void*) { ApplyImageOperation(13); }
void ApplyImageBoundaryExtraction(Fl_Widget*, void*) { ApplyImageOperation(14); }
void ApplyImageSobel(Fl_Widget*, void*) { ApplyImageOperation(15); }
void ApplyImageLaplacian(Fl_Widget*, void*) { ApplyImageOperation(16); }
void ApplyImageCanny(Fl_Widget*, void*) { ApplyImageOperation(17); }
void ApplyImageAdaptiveThreshold(Fl_Widget*, void*) { ApplyImageOperation(18); }
void ApplyImageBorder(Fl_Widget*, void*) { ApplyImageOperation(19); }
void ApplyImageExtractContours(Fl_Widget*, void*) { ApplyImageOperation(20); }
void ApplyImageBilateral(Fl_Widget*, void*) { ApplyImageOperation(21); }
void ApplyImageContrast(Fl_Widget*, void*) { ApplyImageOperation(22); }
void ApplyImageBrightness(Fl_Widget*, void*) { ApplyImageOperation(23); }
void ApplyImageRGBToGray(Fl_Widget*, void*) { ApplyImageOperation(26); }
void ApplyImageEqualizeRGB(Fl_Widget*, void*) { ApplyImageOperation(27); }
void ApplyImageEqualizeGray(Fl_Widget*, void*) { ApplyImageOperation(28); }
void ApplyImageFlipHorizontal(Fl_Widget*, void*) { ApplyImageOperation(29); }
void ApplyImageFlipVertical(Fl_Widget*, void*) { ApplyImageOperation(30); }
void ApplyImageLightSharpness(Fl_Widget*, void*) { ApplyImageOperation(33); }
void ApplyImageResize(Fl_Widget*, void*) { ApplyImageOperation(34); }
void ApplyImageSplitRed(Fl_Widget*, void*) { ApplyImageOperation(35); }
void ApplyImageSplitGreen(Fl_Widget*, void*) { ApplyImageOperation(36); }
void ApplyImageSplitBlue(Fl_Widget*, void*) { ApplyImageOperation(37); }
void ApplyImageLightEmboss(Fl_Widget*, void*) { ApplyImageOperation(38); }
void ApplyImageHardEmboss(Fl_Widget*, void*) { ApplyImageOperation(39); }
void ApplyImageHardSharpness(Fl_Widget*, void*) { ApplyImageOperation(40); }
void ApplyImageGrayEmboss(Fl_Widget*, void*) { ApplyImageOperation(42); }
void ApplyImageAutoContrast(Fl_Widget*, void*) { ApplyImageOperation(44); }
void ApplyImageRotate(Fl_Widget*, void*) { ApplyImageOperation(45); }
void ApplyImagePlotRGB(Fl_Widget*, void*) { ApplyImageOperation(46); }

// The picture is saved to the path it was opened from.
void SaveImageWithAppliedFilter(Fl_Widget*, void*) {
  if (HasImageExtension()) SaveCurrentPicture(gCurrentFilePath);
}
void RevertToOriginalImage(Fl_Widget*, void*) {
  // Reverting goes ahead only when ChangedPictureMayBeDropped, given the command's title, returns
  // true.
  if (HasImageExtension() && ChangedPictureMayBeDropped("Revert to Original Image"))
    RevertToOriginalPicture(gCurrentFilePath);
}
void SetCurrentImageAsBackground(Fl_Widget*, void*) {
  if (HasImageExtension()) SetCurrentPictureAsBackground();
}
// No extension check: a background can be unloaded whatever file is open.
void UnloadBackgroundImage(Fl_Widget*, void*) { UnloadBackgroundPicture(); }
