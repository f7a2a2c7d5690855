/*
 * Keeps the 3D view's camera and turns it into GL matrices: TakeFramingCentre chooses the point
 * the model is centred on, ComputeProjection derives perspective or ortho bounds from the eye
 * distance and the model's extent, and ApplyProjection loads them with the look-at inside the
 * projection, leaving the model-view to the model transform. Mouse handlers change rotation, zoom
 * and pan in gViewCamera and post a redraw; Alt or Shift+Alt left drags draw the selection
 * rectangle instead. Presets, resets and reloads rewrite parts of the same camera, and picking
 * reads the depth under the cursor to recover a model point.
 */
#include "view/ViewCamera.h"

#include "editing/CuttingPlanes.h"

#include <GL/glew.h>
#include <GL/glu.h>
#include <FL/Fl.H>
#include <FL/glut.H>

#include <algorithm>
#include <cmath>

#include "app/SettingsValues.h"
#include "app/seam/UserInterface.h"
#include "view/TextureState.h"
#include "view/ViewCallbacks.h"
#include "view/ViewFrame.h"

// The framing field moves from Due or KeptInBox to Taken when TakeFramingCentre runs, and back
// through FrameModelAtNextFrame and ResetCamera.
ViewCamera gViewCamera;
SelectionRectangle gSelectionRectangle;
Matrix4 gSceneModelView;
Matrix4 gSceneProjection;
// Filled from glGetIntegerv by ApplyProjection and ApplyProjectiveTextureProjection.
int gSceneViewport[4] = {0, 0, 0, 0};

namespace {

// Which drag is active, set on a button press and cleared on its release, and the last pointer
// position each drag measures its step from.
struct MouseState {
  int rotating = 0, zooming = 0, panning = 0;
  int lastX = 0, lastY = 0;
  int cursorX = 0, cursorY = 0;
};
MouseState gMouse;

// The projective-texture matrices, kept for the texturing tools.
Matrix4 gCameraProjection, gCameraView, gProjectorProjection, gProjectorView;

// glut_window is null until the view window exists; the cursor is then left alone.
void SetViewCursor(Fl_Cursor cursor) {
  if (glut_window) glut_window->cursor(cursor);
}

}  // namespace

// The scale for zoom steps, pan steps and the near plane: a 10 by 20 by 30 box gives 60.
float ModelExtent() { return gBoundingBoxSize.x + gBoundingBoxSize.y + gBoundingBoxSize.z; }

// ---- framing -----------------------------------------------------------------------

namespace {

// Inclusive on every face; a NaN coordinate on either side makes it false.
bool BoxHolds(const Float3& boxMin, const Float3& boxMax, const Float3& p) {
  return boxMin.x <= p.x && p.x <= boxMax.x && boxMin.y <= p.y && p.y <= boxMax.y && boxMin.z <= p.z &&
         p.z <= boxMax.z;
}

// The origin for a box that is not finite.
Float3 FramingCentreOfBox(const Float3& boxMin, const Float3& boxMax) {
  // A box around the origin keeps the origin as centre, so a model built about it is not shifted;
  // otherwise min x 2 and max x 8 give 5, and an infinite or NaN bound falls back to the origin.
  if (BoxHolds(boxMin, boxMax, Float3{})) return Float3{};
  // In double: the mean of two large floats of one sign does not overflow.
  const Float3 centre{static_cast<float>((double{boxMin.x} + boxMax.x) / 2.0),
                      static_cast<float>((double{boxMin.y} + boxMax.y) / 2.0),
                      static_cast<float>((double{boxMin.z} + boxMax.z) / 2.0)};
  if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(centre.z)) return Float3{};
  return centre;
}

}  // namespace

