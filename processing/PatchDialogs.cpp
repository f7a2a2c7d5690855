/*
 * Builds the small tool dialogs of the patch commands and runs their Apply buttons. Each Show
 * function opens its window through BeginPatchDialog, which refuses a second copy by checking a
 * per-dialog slot. It adds spinners and a check button inside the frame, then an Apply callback
 * that reads the widgets when pressed and calls the patch tool, often inside a busy frame. Closing
 * hides the window, empties its slot and deletes it, so the next Show builds the dialog anew. The
 * widget pointers are file globals, meaningful only while their dialog is open. Four of the six
 * Show functions refuse to open while a surface scan runs.
 */
#include "processing/PatchDialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Spinner.H>

#include <vtkPolyData.h>

#include <algorithm>
#include <exception>

#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "editing/ToolDialogs.h"
#include "processing/PatchOverlap.h"
#include "processing/PatchRegistration.h"
#include "processing/PatchTools.h"
#include "processing/ProcessingFrame.h"
#include "processing/Reconstruction.h"
#include "scan/ScanState.h"

namespace {

// Indexes gPatchDialogs. kDialogCount sizes that array, so any new dialog needs its enumerator
// placed before kDialogCount.
enum PatchDialog { kOverlap, kMergeClouds, kSmoothClouds, kTriangulate2D, kRegister, kFastRegister, kDialogCount };
// One window per dialog, null while that dialog is closed.
Fl_Double_Window* gPatchDialogs[kDialogCount] = {};

// The tool dialogs' frame, with this file's own window slots.
Fl_Double_Window* BeginPatchDialog(PatchDialog which, const char* title, Fl_Callback* close) {
  // Null when this dialog is already open. Callers then return, leaving the open window as it is.
  if (gPatchDialogs[which]) return nullptr;
  // An FLTK window starts its own group, so the frame box and the caller's widgets become its
  // children until the dialog is ended.
  auto* w = new Fl_Double_Window(210, 205, title);
  gPatchDialogs[which] = w;
  w->color(fl_rgb_color(240, 240, 240));
  // The close callback also runs when the window is closed from its title bar, so that path
  // empties the slot too.
  w->callback(close);
  auto* frame = new Fl_Box(5, 5, 200, 195);
  frame->box(FL_THIN_DOWN_BOX);
  frame->color(fl_rgb_color(235, 235, 235));
  return w;
}

void ClosePatchDialog(PatchDialog which) {
  // A dialog that is not open is left alone, so closing twice does nothing.
  Fl_Double_Window* w = gPatchDialogs[which];
  if (!w) return;
  w->hide();
  // The slot is emptied before deletion, so a Show called afterwards builds a new window.
  gPatchDialogs[which] = nullptr;
  // Deletion is deferred to the event loop, so a window can be closed from its own callback.
  Fl::delete_widget(w);
}

// True, after telling the user, while a surface scan runs; the Show functions that call it then
// return without opening.
bool RefuseWhileScanning() {
  if (!gSurfaceScanning) return false;
  ShowMessageBox(kStopScanningFirstText, "Warning", MessageIcon::Information);
  return true;
}

Fl_Check_Button* CheckedButton(const char* label, int width, const char* tip) {
  // The width passed here is replaced by the resize below, which gives every such button 125
  // pixels.
  Fl_Check_Button* b = AddCheckButton(label, 65, width, tip);
  // Far enough left that the whole label shows inside the frame.
  b->resize(75, b->y(), 125, b->h());
  // Starts checked, with a green mark.
  b->value(1);
  b->selection_color(fl_rgb_color(0, 235, 0));
  return b;
}

// ---- Overlap Removal ---------------------------------------------------------------------------

Fl_Spinner* gOverlapRadius;
// Read only by ApplyOverlapRemoval, while the dialog is open.
Fl_Check_Button* gOverlapAverage;

void CloseOverlapRemovalDialog(Fl_Widget*, void*) { ClosePatchDialog(kOverlap); }
void ApplyOverlapRemoval(Fl_Widget*, void*) {
  // Does nothing when RefuseWithoutModel reports that there is no model.
  if (RefuseWithoutModel()) return;
  try {
    // The radius and the box are read when Apply is pressed, not when the dialog opens.
    ResolveOverlapBetweenParts(gOverlapRadius->value(), gOverlapAverage->value() != 0);
  } catch (const std::exception& e) {
    // A tool failure is reported here instead of leaving the FLTK callback as an exception.
    ReportProcessingFailure(e.what());
  }
}

// ---- Merge PointClouds -------------------------------------------------------------------------

Fl_Spinner* gMergeRadius;
Fl_Check_Button* gMergeAverage;

void CloseMergePointCloudsDialog(Fl_Widget*, void*) { ClosePatchDialog(kMergeClouds); }
void ApplyMergePointClouds(Fl_Widget*, void*) {
  // With fewer than two patches the press does nothing and shows no message.
  if (gPatchCount >= 2) MergePatchClouds(gMergeRadius->value(), gMergeAverage->value() != 0);
}

// ---- Smooth Point Clouds -----------------------------------------------------------------------

Fl_Spinner *gSmoothIterations, *gSmoothClosest, *gSmoothWeight;

void CloseSmoothPointCloudsDialog(Fl_Widget*, void*) { ClosePatchDialog(kSmoothClouds); }
void ApplySmoothPointClouds(Fl_Widget*, void*) {
  // The iteration count is truncated to int; the closest-point count and the weight go through as
  // doubles.
  SmoothPatchClouds(static_cast<int>(gSmoothIterations->value()), gSmoothClosest->value(), gSmoothWeight->value());
}

// ---- Delaunay2D Triangulation ------------------------------------------------------------------

Fl_Spinner *gBatchAlpha, *gBatchTolerance;

void CloseBatchTriangulate2DDialog(Fl_Widget*, void*) { ClosePatchDialog(kTriangulate2D); }
void ApplyBatchTriangulate2D(Fl_Widget*, void*) {
  // Alpha and tolerance are narrowed to float for the triangulation.
  const float alpha = static_cast<float>(gBatchAlpha->value());
  const float tolerance = static_cast<float>(gBatchTolerance->value());
  // The trailing zeros fill the remaining parameters of TriangulatePatches2D for the Delaunay 2D
  // case.
  RunBusyFrame(gGeneratingMeshes,
               [&] { return TriangulatePatches2D(kReconstructDelaunay2D, alpha, tolerance, 0, 0, 0, 0, 0); });
}

// ---- Register Meshes ---------------------------------------------------------------------------

Fl_Spinner *gRegisterIterations, *gRegisterRadius, *gRegisterThreshold;

void CloseRegisterMeshesDialog(Fl_Widget*, void*) { ClosePatchDialog(kRegister); }
void ApplyRegisterMeshes(Fl_Widget*, void*) {
  // Needs at least two patches and a first patch whose mesh has points; otherwise the press does
  // nothing.
  if (gPatchCount < 2 || !PatchMesh(0) || !PatchMesh(0)->GetPoints()) return;
  const int iterations = static_cast<int>(gRegisterIterations->value());
  const double radius = gRegisterRadius->value(), threshold = gRegisterThreshold->value();
  // The values are copied into locals first, so the lambda does not read the widgets while the
  // busy frame runs.
  RunBusyFrame(gRegisteringMeshes, [&] { return RegisterMeshesAndRebuild(iterations, radius, threshold); });
}

// ---- Mesh Registration (fast) ------------------------------------------------------------------

Fl_Spinner *gFastLandmarks, *gFastIterations, *gFastDistance;

void CloseFastRegisterMeshesDialog(Fl_Widget*, void*) { ClosePatchDialog(kFastRegister); }
void ApplyFastRegisterMeshes(Fl_Widget*, void*) {
  const int landmarks = static_cast<int>(gFastLandmarks->value());
  const int iterations = static_cast<int>(gFastIterations->value());
  const double distance = gFastDistance->value();
  // The two counts are truncated to int before the busy frame starts.
  RunBusyFrame(gRegisteringMeshes, [&] { return FastRegisterPatches(landmarks, iterations, distance); });
}

}  // namespace

