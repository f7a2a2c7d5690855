// The Create dialogs and the Graphs Module: Apply builds from the spinners, a refused cylinder keeps the
// model, a chart window plots the profile and Save writes the profile its filter names.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Chart.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Spinner.H>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/Model.h"
#include "editing/CrossSectionDialogs.h"
#include "editing/PrimitiveDialogs.h"
#include "editing/ToolDialogs.h"
#include "platform/FileDialog.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

// Searches only the group's direct children, not nested groups, and returns the first one of type
// T whose label equals label; a null label matches the first child of type T, and unlabelled
// children never match a given label. Returns nullptr when no child matches.
template <class T>
T* FindChild(Fl_Group* group, const char* label) {
  for (int i = 0; i < group->children(); ++i) {
    T* typed = dynamic_cast<T*>(group->child(i));
    if (typed && (!label || (typed->label() && std::strcmp(typed->label(), label) == 0))) return typed;
  }
  return nullptr;
}

// gSavePath and gSaveFilter must be set before gFileDialogOverride points at ScriptedSave, because
// it reads them on each call.
std::string gSavePath;
int gSaveFilter = 0;
// Answers the save dialog as if the user chose gSavePath with filter gSaveFilter, and checks that
// Save asked with the export title.
FileDialogResult ScriptedSave(const FileDialogRequest& request) {
  EXPECT_EQ(request.title, "Export Text File As");
  FileDialogResult r;
  r.chosen = true;
  r.paths = {gSavePath};
  r.filterIndex = gSaveFilter;
  return r;
}

}  // namespace

// Showing the dialog twice must reuse the window already in gToolWindows. The default spinners
// build a cylinder of 74 vertices and 144 triangles.
TEST(CreateDialogs, CylinderApplyBuildsFromTheSpinnersAndRefusesFewSides) {
  ShowCreateCylinderDialog();
  Fl_Double_Window* w = gToolWindows[kToolCreateCylinder];
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(w->label(), "Create a Cylinder");
  ShowCreateCylinderDialog();
  EXPECT_EQ(gToolWindows[kToolCreateCylinder], w);
  CreateCylinder();
  EXPECT_EQ(gVertexCount, 74);
  EXPECT_EQ(gTriangleCount, 144);

  LoadIntoModel(MakeUnitCube());
  // Three sides must be refused before anything is built, so the unit cube loaded just above, with
  // its 8 vertices, is what remains.
  FindChild<Fl_Spinner>(w, "Sides")->value(3);
  CreateCylinder();
  EXPECT_EQ(gVertexCount, 8);  // the user's model stays
  EXPECT_TRUE(Ui().HasMessage("Error", "Sides must be at least 4"));
  FindChild<Fl_Spinner>(w, "Sides")->value(36);
  // With Open/Close unchecked, the same 36 sides give 73 vertices instead of 74.
  FindChild<Fl_Check_Button>(w, "Open/Close")->value(0);
  CreateCylinder();
  EXPECT_EQ(gVertexCount, 73);
  // Running the window's own callback closes the dialog and must set its slot in gToolWindows back
  // to null.
  w->do_callback();
  EXPECT_EQ(gToolWindows[kToolCreateCylinder], nullptr);
}

TEST(CreateDialogs, SphereRectangleAndTorusDefaults) {
  struct Row {
    // The show and apply entries have the widget-callback signature, so the loop calls them with
    // null widget and data.
    void (*show)(Fl_Widget*, void*);
    void (*apply)(Fl_Widget*, void*);
    ToolWindowIndex index;
    int vertices, triangles;
  } rows[] = {{ShowCreateSphereDialog, CreateSphere, kToolCreateSphere, 258, 512},
              {ShowCreateRectangleDialog, CreateRectangle, kToolCreateRectangle, 8, 12},
              {ShowCreateTorusDialog, CreateTorus, kToolCreateTorus, 900, 1800}};
  for (const Row& r : rows) {
    r.show(nullptr, nullptr);
    ASSERT_NE(gToolWindows[r.index], nullptr);
    r.apply(nullptr, nullptr);
    EXPECT_EQ(gVertexCount, r.vertices);
    EXPECT_EQ(gTriangleCount, r.triangles);
    // Each dialog is closed before the next row, so every row starts from its own freshly shown
    // window.
    CloseToolDialog(r.index);
  }
}

