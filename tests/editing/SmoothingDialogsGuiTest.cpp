// The smoothing dialogs: built from the menu with their start values, Apply through the frame on the current
// model (box, normals refreshed), Reset to the backup, reopened fresh after closing.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Spinner.H>

#include <cstring>
#include <string>
#include <vector>

#include "app/model/Backup.h"
#include "app/model/Normals.h"
#include "app/seam/ViewHooks.h"
#include "editing/FiniteResult.h"
#include "editing/SmoothingDialogs.h"
#include "editing/ToolDialogs.h"
#include "editing/TransformDialogs.h"
#include "scan/ScanState.h"
#include "tests/editing/SmoothingFixtures.h"

namespace {

// Searches only the direct children of the group, not nested groups. A child matches when it
// converts to T by dynamic_cast and its label equals the given text exactly; unlabelled children
// are skipped. Returns null when nothing matches, so callers ASSERT before using the result.
template <class T>
T* FindChild(Fl_Group* group, const char* label) {
  for (int i = 0; i < group->children(); ++i) {
    T* typed = dynamic_cast<T*>(group->child(i));
    if (typed && typed->label() && std::strcmp(typed->label(), label) == 0) return typed;
  }
  return nullptr;
}

// One smoothing dialog: its menu, Apply and close callbacks, its slot in gToolWindows, the window
// title, the label and start value of its first spinner, and whether Apply moves vertices.
struct DialogRow {
  void (*show)(Fl_Widget*, void*);
  void (*apply)(Fl_Widget*, void*);
  void (*close)(Fl_Widget*, void*);
  ToolWindowIndex index;
  const char* title;
  const char* firstSpinner;
  double firstValue;
  // False only for face-normal smoothing, whose Apply is expected to change the normals and leave
  // the positions exactly as they were.
  bool movesVertices;
};

// The titles and spinner labels are compared exactly against the built windows, so they must match
// the dialogs character for character.
const DialogRow kDialogs[] = {
    {ShowLaplacianSmoothDialog, ApplyLaplacianSmooth, CloseLaplacianSmoothDialog, kToolLaplacianSmooth,
     "LapLacian Smoothing", "Iterations", 2, true},
    {ShowWeightedAngleSmoothDialog, ApplyWeightedAngleSmooth, CloseWeightedAngleSmoothDialog,
     kToolWeightedAngleSmooth, "Weighted Angle Smoothing", "Iterations", 5, true},
    {ShowLaplacianHCSmoothDialog, ApplyLaplacianHCSmooth, CloseLaplacianHCSmoothDialog, kToolLaplacianHCSmooth,
     "Laplacian-HC Smoothing", "Iterations", 5, true},
    {ShowFujiwaraSmoothDialog, ApplyFujiwaraSmooth, CloseFujiwaraSmoothDialog, kToolFujiwaraSmooth,
     "Fujiwara Smoothing", "Iterations", 3, true},
    {ShowBorderSmoothDialog, ApplyBorderSmooth, CloseBorderSmoothDialog, kToolBordersSmooth, "Borders Smoothing",
     "Iterations", 6, true},
    {ShowTaubinSmoothDialog, ApplyTaubinSmooth, CloseTaubinSmoothDialog, kToolTaubinSmooth, "Taubin Smoothing",
     "Iterations", 30, true},
    {ShowFaceNormalSmoothDialog, ApplyFaceNormalSmooth, CloseFaceNormalSmoothDialog, kToolFaceNormalsSmooth,
     "Face Normals Smoothing", "Iterations", 3, false},
    {ShowMeshMeanFilterDialog, ApplyMeshMeanFilter, CloseMeshMeanFilterDialog, kToolMeanFilter, "Mean Smoothing",
     "Iterations", 3, true},
    {ShowMeshMedianFilterDialog, ApplyMeshMedianFilter, CloseMeshMedianFilterDialog, kToolMedianFilter,
     "Median Smoothing", "Iterations", 10, true},
    {ShowBelyaevSmoothDialog, ApplyBelyaevSmooth, CloseBelyaevSmoothDialog, kToolBelyaevSmooth, "Belyaev Smoothing",
     "Iterations", 3, true},
    {ShowAverageSmoothDialog, ApplyAverageSmooth, CloseAverageSmoothDialog, kToolAverageSmooth,
     "Surface Optimization", "N Iterations", 5, true},
    {ShowSusanSmoothDialog, ApplySusanSmooth, CloseSusanSmoothDialog, kToolSusanSmooth, "Susan Smoothing",
     "N Iterations", 3, true},
};

// TearDown calls every close callback whether or not that dialog is open. Fl::check then gives
// FLTK an event pass before the model is reset.
class SmoothingDialogs : public SmoothingTest {
 protected:
  void TearDown() override {
    for (const DialogRow& row : kDialogs) row.close(nullptr, nullptr);
    Fl::check();
    SmoothingTest::TearDown();
  }
};

}  // namespace

