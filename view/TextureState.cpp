/*
 * Holds the view's texture ids and modes; DeleteTexture zeroes the id even when GL is not called.
 */
#include "view/TextureState.h"

#include <GL/glew.h>

#include "view/GlContext.h"

unsigned gModelTexture = 0;
unsigned gBackgroundTexture = 0;
int gUseImportedTexCoords = 0;
int gFlatSurfaceTexturing = 0;

void DeleteTexture(unsigned* id) {
  if (*id != 0 && GlExtensionsLoaded()) glDeleteTextures(1, id);
  *id = 0;
}
