// "Model Reduction": the cutting-plane dialog, its Apply and the planes drawn in the view.
#include <GL/glew.h>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Spinner.H>

#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "editing/CuttingPlanes.h"
#include "editing/RepairCommands.h"
#include "editing/ToolDialogs.h"
#include "scan/ScanState.h"
#include "app/model/RenderFlags.h"

namespace {

// The depth is read both by the drawing and by Apply.
void SetCuttingDepth(Fl_Widget* w, void*) { gCuttingDepth = static_cast<float>(static_cast<Fl_Spinner*>(w)->value()); }
void SetPlanesShown(Fl_Widget* w, void*) { gCuttingPlanesShown = static_cast<Fl_Check_Button*>(w)->value(); }

// Draws both planes as translucent quads in hinge coordinates, from depth up to the box top: green
// through the picked point, red through that point turned by angle. It then stores the normals of
// those same planes for Apply, so the cut matches what is on screen.
void DrawCuttingPlanePair(const Float3& top, const Float3& picked, float depth, float angle) {
  // Counted from the hinge, where the planes are drawn.
  const Float3& o = gCuttingPlaneHinge;
  const Float3 p{picked.x - o.x, picked.y - o.y, picked.z - o.z};
  // Box top measured from the hinge, to match the translated matrix below.
  const float high = top.z - o.z;
  float h, k;
  TurnAboutZ(p, angle, &h, &k);
  glPushMatrix();
  glTranslatef(o.x, o.y, o.z);
  glColor4f(0.0f, 0.5f, 0.0f, 0.5f);
  glBegin(GL_POLYGON);
  glVertex3f(0, 0, depth);
  glVertex3f(0, 0, high);
  glVertex3f(p.x, p.y, high);
  glVertex3f(p.x, p.y, depth);
  glEnd();
  glColor4f(0.5f, 0.0f, 0.0f, 0.5f);
  glBegin(GL_POLYGON);
  glVertex3f(0, 0, depth);
  glVertex3f(0, 0, high);
  glVertex3f(h, k, high);
  glVertex3f(h, k, depth);
  glEnd();
  glPopMatrix();
  // While the planes are hidden this call does not run, so the stored normals keep their values
  // from the last frame that drew them.
  ComputeCuttingPlaneNormals(high, p, depth, angle, &gCuttingPlaneNormal1, &gCuttingPlaneNormal2);
}

}  // namespace

void ShowCuttingPlanesDialog(Fl_Widget*, void*) {
  Fl_Double_Window* w = BeginToolDialog(kToolCuttingPlanes, "Model Reduction", CloseCuttingPlanesDialog);
  if (!w) return;
  Fl_Spinner* depth = AddCountSpinner("Depth of Cutting", 40, -1000000, 1000000, 1, 0, "Depth of cutting along the Z-axis, from the middle of the view.");
  depth->format("%.*f");
  depth->callback(SetCuttingDepth);
  // The globals are reset together with the widgets, so a new dialog starts with depth 0 and the
  // planes shown.
  gCuttingDepth = 0.0f;
  Fl_Check_Button* shown = AddCheckButton("On/Off Planes", 65, 100, "Hide or show cutting planes.");
  shown->value(1);
  shown->callback(SetPlanesShown);
  gCuttingPlanesShown = 1;
  AddApplyButton(ApplyCuttingPlanes);
  // The last child is the widget added most recently, the Apply button.
  w->child(w->children() - 1)->tooltip(
      "Hold 'Ctrl' key  and press Left_Mouse_Button onto the mesh model. You will see two planes with red and "
      "green colors. Adjust both planes with keyboard's UP and DOWN keys, then press 'Apply' this button.");
  gCuttingPlanesDialogBuilt = 1;
  EndToolDialog(w);
}

void CloseCuttingPlanesDialog(Fl_Widget*, void*) { CloseToolDialog(kToolCuttingPlanes); }

void ApplyCuttingPlanes(Fl_Widget*, void*) {
  if (gSurfaceScanning) {
    ShowMessageBox(kStopScanningFirstText, "Warning", MessageIcon::Information);
    return;
  }
  if (RefuseWithoutModel()) return;
  // A point must have been picked, because the normals come from drawing the planes through it.
  if (!gCuttingPointPicked || !gTriangles || gTriangleCount < 1 || gVertexCount < 1) {
    ShowMessageBox("Why don't you press [Ctrl_Key+Left_Mouse_Btn] on model profile first? It only works on "
                   "triangular mesh model.",
                   "Error", MessageIcon::Information);
    return;
  }
  // Model drawing is off during the cut, which also keeps DrawCuttingPlanes from rewriting the
  // normals meanwhile.
  gRenderFlags.drawModel = 0;
  BeginProgressBar();
  const bool cut = CutModelWithPlanes(gCuttingDepth, static_cast<float>(gCuttingPlaneAngle));
  if (cut) RefreshModelBuffersAfterEdit();
  EndProgressBar();
  gRenderFlags.drawModel = 1;
  // Told with the model shown behind the box.
  if (!cut)
    ShowMessageBox("Triangles are not detected inside of cutting planes. Try again...", "Error", MessageIcon::Error);
}

void DrawCuttingPlanes() {
  if (!gCuttingPointPicked || !gRenderFlags.drawModel || !gCuttingPlanesShown) return;
  // Saving every attribute lets the lighting, depth, culling and blend changes below be undone in
  // one pop.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushMatrix();
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_LINE_SMOOTH);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  // Depth test off and additive blending (source alpha, one) keep the planes visible through the
  // model.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  DrawCuttingPlanePair(gBoundingBoxMax, gCuttingPlanePoint, gCuttingDepth, static_cast<float>(gCuttingPlaneAngle));
  glPopMatrix();
  glPopAttrib();
}
