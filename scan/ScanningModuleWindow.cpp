// The scanning module window: built in one function that follows its layout table,
// with short callbacks over the scanning core (LiveScanning.h, ScanGrid.h,
// ScanTriangulation.h). The widgets hold the scan parameters; conversions read them
// through ReadScanSetupFromWindow at each use.
#include "scan/ScanningModuleWindow.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Multiline_Output.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Slider.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Input.H>
#include <FL/Fl_Value_Slider.H>

#include "app/MainWindow.h"
#include "app/OpenGLRenderingWindow.h"
#include "app/widgets/SliderWidgets.h"
#include "formats/ExportDialog.h"
#include "processing/PatchCommands.h"
#include "scan/CameraModulePanel.h"
#include "scan/FringePatternDialog.h"
#include "scan/LiveScanning.h"
#include "scan/MultiPatchCommands.h"
#include "scan/MultiPatchScanning.h"
#include "scan/OfflineScan.h"
#include "scan/OfflineScanCommands.h"
#include "scan/PhaseMaps.h"
#include "scan/PhaseViewerWindow.h"
#include "scan/ScanGrid.h"
#include "scan/ScanModule.h"
#include "scan/ScanCommands.h"
#include "scan/ScanTriangulation.h"
#include "app/model/RenderFlags.h"

// Holds every widget pointer of the open window; ShowScanningModule and CloseScanningModule reset
// it to a default-constructed value, so no pointer outlives its window.
ScanModuleWidgets gScanModule;
// Null whenever no scanning window exists; ReadScanSetupFromWindow, ResetRealTimeControls and
// ShowScanningModule test it before touching any widget in gScanModule.
Fl_Double_Window* gScanModuleWindow = nullptr;

// The items' user data is their number (the title item carries none).
#define ITEM(label, n) {label, 0, nullptr, reinterpret_cast<void*>(n), FL_MENU_RADIO, 0, 0, 0, 0}

// Index 0 is the title item, which every Choice shows at first. Item 2 starts with FL_MENU_VALUE,
// so the second aligned-camera setup is the marked radio item. The table is global, so whatever
// mark a pick leaves stays for the next window.
Fl_Menu_Item gPhaseToCoordItems[] = {
    {"Phase-to-Coordinates Conv. Algorithms"},
    ITEM("   1 - Aligned Camera (Perspective)", 1),
    {"   2 - Aligned Camera (Perspective)", 0, nullptr, reinterpret_cast<void*>(2), FL_MENU_RADIO | FL_MENU_VALUE,
     0, 0, 0, 0},
    ITEM("   3 - Aligned Projector (Perspective)", 3),
    ITEM("   4 - Aligned Camera (Collimating)", 4),
    ITEM("   5 - Aligned Laser (Collimating)", 5),
    {}};
// Numbers 1 to 4 follow the order of kUnwrapLabels. The menu callback passes the picked label, not
// the number, to SelectUnwrapAlgorithmByLabel.
Fl_Menu_Item gUnwrapAlgorithmItems[] = {
    {"Phase Unwrapping Algorithm"}, ITEM("Quality-G", 1), ITEM("Flood-Fill", 2), ITEM("MultiLevel", 3),
    ITEM("Linear", 4), {}};
// Read by SelectReferencePhaseMethod. Numbers 1 to 4 are 3-, 4-, 5- and 7-step, the order of
// kStepCounts.
Fl_Menu_Item gPhaseShiftAlgorithmItems[] = {
    {"Phase-Shifting Algorithms"}, ITEM("   3-Step", 1), ITEM("   4-Step", 2), ITEM("   5-Step", 3),
    ITEM("   7-Step", 4), {}};
// Same items as gPhaseShiftAlgorithmItems but a separate array, so the radio mark of the offline
// choice and that of the real-time choice stay apart.
Fl_Menu_Item gPhaseShiftAlgorithmCbItems[] = {
    {"Phase-Shifting Algorithms"}, ITEM("   3-Step", 1), ITEM("   4-Step", 2), ITEM("   5-Step", 3),
    ITEM("   7-Step", 4), {}};
// The short list of the without-reference column. DisplayPhasesWithoutReference switches on these
// numbers 1 to 4.
Fl_Menu_Item gDisplayPhasesShortItems[] = {
    {"Display and Save Phases"}, ITEM(" Object Color Map", 1), ITEM(" Show Wrapped Phase", 2),
    ITEM(" Show Unwrapped Phase", 3), ITEM(" Save All", 4), {}};
// The full list of the with-reference column. DisplayPhasesWithReference switches on these numbers
// 1 to 7; reference-phase and depth-map views appear only here.
Fl_Menu_Item gDisplayPhasesItems[] = {
    {"Display and Save Phases"}, ITEM(" Object Color Map", 1), ITEM(" Wrapped Object Phase", 2),
    ITEM(" Wrapped Reference Phase", 3), ITEM(" Unwrapped Object Phase", 4), ITEM(" Unwrapped Reference Phase", 5),
    ITEM(" Depth Map = (Obj - Ref)", 6), ITEM(" Save All", 7), {}};
// Plain items with no user data, so ExportScanFromChoice dispatches on the item's index. Index 0
// "Export" and index 4 "Export Scanned Patches" are headings that trigger nothing.
Fl_Menu_Item gScanExportItems[] = {
    {"Export"}, {" - Point Cloud"}, {" - CW Triangles (*.ply)"}, {" - CCW Triangles (*.ply)"},
    {"Export Scanned Patches"}, {" - All Scanned Patches"}, {}};

#undef ITEM

