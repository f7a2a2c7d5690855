#include "view/GlContext.h"

#include <GL/glew.h>
#include <GL/glx.h>

namespace {
bool gLoaded = false;
}

bool EnsureGlExtensions() {
  if (gLoaded) return true;
  // glewInit needs a current context; without one it would read null strings.
  if (!glXGetCurrentContext()) return false;
  gLoaded = glewInit() == GLEW_OK;
  return gLoaded;
}

bool GlExtensionsLoaded() { return gLoaded; }

bool OpenGL2Supported() { return gLoaded && GLEW_VERSION_2_0; }
