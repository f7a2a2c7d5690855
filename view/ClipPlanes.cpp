/*
 * Places up to three OpenGL user clip planes that cut the model into cross-sections, draws them as
 * translucent rectangles, and builds the tool window whose sliders, dials and check buttons set
 * them. Each plane's state lives in gSectionPlanes, indexed 0..2 alongside GL_CLIP_PLANE0..2. The
 * widget callbacks write offset and angle there and request a redraw, and the draw pass reads them
 * back. In a frame, ApplyClipPlanes goes before the mesh and DisableClipPlanes after it, while
 * DrawClipPlanes switches the planes off itself and restores them with the rest of the GL state.
 * Only one window exists at a time: its pointer blocks a second one until the close callback
 * clears it.
 */
#include "view/ClipPlanes.h"

#include <GL/glew.h>
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Dial.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Slider.H>

#include "app/model/Model.h"
#include "app/seam/ViewHooks.h"
#include "rendering/SectionPlanes.h"
#include "view/ViewCamera.h"
#include "view/ViewFrame.h"

namespace {

// Indexed by section plane number, so plane i always clips through the i-th GL clip plane.
const GLenum kClipPlanes[3] = {GL_CLIP_PLANE0, GL_CLIP_PLANE1, GL_CLIP_PLANE2};

// The planes are placed and turned about the framing centre, as they are about the origin of a centred model:
// an offset reaches as far as the model's size on either side of the middle of the view.
void RotateToPlane(int plane) {
  // Multiplies a translation and a rotation onto the current modelview, so every caller pushes the
  // matrix before and pops it after.
  const Float3& c = gViewCamera.centre;
  glTranslatef(c.x, c.y, c.z);
  float axis[3];
  SectionPlaneAxis(plane, axis);
  // SectionPlaneAxis fills the axis the plane turns about; the angle is in degrees, as glRotatef
  // takes it, and the dial keeps it within -90..90.
  glRotatef(gSectionPlanes[plane].angle, axis[0], axis[1], axis[2]);
}

}  // namespace

// glClipPlane transforms the equation by the inverse of the modelview current at the call, so the
// equation is read in RotateToPlane's frame and stays fixed in eye space after the pop. The enable
// does not depend on the matrix, so it comes after the pop.
void ApplyClipPlanes() {
  if (!AnySectionPlaneEnabled()) return;
  for (int i = 0; i < 3; ++i) {
    if (!gSectionPlanes[i].enabled) continue;
    double equation[4];
    SectionPlaneEquation(i, equation);
    glPushMatrix();
    RotateToPlane(i);
    glClipPlane(kClipPlanes[i], equation);
    glPopMatrix();
    glEnable(kClipPlanes[i]);
  }
}

void DisableClipPlanes() {
  // Turns off all three planes whether or not they were on, so no check is needed before calling
  // it.
  for (GLenum p : kClipPlanes) glDisable(p);
}

