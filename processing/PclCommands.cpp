// The PCL commands' dialogs and prompts: widgets are read here, the work runs in the workers under
// one guard, so no PCL exception leaves an FLTK callback.
#include "processing/PclCommands.h"

#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Spinner.H>

#include <cstdlib>
#include <functional>
#include <string>

#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "editing/ToolDialogs.h"
#include "processing/PclWorkers.h"
#include "scan/ScanState.h"

namespace {

// Shown by NoModel when there is nothing to reconstruct; the three texts after it are tooltips
// that several dialogs below share.
const char* const kImportFirstText = "Why don't you import a Mesh model first?";
const char* const kNeighboursText = "Specify the number of neighborhoods for normal estimation.";
const char* const kRadiusText = "Specify the radius around a point for nearest neighbors.";
const char* const kPreserveText = "If it is checked, the features could be preserved but it can take some more time.";

// While a surface scan is running this shows a warning box and returns true, so the register,
// greedy and Poisson dialogs do not open at all.
bool RefuseWhileScanning() {
  if (!gSurfaceScanning) return false;
  ShowMessageBox(kStopScanningFirstText, "Warning", MessageIcon::Information);
  return true;
}

// A model counts as present only with more than one vertex: with gVertexCount at 0 or 1 this shows
// the import hint and returns true, and the caller stops.
bool NoModel() {
  if (gVertexCount > 1) return false;
  ShowMessageBox(kImportFirstText, "Information", MessageIcon::Information);
  return true;
}

// A reconstruction that made no surface says so (an exception has spoken already).
void RunReconstruction(const std::function<bool()>& work) {
  // The box counter is read before the work so that, afterwards, it tells whether anything was
  // shown meanwhile. A failed run with the counter unchanged (3 before, 3 after) gets the generic
  // error; at 4 the user has been told already and no second box appears.
  const int shown = gMessageBoxesShown;
  if (!RunPclCommand(&gGeneratingMeshes, work) && gMessageBoxesShown == shown)
    ShowMessageBox("Could not generate the mesh.", "Error", MessageIcon::Error);
}

// Spinners hold doubles: Count truncates toward zero, so 20.9 becomes 20, and Real narrows to
// float for the workers that take floats.
int Count(const Fl_Spinner* s) { return static_cast<int>(s->value()); }
float Real(const Fl_Spinner* s) { return static_cast<float>(s->value()); }

// A check button from AddCheckButton whose check mark is drawn in the given colour, since an
// Fl_Check_Button draws its mark in its selection colour.
Fl_Check_Button* AddMarkedCheckButton(const char* label, int y, Fl_Color mark, const char* tooltip) {
  Fl_Check_Button* b = AddCheckButton(label, y, 70, tooltip);
  b->selection_color(mark);
  return b;
}

// ---- smoothing ----------------------------------------------------------------------------------------

void CloseSurfelSmooth(Fl_Widget*, void*) { CloseToolDialog(kToolSurfelSmooth); }
// The smoothing spinners copy each change into the globals at once, so the Apply callbacks read
// those globals rather than the widgets.
void SetSurfelSearchRadius(Fl_Widget* w, void*) { gSurfelSearchRadius = Real(static_cast<Fl_Spinner*>(w)); }
void SetSurfelSmoothingScale(Fl_Widget* w, void*) { gSurfelSmoothingScale = Real(static_cast<Fl_Spinner*>(w)); }
// The lambda reads the globals when it runs, so it takes whatever the widgets last wrote; a null
// flag pointer goes to RunPclCommand here, while the reconstructions pass gGeneratingMeshes.
void ApplySurfelSmoothing(Fl_Widget*, void*) {
  if (RefuseWithoutModel()) return;
  RunPclCommand(nullptr, [] { return SurfelSmoothModel(gSurfelSearchRadius, gSurfelSmoothingScale); });
}

void CloseRefineSmooth(Fl_Widget*, void*) { CloseToolDialog(kToolRefineSmooth); }
void SetRefineSearchRadius(Fl_Widget* w, void*) { gRefineSearchRadius = Real(static_cast<Fl_Spinner*>(w)); }
void SetRefinePreserveFeatures(Fl_Widget* w, void*) {
  gRefinePreserveFeatures = static_cast<Fl_Check_Button*>(w)->value();
}
// Same order as surfel smoothing: the model check first, then the worker with the values the
// widgets last stored.
void ApplyRefineSmoothing(Fl_Widget*, void*) {
  if (RefuseWithoutModel()) return;
  RunPclCommand(nullptr, [] { return RefineSmoothModel(gRefineSearchRadius, gRefinePreserveFeatures); });
}

// ---- registration -------------------------------------------------------------------------------------

Fl_Spinner *gIcpIterations, *gIcpRansacIterations, *gIcpDistance, *gIcpFitness;
// The registration widgets are kept so that Apply can read them when it is pressed; unlike the
// smoothing dialogs, they have no callbacks of their own.
Fl_Check_Button* gIcpIncremental;

void CloseRegisterPointClouds(Fl_Widget*, void*) { CloseToolDialog(kToolRegisterPointClouds); }
void ApplyRegisterPointClouds(Fl_Widget*, void*) {
  // Every setting is read from the widgets before the work starts, so the worker sees one
  // snapshot; the iteration counts are truncated to int, and distance and epsilon are taken from
  // value() with no cast.
  IcpSettings s;
  s.maxIterations = Count(gIcpIterations);
  s.ransacIterations = Count(gIcpRansacIterations);
  s.maxCorrespondenceDistance = gIcpDistance->value();
  s.fitnessEpsilon = gIcpFitness->value();
  const int incremental = gIcpIncremental->value();
  // RegisterPointCloudsICP returns a number, and only a result above zero counts as success for
  // RunPclCommand.
  RunPclCommand(nullptr, [&] { return RegisterPointCloudsICP(incremental, s) > 0; });
}

// ---- greedy projection and Poisson ---------------------------------------------------------------------

Fl_Spinner *gGreedyK, *gGreedyRadius, *gGreedyMu, *gGreedyNeighbours;
// The greedy dialog's widgets, all read together on Apply.
Fl_Check_Button *gGreedyFixNormals, *gGreedyFixFaces;

void CloseGreedyTriangulation(Fl_Widget*, void*) { CloseToolDialog(kToolGreedyTriangulation); }
void ApplyGreedyTriangulation(Fl_Widget*, void*) {
  if (RefuseWithoutModel()) return;
  GreedySettings s;
  s.kSearch = Count(gGreedyK);
  s.radius = gGreedyRadius->value();
  s.mu = gGreedyMu->value();
  s.maxNeighbours = Count(gGreedyNeighbours);
  s.fixNormals = gGreedyFixNormals->value();
  s.fixFaces = gGreedyFixFaces->value();
  // Goes through RunReconstruction, so a run that builds no surface and shows no message of its
  // own still ends with an error box.
  RunReconstruction([&] { return GreedyTriangulateModel(s); });
}

Fl_Spinner *gPoissonK, *gPoissonDepth, *gPoissonSolverDivide, *gPoissonIsoDivide;

void ClosePoissonReconstruction(Fl_Widget*, void*) { CloseToolDialog(kToolPoissonReconstruction); }
void ApplyPoissonReconstruction(Fl_Widget*, void*) {
  // Poisson uses NoModel, so a model of fewer than two vertices stops here with the import hint.
  if (NoModel()) return;
  const int k = Count(gPoissonK);
  const float depth = Real(gPoissonDepth), solver = Real(gPoissonSolverDivide), iso = Real(gPoissonIsoDivide);
  // The range check truncates the depth, so 0.9 becomes 0 and is refused, and the limit plus 0.5
  // truncates to the limit and passes; the worker still receives the untruncated float.
  if (static_cast<int>(depth) < 1 || static_cast<int>(depth) > kMaxPoissonDepth) {
    ShowMessageBox("The depth must be from 1 to " + std::to_string(kMaxPoissonDepth) +
                       ": a deeper tree needs more memory than this computer has.",
                   "Error", MessageIcon::Error);
    return;
  }
  // Only the depth is bounded here; k, solver divide and iso divide reach the worker with whatever
  // the spinners allow.
  RunReconstruction([&] { return PoissonReconstructModel(k, depth, solver, iso); });
}

}  // namespace

