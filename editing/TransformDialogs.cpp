// The Translate, Rotate and Scale dialogs, built from one table: parameter rows, then
// the "Old Mesh" and "New Mesh" buttons, then Apply.
#include "editing/TransformDialogs.h"

#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Spinner.H>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/model/Model.h"
#include "app/model/Normals.h"
#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"
#include "editing/ToolDialogs.h"
#include "editing/Transforms.h"
#include "processing/PatchTools.h"
#include "scan/ScanModule.h"

namespace {

// One parameter row of a dialog: the label and the spinner's range, step, start value and tooltip.
struct SpinnerRow {
  const char* label;
  double minimum, maximum, step, value;
  const char* tooltip;
};

// Everything that differs between the three dialogs. Only the first rowCount entries of rows are
// used.
struct TransformDialog {
  ToolWindowIndex index;
  const char* title;
  Fl_Callback* close;
  Fl_Callback* apply;
  int rowCount;
  SpinnerRow rows[3];
  const char* partTooltip;
};

// Indexes both kDialogs and gWidgets, so it must follow their order.
enum { kTranslate, kRotate, kScale };

// Translate and Rotate use three rows and Scale uses one. UseValuesInRange clamps typed values to
// each row's minimum and maximum.
const TransformDialog kDialogs[] = {
    {kToolTranslate, "Translate", CloseTranslateDialog, ApplyTranslate, 3,
     {{"X", -1000000, 1000000, 0.001, 0, "Translation in X axis."},
      {"Y", -1000000, 1000000, 0.001, 0, "Translation in Y axis."},
      {"Z", -1000000, 1000000, 0.001, 0, "Translation in Z axis."}},
     "When a new object is merged into the old one using the Merge feature, then old or new object can be "
     "translated separately."},
    {kToolRotate, "Rotation Parameters", CloseRotateDialog, ApplyRotate, 3,
     {{"X (deg)", -360, 360, 0.001, 0, "Rotate in X axis."},
      {"Y (deg)", -360, 360, 0.001, 0, "Rotate in Y axis."},
      {"Z (deg)", -360, 360, 0.001, 0, "Rotate in Z axis."}},
     "When a new object is merged into the old one using the Merge feature, then old or new object can be rotated "
     "separately."},
    {kToolScale, "Scaling", CloseScaleDialog, ApplyScale, 1,
     {{"Scaling Factor", -1000000, 1000000, 0.5, 1.0, "Specify the scaling factor value."}},
     "When a new object is merged into the old one using the Merge feature, then old or new object can be scaled "
     "separately."},
};

// Widget pointers of one open dialog. They are read only after the Apply callbacks check that the
// dialog's window entry is set.
struct DialogWidgets {
  Fl_Spinner* values[3] = {};
  Fl_Check_Button* oldPart = nullptr;
  Fl_Check_Button* newPart = nullptr;
};
DialogWidgets gWidgets[3];

// Check button 70 wide with a green mark, used for "Old Mesh" and "New Mesh".
Fl_Check_Button* PartButton(const char* label, int y, const char* tip) {
  Fl_Check_Button* b = AddCheckButton(label, y, 70, tip);
  b->labelsize(11);
  b->selection_color(fl_rgb_color(0, 235, 0));
  return b;
}

// Rows start at y 40, 25 pixels apart, and the part buttons follow. For Translate the rows sit at
// 40, 65 and 90, "Old Mesh" at 115 and "New Mesh" at 140. For Scale they sit at 40, 65 and 90.
void ShowDialog(int which) {
  const TransformDialog& d = kDialogs[which];
  Fl_Double_Window* w = BeginToolDialog(d.index, d.title, d.close);
  // An open dialog is left as it is and its widget pointers are kept.
  if (!w) return;
  DialogWidgets& widgets = gWidgets[which];
  int y = 40;
  for (int i = 0; i < d.rowCount; ++i, y += 25) {
    const SpinnerRow& r = d.rows[i];
    widgets.values[i] = KeepTypedValues(AddRealSpinner(r.label, y, r.minimum, r.maximum, r.step, r.value, r.tooltip));
  }
  widgets.oldPart = PartButton("Old Mesh", y, d.partTooltip);
  widgets.newPart = PartButton("New Mesh", y + 25, d.partTooltip);
  AddApplyButton(d.apply);
  EndToolDialog(w);
}

// "Old Mesh" wins over "New Mesh".
ModelPart ChosenPart(const DialogWidgets& widgets) {
  if (widgets.oldPart->value()) return ModelPart::Old;
  if (widgets.newPart->value()) return ModelPart::New;
  return ModelPart::All;
}

// The spinner's value, which KeepTypedValues lets stand outside the row's range until
// UseValuesInRange clamps it.
double Value(int which, int row) { return gWidgets[which].values[row]->value(); }

// The dialog's values within their rows' ranges; those typed past an end are used at it, said in one box.
void UseValuesInRange(int which) {
  const TransformDialog& d = kDialogs[which];
  std::string moved;
  for (int i = 0; i < d.rowCount; ++i) {
    Fl_Spinner* spinner = gWidgets[which].values[i];
    // For example, Rotate's X typed as 400 is clamped to 360. The message reads "X (deg) 400 is
    // above 360: 360 is used." and the spinner then shows 360.
    const double typed = spinner->value(), used = std::clamp(typed, d.rows[i].minimum, d.rows[i].maximum);
    if (used == typed) continue;
    moved += (moved.empty() ? "" : "\n") + UsedInsteadText(d.rows[i].label, spinner, used);
    spinner->value(used);
  }
  if (!moved.empty()) ShowMessageBox(moved, "Warning", MessageIcon::Information);
}

// Seven significant digits, for factors and sizes in the scale refusals.
std::string NumberText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.7g", value);
  return text;
}

