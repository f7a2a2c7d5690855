/*
 * Builds and runs the non-modal FLTK window of the CNC module. Nearly every widget shares one
 * callback that dispatches on the widget's label text, so labels double as identities and must
 * match the tables and strings here exactly. The spinners are bound to gCncState fields through
 * kSpinners, and every callback copies the parameter spinners into the state before acting.
 * Opening the window installs hooks so other code can refresh the position spinners and tick
 * states. Closing clears those hooks, the window pointer and every spinner pointer, which turns
 * the Show functions into no-ops.
 */
#include "cnc/CncModuleDialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Spinner.H>

#include <cstring>

#include "app/MainWindow.h"
#include "app/OpenGLRenderingWindow.h"
#include "app/model/Model.h"
#include "app/model/RenderFlags.h"
#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"
#include "cnc/CncControls.h"
#include "cnc/CncState.h"
#include "cnc/CuttingTools.h"
#include "cnc/GCodeCommands.h"
#include "cnc/OffsetSurface.h"
#include "editing/CrossSectionDialogs.h"
#include "editing/ToolDialogs.h"
#include "scan/ScanState.h"
#include "view/ViewCamera.h"

namespace {

// ---- the spinners -----------------------------------------------------------------------------

enum SpinnerIndex {
  // The order must match the rows of kSpinners. ShowPosition also relies on X, Y and Z being
  // consecutive.
  kC1Radius, kC1Depth, kCl1X, kCl1Y, kCl1Z, kC2Radius, kC2Depth, kCl2X, kCl2Y, kCl2Z,
  kAngle, kOffset, kFeedrate, kSpindle, kLength, kDiameter, kSpinnerCount
};

// Each row gives a spinner's label, its place in the window, the state field it mirrors and its
// tooltip.
struct SpinnerRow {
  const char* label;
  int x, y;
  float* field;
  const char* tooltip;
};

// The table stores addresses inside gCncState, so showing and reading a spinner go straight to the
// state field.
CncSimulationState& S = gCncState;
const SpinnerRow kSpinners[kSpinnerCount] = {
    {"C1 Radius", 20, 30, &S.cutter1Radius, "Cutter Radius (mm)"},
    {"C1 Cut Depth", 20, 70, &S.cutter1Depth, "Cutting Depth (mm)"},
    {"CL1-X", 20, 110, &S.cutter1Position.x, "Cutter Location in x-axis (mm)"},
    {"CL1-Y", 20, 150, &S.cutter1Position.y, "Cutter Location in y-axis (mm)"},
    {"CL1-Z", 20, 190, &S.cutter1Position.z, "Cutter Location in z-axis (mm)"},
    {"C2 Radius", 105, 30, &S.cutter2Radius, "Cutter Radius (mm)"},
    {"C2 Cut Depth", 105, 70, &S.cutter2Depth, "Cutting Depth (mm)"},
    {"CL2-X", 105, 110, &S.cutter2Position.x, "Cutter Location in x-axis (mm)"},
    {"CL2-Y", 105, 150, &S.cutter2Position.y, "Cutter Location in y-axis (mm)"},
    {"CL2-Z", 105, 190, &S.cutter2Position.z, "Cutter Location in z-axis (mm)"},
    {"C Angle", 20, 230, &S.toolAngle, "Cutter Tool Angle (deg)"},
    {"C Offset", 105, 230, &S.cutterOffset, "Offset between two cutters."},
    {"Feedrate", 20, 270, &S.feedRate, "Feed rate (mm/sec)"},
    {"Spindle Speed", 105, 270, &S.spindleSpeed, "Spindle speed (rev/sec)"},
    {"Model length", 105, 310, &S.workpieceLength, "Work piece length (mm)"},
    {"Model Dia", 20, 310, &S.workpieceDiameter, "Work piece diameter (mm)"},
};
// What every control copies into the state (the positions are read only when a run starts).
constexpr SpinnerIndex kParameterSpinners[] = {kC1Radius, kC1Depth, kFeedrate, kSpindle, kAngle,
                                               kLength, kDiameter, kOffset, kC2Radius, kC2Depth};

// Null whenever the dialog is closed. The callbacks and Show functions test it, or the spinner
// pointers cleared with it.
Fl_Double_Window* gCncWindow = nullptr;
Fl_Spinner* gSpinners[kSpinnerCount] = {};

// Does nothing while the window is closed or the spinner was never made.
void ShowValue(SpinnerIndex i, float value) {
  if (!gSpinners[i]) return;
  gSpinners[i]->value(value);
  gSpinners[i]->redraw();
}

void ShowPosition(SpinnerIndex first, const Float3& p) {
  ShowValue(first, p.x);
  ShowValue(static_cast<SpinnerIndex>(first + 1), p.y);
  ShowValue(static_cast<SpinnerIndex>(first + 2), p.z);
}

// With no spinner, the stored field is returned, so callers read the state unchanged.
float Read(SpinnerIndex i) { return gSpinners[i] ? static_cast<float>(gSpinners[i]->value()) : *kSpinners[i].field; }

// In the BitAndCutter2 case the CL1 row shows bitPosition, not cutter 1.
void ShowPositions(CncSpinnerSource source) {
  const CncSimulationState& s = gCncState;
  switch (source) {
    case CncSpinnerSource::Cutter1:
      ShowPosition(kCl1X, s.cutter1Position);
      break;
    case CncSpinnerSource::BitAndCutter2:
      ShowPosition(kCl1X, s.bitPosition);
      ShowPosition(kCl2X, s.cutter2Position);
      break;
    case CncSpinnerSource::Cutter1AndCutter2:
      ShowPosition(kCl1X, s.cutter1Position);
      ShowPosition(kCl2X, s.cutter2Position);
      break;
  }
}

// ---- the label dispatch -----------------------------------------------------------------------

struct ViewButton {
  const char* label;
  ViewPreset preset;
};
// The labels must equal the radio buttons' labels, because both dispatch and tick display look
// them up with strcmp.
const ViewButton kViewButtons[] = {{"Default", ViewPreset::Default}, {"Top", ViewPreset::Top},
                                   {"Bottom", ViewPreset::Bottom},   {"Front", ViewPreset::Front},
                                   {"Back", ViewPreset::Back},       {"Right", ViewPreset::Right},
                                   {"Left", ViewPreset::Left}};

struct ToolButton {
  const char* label;
  CncToolMode mode;
};
const ToolButton kToolButtons[] = {{"Ball Mill", CncToolMode::BallMill},
                                   {"End Mill", CncToolMode::EndMill},
                                   {"Aligned Bit", CncToolMode::AlignedBit},
                                   {"Rotated Bit", CncToolMode::RotatedBit},
                                   {"2-Tools - End Mill", CncToolMode::TwoToolsEndMill},
                                   {"2-Tools - Ball Mill", CncToolMode::TwoToolsBallMill}};

void ChooseToolMode(CncToolMode mode) {
  // Only "End Mill" takes the depth typed since the last Apply into its start height.
  if (mode == CncToolMode::EndMill) gCncState.cutter1Depth = Read(kC1Depth);
  // Only single-tool modes refresh CL1-Z. Other modes change positions the spinners show only
  // through the hook.
  SelectCncToolMode(mode);
  if (IsSingleToolMode(mode)) ShowValue(kCl1Z, gCncState.cutter1Position.z);
  ViewCamera& c = gViewCamera;
  // All six preset flags are cleared after a tool change.
  c.presetTop = c.presetBottom = c.presetFront = c.presetBack = c.presetRight = c.presetLeft = 0;
}

void ResetParametersPressed() {
  ResetCncParameters();
  for (int i = 0; i < kSpinnerCount; ++i) ShowValue(static_cast<SpinnerIndex>(i), *kSpinners[i].field);
  RequestViewRedraw();
  PrintCncReport(47, "   All cutting parameters have been reseted.", 47);
}

void ResetModelPressed() {
  // Without a saved copy of vertices and triangles there is nothing to revert to, so the state
  // stays untouched.
  if (!gBackupVertices || !gBackupTriangles) {
    ShowMessageBox(kBackupMissingText, "Warning", MessageIcon::Information);
    return;
  }
  RevertToBackup();
  SetViewToggle(kToggleShading, false);
  // The offset surface is redrawn only when one exists.
  if (gOffsetVertices) RefreshView(ViewRefresh::OffsetSurface, gVertexCount);
  // A path recorded against the changed model no longer applies, so its count restarts.
  gToolPathPointCount = 0;
  PrintCncReport(33, "   The data has been restored.", 33);
}

// Does nothing until the model has vertex normals. Unticking stops recording. Ticking builds the
// offset surface first and starts recording only if that succeeds, unticking the button if either
// step fails.
void GenerateToolPathToggled(Fl_Button* button) {
  if (!gVertexNormals || gVertexCount <= 0) return;
  if (!button->value()) {
    StopToolPathRecording();
    return;
  }
  if (!GenerateOffsetSurface() || !StartToolPathRecording()) button->value(0);
}

// ---- the controls as the state stands ------------------------------------------------------------

Fl_Button* FindButton(Fl_Group* group, const char* label) {
  // Searches depth-first through nested groups. Group widgets are descended into but never
  // compared, and a matching widget that is not a button yields null.
  for (int i = 0; i < group->children(); ++i) {
    Fl_Widget* w = group->child(i);
    if (auto* inner = w->as_group()) {
      if (Fl_Button* found = FindButton(inner, label)) return found;
    } else if (w->label() && std::strcmp(w->label(), label) == 0) {
      return dynamic_cast<Fl_Button*>(w);
    }
  }
  return nullptr;
}

void ShowTicked(const char* label, bool on) {
  Fl_Button* b = gCncWindow ? FindButton(gCncWindow, label) : nullptr;
  // Leaves an already matching button alone, so no redraw happens.
  if (!b || (b->value() != 0) == on) return;
  b->value(on ? 1 : 0);
  b->redraw();
}

// A radio button that stays ticked after its state went away takes no click: clicking it
// again changes nothing, so its callback never comes.
void ShowCncControls() {
  const CncSimulationState& s = gCncState;
  for (int i = 0; i < kSpinnerCount; ++i) ShowValue(static_cast<SpinnerIndex>(i), *kSpinners[i].field);
  ShowTicked("Load Tools", s.showTools != 0);
  for (const ToolButton& t : kToolButtons) ShowTicked(t.label, gCncToolMode == t.mode);
  const ViewPreset preset = CurrentViewPreset();
  // Default is never shown ticked, so it can always be clicked again.
  for (const ViewButton& v : kViewButtons) ShowTicked(v.label, v.preset != ViewPreset::Default && v.preset == preset);
  ShowTicked("Generate Tool Path", s.toolPathRecording != 0);
  ShowTicked("Surfaces - On/Off", gRenderFlags.showOffsetSurface != 0);
  ShowTicked("Run Gc", s.gcodePlayback != 0);
  ShowTicked("Smooth/Flat Rendering", GetViewToggle(kToggleShading));
  ShowTicked("Stop After 1 Finish Round", s.stopAfterOneRound != 0);
  ShowTicked("Simulation - ON/OFF", s.simulationOn != 0);
}

}  // namespace

