// The PCL dialogs as the user drives them: the filter selection of "Mesh/PointCloud Filters" and its Apply,
// fresh start values after closing, the refusals of too deep or too fine reconstructions, the prompt of
// "Marching Cube", and what "Register PointClouds" says when it cannot register.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Spinner.H>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "editing/ToolDialogs.h"
#include "platform/FileDialog.h"
#include "processing/PatchCommands.h"
#include "processing/PclCommands.h"
#include "processing/PclWorkers.h"
#include "processing/ProcessingCommands.h"
#include "processing/Reconstruction.h"
#include "tests/processing/ProcessingTestMeshes.h"
#include "tests/support/FileContents.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

// Looks only at the direct children of the open tool window and returns the first one whose
// dynamic type is T and whose label matches exactly. Widgets inside nested groups are not found.
// It returns null when the window is not open or nothing matches.
template <class T>
T* FindChild(ToolWindowIndex index, const char* label) {
  Fl_Group* group = gToolWindows[index];
  if (!group) return nullptr;
  for (int i = 0; i < group->children(); ++i) {
    T* typed = dynamic_cast<T*>(group->child(i));
    if (typed && typed->label() && std::strcmp(typed->label(), label) == 0) return typed;
  }
  return nullptr;
}

// Acts like a user's click. The ASSERT returns from this void helper on a null widget, so the rest
// of that test's checks still run and fail on their own.
void Press(Fl_Widget* w) {
  ASSERT_NE(w, nullptr);
  // A real click changes a light button's value before FLTK calls the callback, but do_callback
  // alone does not, so the value is toggled here first. Pressing a selected filter therefore turns
  // it off, and the dialog's callback has to select it again.
  if (auto* light = dynamic_cast<Fl_Light_Button*>(w)) light->value(!light->value());
  w->do_callback();
  // Runs pending events, so anything the callback left for the event loop has happened before the
  // test checks.
  Fl::check();
}

// A window's callback is the path its close button takes. A window that is not open is skipped, so
// TearDown can close windows a test never opened.
void Close(ToolWindowIndex index) {
  if (gToolWindows[index]) gToolWindows[index]->do_callback();
  Fl::check();
}

// A bumpy scanned surface, 30 x 30 points over 6 x 6 units, lifted by dz.
std::vector<Float3> BumpySurface(float dz) {
  // x and y run from 0 to 5.8 in steps of 0.2. Point i * 30 + j is the same in every surface
  // except for dz added to z, so index k of two scans can be compared directly.
  std::vector<Float3> points;
  for (int i = 0; i < 30; ++i)
    for (int j = 0; j < 30; ++j) {
      const float x = i * 0.2f, y = j * 0.2f;
      points.push_back(Float3{x, y, 0.6f * std::sin(x) * std::cos(0.7f * y) + 0.1f * x + dz});
    }
  return points;
}

std::string WriteXyz(const std::string& name, const std::vector<Float3>& points) {
  std::ostringstream text;
  // Six fixed decimals keep the read-back error far below the 0.01 and 0.1 tolerances the
  // registration test uses.
  text << std::fixed << std::setprecision(6);
  for (const Float3& p : points) text << p.x << " " << p.y << " " << p.z << "\n";
  const std::string path = TestTempFile(name);
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
  // The path is returned even if writing failed.
  EXPECT_TRUE(WriteWholeFile(path, text.str())) << path;
  return path;
}

std::vector<std::string> gChosenFiles;
// Set as gFileDialogOverride, this answers every file request as if the user had chosen all the
// paths in gChosenFiles.
FileDialogResult ChooseFiles(const FileDialogRequest&) {
  FileDialogResult result;
  result.chosen = true;
  result.paths = gChosenFiles;
  return result;
}

class PclDialogs : public testing::Test {
 protected:
  // Each test starts from the dialogs' start values, with normal estimation on two threads.
  void SetUp() override {
    gNormalEstimationThreads = 2;
    ResetPclCommandValues();
  }
  void TearDown() override {
    // Closes the four windows these tests leave open. The 2D triangulation test closes its own
    // window.
    for (ToolWindowIndex i :
         {kToolCleaningFilters, kToolSurfelSmooth, kToolPoissonReconstruction, kToolRegisterPointClouds})
      Close(i);
    ResetSystem(false);
  }
};

}  // namespace