void ShowOverlapRemovalDialog(Fl_Widget*, void*) {
  if (RefuseWhileScanning()) return;
  // The close callback passed here empties this dialog's slot.
  Fl_Double_Window* w = BeginPatchDialog(kOverlap, "Overlap Removal", CloseOverlapRemovalDialog);
  if (!w) return;
  gOverlapRadius = AddRealSpinner("Radius", 40, 0, 10000, 0.1, 1, "Specify radius value for closest points.");
  gOverlapAverage = CheckedButton("Average Method", 110,
                                  "If it is checked, points will be merged using average of the overlapped points.");
  AddApplyButton(ApplyOverlapRemoval);
  // The Apply button is added after the fields, before the dialog is ended.
  EndToolDialog(w);
}

void ShowMergePointCloudsDialog(Fl_Widget*, void*) {
  if (RefuseWhileScanning()) return;
  // The title differs from the menu command's name. Apply does nothing with fewer than two
  // patches.
  Fl_Double_Window* w = BeginPatchDialog(kMergeClouds, "Overlap Points Removal/Merging", CloseMergePointCloudsDialog);
  if (!w) return;
  gMergeRadius = AddRealSpinner("Radius", 40, 0, 1000000, 0.1, 1,
                                "Specify radius value for closest point. Imagine a sphere around a point, so what "
                                "should be the size of that sphere?");
  gMergeAverage = CheckedButton(
      "Merging Method", 70,
      "If it is checked, points will be merged using average of the overlapped points, For example: If two points "
      "are detected in 1mm radius then both points will be removed and a new point will be created at the average "
      "position of both points. If it is unchecked, points will be merged using closest points criteria. For "
      "example: If two points are detected in 1mm radius then one point will be removed and other will be remained "
      "the same.");
  AddApplyButton(ApplyMergePointClouds);
  EndToolDialog(w);
}