namespace {

constexpr const char* kResidueTip =
    "It is a residues removal threshold value. If you see any discontinuities in the scanned mesh/pointcloud then "
    "adjust this value, all those pixel that create problems in unwrapping will be discarded. Most effective values "
    "are from 0.04 to 0.20. Try with 0.04 and see the result.";
constexpr const char* kRangeTip =
    "Range threshold removes the background noise and it is very important parameter for scanning. Test with 0.001 "
    "value and see the result. (Higher the value higher the removal rate and vice versa.)";
constexpr const char* kMultiPatchesTip =
    "If it is checked, real-time scanning will be stopped and manual scanning will be enabled (means that more than "
    "one scans can be acquired at a time). The current scanned patch (a patch means a scanned triangular surface "
    "element, it can be called a view or a image) will be considered as the first patch. Then second patch of the "
    "object can be acquired, auto-aligned, and appended by pressing 'Run Scan' button. The process will continue "
    "until all views of the object are obtained. After that, manual align/register and merging may be performed and "
    "constructed a complete shape of the object. If it is unchecked, a normal real-time scanning of only one patch "
    "at a time will be continued.";
constexpr const char* kStartTip = "Press to start the Point Cloud rendering.";
constexpr const char* kPhaseDisplayTip = "Show or Save the wrapped and unwrapped Phases.";
constexpr const char* kVerticalFringesQuestion =
    "Are you using Vertical Fringe Strips? (Yes = Vertical) - (No = Horizontal) ";

// The setup spinners in the order of gScanModule.setup.
struct SetupSpinnerSpec {
  // Text drawn left of the spinner, since BuildWithReferenceColumn realigns these to
  // FL_ALIGN_LEFT.
  const char* label;
  // Window coordinates. The entries form two columns at x 240 and x 320.
  int x, y;
  // Starting value, the inclusive range given to Fl_Spinner::range, and the increment. A step of
  // 0.001 shows three decimals through the "%.*f" format.
  double value, lo, hi, step;
  const char* tip;
};
// Entry i becomes gScanModule.setup[i], and SetupIndex names the same positions. The enum order
// must match this table, or ReadScanSetupFromWindow reads the wrong spinner into each
// ReferenceSetup field.
const SetupSpinnerSpec kSetupSpinners[10] = {
    {"P: ", 240, 120, 32, -360, 360, 0.1,
     "P (Pitch) is the spatial period of the fringe pattern projected on the reference plane."},
    {"L: ", 320, 120, 200, -10000000, 10000000, 0.1,
     "L is the working distance between the reference plane and the entrance pupil of camera and projector."},
    {"D: ", 240, 150, 60, -10000000, 10000000, 0.1,
     "D represents the distance between the entrance pupil of the camera and the exit pupil of the projector."},
    {"Do: ", 320, 150, 0, -10000000, 10000000, 0.1,
     "Do is the distance between the optical axes of camera and projector on the reference plane. It should be "
     "zero."},
    {"f: ", 240, 180, 30, -10000000, 10000000, 0.1, "f is the focal length of the camera lens."},
    {"W: ", 320, 180, 140, 0, 10000000, 0.1, "Width of the reference plane."},
    {"H: ", 320, 210, 140, 0, 10000000, 0.1, "Height of the reference plane."},
    {"X: ", 240, 210, 1, -1000, 1000, 0.001, "Scale factor of the X coordinates."},
    {"Y: ", 240, 240, 1, -1000, 1000, 0.001, "Scale factor of the Y coordinates."},
    {"Z: ", 320, 240, 1, -1000, 1000, 0.001, "Scale factor of the Z coordinates."},
};
// Indices into kSetupSpinners and gScanModule.setup, for example kW is 5, so setup[5] is the "W: "
// spinner.
enum SetupIndex { kP, kL, kD, kDo, kF, kW, kH, kX, kY, kZ };

// Also the round buttons' labels, which SelectUnwrapAlgorithmFromButton passes on. A label edit
// here must keep matching what SelectUnwrapAlgorithmByLabel expects.
const char* const kUnwrapLabels[4] = {"Quality-G", "Flood-Fill", "MultiLevel", "Linear"};
const char* const kUnwrapTips[4] = {
    "The most efficient Quality guided phase unwrapping algorithm. (It is set as default.)",
    "Flood-fill phase unwrapping: grows from the best-lit block of the image.",
    "Multi-level quality guided phase unwrapping: unwraps the best pixels first, level by level.",
    "Simple linear phase unwrapping algorithm."};
// Labels of the offline step buttons. Button i carries kStepCounts[i] as user data, so both arrays
// must keep the same order.
const char* const kOfflineStepLabels[4] = {"3-Step", "4-Step", "5-Step", "7-Step"};

// Builds a float spinner in the current group; the caller takes the pointer and sets the callback.
Fl_Spinner* Spinner(int x, int y, int w, int h, const char* label, double value, double lo, double hi, double step,
                    const char* tip) {
  auto* s = new Fl_Spinner(x, y, w, h, label);
  s->type(FL_FLOAT_INPUT);
  // Fl_Spinner treats "%.*f" specially: it prints as many decimals as the step needs, e.g. step
  // 0.1 shows 32.0.
  s->format("%.*f");
  s->range(lo, hi);
  s->step(step);
  s->value(value);
  s->labelsize(10);
  s->textsize(10);
  s->align(FL_ALIGN_TOP_LEFT);
  s->tooltip(tip);
  return s;
}

// Opens a flat, titled group that becomes Fl_Group::current(), so every widget made afterwards
// lands inside it until the caller ends it.
Fl_Group* ColumnBox(int x, int y, int w, int h, const char* label, Fl_Color color, int labelSize) {
  auto* g = new Fl_Group(x, y, w, h, label);
  g->box(FL_FLAT_BOX);
  g->color(color);
  g->labelfont(FL_HELVETICA_BOLD);
  g->labelsize(labelSize);
  g->align(FL_ALIGN_TOP | FL_ALIGN_INSIDE);
  return g;
}

// Starts on item 0, the title item, so the choice shows its heading until something is picked.
Fl_Choice* Choice(int x, int y, int w, int h, Fl_Menu_Item* items, const char* tip) {
  auto* c = new Fl_Choice(x, y, w, h);
  c->textsize(10);
  c->menu(items);
  c->value(0);
  // The items are actions: picking the item the choice already shows (or, for the shared
  // radio tables, the one a former window left marked) runs it again.
  c->when(FL_WHEN_RELEASE | FL_WHEN_NOT_CHANGED);
  c->tooltip(tip);
  return c;
}

// Fixed height of 16 pixels; the bottom row stacks these boxes 15 pixels apart.
Fl_Check_Button* Check(int x, int y, int w, const char* label, bool on, const char* tip) {
  auto* c = new Fl_Check_Button(x, y, w, 16, label);
  c->labelsize(10);
  c->value(on ? 1 : 0);
  c->tooltip(tip);
  return c;
}

// Skips null, because a widget missing from gScanModule stays a null pointer.
void SetActive(Fl_Widget* w, bool on) {
  if (!w) return;
  if (on)
    w->activate();
  else
    w->deactivate();
}

// Group W and group R of the activation rules.
std::vector<Fl_Widget*> WithoutReferenceGroup() {
  ScanModuleWidgets& m = gScanModule;
  std::vector<Fl_Widget*> w = {m.gaussianN, m.residue, m.range, m.phaseDisplay, m.width, m.height,
                               m.startWithoutReference, m.skew, m.scale, m.xRot, m.yRot, m.zRot};
  for (Fl_Widget* b : m.offlineSteps) w.push_back(b);
  for (Fl_Widget* b : m.unwrapButtons) w.push_back(b);
  return w;
}
// The array of ten setup spinners is included, so toggling this group also locks or frees every
// optical parameter.
std::vector<Fl_Widget*> WithReferenceGroup() {
  ScanModuleWidgets& m = gScanModule;
  std::vector<Fl_Widget*> r = {m.referenceScanMethod, m.unwrapChoice, m.residueRef, m.rangeRef, m.setupChoice,
                               m.startWithReference, m.phaseDisplayRef};
  for (Fl_Widget* s : m.setup) r.push_back(s);
  return r;
}
// Applies one state to every member, null entries included, since SetActive ignores them.
void SetGroupActive(const std::vector<Fl_Widget*>& group, bool on) {
  for (Fl_Widget* w : group) SetActive(w, on);
}

// The live conversion of the without-reference column (no offline scan buttons, no GN).
std::vector<Fl_Widget*> LiveWithoutReferenceControls() {
  ScanModuleWidgets& m = gScanModule;
  std::vector<Fl_Widget*> w = {m.startWithoutReference, m.range, m.residue, m.width, m.height, m.phaseDisplay,
                               m.skew, m.scale, m.xRot, m.yRot, m.zRot};
  for (Fl_Widget* b : m.unwrapButtons) w.push_back(b);
  return w;
}

// Sink for the scanned dimensions; it writes nothing while the output box doesn't exist.
void ShowScannedText(const std::string& text) {
  if (gScanModule.scanned) gScanModule.scanned->value(text.c_str());
}

// Reads the slider rather than the typed text. With no widget it returns the fallback, which
// ReadScanSetupFromWindow passes as the ScanSetup default.
float SliderInputValue(FL_SliderInputFloat* s, float fallback) { return s ? static_cast<float>(s->slider->value()) : fallback; }

// Sets bounds and step before the value so it is placed within the new range, then copies the
// slider into the input box so both show the same number at once.
void SetSliderInputFloat(FL_SliderInputFloat* s, double lo, double hi, double step, double value, const char* tip) {
  s->slider->bounds(lo, hi);
  s->slider->step(step);
  s->slider->value(value);
  s->UpdateInputFromSlider();
  s->input->textsize(10);
  s->labelsize(10);
  s->align(FL_ALIGN_TOP_LEFT);
  s->tooltip(tip);
  // The tooltip goes on the group, the input and the slider, so hovering any part shows it.
  s->input->tooltip(tip);
  s->slider->tooltip(tip);
}

// ---- offline scans, phase pictures and scan export ----------------------------------

// The chosen menu item's number (the ITEM tables carry it as user data); 0 for none.
long PickedNumber(Fl_Widget* widget) {
  // Gives 0 when the widget is not an Fl_Choice or has no picked item, as well as for a title item
  // with no user data.
  auto* choice = dynamic_cast<Fl_Choice*>(widget);
  const Fl_Menu_Item* item = choice ? choice->mvalue() : nullptr;
  return item ? reinterpret_cast<long>(item->user_data()) : 0;
}

// Maps a menu number or button index to phases per sequence: number 3 is kStepCounts[2], i.e. 5
// steps.
constexpr int kStepCounts[4] = {3, 4, 5, 7};
// The modulation threshold passed to RunOfflineScan and LoadReferencePhase alike, for every
// offline and reference load.
constexpr float kOfflineModulationThreshold = 0.5f;

// The user data is the step count itself (3, 4, 5 or 7), not an index. Range is read when the
// button is pressed.
void ScanOfflineWithoutReference(Fl_Widget*, void* steps) {
  if (!gScanModule.range) return;
  RunOfflineScan(static_cast<int>(reinterpret_cast<long>(steps)), false, kOfflineModulationThreshold,
                 static_cast<float>(gScanModule.range->value()));
}

void ScanOfflineWithReference(Fl_Widget* choice, void*) {
  // Numbers outside 1 to 4, the title included, do nothing, which also keeps the kStepCounts index
  // in bounds.
  const long n = PickedNumber(choice);
  if (n < 1 || n > 4 || !gScanModule.rangeRef) return;
  RunOfflineScan(kStepCounts[n - 1], true, kOfflineModulationThreshold,
                 static_cast<float>(gScanModule.rangeRef->value()));
}

// " Object Color Map", " Show Wrapped Phase", " Show Unwrapped Phase", " Save All".
void DisplayPhasesWithoutReference(Fl_Widget* choice, void*) {
  switch (PickedNumber(choice)) {
    case 1: ShowObjectColorMap(); break;
    case 2: ShowWrappedObjectPhase(); break;
    case 3: ShowUnwrappedObjectPhase(); break;
    case 4: SaveAllPhaseImages(); break;
    default: break;
  }
}

void DisplayPhasesWithReference(Fl_Widget* choice, void*) {
  switch (PickedNumber(choice)) {
    case 1: ShowObjectColorMap(); break;
    case 2: ShowWrappedObjectPhase(); break;
    case 3: ShowWrappedReferencePhase(); break;
    case 4: ShowUnwrappedObjectPhase(); break;
    case 5: ShowUnwrappedReferencePhase(); break;
    case 6: ShowDepthMap(); break;
    case 7: SaveAllPhaseImages(); break;
    default: break;
  }
}

// " - Point Cloud", " - CW Triangles (*.ply)", " - CCW Triangles (*.ply)", " - All Scanned Patches".
void ExportScanFromChoice(Fl_Widget* choice, void*) {
  // Dispatches on the item index, not user data, because this table has none. Index 5 is " - All
  // Scanned Patches".
  switch (static_cast<Fl_Choice*>(choice)->value()) {
    case 1: ExportScanPointCloud(); break;
    case 2: ExportScanTrianglesCw(); break;
    case 3: ExportScanTrianglesCcw(); break;
    case 5: BatchExportMeshes(); break;
    default: break;
  }
}

// Gives the picked item's label text, or null for a non-choice or no pick.
const char* PickedLabel(Fl_Widget* widget) {
  auto* choice = dynamic_cast<Fl_Choice*>(widget);
  const Fl_Menu_Item* item = choice ? choice->mvalue() : nullptr;
  return item ? item->label() : nullptr;
}

// The ColumnBox opened first stays current until the final end(), so every widget made here is a
// child of that gray column.
void BuildWithoutReferenceColumn() {
  ScanModuleWidgets& m = gScanModule;
  ColumnBox(10, 10, 180, 350, "Offline - Without Ref. Images", fl_rgb_color(230, 230, 230), 11);
  // N of the Gaussian filter, whole numbers 0 to 99. ReadOfflineSettingsFromWindow reads it at
  // each offline scan.
  m.gaussianN = new Fl_Value_Input(155, 50, 25, 24, "GN");
  m.gaussianN->labelsize(10);
  m.gaussianN->textsize(10);
  m.gaussianN->align(FL_ALIGN_TOP_LEFT);
  m.gaussianN->range(0, 99);
  m.gaussianN->step(1);
  m.gaussianN->value(0);
  m.gaussianN->tooltip(
      "Specify the value of N (NxN matrix) of the Gaussian smooth filter for reducing the noise in the fringe "
      "pattern images. N should be odd number. N=0 means you don't want to apply the filter.\n\nNote: While "
      "real-time 3D scanning, this parameter will not work, you can apply various Smoothing filters from the camera "
      "module.");
  m.residue = Spinner(20, 50, 60, 24, "Residue", 0.1, 0, 1, 0.001, kResidueTip);
  // Residue is pushed into gResidueThreshold on every change, while Range is only read when a scan
  // runs.
  m.residue->callback(SetResidueThreshold);
  m.range = Spinner(85, 50, 60, 24, "Range", 0.02, 0.00001, 1, 0.001, kRangeTip);
  for (int i = 0; i < 4; ++i) {
    m.offlineSteps[i] = new Fl_Button(20, 80 + 22 * i, 75, 20, kOfflineStepLabels[i]);
    m.offlineSteps[i]->callback(ScanOfflineWithoutReference, reinterpret_cast<void*>(static_cast<long>(kStepCounts[i])));
    m.offlineSteps[i]->labelsize(10);
    m.offlineSteps[i]->tooltip("Scan the object from saved phase-shifted images of this step count.");
    // As siblings in this column group with FL_RADIO_BUTTON, pressing one unpresses the other
    // three.
    m.unwrapButtons[i] = new Fl_Round_Button(105, 74 + 24 * i, 75, 23, kUnwrapLabels[i]);
    m.unwrapButtons[i]->type(FL_RADIO_BUTTON);
    m.unwrapButtons[i]->labelsize(10);
    m.unwrapButtons[i]->tooltip(kUnwrapTips[i]);
    m.unwrapButtons[i]->callback(SelectUnwrapAlgorithmFromButton);
  }
  m.phaseDisplay = Choice(20, 170, 160, 24, gDisplayPhasesShortItems, kPhaseDisplayTip);
  m.phaseDisplay->callback(DisplayPhasesWithoutReference);
  // These defaults of 140 match the W and H of the setup spinners.
  m.width = Spinner(20, 210, 75, 24, "Width", 140, 0, 10000000, 0.1, "Width of the scanned plane.");
  m.height = Spinner(105, 210, 75, 24, "Height", 140, 0, 10000000, 0.1, "Height of the scanned plane.");
  m.startWithoutReference = new Fl_Button(20, 238, 160, 24, "Start Point Cloud Rendering");
  m.startWithoutReference->labelsize(11);
  m.startWithoutReference->tooltip(kStartTip);
  m.startWithoutReference->callback(StartRenderingWithoutReference);
  // The number is the y position; SetSliderInputFloat then sets range, step, starting value and
  // tooltip.
  m.skew = new FL_SliderInputFloat(274, "Skew");
  SetSliderInputFloat(m.skew, -100, 100, 0.1, 14.67,
                      "Skew factor helps to compute the reference plane from the unwrapped phase map.\n\nNote: You "
                      "can also use keyboard left and right arrow keys in order to move the slider.");
  m.scale = new FL_SliderInputFloat(306, "Scale");
  SetSliderInputFloat(m.scale, -100, 100, 0.1, 30.48,
                      "Scale factor helps to compute the depth of the scanned object.\n\nNote: You can also use "
                      "keyboard left and right arrow keys in order to move the slider.");
  // Small spinners in degrees; ReadScanSetupFromWindow copies them to xRot, yRot and zRot.
  m.xRot = Spinner(20, 338, 50, 18, "xRot", 0, -360, 360, 0.1, "Rotation of the points about X, in degrees.");
  m.yRot = Spinner(75, 338, 50, 18, "yRot", 0, -360, 360, 0.1, "Rotation of the points about Y, in degrees.");
  m.zRot = Spinner(130, 338, 50, 18, "zRot", 0, -360, 360, 0.1, "Rotation of the points about Z, in degrees.");
  Fl_Group::current()->end();
}

// Same group discipline as the other column: the ColumnBox stays current until the final end(),
// with the framed setup group nested inside.
void BuildWithReferenceColumn() {
  ScanModuleWidgets& m = gScanModule;
  ColumnBox(200, 10, 190, 350, "Offline - With Ref. Images", fl_rgb_color(230, 230, 230), 11);
  m.referenceScanMethod = Choice(210, 30, 80, 20, gPhaseShiftAlgorithmCbItems,
                                 "Scan the object from saved object and reference images with this method.");
  m.referenceScanMethod->callback(ScanOfflineWithReference);
  m.unwrapChoice = Choice(300, 30, 80, 20, gUnwrapAlgorithmItems,
                          "Select any phase unwrapping algorithm. (default is Quality-G.).\nLinear is less efficient "
                          "than Flood-Fill is less efficient than MultiLevel is less efficient than Quality-G.\nNote: "
                          "If you see any discontinuities in the scanned mesh/pointcloud, then change the value of "
                          "'Residue' parameter.");
  m.unwrapChoice->callback(SelectUnwrapAlgorithmFromMenu);
  // Opening this frame makes it current, so the residue, range and ten setup spinners become its
  // children until frame->end().
  auto* frame = new Fl_Group(215, 52, 170, 223, "Setup Parameters (mm)");
  frame->box(FL_ENGRAVED_FRAME);
  frame->labelsize(10);
  frame->align(FL_ALIGN_TOP | FL_ALIGN_INSIDE);
  m.residueRef = Spinner(240, 90, 55, 24, "Residue", 0.1, 0, 1, 0.001, kResidueTip);
  m.residueRef->callback(SetResidueThreshold);
  m.rangeRef = Spinner(320, 90, 55, 24, "Range", 0.02, 0.00001, 1, 0.001, kRangeTip);
  for (int i = 0; i < 10; ++i) {
    const SetupSpinnerSpec& s = kSetupSpinners[i];
    m.setup[i] = Spinner(s.x, s.y, 55, 24, s.label, s.value, s.lo, s.hi, s.step, s.tip);
    // Realigns the label to the left of the box, overriding Spinner's top-left, so the short
    // labels such as "P: " sit beside their fields.
    m.setup[i]->align(FL_ALIGN_LEFT);
  }
  frame->end();
  // Its callback passes the picked label text, not the number, to SelectSetupTypeByLabel.
  m.setupChoice = Choice(215, 280, 170, 20, gPhaseToCoordItems, "Select the optical setup of the conversion.");
  m.setupChoice->callback(SelectSetupType);
  m.startWithReference = new Fl_Button(215, 305, 170, 25, "Start Point Cloud Rendering");
  m.startWithReference->labelsize(11);
  m.startWithReference->tooltip(kStartTip);
  m.startWithReference->callback(StartRenderingWithReference);
  m.phaseDisplayRef = Choice(215, 335, 170, 20, gDisplayPhasesItems, kPhaseDisplayTip);
  m.phaseDisplayRef->callback(DisplayPhasesWithReference);
  Fl_Group::current()->end();
}

// Opens no group of its own: both columns are closed by now, so these widgets are children of the
// window itself.
void BuildBottomRow() {
  ScanModuleWidgets& m = gScanModule;
  m.render = new Fl_Value_Slider(10, 375, 100, 20, "Render");
  m.render->type(FL_HOR_SLIDER);
  m.render->labelsize(10);
  m.render->align(FL_ALIGN_TOP_LEFT);  // below it sits the "Export" label
  // Whole numbers 1 to 40; ReadScanSetupFromWindow copies the value to renderStep. 3 keeps every
  // third point.
  m.render->bounds(1, 40);
  m.render->step(1);
  m.render->value(3);
  m.render->tooltip(
      "Adjust the value of rendering details. It is the increment value of the point data array. For example, if "
      "the value is 5, it means 4 points are skipped for rendering, only the 5th point is considered for the "
      "rendering on the screen.");
  // Unchecked at start, which ToggleScanRendering reads as rendering on.
  m.stopStart = Check(115, 372, 80, "Stop/Start", false,
                      "If it is checked, real-time rendering of pointcloud/mesh will be stopped.");
  m.stopStart->callback(ToggleScanRendering);
  // Barycenter starts checked and Remove Ref. unchecked; both are only read by
  // ReadScanSetupFromWindow.
  m.barycenter = Check(115, 387, 80, "Barycenter", true, "If it is checked the centroid of the scanned model will be computed.");
  m.removeReference = Check(115, 402, 90, "Remove Ref.", false,
                            "If it is checked, points with Z=0.0 (Reference Plane) will be removed.");
  m.meshFilter = Check(115, 417, 75, "Mesh Filter", false,
                       "If it is checked, a fast mesh filter (can also be accessed from 'Menu->Rendering->Data "
                       "Reduction->Fast Mesh Filter' for post-processing) will be applied to the scanned mesh that "
                       "will remove the un-necessary triangles, it may little reduce the speed of real-time "
                       "scanning.");
  // Mirrored at once into gScanState.meshFilter, which CloseScanningModule clears again.
  m.meshFilter->callback(ToggleMeshFilter);
  m.triangulationOn = new Fl_Button(253, 365, 72, 29, "ON\nTriangulation");
  m.triangulationOn->color(fl_rgb_color(240, 245, 240));
  m.triangulationOn->labelsize(10);
  m.triangulationOn->tooltip(
      "Press to start triangular mesh rendering of the scanned point cloud. By pressing this button, scanned point "
      "cloud will be converted into triangular mesh and updated at every single frame. If you are done, press the "
      "'OFF Scanning' button.");
  // A lambda with no captures, so it converts to the plain function pointer that Fl_Callback
  // needs.
  m.triangulationOn->callback([](Fl_Widget*, void*) { StartScanTriangulation(); });
  m.scanningOff = new Fl_Button(253, 400, 72, 29, "OFF\nScanning");
  m.scanningOff->color(fl_rgb_color(240, 240, 245));
  m.scanningOff->labelsize(10);
  m.scanningOff->tooltip(
      "By pressing this button, scanned point cloud will be converted into triangular mesh and real-time scanning "
      "will be stopped.");
  m.scanningOff->callback(StopScanningCallback);
  // Filled through gScanDimensionsSink with the W, H and D text.
  m.scanned = new Fl_Multiline_Output(330, 375, 60, 55, "Scanned");
  m.scanned->labelsize(10);
  m.scanned->textsize(9);
  m.scanned->align(FL_ALIGN_TOP);
  m.scanned->tooltip("W=Width, H=Height, D=Depth, of the scanned point cloud.");
  m.exportChoice = Choice(10, 413, 100, 19, gScanExportItems, "Export the scanned mesh in *.ply file format.");
  m.exportChoice->callback(ExportScanFromChoice);
  // The Choice helper gives no label, so it is set afterwards and placed above the box.
  m.exportChoice->label("Export");
  m.exportChoice->labelsize(10);
  m.exportChoice->align(FL_ALIGN_TOP);
}

// Every real-time button starts greyed. BuildRealTimeColumn activates only "Enable RTS", and
// ToggleRealTimeScanning frees the rest.
Fl_Light_Button* RtButton(int y, const char* label, Fl_Callback* cb, const char* tip) {
  auto* b = new Fl_Light_Button(410, y, 100, 30, label);
  b->labelsize(11);
  b->callback(cb);
  b->tooltip(tip);
  b->deactivate();
  return b;
}

// Closes two groups at its end: the nested "360 Scanning" box and then the column box that is
// current when the function starts.
void BuildRealTimeColumn() {
  ScanModuleWidgets& m = gScanModule;
  ColumnBox(400, 10, 120, 420, "Real-time Scanning", fl_rgb_color(230, 230, 230), 11);
  m.enableRts = RtButton(30, "Enable RTS", ToggleRealTimeScanning, "Enable the Real-time Scanning module.");
  m.enableRts->selection_color(FL_GREEN);
  m.enableRts->activate();
  m.withoutReference = RtButton(65, "Without Ref", ToggleRealTimeWithoutReference,
                                "Enable the real-time scanning parameters (Without any reference plane phase).");
  m.withReference = RtButton(100, "With Ref", ToggleRealTimeWithReference,
                             "Enable the real-time scanning parameters (With reference plane phase). The reference "
                             "image resolution should be same as the selected real-time camera image resolution.");
  m.referenceMethod = Choice(410, 135, 100, 30, gPhaseShiftAlgorithmItems,
                             "Select a phase-shifting method for wrapping and unwrapped the reference phase shifted "
                             "patterns.");
  m.referenceMethod->callback(SelectReferencePhaseMethod);
  m.referenceMethod->deactivate();
  m.genPatterns = new Fl_Button(410, 170, 100, 30, "Gen Patterns");
  m.genPatterns->color(fl_rgb_color(240, 240, 245));
  m.genPatterns->labelsize(11);
  m.genPatterns->tooltip("Open the sinusoidal fringe pattern generator.");
  m.genPatterns->callback(ShowFringePatternDialog);
  m.genPatterns->deactivate();
  m.liveScan = RtButton(205, "Live Scan", ToggleLiveScan,
                        "Open the Camera Module for switching and capturing the phase-shifted fringe patterns.");
  auto* patches = ColumnBox(410, 240, 100, 185, "360 Scanning", fl_rgb_color(225, 225, 225), 10);
  patches->box(FL_FLAT_BOX);
  auto* multi = new Fl_Light_Button(415, 260, 90, 25, "Multi-Patches");
  multi->callback(ToggleMultiPatches);
  multi->tooltip(kMultiPatchesTip);
  auto* align = new Fl_Light_Button(415, 290, 90, 25, "Align Patches");
  align->callback(ToggleAlignPatches);
  align->tooltip(
      "If it is checked, alignment of scanned patches will be performed automatically. If it is unchecked, scanned "
      "patches will be appended according to camera coordinate system, there will be no processing on the scanned "
      "patches in this case.");
  auto* optimized = new Fl_Light_Button(415, 315, 90, 20, "Optimized Align");
  // Starts from the global alignment settings rather than fixed defaults, so a reopened window
  // shows the values last set.
  optimized->value(gOptimizedAlign);
  optimized->callback(ToggleOptimizedAlign);
  optimized->tooltip("If it is checked, optimized and improved alignment will be performed. (Take it as optional "
                     "feature.)");
  auto* radius = new Fl_Spinner(415, 340, 40, 20);
  radius->type(FL_FLOAT_INPUT);
  radius->format("%.*f");
  radius->range(0, 100000);
  radius->step(0.1);
  radius->value(gAlignRadius);
  radius->callback(SetAlignRadius);
  radius->tooltip(
      "Specify the radius around a point for optimization. If the minimum distance between two patches is more than "
      "this value, then alignment may not occur. This value must be bigger than the minimum distance between two "
      "patches.");
  auto* iterations = new Fl_Spinner(465, 340, 40, 20);
  iterations->type(FL_INT_INPUT);
  // Integer input shown with no decimals; the callback updates gAlignIterations.
  iterations->format("%.0f");
  iterations->range(0, 10000);
  iterations->step(1);
  iterations->value(gAlignIterations);
  iterations->callback(SetAlignIterations);
  iterations->tooltip("Specify the number of iterations you want to run for alignment/registration process. Higher "
                      "the number higher the accuracy but will take more time and vice versa.");
  for (Fl_Spinner* s : {radius, iterations}) s->textsize(8);
  auto* run = new Fl_Button(415, 365, 90, 25, "Run Scan");
  run->color(fl_rgb_color(220, 220, 220));
  run->callback(RunScanButton);
  run->tooltip("Press to start one scan at a time.");
  auto* remove = new Fl_Button(415, 395, 90, 25, "Rmv Last Patch");
  remove->callback(RemoveLastPatchButton);
  remove->tooltip("Press to remove the last scanned patch.");
  // Index 0 must stay the Multi-Patches button: ToggleRealTimeScanning activates only
  // multiPatch[0], while ResetRealTimeControls greys all seven.
  Fl_Widget* controls[7] = {multi, align, optimized, radius, iterations, run, remove};
  for (int k = 0; k < 7; ++k) {
    m.multiPatch[k] = controls[k];
    controls[k]->deactivate();
  }
  multi->labelsize(11);
  align->labelsize(10);
  optimized->labelsize(9);
  run->labelsize(11);
  remove->labelsize(10);
  patches->end();
  Fl_Group::current()->end();
}

}  // namespace