// Each rectangle spans the bounding box on the two axes in its plane and sits on the third at the
// signed offset: YZ with sign 1 and offset 2 lies at x = -2, while XY with the same values lies at
// z = 2.
void DrawClipPlanes() {
  if (!AnySectionPlaneEnabled() || !gShowSectionPlanes) return;
  // The box about the framing centre, where RotateToPlane puts the planes.
  const Float3& c = gViewCamera.centre;
  // The corners are relative to the centre because RotateToPlane has already translated there: a
  // box 0..10 in x with centre 5 gives -5..5.
  const Float3 lo{gBoundingBoxMin.x - c.x, gBoundingBoxMin.y - c.y, gBoundingBoxMin.z - c.z};
  const Float3 hi{gBoundingBoxMax.x - c.x, gBoundingBoxMax.y - c.y, gBoundingBoxMax.z - c.z};
  // Saving every attribute lets the draw switch states freely; glPopAttrib restores each one,
  // including the clip-plane enables, for the rest of the frame.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  // Without this the rectangles would be cut by the very planes they show.
  DisableClipPlanes();
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_LINE_SMOOTH);
  // With no depth test and additive blending (source alpha, one), the quads show over the model
  // and add a fifth of their colour, from alpha 0.2, to whatever lies behind them.
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  for (int i = 0; i < 3; ++i) {
    const SectionPlane& p = gSectionPlanes[i];
    if (!p.enabled) continue;
    glPushMatrix();
    RotateToPlane(i);
    glBegin(GL_POLYGON);
    if (i == kPlaneYZ) {
      const float x = static_cast<float>(-(p.sign * p.offset));
      glColor4f(0.2f, 0.5f, 0.0f, 0.2f);
      glVertex3f(x, hi.y, lo.z);
      glVertex3f(x, lo.y, lo.z);
      glVertex3f(x, lo.y, hi.z);
      glVertex3f(x, hi.y, hi.z);
    } else if (i == kPlaneXZ) {
      const float y = static_cast<float>(-(p.sign * p.offset));
      glColor4f(0.5f, 0.2f, 0.0f, 0.2f);
      glVertex3f(lo.x, y, hi.z);
      glVertex3f(lo.x, y, lo.z);
      glVertex3f(hi.x, y, lo.z);
      glVertex3f(hi.x, y, hi.z);
    } else {
      const float z = static_cast<float>(p.sign * p.offset);
      glColor4f(0.0f, 0.1f, 0.3f, 0.2f);
      glVertex3f(lo.x, hi.y, z);
      glVertex3f(lo.x, lo.y, z);
      glVertex3f(hi.x, lo.y, z);
      glVertex3f(hi.x, hi.y, z);
    }
    glEnd();
    glPopMatrix();
  }
  glPopAttrib();
}

// ---- the window ----------------------------------------------------------------------------------

namespace {

// Non-null while the window is up; ShowSectioningDialog uses it to refuse a second copy.
Fl_Double_Window* gSectioningWindow = nullptr;

// Length of the bounding box along the axis the plane moves on: x for YZ, y for XZ, z for any
// other index.
float AxisSize(int plane) {
  if (plane == kPlaneYZ) return gBoundingBoxMax.x - gBoundingBoxMin.x;
  if (plane == kPlaneXZ) return gBoundingBoxMax.y - gBoundingBoxMin.y;
  return gBoundingBoxMax.z - gBoundingBoxMin.z;
}

// The button's label text is the key passed to ApplySectionToggle, so renaming a check button
// changes which toggle it drives.
void OnSectioningWidget(Fl_Widget* w, void*) {
  ApplySectionToggle(w->label(), static_cast<Fl_Button*>(w)->value());
  RequestViewRedraw();
}

void OnSectionSlider(Fl_Widget* w, void* data) {
  // The plane index travels in the callback's user data, cast through long to and from void* when
  // the slider is built.
  const int plane = static_cast<int>(reinterpret_cast<long>(data));
  Fl_Slider* s = static_cast<Fl_Slider*>(w);
  // Each move resets the range to the axis size plus one on either side, narrower than the start
  // range: box sizes 4, 2 and 3 start every slider at ±9, and the YZ slider becomes ±5 after its
  // first move.
  const double size = AxisSize(plane) + 1.0;
  s->range(-size, size);
  gSectionPlanes[plane].offset = s->value();
  RequestViewRedraw();
}

void OnSectionDial(Fl_Widget* w, void* data) {
  const int plane = static_cast<int>(reinterpret_cast<long>(data));
  gSectionPlanes[plane].angle = static_cast<float>(static_cast<Fl_Dial*>(w)->value());
  RequestViewRedraw();
}

// Only the plane state is reset; the sliders and dials keep their positions until they are moved
// again.
void OnSectioningReset(Fl_Widget*, void*) {
  ResetSectionPlanePlacement();
  RequestViewRedraw();
}

// Hides the window and clears the pointer so the next ShowSectioningDialog builds a new one.
void CloseSectioningDialog(Fl_Widget*, void*) {
  if (gSectioningWindow) gSectioningWindow->hide();
  gSectioningWindow = nullptr;
}

}  // namespace