const Float3& TakeFramingCentre() {
  ViewCamera& c = gViewCamera;
  // Taken returns the stored centre untouched, as does a model without vertices; Due always
  // reframes, and any other state reframes only when the old centre lies outside the new box. Both
  // paths end in Taken.
  if (c.framing == Framing::Taken || !gVertices || gVertexCount <= 0) return c.centre;
  // A model made from the current one (decimated, rebuilt, a scan made a mesh) stays where it was in the view
  // while the centre is still within it; another one in its place is framed.
  if (c.framing == Framing::Due || !BoxHolds(gBoundingBoxMin, gBoundingBoxMax, c.centre))
    c.centre = FramingCentreOfBox(gBoundingBoxMin, gBoundingBoxMax);
  c.framing = Framing::Taken;
  return c.centre;
}

// The next TakeFramingCentre recentres on the model's box even when the old centre lies inside it.
void FrameModelAtNextFrame() { gViewCamera.framing = Framing::Due; }

// Taken, so no model is reframed until something sets another framing state.
void FrameOrigin() {
  gViewCamera.centre = Float3{};
  gViewCamera.framing = Framing::Taken;
}

// The eye stops at 0.1 from the centre, or nearer for a model so small that 0.1 would leave it a dot:
// such a model is framed as a large one is.
double NearestEyeDistance(double extent) { return extent > 0.0 ? std::min(0.1, extent / 20.0) : 0.1; }

// Keeps the offset above -extent: with extent 60, -70 becomes 0.1 - 60 = -59.9; with extent 1, -2
// becomes 0.05 - 1 = -0.95.
float ClampZoomOffset(float zoomOffset, float extent) {
  if (zoomOffset <= -extent) return static_cast<float>(NearestEyeDistance(extent)) - extent;
  return zoomOffset;
}

// ---- projection ------------------------------------------------------------------

ProjectionSetup ComputeProjection(double distance, double extent, int width, int height, bool parallel) {
  ProjectionSetup p;
  // A zero distance is taken as 250; width and height below 1 become 1 so the aspect never divides
  // by zero.
  if (distance == 0.0) distance = 250.0;
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  p.parallel = parallel;
  if (parallel) {
    // The far plane grows in three steps with the model: below 1000 it is 10,000, above 200,000 it
    // is 10,000,000, otherwise 1,000,000.
    if (extent < 1000.0)
      p.zFar = 10000.0;
    else if (extent > 200000.0)
      p.zFar = 10000000.0;
    else
      p.zFar = 1000000.0;
    distance = std::max(distance, NearestEyeDistance(extent));
    // The ortho box scales with the eye distance, 0.001 units per pixel per unit of distance: an
    // 800 by 600 view at distance 250 spans -100 to 100 by -75 to 75.
    p.left = -0.5 * width * 0.001 * distance;
    p.right = -p.left;
    p.bottom = -0.5 * height * 0.001 * distance;
    p.top = -p.bottom;
    // A negative near plane keeps geometry up to a twentieth of the extent behind the eye inside
    // the ortho volume.
    p.zNear = -extent / 20.0;
  } else {
    p.aspect = static_cast<double>(width) / height;
    // The near plane is a twentieth of the extent, 3 for extent 60; fovY keeps the value
    // ProjectionSetup starts with.
    p.zNear = extent / 20.0;
    p.zFar = 10000000.0;
    distance = std::max(distance, NearestEyeDistance(extent));
  }
  p.eyeDistance = distance;
  return p;
}