// Collects the current widget values into a ScanSetup at each conversion. Without a window it
// returns the default-constructed setup unchanged.
ScanSetup ReadScanSetupFromWindow() {
  ScanSetup s;
  const ScanModuleWidgets& m = gScanModule;
  if (!gScanModuleWindow) return s;
  s.rangeWithoutReference = static_cast<float>(m.range->value());
  s.rangeWithReference = static_cast<float>(m.rangeRef->value());
  s.withReferenceOn = m.withReference->value() != 0;
  s.width = static_cast<float>(m.width->value());
  s.height = static_cast<float>(m.height->value());
  // Skew and scale fall back to the ScanSetup defaults if the slider widget is absent.
  s.skew = SliderInputValue(m.skew, s.skew);
  s.scale = SliderInputValue(m.scale, s.scale);
  s.xRot = static_cast<float>(m.xRot->value());
  s.yRot = static_cast<float>(m.yRot->value());
  s.zRot = static_cast<float>(m.zRot->value());
  ReferenceSetup& r = s.reference;
  r.P = static_cast<float>(m.setup[kP]->value());
  r.L = static_cast<float>(m.setup[kL]->value());
  r.D = static_cast<float>(m.setup[kD]->value());
  r.Do = static_cast<float>(m.setup[kDo]->value());
  r.W = static_cast<float>(m.setup[kW]->value());
  r.H = static_cast<float>(m.setup[kH]->value());
  r.X = static_cast<float>(m.setup[kX]->value());
  r.Y = static_cast<float>(m.setup[kY]->value());
  r.Z = static_cast<float>(m.setup[kZ]->value());
  // Truncates the slider value, which is already whole because its step is 1.
  s.renderStep = static_cast<int>(m.render->value());
  s.barycenter = m.barycenter->value() != 0;
  s.removeReference = m.removeReference->value() != 0;
  return s;
}

