// Rendering > Triangulate, Data Reduction, Tools, Smoothing and Subdivision entries that run the VTK
// workers: prompts and dialogs read here, the work runs in the busy frame.
#include "processing/ProcessingCommands.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Spinner.H>

#include <cstdlib>
#include <string>

#include "app/model/Model.h"
#include "app/model/Normals.h"
#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"
#include "editing/ToolDialogs.h"
#include "processing/MeshProcessing.h"
#include "processing/PclWorkers.h"
#include "processing/ProcessingFrame.h"
#include "processing/Reconstruction.h"
#include "scan/ScanState.h"

namespace {

// Shown in place of any work when a command finds the model has too few vertices.
const char* const kImportFirstText = "Why don't you import a Mesh model first?";
const char* const kDivisionX = "Specify the number of division along X-axis.";
const char* const kDivisionY = "Specify the number of division along Y-axis.";
const char* const kDivisionZ = "RSpecify the number of division along Z-axis.";

// Returns true after warning the user, so callers can stop with a single test while a surface scan
// is running.
bool RefuseWhileScanning() {
  if (!gSurfaceScanning) return false;
  ShowMessageBox(kStopScanningFirstText, "Warning", MessageIcon::Information);
  return true;
}

// A model needs at least two vertices. With gVertexCount 0 or 1 this shows the information box and
// returns true, so the caller does nothing.
bool NoModel() {
  if (gVertexCount > 1) return false;
  ShowMessageBox(kImportFirstText, "Information", MessageIcon::Information);
  return true;
}

// Reads a spinner as float for values that are passed on as float.
float Real(const Fl_Spinner* s) { return static_cast<float>(s->value()); }
// Converts the spinner value to int, which drops the fraction: 2.9 becomes 2 and -0.5 becomes 0.
int Count(const Fl_Spinner* s) { return static_cast<int>(s->value()); }

// ---- the widgets of each dialog (valid while its window exists) --------------------------------

Fl_Spinner *gSplatRadius, *gSplatContour, *gSplatDimX, *gSplatDimY, *gSplatDimZ;
// Like the splat spinners, these pointers are set only when their dialog is built. The Apply
// callbacks read them and may run only while that window is open.
Fl_Spinner *gSlowAlpha, *gSlowTolerance;
Fl_Spinner *gDecimationReduction, *gDecimationFeatureAngle, *gDecimationX, *gDecimationY, *gDecimationZ;
Fl_Spinner* gHoleSize;
// One set of these widgets for each advanced smoothing dialog. ShowSmoothingDialog fills it and
// ReadSmoothing turns it into VtkSmoothingParameters.
struct SmoothingWidgets {
  Fl_Spinner *iterations, *featureAngle, *edgeAngle, *factor;
  Fl_Check_Button *excludeBorder, *smoothEdge;
};
SmoothingWidgets gLaplacianAdvanced, gTaubinAdvanced;
Fl_Spinner *gMergeVoxels, *gMergeDistance;
Fl_Spinner *gVoxelSpace, *gVoxelDistance, *gVoxelDimX, *gVoxelDimY, *gVoxelDimZ;

// ---- reconstruction -------------------------------------------------------------------------------

void CloseGaussianSplat(Fl_Widget*, void*) { CloseToolDialog(kToolGaussianSplat); }
void CloseTriangulate2D(Fl_Widget*, void*) { CloseToolDialog(kToolTriangulate2D); }
void CloseTriangulate3DSlow(Fl_Widget*, void*) { CloseToolDialog(kToolTriangulate3DSlow); }

// Every value is read from the dialog before the busy frame starts. ReconstructModelSurface takes
// its arguments by position: the first two slots, zero here, are the ones the Delaunay and point
// reconstructions use, followed by radius, contour and the three sample dimensions.
void ApplyGaussianSplat(Fl_Widget*, void*) {
  if (NoModel()) return;
  const float radius = Real(gSplatRadius);
  const double contour = gSplatContour->value();
  const int x = Count(gSplatDimX), y = Count(gSplatDimY), z = Count(gSplatDimZ);
  RunBusyFrame(gGeneratingMeshes,
               [&] { return ReconstructModelSurface(kReconstructGaussianSplat, 0, 0, radius, contour, x, y, z); });
}

// The 2D triangulation dialog keeps no widget pointers. Each widget writes its global as soon as
// it changes, and ApplyTriangulate2D reads only those globals.
void SetSearchRadius(Fl_Widget* w, void*) { gTriangulate2DSearchRadius = Real(static_cast<Fl_Spinner*>(w)); }
void SetPreserveFeatures(Fl_Widget* w, void*) { gTriangulate2DPreserveFeatures = static_cast<Fl_Check_Button*>(w)->value(); }
void SetAlpha2D(Fl_Widget* w, void*) { gTriangulate2DAlpha = Real(static_cast<Fl_Spinner*>(w)); }
void SetTolerance2D(Fl_Widget* w, void*) { gTriangulate2DTolerance = Real(static_cast<Fl_Spinner*>(w)); }

// Needs a vertex array with at least three points. With fewer, nothing runs and no busy frame
// appears.
void ApplyTriangulate2D(Fl_Widget*, void*) {
  if (RefuseWithoutModel() || !gVertices || gVertexCount < 3) return;
  RunBusyFrame(gGeneratingMeshes, [] {
    // The points first move onto their moving-least-squares fit; the count stays.
    if (gTriangulate2DSearchRadius > 0.0f && RefineVerticesMovingLeastSquares(gTriangulate2DSearchRadius)) {
      UpdateModelBoundingBox();
      RefreshView(ViewRefresh::Positions, gVertexCount);  // also when the triangulation makes nothing
    }
    // The command counts as done only when TriangulateModel2D returns exactly 1.
    return TriangulateModel2D() == 1;
  });
}

// Alpha and tolerance go into the first two positional slots of ReconstructModelSurface. The splat
// slots are zero.
void ApplyTriangulate3DSlow(Fl_Widget*, void*) {
  if (RefuseWithoutModel()) return;
  const float alpha = Real(gSlowAlpha), tolerance = Real(gSlowTolerance);
  RunBusyFrame(gGeneratingMeshes,
               [&] { return ReconstructModelSurface(kReconstructDelaunay3D, alpha, tolerance, 0, 0, 0, 0, 0); });
}

// ---- decimation -----------------------------------------------------------------------------------

Fl_Menu_Item gDecimationMethodItems[] = {
    {"Select Mesh Decimation Method", 0, nullptr, nullptr, 0, 0, 0, 0, 0},
    {"Pro Decimation", 0, nullptr, nullptr, FL_MENU_RADIO, 0, 0, 0, 0},
    {"Quadric Clustering", 0, nullptr, nullptr, FL_MENU_RADIO, 0, 0, 0, 0},
    {"Quadric Decimation", 0, nullptr, nullptr, FL_MENU_RADIO | FL_MENU_VALUE, 0, 0, 0, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0}};

// Greys out widgets that the chosen decimation method does not use, so only the relevant fields
// can be edited.
void SetActive(Fl_Widget* w, bool on) {
  if (on)
    w->activate();
  else
    w->deactivate();
}

// The choice shows the method in force (the item after the heading), which Apply runs.
void ShowDecimationMethod(Fl_Choice* choice) {
  // Pro takes precedence over clustering. When neither flag is set, the third item ("Quadric
  // Decimation") is shown. Item 0 is the heading and is never selected here.
  const int item = gDecimationUsePro ? 1 : gDecimationUseClustering ? 2 : 3;
  gDecimationMethodItems[item].setonly();
  choice->value(item);
  // Reduction applies to Pro and Quadric, the feature angle only to Pro, and the three divisions
  // only to Quadric Clustering.
  SetActive(gDecimationReduction, !gDecimationUseClustering);
  SetActive(gDecimationFeatureAngle, gDecimationUsePro);
  SetActive(gDecimationX, gDecimationUseClustering);
  SetActive(gDecimationY, gDecimationUseClustering);
  SetActive(gDecimationZ, gDecimationUseClustering);
}

// Passes the label of the picked item, or null when there is none, to
// SelectDecimationMethodByText. It then redraws the choice from the flags, so the heading never
// stays selected.
void SelectDecimationMethod(Fl_Widget* w, void*) {
  auto* choice = static_cast<Fl_Choice*>(w);
  const Fl_Menu_Item* item = choice->mvalue();
  // The heading "Select Mesh Decimation Method" picks nothing: the method in force stays.
  SelectDecimationMethodByText(item ? item->label() : nullptr);
  ShowDecimationMethod(choice);
}

// Parameters for all three methods are read every time. DecimateModel uses whichever of them its
// one-hot flags pick.
void ApplyMeshDecimation(Fl_Widget*, void*) {
  if (RefuseWithoutModel()) return;
  DecimationParameters p;
  p.reductionPercent = gDecimationReduction->value();
  p.featureAngle = gDecimationFeatureAngle->value();
  p.xDivisions = Count(gDecimationX);
  p.yDivisions = Count(gDecimationY);
  p.zDivisions = Count(gDecimationZ);
  // Checks the flags in the same order of precedence as ShowDecimationMethod. If none of the three
  // is set, the work reports false without touching the model.
  RunBusyFrame(gDecimatingMeshes, [&] {
    if (gDecimationUsePro) return DecimateModel(1, 0, 0, p);
    if (gDecimationUseClustering) return DecimateModel(0, 1, 0, p);
    if (gDecimationUseQuadric) return DecimateModel(0, 0, 1, p);
    return false;
  });
}

void CloseMeshDecimation(Fl_Widget*, void*) { CloseToolDialog(kToolMeshDecimation); }

// ---- hole filling, smoothing, merging, voxelizing -------------------------------------------------

void CloseFillHoles(Fl_Widget*, void*) { CloseToolDialog(kToolFillHoles); }
// Hole filling needs a triangle mesh: a point set or an empty model returns before the busy frame.
void ApplyFillHoles(Fl_Widget*, void*) {
  if (RefuseWithoutModel() || !gTriangles || gVertexCount == 0 || gTriangleCount == 0) return;
  const double size = gHoleSize->value();
  RunBusyFrame(gFillingHoles, [&] { return FillModelHolesWorker(size); });
}

// Check buttons count as on for any nonzero value. Iterations are converted to int like the other
// counts.
VtkSmoothingParameters ReadSmoothing(const SmoothingWidgets& w) {
  VtkSmoothingParameters p;
  p.iterations = Count(w.iterations);
  p.featureAngle = w.featureAngle->value();
  p.edgeAngle = w.edgeAngle->value();
  p.smoothingFactor = w.factor->value();
  p.excludeBorder = w.excludeBorder->value() != 0;
  p.smoothEdge = w.smoothEdge->value() != 0;
  return p;
}
// SmoothModelVTK's first argument picks the filter: 1 here for Laplacian, 0 in the Taubin variant
// below.
void ApplyLaplacianSmoothAdvanced(Fl_Widget*, void*) {
  if (RefuseWithoutModel()) return;
  const VtkSmoothingParameters p = ReadSmoothing(gLaplacianAdvanced);
  RunBusyFrame(gSmoothingMeshes, [&] { return SmoothModelVTK(1, p); });
}
void ApplyTaubinSmoothAdvanced(Fl_Widget*, void*) {
  if (RefuseWithoutModel()) return;
  const VtkSmoothingParameters p = ReadSmoothing(gTaubinAdvanced);
  RunBusyFrame(gSmoothingMeshes, [&] { return SmoothModelVTK(0, p); });
}
void CloseLaplacianAdvanced(Fl_Widget*, void*) { CloseToolDialog(kToolLaplacianSmoothAdvanced); }
void CloseTaubinAdvanced(Fl_Widget*, void*) { CloseToolDialog(kToolTaubinSmoothAdvanced); }

// Builds both advanced smoothing dialogs, which differ only in their defaults. Laplacian starts
// with 3 iterations and factor 1 (max 100). Taubin starts with 20 iterations and factor 0.01 (max
// 2). Both start with feature angle 30 and edge angle 90.
void ShowSmoothingDialog(ToolWindowIndex index, const char* title, Fl_Callback* close, Fl_Callback* apply,
                         SmoothingWidgets* w, int iterations, double factor, double factorMaximum) {
  if (RefuseWhileScanning()) return;
  Fl_Double_Window* window = BeginToolDialog(index, title, close);
  // When BeginToolDialog yields no window, nothing is built and *w keeps the pointers it held
  // before.
  if (!window) return;
  w->iterations = AddCountSpinner("Iterations", 10, 1, 10000, 1, iterations,
                                  "Specify how many times do you want to run the smoothing loop? This is the number "
                                  "of total iterations for Laplacian Smoothing.");
  w->featureAngle = AddRealSpinner("Feature Angle", 35, 0, 180, 0.1, 30, "Specify the feature angle for sharp edges.");
  w->edgeAngle = AddRealSpinner("Edge Angle", 60, 0, 180, 0.1, 90, "Specify the edge angle to control edge smoothing.");
  w->factor = AddRealSpinner("Smoothing Factor", 85, 0, factorMaximum, 0.1, factor,
                             "Specify the relaxation factor for laplacian smoothing. In general, small relaxation "
                             "factors and large numbers of iterations are more stable than larger relaxation factors "
                             "and smaller numbers of iterations.");
  w->excludeBorder = AddCheckButton("Exclude Border", 110, 100, "If it is checked, borders will be considered for smoothing.");
  w->smoothEdge = AddCheckButton("Smooth Edge", 130, 100, "If it is checked, Feature Edges will be considered for smoothing.");
  AddResetButton();
  AddApplyButton(apply);
  EndToolDialog(window);
}

void CloseMergeMeshes(Fl_Widget*, void*) { CloseToolDialog(kToolMergeMeshes); }
void ApplyMergeMeshes(Fl_Widget*, void*) {
  // Merging needs at least two vertices and one triangle. The dialog's division spinners are not
  // read.
  if (RefuseWithoutModel() || !gVertices || !gTriangles || gVertexCount <= 1 || gTriangleCount <= 0) return;
  const double voxels = gMergeVoxels->value(), distance = gMergeDistance->value();
  RunBusyFrame(gMergingMeshes, [&] { return MergeModelMeshes(voxels, distance); });
}

void CloseVoxelize(Fl_Widget*, void*) { CloseToolDialog(kToolVoxelizeMesh); }
void ApplyVoxelizeMesh(Fl_Widget*, void*) {
  if (RefuseWithoutModel() || !gVertices || !gTriangles || gVertexCount <= 1 || gTriangleCount <= 0) return;
  const double space = gVoxelSpace->value(), distance = gVoxelDistance->value();
  const int x = Count(gVoxelDimX), y = Count(gVoxelDimY), z = Count(gVoxelDimZ);
  RunBusyFrame(gVoxelizingMeshes, [&] { return VoxelizeModel(space, distance, x, y, z); });
}

// Scanning and model checks come first. The subdivision type is captured by value for the work.
void Subdivide(int type) {
  if (RefuseWhileScanning() || RefuseWithoutModel()) return;
  RunBusyFrame(gSubdividingMeshes, [type] { return SubdivideModelVTK(type); });
}

}  // namespace

