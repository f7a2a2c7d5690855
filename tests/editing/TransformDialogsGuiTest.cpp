// The Translate, Rotate and Scale dialogs with values typed as a user types them (the field, then
// Apply): a value past the spinner's range is used at its end and said, as the Create dialogs say it;
// a value within it is used quietly. A typed scale of 1e38 used to become 1000000 without a word.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Spinner.H>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/model/Model.h"
#include "app/seam/ViewHooks.h"
#include "editing/ToolDialogs.h"
#include "editing/TransformDialogs.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/UiRecorder.h"

namespace {

template <class T>
T* FindChild(Fl_Group* group, const char* label) {
  for (int i = 0; i < group->children(); ++i) {
    T* typed = dynamic_cast<T*>(group->child(i));
    if (typed && typed->label() && std::strcmp(typed->label(), label) == 0) return typed;
  }
  return nullptr;
}

// A cube this wide as a file just opened (not marked changed), no message yet, and the dialog
// shown on it; gives the dialog's spinner of this label, or null.
Fl_Spinner* DialogOnACube(void (*show)(Fl_Widget*, void*), ToolWindowIndex index, const char* label,
                          float size = 1.0f) {
  MeshData cube = MakeUnitCube();
  for (Float3& v : cube.vertices) v = Float3{v.x * size, v.y * size, v.z * size};
  LoadIntoModel(cube);
  gModelChanged = false;
  Ui().Clear();
  show(nullptr, nullptr);
  Fl_Double_Window* w = gToolWindows[index];
  return w ? FindChild<Fl_Spinner>(w, label) : nullptr;
}

void Apply(Fl_Spinner* spinner) { FindChild<Fl_Button>(spinner->parent(), "Apply")->do_callback(); }

// The spinner's field takes the text; leaving it (for the Apply button) runs its callback.
void TypeAndApply(Fl_Spinner* spinner, const char* typed) {
  auto* field = static_cast<Fl_Input*>(spinner->child(0));
  field->value(typed);
  field->do_callback();
  Apply(spinner);
}

// The one message is this error, and the model is as it was before, not marked changed.
void ExpectRefusedAndTheModelKept(const std::string& message, const std::vector<Float3>& before) {
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0].text, message);
  EXPECT_EQ(Ui().messages[0].caption, "Error");
  ASSERT_EQ(gVertexCount, static_cast<int>(before.size()));
  for (int i = 0; i < gVertexCount; ++i) {
    EXPECT_EQ(gVertices[i].x, before[i].x) << i;
    EXPECT_EQ(gVertices[i].y, before[i].y) << i;
    EXPECT_EQ(gVertices[i].z, before[i].z) << i;
  }
  EXPECT_FALSE(gModelChanged);
}

TEST(TransformDialogs, AValueTypedPastTheRangeIsUsedAtItsEndAndSaid) {
  struct Row {
    void (*show)(Fl_Widget*, void*);
    ToolWindowIndex index;
    const char* field;
    const char* typed;
    const char* message;  // empty: nothing is said
    float boxMaxX;        // of the unit cube (-0.5 .. 0.5) after Apply
  } rows[] = {
      {ShowScaleDialog, kToolScale, "Scaling Factor", "1e38",
       "Scaling Factor 1e38 is above 1000000: 1000000 is used.", 500000.0f},
      {ShowScaleDialog, kToolScale, "Scaling Factor", "-1e38",
       "Scaling Factor -1e38 is below -1000000: -1000000 is used.", 500000.0f},
      {ShowScaleDialog, kToolScale, "Scaling Factor", "3", "", 1.5f},
      {ShowTranslateDialog, kToolTranslate, "X", "2e6", "X 2e6 is above 1000000: 1000000 is used.", 1000000.5f},
      {ShowTranslateDialog, kToolTranslate, "X", "-0.25", "", 0.25f},
      {ShowRotateDialog, kToolRotate, "Z (deg)", "-400", "Z (deg) -400 is below -360: -360 is used.", 0.5f},
      // Past the end by less than the written-out value shows, or past every number: said as typed.
      {ShowRotateDialog, kToolRotate, "X (deg)", "360.00000001", "X (deg) 360.00000001 is above 360: 360 is used.",
       0.5f},
      {ShowTranslateDialog, kToolTranslate, "X", "1000000.0001", "X 1000000.0001 is above 1000000: 1000000 is used.",
       1000000.5f},
      {ShowTranslateDialog, kToolTranslate, "X", "1e999", "X 1e999 is above 1000000: 1000000 is used.", 1000000.5f},
      {ShowTranslateDialog, kToolTranslate, "X", "-1e999", "X -1e999 is below -1000000: -1000000 is used.",
       -999999.5f},
      {ShowScaleDialog, kToolScale, "Scaling Factor", " 1e999 ",
       "Scaling Factor 1e999 is above 1000000: 1000000 is used.", 500000.0f},
      // An emptied or unfinished field is a move or turn of 0: nothing is said, nothing moves.
      {ShowTranslateDialog, kToolTranslate, "X", "", "", 0.5f},
      {ShowTranslateDialog, kToolTranslate, "X", ".", "", 0.5f},
      {ShowRotateDialog, kToolRotate, "Z (deg)", "-", "", 0.5f},
      {ShowRotateDialog, kToolRotate, "Y (deg)", "1e-50", "", 0.5f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.field) + " '" + row.typed + "'");
    Fl_Spinner* spinner = DialogOnACube(row.show, row.index, row.field);
    ASSERT_NE(spinner, nullptr);
    TypeAndApply(spinner, row.typed);
    if (*row.message) {
      ASSERT_EQ(Ui().messages.size(), 1u);
      EXPECT_EQ(Ui().messages[0].text, row.message);
      EXPECT_EQ(Ui().messages[0].caption, "Warning");
    } else {
      EXPECT_TRUE(Ui().messages.empty());
    }
    EXPECT_NEAR(gBoundingBoxMax.x, row.boxMaxX, std::max(1e-5, 1e-6 * std::abs(row.boxMaxX)));
    CloseToolDialog(row.index);
    Fl::check();
  }
  FreeModelArrays();
}