void ShowSurfelSmoothDialog(Fl_Widget*, void*) {
  // A null window from BeginToolDialog ends the function before any widget is added.
  Fl_Double_Window* w = BeginToolDialog(kToolSurfelSmooth, "Surfel Smoothing", CloseSurfelSmooth);
  if (!w) return;
  AddRealSpinner("Search Radius", 40, 0.0001, 100000, 0.1, 5, kRadiusText)->callback(SetSurfelSearchRadius);
  AddRealSpinner("Smoothing Scale", 65, 0.0001, 100000, 0.1, 1.5, "Specify the smoothing factor.")
      ->callback(SetSurfelSmoothingScale);
  AddResetButton();
  AddApplyButton(ApplySurfelSmoothing);
  // The window's last child is the widget added most recently, the Apply button, so this tooltip
  // lands on it; adding any widget after AddApplyButton would move the tooltip to that widget.
  w->child(w->children() - 1)
      ->tooltip("If you do not see any smoothness, then try to increase the radius parameter value.");
  EndToolDialog(w);
}

void ShowRefineSmoothDialog(Fl_Widget*, void*) {
  Fl_Double_Window* w = BeginToolDialog(kToolRefineSmooth, "Refine Smoothing", CloseRefineSmooth);
  if (!w) return;
  AddRealSpinner("Search Radius", 40, 0.0001, 100000, 0.1, 5, kRadiusText)->callback(SetRefineSearchRadius);
  AddMarkedCheckButton("Preserve Feature", 65, fl_rgb_color(0, 235, 0), kPreserveText)
      ->callback(SetRefinePreserveFeatures);
  AddResetButton();
  AddApplyButton(ApplyRefineSmoothing);
  // As in the surfel dialog, this relies on the Apply button being the newest child of the window.
  w->child(w->children() - 1)
      ->tooltip("This filter works best with point clouds. So, try to use this filter on point cloud first. On "
                "meshes, this filter will require large value of Search Radius that can smooth too much (if mesh is "
                "not cleaned. If mesh has holes or shells then clean it first.).\n\nIf you want to smooth a 2D mesh "
                "then export into points only format *.xyz (in case of point cloud with RGB) or *.asc, then import "
                "the exported *.xyz or *.asc file, apply this filter and triangulate using 2D triangulation.");
  EndToolDialog(w);
}