// Unlike Power Crust, cancelling or entering a value that fails validation still runs the
// reconstruction, with 20 neighbours. For example, "35" gives 35 and "abc" gives 20. The count is
// passed as float in the first positional slot.
void ReconstructFromUnorganizedPoints(Fl_Widget*, void*) {
  if (NoModel()) return;
  int neighbours = 20;
  std::string answer;
  if (AskLine("Specify the number of neighbors each point has.", "20", &answer) &&
      ValidatePositiveNumber(answer.c_str())) {
    neighbours = std::atoi(answer.c_str());
    if (neighbours < 0) neighbours = 20;
  }
  RunBusyFrame(gGeneratingMeshes, [&] {
    return ReconstructModelSurface(kReconstructUnorganizedPoints, static_cast<float>(neighbours), 0, 0, 0, 0, 0, 0);
  });
}

// Cancelling the prompt ends the command. Text that fails validation or parses negative falls back
// to the 0.6 tolerance.
void ReconstructPowerCrust(Fl_Widget*, void*) {
  if (NoModel()) return;
  std::string answer;
  if (!AskLine("Specify tolerance value. Be careful, large value can make crash.", "0.6", &answer)) return;
  float value = 0.6f;
  if (ValidatePositiveNumber(answer.c_str())) {
    value = std::strtof(answer.c_str(), nullptr);
    if (value < 0.0f) value = 0.6f;
  }
  RunBusyFrame(gGeneratingMeshes,
               [&] { return ReconstructModelSurface(kReconstructPowerCrust, value, 0, 0, 0, 0, 0, 0); });
}

