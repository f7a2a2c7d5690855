// Rendering > Smoothing: the dialogs, each built from its widget rows, and their Apply callbacks,
// which read the widgets and run the core steps inside the Apply frame.
#include "editing/SmoothingDialogs.h"

#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Spinner.H>

#include <algorithm>
#include <memory>
#include <string>

#include "app/model/Adjacency.h"
#include "app/model/Model.h"
#include "app/model/Normals.h"
#include "app/seam/UserInterface.h"
#include "editing/AverageSmoothing.h"
#include "editing/BelyaevSmoothing.h"
#include "editing/FaceNormalSmoothing.h"
#include "editing/FiniteResult.h"
#include "editing/FujiwaraSmoothing.h"
#include "editing/LaplacianSmoothing.h"
#include "editing/MeanMedianFilters.h"
#include "editing/SusanSmoothing.h"
#include "editing/ToolDialogs.h"
#include "scan/ScanState.h"
#include "view/ModelBuffers.h"

namespace {

// ---- texts shared by several dialogs ------------------------------------------------------------

constexpr double kRealLow = -100000, kRealHigh = 100000, kRealStep = 0.0001;
// Tooltip of the Exclude Border box in most dialogs; the Fujiwara and Borders dialogs use their
// own texts.
const char* const kBordersNotConsidered = "If it is checked, borders will not be considered for smoothing.";
// Ends in "for " so each dialog's method name completes the sentence.
const char* const kIterationsTip =
    "Specify how many times do you want to run the smoothing loop? This is the number of total iterations for ";

// The iterations tooltip of a dialog: the shared sentence with the method's name and a full stop.
struct IterationsTip {
  std::string text;
  // The method name and a full stop are appended once at static initialisation, so "Taubin
  // Smoothing" gives "...iterations for Taubin Smoothing.". The dialogs pass text.c_str(), which
  // stays valid because these objects live for the whole program.
  explicit IterationsTip(const char* method) : text(std::string(kIterationsTip) + method + ".") {}
};
const IterationsTip kLaplacianIterationsTip("LapLacian Smoothing");
const IterationsTip kWeightedAngleIterationsTip("LapLacian Weighted Angle Smoothing");
const IterationsTip kHCIterationsTip("Laplacian-HC Smoothing");
// Also serves as the tooltip of the Borders dialog's Iterations.
const IterationsTip kFujiwaraIterationsTip("Fujiwara Smoothing");
const IterationsTip kTaubinIterationsTip("Taubin Smoothing");
const IterationsTip kFaceNormalsIterationsTip("Face Normals Smoothing");
const IterationsTip kMeanIterationsTip("Mesh Mean Smoothing");
const IterationsTip kMedianIterationsTip("Mesh Median Smoothing");
const IterationsTip kBelyaevIterationsTip("Feature Preserved based Belyaev Smoothing");

// The spinner value is truncated towards zero, so 2.9 reads as 2.
int Count(const Fl_Spinner* s) { return static_cast<int>(s->value()); }
float Real(const Fl_Spinner* s) { return static_cast<float>(s->value()); }
bool Checked(const Fl_Check_Button* b) { return b->value() != 0; }

// ---- the widgets of each dialog (valid while its gToolWindows entry is set) ------------------------

Fl_Spinner *gLaplacianIterations;
Fl_Check_Button* gLaplacianExcludeBorder;
Fl_Spinner *gWeightedAngleIterations, *gWeightedAngleDelta;
Fl_Check_Button* gWeightedAngleExcludeBorder;
Fl_Spinner *gHCIterations, *gHCAlpha, *gHCBeta;
Fl_Check_Button* gHCExcludeBorder;
Fl_Spinner *gFujiwaraIterations, *gFujiwaraDelta;
Fl_Check_Button* gFujiwaraExcludeBorder;
Fl_Spinner *gBorderIterations, *gBorderDelta;
Fl_Check_Button* gBorderExcludeBorder;
Fl_Spinner *gTaubinIterations, *gTaubinLambda, *gTaubinMu;
Fl_Check_Button* gTaubinExcludeBorder;
// Weight A and Weight B are read only when Enhance Feature is checked.
Fl_Spinner *gFaceNormalsIterations, *gFaceNormalsWeightA, *gFaceNormalsWeightB;
Fl_Check_Button* gFaceNormalsEnhance;
Fl_Spinner* gMeanIterations;
Fl_Check_Button* gMeanExcludeBorder;
Fl_Spinner* gMedianIterations;
Fl_Check_Button* gMedianExcludeBorder;
Fl_Spinner *gBelyaevIterations, *gBelyaevNormalsIterations, *gBelyaevFittingIterations, *gBelyaevDelta;
Fl_Check_Button* gBelyaevExcludeBorder;
// Closest Points is a count spinner but is read through Real.
Fl_Spinner *gAverageIterations, *gAverageClosestPoints, *gAverageWeight;
Fl_Check_Button* gAverageExcludeBorder;
// Sigma C and Sigma S share one row; Closest Points and Weight are read only when Optimization is
// checked.
Fl_Spinner *gSusanIterations, *gSusanSmoothingIterations, *gSusanSigmaC, *gSusanSigmaS, *gSusanClosestPoints,
    *gSusanWeight;
Fl_Check_Button *gSusanOptimization, *gSusanExcludeBorder;

// Every Apply and the Susan toggle test this first, since the widget pointers of a closed dialog
// must not be read.
bool IsOpen(ToolWindowIndex index) { return gToolWindows[index] != nullptr; }

void ProcessPendingEvents() {
  // Without an installed processEvents hook this does nothing.
  if (InstalledUserInterface().processEvents) InstalledUserInterface().processEvents();
}

// Only the vertex normals changed: re-upload that one buffer.
void UploadVertexNormalBuffer() {
  // Does nothing without vertex normals.
  if (gVertexNormals)
    UpdateFloat3Buffer(&gModelBuffers.vertexNormals, reinterpret_cast<const float*>(gVertexNormals), gVertexCount);
}

// The mean and median dialogs differ only in their pass and the start of "Iterations".
Fl_Spinner* AddFilterRows(const char* iterationsTip, double iterations, Fl_Check_Button** excludeBorder) {
  // Returns the iterations spinner and hands the checkbox back through excludeBorder.
  Fl_Spinner* count = AddCountSpinner("Iterations", 40, 1, 100000, 1, iterations, iterationsTip);
  // Delta is shown fixed at 1 and inactive; RunFilter never reads it.
  Fl_Spinner* delta =
      AddRealSpinner("Delta", 65, 0, 1, 0.1, 1, "Delta should be one for this algorithm. It could be less than one.");
  delta->deactivate();
  *excludeBorder = AddCheckButton("Exclude Border", 90, 100, kBordersNotConsidered);
  return count;
}

void RunFilter(Fl_Spinner* iterations, Fl_Check_Button* excludeBorder,
               bool (*pass)(const SmoothingMesh&, Float3*, bool)) {
  RunSmoothingCommand([&] {
    // The widgets are read once, before the passes.
    const int n = Count(iterations);
    const bool hold = Checked(excludeBorder);
    BeginProgressBar();
    for (int i = 0; i < n; ++i) {
      // Each pass starts from the geometric normals of the moved mesh.
      ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
      // A false pass is treated as out of memory: the report follows and the remaining passes are
      // skipped, but the progress bar still ends and the view is refreshed. With 0 or fewer
      // iterations no pass runs and only the refresh happens.
      if (!pass(CurrentSmoothingMesh(), gFaceNormals, hold)) {
        ReportOutOfMemory(1, false);
        break;
      }
    }
    EndProgressBar();
    RefreshAfterSmoothing();
  });
}

}  // namespace

