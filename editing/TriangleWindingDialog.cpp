// "Triangle Winding Correction": three ways to make the triangles' winding consistent.
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>

#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "editing/RepairCommands.h"
#include "editing/ToolDialogs.h"
#include "editing/TriangleWinding.h"
#include "scan/ScanState.h"
#include "view/ModelBuffers.h"

namespace {

// Appended to both edge-winding tooltips below.
constexpr const char* kFlipAdvice =
    "\nFinal mesh triangles may wind in a clock wise direction, you can flip the whole mesh into ccw direction "
    "using Menu->Rendering->Normals->Flip Mesh With Normals.";

// One row of the dialog: the button's label, the callback it runs and its tooltip.
struct WindingButton {
  const char* label;
  Fl_Callback* callback;
  const char* tooltip;
};

// Defined before kButtons on purpose: kButtons keeps c_str() pointers into these strings, and
// namespace-scope objects in one file are initialized in definition order.
const std::string kEdgeTip1 =
    std::string("This algorithm will correct the winding orientation of triangle's edges. Type of mesh does not "
                "matter for this algorithm, mesh could be manifold, non-manifold, 2D or 3D.") +
    kFlipAdvice;
const std::string kEdgeTip2 =
    std::string("This algorithm is less efficient than the above algorithm. But if the above algorithm named 'Fix "
                "Triangle Edges Winding in 3D - 1' does not correct the winding of edges, try this one. More than "
                "one iterations can be performed if needed. Type of mesh does not matter for this algorithm, mesh "
                "could be manifold, non-manifold, 2D or 3D.") +
    kFlipAdvice;

// Each entry becomes one button, top to bottom; the two edge-winding rows share OnFixEdgeWinding
// and differ only in label and tooltip.
const WindingButton kButtons[] = {
    {"Fix Triangle Winding to View Point", OnFixWindingToViewPoint,
     "All normals will be flipped to the Z-direction (0, 0, 1) and triangles will be winded into ccw direction. "
     "This algorithm will be helpful to fix 2D triangulation."},
    {"Fix Triangle Edges Winding in 3D - 1", OnFixEdgeWinding, kEdgeTip1.c_str()},
    {"Fix Triangle Edges Winding in 3D - 2", OnFixEdgeWinding, kEdgeTip2.c_str()},
    {"Fix Triangle Winding based on Normal", OnFixWindingByNormals,
     "This algorithm will check the direction of vertex and face normals, if they are opposite to each other then "
     "one triangle will be flipped. This algorithm will be very helpful to fix whole filled triangles. If there is "
     "one bad triangle between the one umbrella of triangles, this algorithm will fix that triangle in a fast "
     "way."},
};

// True, after a warning box, while a surface scan is running; callers return at once on true.
bool RefusedWhileScanning() {
  if (!gSurfaceScanning) return false;
  ShowMessageBox(kStopScanningFirstText, "Warning", MessageIcon::Information);
  return true;
}

}  // namespace

// Builds one 190 by 20 button per kButtons row; nothing is built when BeginToolDialog returns no
// window.
void ShowTriangleWindingDialog(Fl_Widget*, void*) {
  if (RefusedWhileScanning()) return;
  Fl_Double_Window* w = BeginToolDialog(kToolTriangleWinding, "Triangle Winding Correction", CloseTriangleWindingDialog);
  if (!w) return;
  // Rows are 25 apart, so the four buttons sit at y 30, 55, 80 and 105.
  int y = 30;
  for (const WindingButton& row : kButtons) {
    auto* b = new Fl_Button(10, y, 190, 20, row.label);
    b->labelfont(0);
    b->labelsize(10);
    b->tooltip(row.tooltip);
    b->callback(row.callback);
    y += 25;
  }
  EndToolDialog(w);
}

void CloseTriangleWindingDialog(Fl_Widget*, void*) { CloseToolDialog(kToolTriangleWinding); }

// The buffers are refreshed only when the correction reports it had a mesh; the && skips the
// correction when RefuseWithoutModel refuses.
void OnFixWindingToViewPoint(Fl_Widget*, void*) {
  if (!RefuseWithoutModel() && CorrectModelWindingToViewPoint()) RefreshModelBuffersAfterEdit();
}

void OnFixWindingByNormals(Fl_Widget*, void*) {
  // Five passes: each pass recomputes the normals the next one compares.
  if (!RefuseWithoutModel() && CorrectModelWindingByNormals(5)) RefreshModelBuffersAfterEdit();
}

void OnFixEdgeWinding(Fl_Widget*, void*) {
  // The scanning check comes first, so its warning is shown ahead of any missing-model refusal.
  if (RefusedWhileScanning() || RefuseWithoutModel()) return;
  if (CorrectModelEdgeWinding()) RefreshModelBuffersAfterEdit();
}