// A factor of 0 (an empty field, "-", or one so small that the model's single-precision coordinates
// take it as 0) would put every vertex at the origin; one that leaves the model too small for its floats
// or too large for the view, or that no factor of the field could undo, loses it as surely. Refused, naming the
// field, with the model untouched.
bool RefuseScale(ModelPart part) {
  const double factor = Value(kScale, 0);
  const SpinnerRow& row = kDialogs[kScale].rows[0];
  // The row's maximum is also the largest factor allowed for undoing the scale.
  const ScaleCheck check = CheckScale(factor, part, row.maximum);
  if (check.refusal == ScaleRefusal::Nothing) return false;
  // Quotes the factor as the user typed it, not the clamped double.
  const std::string typed = SpinnerValueText(gWidgets[kScale].values[0]);
  const char* what = part == ModelPart::Old ? "the old mesh" : part == ModelPart::New ? "the new mesh" : "the model";
  std::string text = std::string(row.label) + " ";
  switch (check.refusal) {
    case ScaleRefusal::Zero:
      text += "must not be 0: the model cannot be scaled by " + typed;
      // A factor like 1e-50 is not 0 as a double but becomes 0 as a float, so the message adds the
      // precision note.
      text += factor == 0.0 ? "." : " (0 at the precision of its coordinates).";
      break;
    case ScaleRefusal::TooSmall:
      text += typed + " would make " + what + " " + NumberText(check.sizeAfter) +
              " across (its longest side), too small for its single-precision coordinates, whose squares (its "
              "lengths and areas) would fall to 0: a scale may leave it " +
              NumberText(kSmallestScaledSize) + " across or more.";
      break;
    case ScaleRefusal::TooLarge:
      text += typed + " would make " + what + " " + NumberText(check.sizeAfter) +
              " across (its longest side), too large for the view to show: a scale may leave it " +
              NumberText(kLargestScaledSize) + " across or less.";
      break;
    case ScaleRefusal::NotUndoable:
      // The undo factor is 1 / |factor|. For example, 0.0000005 would need 2000000, which is past
      // the largest, 1000000.
      text += typed + " could not be undone: scaling " + what + " back would take a factor of " +
              NumberText(1.0 / std::fabs(factor)) + ", past the largest, " + NumberText(row.maximum) + ".";
      break;
    case ScaleRefusal::Nothing: break;
  }
  ShowMessageBox(text, "Error", MessageIcon::Error);
  return true;
}

}  // namespace