// ---- Laplacian, weighted angle, Laplacian-HC ----------------------------------------------------------

void ShowLaplacianSmoothDialog(Fl_Widget*, void*) {
  // Widgets are added only when BeginToolDialog returns a window.
  Fl_Double_Window* w = BeginToolDialog(kToolLaplacianSmooth, "LapLacian Smoothing", CloseLaplacianSmoothDialog);
  if (!w) return;
  // Iterations here go up to 1000 with a default of 2, where the other dialogs allow 100000.
  gLaplacianIterations = AddCountSpinner("Iterations", 40, 1, 1000, 1, 2, kLaplacianIterationsTip.text.c_str());
  gLaplacianExcludeBorder = AddCheckButton("Exclude Border", 65, 100, kBordersNotConsidered);
  AddResetButton();
  AddApplyButton(ApplyLaplacianSmooth);
  EndToolDialog(w);
}

void ShowWeightedAngleSmoothDialog(Fl_Widget*, void*) {
  Fl_Double_Window* w =
      BeginToolDialog(kToolWeightedAngleSmooth, "Weighted Angle Smoothing", CloseWeightedAngleSmoothDialog);
  if (!w) return;
  gWeightedAngleIterations =
      AddCountSpinner("Iterations", 40, 1, 100000, 1, 5, kWeightedAngleIterationsTip.text.c_str());
  gWeightedAngleDelta = AddRealSpinner("Delta", 65, kRealLow, kRealHigh, kRealStep, 0.9, "Enter the value of Delta.");
  gWeightedAngleExcludeBorder = AddCheckButton("Exclude Border", 90, 100, kBordersNotConsidered);
  AddResetButton();
  AddApplyButton(ApplyWeightedAngleSmooth);
  EndToolDialog(w);
}

