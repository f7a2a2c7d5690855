/*
 * Runs the CNC simulation's idle step and draws its tools with OpenGL immediate mode and GLU
 * quadrics. RunCncIdleStep advances the simulation and then rebuilds the normal lines.
 * DrawCncToolPass is the drawing entry. It returns at once unless tools are shown and a mode is
 * set; otherwise it draws the bounding boxes, then the cylinder cutters of the current mode, then
 * the loaded OBJ tool meshes. Each drawing routine pushes the GL attributes and the matrix it
 * changes and pops them again, so later passes see the state unchanged.
 */
#include "cnc/CncViewGui.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <cmath>

#include "app/model/RenderFlags.h"
#include "app/seam/UserInterface.h"
#include "cnc/CncState.h"
#include "cnc/CuttingTools.h"
#include "cnc/Simulation.h"
#include "view/ModelDrawing.h"

void RunCncIdleStep(double nowMs) {
  // Normal lines are rebuilt only when the step reports progress, the toggle is on and the line
  // array exists.
  if (!StepCncSimulation(nowMs)) return;
  if (GetViewToggle(kToggleVertexNormals) && gVertexNormalLines) ComputeVertexNormalLines();
  if (GetViewToggle(kToggleFaceNormals) && gFaceNormalLines) ComputeFaceNormalLines();
}

// ---- pieces -----------------------------------------------------------------------------------

void DrawFlatTriangles(const Float3* vertices, const Float3* faceNormals, const Int3* triangles, int count) {
  // Any null array or a non-positive count draws nothing. faceNormals is indexed by triangle and
  // vertices by the triangle's indices, so each triangle is lit flat with a single normal.
  if (!vertices || !faceNormals || !triangles || count <= 0) return;
  glBegin(GL_TRIANGLES);
  for (int i = 0; i < count; ++i) {
    const Int3& t = triangles[i];
    glNormal3f(faceNormals[i].x, faceNormals[i].y, faceNormals[i].z);
    for (int v : {t.v0, t.v1, t.v2}) glVertex3f(vertices[v].x, vertices[v].y, vertices[v].z);
  }
  glEnd();
}

void DrawToolEndDisc(float cx, float cy, float radius) {
  glBegin(GL_POLYGON);
  float angle = 0.0f;
  // Twenty vertices 0.31415927 rad apart make a full turn (20 × 0.314 ≈ 2π). The disc lies in z =
  // 0, the plane where gluCylinder starts.
  for (int i = 0; i < 20; ++i, angle += 0.31415927f)
    glVertex3f(cx + radius * std::cos(angle), cy + radius * std::sin(angle), 0.0f);
  glEnd();
}

void DrawTranslucentBox(const Float3 c[8], float red, float blue, float green, float alpha) {
  glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_ENABLE_BIT);
  glPushMatrix();
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_LINE_SMOOTH);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Depth writes are off so that the translucent faces do not hide what lies behind them. They are
  // switched back on before the attributes are popped.
  glDepthMask(GL_FALSE);
  glColor4f(red, green, blue, alpha);
  // Four corner indices per face, six quads in all, each face of the box drawn once.
  const int faces[6][4] = {{3, 2, 6, 7}, {5, 4, 0, 1}, {7, 6, 4, 5}, {1, 0, 2, 3}, {6, 2, 0, 4}, {3, 7, 5, 1}};
  glBegin(GL_QUADS);
  for (const auto& f : faces)
    for (int k : f) glVertex3f(c[k].x, c[k].y, c[k].z);
  glEnd();
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glEnable(GL_LIGHTING);
  glPopMatrix();
  glPopAttrib();
}

