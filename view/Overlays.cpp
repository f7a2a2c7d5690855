/*
 * Draws overlays in immediate-mode GL on top of the scene: raster labels, triangle numbers, axes,
 * arrows, the info cube and screen text. Most functions push GL attributes, and for screen-space
 * pieces the projection and modelview matrices, so the caller's state comes back unchanged.
 * SetOverlayLineState is the exception and leaves its state set.
 */
#include "view/Overlays.h"

#include <GL/glew.h>
#include <GL/glu.h>
#include <FL/glut.H>

#include <cmath>
#include <cstdio>

#include "app/model/Model.h"
#include "app/model/RenderFlags.h"
#include "view/ViewCamera.h"
#include "view/ViewFrame.h"

// Degrees DrawInfoCube turns its cube by, about both x and z.
float gInfoCubeAngle = 0.0f;

namespace {

// Draws at the current raster position, which must be set first; each glyph advances it.
void DrawBitmapText(const char* text) {
  for (const char* c = text; *c; ++c) {
    if (*c == ' ') {
      // The emulation's blank glyph does not move the raster position; move it here.
      const float advance = static_cast<float>(glutBitmapWidth(GLUT_BITMAP_HELVETICA_12, ' '));
      glBitmap(0, 0, 0.0f, 0.0f, advance, 0.0f, nullptr);
    } else {
      glutBitmapCharacter(GLUT_BITMAP_HELVETICA_12, static_cast<unsigned char>(*c));
    }
  }
}

// Raster text at a model point, in front of everything.
void DrawTextAt(float x, float y, float z, float r, float g, float b, const char* text) {
  // Depth always passes, so a label shows even behind geometry; the pop restores the caller's
  // depth function and lighting.
  glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT);
  glDepthFunc(GL_ALWAYS);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glColor3f(r, g, b);
  glRasterPos3f(x, y, z);
  DrawBitmapText(text);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_LIGHTING);
  glPopAttrib();
}

// Width and height come from the current GL viewport, so the result follows whichever context and
// viewport are active.
void ViewportSize(int* w, int* h) {
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  *w = viewport[2];
  *h = viewport[3];
}

}  // namespace

// Output longer than 255 characters is cut off; format must take exactly one double, e.g. "%.3f".
void DrawText3D(float x, float y, float z, float r, float g, float b, float value, const char* format) {
  char text[256];
  std::snprintf(text, sizeof text, format, static_cast<double>(value));
  DrawTextAt(x, y, z, r, g, b, text);
}

// Each coordinate is formatted into its own 64-byte buffer, two decimals each, then joined.
std::string PointLabelText(float x, float y, float z) {
  char a[64], b[64], c[64];
  std::snprintf(a, sizeof a, "(%.2f", static_cast<double>(x));
  std::snprintf(b, sizeof b, ", %.2f", static_cast<double>(y));
  std::snprintf(c, sizeof c, ", %.2f)", static_cast<double>(z));
  return std::string(a) + b + c;
}

void DrawPointLabel(float x, float y, float z) {
  DrawTextAt(x, y, z, 1.0f, 1.0f, 1.0f, PointLabelText(x, y, z).c_str());
}

// Draws nothing without vertices, triangles or a positive count. A triangle with any index outside
// 0..gVertexCount-1 is skipped. Each number sits at its triangle's centroid, and 0.33333334f is
// the float nearest one third.
void DrawTriangleIds() {
  if (!gVertices || !gTriangles || gTriangleCount <= 0) return;
  char text[16];
  for (int i = 0; i < gTriangleCount; ++i) {
    const Int3& t = gTriangles[i];
    if (t.v0 < 0 || t.v1 < 0 || t.v2 < 0 || t.v0 >= gVertexCount || t.v1 >= gVertexCount || t.v2 >= gVertexCount)
      continue;
    const Float3& a = gVertices[t.v0];
    const Float3& b = gVertices[t.v1];
    const Float3& c = gVertices[t.v2];
    // Sixteen bytes hold any int in decimal.
    std::snprintf(text, sizeof text, "%d", i);
    DrawTextAt((a.x + b.x + c.x) * 0.33333334f, (a.y + b.y + c.y) * 0.33333334f, (a.z + b.z + c.z) * 0.33333334f,
               1.0f, 1.0f, 1.0f, text);
  }
}