void ShowLaplacianHCSmoothDialog(Fl_Widget*, void*) {
  Fl_Double_Window* w =
      BeginToolDialog(kToolLaplacianHCSmooth, "Laplacian-HC Smoothing", CloseLaplacianHCSmoothDialog);
  if (!w) return;
  gHCIterations = AddCountSpinner("Iterations", 40, 1, 100000, 1, 5, kHCIterationsTip.text.c_str());
  gHCAlpha = AddRealSpinner("Alpha", 65, kRealLow, kRealHigh, kRealStep, 1.0, "Enter the value of Alpha.");
  gHCBeta = AddRealSpinner("Beta", 90, kRealLow, kRealHigh, kRealStep, 0.5, "Enter the value of Beta.");
  gHCExcludeBorder = AddCheckButton("Exclude Border", 115, 70, kBordersNotConsidered);
  AddResetButton();
  AddApplyButton(ApplyLaplacianHCSmooth);
  EndToolDialog(w);
}

void CloseLaplacianSmoothDialog(Fl_Widget*, void*) { CloseToolDialog(kToolLaplacianSmooth); }
void CloseWeightedAngleSmoothDialog(Fl_Widget*, void*) { CloseToolDialog(kToolWeightedAngleSmooth); }
void CloseLaplacianHCSmoothDialog(Fl_Widget*, void*) { CloseToolDialog(kToolLaplacianHCSmooth); }

void ApplyLaplacianSmooth(Fl_Widget*, void*) {
  if (!IsOpen(kToolLaplacianSmooth)) return;
  bool excludeBorder = false;
  // The first lambda reads the dialog into locals captured by reference and returns the iteration
  // count; the second calls the step with those locals on the current mesh.
  RunApplyFrame(
      [&] {
        excludeBorder = Checked(gLaplacianExcludeBorder);
        return Count(gLaplacianIterations);
      },
      [&] { return LaplacianSmoothStep(CurrentSmoothingMesh(), excludeBorder); });
}

void ApplyWeightedAngleSmooth(Fl_Widget*, void*) {
  if (!IsOpen(kToolWeightedAngleSmooth)) return;
  float delta = 0.0f;
  bool excludeBorder = false;
  RunApplyFrame(
      [&] {
        delta = Real(gWeightedAngleDelta);
        excludeBorder = Checked(gWeightedAngleExcludeBorder);
        return Count(gWeightedAngleIterations);
      },
      [&] { return WeightedAngleSmoothStep(CurrentSmoothingMesh(), delta, excludeBorder); });
}

void ApplyLaplacianHCSmooth(Fl_Widget*, void*) {
  if (!IsOpen(kToolLaplacianHCSmooth)) return;
  float alpha = 0.0f, beta = 0.0f;
  bool excludeBorder = false;
  // Alpha pulls towards the positions as they were when Apply was pressed (after the adjacency build,
  // which may merge duplicate vertices).
  std::unique_ptr<Float3[]> reference;
  RunApplyFrame(
      [&] {
        alpha = Real(gHCAlpha);
        beta = Real(gHCBeta);
        excludeBorder = Checked(gHCExcludeBorder);
        // The copy is made inside the setup lambda, so it holds the positions at that moment, one
        // entry per vertex.
        reference = NewWorkArray<Float3>(gVertexCount);
        // A failed allocation makes the setup return 0 as the iteration count.
        if (!CheckAllocation1(reference.get())) return 0;
        std::copy(gVertices, gVertices + gVertexCount, reference.get());
        return Count(gHCIterations);
      },
      [&] { return LaplacianHCSmoothStep(CurrentSmoothingMesh(), reference.get(), alpha, beta, excludeBorder); });
}

// ---- Fujiwara, borders, Taubin ------------------------------------------------------------------------