// Sample dimensions range from 0 to 100 and start at 50. They are converted with Count when
// applied.
void ShowGaussianSplatDialog(Fl_Widget*, void*) {
  if (RefuseWhileScanning()) return;
  Fl_Double_Window* w = BeginToolDialog(kToolGaussianSplat, "Generate Gaussian Splatter", CloseGaussianSplat);
  if (!w) return;
  gSplatRadius = AddRealSpinner("Radius", 40, 0, 100000, 0.01, 0.05, "Specify the radius of propagation of the splat.");
  gSplatContour = AddRealSpinner("Contour", 65, 0, 10000, 0.01, 0.01, "Specify the contour value.");
  gSplatDimX = AddCountSpinner("Sample Dim X", 90, 0, 100, 1, 50, kDivisionX);
  gSplatDimY = AddCountSpinner("Sample Dim Y", 115, 0, 100, 1, 50, kDivisionY);
  gSplatDimZ = AddCountSpinner("Sample Dim Z", 140, 0, 100, 1, 50, kDivisionZ);
  AddApplyButton(ApplyGaussianSplat);
  EndToolDialog(w);
}

void ShowTriangulate2DDialog(Fl_Widget*, void*) {
  if (RefuseWhileScanning()) return;
  Fl_Double_Window* w = BeginToolDialog(kToolTriangulate2D, "2D Triangulation", CloseTriangulate2D);
  if (!w) return;
  // Two framed boxes group the dialog: "Smooth" at y 10, height 75, and "Triangulate" at y 90,
  // height 80. Each label is drawn inside its box at the top left.
  w->color(FL_BACKGROUND_COLOR);
  for (const auto& group : {std::make_pair("Smooth", 10), std::make_pair("Triangulate", 90)}) {
    auto* box = new Fl_Box(10, group.second, 190, group.second == 10 ? 75 : 80, group.first);
    box->box(FL_THIN_DOWN_BOX);
    box->labelfont(FL_BOLD);
    box->labelsize(11);
    box->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
  }
  // The dialog does not copy its start values into the Triangulate2D globals. Until a widget is
  // changed, Apply uses whatever the globals already hold.
  Fl_Spinner* radius = AddRealSpinner("Search Radius", 40, 0, 100000, 0.1, 0,
                                      "Specify the radius around a point for nearest neighbors.\n\n Specify zero (0) "
                                      "if you do not want to smooth the point cloud before triangulation.");
  radius->callback(SetSearchRadius);
  // The check button starts unchecked whatever gTriangulate2DPreserveFeatures holds. It writes the
  // global only when toggled.
  auto* preserve = new Fl_Check_Button(25, 65, 125, 20, "Preserve Features");
  preserve->labelsize(11);
  preserve->tooltip("If it is checked, the features could be preserved but it can take some more time.");
  preserve->callback(SetPreserveFeatures);
  Fl_Spinner* alpha = AddRealSpinner("Alpha", 120, 0, 100000, 0.01, 0.65,
                                     "Specify the alpha or distance value to control output.");
  alpha->callback(SetAlpha2D);
  Fl_Spinner* tolerance = AddRealSpinner("Tolerance", 145, 0, 100000, 0.1, 0, "Specify the tolerance value to control output.");
  tolerance->callback(SetTolerance2D);
  AddApplyButton(ApplyTriangulate2D);
  EndToolDialog(w);
}