void ShowSmoothPointCloudsDialog(Fl_Widget*, void*) {
  // Unlike overlap removal, this dialog opens even while a scan runs.
  Fl_Double_Window* w = BeginPatchDialog(kSmoothClouds, "Smooth Point Clouds", CloseSmoothPointCloudsDialog);
  if (!w) return;
  gSmoothIterations = AddCountSpinner("Iterations", 40, 1, 100000, 1, 5,
                                      "Specify how many times do you want to run the smoothing loop? This is the "
                                      "number of total iterations for Laplacian-HC Smoothing.");
  // The upper limit is one less than the model's vertex count, and at least 0: 500 vertices allow
  // up to 499. It is fixed when the dialog opens and does not follow later changes to the model.
  gSmoothClosest = AddCountSpinner("Closest Points", 65, 0, std::max(gVertexCount - 1, 0), 1, 6,
                                   "How many closest points you want to include for optimization.");
  // With "%.*f" the spinner takes its precision from the step, so a step of 1 shows whole counts
  // without decimals.
  gSmoothClosest->format("%.*f");
  gSmoothWeight = AddRealSpinner("Weight", 90, 0, 10000, 0.1, 0.3, "Specify the mass value.");
  AddApplyButton(ApplySmoothPointClouds);
  EndToolDialog(w);
}

void ShowBatchTriangulate2DDialog(Fl_Widget*, void*) {
  if (RefuseWhileScanning()) return;
  // The title names the Delaunay 2D method that Apply passes to the triangulation.
  Fl_Double_Window* w = BeginPatchDialog(kTriangulate2D, "Delaunay2D Triangulation", CloseBatchTriangulate2DDialog);
  if (!w) return;
  gBatchAlpha = AddRealSpinner("Alpha", 40, 0, 100000, 0.1, 1, "Specify the alpha or distance value to control output.");
  gBatchTolerance = AddRealSpinner("Tolerance", 65, 0, 100000, 0.1, 0, "Specify the tolerance value to control output.");
  AddApplyButton(ApplyBatchTriangulate2D);
  EndToolDialog(w);
}

void ShowRegisterMeshesDialog(Fl_Widget*, void*) {
  if (RefuseWhileScanning()) return;
  // Apply reads these three values and checks the patches again when pressed.
  Fl_Double_Window* w = BeginPatchDialog(kRegister, "Register Meshes", CloseRegisterMeshesDialog);
  if (!w) return;
  gRegisterIterations =
      AddCountSpinner("Iterations", 40, 1, 100000, 1, 100, "Specify the number of iterations you want to run.");
  gRegisterRadius = AddRealSpinner(
      "Overlap Radius", 65, 0, 10000, 0.1, 1,
      "Specify the radius around a point for optimization. If the minimum distance between two patches is more than "
      "this value, then alignment may not occur. This value must be bigger than the minimum distance between two "
      "patches.");
  gRegisterThreshold = AddRealSpinner("Threshold", 90, 0, 10000, 0.1, 0.5,
                                      "Specify the curvature threshold value. Lower value increases the accuracy.");
  AddApplyButton(ApplyRegisterMeshes);
  EndToolDialog(w);
}

void ShowFastRegisterMeshesDialog(Fl_Widget*, void*) {
  // Opens even during a scan, like the smoothing dialog.
  Fl_Double_Window* w = BeginPatchDialog(kFastRegister, "Mesh Registration", CloseFastRegisterMeshesDialog);
  if (!w) return;
  // The same tip serves both loop counts.
  const char* loopTip = "Specify how many times do you want to run the optimization loop?";
  gFastLandmarks = AddCountSpinner("N Iterations", 40, 1, 100000, 1, 200, loopTip);
  gFastIterations = AddCountSpinner("Optimization Iterations", 65, 0, 100000, 1, 200, loopTip);
  gFastDistance = AddRealSpinner("Maximum Distant", 90, 0, 1, 0.0001, 0.0001,
                                 "Specify the maximum mean distance value for loop stopping criteria.");
  // The long labels need the room left of narrower fields.
  for (Fl_Spinner* s : {gFastLandmarks, gFastIterations, gFastDistance}) {
    s->labelsize(10);
    // At x 128 with width 70 the right edge is at 198, inside the frame that ends at 205.
    s->resize(128, s->y(), 70, s->h());
  }
  AddApplyButton(ApplyFastRegisterMeshes);
  EndToolDialog(w);
}
