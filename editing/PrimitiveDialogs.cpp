/*
 * Builds the four primitive dialogs (cylinder, sphere, box, torus) and runs their Apply handlers.
 * Each Show function opens a tool window through BeginToolDialog, stores its spinners in a
 * file-level struct, and wires Apply. Each Apply handler reads the spinners through one
 * DialogValues, using one ValueRule per field. It stops at the first refused value and reports any
 * values clamped into range in a single warning. It then asks whether a changed model may be
 * dropped, and only then calls the matching Build*Model. Handlers return early when their tool
 * window is not open, because the spinner pointers were set by that window's Show call.
 */
#include "editing/PrimitiveDialogs.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Spinner.H>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "app/seam/UserInterface.h"
#include "editing/Primitives.h"
#include "editing/ToolDialogs.h"
#include "formats/ExportDialog.h"

namespace {

// Spinner and check-button pointers of the cylinder window, set by ShowCreateCylinderDialog and
// read by CreateCylinder.
struct {
  Fl_Spinner* topRadius = nullptr;
  Fl_Spinner* bottomRadius = nullptr;
  Fl_Spinner* length = nullptr;
  Fl_Spinner* sides = nullptr;
  Fl_Check_Button* closed = nullptr;
} gCylinder;
struct {
  Fl_Spinner* radius = nullptr;
  Fl_Spinner* iterations = nullptr;
} gSphere;
struct {
  Fl_Spinner* width = nullptr;
  Fl_Spinner* height = nullptr;
  Fl_Spinner* depth = nullptr;
} gRectangle;
struct {
  Fl_Spinner* rings = nullptr;
  Fl_Spinner* inner = nullptr;
  Fl_Spinner* outer = nullptr;
} gTorus;

// Window close callbacks hand the closing to CloseToolDialog under each tool's id.
void CloseCylinder(Fl_Widget*, void*) { CloseToolDialog(kToolCreateCylinder); }
void CloseSphere(Fl_Widget*, void*) { CloseToolDialog(kToolCreateSphere); }
void CloseRectangle(Fl_Widget*, void*) { CloseToolDialog(kToolCreateRectangle); }
void CloseTorus(Fl_Widget*, void*) { CloseToolDialog(kToolCreateTorus); }

// BeginToolDialog adds the frame box first.
void SetFrameBox(Fl_Double_Window* w, Fl_Boxtype box) {
  // Child 0 is the frame box, so restyling it only makes sense after BeginToolDialog has run.
  if (w->children() > 0) w->child(0)->box(box);
}

// The spinners keep what was typed (KeepTypedValues; an empty field would become the smallest radius), so
// that Apply can refuse what cannot be made and say which value it uses instead.

// What a value of a solid must be, and the range it is used in.
struct ValueRule {
  const char* label;
  double least;           // below it (at it too with leastExcluded) the solid cannot be made
  // When true, a value equal to least is refused too. Sides at exactly 4 is allowed; a radius of
  // exactly 0 is not.
  bool leastExcluded;
  const char* mustBe;     // the requirement as the refusal says it
  // The clamp range applied after a value passes the least check.
  double low, high;       // a value that can be made is used within these
};

// Infinity lets a rule have no bound. kIterations refuses nothing and clamps only below 0.
const double kUnbounded = std::numeric_limits<double>::infinity();
const ValueRule kPositiveRadius{"Radius", 0, true, "greater than 0", 1e-7, 1000000};
const ValueRule kIterations{"No. of Iterations", -kUnbounded, false, "", 0, kUnbounded};
const ValueRule kCylinderTop{"Top Radius", 0, true, "greater than 0", 1e-7, 1e9};
const ValueRule kCylinderBottom{"Bottom Radius", 0, true, "greater than 0", 1e-7, 1e9};
const ValueRule kCylinderLength{"Length", 0, true, "greater than 0", 1e-7, 1e9};
// The working arrays of a cylinder hold 25,000 sides.
const ValueRule kCylinderSides{"Sides", 4, false, "at least 4", 4, 25000};
const ValueRule kBoxWidth{"Width", 0, true, "greater than 0", 1e-7, 1e9};
const ValueRule kBoxHeight{"Height", 0, true, "greater than 0", 1e-7, 1e9};
const ValueRule kBoxDepth{"Depth", 0, true, "greater than 0", 1e-7, 1e9};
const ValueRule kTorusRings{"Rings", 3, false, "at least 3", 3, 2000};
// Not leastExcluded, so an inner radius of exactly 0 is accepted.
const ValueRule kTorusInner{"Inner Radius", 0, false, "0 or more", 0, 1000000};
const ValueRule kTorusOuter{"Outer Radius", 0, true, "greater than 0", 1e-7, 1000000};

// %.10g gives up to ten significant digits without trailing zeros, so 2.5 prints as "2.5".
std::string Number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// The values of one Apply: refusals end it, values moved into range are told in one message.
struct DialogValues {
  const char* solid;
  std::string moved;
  bool refused = false;