void DrawLine3D(float x1, float y1, float z1, float x2, float y2, float z2, float r, float g, float b) {
  // Saving all attributes lets the line turn on smoothing and blending without leaking them.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_LINE_SMOOTH);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor3f(r, g, b);
  glBegin(GL_LINES);
  glVertex3f(x1, y1, z1);
  glVertex3f(x2, y2, z2);
  glEnd();
  glPopAttrib();
}

// For example, length 10 gives 10 x 0.8 x 0.5 = 4.
float OriginAxisReach(float length) { return length * 0.8f * 0.5f; }

// Draws three axis lines from the origin with a small sphere at each end. Depth test is off, so
// the axes show through the model. Sphere radius is 2.7% of length, e.g. 0.27 for length 10.
void DrawOriginAxes(float length) {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushMatrix();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_LINE_SMOOTH);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  const float a = OriginAxisReach(length);
  const double radius = length * 0.027;
  // One quadric serves all three spheres and is deleted before return.
  GLUquadric* quadric = gluNewQuadric();
  struct Axis {
    float r, g, b, x, y, z, angle, ax, ay;
  } axes[3] = {{0, 0.7f, 0, 0, a, 0, -90, 1, 0}, {0.7f, 0, 0, a, 0, 0, 90, 0, 1}, {0, 0.7f, 1, 0, 0, a, 0, 0, 0}};
  for (const Axis& axis : axes) {
    glColor3f(axis.r, axis.g, axis.b);
    glBegin(GL_LINES);
    glVertex3f(0, 0, 0);
    glVertex3f(axis.x, axis.y, axis.z);
    glEnd();
    glPushMatrix();
    glTranslatef(axis.x, axis.y, axis.z);
    // An angle of zero skips the rotation, since the axis would be (0, 0, 0).
    if (axis.angle != 0.0f) glRotatef(axis.angle, axis.ax, axis.ay, 0.0f);
    gluSphere(quadric, radius, 10, 10);
    glPopMatrix();
  }
  gluDeleteQuadric(quadric);
  glPopMatrix();
  glPopAttrib();
}

// Builds the arrow along +z from the origin, then turns it onto the direction. The first turn
// about z sets the azimuth, the second about y tilts it from z. For (0,0,0) to (0,0,10) with
// radius 0.5, the shaft runs 0..8 and a cone of base radius 1 runs 8..10.
void DrawArrow(double x1, double y1, double z1, double x2, double y2, double z2, double radius) {
  const double dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
  const double h = std::sqrt(dx * dx + dy * dy + dz * dz);
  glPushMatrix();
  glTranslated(x1, y1, z1);
  // With no x or y part the atan2 turns are undefined, so a straight +z stays as built and a -z
  // arrow is flipped half a turn about x.
  if (dx != 0.0 || dy != 0.0) {
    glRotated(std::atan2(dy, dx) * 180.0 / M_PI, 0.0, 0.0, 1.0);
    glRotated(std::atan2(std::sqrt(dx * dx + dy * dy), dz) * 180.0 / M_PI, 0.0, 1.0, 0.0);
  } else if (dz < 0.0) {
    glRotated(180.0, 1.0, 0.0, 0.0);
  }
  GLUquadric* quadric = gluNewQuadric();
  gluQuadricDrawStyle(quadric, GLU_FILL);
  gluQuadricNormals(quadric, GLU_SMOOTH);
  const double shaft = h - 4.0 * radius;
  glTranslated(0.0, 0.0, shaft);
  // Cone from base radius 2r to a point, 4r long; the disk below caps its base.
  gluCylinder(quadric, 2.0 * radius, 0.0, 4.0 * radius, 32, 1);
  gluDisk(quadric, 0.0, 2.0 * radius, 32, 1);
  glTranslated(0.0, 0.0, -shaft);
  // After returning to the origin, the shaft of radius r is drawn, and a disk closes its start.
  gluCylinder(quadric, radius, radius, shaft, 32, 1);
  gluDisk(quadric, 0.0, radius, 32, 1);
  gluDeleteQuadric(quadric);
  glPopMatrix();
}