void ShowFujiwaraSmoothDialog(Fl_Widget*, void*) {
  Fl_Double_Window* w = BeginToolDialog(kToolFujiwaraSmooth, "Fujiwara Smoothing", CloseFujiwaraSmoothDialog);
  if (!w) return;
  gFujiwaraIterations = AddCountSpinner("Iterations", 40, 1, 100000, 1, 3, kFujiwaraIterationsTip.text.c_str());
  gFujiwaraDelta = AddRealSpinner("Delta", 65, kRealLow, kRealHigh, kRealStep, 0.8, "Enter the value of lambda.");
  // Whatever its tooltip says, the checkbox value reaches FujiwaraSmoothStep as its excludeBorder
  // argument.
  gFujiwaraExcludeBorder =
      AddCheckButton("Exclude Border", 90, 100, "If it is checked, borders will be considered for smoothing.");
  AddResetButton();
  AddApplyButton(ApplyFujiwaraSmooth);
  EndToolDialog(w);
}

void ShowBorderSmoothDialog(Fl_Widget*, void*) {
  Fl_Double_Window* w = BeginToolDialog(kToolBordersSmooth, "Borders Smoothing", CloseBorderSmoothDialog);
  if (!w) return;
  // The tooltip names Fujiwara: both dialogs run the same operator.
  gBorderIterations = AddCountSpinner("Iterations", 40, 1, 100000, 1, 6, kFujiwaraIterationsTip.text.c_str());
  gBorderDelta = AddRealSpinner("Delta", 65, kRealLow, kRealHigh, kRealStep, 0.7, "Enter the value of lambda.");
  // When checked, the value is passed to BorderSmoothStep as excludeBorder.
  gBorderExcludeBorder = AddCheckButton("Exclude Border", 90, 100, "If it is checked, only borders will be smoothed.");
  AddResetButton();
  AddApplyButton(ApplyBorderSmooth);
  EndToolDialog(w);
}

void ShowTaubinSmoothDialog(Fl_Widget*, void*) {
  Fl_Double_Window* w = BeginToolDialog(kToolTaubinSmooth, "Taubin Smoothing", CloseTaubinSmoothDialog);
  if (!w) return;
  gTaubinIterations = AddCountSpinner("Iterations", 40, 1, 100000, 1, 30, kTaubinIterationsTip.text.c_str());
  gTaubinLambda = AddRealSpinner("Lambda", 65, kRealLow, kRealHigh, kRealStep, 0.5, "Enter the value of lambda.");
  // Mu starts negative and slightly larger in magnitude than lambda.
  gTaubinMu = AddRealSpinner("Mu", 90, kRealLow, kRealHigh, kRealStep, -0.53, "Enter the value of mu.");
  gTaubinExcludeBorder = AddCheckButton("Exclude Border", 115, 70, kBordersNotConsidered);
  AddResetButton();
  AddApplyButton(ApplyTaubinSmooth);
  EndToolDialog(w);
}

void CloseFujiwaraSmoothDialog(Fl_Widget*, void*) { CloseToolDialog(kToolFujiwaraSmooth); }
void CloseBorderSmoothDialog(Fl_Widget*, void*) { CloseToolDialog(kToolBordersSmooth); }
void CloseTaubinSmoothDialog(Fl_Widget*, void*) { CloseToolDialog(kToolTaubinSmooth); }

void ApplyFujiwaraSmooth(Fl_Widget*, void*) {
  if (!IsOpen(kToolFujiwaraSmooth)) return;
  float delta = 0.0f;
  bool excludeBorder = false;
  RunApplyFrame(
      [&] {
        delta = Real(gFujiwaraDelta);
        excludeBorder = Checked(gFujiwaraExcludeBorder);
        return Count(gFujiwaraIterations);
      },
      [&] { return FujiwaraSmoothStep(CurrentSmoothingMesh(), delta, excludeBorder); });
}

void ApplyBorderSmooth(Fl_Widget*, void*) {
  if (!IsOpen(kToolBordersSmooth)) return;
  float delta = 0.0f;
  bool excludeBorder = false;
  RunApplyFrame(
      [&] {
        delta = Real(gBorderDelta);
        excludeBorder = Checked(gBorderExcludeBorder);
        return Count(gBorderIterations);
      },
      [&] { return BorderSmoothStep(CurrentSmoothingMesh(), delta, excludeBorder); });
}