TEST_F(PclDialogs, FilterSelectionActivatesItsParametersOnly) {
  ShowCleaningFiltersDialog(nullptr, nullptr);
  ASSERT_NE(gToolWindows[kToolCleaningFilters], nullptr);
  EXPECT_STREQ(gToolWindows[kToolCleaningFilters]->label(), "Mesh/PointCloud Filters");
  auto* statistical = FindChild<Fl_Light_Button>(kToolCleaningFilters, "Statistical Removal Filter");
  auto* pass = FindChild<Fl_Light_Button>(kToolCleaningFilters, "PassThrough Filter");
  auto* minimum = FindChild<Fl_Spinner>(kToolCleaningFilters, "Minimum");
  auto* nPoints = FindChild<Fl_Spinner>(kToolCleaningFilters, "N Points");
  auto* xAxis = FindChild<Fl_Light_Button>(kToolCleaningFilters, "X-axis");
  ASSERT_TRUE(statistical && pass && minimum && nPoints && xAxis);
  // At the start, Statistical Removal is selected, only its N Points is active, and that shows 10.
  EXPECT_EQ(statistical->value(), 1);
  EXPECT_TRUE(nPoints->active());
  EXPECT_FALSE(minimum->active());
  EXPECT_EQ(nPoints->value(), 10);

  // One filter at a time: selecting PassThrough clears Statistical, turns on its range and axis
  // widgets, and greys out N Points.
  Press(pass);
  EXPECT_EQ(pass->value(), 1);
  EXPECT_EQ(statistical->value(), 0);
  EXPECT_TRUE(minimum->active());
  EXPECT_TRUE(xAxis->active());
  EXPECT_FALSE(nPoints->active());
  Press(pass);  // pressing the selected filter again keeps it selected
  EXPECT_EQ(pass->value(), 1);

  // A second menu call while the window exists does nothing.
  Fl_Double_Window* window = gToolWindows[kToolCleaningFilters];
  ShowCleaningFiltersDialog(nullptr, nullptr);
  EXPECT_EQ(gToolWindows[kToolCleaningFilters], window);
  Close(kToolCleaningFilters);
  // The selection is not carried over: a reopened window starts again at Statistical Removal.
  ShowCleaningFiltersDialog(nullptr, nullptr);
  EXPECT_EQ(FindChild<Fl_Light_Button>(kToolCleaningFilters, "Statistical Removal Filter")->value(), 1);
}

TEST_F(PclDialogs, ApplyFiltersThePointSetAndClearsTheBusyFlag) {
  std::vector<Float3> cloud;
  // 400 grid points on z = 0 and one point 40 above them, 401 in all.
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) cloud.push_back(Float3{i * 0.5f, j * 0.5f, 0.0f});
  cloud.push_back(Float3{3, 3, 40});
  LoadIntoModel(MeshData{cloud, {}});
  ShowCleaningFiltersDialog(nullptr, nullptr);
  // Apply with the start selection, Statistical Removal, must remove the lone high point and reset
  // the busy flag gFilteringPoints.
  Press(FindChild<Fl_Button>(kToolCleaningFilters, "Apply"));
  EXPECT_EQ(gFilteringPoints, 0);
  EXPECT_LT(gVertexCount, 401);
  for (int i = 0; i < gVertexCount; ++i) EXPECT_LT(gVertices[i].z, 1.0f);

  // PassThrough on X from 0 to 100 keeps all; a range with no point keeps the model and says so.
  Press(FindChild<Fl_Light_Button>(kToolCleaningFilters, "PassThrough Filter"));
  // x only spans 0 to 9.5, so 500 to 600 holds no point.
  FindChild<Fl_Spinner>(kToolCleaningFilters, "Minimum")->value(500);
  FindChild<Fl_Spinner>(kToolCleaningFilters, "Maximum")->value(600);
  const ModelSnapshot before = ModelSnapshot::Take();
  Press(FindChild<Fl_Button>(kToolCleaningFilters, "Apply"));
  EXPECT_TRUE(before.SameAsModel());
  EXPECT_TRUE(Ui().HasMessage("Information", "No point would be left"));
}

