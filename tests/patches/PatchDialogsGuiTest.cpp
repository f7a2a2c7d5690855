// The patch tools' dialogs: built once with their start values, fresh after closing, refused
// while scanning where they must be, and Apply running their command on the patches.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Spinner.H>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include <cstring>
#include <string>

#include "app/model/ScanPatch.h"
#include "processing/PatchDialogs.h"
#include "processing/PatchTools.h"
#include "scan/ScanState.h"
#include "tests/patches/PatchFixtures.h"
#include "tests/support/UiRecorder.h"

namespace {

// Returns the first open FLTK window whose label equals the title; unlabelled windows are skipped,
// and nullptr means none is open.
Fl_Window* WindowTitled(const char* title) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w->label() && std::strcmp(w->label(), title) == 0) return w;
  return nullptr;
}

// Counts the open windows with this title, so a dialog shown twice can be checked to open only one
// window.
int WindowsTitled(const char* title) {
  int n = 0;
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w->label() && std::strcmp(w->label(), title) == 0) ++n;
  return n;
}

// Only the group's direct children are searched; dynamic_cast skips widgets of another type that
// carry the same label.
template <class T>
T* Child(Fl_Group* group, const char* label) {
  for (int i = 0; i < group->children(); ++i) {
    T* typed = dynamic_cast<T*>(group->child(i));
    if (typed && typed->label() && std::strcmp(typed->label(), label) == 0) return typed;
  }
  return nullptr;
}

// Runs the window's callback as the close button would, then Fl::check lets FLTK handle the
// resulting events before the next check; a missing window only pumps events.
void Close(const char* title) {
  Fl_Window* w = WindowTitled(title);
  if (w) w->do_callback();
  Fl::check();
}

// One dialog per row: its show callback, window title, the label and start value of one spinner,
// and whether it refuses to open while scanning.
struct DialogRow {
  void (*show)(Fl_Widget*, void*);
  const char* title;
  const char* firstSpinner;
  double firstValue;
  bool refusedWhileScanning;
};

const DialogRow kDialogs[] = {
    {ShowOverlapRemovalDialog, "Overlap Removal", "Radius", 1, true},
    {ShowMergePointCloudsDialog, "Overlap Points Removal/Merging", "Radius", 1, true},
    {ShowSmoothPointCloudsDialog, "Smooth Point Clouds", "Iterations", 5, false},
    {ShowBatchTriangulate2DDialog, "Delaunay2D Triangulation", "Alpha", 1, true},
    {ShowRegisterMeshesDialog, "Register Meshes", "Iterations", 100, true},
    {ShowFastRegisterMeshesDialog, "Mesh Registration", "N Iterations", 200, false},
};

using PatchDialogs = PatchTest;

TEST_F(PatchDialogs, EachDialogOpensOnceWithItsStartValuesAndFreshAfterClosing) {
  for (const DialogRow& d : kDialogs) {
    d.show(nullptr, nullptr);
    // A second show right after the first must bring up the same window, not a second one.
    d.show(nullptr, nullptr);
    Fl::check();
    ASSERT_EQ(WindowsTitled(d.title), 1) << d.title;
    Fl_Window* w = WindowTitled(d.title);
    EXPECT_GE(w->w(), 210);  // wider where the title needs it
    EXPECT_EQ(w->h(), 205);
    Fl_Spinner* first = Child<Fl_Spinner>(w, d.firstSpinner);
    ASSERT_NE(first, nullptr) << d.title;
    EXPECT_DOUBLE_EQ(first->value(), d.firstValue) << d.title;
    EXPECT_NE(Child<Fl_Button>(w, "Apply"), nullptr) << d.title;
    // The spinner is changed before closing, so finding the start value again after reopening
    // shows the dialog was built anew.
    first->value(d.firstValue + 1);
    Close(d.title);
    EXPECT_EQ(WindowsTitled(d.title), 0) << d.title;
    d.show(nullptr, nullptr);
    Fl::check();
    EXPECT_DOUBLE_EQ(Child<Fl_Spinner>(WindowTitled(d.title), d.firstSpinner)->value(), d.firstValue) << d.title;
    Close(d.title);
  }
}

TEST_F(PatchDialogs, WhileScanningOnlyTheTwoAllowedDialogsOpen) {
  gSurfaceScanning = 1;
  for (const DialogRow& d : kDialogs) {
    // Messages are cleared for each row, so the warning check sees only what this dialog said.
    Ui().Clear();
    d.show(nullptr, nullptr);
    Fl::check();
    EXPECT_EQ(WindowsTitled(d.title), d.refusedWhileScanning ? 0 : 1) << d.title;
    EXPECT_EQ(Ui().HasMessage("Warning", "Stop scanning first"), d.refusedWhileScanning) << d.title;
    Close(d.title);
  }
  // Fast registration's Apply still refuses to move the patches of a running scan.
  MakePatchList(2);
  // Two patches with meshes give Apply something to register, so no vertices reaching the model
  // shows that Apply itself refused.
  SetPatchMeshInput(gScanPatches[0], MakeEllipsoid(10));
  SetPatchMeshInput(gScanPatches[1], MakeEllipsoid(10));
  ShowFastRegisterMeshesDialog();
  Fl::check();
  Ui().Clear();
  // Running the Apply button's callback stands in for a click.
  Child<Fl_Button>(WindowTitled("Mesh Registration"), "Apply")->do_callback();
  EXPECT_TRUE(Ui().HasMessage("Warning", "Stop scanning first"));
  EXPECT_EQ(gVertexCount, 0);
  Close("Mesh Registration");
}

TEST_F(PatchDialogs, MergeApplyMakesOneCloudOfThePatches) {
  MakePatchList(2);
  gScanPatches[0].polyData = CloudOf(LinePoints(20, 0, 1, 0));
  gScanPatches[1].polyData = CloudOf(LinePoints(20, 0.1f, 1, 0));
  ShowMergePointCloudsDialog();
  Fl::check();
  Fl_Window* w = WindowTitled("Overlap Points Removal/Merging");
  ASSERT_NE(w, nullptr);
  // The radius is set before Apply; the result is a point cloud, so no triangles are expected.
  Child<Fl_Spinner>(w, "Radius")->value(0.2);
  Child<Fl_Button>(w, "Apply")->do_callback();
  // Every point pairs with one point of the other line: 20 midpoints.
  EXPECT_EQ(gVertexCount, 20);
  EXPECT_EQ(gTriangleCount, 0);
  Close("Overlap Points Removal/Merging");
}

}  // namespace
