// "Mesh Filter": the fast cleaning of the model or its scan patches.
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Spinner.H>

#include "app/seam/UserInterface.h"
#include "editing/FastMeshCleaning.h"
#include "editing/TriangleRemoval.h"
#include "editing/RepairCommands.h"
#include "editing/ToolDialogs.h"
#include "scan/ScanState.h"

namespace {

// Each spinner callback copies its value into the matching global as soon as it changes;
// CleanModelFast reads the globals only when Apply runs, and they stay set for the rest of the
// program's run.
void SetMeshFilterAlpha(Fl_Widget* w, void*) { gMeshFilterAlpha = static_cast<float>(static_cast<Fl_Spinner*>(w)->value()); }
void SetMeshFilterEdgeAngle(Fl_Widget* w, void*) {
  gMeshFilterEdgeAngle = static_cast<float>(static_cast<Fl_Spinner*>(w)->value());
}
// The spinner's double is truncated toward zero to an int.
void SetMeshFilterNeighbors(Fl_Widget* w, void*) { gMeshFilterNeighbors = static_cast<int>(static_cast<Fl_Spinner*>(w)->value()); }

}  // namespace

// Builds the dialog from three spinners plus Reset and Apply buttons; when BeginToolDialog returns
// no window, nothing is built.
void ShowFastMeshCleaningDialog(Fl_Widget*, void*) {
  Fl_Double_Window* w = BeginToolDialog(kToolMeshFilter, "Mesh Filter", CloseMeshFilterDialog);
  if (!w) return;
  AddRealSpinner("Alpha", 40, 0, 90, 0.1, 80,
                 "Specify the triangle/face angle! this angle will be compared with the eye (0,0,1) (z-axis).\nAll "
                 "triangles having more than this value will be removed.")
      ->callback(SetMeshFilterAlpha);
  AddRealSpinner("Edge angle", 65, 0, 90, 0.1, 10,
                 "Specify the angle between two edges!\nIf one of the three angles of a triangle is less than this "
                 "value,\n then that triangle will be removed.")
      ->callback(SetMeshFilterEdgeAngle);
  AddCountSpinner("Neighbors", 90, 0, 1000, 1, 11,
                  "A triangle has 3 vertices and each vertex has shared triangles, so minimum how many shared "
                  "triangles should have the ith triangle? If you specify zero 0 which means that no triangle will "
                  "be removed based on this criteria, and if you specify 10, it means that a triangle with 10 "
                  "shared triangles will be remained only, all others will be removed.")
      ->callback(SetMeshFilterNeighbors);
  AddResetButton();
  // Apply works from the current globals, not from values read back from the spinners.
  AddApplyButton(ApplyFastMeshCleaning);
  EndToolDialog(w);
}

void CloseMeshFilterDialog(Fl_Widget*, void*) { CloseToolDialog(kToolMeshFilter); }

void ApplyFastMeshCleaning(Fl_Widget*, void*) {
  // A running surface scan is refused with a message before anything is touched.
  if (gSurfaceScanning) {
    ShowMessageBox(kStopScanningFirstText, "Warning", MessageIcon::Information);
    return;
  }
  if (RefuseWithoutModel()) return;
  // The busy flag stays raised until this function returns, through both the clean and the
  // refresh.
  BusyFlagScope busy(gFilteringPoints);
  // When the installed interface offers it, pending events get a turn before the clean starts.
  if (InstalledUserInterface().processEvents) InstalledUserInterface().processEvents();
  const int before = gTriangleCount;
  CleanModelFast(gMeshFilterAlpha, gMeshFilterEdgeAngle, gMeshFilterNeighbors);
  // Buffers are rebuilt only when the triangle count changed or gFilteredTriangleCount is above
  // zero.
  if (gTriangleCount != before || gFilteredTriangleCount > 0) RefreshModelBuffersAfterEdit();
}