// Values typed into the Create dialogs as a user types them (the field, then Apply): what cannot be made
// is refused with its reason and keeps the model, a value outside the dialog's range is used at its end
// and said. An empty radius or a negative one used to make a sphere of radius 1e-7, and 100 iterations
// quietly became 6.
TEST(CreateDialogs, ValuesThatCannotBeMadeAreRefusedAndClampedOnesSaid) {
  struct Row {
    void (*show)(Fl_Widget*, void*);
    ToolWindowIndex index;
    const char* field;
    const char* typed;
    // Only the start of the message is compared.
    const char* message;  // its start; empty: nothing is said
    const char* caption;
    int vertices;         // of the new model; 8: the user's cube stays
  } rows[] = {
      {ShowCreateSphereDialog, kToolCreateSphere, "Radius", "", "Radius must be greater than 0: a sphere cannot be "
       "made with 0.", "Error", 8},
      {ShowCreateSphereDialog, kToolCreateSphere, "Radius", "-1", "Radius must be greater than 0", "Error", 8},
      {ShowCreateSphereDialog, kToolCreateSphere, "Radius", "0.00000001", "Radius 0.00000001 is below 1e-07: 1e-07 "
       "is used.", "Warning", 258},
      {ShowCreateSphereDialog, kToolCreateSphere, "Radius", "2000000",
       "Radius 2000000 is above 1000000: 1000000 is used.", "Warning", 258},
      {ShowCreateSphereDialog, kToolCreateSphere, "Radius", "7.5", "", "", 258},
      {ShowCreateSphereDialog, kToolCreateSphere, "No. of Iterations", "100", "Iterations must be less than 7.",
       "Error", 8},
      {ShowCreateSphereDialog, kToolCreateSphere, "No. of Iterations", "-2", "No. of Iterations -2 is below 0: 0 is "
       "used.", "Warning", 6},
      {ShowCreateSphereDialog, kToolCreateSphere, "No. of Iterations", "6", "", "", 16386},
      // Typed past every number: said as typed, used or refused as any value past the range.
      {ShowCreateSphereDialog, kToolCreateSphere, "Radius", "1e999", "Radius 1e999 is above 1000000: 1000000 is used.",
       "Warning", 258},
      {ShowCreateSphereDialog, kToolCreateSphere, "Radius", "-1e999", "Radius must be greater than 0: a sphere cannot "
       "be made with -1e999.", "Error", 8},
      {ShowCreateSphereDialog, kToolCreateSphere, "No. of Iterations", "1e999", "Iterations must be less than 7.",
       "Error", 8},
      {ShowCreateSphereDialog, kToolCreateSphere, "No. of Iterations", "-1e999", "No. of Iterations -1e999 is below 0: "
       "0 is used.", "Warning", 6},
      {ShowCreateRectangleDialog, kToolCreateRectangle, "Width", "1e-50", "Width 1e-50 is below 1e-07: 1e-07 is used.",
       "Warning", 8},
      {ShowCreateCylinderDialog, kToolCreateCylinder, "Sides", "3", "Sides must be at least 4", "Error", 8},
      {ShowCreateCylinderDialog, kToolCreateCylinder, "Sides", "30000", "Sides 30000 is above 25000: 25000 is used.",
       "Warning", 50002},
      {ShowCreateCylinderDialog, kToolCreateCylinder, "Length", "0", "Length must be greater than 0", "Error", 8},
      {ShowCreateCylinderDialog, kToolCreateCylinder, "Top Radius", "-20", "Top Radius must be greater than 0",
       "Error", 8},
      {ShowCreateRectangleDialog, kToolCreateRectangle, "Width", "", "Width must be greater than 0", "Error", 8},
      {ShowCreateRectangleDialog, kToolCreateRectangle, "Depth", "-5", "Depth must be greater than 0", "Error", 8},
      {ShowCreateTorusDialog, kToolCreateTorus, "Rings", "2", "Rings must be at least 3", "Error", 8},
      {ShowCreateTorusDialog, kToolCreateTorus, "Inner Radius", "-1", "Inner Radius must be 0 or more", "Error", 8},
      {ShowCreateTorusDialog, kToolCreateTorus, "Outer Radius", "0", "Outer Radius must be greater than 0", "Error",
       8},
  };
  // Each row reloads the cube and clears the recorded messages, so the message count and vertex
  // count refer to this row alone.
  for (const Row& row : rows) {
    // Failures are labelled with the field and the typed text, since one loop covers every row.
    SCOPED_TRACE(std::string(row.field) + " '" + row.typed + "'");
    LoadIntoModel(MakeUnitCube());
    Ui().Clear();
    row.show(nullptr, nullptr);
    Fl_Double_Window* w = gToolWindows[row.index];
    ASSERT_NE(w, nullptr);
    Fl_Spinner* spinner = FindChild<Fl_Spinner>(w, row.field);
    ASSERT_NE(spinner, nullptr);
    // The spinner's field takes the text; leaving it (for the Apply button) runs its callback.
    auto* field = static_cast<Fl_Input*>(spinner->child(0));
    field->value(row.typed);
    // Running the field's callback commits the typed text, as leaving the field would, before
    // Apply reads the spinner.
    field->do_callback();
    FindChild<Fl_Button>(w, "Apply")->do_callback();
    if (*row.message) {
      ASSERT_EQ(Ui().messages.size(), 1u);
      // rfind with start 0 returns 0 only when the text begins with row.message, which gives a
      // prefix match.
      EXPECT_EQ(Ui().messages[0].text.rfind(row.message, 0), 0u) << Ui().messages[0].text;
      EXPECT_EQ(Ui().messages[0].caption, row.caption);
    } else {
      EXPECT_TRUE(Ui().messages.empty());
    }
    EXPECT_EQ(gVertexCount, row.vertices);
    CloseToolDialog(row.index);
    // Pending FLTK events are processed between rows, after the dialog is closed and before the
    // next row shows one.
    Fl::check();
  }
}

