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
// What the pending redisplay was asked for: a full frame, once asked, stays asked until drawn.
bool gFullRedisplayPending = false;
bool gInfoCubeRedisplayPending = false;
}

void PostViewRedisplay() {
  gFullRedisplayPending = true;
  gInfoCubeRedisplayPending = false;
  if (gGlutWindowId) glutPostWindowRedisplay(gGlutWindowId);
}

void PostInfoCubeRedisplay() {
  if (!gGlutWindowId) return;
  if (!gFullRedisplayPending) gInfoCubeRedisplayPending = true;
  glutPostWindowRedisplay(gGlutWindowId);
}

bool TakeInfoCubeRedisplay() {
  const bool only = gInfoCubeRedisplayPending && !gFullRedisplayPending;
  gInfoCubeRedisplayPending = false;
  gFullRedisplayPending = false;
  return only;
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