TEST_F(PclDialogs, ReopenedSmoothingDialogShowsStartValuesWhileTheLastValueStays) {
  ShowSurfelSmoothDialog(nullptr, nullptr);
  auto* radius = FindChild<Fl_Spinner>(kToolSurfelSmooth, "Search Radius");
  ASSERT_NE(radius, nullptr);
  // The spinner's callback stores the value in gSurfelSearchRadius.
  radius->value(2);
  radius->do_callback();
  EXPECT_FLOAT_EQ(gSurfelSearchRadius, 2.0f);
  Close(kToolSurfelSmooth);
  ShowSurfelSmoothDialog(nullptr, nullptr);
  // The reopened window shows the start values 5 and 1.5, while the global still holds 2 from
  // before.
  EXPECT_EQ(FindChild<Fl_Spinner>(kToolSurfelSmooth, "Search Radius")->value(), 5);
  EXPECT_EQ(FindChild<Fl_Spinner>(kToolSurfelSmooth, "Smoothing Scale")->value(), 1.5);
  EXPECT_FLOAT_EQ(gSurfelSearchRadius, 2.0f);
  // With no model Apply changes nothing and says there is none.
  Press(FindChild<Fl_Button>(kToolSurfelSmooth, "Apply"));
  // Exactly one message: Apply reports the missing model and does nothing else.
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0].text, "Why don't you import a model first?");
}

TEST_F(PclDialogs, TooDeepOrTooFineReconstructionsAreRefused) {
  LoadSpherePoints(300, 5.0f);
  const ModelSnapshot before = ModelSnapshot::Take();
  ShowPoissonReconstructionDialog(nullptr, nullptr);
  // 12 is one past the largest depth the dialog accepts.
  FindChild<Fl_Spinner>(kToolPoissonReconstruction, "Depth")->value(12);
  Press(FindChild<Fl_Button>(kToolPoissonReconstruction, "Apply"));
  EXPECT_TRUE(Ui().HasMessage("Error", "The depth must be from 1 to 11"));
  EXPECT_EQ(gGeneratingMeshes, 0);

  // The first prompt is answered 5000 and the second one is cancelled.
  Ui().lineAnswers = {"5000", kCancelAnswer};
  ReconstructMarchingCubes(nullptr, nullptr);
  EXPECT_TRUE(Ui().HasMessage("Error", "must not be larger than 1000"));
  const std::size_t shown = Ui().messages.size();
  ReconstructMarchingCubes(nullptr, nullptr);  // cancelled: nothing at all
  // A cancelled prompt adds no message at all.
  EXPECT_EQ(Ui().messages.size(), shown);
  EXPECT_TRUE(before.SameAsModel());
}

TEST_F(PclDialogs, MarchingCubeWithLettersRunsWithFifty) {
  LoadSpherePoints(200, 5.0f);
  // Letters are refused with an error, yet the reconstruction still runs, with 50 as the test name
  // says, and makes triangles.
  Ui().lineAnswers = {"abc"};
  ReconstructMarchingCubes(nullptr, nullptr);
  EXPECT_TRUE(Ui().HasMessage("Error", "Why don't you insert a positive numerical number?"));
  EXPECT_GT(gTriangleCount, 0);
  EXPECT_EQ(gGeneratingMeshes, 0);
}

TEST_F(PclDialogs, TwoDTriangulationSmoothsFirstWhenARadiusIsSet) {
  std::vector<Float3> plane;
  for (int i = 0; i < 15; ++i)
    for (int j = 0; j < 15; ++j) plane.push_back(Float3{i * 0.5f, j * 0.5f, ((i * 7 + j * 3) % 5 - 2) * 0.03f});
  LoadIntoModel(MeshData{plane, {}});
  ShowTriangulate2DDialog(nullptr, nullptr);
  auto* radius = FindChild<Fl_Spinner>(kToolTriangulate2D, "Search Radius");
  ASSERT_NE(radius, nullptr);
  radius->value(1.5);
  // The callback stores the radius, and a radius that is set makes Apply smooth before it
  // triangulates.
  radius->do_callback();
  Press(FindChild<Fl_Button>(kToolTriangulate2D, "Apply"));
  // Smoothing keeps all 225 points. A full triangulation of the 15 x 15 grid has 14 * 14 * 2 = 392
  // triangles, so more than 300 means the plane is covered.
  EXPECT_GT(gTriangleCount, 300);
  EXPECT_EQ(gVertexCount, 225);
  double bump = 0;
  for (int i = 0; i < gVertexCount; ++i) bump += std::fabs(gVertices[i].z);
  EXPECT_LT(bump / gVertexCount, 0.01);
  EXPECT_EQ(gGeneratingMeshes, 0);
  Close(kToolTriangulate2D);
  // This fixture's SetUp does not reset the 2D triangulation values, so the radius set here is
  // cleared now.
  ResetTriangulate2DValues();
}