// The unwrapping is the module's choice, which the round buttons only show once one is
// pressed (none is ticked in a fresh window, yet "Quality-G" is in force).
static OfflineScanSettings ReadOfflineSettingsFromWindow() {
  const ScanModuleWidgets& m = gScanModule;
  // Starts from the module's unwrapping choice, then adds only the filter size, 0 (no filter) when
  // the GN field is absent.
  OfflineScanSettings s = OfflineSettingsFromUnwrapChoice();
  s.gaussianSize = m.gaussianN ? static_cast<int>(m.gaussianN->value()) : 0;
  return s;
}

void ShowScanningModule(Fl_Widget*, void*) {
  // One window at a time: a second request while it is open does nothing.
  if (gScanModuleWindow) return;
  // Offsets the window 10 by 60 pixels from the main window, or uses 10, 60 without one.
  const int x = gMainWindow ? gMainWindow->x() + 10 : 10, y = gMainWindow ? gMainWindow->y() + 60 : 60;
  // Clears stale pointers before building, so any widget the Build functions don't create stays
  // null and is skipped by SetActive.
  gScanModule = ScanModuleWidgets();
  auto* window = new Fl_Double_Window(x, y, 530, 440, "Structured Light 3D Scanning Module");
  window->color(fl_rgb_color(240, 240, 240));
  window->callback(CloseScanningModule);
  // The columns must be built in this order: each Build function ends the group that is current
  // when it returns, which keeps the next one from landing inside it.
  BuildWithoutReferenceColumn();
  BuildWithReferenceColumn();
  BuildBottomRow();
  BuildRealTimeColumn();
  window->end();
  gScanModuleWindow = window;
  // The hooks are installed only after gScanModuleWindow is set, so ReadScanSetupFromWindow never
  // runs against a half-built window.
  gScanSetupReader = ReadScanSetupFromWindow;
  gOfflineSettingsReader = ReadOfflineSettingsFromWindow;
  gScanDimensionsSink = ShowScannedText;
  ShowScanDimensions(gBoundingBoxSize);
  // Non-modal: the main window stays usable while the module is open.
  window->set_non_modal();
  window->show();
}

