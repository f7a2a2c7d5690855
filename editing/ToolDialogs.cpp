// The common shape of the tool dialogs and the Apply frame of the smoothing family.
#include "editing/ToolDialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Spinner.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "app/MainWindow.h"
#include "app/OpenGLRenderingWindow.h"
#include "app/model/Adjacency.h"
#include "app/model/Model.h"
#include "app/model/Normals.h"
#include "app/seam/UserInterface.h"
#include "app/widgets/LabelFitWidgets.h"
#include "editing/BorderEdges.h"
#include "editing/FiniteResult.h"
#include "scan/ScanState.h"
#include "view/ModelBuffers.h"

Fl_Double_Window* gToolWindows[kToolWindowCount] = {};

namespace {

void ProcessPendingEvents() {
  if (InstalledUserInterface().processEvents) InstalledUserInterface().processEvents();
}

Fl_Spinner* AddSpinner(const char* label, int y, double minimum, double maximum, double step, double value,
                       const char* tooltip, bool integer) {
  auto* s = new Fl_Spinner(100, y, 70, 20, label);
  s->align(FL_ALIGN_LEFT);
  s->labelsize(11);
  s->textsize(11);
  s->type(integer ? FL_INT_INPUT : FL_FLOAT_INPUT);
  s->format(integer ? "%.0f" : "%.*f");
  s->range(minimum, maximum);
  s->step(step);
  s->value(value);
  s->tooltip(tooltip);
  return s;
}

Fl_Callback* gSpinnerTyping = nullptr;  // the spinner's own handler of its input field

void KeepTypedValue(Fl_Widget* input, void* spinnerData) {
  auto* spinner = static_cast<Fl_Spinner*>(spinnerData);
  const double typed = std::atof(static_cast<Fl_Input*>(input)->value());
  if (typed >= spinner->minimum() && typed <= spinner->maximum()) {
    gSpinnerTyping(input, spinnerData);
    return;
  }
  // The field goes on saying what was typed: Apply says it with the value it uses instead.
  const std::string text = static_cast<Fl_Input*>(input)->value();
  spinner->value(typed);
  static_cast<Fl_Input*>(input)->value(text.c_str());
  spinner->set_changed();
  spinner->do_callback();
}

std::string Number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// The frame box every tool dialog is built on: its first child.
Fl_Widget* DialogFrame(Fl_Double_Window* window) { return window->children() > 0 ? window->child(0) : nullptr; }

// Widens the dialog by extra pixels, its frame with it, and moves the other widgets right by shift.
void WidenDialog(Fl_Double_Window* window, int extra, int shift) {
  Fl_Widget* frame = DialogFrame(window);
  for (int i = 0; i < window->children(); ++i) {
    Fl_Widget* c = window->child(i);
    if (c == frame)
      c->resize(c->x(), c->y(), c->w() + extra, c->h());
    else
      c->position(c->x() + shift, c->y());
  }
  window->size(window->w() + extra, window->h());
}

}  // namespace

int ToolDialogTitleWidth(const char* title) {
  // The window manager's bold title font with the icon and the three buttons beside it. The
  // buttons are square and grow with the font's lines, and the title is centred between room for
  // three of them on each side: each pixel a font's lines are taller (Noto Sans's are) takes six.
  fl_font(FL_HELVETICA_BOLD, 11);
  const int taller = std::max(0, fl_height() - kTitleBarLineHeight);
  return static_cast<int>(fl_width(title ? title : "")) + kTitleBarAllowance + 6 * taller;
}

void FitToolDialogToItsTexts(Fl_Double_Window* window) {
  fl_open_display();
  Fl_Widget* frame = DialogFrame(window);
  const int inside = frame ? frame->x() + Fl::box_dx(frame->box()) + 2 : 0;
  // Labels left of their fields are drawn whole inside the frame: what sticks out moves the
  // widgets right and makes the dialog wider by as much.
  int overflow = 0;
  for (int i = 0; i < window->children(); ++i) {
    Fl_Widget* c = window->child(i);
    if (c == frame || !c->label() || (c->align() & (FL_ALIGN_INSIDE | FL_ALIGN_RIGHT)) ||
        !(c->align() & FL_ALIGN_LEFT))
      continue;
    fl_font(c->labelfont(), c->labelsize());
    int w = 0, h = 0;
    fl_measure(c->label(), w, h, 0);
    overflow = std::max(overflow, inside - (c->x() - 3 - w));
  }
  if (overflow > 0) WidenDialog(window, overflow, overflow);
  // A check button's label, right of its box, is as wide as the font makes it: the button grows to
  // hold it (all of it can be clicked), and what then runs past the frame widens the dialog.
  int past = 0;
  const int right = frame ? frame->x() + frame->w() - (Fl::box_dw(frame->box()) - Fl::box_dx(frame->box())) : 0;
  for (int i = 0; i < window->children(); ++i) {
    Fl_Widget* c = window->child(i);
    if (c == frame) continue;
    if (auto* button = dynamic_cast<Fl_Check_Button*>(c); button && button->label()) {
      fl_font(button->labelfont(), button->labelsize());
      int w = 0, h = 0;
      fl_measure(button->label(), w, h, 0);
      const int missing = w - CheckButtonLabelRoom(button, button->labelsize());
      if (missing > 0) button->size(button->w() + missing, button->h());
    }
    if (frame) past = std::max(past, c->x() + c->w() - right);
  }
  if (past > 0) WidenDialog(window, past, 0);
  // The title is shown whole by the window manager.
  const int extra = ToolDialogTitleWidth(window->label()) - window->w();
  if (extra > 0) WidenDialog(window, extra, extra / 2);
}

