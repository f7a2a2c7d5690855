#include "view/GlContext.h"

#include <GL/glew.h>
#include <GL/glx.h>
#include <FL/glut.H>

int gGlutWindowId = 0;
int gViewWidth = 1024;
int gViewHeight = 768;
int gPointDetail = 1;

namespace {
bool gLoaded = false;
}

void PostViewRedisplay() {
  if (gGlutWindowId) glutPostWindowRedisplay(gGlutWindowId);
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