void CloseScanningModule(Fl_Widget*, void*) {
  // Returns the setup type and mesh filter to their defaults, so the next window starts as a fresh
  // one.
  gSetupType = SetupType();
  gScanState.meshFilter = 0;
  // Its maps go with the window: nothing is left to convert.
  EndOfflineConversion();
  try {
    if (gScanModuleWindow) {
      gScanModuleWindow->hide();
      // Fl::delete_widget defers the deletion to a safe point of the event loop, so the window may
      // be closed from its own callback.
      Fl::delete_widget(gScanModuleWindow);
    }
    gScanModuleWindow = nullptr;
    // Cleared before the scan is stopped or converted, so nothing that runs during the conversion
    // can read a widget of the deleted window.
    gScanModule = ScanModuleWidgets();
    gScanSetupReader = nullptr;
    gOfflineSettingsReader = nullptr;
    gScanDimensionsSink = nullptr;
    // With scanned patches the live mesh is kept via StopScanningKeepMesh; otherwise the scan
    // becomes an ordinary model.
    if (gPatchCount > 0)
      StopScanningKeepMesh(true);
    else
      ConvertScanToModel();
    // Its "Multi-Patches" button goes with the window: a live scan in the next window
    // converts every sequence again.
    LeaveMultiPatchMode();
    CloseCameraModule();
    ReleasePatternImages();
    ReleaseReferenceImages();
    ReleaseObjectPhaseMaps();
    ReleaseReferencePhaseMaps();
    ReleaseDisplayPhaseMaps();
    gWrappedReferencePhase.release();
  } catch (const std::exception& e) {
    // Any standard exception from the teardown is printed and swallowed, so closing the window
    // never propagates it.
    std::cout << e.what() << std::endl;
  }
}

