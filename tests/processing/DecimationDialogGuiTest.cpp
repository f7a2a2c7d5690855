// The "Mesh Decimation" dialog as the user drives it: the Method choice shows the method
// that Apply runs, from the first opening on, and the parameters of that method only are
// active.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Spinner.H>
#include <FL/fl_draw.H>

#include <cstring>
#include <string>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/Model.h"
#include "editing/ToolDialogs.h"
#include "processing/MeshProcessing.h"
#include "processing/ProcessingCommands.h"
#include "tests/processing/ProcessingTestMeshes.h"
#include "tests/support/UiRecorder.h"

namespace {

template <class T>
T* Child(const char* label) {
  Fl_Group* group = gToolWindows[kToolMeshDecimation];
  if (!group) return nullptr;
  for (int i = 0; i < group->children(); ++i) {
    T* typed = dynamic_cast<T*>(group->child(i));
    if (typed && typed->label() && std::strcmp(typed->label(), label) == 0) return typed;
  }
  return nullptr;
}

void Pick(Fl_Choice* choice, const char* text) {
  for (int i = 0; i < choice->size() - 1; ++i)
    if (choice->text(i) && std::strcmp(choice->text(i), text) == 0) {
      choice->value(i);
      choice->do_callback();
      Fl::check();
      return;
    }
  ADD_FAILURE() << "no item " << text;
}

void Close() {
  if (gToolWindows[kToolMeshDecimation]) gToolWindows[kToolMeshDecimation]->do_callback();
  Fl::check();
}

struct Shown {
  std::string method;
  bool reduction, featureAngle, xDivision;
  bool whole;  // the method's name fits the choice, beside its arrow
};

Shown Look() {
  auto* method = Child<Fl_Choice>("Method");
  if (!method || !method->text()) return {"", false, false, false, false};
  fl_font(method->textfont(), method->textsize());
  return {method->text(), Child<Fl_Spinner>("Reduction %age")->active() != 0,
          Child<Fl_Spinner>("Feature Angle")->active() != 0, Child<Fl_Spinner>("X - Division")->active() != 0,
          fl_width(method->text()) + 25 <= method->w()};
}

}  // namespace

TEST(DecimationDialog, MethodShowsWhatApplyRuns) {
  ShowMeshDecimationDialog(nullptr, nullptr);
  ASSERT_NE(gToolWindows[kToolMeshDecimation], nullptr);
  // Fresh: the default method, with its one parameter.
  Shown fresh = Look();
  EXPECT_EQ(fresh.method, "Quadric Decimation");
  EXPECT_TRUE(fresh.reduction);
  EXPECT_FALSE(fresh.featureAngle);
  EXPECT_FALSE(fresh.xDivision);
  EXPECT_TRUE(fresh.whole);
  EXPECT_EQ(gDecimationUseQuadric, 1);
  // The heading item picks no method: the one in force stays shown.
  auto* method = Child<Fl_Choice>("Method");
  Pick(method, "Select Mesh Decimation Method");
  EXPECT_EQ(Look().method, "Quadric Decimation");
  EXPECT_EQ(gDecimationUseQuadric, 1);
  // A method picked stays shown, with its parameters, when the dialog opens again.
  Pick(method, "Quadric Clustering");
  Close();
  ShowMeshDecimationDialog(nullptr, nullptr);
  Shown again = Look();
  EXPECT_EQ(again.method, "Quadric Clustering");
  EXPECT_FALSE(again.reduction);
  EXPECT_TRUE(again.xDivision);
  EXPECT_TRUE(again.whole);
  Pick(Child<Fl_Choice>("Method"), "Pro Decimation");
  Shown pro = Look();
  EXPECT_TRUE(pro.reduction);
  EXPECT_TRUE(pro.featureAngle);
  EXPECT_FALSE(pro.xDivision);
  // Apply decimates with the method shown.
  Pick(Child<Fl_Choice>("Method"), "Quadric Decimation");
  LoadIntoModel(MakeIcosphere(3, 1.0f));
  const int before = gTriangleCount;
  Child<Fl_Button>("Apply")->do_callback();
  EXPECT_LT(gTriangleCount, before / 2);
  EXPECT_GT(gTriangleCount, 0);
  Close();
  ResetSystem(false);
}