void ShowRegisterPointCloudsDialog(Fl_Widget*, void*) {
  // The scan check comes before any window is created.
  if (RefuseWhileScanning()) return;
  Fl_Double_Window* w = BeginToolDialog(kToolRegisterPointClouds, "Register Point Clouds", CloseRegisterPointClouds);
  if (!w) return;
  // The returned spinners go into the globals that ApplyRegisterPointClouds reads.
  gIcpIterations = AddCountSpinner("Iterations", 40, 1, 10000, 1, 100, "Specify the number of iterations you want to run.");
  gIcpRansacIterations = AddCountSpinner("Optimization Iter", 65, 0, 10000, 1, 100,
                                         "Specify the number of iterations for internal optimization.");
  gIcpDistance = AddRealSpinner("Corresponding Dist", 90, 0, 10000, 0.1, 1, "Specify the maximum corresponding distance.");
  gIcpDistance->labelsize(9);  // the longest label, kept inside the window
  gIcpFitness = AddRealSpinner("Fitness Epsilon", 115, 0, 10000, 0.0001, 0.0001, "Specify the the fitness epsilon.");
  gIcpIncremental = AddMarkedCheckButton(
      "Inc. Registration", 140, fl_rgb_color(0, 235, 0),
      "If checked, it means the registration will be performed incrementally. (For example: "
      "0pc_&_1pc->then->1pc_&_2pc->then->2pc_&_3pc and so on. If not checked, then It means registration will be "
      "performed using the previous registration step. (For example: "
      "0pc_&_1pc->then->both(0pc+1pc)_&_2pc->then->all_previous(0pc+1pc+2pc)_&_3pc and so on.)");
  AddApplyButton(ApplyRegisterPointClouds);
  EndToolDialog(w);
}