void SelectSetupType(Fl_Widget* choice, void*) {
  const char* label = PickedLabel(choice);
  if (!label) {
    // A non-choice widget or a missing pick prints NULL and leaves the setup type unchanged.
    std::printf("NULL\n");
    return;
  }
  SelectSetupTypeByLabel(label);
}

void SelectUnwrapAlgorithmFromMenu(Fl_Widget* choice, void*) { SelectUnwrapAlgorithmByLabel(PickedLabel(choice)); }

void SelectUnwrapAlgorithmFromButton(Fl_Widget* button, void*) { SelectUnwrapAlgorithmByLabel(button->label()); }

void SetResidueThreshold(Fl_Widget* spinner, void*) {
  // Shared by both Residue spinners: whichever changes last sets the threshold.
  gResidueThreshold = static_cast<float>(static_cast<Fl_Spinner*>(spinner)->value());
}

void ToggleScanRendering(Fl_Widget* check, void*) {
  // Inverted: a ticked Stop/Start box means rendering is off, so checked 1 gives renderingOn 0.
  gScanState.renderingOn = static_cast<Fl_Check_Button*>(check)->value() ? 0 : 1;
}

void ToggleMeshFilter(Fl_Widget* check, void*) { gScanState.meshFilter = static_cast<Fl_Check_Button*>(check)->value(); }