void ShowTriangulate3DSlowDialog(Fl_Widget*, void*) {
  if (RefuseWhileScanning()) return;
  Fl_Double_Window* w = BeginToolDialog(kToolTriangulate3DSlow, "Generate Mesh", CloseTriangulate3DSlow);
  if (!w) return;
  gSlowAlpha = AddRealSpinner("Alpha", 40, 0, 100000, 0.1, 0.7, "Specify the alpha or distance value to control output.");
  gSlowTolerance = AddRealSpinner("Tolerance", 65, 0, 100000, 0.01, 0.01, "Specify the tolerance value to control output.");
  AddApplyButton(ApplyTriangulate3DSlow);
  EndToolDialog(w);
}

void ShowMeshDecimationDialog(Fl_Widget*, void*) {
  if (RefuseWhileScanning()) return;
  Fl_Double_Window* w = BeginToolDialog(kToolMeshDecimation, "Mesh Decimation", CloseMeshDecimation);
  if (!w) return;
  // The reduction is a percentage of triangles removed: 70 turns 100 triangles into 30, as the
  // tooltip says.
  gDecimationReduction = AddRealSpinner("Reduction %age", 20, 0, 100, 0.1, 70,
                                        "Specify the reduction percentage. For example: 70% reduction means if there "
                                        "was 100 triangles, now there will be 30.");
  gDecimationFeatureAngle = AddRealSpinner("Feature Angle", 45, 0, 180, 0.1, 45, "Specify the mesh feature angle.");
  gDecimationX = AddCountSpinner("X - Division", 70, 0, 100, 1, 95, kDivisionX);
  gDecimationY = AddCountSpinner("Y - Division", 95, 0, 100, 1, 95, kDivisionY);
  gDecimationZ = AddCountSpinner("Z - Division", 120, 0, 100, 1, 95, kDivisionZ);
  // Wide enough for the methods' names; "Method" still fits at its left.
  auto* method = new Fl_Choice(55, 145, 145, 20, "Method");
  method->labelsize(11);
  method->textsize(11);
  method->color(fl_rgb_color(230, 230, 230));
  method->menu(gDecimationMethodItems);
  // Must come after the five spinners above exist, because it activates or deactivates them
  // through the globals.
  ShowDecimationMethod(method);
  method->callback(SelectDecimationMethod);
  method->tooltip("Select any decimation method.\n\nIf Quadric-Decimation does not preserve the color information, "
                  "then try Pro-Decimation.");
  AddApplyButton(ApplyMeshDecimation);
  EndToolDialog(w);
}