// ---- callbacks ----------------------------------------------------------------------------------

void CncDialogCallback(Fl_Widget* widget, void*) {
  // Widgets without a label cannot be dispatched, and are ignored.
  if (!widget || !widget->label()) return;
  const char* label = widget->label();
  auto is = [label](const char* text) { return std::strcmp(label, text) == 0; };
  auto* button = dynamic_cast<Fl_Button*>(widget);
  const bool checked = button && button->value() != 0;
  CncSimulationState& s = gCncState;

  // Every action, including Apply and the parameter copy, is refused until a triangle model is
  // loaded.
  if (!HasTriangleModel()) {
    ShowMessageBox(kImportTriangularModelText, "Error", MessageIcon::Error);
    return;
  }
  // The branches are separate ifs, not else-ifs. A label matches at most one, while the parameter
  // copy further down runs for every widget.
  for (const ViewButton& v : kViewButtons)
    if (is(v.label)) SetViewPreset(v.preset);
  if (is("Load Tools")) {
    if (checked) {
      // Tool meshes are loaded on the first tick only. Later ticks just show them again.
      if (!s.toolMeshesLoaded) {
        LoadCuttingTools();
        s.toolMeshesLoaded = 1;
      }
      s.showTools = 1;
    } else {
      s.showTools = 0;
    }
  }
  for (const ToolButton& t : kToolButtons)
    if (is(t.label)) ChooseToolMode(t.mode);
  if (is("Smooth/Flat Rendering")) SetViewToggle(kToggleShading, checked);
  // Runs on every callback after the tool choice and before Start and Reset. Reset therefore
  // overwrites the copied values and shows its defaults. Position spinners are not copied and are
  // read only when a run starts.
  for (SpinnerIndex i : kParameterSpinners) *kSpinners[i].field = Read(i);
  if (is("Simulation - ON/OFF")) {
    if (checked) {
      StartCncSimulation(Float3{Read(kCl1X), Read(kCl1Y), Read(kCl1Z)});
    } else {
      StopCncSimulation();
      // After stopping, CL1 shows where cutter 1 ended.
      ShowPosition(kCl1X, s.cutter1Position);
    }
    RequestViewRedraw();
  }
  if (is("Stop After 1 Finish Round")) {
    s.stopAfterOneRound = checked ? 1 : 0;
    if (checked) PrintCncReport(55, "   The cutting tool will be stopped after one round.", 55);
  }
  if (is("Reset Parameters")) ResetParametersPressed();
  if (is("Reset Model")) ResetModelPressed();
  // Needs the button so the handler can read its tick and untick it on failure.
  if (is("Generate Tool Path") && button) GenerateToolPathToggled(button);
  if (is("Surfaces - On/Off")) ShowOffsetSurface(checked);
  if (is("Run Gc")) SetGCodePlayback(checked);
}

