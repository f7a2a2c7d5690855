// The view's one camera: the eye looks at the origin from +Z and the model is
// turned about its framing centre, shifted and zoomed in front of it; the projection,
// the view presets, mouse navigation and picking.
#pragma once

#include "app/model/Model.h"
#include "view/Matrix4.h"

class Fl_Widget;

enum class ViewPreset { Default, Top, Bottom, Left, Right, Front, Back };

// When the framing centre is taken from the model's box: at the next frame with a model (Due), at the next
// frame only where the one kept lies outside the box (KeptInBox: a model made from the current one), or
// not until the next Due (Taken).
enum class Framing { Due, KeptInBox, Taken };

struct ViewCamera {
  float zoomOffset = 0.0f;  // added to the extent to give the eye distance
  float panX = 0.0f;
  float panY = 0.0f;
  float rotX = 0.0f;  // degrees, applied X, then Y, then Z
  float rotY = 15.0f;
  float rotZ = 0.0f;
  float animAngle = 0.0f;  // Y rotation used instead of rotY while animating
  int animating = 0;
  float animDirection = 1.0f;  // Y component of the animation axis
  int parallel = 0;
  int projectiveTexture = 0;
  float projectorOffset = 0.0f;
  // Applied in the order Top, Bottom, Left, Right, Front, Back; the last set one decides.
  int presetTop = 0, presetBottom = 0, presetLeft = 0, presetRight = 0, presetFront = 0, presetBack = 0;
  // The model point in the middle of the view, which the turns go about.
  Float3 centre;
  Framing framing = Framing::Due;
};
extern ViewCamera gViewCamera;

// The framing centre in force, taken from the model's box first where that is due and a model is there: the
// origin where the box holds it (a mesh Import centred, a sample), so such a model shows as it always did;
// otherwise the box's centre.
const Float3& TakeFramingCentre();
// The next frame with a model frames it anew (a model opened or made, Reset View).
void FrameModelAtNextFrame();
// The view looks at the origin from now on: the model was just centred on it.
void FrameOrigin();

// Sum of the three bounding-box sizes.
float ModelExtent();
// How near the eye may come to the model's centre: 0.1, or a twentieth of the extent where that is nearer.
double NearestEyeDistance(double extent);
// A zoom offset that would bring the eye to or behind the origin becomes NearestEyeDistance - extent.
float ClampZoomOffset(float zoomOffset, float extent);

// The projection ApplyProjection sets, worked out without GL.
struct ProjectionSetup {
  bool parallel = false;
  double fovY = 45.0, aspect = 1.0;            // perspective
  double left = 0, right = 0, bottom = 0, top = 0;  // orthographic box
  double zNear = 0.0, zFar = 0.0;
  double eyeDistance = 0.0;  // where the look-at eye stands on +Z
};
ProjectionSetup ComputeProjection(double distance, double extent, int width, int height, bool parallel);

// Viewport, projection with the look-at folded in, identity model-view.
void ApplyProjection(double eyeX, double eyeY, double distance);
void ApplyProjectiveTextureProjection(double projectorX, double projectorY, double projectorZ, double eyeX,
                                      double eyeY, double eyeZ);
void ApplyViewPreset();
// Makes preset the one in force: all six flags set so that exactly its rotation results;
// X and Y rotations 0 (15 for Y with ViewPreset::Default). The Z rotation is kept.
void SetViewPreset(ViewPreset preset);
ViewPreset CurrentViewPreset();
// No preset, no zoom or pan, rotX 0, rotY 15 (rotZ kept); the model framed anew.
void ResetView();
// Camera part of the full reset: projections off, and with resetView the start pose and a new framing. A
// model made from the current one (resetView false) keeps the framing centre while it lies in the new box.
void ResetCamera(bool resetView);

// Reload keeps the camera: zoom and projector offsets, pans, rotations and the preset.
void SaveViewCameraForReload();
void RestoreViewCameraAfterReload();

// Starts (animAngle = rotY) or stops (rotY = animAngle) the scene animation.
void SetAnimation(bool on);
// Callback of the "Animate" check button (a null widget reads the toggle).
void OnAnimateToggle(Fl_Widget* button, void* data = nullptr);

// Mouse navigation with explicit modifiers (FLTK's event-state bits).
void HandleMouseButton(int button, int state, int x, int y, int modifiers);
void HandleMouseMotion(int x, int y);
// True for the modifiers that start a selection rectangle with the left button.
bool IsSelectionModifier(int modifiers);

struct SelectionRectangle {
  int startX = 0, startY = 0, endX = 0, endY = 0;  // window pixels, y from the bottom
  int dragging = 0;
};
extern SelectionRectangle gSelectionRectangle;

// The model-view matrix DisplayScene stores after the model rotations and the move of
// the framing centre to the middle, and the viewport and projection read back by ApplyProjection.
extern Matrix4 gSceneModelView;
extern Matrix4 gSceneProjection;
extern int gSceneViewport[4];

// The model point of the last Ctrl + left click (the cutting planes of the editing tools use it).
extern Float3 gLastPickedModelPoint;

// The window point (y from the top) on the geometry under it, before the model
// transform; (0, 0, 0) where nothing was drawn.
Float3 UnprojectWindowPoint(int x, int y);
// The model point under the window point.
Float3 PickModelPoint(int x, int y);

// "Controls" window (View > "Controls").
void ShowViewControlsDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
// Test access: the open "Controls" window or null.
class Fl_Window;
Fl_Window* ViewControlsWindow();