void ShowSectioningDialog(Fl_Widget*, void*) {
  if (gSectioningWindow) return;
  int x = 10, y = 60;
  ToolWindowPosition(&x, &y);
  // Widgets created after this constructor join the window as FLTK's current group until end()
  // below.
  gSectioningWindow = new Fl_Double_Window(x, y, 300, 450, "View Cross-sections");
  new Fl_Box(FL_ENGRAVED_FRAME, 10, 10, 280, 210, nullptr);
  // Start range of every slider, the sum of the box's three sizes, which OnSectionSlider narrows
  // on first use.
  const double extent = (gBoundingBoxMax.x - gBoundingBoxMin.x) + (gBoundingBoxMax.y - gBoundingBoxMin.y) +
                        (gBoundingBoxMax.z - gBoundingBoxMin.z);
  const char* sliderLabels[3] = {"YZ", "XZ", "XY"};
  const char* sliderTips[3] = {"Move X-plane.", "Move Y-plane.", "Move Z-plane."};
  for (int i = 0; i < 3; ++i) {
    Fl_Slider* s = new Fl_Slider(30 + 30 * i, 40, 26, 170, sliderLabels[i]);
    s->type(FL_VERT_NICE_SLIDER);
    s->range(-extent, extent);
    s->step(0.01);
    s->value(0.0);
    s->align(FL_ALIGN_TOP);
    s->tooltip(sliderTips[i]);
    s->callback(OnSectionSlider, reinterpret_cast<void*>(static_cast<long>(i)));
  }
  // One row per check button: its label, which is also the toggle key, then y position, width,
  // start state and tooltip. Only "Show Planes" starts checked.
  struct Check {
    const char* label;
    int y, w, on;
    const char* tip;
  } checks[] = {
      {"YZ-Plane", 50, 80, 0, "Enable cross-section plane along X-direction."},
      {"XZ-Plane", 80, 80, 0, "Enable cross-section plane along Y-direction."},
      {"XY-Plane", 110, 80, 0, "Enable cross-section plane along Z-direction."},
      {"Show Planes", 160, 90, 1, "Show/Hide planes."},
      {"Reverse", 180, 80, 0, "Hide and disable cross-section planes."},
  };
  for (const Check& c : checks) {
    Fl_Check_Button* b = new Fl_Check_Button(200, c.y, c.w, 20, c.label);
    b->value(c.on);
    b->tooltip(c.tip);
    b->callback(OnSectioningWidget);
  }
  Fl_Box* rotation = new Fl_Box(FL_ENGRAVED_FRAME, 10, 240, 280, 200, "Rotation");
  rotation->align(FL_ALIGN_TOP | FL_ALIGN_INSIDE);
  const char* dialLabels[3] = {"YZ-Plane", "XZ-Plane", "XY-Plane"};
  const char* dialTips[3] = {"Rotate YZ-Plane.", "Rotate XZ-Plane.", "Rotate XY-Plane."};
  for (int i = 0; i < 3; ++i) {
    Fl_Dial* d = new Fl_Dial(30 + 80 * i, 295, 65, 65, dialLabels[i]);
    // Dial values run from -90 to 90 degrees over a full 0..360 turn of the knob.
    d->range(-90.0, 90.0);
    d->value(0.0);
    d->angles(0, 360);
    d->tooltip(dialTips[i]);
    d->callback(OnSectionDial, reinterpret_cast<void*>(static_cast<long>(i)));
  }
  Fl_Button* reset = new Fl_Button(110, 410, 80, 25, "Reset");
  reset->callback(OnSectioningReset);
  gSectioningWindow->end();
  gSectioningWindow->callback(CloseSectioningDialog);
  gSectioningWindow->set_non_modal();
  gSectioningWindow->show();
}