void ApplyTaubinSmooth(Fl_Widget*, void*) {
  if (!IsOpen(kToolTaubinSmooth)) return;
  float lambda = 0.0f, mu = 0.0f;
  bool excludeBorder = false;
  RunApplyFrame(
      [&] {
        lambda = Real(gTaubinLambda);
        mu = Real(gTaubinMu);
        excludeBorder = Checked(gTaubinExcludeBorder);
        return Count(gTaubinIterations);
      },
      [&] { return TaubinSmoothStep(CurrentSmoothingMesh(), lambda, mu, excludeBorder); });
}

// ---- face normals ---------------------------------------------------------------------------------------

void ShowFaceNormalSmoothDialog(Fl_Widget*, void*) {
  Fl_Double_Window* w =
      BeginToolDialog(kToolFaceNormalsSmooth, "Face Normals Smoothing", CloseFaceNormalSmoothDialog);
  if (!w) return;
  gFaceNormalsIterations =
      AddCountSpinner("Iterations", 40, 1, 100000, 1, 3, kFaceNormalsIterationsTip.text.c_str());
  gFaceNormalsEnhance = AddCheckButton(
      "Enhance Feature?", 65, 70,
      "If it is checked, sharp features of the model will be enhanced. Increase smoothing iterations for better "
      "result i.e. 50");
  // static_cast<double>(0.3f) starts the spinner at the float nearest 0.3, about 0.30000001, so
  // Real returns exactly 0.3f.
  gFaceNormalsWeightA = AddRealSpinner("Weight A", 90, 0.00001, 100000, 0.1, static_cast<double>(0.3f),
                                       "Specify the weight for enhancing features.");
  gFaceNormalsWeightB =
      AddRealSpinner("Weight B", 115, 0.00001, 100000, 0.1, 5, "Specify the weight for original normals.");
  AddResetButton();
  AddApplyButton(ApplyFaceNormalSmooth);
  EndToolDialog(w);
}

void CloseFaceNormalSmoothDialog(Fl_Widget*, void*) { CloseToolDialog(kToolFaceNormalsSmooth); }

void ApplyFaceNormalSmooth(Fl_Widget*, void*) {
  if (!IsOpen(kToolFaceNormalsSmooth)) return;
  RunSmoothingCommand([] {
    // Without face normals there is nothing to smooth and the command ends.
    if (!gFaceNormals) return;
    // The normals before any pass, one per triangle, kept for EnhanceFaceNormalFeatures to blend
    // with.
    std::unique_ptr<Float3[]> start = NewWorkArray<Float3>(gTriangleCount);
    if (!CheckAllocation1(start.get())) return;
    std::copy(gFaceNormals, gFaceNormals + gTriangleCount, start.get());
    const int passes = Count(gFaceNormalsIterations);
    // The mesh is taken once for all passes, whereas the Belyaev command takes it again each outer
    // iteration.
    const SmoothingMesh mesh = CurrentSmoothingMesh();
    BeginProgressBar();
    // Each pass rewrites gFaceNormals in place, and no pass result is checked.
    for (int i = 0; i < passes; ++i) SmoothFaceNormalsPass(gFaceNormals, mesh);
    EndProgressBar();
    if (Checked(gFaceNormalsEnhance))
      EnhanceFaceNormalFeatures(gFaceNormals, start.get(), gTriangleCount, Real(gFaceNormalsWeightA),
                                Real(gFaceNormalsWeightB));
    // A shading change: positions, box and border lines stay, and the face normals are not recomputed.
    if (gVertexNormals)
      ComputeVertexNormals(gFaceNormals, gTriangles, gVertexCount, gTriangleCount, gVertexNormals);
    UploadVertexNormalBuffer();
  });
}

// ---- mean and median filters ------------------------------------------------------------------------------

void ShowMeshMeanFilterDialog(Fl_Widget*, void*) {
  Fl_Double_Window* w = BeginToolDialog(kToolMeanFilter, "Mean Smoothing", CloseMeshMeanFilterDialog);
  if (!w) return;
  // Mean starts at 3 iterations and median at 10; otherwise both dialogs have the same rows.
  gMeanIterations = AddFilterRows(kMeanIterationsTip.text.c_str(), 3, &gMeanExcludeBorder);
  AddResetButton();
  AddApplyButton(ApplyMeshMeanFilter);
  EndToolDialog(w);
}

void ShowMeshMedianFilterDialog(Fl_Widget*, void*) {
  Fl_Double_Window* w = BeginToolDialog(kToolMedianFilter, "Median Smoothing", CloseMeshMedianFilterDialog);
  if (!w) return;
  gMedianIterations = AddFilterRows(kMedianIterationsTip.text.c_str(), 10, &gMedianExcludeBorder);
  AddResetButton();
  AddApplyButton(ApplyMeshMedianFilter);
  EndToolDialog(w);
}