void ToggleLiveScan(Fl_Widget* button, void*) {
  // The light button's state decides: lit opens the camera module, dark hides it.
  if (static_cast<Fl_Button*>(button)->value())
    ShowCameraModule();
  else
    HideCameraModule();
}

void ToggleRealTimeScanning(Fl_Widget* widget, void*) {
  ScanModuleWidgets& m = gScanModule;
  const bool on = static_cast<Fl_Button*>(widget)->value() != 0;
  // The label shows the action the next press will take.
  widget->label(on ? "Disable RTS" : "Enable RTS");
  for (Fl_Widget* w : {m.multiPatch[0], static_cast<Fl_Widget*>(m.withoutReference),
                       static_cast<Fl_Widget*>(m.withReference), static_cast<Fl_Widget*>(m.liveScan),
                       static_cast<Fl_Widget*>(m.genPatterns)})
    SetActive(w, on);
  // Turning real time off greys the reference method; turning it on leaves it greyed until With
  // Ref is pressed.
  if (!on) SetActive(m.referenceMethod, false);
  // Real-time on locks both offline columns, and off frees them again.
  SetGroupActive(WithoutReferenceGroup(), !on);
  SetGroupActive(WithReferenceGroup(), !on);
  if (gScanModuleWindow) gScanModuleWindow->redraw();
}