  // Counts are truncated before checking. After the first refusal, later reads skip all checks, so
  // only one error is shown per Apply.
  double Read(Fl_Spinner* spinner, const ValueRule& rule, bool count) {
    double v = spinner->value();
    if (count) v = std::trunc(v);
    if (refused) return v;
    // Example: sides typed as 3.7 truncates to 3, and 3 < 4 is refused. Since 3 differs from the
    // spinner value, the message says "cannot be made with 3".
    if (v < rule.least || (rule.leastExcluded && v == rule.least)) {
      // Said as typed, unless a count dropped the fraction.
      const std::string said = v == spinner->value() ? SpinnerValueText(spinner) : Number(v);
      ShowMessageBox(std::string(rule.label) + " must be " + rule.mustBe + ": " + solid + " cannot be made with " +
                         said + ".",
                     "Error", MessageIcon::Error);
      refused = true;
      return v;
    }
    // Example: a sphere radius of 2e6 passes the least check and is clamped to 1000000, which is
    // added to the warning.
    const double used = std::clamp(v, rule.low, rule.high);
    if (used != v) moved += UsedInsteadText(rule.label, spinner, used) + "\n";
    return used;
  }
  // False when a value was refused; otherwise the values moved into range are told.
  bool Usable() {
    if (refused) return false;
    if (!moved.empty()) {
      // Removes the trailing newline left by the last moved-value line.
      moved.pop_back();
      ShowMessageBox(moved, "Warning", MessageIcon::Information);
    }
    return true;
  }
};

}  // namespace

void ShowCreateCylinderDialog(Fl_Widget*, void*) {
  Fl_Double_Window* w = BeginToolDialog(kToolCreateCylinder, "Create a Cylinder", CloseCylinder);
  if (!w) return;
  SetFrameBox(w, FL_ENGRAVED_BOX);
  gCylinder.topRadius = KeepTypedValues(AddRealSpinner("Top Radius", 40, 1e-7, 1e9, 0.1, 20, "Cylinder radius"));
  gCylinder.bottomRadius = KeepTypedValues(AddRealSpinner("Bottom Radius", 65, 1e-7, 1e9, 0.1, 20, "Cylinder radius"));
  gCylinder.length = KeepTypedValues(AddRealSpinner("Length", 90, 1e-7, 1e9, 0.1, 100, "Cylinder length"));
  gCylinder.sides =
      KeepTypedValues(AddCountSpinner("Sides", 115, 1e-7, 1e9, 1, 36, "Rotation-wise total cylinder sides."));
  gCylinder.closed = AddCheckButton("Open/Close", 140, 70,
                                    "If it is checked, created cylinder will be closed from both ends.");
  // The closed-ends option starts checked.
  gCylinder.closed->value(1);
  AddApplyButton(CreateCylinder);
  EndToolDialog(w);
}

void ShowCreateSphereDialog(Fl_Widget*, void*) {
  Fl_Double_Window* w = BeginToolDialog(kToolCreateSphere, "Create a Sphere", CloseSphere);
  if (!w) return;
  gSphere.radius = KeepTypedValues(AddRealSpinner("Radius", 40, 1e-7, 1000000, 0.001, 5, "Radius of Sphere."));
  gSphere.iterations =
      KeepTypedValues(AddCountSpinner("No. of Iterations", 65, 0, 6, 1, 3, "Total No. of iterations."));
  AddApplyButton(CreateSphere);
  EndToolDialog(w);
}

void ShowCreateRectangleDialog(Fl_Widget*, void*) {
  Fl_Double_Window* w = BeginToolDialog(kToolCreateRectangle, "Create a Rectangle", CloseRectangle);
  if (!w) return;
  gRectangle.width = KeepTypedValues(AddRealSpinner("Width", 40, 1e-7, 1e9, 0.001, 5, "Width of Rect."));
  gRectangle.height = KeepTypedValues(AddRealSpinner("Height", 65, 1e-7, 1e9, 0.001, 5, "Height of Rect."));
  gRectangle.depth = KeepTypedValues(AddRealSpinner("Depth", 90, 1e-7, 1e9, 0.001, 5, "Depth of Rect."));
  AddApplyButton(CreateRectangle);
  EndToolDialog(w);
}