TEST_F(SmoothingDialogs, EachOpensOnceWithItsStartValuesAndReopensFresh) {
  for (const DialogRow& row : kDialogs) {
    SCOPED_TRACE(row.title);
    row.show(nullptr, nullptr);
    Fl_Double_Window* w = gToolWindows[row.index];
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->label(), row.title);
    // The width is at least 210, and the height is exactly 205.
    EXPECT_GE(w->w(), 210);  // wider where the title needs it
    EXPECT_EQ(w->h(), 205);
    ASSERT_NE(FindChild<Fl_Button>(w, "Reset"), nullptr);
    ASSERT_NE(FindChild<Fl_Button>(w, "Apply"), nullptr);
    Fl_Spinner* first = FindChild<Fl_Spinner>(w, row.firstSpinner);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->value(), row.firstValue);
    // Changes the spinner so that the reopened dialog can show whether it was built fresh or kept
    // the old widgets.
    first->value(row.firstValue + 1);
    row.show(nullptr, nullptr);  // already open: nothing new
    EXPECT_EQ(gToolWindows[row.index], w);
    row.close(nullptr, nullptr);
    // Closing empties the dialog's slot in gToolWindows.
    EXPECT_EQ(gToolWindows[row.index], nullptr);
    Fl::check();
    row.show(nullptr, nullptr);
    // The reopened dialog shows the start value again, not the start value plus 1 set above.
    EXPECT_EQ(FindChild<Fl_Spinner>(gToolWindows[row.index], row.firstSpinner)->value(), row.firstValue);
  }
}

TEST_F(SmoothingDialogs, EachApplySmoothsTheModelAndRefreshesTheBox) {
  for (const DialogRow& row : kDialogs) {
    SCOPED_TRACE(row.title);
    // Radius 100: the default steps (Delta 0.9 and the like) are in model units.
    MeshData sphere = MakeNoisySphere(3, 0.03f);
    // Scales the noisy unit sphere to radius 100, so the vertices sit about 100 from the origin.
    for (Float3& p : sphere.vertices) p = Float3{p.x * 100, p.y * 100, p.z * 100};
    LoadIntoModel(sphere);
    // The noise before Apply, used as the baseline for the check below.
    const double noise = MeanDistanceToFittedSphere();
    gBoundingBoxMax = Float3{1000, 1000, 1000};  // stale on purpose
    const std::vector<Float3> start = ModelPositions();
    // Saved for the face-normal row, which must change the normals instead of the positions.
    const Float3 normal0 = gVertexNormals[0];
    row.show(nullptr, nullptr);
    // Apply is called the way its button does, with a null widget and data, after the dialog has
    // been shown.
    row.apply(nullptr, nullptr);
    // The frame clears the busy flag when the smoothing ends.
    EXPECT_EQ(gSmoothingMeshes, 0);
    EXPECT_TRUE(AllFinite(gVertices, gVertexCount));
    // Dialogs that move vertices must cut the noise by more than 10%. The box must also be
    // recomputed: the radius-100 sphere puts x near 100, far below the stale 1000 set above.
    if (row.movesVertices) {
      EXPECT_LT(MeanDistanceToFittedSphere(), noise * 0.9);
      EXPECT_LT(gBoundingBoxMax.x, 200.0f);
    } else {
      // Face-normal smoothing leaves every position bit for bit as it was, while the normal of
      // vertex 0 changes.
      EXPECT_EQ(MaxDistance(ModelPositions(), start), 0.0f);
      EXPECT_NE(Distance(gVertexNormals[0], normal0), 0.0f);
    }
  }
}

TEST_F(SmoothingDialogs, ExcludeBorderHoldsTheBorderThroughTheFrame) {
  LoadIntoModel(MakeGrid(6, 6, 1.0f));
  // Sets z to 0, 0.1 or 0.2 by vertex index, giving the interior something to smooth.
  for (int i = 0; i < gVertexCount; ++i) gVertices[i].z = (i % 3) * 0.1f;
  const std::vector<Float3> start = ModelPositions();
  ShowLaplacianSmoothDialog();
  // Ticks Exclude Border in the Laplacian window before Apply, so Apply runs with the dialog's
  // setting.
  FindChild<Fl_Check_Button>(gToolWindows[kToolLaplacianSmooth], "Exclude Border")->value(1);
  ApplyLaplacianSmooth();
  for (int i = 0; i < gVertexCount; ++i) {
    // On the 6 x 6 unit grid the coordinates run from 0 to 5, so the border vertices are those
    // with x or y equal to 0 or 5.
    const bool border = start[i].x == 0 || start[i].y == 0 || start[i].x == 5 || start[i].y == 5;
    if (border) {
      EXPECT_EQ(Distance(gVertices[i], start[i]), 0.0f) << i;
    }
  }
}