// Letters are drawn unlit and white just past the tips (2.1 x size), then lit arrows of length 2 x
// size take their colours through colour material. Only lights 1 to 4 are switched off, so the
// rest of the caller's lights still shade the arrows.
void DrawAxisArrows(float size, float radius, const float xColor[4], const float yColor[4], const float zColor[4]) {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_LIGHTING);
  const float reach = 2.1f * size;
  const char* letters[3] = {"X", "Y", "Z"};
  const float at[3][3] = {{reach, 0, 0}, {0, reach, 0}, {0, 0, reach}};
  for (int i = 0; i < 3; ++i) {
    glColor3f(1.0f, 1.0f, 1.0f);
    glRasterPos3f(at[i][0], at[i][1], at[i][2]);
    DrawBitmapText(letters[i]);
  }
  glEnable(GL_LIGHTING);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glDisable(GL_TEXTURE_1D);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHT1);
  glDisable(GL_LIGHT2);
  glDisable(GL_LIGHT3);
  glDisable(GL_LIGHT4);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  const float tip = 2.0f * size;
  glColor4fv(xColor);
  DrawArrow(0, 0, 0, tip, 0, 0, radius);
  glColor4fv(yColor);
  DrawArrow(0, 0, 0, 0, tip, 0, radius);
  glColor4fv(zColor);
  DrawArrow(0, 0, 0, 0, 0, tip, radius);
  glDisable(GL_COLOR_MATERIAL);
  glPopAttrib();
}

void DrawCornerAxes(float size, float radius, float x, float y) {
  int w = 0, h = 0;
  ViewportSize(&w, &h);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // Pixel-based projection; the depth range 0.001..4.4 x size keeps arrows of reach 2 x size
  // inside it once centred at -2.2 x size.
  glOrtho(0, w, 0, h, 0.001, size * 4.4);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(x, y, -2.2f * size);
  // Only the model's turn acts, plus a fixed shift of one unit.
  Matrix4 turn = gSceneModelView;
  // In GL's column-major layout m[12..14] hold the translation; m[15] = 1 keeps w unscaled.
  turn.m[12] = turn.m[13] = turn.m[14] = turn.m[15] = 1.0f;
  glMultMatrixf(turn.m);
  // Alpha 0 is ignored here, because blending is turned off before the arrows are drawn.
  const float xColor[4] = {0.7f, 0, 0, 0}, yColor[4] = {0, 0.7f, 0, 0}, zColor[4] = {0, 0.7f, 1, 0};
  DrawAxisArrows(size, radius, xColor, yColor, zColor);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}

void DrawInfoCube() {
  // Draws only with the info flag on.
  if (!gRenderFlags.showInfo) return;
  int w = 0, h = 0;
  ViewportSize(&w, &h);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // Depth range 0.001..60 contains the cube's centre at z -30 with its half size of 15.
  glOrtho(0, w, 0, h, 0.001, 60);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_1D);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Puts the cube 30 pixels from the right edge and 35 from the bottom.
  glTranslatef(w - 30.0f, 35.0f, -30.0f);
  glRotatef(gInfoCubeAngle, 1.0f, 0.0f, 0.0f);
  glRotatef(gInfoCubeAngle, 0.0f, 0.0f, 1.0f);
  glColor3f(0.9f, 0.9f, 0.9f);
  glutWireCube(30.0);
  glDepthFunc(GL_LEQUAL);
  glDepthRange(0.0, 0.999);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}

void DrawScreenText(const char* text, float r, float g, float b, int row) {
  // Prefers the GLUT window's size and falls back to the view size when that window does not
  // exist.
  const int w = glut_window ? glut_window->w() : gViewWidth;
  const int h = glut_window ? glut_window->h() : gViewHeight;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  gluOrtho2D(0, w, 0, h);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // The translation moves the raster origin: 2 pixels right and row pixels up from the bottom.
  glTranslatef(2.0f, static_cast<float>(row), 0.0f);
  glColor3f(r, g, b);
  glRasterPos2i(0, 0);
  DrawBitmapText(text);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}

// Pushes nothing, so the caller must save and restore around it.
void SetOverlayLineState() {
  glDisable(GL_LIGHTING);
  glDisable(GL_COLOR_MATERIAL);
  glDepthFunc(GL_LEQUAL);
  // Compressing depth to 0..0.9999 puts lines just in front of surfaces drawn with the full range,
  // so GL_LEQUAL lets edges win over the faces they lie on.
  glDepthRange(0.0, 0.9999);
  glLineWidth(1.0f);
  glColor3ub(230, 230, 230);
  glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_POINT_SMOOTH);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_POLYGON_SMOOTH);
  // Polygons are drawn as outlines from here on.
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
}