void ShowGreedyTriangulationDialog(Fl_Widget*, void*) {
  if (RefuseWhileScanning()) return;
  Fl_Double_Window* w =
      BeginToolDialog(kToolGreedyTriangulation, "Greedy Projection Triangulation", CloseGreedyTriangulation);
  if (!w) return;
  gGreedyK = AddCountSpinner("K Search", 20, 1, 100000, 1, 20, kNeighboursText);
  gGreedyRadius = AddRealSpinner("Radius", 45, 0, 10000, 0.1, 10,
                                 "Specify the radius around each point to determine the neighborhood.");
  gGreedyMu = AddRealSpinner("Mu", 70, 0, 100, 0.1, 1.3,
                             "Specify the multiplier of the nearest neighbor distance to obtain the final search radius.");
  gGreedyNeighbours = AddCountSpinner("N Neighbors", 95, 0, 10000, 1, 20,
                                      "Specify the number Neighbors you want to use for the search.");
  gGreedyFixNormals = AddMarkedCheckButton("Fix Normals", 120, fl_rgb_color(240, 0, 0),
                                           "if it is checked, normals will be consistented in the right direction.");
  gGreedyFixFaces = AddMarkedCheckButton("Fix Faces", 145, fl_rgb_color(240, 0, 0),
                                         "if it is checked, faces orientation will be consistented in the ccw direction.");
  // Both fixes start checked; the values are set after creation because AddMarkedCheckButton takes
  // no initial state.
  gGreedyFixNormals->value(1);
  gGreedyFixFaces->value(1);
  AddApplyButton(ApplyGreedyTriangulation);
  EndToolDialog(w);
}

void ShowPoissonReconstructionDialog(Fl_Widget*, void*) {
  if (RefuseWhileScanning()) return;
  Fl_Double_Window* w = BeginToolDialog(kToolPoissonReconstruction, "Generate Mesh", ClosePoissonReconstruction);
  if (!w) return;
  // K must be at least 1, while the depth spinner allows 0 to 100 in steps of 0.1, a wider range
  // than ApplyPoissonReconstruction accepts.
  gPoissonK = AddCountSpinner("K Search", 40, 1, 10000, 1, 100, kNeighboursText);
  gPoissonDepth = AddRealSpinner("Depth", 65, 0, 100, 0.1, 8,
                                 "Specify the depth of the tree that will be used for triangulation.");
  gPoissonSolverDivide = AddRealSpinner("Solver Divide", 90, 0, 100, 0.1, 8, "Specify the value for solver divide.");
  gPoissonIsoDivide = AddRealSpinner("ISO Divide", 115, 0, 100, 0.1, 8,
                                     "Specify the depth at which a block iso-surface extractor should be used to "
                                     "extract the iso-surface.");
  AddApplyButton(ApplyPoissonReconstruction);
  EndToolDialog(w);
}

void ReconstructMarchingCubes(Fl_Widget*, void*) {
  if (NoModel()) return;
  std::string answer;
  // A false return from AskLine ends the command before any work.
  if (!AskLine("Enter the grid resolution value.", "50", &answer)) return;
  int resolution = 50;
  // An answer that fails ValidatePositiveNumber does not refuse the command: resolution keeps 50,
  // the same value as the prompt's default, while a valid answer such as "80" becomes 80 through
  // atoi.
  if (ValidatePositiveNumber(answer.c_str())) resolution = std::atoi(answer.c_str());
  // Larger grids are refused before any work; one step above kMaxHoppeResolution, for example,
  // shows the error and returns.
  if (resolution > kMaxHoppeResolution) {
    ShowMessageBox("The grid resolution must not be larger than " + std::to_string(kMaxHoppeResolution) +
                       ": a finer grid needs more memory than this computer has.",
                   "Error", MessageIcon::Error);
    return;
  }
  // resolution is captured by value, so the lambda holds its own copy.
  RunReconstruction([resolution] { return MarchingCubesReconstructModel(resolution); });
}