// Recording, simulation and tool display are turned off, and the hooks and spinner pointers
// cleared, before the window is hidden and handed to Fl::delete_widget. Any later hook call or
// Read then finds nothing to touch.
void CloseCncDialog(Fl_Widget*, void*) {
  if (!gCncWindow) return;
  gCncState.toolPathRecording = 0;
  gCncState.simulationOn = 0;
  gCncState.showTools = 0;
  gCncSpinnerHook = nullptr;
  gCncControlsHook = nullptr;
  for (Fl_Spinner*& spinner : gSpinners) spinner = nullptr;
  gCncWindow->hide();
  Fl::delete_widget(gCncWindow);
  gCncWindow = nullptr;
}

// Unlike the checkbox path, this builds the surface without starting a recording.
void GenerateOffsetSurfaceCommand(Fl_Widget*, void*) {
  if (RefuseWithoutModel()) return;
  GenerateOffsetSurface();
  RequestViewRedraw();
}

Fl_Double_Window* CncDialogWindow() { return gCncWindow; }

// Returns null for an unknown or null label, or while the window is closed.
Fl_Spinner* CncDialogSpinner(const char* label) {
  for (int i = 0; i < kSpinnerCount; ++i)
    if (label && std::strcmp(kSpinners[i].label, label) == 0) return gSpinners[i];
  return nullptr;
}