TEST(GraphsModule, ChartPlotsTheProfileAndSaveWritesTheFilteredRow) {
  MeshData cube = MakeUnitCube();
  LoadIntoModel(cube);
  ShowGraphsModule();
  Fl_Double_Window* w = gToolWindows[kToolGraphs];
  ASSERT_NE(w, nullptr);
  // A second Show must return the same Graphs Module window rather than open another.
  ShowGraphsModule();
  EXPECT_EQ(gToolWindows[kToolGraphs], w);

  Fl_Double_Window* chartWindow = ShowCrossSectionGraph(0, 10, 0.013f);
  ASSERT_NE(chartWindow, nullptr);
  auto* chart = FindChild<Fl_Chart>(chartWindow, nullptr);
  ASSERT_NE(chart, nullptr);
  // The chart window's only Fl_Chart is found with a null label, and it must hold at least 8
  // plotted points.
  EXPECT_GE(chart->size(), 8);
  // Running the chart window's callback closes it before Save is tried.
  chartWindow->do_callback();

  gSavePath = TestTempFile("profile");
  gSaveFilter = 2;  // "XY-Back View"
  gFileDialogOverride = ScriptedSave;
  // Save asks the overridden dialog for a path. The override is cleared right after, so later
  // tests get the real dialog.
  SaveCrossSectionGraph();
  gFileDialogOverride = nullptr;
  ASSERT_FALSE(Ui().messages.empty());
  // The exporter appends ".txt" to the chosen path, and the message names that full file.
  EXPECT_EQ(Ui().messages.back().text, "File has been exported at " + gSavePath + ".txt");
  std::ifstream in(gSavePath + ".txt");
  float x = 0, y = 0;
  // Only the first x, y pair of the written profile is read and checked.
  ASSERT_TRUE(in >> x >> y);
  EXPECT_NEAR(y, 0.5f, 1e-4);  // the top of the cube along y

  // A failed write is said, not passed over.
  gSavePath = TestTempFile("missing/folder/profile");
  gFileDialogOverride = ScriptedSave;
  SaveCrossSectionGraph();
  gFileDialogOverride = nullptr;
  EXPECT_TRUE(Ui().HasMessage("Error", "File is not saved."));
  // Closing the Graphs Module window must also clear its slot in gToolWindows.
  w->do_callback();
  EXPECT_EQ(gToolWindows[kToolGraphs], nullptr);

}

TEST(GraphsModule, SaveWithoutAModelAsksForOne) {
  // After a reset with true, Save must refuse with an Error asking for a model.
  ResetSystem(true);
  SaveCrossSectionGraph();
  EXPECT_TRUE(Ui().HasMessage("Error", "Why don't you import a model first."));
}
