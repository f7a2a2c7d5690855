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
#include <cstring>
#include <string>

#include "app/model/Model.h"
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
       "Scaling Factor 1e+38 is above 1000000: 1000000 is used.", 500000.0f},
      {ShowScaleDialog, kToolScale, "Scaling Factor", "-1e38",
       "Scaling Factor -1e+38 is below -1000000: -1000000 is used.", 500000.0f},
      {ShowScaleDialog, kToolScale, "Scaling Factor", "3", "", 1.5f},
      {ShowTranslateDialog, kToolTranslate, "X", "2e6", "X 2000000 is above 1000000: 1000000 is used.",
       1000000.5f},
      {ShowTranslateDialog, kToolTranslate, "X", "-0.25", "", 0.25f},
      {ShowRotateDialog, kToolRotate, "Z (deg)", "-400", "Z (deg) -400 is below -360: -360 is used.", 0.5f},
  };
  for (const Row& row : rows) {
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
    field->do_callback();
    FindChild<Fl_Button>(w, "Apply")->do_callback();
    if (*row.message) {
      ASSERT_EQ(Ui().messages.size(), 1u);
      EXPECT_EQ(Ui().messages[0].text, row.message);
      EXPECT_EQ(Ui().messages[0].caption, "Warning");
    } else {
      EXPECT_TRUE(Ui().messages.empty());
    }
    EXPECT_NEAR(gBoundingBoxMax.x, row.boxMaxX, std::max(1e-5, 1e-6 * row.boxMaxX));
    CloseToolDialog(row.index);
    Fl::check();
  }
  FreeModelArrays();
}

}  // namespace