void ShowTranslateDialog(Fl_Widget*, void*) { ShowDialog(kTranslate); }
void ShowRotateDialog(Fl_Widget*, void*) { ShowDialog(kRotate); }
void ShowScaleDialog(Fl_Widget*, void*) { ShowDialog(kScale); }

void CloseTranslateDialog(Fl_Widget*, void*) { CloseToolDialog(kToolTranslate); }
void CloseRotateDialog(Fl_Widget*, void*) { CloseToolDialog(kToolRotate); }
void CloseScaleDialog(Fl_Widget*, void*) { CloseToolDialog(kToolScale); }

void ApplyTranslate(Fl_Widget*, void*) {
  // The window check keeps a stale callback from reading the widgets of a closed dialog.
  if (TransformRefusedWhileScanning() || !gToolWindows[kToolTranslate] || RefuseWithoutModel()) return;
  // Clamped before reading, so the transform uses the values the spinners now show.
  UseValuesInRange(kTranslate);
  const double x = Value(kTranslate, 0), y = Value(kTranslate, 1), z = Value(kTranslate, 2);
  const DialogWidgets& widgets = gWidgets[kTranslate];
  if (gVertices && gVertexCount > 0 && gPatchCount <= 0) {
    // When both buttons are checked, "New Mesh" is cleared so that the dialog shows the part
    // ChosenPart picks.
    if (widgets.oldPart->value()) widgets.newPart->value(0);
    TranslateModel(x, y, z, ChosenPart(widgets));
  } else if (gPatchCount > 0) {
    TransformAllPatches(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), 0, 0.0f);
  }
  RefreshTransformedNormals();
}

void ApplyRotate(Fl_Widget*, void*) {
  if (TransformRefusedWhileScanning() || !gToolWindows[kToolRotate] || RefuseWithoutModel()) return;
  UseValuesInRange(kRotate);
  const double x = Value(kRotate, 0), y = Value(kRotate, 1), z = Value(kRotate, 2);
  if (gVertices && gVertexCount > 0 && gPatchCount <= 0) {
    RotateModel(x, y, z, ChosenPart(gWidgets[kRotate]));
  } else if (gPatchCount > 0) {
    // One patch call per nonzero axis, in X, Y, Z order.
    if (x != 0.0) TransformAllPatches(1, 0, 0, 1, static_cast<float>(x));
    if (y != 0.0) TransformAllPatches(0, 1, 0, 1, static_cast<float>(y));
    if (z != 0.0) TransformAllPatches(0, 0, 1, 1, static_cast<float>(z));
  }
  RefreshTransformedNormals();
}

void ApplyScale(Fl_Widget*, void*) {
  if (TransformRefusedWhileScanning() || !gToolWindows[kToolScale] || RefuseWithoutModel() || !gVertices) return;
  // The clamped factor is the one RefuseScale checks and ScaleModel uses.
  UseValuesInRange(kScale);
  const ModelPart part = ChosenPart(gWidgets[kScale]);
  if (RefuseScale(part)) return;
  // A refused scale has put the model back as it was: nothing to refresh.
  if (gVertexCount > 0 && !ScaleModel(Value(kScale, 0), part)) return;
  // Face and vertex normals follow only when the model has triangles.
  if (gTriangles && gVertexCount > 0 && gTriangleCount > 0) {
    ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
    UpdateVertexNormals();
    RefreshView(ViewRefresh::Model);
  }
}