void CloseMeshMeanFilterDialog(Fl_Widget*, void*) { CloseToolDialog(kToolMeanFilter); }
void CloseMeshMedianFilterDialog(Fl_Widget*, void*) { CloseToolDialog(kToolMedianFilter); }

void ApplyMeshMeanFilter(Fl_Widget*, void*) {
  // Both filters share RunFilter and differ only in the pass function.
  if (IsOpen(kToolMeanFilter)) RunFilter(gMeanIterations, gMeanExcludeBorder, MeanFilterStep);
}

void ApplyMeshMedianFilter(Fl_Widget*, void*) {
  if (IsOpen(kToolMedianFilter)) RunFilter(gMedianIterations, gMedianExcludeBorder, MedianFilterStep);
}

// ---- feature-preserving (Belyaev) ----------------------------------------------------------------------------

void ShowBelyaevSmoothDialog(Fl_Widget*, void*) {
  Fl_Double_Window* w = BeginToolDialog(kToolBelyaevSmooth, "Belyaev Smoothing", CloseBelyaevSmoothDialog);
  if (!w) return;
  gBelyaevIterations = AddCountSpinner("Iterations", 20, 1, 100000, 1, 3, kBelyaevIterationsTip.text.c_str());
  gBelyaevNormalsIterations = AddCountSpinner(
      "Normals Iter", 45, 1, 100000, 1, 20,
      "Specify how many times do you want to run the Averaging Face Normals loop? This is the number of total "
      "iterations for Weighted Angle based Averaging Face Normals.");
  gBelyaevFittingIterations = AddCountSpinner(
      "MeshFitting Iter", 70, 1, 100000, 1, 3,
      "Specify how many times do you want to run the Mesh Fitting loop? This is the number of total iterations for "
      "Fitting Mesh to Modified Normals.");
  gBelyaevDelta = AddRealSpinner(
      "Delta", 95, 0, 90, 0.1, 10,
      "Specify the angle threshold. It will preserve the sharp edges and it could be from 0 to 90 degree.");
  gBelyaevExcludeBorder = AddCheckButton("Exclude Border", 120, 100, kBordersNotConsidered);
  AddResetButton();
  AddApplyButton(ApplyBelyaevSmooth);
  EndToolDialog(w);
}

void CloseBelyaevSmoothDialog(Fl_Widget*, void*) { CloseToolDialog(kToolBelyaevSmooth); }

void ApplyBelyaevSmooth(Fl_Widget*, void*) {
  if (!IsOpen(kToolBelyaevSmooth)) return;
  RunSmoothingCommand([] {
    // Delta is an angle from 0 to 90 degrees, turned into tau by BelyaevThreshold before the
    // passes.
    const float tau = BelyaevThreshold(Real(gBelyaevDelta));
    const int iterations = Count(gBelyaevIterations), normalPasses = Count(gBelyaevNormalsIterations),
              fittingPasses = Count(gBelyaevFittingIterations);
    const bool hold = Checked(gBelyaevExcludeBorder);
    BeginProgressBar();
    bool ok = true;
    // Each outer iteration runs the averaging passes, then the fitting passes, then recomputes the
    // face normals: the defaults 3, 20 and 3 make 60 averaging and 9 fitting calls.
    for (int i = 0; i < iterations && ok; ++i) {
      const SmoothingMesh mesh = CurrentSmoothingMesh();
      for (int j = 0; j < normalPasses && ok; ++j) ok = BelyaevNormalAveraging(mesh, gFaceNormals, tau);
      for (int j = 0; j < fittingPasses && ok; ++j) ok = BelyaevMeshFitting(mesh, gFaceNormals, hold);
      // Runs even after a failed pass, so the face normals match the positions that remain.
      ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
    }
    // One report for the first failure, at which all loops stop.
    if (!ok) ReportOutOfMemory(1, false);
    EndProgressBar();
    RefreshAfterSmoothing();
  });
}

// ---- average smoothing ("Surface Optimization") ------------------------------------------------------------