TEST_F(SmoothingDialogs, ResetRestoresTheBackupAfterSeveralApplies) {
  LoadIntoModel(MakeNoisySphere(2, 0.05f));
  // The backup is taken before any Apply.
  CreateInternalBackup();
  const std::vector<Float3> backup = ModelPositions();
  ShowTaubinSmoothDialog();
  ApplyTaubinSmooth();
  ApplyTaubinSmooth();
  // The two Applies really did move the model.
  EXPECT_GT(MaxDistance(ModelPositions(), backup), 0.0f);
  // Pressing Reset restores the backup taken before the first Apply, not the model after it.
  FindChild<Fl_Button>(gToolWindows[kToolTaubinSmooth], "Reset")->do_callback();
  EXPECT_EQ(MaxDistance(ModelPositions(), backup), 0.0f);
}

TEST_F(SmoothingDialogs, RefusalsAndSilentReturns) {
  LoadIntoModel(MakeNoisySphere(2, 0.05f));
  const std::vector<Float3> start = ModelPositions();
  ShowLaplacianSmoothDialog();
  ShowAverageSmoothDialog();
  // While a scan is running, both Applies refuse. The Laplacian dialog says so with a Warning
  // caption, and the average dialog with an Information caption.
  gSurfaceScanning = 1;
  ApplyLaplacianSmooth();
  ApplyAverageSmooth();
  gSurfaceScanning = 0;
  EXPECT_TRUE(Ui().HasMessage("Warning", "Stop scanning first"));
  EXPECT_TRUE(Ui().HasMessage("Information", "Stop scanning first"));
  // The refused Applies left every position unchanged.
  EXPECT_EQ(MaxDistance(ModelPositions(), start), 0.0f);
  // A point cloud: the mesh smoothers do nothing and say nothing; average smoothing smooths it.
  LoadIntoModel(MakeNoisySphere(2, 0.05f));
  // Setting the triangle count to zero makes the loaded model a point cloud with the same
  // vertices.
  gTriangleCount = 0;
  // Clears the scanning messages, so the check at the end covers only the point-cloud Applies.
  Ui().Clear();
  const std::vector<Float3> cloud = ModelPositions();
  ApplyLaplacianSmooth();
  EXPECT_EQ(MaxDistance(ModelPositions(), cloud), 0.0f);
  ApplyAverageSmooth();
  EXPECT_GT(MaxDistance(ModelPositions(), cloud), 0.0f);
  // Neither the silent Laplacian return nor the average smoothing showed any message.
  EXPECT_TRUE(Ui().messages.empty());
}

TEST_F(SmoothingDialogs, SusanOptimizationTogglesItsTwoSpinners) {
  ShowSusanSmoothDialog();
  Fl_Double_Window* w = gToolWindows[kToolSusanSmooth];
  Fl_Spinner* closest = FindChild<Fl_Spinner>(w, "Closest Points");
  Fl_Spinner* weight = FindChild<Fl_Spinner>(w, "Weight");
  Fl_Check_Button* optimise = FindChild<Fl_Check_Button>(w, "Optimization?");
  // With Optimization unchecked, both spinners start inactive, and Exclude Border starts ticked.
  EXPECT_FALSE(closest->active());
  EXPECT_FALSE(weight->active());
  EXPECT_EQ(FindChild<Fl_Check_Button>(w, "Exclude Border")->value(), 1);
  optimise->value(1);
  // Setting value() does not run the widget's callback, so the test calls it the way a click
  // would.
  optimise->do_callback();
  EXPECT_TRUE(closest->active());
  EXPECT_TRUE(weight->active());
  optimise->value(0);
  optimise->do_callback();
  EXPECT_FALSE(closest->active());
}