void ToggleRealTimeWithoutReference(Fl_Widget* widget, void*) {
  ScanModuleWidgets& m = gScanModule;
  const bool on = static_cast<Fl_Button*>(widget)->value() != 0;
  // Without Ref and With Ref exclude each other: one lit greys the other.
  SetActive(m.withReference, !on);
  if (on) {
    // Frees the live controls of the left column but keeps the whole with-reference side greyed,
    // setup spinners included.
    SetGroupActive(LiveWithoutReferenceControls(), true);
    for (Fl_Widget* w : m.setup) SetActive(w, false);
    for (Fl_Widget* w : {static_cast<Fl_Widget*>(m.rangeRef), static_cast<Fl_Widget*>(m.residueRef),
                         static_cast<Fl_Widget*>(m.setupChoice), static_cast<Fl_Widget*>(m.startWithReference),
                         static_cast<Fl_Widget*>(m.phaseDisplayRef)})
      SetActive(w, false);
  } else {
    // Releasing the mode greys both offline groups; they stay locked while RTS is on.
    SetGroupActive(WithoutReferenceGroup(), false);
    SetGroupActive(WithReferenceGroup(), false);
  }
}

void ToggleRealTimeWithReference(Fl_Widget* widget, void*) {
  ScanModuleWidgets& m = gScanModule;
  const bool on = static_cast<Fl_Button*>(widget)->value() != 0;
  SetActive(m.withoutReference, !on);
  if (on) {
    // With reference lit, only the method choice, range, residue and unwrap choice are freed. The
    // setup spinners wait until a reference method is picked.
    for (Fl_Widget* w : {static_cast<Fl_Widget*>(m.referenceMethod), static_cast<Fl_Widget*>(m.rangeRef),
                         static_cast<Fl_Widget*>(m.residueRef), static_cast<Fl_Widget*>(m.unwrapChoice)})
      SetActive(w, true);
  } else {
    SetActive(m.referenceMethod, false);
    SetGroupActive(WithoutReferenceGroup(), false);
    SetGroupActive(WithReferenceGroup(), false);
  }
}

void SelectReferencePhaseMethod(Fl_Widget* choice, void*) {
  ScanModuleWidgets& m = gScanModule;
  // Picking a method first frees the with-reference controls and greys the without-reference ones,
  // even when the pick is the title item and nothing loads.
  for (Fl_Widget* w : m.setup) SetActive(w, true);
  for (Fl_Widget* w : {static_cast<Fl_Widget*>(m.width), static_cast<Fl_Widget*>(m.height),
                       static_cast<Fl_Widget*>(m.rangeRef), static_cast<Fl_Widget*>(m.residueRef),
                       static_cast<Fl_Widget*>(m.setupChoice), static_cast<Fl_Widget*>(m.startWithReference),
                       static_cast<Fl_Widget*>(m.phaseDisplayRef)})
    SetActive(w, true);
  for (Fl_Widget* w : {static_cast<Fl_Widget*>(m.startWithoutReference), static_cast<Fl_Widget*>(m.range),
                       static_cast<Fl_Widget*>(m.residue), static_cast<Fl_Widget*>(m.width),
                       static_cast<Fl_Widget*>(m.height), static_cast<Fl_Widget*>(m.phaseDisplay),
                       static_cast<Fl_Widget*>(m.skew), static_cast<Fl_Widget*>(m.scale),
                       static_cast<Fl_Widget*>(m.xRot), static_cast<Fl_Widget*>(m.yRot),
                       static_cast<Fl_Widget*>(m.zRot)})
    SetActive(w, false);
  const long n = PickedNumber(choice);
  if (n < 1 || n > 4) {
    std::printf("NULL\n");
    return;
  }
  // Falls back to 0.02, the spinner's own default, when the field is missing.
  const float range = m.rangeRef ? static_cast<float>(m.rangeRef->value()) : 0.02f;
  // Exactly one flag is true: picks 1 to 4 select the 3-, 4-, 5- or 7-step reference load.
  LoadReferencePhase(kOfflineModulationThreshold, range, n == 1, n == 2, n == 3, n == 4);
}

void ResetRealTimeControls() {
  ScanModuleWidgets& m = gScanModule;
  // Every widget pointer is null without a window, so it returns before dereferencing any of them.
  if (!gScanModuleWindow) return;
  m.enableRts->label("Enable RTS");
  m.enableRts->value(0);
  for (Fl_Widget* w : {static_cast<Fl_Widget*>(m.withoutReference), static_cast<Fl_Widget*>(m.withReference),
                       static_cast<Fl_Widget*>(m.liveScan), static_cast<Fl_Widget*>(m.genPatterns),
                       static_cast<Fl_Widget*>(m.referenceMethod)})
    SetActive(w, false);
  // Greys all seven multi-patch controls, the Multi-Patches button included.
  for (Fl_Widget* w : m.multiPatch) SetActive(w, false);
}

namespace {

void StartRendering(bool withReference) {
  // The scan's cloud replaces the model.
  if (!ChangedModelMayBeDropped("Start Point Cloud Rendering") || !AllocateScanGrid()) return;
  // Fringe orientation is asked only without a reference; with one, gVerticalFringes keeps its
  // previous value.
  if (!withReference)
    gVerticalFringes = AskYesNo(kVerticalFringesQuestion, "Warning") ? 1 : 0;
  gRenderFlags.drawModel = 1;
  // The model is set to draw before rendering starts, so the first frame of the cloud shows.
  BeginScanRendering(withReference);
  // Names the new cloud Untitled.pts in the title bar.
  SetWindowTitle(std::string(" - ") + "Untitled.pts");
}

}  // namespace

void StartRenderingWithoutReference(Fl_Widget*, void*) {
  // Needs an object phase map; without one the press does nothing.
  if (gObjectMaps.phase.empty()) return;
  StartRendering(false);
}

void StartRenderingWithReference(Fl_Widget*, void*) {
  // Needs both phase maps plus the object's modulation mask and marker map; any empty one makes
  // the press do nothing.
  if (gObjectMaps.phase.empty() || gReferenceMaps.phase.empty() || gObjectMaps.modulationMask.empty() ||
      gObjectMaps.markerMap.empty())
    return;
  StartRendering(true);
}

// Calls StopScanningKeepMesh with its default argument, unlike window close, which passes true
// when patches exist.
void StopScanningCallback(Fl_Widget*, void*) { StopScanningKeepMesh(); }