void ShowAverageSmoothDialog(Fl_Widget*, void*) {
  Fl_Double_Window* w = BeginToolDialog(kToolAverageSmooth, "Surface Optimization", CloseAverageSmoothDialog);
  if (!w) return;
  gAverageIterations = AddCountSpinner("N Iterations", 40, 1, 100000, 1, 5,
                                       "Specify how many times do you want to run the optimization loop?");
  gAverageClosestPoints = AddCountSpinner(
      "Closest Points", 65, 0, 1000, 1, 6,
      "How many closest points you want to include for optimization? A higher value will increase the smoothness.");
  gAverageWeight = AddRealSpinner("Weight", 90, 0, 5, 0.1, 0.5, "Specify the weight value for each vertex.");
  gAverageExcludeBorder = AddCheckButton("Exclude Border", 115, 100, kBordersNotConsidered);
  AddResetButton();
  AddApplyButton(ApplyAverageSmooth);
  EndToolDialog(w);
}

void CloseAverageSmoothDialog(Fl_Widget*, void*) { CloseToolDialog(kToolAverageSmooth); }

namespace {

// The work of "Surface Optimization" under its busy flag; true when its result was not finite and the
// positions were put back.
bool AverageSmoothModel() {
  // The busy flag is held only inside this function; the caller shows the non-finite message after
  // it returns and the scope has ended.
  BusyFlagScope busy(gSmoothingMeshes);
  ProcessPendingEvents();
  // The merge of the adjacency build refreshes the model whether it merged or not.
  const bool markedChanged = gModelChanged;
  // Point clouds skip the adjacency build and the border hold.
  const bool mesh = gTriangleCount > 0 && gTriangles;
  if (mesh) {
    BeginProgressBar();
    EnsureAdjacencyTables();
    EndProgressBar();
  }
  std::unique_ptr<Float3[]> averages = NewWorkArray<Float3>(gVertexCount);
  // On a failed allocation nothing is smoothed and false is returned, so no non-finite message
  // follows.
  if (!CheckAllocation1(averages.get())) return false;
  // Snapshot taken after the adjacency build, which PutBackNonFiniteResult restores when the
  // result is not finite.
  KeptPositions kept = KeepModelPositions();
  kept.modelChanged = markedChanged;
  const int iterations = Count(gAverageIterations);
  // Closest Points is a count spinner but is passed on as a float.
  const float closest = Real(gAverageClosestPoints);
  const double weight = gAverageWeight->value();
  const bool hold = mesh && Checked(gAverageExcludeBorder);
  // A failed pass has moved nothing; the passes after it are not run.
  for (int i = 0; i < iterations; ++i)
    if (!ClosestPointOptimisationPass(CurrentSmoothingMesh(), closest, weight, hold, averages.get())) break;
  const bool putBack = PutBackNonFiniteResult(kept);
  // A mesh gets the full smoothing refresh; a point cloud gets only its box and position buffer.
  if (mesh) {
    RefreshAfterSmoothing();
  } else {
    UpdateModelBoundingBox();
    UpdateFloat3Buffer(&gModelBuffers.positions, reinterpret_cast<const float*>(gVertices), gVertexCount);
  }
  if (putBack) KeepChangedMark(kept);
  return putBack;
}

}  // namespace

void ApplyAverageSmooth(Fl_Widget*, void*) {
  if (!IsOpen(kToolAverageSmooth)) return;
  // Refused with a message while surface scanning is on.
  if (gSurfaceScanning) {
    ShowMessageBox(kStopScanningFirstText, "Information", MessageIcon::Information);
    return;
  }
  if (RefuseWithoutModel()) return;
  // Point clouds too: no triangles needed.
  if (!gVertices || gVertexCount < 3 || AnyBusyFlagSet()) return;
  if (AverageSmoothModel()) ShowNonFiniteResultMessage();
}

// ---- Susan ------------------------------------------------------------------------------------------------