// A scale of 0 would put every vertex at the origin: an emptied field, one left at "-" or ".", 0 reached
// with the down arrow, or a factor too small for the model's coordinates is refused naming the field,
// and the model stays as it was, not marked changed. An emptied field used to flatten the model.
TEST(TransformDialogs, AScaleOfZeroIsRefusedAndTheModelStays) {
  const char* const kZero = "Scaling Factor must not be 0: the model cannot be scaled by 0.";
  struct Row {
    const char* typed;  // null: the down arrow twice from 1.0
    std::string message;
  } rows[] = {
      {"", kZero},
      {"0", kZero},
      {"-", kZero},
      {".", kZero},
      {"-0.000", "Scaling Factor must not be 0: the model cannot be scaled by -0.000."},
      {nullptr, "Scaling Factor must not be 0: the model cannot be scaled by 0.0."},
      {"1e-50", "Scaling Factor must not be 0: the model cannot be scaled by 1e-50 (0 at the precision of its "
                "coordinates)."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed ? std::string("'") + row.typed + "'" : std::string("the down arrow"));
    Fl_Spinner* spinner = DialogOnACube(ShowScaleDialog, kToolScale, "Scaling Factor");
    ASSERT_NE(spinner, nullptr);
    const std::vector<Float3> before(gVertices, gVertices + gVertexCount);
    if (row.typed) {
      TypeAndApply(spinner, row.typed);
    } else {
      // The spinner's children: its field, the up arrow, the down arrow.
      spinner->child(2)->do_callback();
      spinner->child(2)->do_callback();
      Apply(spinner);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectRefusedAndTheModelKept(row.message, before));
    CloseToolDialog(kToolScale);
    Fl::check();
  }
  FreeModelArrays();
}

// A factor that would leave the model too small for its single-precision coordinates or too large for
// the view to show, or that no factor of the field could undo, is refused as a factor of 0 is: naming the
// field, the model as it was, not marked changed. A factor of 1e-40 used to be taken without a word: the
// model was gone, and Reset View did not bring it back. Factors within the rule are taken quietly, its
// ends included; a model 0.8 across scaled from millimetres to metres (0.001) was refused as too small.
TEST(TransformDialogs, AScaleThatWouldLoseTheModelIsRefused) {
  const std::string kSmall =
      " across (its longest side), too small for its single-precision coordinates, whose squares (its lengths and "
      "areas) would fall to 0: a scale may leave it 1.084202e-19 across or more.";
  const std::string kLarge = " across (its longest side), too large for the view to show: a scale may leave it "
                             "1000000 across or less.";
  struct Row {
    const char* typed;
    float cubeSize;       // the model: a cube this wide
    std::string message;  // empty: taken, the cube then factor times as wide
  } rows[] = {
      {"1e-40", 1.0f, "Scaling Factor 1e-40 would make the model 1e-40" + kSmall},
      {"-1e-40", 1.0f, "Scaling Factor -1e-40 would make the model 1e-40" + kSmall},
      {"0.000001", 1e-14f, "Scaling Factor 0.000001 would make the model 1e-20" + kSmall},
      {"1000000", 10.0f, "Scaling Factor 1000000 would make the model 1e+07" + kLarge},
      {"1e-7", 100000.0f,
       "Scaling Factor 1e-7 could not be undone: scaling the model back would take a factor of 1e+07, past the "
       "largest, 1000000."},
      {"0.001", 0.8f, ""},
      {"0.0001", 1.0f, ""},
      {"0.001", 1.0f, ""},
      {"-0.001", 1.0f, ""},
      {"1000000", 1.0f, ""},
      {"0.000001", 1000.0f, ""},
      {"0.000001", 1e-12f, ""},
      // A model already past an end may be brought back towards the sizes kept.
      {"2", 1e-20f, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("'") + row.typed + "' on a cube " + std::to_string(row.cubeSize) + " wide");
    Fl_Spinner* spinner = DialogOnACube(ShowScaleDialog, kToolScale, "Scaling Factor", row.cubeSize);
    ASSERT_NE(spinner, nullptr);
    const std::vector<Float3> before(gVertices, gVertices + gVertexCount);
    TypeAndApply(spinner, row.typed);
    ASSERT_EQ(gVertexCount, static_cast<int>(before.size()));
    if (row.message.empty()) {
      EXPECT_TRUE(Ui().messages.empty()) << Ui().messages[0].text;
      const double factor = std::strtod(row.typed, nullptr);
      EXPECT_NEAR(gVertices[0].x, before[0].x * factor, std::abs(before[0].x * factor) * 1e-6);
      EXPECT_TRUE(gModelChanged);
    } else {
      ASSERT_NO_FATAL_FAILURE(ExpectRefusedAndTheModelKept(row.message, before));
    }
    CloseToolDialog(kToolScale);
    Fl::check();
  }
  FreeModelArrays();
}

}  // namespace