void ShowFillHolesDialog(Fl_Widget*, void*) {
  if (RefuseWhileScanning()) return;
  Fl_Double_Window* w = BeginToolDialog(kToolFillHoles, "Hole Filling", CloseFillHoles);
  if (!w) return;
  // Range 0 to 1000000, starting at 70. The value is read as double when Apply is pressed.
  gHoleSize = AddRealSpinner("Hole Size", 40, 0, 1000000, 0.1, 70, "Specify the maximum hole size to fill.");
  AddApplyButton(ApplyFillHoles);
  EndToolDialog(w);
}

void ShowLaplacianSmoothAdvancedDialog(Fl_Widget*, void*) {
  ShowSmoothingDialog(kToolLaplacianSmoothAdvanced, "Laplacian Smoothing", CloseLaplacianAdvanced,
                      ApplyLaplacianSmoothAdvanced, &gLaplacianAdvanced, 3, 1, 100);
}

void ShowTaubinSmoothAdvancedDialog(Fl_Widget*, void*) {
  ShowSmoothingDialog(kToolTaubinSmoothAdvanced, "Taubin Smoothing", CloseTaubinAdvanced, ApplyTaubinSmoothAdvanced,
                      &gTaubinAdvanced, 20, 0.01, 2);
}

void SubdivideLinear(Fl_Widget*, void*) { Subdivide(kSubdivideLinear); }
void SubdivideLoop(Fl_Widget*, void*) { Subdivide(kSubdivideLoop); }
void SubdivideButterfly(Fl_Widget*, void*) { Subdivide(kSubdivideButterfly); }
void SubdivideSqrt3(Fl_Widget*, void*) { Subdivide(kSubdivideSqrt3); }
void SubdivideCatmullClark(Fl_Widget*, void*) { Subdivide(kSubdivideCatmullClark); }
// Runs directly without a busy frame. Unlike the other entries, it has no scanning check.
void RemoveUnusedPoints(Fl_Widget*, void*) {
  if (!RefuseWithoutModel()) RemoveUnusedPointsFromModel();
}