void ShowCreateTorusDialog(Fl_Widget*, void*) {
  Fl_Double_Window* w = BeginToolDialog(kToolCreateTorus, "Create a Torus", CloseTorus);
  if (!w) return;
  gTorus.rings = KeepTypedValues(AddCountSpinner("Rings", 40, 3, 2000, 1, 30,
                                 "How many rings do you want to generate ? (torus resolution)"));
  gTorus.inner = KeepTypedValues(AddRealSpinner("Inner Radius", 65, 0, 1000000, 0.1, 32, "Specify the inner radius."));
  gTorus.outer = KeepTypedValues(AddRealSpinner("Outer Radius", 90, 0, 1000000, 0.1, 10, "Specify the outer radius."));
  AddApplyButton(CreateTorus);
  EndToolDialog(w);
}

void CreateCylinder(Fl_Widget*, void*) {
  if (!gToolWindows[kToolCreateCylinder]) return;
  DialogValues values{"a cylinder"};
  // The read order sets which refusal is reported when several values are bad: sides comes first.
  const int sides = static_cast<int>(values.Read(gCylinder.sides, kCylinderSides, true));
  const float length = static_cast<float>(values.Read(gCylinder.length, kCylinderLength, false));
  const float top = static_cast<float>(values.Read(gCylinder.topRadius, kCylinderTop, false));
  const float bottom = static_cast<float>(values.Read(gCylinder.bottomRadius, kCylinderBottom, false));
  if (!values.Usable() || !ChangedModelMayBeDropped("Create a Cylinder")) return;
  BuildCylinderModel(sides, length, top, bottom, gCylinder.closed->value() != 0);
}

void CreateSphere(Fl_Widget*, void*) {
  if (!gToolWindows[kToolCreateSphere]) return;
  DialogValues values{"a sphere"};
  const float radius = static_cast<float>(values.Read(gSphere.radius, kPositiveRadius, false));
  // The value is capped at 1e6 before the int cast, so a huge typed count cannot overflow int.
  // Example: 1e12 becomes 1e6, which then fails the kMaxSphereIterations check.
  const int iterations = static_cast<int>(std::min(values.Read(gSphere.iterations, kIterations, true), 1e6));
  if (!values.Usable()) return;
  if (iterations > kMaxSphereIterations) {
    ShowMessageBox(kSphereIterationsText, "Error", MessageIcon::Error);
    return;
  }
  // Asked only after all values pass, so a refused Apply never prompts about the current model.
  if (!ChangedModelMayBeDropped("Create a Sphere")) return;
  // The progress bar brackets the build.
  BeginProgressBar();
  BuildSphereModel(iterations, radius);
  EndProgressBar();
}

void CreateRectangle(Fl_Widget*, void*) {
  if (!gToolWindows[kToolCreateRectangle]) return;
  DialogValues values{"a rectangle"};
  const double width = values.Read(gRectangle.width, kBoxWidth, false);
  const double height = values.Read(gRectangle.height, kBoxHeight, false);
  const double depth = values.Read(gRectangle.depth, kBoxDepth, false);
  if (!values.Usable() || !ChangedModelMayBeDropped("Create a Rectangle")) return;
  // BuildBoxModel takes half-extents, so a width of 5 is passed as 2.5.
  BuildBoxModel(static_cast<float>(width * 0.5), static_cast<float>(height * 0.5), static_cast<float>(depth * 0.5));
}

void CreateTorus(Fl_Widget*, void*) {
  if (!gToolWindows[kToolCreateTorus]) return;
  DialogValues values{"a torus"};
  const int rings = static_cast<int>(values.Read(gTorus.rings, kTorusRings, true));
  const float inner = static_cast<float>(values.Read(gTorus.inner, kTorusInner, false));
  const float outer = static_cast<float>(values.Read(gTorus.outer, kTorusOuter, false));
  // Same order as the other handlers: refusals and warnings first, then the drop confirmation.
  if (!values.Usable() || !ChangedModelMayBeDropped("Create a Torus")) return;
  BeginProgressBar();
  BuildTorusModel(rings, inner, outer);
  EndProgressBar();
}