void ApplyProjection(double eyeX, double eyeY, double distance) {
  // The viewport is read back into gSceneViewport so later unprojection uses exactly what GL
  // holds.
  glViewport(0, 0, gViewWidth, gViewHeight);
  glGetIntegerv(GL_VIEWPORT, gSceneViewport);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const ProjectionSetup p =
      ComputeProjection(distance, ModelExtent(), gViewWidth, gViewHeight, gViewCamera.parallel != 0);
  if (p.parallel)
    glOrtho(p.left, p.right, p.bottom, p.top, p.zNear, p.zFar);
  else
    gluPerspective(p.fovY, p.aspect, p.zNear, p.zFar);
  // Captured before gluLookAt, so gSceneProjection holds the lens alone.
  glGetFloatv(GL_PROJECTION_MATRIX, gSceneProjection.m);
  // The look-at lives in the projection, so the model-view holds only the model transform.
  gluLookAt(eyeX, eyeY, p.eyeDistance, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
  glMatrixMode(GL_MODELVIEW);
  // The model-view starts from identity, ready for the model transform.
  glLoadIdentity();
}

void ApplyProjectiveTextureProjection(double projectorX, double projectorY, double projectorZ, double eyeX,
                                      double eyeY, double eyeZ) {
  // The same zero guard as ComputeProjection.
  const int w = gViewWidth > 0 ? gViewWidth : 1;
  const int h = gViewHeight > 0 ? gViewHeight : 1;
  const double aspect = static_cast<double>(w) / h;
  glMatrixMode(GL_MODELVIEW);
  // The model-view stack serves as scratch for GLU to build four matrices; the push and pop leave
  // its depth as it was.
  glPushMatrix();
  glLoadIdentity();
  gluPerspective(45.0, aspect, 0.1, 10000.0);
  glGetFloatv(GL_MODELVIEW_MATRIX, gCameraProjection.m);
  glLoadIdentity();
  gluLookAt(eyeX, eyeY, eyeZ, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
  glGetFloatv(GL_MODELVIEW_MATRIX, gCameraView.m);
  glLoadIdentity();
  gluPerspective(45.0, aspect, 0.1, 10000.0);
  glGetFloatv(GL_MODELVIEW_MATRIX, gProjectorProjection.m);
  glLoadIdentity();
  gluLookAt(projectorX, projectorY, projectorZ, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
  glGetFloatv(GL_MODELVIEW_MATRIX, gProjectorView.m);
  glPopMatrix();

  // The camera pair then becomes the actual projection and model-view, and gSceneProjection
  // follows it.
  glViewport(0, 0, w, h);
  glGetIntegerv(GL_VIEWPORT, gSceneViewport);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(gCameraProjection.m);
  gSceneProjection = gCameraProjection;
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(gCameraView.m);

  // Built once: a scale and shift by 0.5 that maps the projector's -1 to 1 clip range onto texture
  // coordinates 0 to 1.
  static Matrix4 bias;
  static bool biasBuilt = false;
  if (!biasBuilt) {
    const float b[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1.0f};
    bias = Matrix4::FromArray(b);
    biasBuilt = true;
  }
  // Projector view, then projector lens, then bias, so a vertex ends in the projector's texture
  // space.
  const Matrix4 texture = bias.Multiply(gProjectorProjection).Multiply(gProjectorView);
  const GLenum coords[4] = {GL_S, GL_T, GL_R, GL_Q};
  const GLenum generators[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
  // Each row becomes the eye plane of one coordinate; GL transforms eye planes by the inverse of
  // the model-view current at this call, which is why the camera view was loaded just above.
  for (int i = 0; i < 4; ++i) {
    const Vector4 row = texture.GetRow(i);
    const float plane[4] = {row.x, row.y, row.z, row.w};
    glTexGeni(coords[i], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    glTexGenfv(coords[i], GL_EYE_PLANE, plane);
    glEnable(generators[i]);
  }
  // The model texture is the one projected; id 0 binds the default texture.
  glBindTexture(GL_TEXTURE_2D, gModelTexture);
}

// ---- presets -----------------------------------------------------------------------

void ApplyViewPreset() {
  const ViewCamera& c = gViewCamera;
  // Each set flag replaces the model-view with its own rotation, so with several set the last one
  // here wins; with none set the model-view is left as it was.
  if (c.presetTop) {
    glLoadIdentity();
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
  }
  if (c.presetBottom) {
    glLoadIdentity();
    glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
  }
  if (c.presetLeft) {
    glLoadIdentity();
    glRotatef(90.0f, 0.0f, 1.0f, 0.0f);
  }
  if (c.presetRight) {
    glLoadIdentity();
    glRotatef(-90.0f, 0.0f, 1.0f, 0.0f);
  }
  if (c.presetFront) glLoadIdentity();
  if (c.presetBack) {
    glLoadIdentity();
    glRotatef(180.0f, 0.0f, 1.0f, 0.0f);
  }
}

void SetViewPreset(ViewPreset preset) {
  ViewCamera& c = gViewCamera;
  // At most one flag ends up set, none for Default; the tilt is cleared and Default alone starts
  // with a 15-degree turn about Y.
  c.presetTop = preset == ViewPreset::Top;
  c.presetBottom = preset == ViewPreset::Bottom;
  c.presetLeft = preset == ViewPreset::Left;
  c.presetRight = preset == ViewPreset::Right;
  c.presetFront = preset == ViewPreset::Front;
  c.presetBack = preset == ViewPreset::Back;
  c.rotX = 0.0f;
  c.rotY = preset == ViewPreset::Default ? 15.0f : 0.0f;
}

ViewPreset CurrentViewPreset() {
  const ViewCamera& c = gViewCamera;
  // Checked in the reverse of ApplyViewPreset's order, so with several flags set it reports the
  // one whose rotation takes effect.
  if (c.presetBack) return ViewPreset::Back;
  if (c.presetFront) return ViewPreset::Front;
  if (c.presetRight) return ViewPreset::Right;
  if (c.presetLeft) return ViewPreset::Left;
  if (c.presetBottom) return ViewPreset::Bottom;
  if (c.presetTop) return ViewPreset::Top;
  return ViewPreset::Default;
}

void ResetView() {
  // Framing becomes Due, so the next TakeFramingCentre recentres on the model.
  SetViewPreset(ViewPreset::Default);
  gViewCamera.zoomOffset = 0.0f;
  gViewCamera.panX = 0.0f;
  gViewCamera.panY = 0.0f;
  FrameModelAtNextFrame();
}

void ResetCamera(bool resetView) {
  // Parallel projection and projective texturing are turned off in both modes.
  gViewCamera.parallel = 0;
  gViewCamera.projectiveTexture = 0;
  if (!resetView) {
    // Taken becomes KeptInBox: a model replacing the current one keeps the view's centre while
    // that point lies within it; a pending Due stays Due.
    if (gViewCamera.framing == Framing::Taken) gViewCamera.framing = Framing::KeptInBox;
    return;
  }
  // Also clears the projector offset and the roll, which ResetView leaves alone.
  ResetView();
  gViewCamera.projectorOffset = 0.0f;
  gViewCamera.rotZ = 0.0f;
}

namespace {
ViewCamera gCameraBeforeReload;
}

// The whole camera is copied, though RestoreViewCameraAfterReload takes back only part of it.
void SaveViewCameraForReload() { gCameraBeforeReload = gViewCamera; }

void RestoreViewCameraAfterReload() {
  // Orientation, zoom, pan, projector offset and presets come back; centre, framing, parallel and
  // animation stay as the reload left them.
  const ViewCamera& saved = gCameraBeforeReload;
  ViewCamera& c = gViewCamera;
  c.zoomOffset = saved.zoomOffset;
  c.projectorOffset = saved.projectorOffset;
  c.panX = saved.panX;
  c.panY = saved.panY;
  c.rotX = saved.rotX;
  c.rotY = saved.rotY;
  c.rotZ = saved.rotZ;
  c.presetTop = saved.presetTop;
  c.presetBottom = saved.presetBottom;
  c.presetLeft = saved.presetLeft;
  c.presetRight = saved.presetRight;
  c.presetFront = saved.presetFront;
  c.presetBack = saved.presetBack;
}

// ---- animation ---------------------------------------------------------------------

void SetAnimation(bool on) {
  // Animation starts from the current turn, and stopping keeps the angle it reached as the view's
  // turn.
  if (on) {
    gViewCamera.animating = 1;
    gViewCamera.animAngle = gViewCamera.rotY;
  } else {
    gViewCamera.animating = 0;
    gViewCamera.rotY = gViewCamera.animAngle;
  }
}

void OnAnimateToggle(Fl_Widget* button, void*) {
  (void)button;
  // The shell's check button and the toggle state are the same switch.
  SetAnimation(GetViewToggle(kToggleAnimate) != 0);
}

// ---- mouse -------------------------------------------------------------------------

bool IsSelectionModifier(int modifiers) {
  // Any combination with Ctrl, such as Ctrl+Alt, is not a selection drag.
  const int m = modifiers & (FL_SHIFT | FL_CTRL | FL_ALT);
  // Alt+drag is often the window manager's; Shift+Alt+drag reaches the view there.
  return m == FL_ALT || m == (FL_ALT | FL_SHIFT);
}

void HandleMouseButton(int button, int state, int x, int y, int modifiers) {
  // Exact match: Ctrl with Shift does not count as ctrl here.
  const int m = modifiers & (FL_SHIFT | FL_CTRL | FL_ALT);
  const bool ctrl = m == FL_CTRL;
  // State 0 is a press, anything else a release.
  const bool pressed = state == 0;
  const float extent = ModelExtent();
  ViewCamera& c = gViewCamera;
  if (button == 0) {
    SetViewCursor(FL_CURSOR_CROSS);
    // Ctrl is not a selection modifier, so a Ctrl+left press both picks a point and starts a
    // rotation.
    if (ctrl && pressed) {
      // The picked point is for the cutting planes of the editing tools.
      gLastPickedModelPoint = PickModelPoint(x, y);
      gCuttingPlanePoint = gLastPickedModelPoint;
      gCuttingPlaneHinge = gViewCamera.centre;
      if (gCuttingPlanesDialogBuilt) gCuttingPointPicked = 1;
    }
    SetViewCursor(FL_CURSOR_WE);
    if (!pressed) {
      // The press decided what the drag does; its release ends it whatever keys were let go
      // of in between (Alt released first left the rectangle following the next turn-drag).
      SetViewCursor(FL_CURSOR_DEFAULT);
      gMouse.rotating = 0;
      gSelectionRectangle.dragging = 0;
    } else if (!IsSelectionModifier(m)) {
      gMouse.rotating = 1;
      gMouse.lastX = x;
      gMouse.lastY = y;
    } else {
      gSelectionRectangle.startX = gSelectionRectangle.endX = x;
      // Stored in GL rows counted from the bottom: in a 600-pixel-high view, window y 0 becomes
      // 599.
      gSelectionRectangle.startY = gSelectionRectangle.endY = gViewHeight - y - 1;
      gSelectionRectangle.dragging = 1;
    }
  } else if (button == 1) {
    // Middle button: a Ctrl press pans, any other press zooms, and the release ends both.
    if (!pressed) {
      SetViewCursor(FL_CURSOR_DEFAULT);
      gMouse.zooming = 0;
      gMouse.panning = 0;
    } else if (!ctrl) {
      SetViewCursor(FL_CURSOR_NS);
      gMouse.zooming = 1;
      gMouse.lastX = x;
      gMouse.lastY = y;
    } else {
      gMouse.panning = 1;
      gMouse.lastX = x;
      gMouse.lastY = y;
    }
  } else if (button == 3 || button == 4) {
    // Buttons 3 and 4 step zoomOffset down or up by a thirtieth of the extent, 2 per notch for
    // extent 60, clamped like a drag.
    c.zoomOffset += button == 3 ? -extent / 30.0f : extent / 30.0f;
    c.zoomOffset = ClampZoomOffset(c.zoomOffset, extent);
  }
  PostViewRedisplay();
}

void HandleMouseMotion(int x, int y) {
  ViewCamera& c = gViewCamera;
  const float extent = ModelExtent();
  bool panningBranch = false;
  if (gMouse.rotating) {
    // Horizontal motion turns about Y and vertical about X, gSpinSpeed degrees' worth per pixel of
    // the step since the last event.
    c.rotY += (x - gMouse.lastX) * gSpinSpeed;
    c.rotX += (y - gMouse.lastY) * gSpinSpeed;
    gMouse.lastX = x;
    gMouse.lastY = y;
  } else if (gMouse.zooming) {
    // Only vertical motion zooms, scaled by the extent so small and large models respond alike.
    c.zoomOffset += extent * gZoomSpeed * (y - gMouse.lastY);
    c.zoomOffset = ClampZoomOffset(c.zoomOffset, extent);
    gMouse.lastX = x;
    gMouse.lastY = y;
  } else if (gMouse.panning) {
    panningBranch = true;
    // A selection drag in progress takes the motion instead of the pan.
    if (gSelectionRectangle.dragging) {
      gSelectionRectangle.endX = x;
      gSelectionRectangle.endY = gViewHeight - y - 1;
    } else {
      const float f = extent * gPanSpeed;
      c.panX += (x - gMouse.lastX) * f;
      // Window y grows downward, so a downward drag lowers panY.
      c.panY -= (y - gMouse.lastY) * f;
      gMouse.lastX = x;
      gMouse.lastY = y;
    }
  }
  // The rectangle follows the pointer in every branch but the panning one, which has already
  // updated it.
  if (!panningBranch && gSelectionRectangle.dragging) {
    gSelectionRectangle.endX = x;
    gSelectionRectangle.endY = gViewHeight - y - 1;
  }
  gMouse.cursorX = x;
  gMouse.cursorY = y;
  PostViewRedisplay();
}

void OnMouseButton(int button, int state, int x, int y) {
  HandleMouseButton(button, state, x, y, Fl::event_state());
}

void OnMouseMotion(int x, int y) { HandleMouseMotion(x, y); }

// ---- picking -----------------------------------------------------------------------

Float3 gLastPickedModelPoint;

Float3 UnprojectWindowPoint(int x, int y) {
  // Reads the viewport and matrices GL holds at the call, so the scene's must still be loaded.
  GLint viewport[4] = {0, 0, 0, 0};
  GLdouble modelView[16] = {}, projection[16] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  // Window y counts from the top, GL rows from the bottom.
  const int row = viewport[3] - y - 1;
  Float3 p;
  // A point outside the viewport returns the default Float3.
  if (x < 0 || x >= viewport[2] || row < 0 || row >= viewport[3]) return p;
  GLfloat depth = 1.0f;
  glReadPixels(x, row, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  // A depth at the near or far limit, such as background cleared to the far plane, counts as no
  // hit.
  if (!(depth > 0.0001f && depth < 0.9999f)) return p;
  GLdouble ox, oy, oz;
  if (gluUnProject(x, row, depth, modelView, projection, viewport, &ox, &oy, &oz) != GL_TRUE) return p;
  // Coordinates within 1e-7 of zero become exactly zero.
  p.x = std::fabs(ox) < 1e-7 ? 0.0f : static_cast<float>(ox);
  p.y = std::fabs(oy) < 1e-7 ? 0.0f : static_cast<float>(oy);
  p.z = std::fabs(oz) < 1e-7 ? 0.0f : static_cast<float>(oz);
  return p;
}

Float3 PickModelPoint(int x, int y) {
  const Float3 p = UnprojectWindowPoint(x, y);
  // The unprojected point is taken back through the inverse of gSceneModelView.
  const Vector4 q = gSceneModelView.Inverse().Transform(Vector4{p.x, p.y, p.z, 1.0f}).ToPoint();
  return Float3{q.x, q.y, q.z};
}

// ---- reshape (GL part) -------------------------------------------------------------

void ReshapeView(int width, int height) {
  // A zero size becomes 1, so the aspect never divides by zero.
  const int w = width != 0 ? width : 1;
  const int h = height != 0 ? height : 1;
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // A fixed 45-degree lens, near 0.1 and far 5,000,000, with the eye 210 units along Z looking at
  // the origin.
  gluPerspective(45.0, static_cast<double>(w) / h, 0.1, 5000000.0);
  gluLookAt(0.0, 0.0, 210.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}