// ---- the window ---------------------------------------------------------------------------------

namespace {

const Fl_Color kPanelColor = fl_rgb_color(235, 235, 235);

void AddFrame(int x, int y, int w, int h, Fl_Boxtype box, Fl_Color color) {
  auto* frame = new Fl_Box(x, y, w, h);
  frame->box(box);
  frame->color(color);
}

// The button is returned so the caller can adjust it further, as the multi-threading box is
// deactivated below.
Fl_Check_Button* AddCheck(const char* label, int x, int y, int w, int h, const char* tooltip) {
  auto* b = new Fl_Check_Button(x, y, w, h, label);
  b->down_box(FL_DOWN_BOX);
  b->labelsize(11);
  b->tooltip(tooltip);
  b->callback(CncDialogCallback);
  return b;
}

// Radio buttons untick their siblings within the same parent group, so the tool and view sets each
// sit in their own Fl_Group.
void AddRadio(const char* label, int x, int y, int w, int h, const char* tooltip) {
  auto* b = new Fl_Round_Button(x, y, w, h, label);
  b->type(FL_RADIO_BUTTON);
  b->down_box(FL_ROUND_DOWN_BOX);
  b->labelsize(11);
  b->tooltip(tooltip);
  b->callback(CncDialogCallback);
}

// A 13 by 13 button with its label drawn to its right, so the label text, not the box, shows its
// purpose.
void AddSmallButton(const char* label, int x, int y, Fl_Callback* callback, const char* tooltip) {
  auto* b = new Fl_Button(x, y, 13, 13, label);
  b->align(FL_ALIGN_RIGHT);
  b->labelsize(11);
  b->color(39);
  b->tooltip(tooltip);
  b->callback(callback);
}

// Every push button sits on the same bottom row at y = 330.
void AddPushButton(const char* label, int x, Fl_Callback* callback) {
  auto* b = new Fl_Button(x, 330, 90, 20, label);
  b->tooltip("Apply current settings.");
  b->callback(callback);
}

// Each spinner starts from its state field and is registered in gSpinners, which is what makes
// Read and ShowValue reach it.
void AddSpinner(int i) {
  const SpinnerRow& row = kSpinners[i];
  auto* spinner = new Fl_Spinner(row.x, row.y, 75, 24, row.label);
  spinner->type(FL_FLOAT_INPUT);
  spinner->range(-1000000.0, 1000000.0);
  spinner->step(0.001);
  spinner->format("%.*f");
  spinner->align(FL_ALIGN_TOP);
  spinner->labelsize(11);
  spinner->textsize(11);
  spinner->tooltip(row.tooltip);
  spinner->value(*row.field);
  gSpinners[i] = spinner;
}

// Label, vertical position and tooltip of one view radio button.
struct LabelledTip {
  const char* label;
  int y;
  const char* tooltip;
};

}  // namespace