void ShowSusanSmoothDialog(Fl_Widget*, void*) {
  Fl_Double_Window* w = BeginToolDialog(kToolSusanSmooth, "Susan Smoothing", CloseSusanSmoothDialog);
  if (!w) return;
  gSusanIterations = AddCountSpinner("N Iterations", 10, 1, 100000, 1, 3,
                                     "Specify how many times do you want to run the smoothing iterations?");
  // Minimum 0: with Smoothing Iter at 0 only the optional optimisation runs in each N iteration.
  gSusanSmoothingIterations = AddCountSpinner(
      "Smoothing Iter", 35, 0, 100000, 1, 2,
      "Specify how many times do you want to run the Susan smoothing loop? Smoothing loop will be performed (N "
      "Iterations x Smoothing Iterations) times.");
  gSusanSigmaC = AddRealSpinner("Sigma C", 58, 1.5, 100000, 0.1, 10,
                                "Specify the value of Sigma C constant. It is the coefficient of average edge length. "
                                "A higher value will increase the smoothness.");
  // Resized after creation so Sigma C and Sigma S sit side by side on row 58.
  gSusanSigmaC->resize(50, 58, 45, 20);
  gSusanSigmaS = AddRealSpinner("Sigma S", 58, 1.5, 100000, 0.1, 10,
                                "Specify the value of Sigma S constant. It is the coefficient of average angle between "
                                "the vertex normals. A higher value will increase the smoothness.");
  gSusanSigmaS->resize(150, 58, 45, 20);
  gSusanOptimization = AddCheckButton(
      "Optimization?", 78, 95,
      "If it is checked, optimization will be performed after each N iteration using the following two parameters.");
  gSusanOptimization->resize(10, 78, 95, 20);
  // Checking Optimization enables the two spinners below it.
  gSusanOptimization->callback(ToggleSusanOptimization);
  gSusanClosestPoints = AddCountSpinner(
      "Closest Points", 98, 0, 1000, 1, 10,
      "How many closest points you want to include for optimization. A higher value will increase the smoothness.");
  // Starts inactive; the Optimization callback enables it along with Weight.
  gSusanClosestPoints->deactivate();
  gSusanWeight = AddRealSpinner(
      "Weight", 123, 0, 5, 0.1, 0.3,
      "Specify the weight value for each vertex.  A higher value will increase the speed of vertex to the averaged "
      "one.");
  gSusanWeight->deactivate();
  gSusanExcludeBorder = AddCheckButton("Exclude Border", 155, 100, kBordersNotConsidered);
  gSusanExcludeBorder->resize(10, 155, 100, 20);
  // Exclude Border is set checked when the dialog opens.
  gSusanExcludeBorder->value(1);
  AddResetButton();
  AddApplyButton(ApplySusanSmooth);
  EndToolDialog(w);
}

void CloseSusanSmoothDialog(Fl_Widget*, void*) { CloseToolDialog(kToolSusanSmooth); }

// The Optimization box's callback: Closest Points and Weight are turned on or off with it.
void ToggleSusanOptimization(Fl_Widget*, void*) {
  if (!IsOpen(kToolSusanSmooth)) return;
  if (Checked(gSusanOptimization)) {
    gSusanClosestPoints->activate();
    gSusanWeight->activate();
  } else {
    gSusanClosestPoints->deactivate();
    gSusanWeight->deactivate();
  }
}

void ApplySusanSmooth(Fl_Widget*, void*) {
  if (!IsOpen(kToolSusanSmooth)) return;
  RunSmoothingCommand([] {
    // Both counts are read as double and compared with int counters; 3 and 2 give 6 Susan steps.
    const double outer = gSusanIterations->value(), inner = gSusanSmoothingIterations->value();
    const float sigmaC = Real(gSusanSigmaC), sigmaS = Real(gSusanSigmaS);
    const bool hold = Checked(gSusanExcludeBorder), optimise = Checked(gSusanOptimization);
    BeginProgressBar();
    std::unique_ptr<Float3[]> averages = NewWorkArray<Float3>(gVertexCount);
    // A failed averages allocation makes ok false, so no step runs and the out-of-memory report
    // follows.
    bool ok = averages != nullptr;
    for (int i = 0; ok && i < outer; ++i) {
      for (int j = 0; ok && j < inner; ++j) {
        // Vertex normals are rebuilt from the face normals before every step; the face normals are
        // not recomputed inside the loop.
        if (gFaceNormals && gVertexNormals)
          ComputeVertexNormals(gFaceNormals, gTriangles, gVertexCount, gTriangleCount, gVertexNormals);
        // A missing vertex normal array counts as a failure.
        ok = gVertexNormals && SusanSmoothStep(CurrentSmoothingMesh(), gVertexNormals, sigmaC, sigmaS, hold);
      }
      // The optimisation reports its own failures; a failed pass ends the command.
      if (ok && optimise &&
          !ClosestPointOptimisationPass(CurrentSmoothingMesh(), Real(gSusanClosestPoints), gSusanWeight->value(),
                                        hold, averages.get()))
        break;
    }
    // Covers failed steps and the averages allocation, not a failed optimisation.
    if (!ok) ReportAllocFailure11(0, "out of memory");
    EndProgressBar();
    // The refresh runs whether or not a step failed.
    RefreshAfterSmoothing();
  });
}