Fl_Double_Window* BeginToolDialog(ToolWindowIndex index, const char* title, Fl_Callback* closeCallback) {
  if (gToolWindows[index]) return nullptr;
  auto* w = new Fl_Double_Window(210, 205, title);
  gToolWindows[index] = w;
  w->color(fl_rgb_color(240, 240, 240));
  w->callback(closeCallback);
  auto* frame = new Fl_Box(5, 5, 200, 195);
  frame->box(FL_THIN_DOWN_BOX);
  frame->color(fl_rgb_color(235, 235, 235));
  return w;
}

Fl_Spinner* AddCountSpinner(const char* label, int y, double minimum, double maximum, double step, double value,
                            const char* tooltip) {
  return AddSpinner(label, y, minimum, maximum, step, value, tooltip, true);
}

Fl_Spinner* AddRealSpinner(const char* label, int y, double minimum, double maximum, double step, double value,
                           const char* tooltip) {
  return AddSpinner(label, y, minimum, maximum, step, value, tooltip, false);
}

Fl_Spinner* KeepTypedValues(Fl_Spinner* spinner) {
  Fl_Widget* input = spinner->child(0);  // the spinner's input field is its first child
  if (!gSpinnerTyping) gSpinnerTyping = input->callback();
  input->callback(KeepTypedValue, spinner);
  return spinner;
}

std::string SpinnerValueText(Fl_Spinner* spinner) {
  const double value = spinner->value();
  const char* text = static_cast<Fl_Input*>(spinner->child(0))->value();
  char* end = nullptr;
  const double read = std::strtod(text, &end);
  while (end != text && std::isspace(static_cast<unsigned char>(*end))) ++end;
  // Written out, a typed value past the range's end could read as the end itself (360.00000001).
  if (end != text && *end == '\0' && read == value) {
    std::string typed = text;
    typed.erase(0, typed.find_first_not_of(" \t"));
    typed.erase(typed.find_last_not_of(" \t") + 1);
    return typed;
  }
  return Number(value);
}

std::string UsedInsteadText(const char* label, Fl_Spinner* spinner, double used) {
  return std::string(label) + " " + SpinnerValueText(spinner) +
         (spinner->value() < used ? " is below " : " is above ") + Number(used) + ": " + Number(used) + " is used.";
}

Fl_Check_Button* AddCheckButton(const char* label, int y, int width, const char* tooltip) {
  auto* b = new Fl_Check_Button(100, y, width, 20, label);
  b->labelfont(0);
  b->labelsize(11);
  b->value(0);
  b->tooltip(tooltip);
  return b;
}

void AddResetButton() {
  auto* b = new Fl_Button(130, 150, 70, 20, "Reset");
  b->labelsize(11);
  b->color(fl_rgb_color(235, 235, 235));
  b->callback(RevertToBackup);
  b->tooltip("Reset model to its original shape.");
}

void AddApplyButton(Fl_Callback* applyCallback) {
  auto* b = new Fl_Button(130, 175, 70, 20, "Apply");
  b->labelsize(11);
  b->color(fl_rgb_color(230, 230, 230));
  b->callback(applyCallback);
}

void EndToolDialog(Fl_Double_Window* window) {
  window->end();
  FitToolDialogToItsTexts(window);
  // Beside the main window (tests without one keep the toolkit's place).
  if (gMainWindow) window->position(gMainWindow->x() + 10, gMainWindow->y() + 60);
  window->set_non_modal();
  window->show();
}

void CloseToolDialog(ToolWindowIndex index) {
  Fl_Double_Window* w = gToolWindows[index];
  if (!w) return;
  w->hide();
  gToolWindows[index] = nullptr;
  // A later menu call builds the dialog afresh with its start values.
  Fl::delete_widget(w);
}

void RunSmoothingCommand(const std::function<void()>& body) {
  if (gSurfaceScanning) {
    ShowMessageBox(kStopScanningFirstText, "Warning", MessageIcon::Information);
    return;
  }
  if (RefuseWithoutModel()) return;
  if (!gVertices || !gTriangles || gVertexCount < 2 || gTriangleCount < 1) return;
  // The progress bar lets events through; a second command must wait until this one ends.
  if (AnyBusyFlagSet()) return;
  bool putBack = false;
  {
    BusyFlagScope busy(gSmoothingMeshes);
    ProcessPendingEvents();
    // The merge below refreshes the model whether it merged or not: a refused result keeps this mark.
    const bool markedChanged = gModelChanged;
    BeginProgressBar();
    // The vertex adjacency (after merging duplicates), then the triangle neighbours and border edges.
    EnsureAdjacencyTables();
    EndProgressBar();
    // Kept after the adjacency build, which may merge duplicate vertices.
    KeptPositions kept = KeepModelPositions();
    kept.modelChanged = markedChanged;
    body();
    putBack = PutBackNonFiniteResult(kept);
    if (putBack) {
      RefreshAfterSmoothing();
      KeepChangedMark(kept);
    }
  }
  if (putBack) ShowNonFiniteResultMessage();
}

void RefreshAfterSmoothing() {
  UpdateModelBoundingBox();
  FillBorderEdgeLines();
  ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
  UpdateVertexNormals();
  UpdateModelBuffers();
}

void RunApplyFrame(const std::function<int()>& readParameters, const std::function<bool()>& step) {
  RunSmoothingCommand([&] {
    const int iterations = readParameters();
    BeginProgressBar();
    for (int i = 0; i < iterations; ++i) {
      if (!step()) {
        ReportOutOfMemory(1, false);
        break;
      }
    }
    EndProgressBar();
    RefreshAfterSmoothing();
  });
}