void DrawToolBoundingBoxes() {
  if (!gRenderFlags.showBoundingBox) return;
  const CncSimulationState& s = gCncState;
  glPushMatrix();
  // Ball mill: a cube of side 2r centred on cutter 1. For example, r = 5 at x = -10 spans x from
  // -15 to -5. Modes other than these two draw no box.
  if (gCncToolMode == CncToolMode::BallMill) {
    const Float3& c = s.cutter1Position;
    const float r = s.cutter1Radius;
    DrawBoundingBox(Float3{c.x - r, c.y - r, c.z - r}, Float3{c.x + r, c.y + r, c.z + r}, 0.2f, 0.9f, 0.6f, 0.2f);
  } else if (gCncToolMode == CncToolMode::RotatedBit) {
    // Worked out here: drawing leaves the simulation's own tool box alone.
    float m[16];
    float r = 0.0f;
    // The placement is computed here from CuttingPlacement rather than read from
    // gCncState.toolBoxCorners.
    CuttingPlacement(m, &r);
    const ToolBox box = ComputeToolBoxOf(r, s.toolLength, m);
    DrawTranslucentBox(box.corners, 0.7f, 0.4f, 0.0f, 0.8f);
    DrawBoundingBox(box.max, box.min, 0.0f, 0.5f, 0.4f, 0.3f);
  }
  glPopMatrix();
}

namespace {

void SetDiffuse(float r, float g, float b) {
  const float colour[4] = {r, g, b, 1.0f};
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, colour);
}

// A cutter body: a cylinder of toolLength along +Z from the current origin, and its end disc.
void DrawCutterBody(GLUquadric* q, float radius) {
  // 20 slices and 20 stacks, running along +Z of the current frame from its origin.
  gluCylinder(q, radius, radius, gCncState.toolLength, 20, 20);
  DrawToolEndDisc(0.0f, 0.0f, radius);
}

void DrawCutterAt(GLUquadric* q, const Float3& p, float degrees, float ax, float ay, float az, float radius) {
  glPushMatrix();
  // Translating before rotating turns the cutter about its own point, not about the world origin.
  glTranslatef(p.x, p.y, p.z);
  glRotatef(degrees, ax, ay, az);
  DrawCutterBody(q, radius);
  glPopMatrix();
}

void DrawVerticalBall(GLUquadric* q, const Float3& p, float radius) {
  glPushMatrix();
  glTranslatef(p.x, p.y, p.z);
  // A -90° turn about X maps +Z onto +Y, so the shank rises from the ball's centre above the
  // workpiece.
  glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
  gluSphere(q, radius, 20, 20);
  gluCylinder(q, radius, radius, gCncState.toolLength, 20, 20);
  glPopMatrix();
}

}  // namespace

void DrawCuttingTools() {
  const CncSimulationState& s = gCncState;
  GLUquadric* q = gluNewQuadric();
  // Returns before any push, so there is nothing to pop.
  if (!q) return;
  gluQuadricNormals(q, GLU_SMOOTH);
  gluQuadricTexture(q, GL_TRUE);
  // The polygon bit is saved because of the glPolygonMode call below. The two matrix pushes are
  // matched by the two pops at the end.
  glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_ENABLE_BIT | GL_POLYGON_BIT);
  glPushMatrix();
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glEnable(GL_LIGHTING);
  glShadeModel(GL_SMOOTH);
  glPushMatrix();
  SetDiffuse(0.5f, 0.5f, 0.5f);
  const float r1 = s.cutter1Radius, r2 = s.cutter2Radius;
  switch (gCncToolMode) {
    case CncToolMode::RotatedBit:
      // The rotated bit turns about Y by -toolAngle; with the default of -30 that is +30°.
      DrawCutterAt(q, s.cutter1Position, -s.toolAngle, 0.0f, 1.0f, 0.0f, r1);
      break;
    case CncToolMode::EndMill:
      DrawCutterAt(q, s.cutter1Position, -90.0f, 1.0f, 0.0f, 0.0f, r1);
      break;
    case CncToolMode::AlignedBit:
      // A zero rotation leaves the aligned bit lying along +Z.
      DrawCutterAt(q, s.cutter1Position, 0.0f, 0.0f, 1.0f, 0.0f, r1);
      break;
    case CncToolMode::BallMill:
      DrawCutterAt(q, s.cutter1Position, -90.0f, 1.0f, 0.0f, 0.0f, r1);
      DrawVerticalBall(q, s.cutter1Position, r1);
      break;
    case CncToolMode::TwoToolsEndMill:
    case CncToolMode::TwoToolsBallMill:
      // Two-tool modes: the first cutter lies along +Z at bitPosition. The second, drawn darker,
      // stands vertical at cutter2Position, with a ball added in the ball-mill variant.
      DrawCutterAt(q, s.bitPosition, 0.0f, 0.0f, 1.0f, 0.0f, r1);
      SetDiffuse(0.2f, 0.2f, 0.2f);
      DrawCutterAt(q, s.cutter2Position, -90.0f, 1.0f, 0.0f, 0.0f, r2);
      if (gCncToolMode == CncToolMode::TwoToolsBallMill) DrawVerticalBall(q, s.cutter2Position, r2);
      break;
    case CncToolMode::NoTool:
      break;
  }
  glPopMatrix();
  glPopMatrix();
  glPopAttrib();
  gluDeleteQuadric(q);
}