// Only one window can exist at a time, and none is opened while surface scanning runs.
void ShowCncSimulationDialog(Fl_Widget*, void*) {
  if (gCncWindow) return;
  if (gSurfaceScanning) {
    ShowMessageBox(kStopScanningFirstText, "Warning", MessageIcon::Information);
    return;
  }
  auto* w = new Fl_Double_Window(670, 360, "CNC Cutting Simulation Module");
  gCncWindow = w;
  w->color(fl_rgb_color(240, 240, 240));
  // Closing from the title bar takes the same path as OK.
  w->callback(CloseCncDialog);

  // Apply matches no label branch, so its only effect is the parameter copy every callback
  // performs.
  AddPushButton("Apply", 225, CncDialogCallback);
  AddPushButton("OK", 325, CloseCncDialog);
  AddFrame(10, 10, 180, 340, FL_THIN_DOWN_BOX, kPanelColor);
  for (int i = 0; i < kSpinnerCount; ++i) AddSpinner(i);
  AddFrame(200, 10, 240, 300, FL_ENGRAVED_BOX, FL_BACKGROUND_COLOR);

  // Children created until end() belong to this group, which keeps the tool radios exclusive among
  // themselves.
  auto* tools = new Fl_Group(210, 30, 130, 160, "Tools");
  tools->box(FL_THIN_UP_FRAME);
  tools->labelsize(11);
  AddCheck("Load Tools", 210, 40, 90, 20, "Load cutting tools.");
  AddRadio("Ball Mill", 210, 60, 70, 20, "Select a Ball Mill");
  AddRadio("End Mill", 210, 80, 70, 20, "Select a End Mill");
  AddRadio("Aligned Bit", 210, 100, 90, 20, "Select a Bit Tool");
  AddRadio("Rotated Bit", 210, 120, 90, 20, "Select a Rotatable Bit Tool");
  AddRadio("2-Tools - End Mill", 210, 140, 120, 20,
           "Click to select multi-tools, Aligned Horizontal Bit with Vertical End Mill.");
  AddRadio("2-Tools - Ball Mill", 210, 160, 120, 20,
           "Click to select multi-tools, Aligned Horizontal Bit with Vertical Ball Mill.");
  tools->end();

  auto* views = new Fl_Group(350, 30, 80, 160, "Views");
  views->box(FL_THIN_UP_FRAME);
  views->labelsize(11);
  const LabelledTip kViews[] = {{"Top", 40, "Top View"},     {"Bottom", 60, "Bottom View"},
                                {"Front", 80, "Front View"}, {"Back", 100, "Back View"},
                                {"Right", 120, "Right View"}, {"Left", 140, "Left View"},
                                {"Default", 160, "Default View"}};
  // The views are in their own group, so picking a view leaves the tool radios alone.
  for (const LabelledTip& v : kViews) AddRadio(v.label, 350, v.y, 70, 20, v.tooltip);
  views->end();

  // Five stacked panels. Only the bottom one, around the simulation switches, gets its own tint.
  for (int y : {10, 80, 150, 220, 290})
    AddFrame(450, y, 200, 60, FL_ENGRAVED_BOX, y == 290 ? fl_rgb_color(240, 235, 235) : kPanelColor);
  AddCheck("Generate Tool Path", 460, 12, 130, 20,
           "Click to generate offset surfaces. After that if it is checked, it means tools will follow the offset "
           "surface profile of the model. We can export the generated G-code after completion of one round. If it "
           "is unchecked it means, normal cutting simulation mode is on.");
  AddCheck("Surfaces - On/Off", 460, 30, 120, 20, "On/Off offset surfaces.");
  AddSmallButton("Exp Gc", 462, 52, ExportGCode,
                 "Click to export G-code. After using 'Generate Tool Path' button in which we generate the tool path "
                 "for G-code. We can export that generated G-code by clicking on it.");
  AddSmallButton("Imp Gc", 527, 52, ImportGCode,
                 "Click to import G-code. After exporting of generated G-code. Now if we want to run that G-code and "
                 "make a test case, then by clicking here, we can import that generated G-code file.");
  AddCheck("Run Gc", 585, 50, 65, 20,
           "Run simulation using the imported file of generated G-code. If it will be checked, it means we are "
           "using the G-code tool path for simulation. But If it is unchecked, then it means normal cutting "
           "simulation mode is on.");
  AddSmallButton("Show X vs Y Graph - Back View", 462, 90, ShowGraphsModule, "Save the data for X-vs-Y Graph.");
  AddSmallButton("Save Graphs", 462, 110, ShowGraphsModule, "Show cross-section as a graph.");
  AddCheck("Smooth/Flat Rendering", 460, 160, 155, 20,
           "In order to visualize the smooth cutting surface, press the button.");
  // The box is shown but deactivated, so it never reaches the callback.
  Fl_Check_Button* threads =
      AddCheck("Enable Multi-threading", 460, 180, 280, 20,
               "In order to visualize the smooth cutting surface, we have to recompute vertices normals after each "
               "frame, it is really hard to recompute using single thread. But now we can recompute vertices "
               "normals during real-time cutting simulation by enabling Multi-threads.");
  threads->deactivate();
  threads->labelcolor(39);
  // Both reset buttons reach CncDialogCallback and are told apart by label.
  AddSmallButton("Reset Model", 462, 230, CncDialogCallback, "Reset Model to its Original state.");
  AddSmallButton("Reset Parameters", 462, 250, CncDialogCallback, "Reset Cutting Simulation Parameters.");
  AddCheck("Stop After 1 Finish Round", 460, 300, 170, 20,
           "If it is checked the simulation will be stopped after 1 finish round.");
  AddCheck("Simulation - ON/OFF", 460, 320, 150, 20,
           "If it is checked the Simulation will be turned ON otherwise OFF.");

  // Both hooks are installed before the first ShowCncControls, and CloseCncDialog clears them
  // again.
  gCncSpinnerHook = ShowPositions;
  gCncControlsHook = ShowCncControls;
  // A tool mode and flags kept from an earlier window show as they are.
  ShowCncControls();
  // Placed just inside the main window when there is one, otherwise wherever the window manager
  // puts it.
  if (gMainWindow) w->position(gMainWindow->x() + 10, gMainWindow->y() + 60);
  w->set_non_modal();
  // Closes the window's widget group, so widgets made later are not added to it.
  w->end();
  w->show();
}