// Factors the spinners offer but the model's floats cannot hold (Taubin with Lambda 100 and Mu -100 took
// the points to 3.4e38): the command says so and the model stays as it was before it; an earlier Apply
// that stayed finite is kept. The changed mark stays as it was too: a model nothing changed is not
// offered for saving by the next Reload or Exit, one an earlier Apply changed still is. A scale is
// refused earlier, once the model would grow past the sizes the view shows, and keeps the mark alike.
TEST_F(SmoothingDialogs, AResultThatIsNotFiniteIsRefusedAndTheModelKept) {
  struct Setting {
    const char* label;
    double value;
  };
  // One refused case: the dialog, the spinner values that make the result unusable, and the Apply
  // presses that run before it.
  struct Row {
    const char* title;
    void (*show)(Fl_Widget*, void*);
    void (*close)(Fl_Widget*, void*);
    ToolWindowIndex index;
    std::vector<Setting> settings;
    int finiteApplies;  // Apply presses that stay finite before the refused one
    bool savedBetween;  // the model saved after them: not marked changed when the refused one comes
    const char* says = kNonFiniteResultText;  // how the refusal begins
  } rows[] = {
      {"Taubin Smoothing", ShowTaubinSmoothDialog, CloseTaubinSmoothDialog, kToolTaubinSmooth,
       {{"Lambda", 100}, {"Mu", -100}}, 0, false},
      {"Laplacian-HC Smoothing", ShowLaplacianHCSmoothDialog, CloseLaplacianHCSmoothDialog, kToolLaplacianHCSmooth,
       {{"Alpha", 0}, {"Beta", -100000}}, 0, false},
      {"Surface Optimization", ShowAverageSmoothDialog, CloseAverageSmoothDialog, kToolAverageSmooth,
       {{"N Iterations", 200}, {"Weight", 5}}, 0, false},
      // About 200 across: 6000, 180000, then past 1000000.
      {"Scaling", ShowScaleDialog, CloseScaleDialog, kToolScale, {{"Scaling Factor", 30}}, 2, false,
       "Scaling Factor 30.0 would make the model "},
      {"Scaling, saved before the refused one", ShowScaleDialog, CloseScaleDialog, kToolScale,
       {{"Scaling Factor", 30}}, 2, true, "Scaling Factor 30.0 would make the model "},
  };
  // Each row starts from the same noisy sphere of radius about 100, marked as not changed.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title);
    MeshData sphere = MakeNoisySphere(3, 0.03f);
    for (Float3& p : sphere.vertices) p = Float3{p.x * 100, p.y * 100, p.z * 100};
    LoadIntoModel(sphere);
    gModelChanged = false;  // as opened
    row.show(nullptr, nullptr);
    Fl_Double_Window* w = gToolWindows[row.index];
    ASSERT_NE(w, nullptr);
    for (const Setting& setting : row.settings) {
      Fl_Spinner* spinner = FindChild<Fl_Spinner>(w, setting.label);
      ASSERT_NE(spinner, nullptr) << setting.label;
      spinner->value(setting.value);
    }
    Fl_Button* apply = FindChild<Fl_Button>(w, "Apply");
    ASSERT_NE(apply, nullptr);
    // For the Scaling rows, two presses at factor 30 take the model from about 200 across to 6000
    // and then 180000, and both are accepted.
    for (int i = 0; i < row.finiteApplies; ++i) apply->do_callback();
    // The accepted presses raised no message.
    EXPECT_TRUE(Ui().messages.empty());
    if (row.savedBetween) gModelChanged = false;
    const std::vector<Float3> before = ModelPositions();
    const Float3 boxMax = gBoundingBoxMax;
    // True only when some Apply was accepted and nothing saved the model afterwards. For example,
    // the first Scaling row gives true, the saved Scaling row gives false, and the smoothing rows,
    // with no accepted presses, give false.
    const bool changedBefore = row.finiteApplies > 0 && !row.savedBetween;
    EXPECT_EQ(gModelChanged, changedBefore);
    apply->do_callback();
    // The refused press produces exactly one message.
    ASSERT_EQ(Ui().messages.size(), 1u);
    // rfind with start position 0 returns 0 only when the text begins with the expected prefix.
    EXPECT_EQ(Ui().messages[0].text.rfind(row.says, 0), 0u) << Ui().messages[0].text;
    EXPECT_EQ(Ui().messages[0].caption, "Error");
    EXPECT_EQ(MaxDistance(ModelPositions(), before), 0.0f);
    // The box keeps the value it had before the refused press.
    EXPECT_EQ(gBoundingBoxMax.x, boxMax.x);
    EXPECT_TRUE(AllFinite(gFaceNormals, gTriangleCount));
    EXPECT_EQ(gSmoothingMeshes, 0);
    // The refusal leaves the changed mark as it was before the press, whatever it was.
    EXPECT_EQ(gModelChanged, changedBefore);
    // Closing the dialog and clearing the messages lets the next row start from no messages.
    row.close(nullptr, nullptr);
    Fl::check();
    Ui().Clear();
  }
}