void ShowMergeMeshesDialog(Fl_Widget*, void*) {
  if (RefuseWhileScanning()) return;
  Fl_Double_Window* w = BeginToolDialog(kToolMergeMeshes, "Merge Meshes", CloseMergeMeshes);
  if (!w) return;
  // The voxel ratio is limited to 0.05 through 1 and the distance to 0.09 through 1. These two
  // values are all that ApplyMergeMeshes reads.
  gMergeVoxels = AddRealSpinner("Voxels Ratio", 40, 0.05, 1, 0.01, 0.4, "Specify a particular contour value.");
  gMergeDistance = AddRealSpinner("Maximum Distance", 65, 0.09, 1, 0.1, 1,
                                  "Specify the distance away from surface of input geometry to sample. Smaller values "
                                  "make large increases in performance.");
  // The division spinners are shown disabled and are not kept, so they never reach the merge.
  AddCountSpinner("X - Division", 90, 0, 300, 1, 100, kDivisionX)->deactivate();
  AddCountSpinner("Y - Division", 115, 0, 300, 1, 100, kDivisionY)->deactivate();
  AddCountSpinner("Z - Division", 140, 0, 300, 1, 100, kDivisionZ)->deactivate();
  AddApplyButton(ApplyMergeMeshes);
  EndToolDialog(w);
}

void ShowVoxelizeMeshDialog(Fl_Widget*, void*) {
  if (RefuseWhileScanning()) return;
  Fl_Double_Window* w = BeginToolDialog(kToolVoxelizeMesh, "Voxelization", CloseVoxelize);
  if (!w) return;
  // Space and distance are passed as double and the three dimensions as int counts from 0 to 300.
  gVoxelSpace = AddRealSpinner("Voxel Space", 40, 0, 10000, 0.01, 0.5, "Specify the voxel space size.");
  gVoxelDistance = AddRealSpinner("Max Distance", 65, 0, 10000, 0.01, 0.01, "Specify the maximum distance value.");
  gVoxelDimX = AddCountSpinner("X - Dimension", 90, 0, 300, 1, 50, kDivisionX);
  gVoxelDimY = AddCountSpinner("Y - Dimension", 115, 0, 300, 1, 50, kDivisionY);
  gVoxelDimZ = AddCountSpinner("Z - Dimension", 140, 0, 300, 1, 50, kDivisionZ);
  AddApplyButton(ApplyVoxelizeMesh);
  EndToolDialog(w);
}