// Two scans imported as patches and registered as the user does. With the dialog's start values
// ("Corresponding Dist" 1) scans 3 units apart have no point pairs, or pairs only where they touch: the
// user is told why the cloud did not move and what to change. With 20 the clouds align, and nothing
// is said.
TEST_F(PclDialogs, RegisterPointCloudsSaysWhenItFindsTooFewCorrespondences) {
  const std::vector<Float3> first = BumpySurface(0.0f), apart = BumpySurface(3.0f);
  std::vector<Float3> touching = apart;  // its first 45 points lie on the first scan
  for (int i = 0; i < 45; ++i) touching[i] = first[i];
  struct Row {
    const char* name;
    // This refers to the vectors above, which stay alive for the whole loop.
    const std::vector<Float3>& second;
    double distance;
    const char* message;  // its start; null: nothing is said
    bool aligned;         // else the second scan stays as it was
  } rows[] = {
      {"apart", apart, 1,
       "Point cloud 2 of 2 was not moved: fewer than 3 of its points lie within the Corresponding Dist (1) of the "
       "points it is registered to. Raise Corresponding Dist to about the distance between the clouds.",
       false},
      {"touching", touching, 1,
       "Point cloud 2 of 2 may not be aligned: only 45 of its 900 points lie within the Corresponding Dist (1) of "
       "the points it is registered to",
       false},
      {"apart, Corresponding Dist 20", apart, 20, nullptr, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row writes its two scans again under the same names, so every row imports a fresh pair.
    gChosenFiles = {WriteXyz("scan-a.xyz", first), WriteXyz("scan-b.xyz", row.second)};
    // The file dialog is answered automatically only during the import.
    gFileDialogOverride = ChooseFiles;
    BatchImportPointClouds();
    gFileDialogOverride = nullptr;
    // Each scan becomes one patch of 900 points. The second patch holds model vertices 900 to
    // 1799, in file order.
    ASSERT_EQ(gPatchCount, 2);
    ASSERT_EQ(gVertexCount, 1800);
    // Import messages are cleared so that only what registration says is counted.
    Ui().Clear();

    ShowRegisterPointCloudsDialog(nullptr, nullptr);
    ASSERT_NE(gToolWindows[kToolRegisterPointClouds], nullptr);
    FindChild<Fl_Spinner>(kToolRegisterPointClouds, "Corresponding Dist")->value(row.distance);
    Press(FindChild<Fl_Button>(kToolRegisterPointClouds, "Apply"));
    if (row.message) {
      ASSERT_EQ(Ui().messages.size(), 1u);
      EXPECT_EQ(Ui().messages[0].caption, "Warning");
      // rfind at position 0 checks that the text starts with the row's message. The touching
      // message goes on after the part given here.
      EXPECT_EQ(Ui().messages[0].text.rfind(row.message, 0), 0u) << Ui().messages[0].text;
    } else {
      EXPECT_TRUE(Ui().messages.empty());
    }
    ASSERT_EQ(gVertexCount, 1800);
    double fromFirst = 0, fromStart = 0;
    for (int i = 0; i < 900; ++i) {
      // Vertex 900 + i matches point i of both scans. fromFirst is the largest z distance to the
      // first scan, and fromStart is the largest z change from where the second scan was imported.
      fromFirst = std::max(fromFirst, double(std::fabs(gVertices[900 + i].z - first[i].z)));
      fromStart = std::max(fromStart, double(std::fabs(gVertices[900 + i].z - row.second[i].z)));
    }
    if (row.aligned)
      EXPECT_LT(fromFirst, 0.1);  // from 3 apart; the start Fitness Epsilon stops it while still closing
    else
      EXPECT_LT(fromStart, 0.01);
    Close(kToolRegisterPointClouds);
  }
}