void DrawCncToolPass() {
  const CncSimulationState& s = gCncState;
  if (!s.showTools || gCncToolMode == CncToolMode::NoTool) return;
  DrawToolBoundingBoxes();
  DrawCuttingTools();
  glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_ENABLE_BIT);
  glPushMatrix();
  // The material change lies inside the pushed lighting bit, so the pop restores it.
  SetDiffuse(0.391f, 0.588f, 0.604f);
  const float angle = -CutterToolAngle();
  const CuttingToolMesh& bit = gHorizontalBitMesh;
  const CuttingToolMesh& mill = gVerticalEndMillMesh;
  if (IsSingleToolMode(gCncToolMode)) {
    const Float3& p = s.cutter1Position;
    glTranslatef(p.x, p.y, p.z);
    glRotatef(angle, 0.0f, 1.0f, 0.0f);
    // The bit mesh is shifted 15 along the rotated Z. The vertical mesh undoes this with -15, so
    // it sits at cutter1Position itself. Both meshes are drawn when both flags are set.
    glTranslatef(0.0f, 0.0f, 15.0f);
    if (s.usesHorizontalBit) DrawFlatTriangles(bit.vertices, bit.faceNormals, bit.triangles, bit.triangleCount);
    if (s.usesVerticalCutter) {
      SetDiffuse(0.0f, 0.7f, 0.7f);
      glTranslatef(0.0f, 0.0f, -15.0f);
      DrawFlatTriangles(mill.vertices, mill.faceNormals, mill.triangles, mill.triangleCount);
    }
  } else {
    if (s.usesHorizontalBit) {
      // Each mesh has its own push and pop, so the bit's translation does not carry over into the
      // mill's placement.
      glPushMatrix();
      glTranslatef(s.bitPosition.x, s.bitPosition.y, s.bitPosition.z);
      glRotatef(angle, 0.0f, 1.0f, 0.0f);
      glTranslatef(0.0f, 0.0f, 15.0f);
      DrawFlatTriangles(bit.vertices, bit.faceNormals, bit.triangles, bit.triangleCount);
      glPopMatrix();
    }
    if (s.usesVerticalCutter) {
      glPushMatrix();
      SetDiffuse(0.0f, 0.7f, 0.7f);
      glTranslatef(s.cutter2Position.x, s.cutter2Position.y, s.cutter2Position.z);
      glRotatef(angle, 0.0f, 1.0f, 0.0f);
      DrawFlatTriangles(mill.vertices, mill.faceNormals, mill.triangles, mill.triangleCount);
      glPopMatrix();
    }
  }
  glPopMatrix();
  glPopAttrib();
}
