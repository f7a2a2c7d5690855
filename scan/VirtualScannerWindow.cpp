// The virtual scanner's window, built in one function that follows its layout tables,
// with short callbacks over the virtual scanner's core (VirtualScanner.h). The widgets
// hold the setup values; each pass reads them through ReadVirtualScanSetup.
#include "scan/VirtualScannerWindow.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Multiline_Output.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Slider.H>

#include "app/MainWindow.h"
#include "app/OpenGLRenderingWindow.h"
#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "formats/ExportDialog.h"
#include "platform/FileDialog.h"
#include "scan/FringePatternDialog.h"
#include "scan/FringePatterns.h"
#include "scan/LiveScanning.h"
#include "scan/OfflineScanCommands.h"
#include "scan/PatternSwitching.h"
#include "scan/PhaseMaps.h"
#include "scan/PhaseViewerWindow.h"
#include "scan/ScanCommands.h"
#include "scan/ScanState.h"
#include "scan/ScanTriangulation.h"
#include "scan/ScanningModuleWindow.h"
#include "scan/VirtualScanner.h"

// Global pointers to the scanner window's widgets. ShowVirtualScanner and CloseVirtualScanner both
// reset it to a default-constructed value, so the null checks in ShowOriginalText,
// ShowScannedText, SetSlider and the camera reset hook tell whether the widgets currently exist.
VirtualScannerWidgets gVirtualScannerWidgets;
// Non-null only while the scanner window is open. ShowVirtualScanner returns early when it is set,
// so at most one scanner window exists, and ReadVirtualScanSetup returns a default setup while it
// is null.
Fl_Double_Window* gVirtualScannerWindow = nullptr;
// Holds at most one scaling window. ShowVirtualScalingDialog replaces it, and either the scaling
// window's own close callback or CloseVirtualScanner clears it.
Fl_Double_Window* gVirtualScalingWindow = nullptr;

// Builds a menu item whose user_data carries the number n. PickedNumber casts it back to a long,
// so each action callback switches on these numbers rather than on item positions.
#define ITEM(label, n) {label, 0, nullptr, reinterpret_cast<void*>(n), 0, 0, 0, 0, 0}

// The first entry of each table is a title with no user data. Choice selects index 0 so the title
// is shown, and picking it yields number 0, which every switch below ignores.
Fl_Menu_Item gVirtualScanStepsItems[] = {{"Steps"},
                                         ITEM(" Step-1: Create 4-Step Sin Patterns", 1),
                                         ITEM(" Step-2: Create Scanning Window", 2),
                                         ITEM(" Step-3: Import 3D Model and Select Start/Stop Scanning", 3),
                                         {}};
// SelectVirtualSetup does not use these numbers; it passes the picked item's label text to
// SelectVirtualSetupByLabel, so the label strings are what select a setup.
Fl_Menu_Item gVirtualPhaseToCoordItems[] = {{"Phase-to-Coordinates Conv. Algorithms"},
                                            ITEM("   1 - Aligned Camera (Perspective)", 1),
                                            ITEM("   2 - Aligned Camera (Perspective)", 2),
                                            ITEM("   3 - Aligned Projector (Perspective)", 3),
                                            ITEM("   4 - Aligned Camera (Collimating)", 4),
                                            ITEM("   5 - Aligned Laser (Collimating)", 5),
                                            ITEM("   Horizontal Patterns - Aligned Camera (Perspective)", 6),
                                            {}};
// Numbers 1 to 7 match the cases in DisplayPhases; 7 saves instead of displaying.
Fl_Menu_Item gVirtualDisplayPhasesItems[] = {{"Display and Save Phases"},
                                             ITEM(" Object Color Map", 1),
                                             ITEM(" Wrapped Object Phase", 2),
                                             ITEM(" Wrapped Reference Phase", 3),
                                             ITEM(" Unwrapped Object Phase", 4),
                                             ITEM(" Unwrapped Reference Phase", 5),
                                             ITEM(" Depth Map = (Obj - Ref)", 6),
                                             ITEM(" Save Phases", 7),
                                             {}};
// SelectVirtualCameraView stores the picked number (1 to 4) directly as the scanner's cameraView.
Fl_Menu_Item gVirtualCameraItems[] = {
    {"Camera Views"}, ITEM("Camera - 1", 1), ITEM("Camera - 2", 2), ITEM("Camera - 3", 3), ITEM("Camera - 4", 4), {}};
// ExportFromChoice acts only on number 1.
Fl_Menu_Item gVirtualScanExportItems[] = {{"Export"}, ITEM(" - CCW Triangles (*.ply)", 1), {}};

#undef ITEM

namespace {

// Describes one placement slider: its bounds, its step and the start value it gets on creation and
// again when the window closes.
struct SliderSpec {
  const char* label;
  double lo, hi, step, start;
};
// Must stay in VirtualSlider order. BuildPlacementBox passes the row index i as callback data, and
// SetVirtualSlider casts it back to VirtualSlider, so row 9 must be the light intensity (kLight).
const SliderSpec kSliders[kVirtualSliderCount] = {
    {"Trans. Camera in X", -400, 400, 1, 0},      {"Trans. Camera in Y", -400, 400, 1, 0},
    {"Trans. Camera in Z", 0, 400, 1, 200},       {"Trans. Projector in X", -400, 400, 1, -60},
    {"Trans. Projector in Y", -400, 400, 1, 0},   {"Trans. Projector in Z", 0, 400, 1, 200},
    {"Trans. Model in X", -20, 20, 0.1, 0},       {"Trans. Model in Y", -20, 20, 0.1, 0},
    {"Trans. Model in Z", -5, 15, 0.1, 0},        {"Light Intensity", 0, 1, 0.1, 0.6},
};

struct SpinnerSpec {
  const char* label;
  int x, y;
  double value, lo, hi, step;
  const char* tip;
};
// Must stay in the order of the kVs* indices, because ReadVirtualScanSetup and
// CreateVirtualScanWindow reach these spinners through w.setup[kVsP] and the other kVs* indices.
// The y values are shifted up 2 px when the spinners are created.
const SpinnerSpec kSetupSpinners[kVirtualSetupSpinnerCount] = {
    {"P: ", 230, 84, 16, 0, 360, 0.1, "Fringe pitch in pixels (from the generated patterns)."},
    {"L: ", 320, 84, 200, 0, 100000, 0.1, "Distance of the camera from the reference plane (from the geometry)."},
    {"D: ", 230, 108, 40, 0, 100000, 0.1, "Distance between camera and projector (from the geometry)."},
    {"f: ", 320, 108, 30, 0, 100000, 0.1, "Viewing angle of the camera in degrees (from the geometry)."},
    {"W: ", 230, 132, 512, 0, 100000, 0.1, "Width of the reference plane."},
    {"H: ", 320, 132, 512, 0, 100000, 0.1, "Height of the reference plane."},
    {"X: ", 230, 156, 1, 0, 1000, 0.001, "Scale factor of the X coordinates."},
    {"Y: ", 320, 156, 1, 0, 1000, 0.001, "Scale factor of the Y coordinates."},
    {"Z: ", 230, 180, 1, 0, 1000, 0.001, "Scale factor of the Z coordinates."},
};

// Creates a 20 px high floating-point spinner. The "%.*f" format lets FLTK's spinner take its
// decimal count from the step, so a step of 0.001 shows three decimals.
Fl_Spinner* Spinner(int x, int y, int w, const char* label, double value, double lo, double hi, double step,
                    const char* tip) {
  auto* s = new Fl_Spinner(x, y, w, 20, label);
  s->type(FL_FLOAT_INPUT);
  s->format("%.*f");
  s->range(lo, hi);
  s->step(step);
  s->value(value);
  s->labelsize(10);
  s->textsize(10);
  s->tooltip(tip);
  return s;
}

// Creates an unlabelled choice showing index 0, which is the title entry of every table in this
// file.
Fl_Choice* Choice(int x, int y, int w, Fl_Menu_Item* items, Fl_Callback* cb, const char* tip) {
  auto* c = new Fl_Choice(x, y, w, 20);
  c->textsize(10);
  c->menu(items);
  c->value(0);
  c->callback(cb);
  c->tooltip(tip);
  return c;
}

// Without a callback, the box's state is only read later, each pass, through ReadVirtualScanSetup.
Fl_Check_Button* Check(int x, int y, const char* label, bool on, Fl_Callback* cb, const char* tip) {
  auto* c = new Fl_Check_Button(x, y, 80, 15, label);
  c->labelsize(10);
  c->value(on ? 1 : 0);
  if (cb) c->callback(cb);
  c->tooltip(tip);
  return c;
}

// Returns the number stored by ITEM for the selected entry. It returns 0 if the widget is not an
// Fl_Choice, nothing is selected, or the title is chosen. Choosing "Camera - 3", for example,
// yields 3.
long PickedNumber(Fl_Widget* widget) {
  auto* choice = dynamic_cast<Fl_Choice*>(widget);
  const Fl_Menu_Item* item = choice ? choice->mvalue() : nullptr;
  return item ? reinterpret_cast<long>(item->user_data()) : 0;
}

// ---- slider callbacks: each stores its value into the state ----------------------------------

void SetVirtualSlider(Fl_Widget* widget, void* which) {
  // Slider values are doubles; the scanner state stores floats.
  const float v = static_cast<float>(static_cast<Fl_Value_Slider*>(widget)->value());
  VirtualScannerState& s = gVirtualScanner;
  // The index set by BuildPlacementBox selects which field is written; an unknown index changes
  // nothing.
  switch (static_cast<VirtualSlider>(reinterpret_cast<long>(which))) {
    case kCameraX: s.cameraPosition.x = v; break;
    case kCameraY: s.cameraPosition.y = v; break;
    case kCameraZ: s.cameraPosition.z = v; break;
    case kProjectorX: s.projectorPosition.x = v; break;
    case kProjectorY: s.projectorPosition.y = v; break;
    case kProjectorZ: s.projectorPosition.z = v; break;
    case kModelX: s.modelOffsetX = v; break;
    case kModelY: s.modelOffsetY = v; break;
    case kModelZ: s.modelZSlider = v; break;  // applied at the end of a cycle
    case kLight: s.lightIntensity = v; break;
    default: break;
  }
}

// Sinks installed by ShowVirtualScanner for the scanner core. They do nothing once the window has
// been closed and the widget pointers reset.
void ShowOriginalText(const std::string& text) {
  if (gVirtualScannerWidgets.original) gVirtualScannerWidgets.original->value(text.c_str());
}
void ShowScannedText(const std::string& text) {
  if (gVirtualScannerWidgets.scanned) gVirtualScannerWidgets.scanned->value(text.c_str());
}

// Action menus show their title again, so the same item can be chosen once more.
void BackToTitle(Fl_Widget* choice) { static_cast<Fl_Choice*>(choice)->value(0); }

// The number is read before BackToTitle, because resetting the choice first would make
// PickedNumber see the title and return 0.
void RunStep(Fl_Widget* choice, void*) {
  const long step = PickedNumber(choice);
  BackToTitle(choice);
  switch (step) {
    case 1: ShowFringePatternDialog(); break;
    case 2: CreateVirtualScanWindow(); break;
    case 3: ImportVirtualScanModel(); break;
    default: break;
  }
}

// Same read-then-reset order as RunStep, so the same display can be chosen repeatedly.
void DisplayPhases(Fl_Widget* choice, void*) {
  const long item = PickedNumber(choice);
  BackToTitle(choice);
  switch (item) {
    case 1: ShowObjectColorMap(); break;
    case 2: ShowWrappedObjectPhase(); break;
    case 3: ShowWrappedReferencePhase(); break;
    case 4: ShowUnwrappedObjectPhase(); break;
    case 5: ShowUnwrappedReferencePhase(); break;
    case 6: ShowDepthMap(); break;
    case 7: SaveVirtualPhases(); break;
    default: break;
  }
}

// Same read-then-reset order; numbers other than 1 do nothing.
void ExportFromChoice(Fl_Widget* choice, void*) {
  const long item = PickedNumber(choice);
  BackToTitle(choice);
  if (item == 1) ExportScanTrianglesCcw();
}

// Installed as gVirtualSetupReader so the core can read the widgets each pass. It returns a
// default VirtualScanSetup when the window is closed, before any widget pointer is touched.
VirtualScanSetup ReadVirtualScanSetup() {
  VirtualScanSetup s;
  const VirtualScannerWidgets& w = gVirtualScannerWidgets;
  if (!gVirtualScannerWindow) return s;
  ReferenceSetup& r = s.reference;
  r.P = static_cast<float>(w.setup[kVsP]->value());
  r.L = static_cast<float>(w.setup[kVsL]->value());
  r.D = static_cast<float>(w.setup[kVsD]->value());
  // Do has no spinner and is always passed as 0.
  r.Do = 0.0f;
  r.W = static_cast<float>(w.setup[kVsW]->value());
  r.H = static_cast<float>(w.setup[kVsH]->value());
  r.X = static_cast<float>(w.setup[kVsX]->value());
  r.Y = static_cast<float>(w.setup[kVsY]->value());
  r.Z = static_cast<float>(w.setup[kVsZ]->value());
  // The delay and render values come from widgets holding doubles and are truncated to int here.
  s.range = static_cast<float>(w.range->value());
  s.delay = static_cast<int>(w.delay->value());
  s.renderStep = static_cast<int>(w.render->value());
  // A check box counts as on for any non-zero value.
  s.removeReference = w.removeReference->value() != 0;
  s.barycenter = w.barycenter->value() != 0;
  s.smooth = w.smooth->value() != 0;
  return s;
}

// Stacks the ten sliders 33 px apart from y=28 inside a grey group. For example, slider 9 (light)
// sits at y=28+33*9=325, which fits in the 350 px group.
void BuildPlacementBox() {
  VirtualScannerWidgets& w = gVirtualScannerWidgets;
  auto* box = new Fl_Group(10, 10, 180, 350);
  box->box(FL_FLAT_BOX);
  box->color(fl_rgb_color(230, 230, 230));
  for (int i = 0; i < kVirtualSliderCount; ++i) {
    const SliderSpec& s = kSliders[i];
    auto* slider = new Fl_Value_Slider(20, 28 + 33 * i, 160, 18, s.label);
    slider->type(FL_HOR_NICE_SLIDER);
    slider->labelsize(10);
    slider->textsize(10);
    slider->align(FL_ALIGN_TOP_LEFT);
    slider->bounds(s.lo, s.hi);
    slider->step(s.step);
    slider->value(s.start);
    // The row index travels as the callback's user data to SetVirtualSlider.
    slider->callback(SetVirtualSlider, reinterpret_cast<void*>(static_cast<long>(i)));
    w.sliders[i] = slider;
  }
  box->end();
}

// Builds the right-hand column in vertical order. The widgets are created between box and
// box->end(), so FLTK makes them the group's children; the setup spinners sit inside the nested
// frame group.
void BuildSetupBox() {
  VirtualScannerWidgets& w = gVirtualScannerWidgets;
  auto* box = new Fl_Group(200, 10, 190, 350);
  box->box(FL_FLAT_BOX);
  box->color(fl_rgb_color(230, 230, 230));
  w.steps = Choice(205, 18, 180, gVirtualScanStepsItems, RunStep,
                   "Step-1 generates a 4-step pattern set, Step-2 makes the scanning window of its size, Step-3 "
                   "imports the model to scan.");
  auto* frame = new Fl_Group(205, 42, 180, 160, "Setup Parameters (mm)");
  frame->box(FL_ENGRAVED_FRAME);
  frame->labelsize(10);
  frame->align(FL_ALIGN_TOP | FL_ALIGN_INSIDE);
  // Only the residue spinner acts at once through its callback; the other spinners are read at
  // each pass.
  w.residue = Spinner(250, 58, 50, "Residue", 0.1, 0, 1, 0.001,
                      "Residues removal threshold: pixels that break the unwrapping are discarded.");
  w.residue->callback(SetResidueThreshold);
  // The range's lower bound is 0.000001 rather than 0.
  w.range = Spinner(333, 58, 50, "Range", 0.01, 0.000001, 1, 0.001, "Removes the background noise.");
  for (int i = 0; i < kVirtualSetupSpinnerCount; ++i) {
    const SpinnerSpec& s = kSetupSpinners[i];
    w.setup[i] = Spinner(s.x, s.y - 2, 55, s.label, s.value, s.lo, s.hi, s.step, s.tip);
  }
  frame->end();
  w.setupChoice = Choice(205, 206, 180, gVirtualPhaseToCoordItems, SelectVirtualSetup,
                         "Select the optical setup: the camera and the projector move to its places.");
  // gUnwrapAlgorithmItems and its callback are declared outside this file.
  w.unwrapChoice = Choice(205, 230, 180, gUnwrapAlgorithmItems, SelectUnwrapAlgorithmFromMenu,
                          "Select the phase unwrapping algorithm (Quality-G by default).");
  w.phaseDisplay = Choice(205, 254, 180, gVirtualDisplayPhasesItems, DisplayPhases,
                          "Show the wrapped and unwrapped phases or save them.");
  w.cameraChoice = Choice(205, 278, 180, gVirtualCameraItems, SelectVirtualCameraView,
                          "Camera - 1 looks through the virtual camera; 2 to 4 are overview cameras (no scan).");
  // The delay spinner is switched to integer input after creation, because Spinner always makes a
  // float spinner.
  w.delay = Spinner(240, 304, 40, "Delay", 4, 1, 1000, 1, "Display passes per capture step.");
  w.delay->type(FL_INT_INPUT);
  w.scale = new Fl_Button(285, 304, 48, 20, "Scale");
  w.scale->labelsize(10);
  w.scale->callback(ShowVirtualScalingDialog);
  w.scale->tooltip("Scale and rotate the imported model.");
  w.save = new Fl_Button(337, 304, 48, 20, "Save");
  w.save->labelsize(10);
  w.save->callback(RequestVirtualFrameSave);
  w.save->tooltip("Save the nine frames of the next completed scan cycle in CapturedImages.");
  box->end();
}

// Created after the two group boxes are ended, so these widgets belong directly to the window.
void BuildBottomRow() {
  VirtualScannerWidgets& w = gVirtualScannerWidgets;
  w.render = new Fl_Value_Slider(10, 378, 100, 18, "Render");
  w.render->type(FL_HOR_SLIDER);
  w.render->labelsize(10);
  w.render->align(FL_ALIGN_TOP_LEFT);
  w.render->bounds(1, 50);
  w.render->step(1);
  // Render step default 2, bounded to whole pixels 1 to 50.
  w.render->value(2);
  w.render->tooltip("Pixel step of the conversion.");
  w.exportChoice = Choice(10, 412, 100, gVirtualScanExportItems, ExportFromChoice, "Export the scanned mesh.");
  w.startStop = Check(115, 366, "Start/Stop", false, ToggleVirtualScanning, "Start or stop the scan cycles.");
  // These three boxes have no callbacks; ReadVirtualScanSetup samples them each pass.
  w.removeReference = Check(115, 380, "On-Off RP", true, nullptr, "Remove the points of the reference plane.");
  w.barycenter = Check(115, 394, "Barycenter", true, nullptr, "Centre the scan on its centroid.");
  w.smooth = Check(115, 408, "Flat/Smooth", false, nullptr, "Draw the model smooth (checked) or flat.");
  w.meshFilter = Check(115, 422, "Mesh Filter", false, ToggleMeshFilter, "Filter the live mesh.");
  w.triangulationOn = new Fl_Button(197, 366, 72, 30, "ON\nTriangulation");
  w.triangulationOn->labelsize(10);
  // A captureless lambda converts to Fl_Callback. The frame size is read from the scanner state at
  // click time, not when the button is built.
  w.triangulationOn->callback([](Fl_Widget*, void*) {
    StartVirtualScanTriangulation(gVirtualScanner.frameWidth, gVirtualScanner.frameHeight);
  });
  w.triangulationOn->tooltip("Turn the scanned point cloud into a live mesh.");
  w.scanningOff = new Fl_Button(197, 402, 72, 30, "OFF\nScanning");
  w.scanningOff->labelsize(10);
  w.scanningOff->callback(StopScanningCallback);
  w.scanningOff->tooltip("Keep the live mesh as the model and stop.");
  w.original = new Fl_Multiline_Output(275, 378, 55, 54, "Original");
  w.original->labelsize(10);
  w.original->textsize(9);
  w.original->align(FL_ALIGN_TOP);
  w.scanned = new Fl_Multiline_Output(335, 378, 55, 54, "Scanned");
  w.scanned->labelsize(10);
  w.scanned->textsize(9);
  w.scanned->align(FL_ALIGN_TOP);
}

void SetSlider(VirtualSlider which, double value) {
  if (gVirtualScannerWidgets.sliders[which]) gVirtualScannerWidgets.sliders[which]->value(value);
}

}  // namespace

// ---- the window -------------------------------------------------------------------------

void ShowVirtualScanner(Fl_Widget*, void*) {
  // A second call while the window is open does nothing.
  if (gVirtualScannerWindow) return;
  // The window is placed 10 px right and 60 px below the main window, or at (10, 60) without one.
  const int x = gMainWindow ? gMainWindow->x() + 10 : 10, y = gMainWindow ? gMainWindow->y() + 60 : 60;
  // Clears pointers left from an earlier window before new widgets are stored.
  gVirtualScannerWidgets = VirtualScannerWidgets();
  // A new window starts from the slider values.
  ResetVirtualScannerPlacement();
  auto* window = new Fl_Double_Window(x, y, 400, 440, "Real-time Virtual 3D Scanner");
  window->color(fl_rgb_color(240, 240, 240));
  window->callback(CloseVirtualScanner);
  BuildPlacementBox();
  BuildSetupBox();
  BuildBottomRow();
  window->end();
  // The hooks below give the core access to this window's widgets; CloseVirtualScanner sets each
  // back to nullptr.
  gVirtualScannerWindow = window;
  gVirtualSetupReader = ReadVirtualScanSetup;
  gVirtualOriginalSink = ShowOriginalText;
  gScanDimensionsSink = ShowScannedText;
  // Camera 1 is what the choice's title stands for.
  gVirtualCameraChoiceReset = [] {
    if (gVirtualScannerWidgets.cameraChoice) gVirtualScannerWidgets.cameraChoice->value(0);
  };
  // Non-modal, so the main and rendering windows stay usable while the scanner runs.
  window->set_non_modal();
  window->show();
}

// The order matters. Placement and slider values are reset while the widgets still exist. The view
// and windows go next, then the hooks are detached. Then comes the final conversion, and the
// running flag is cleared before ConvertScanToModel. Any std::exception is printed and the
// remaining steps are skipped.
void CloseVirtualScanner(Fl_Widget*, void*) {
  try {
    ResetVirtualScannerPlacement();
    // The sliders are reset before gVirtualScannerWidgets is cleared below; afterwards SetSlider
    // would find null pointers.
    for (int i = 0; i < kVirtualSliderCount; ++i) SetSlider(static_cast<VirtualSlider>(i), kSliders[i].start);
    DestroyVirtualScannerView();
    if (gVirtualScalingWindow) {
      gVirtualScalingWindow->hide();
      // Fl::delete_widget defers deletion until FLTK reaches a safe point, so this is allowed from
      // inside a callback.
      Fl::delete_widget(gVirtualScalingWindow);
      gVirtualScalingWindow = nullptr;
    }
    if (gVirtualScannerWindow) {
      gVirtualScannerWindow->hide();
      Fl::delete_widget(gVirtualScannerWindow);
    }
    gVirtualScannerWindow = nullptr;
    gVirtualScannerWidgets = VirtualScannerWidgets();
    gVirtualSetupReader = nullptr;
    gVirtualOriginalSink = nullptr;
    gScanDimensionsSink = nullptr;
    gVirtualCameraChoiceReset = nullptr;
    // One last pass, so that the points and the marker map the mesh is made from agree.
    ConvertVirtualScan();
    gScanState.virtualScannerRunning = 0;
    ConvertScanToModel();
    FreeVirtualScanModel();
    // Phase maps and capture frames are kept while gScanState.patternSwitching is set.
    if (!gScanState.patternSwitching) {
      ReleaseScanPhaseMaps();
      for (cv::Mat& frame : gVirtualScanner.captureFrames) frame.release();
    }
    for (cv::Mat& image : gVirtualScanner.patternImages) image.release();
  } catch (const std::exception& e) {
    std::cout << e.what() << std::endl;
  }
}

// Step 2 requires step 1: it returns unless the patterns are flagged as generated and all four are
// non-empty. The flag is cleared before the allocations, so after any later failure step 1 must
// run again.
void CreateVirtualScanWindow() {
  if (!gPatternsGenerated) return;
  for (int k = 0; k < 4; ++k)
    if (gFringePatterns[k].empty()) return;
  // The scan's empty cloud replaces the model.
  if (!ChangedModelMayBeDropped("Create Scanning Window")) return;
  gPatternsGenerated = 0;
  VirtualScannerWidgets& w = gVirtualScannerWidgets;
  try {
    // The 8-bit patterns outlive the slots: the view makes its textures from them.
    for (int k = 0; k < 4; ++k) gVirtualScanner.patternImages[k] = FringePatternTo8Bit(gFringePatterns[k]);
    // If the buffers cannot be prepared, the view is not created.
    if (!PrepareVirtualScanBuffers(gFringeWidth, gFringeHeight)) return;
    // The setup spinners take the pattern's pitch and plane size only if the scanner window is
    // open.
    if (w.setup[kVsP]) {
      w.setup[kVsP]->value(gFringePitch);
      w.setup[kVsW]->value(VirtualPlaneWidth(gFringeWidth, gFringeHeight));
      w.setup[kVsH]->value(kVirtualPlaneHeight);
      w.delay->value(4);
    }
    CreateVirtualScannerView();
  } catch (const std::exception& e) {
    // An allocation failure is reported and any progress bar is ended instead of propagating.
    ReportAllocFailure11(0, e.what());
    EndProgressBar();
  }
}

void ImportVirtualScanModel() {
  FileDialogRequest request;
  request.kind = FileDialogKind::Open;
  request.title = "Open 3D Mesh File";
  request.fltkFilter = CaseInsensitiveFltkFilter(
      "All Supported Formats \t*.{ply,obj}\nStanford Polygon Format (*.ply)\t*.ply\nWavefront (*.obj)\t*.obj");
  const FileDialogResult result = RunFileDialog(request);
  // Cancelling or choosing nothing leaves the model unchanged; only the first chosen path is
  // imported.
  if (!result.chosen || result.paths.empty()) return;
  ImportVirtualScanModelFile(result.paths.front());
}

// ---- the setup, the view and the buttons ---------------------------------------------------

void SelectVirtualSetup(Fl_Widget* choice, void*) {
  // The picked entry is found directly with mvalue(), not through PickedNumber, because its label
  // is what SelectVirtualSetupByLabel needs.
  auto* c = dynamic_cast<Fl_Choice*>(choice);
  const Fl_Menu_Item* item = c ? c->mvalue() : nullptr;
  // If the label is not accepted, the sliders keep their positions.
  if (!item || !SelectVirtualSetupByLabel(item->label())) return;
  const VirtualScannerState& s = gVirtualScanner;
  // The sliders are moved to the setup's new positions. value() does not fire their callbacks, so
  // the state is not written back.
  SetSlider(kCameraX, s.cameraPosition.x);
  SetSlider(kCameraY, s.cameraPosition.y);
  SetSlider(kCameraZ, s.cameraPosition.z);
  SetSlider(kProjectorX, s.projectorPosition.x);
  SetSlider(kProjectorY, s.projectorPosition.y);
  SetSlider(kProjectorZ, s.projectorPosition.z);
}

void SelectVirtualCameraView(Fl_Widget* choice, void*) {
  // The title gives 0 and is ignored, leaving the current view; gVirtualCameraChoiceReset puts the
  // choice back on the title.
  const long n = PickedNumber(choice);
  if (n >= 1 && n <= 4) gVirtualScanner.cameraView = static_cast<int>(n);
}

void ToggleVirtualScanning(Fl_Widget* check, void*) {
  auto* button = static_cast<Fl_Check_Button*>(check);
  // Without a view there is nothing to scan, so the box is forced off and scanning is cleared.
  if (!VirtualScannerViewExists()) {
    button->value(0);
    gVirtualScanner.scanning = 0;
    return;
  }
  gVirtualScanner.scanning = button->value() ? 1 : 0;
}

// Only raises a flag; the frames are written when the next scan cycle completes, as the Save
// button's tooltip states.
void RequestVirtualFrameSave(Fl_Widget*, void*) { gVirtualScanner.saveFramesRequested = 1; }

void SaveVirtualPhases() {
  // Saving needs both the object and the reference phase maps; otherwise nothing happens.
  if (gObjectMaps.phase.empty() || gReferenceMaps.phase.empty()) return;
  SaveAllPhaseImages();
}

// ---- the scaling window -------------------------------------------------------------------

namespace {
// Spinners of the current scaling window. ApplyVirtualModelScaling uses them only while
// gVirtualScalingWindow is set.
struct ScalingWidgets {
  Fl_Spinner* factor = nullptr;
  Fl_Spinner* rotate[3] = {};
};
ScalingWidgets gScaling;
}  // namespace

void ShowVirtualScalingDialog(Fl_Widget*, void*) {
  // A new window every time; the previous one (if open) goes.
  if (gVirtualScalingWindow) {
    gVirtualScalingWindow->hide();
    Fl::delete_widget(gVirtualScalingWindow);
  }
  // The window is offset 40 px from the scanner window, or placed at (50, 50) when that window is
  // closed.
  const int x = gVirtualScannerWindow ? gVirtualScannerWindow->x() + 40 : 50;
  const int y = gVirtualScannerWindow ? gVirtualScannerWindow->y() + 40 : 50;
  auto* window = new Fl_Double_Window(x, y, 230, 360, "Scaling");
  auto* box = new Fl_Group(10, 10, 210, 340, "Scaling Parameters");
  box->box(FL_ENGRAVED_FRAME);
  box->labelsize(11);
  box->align(FL_ALIGN_TOP | FL_ALIGN_INSIDE);
  gScaling.factor = Spinner(60, 60, 110, "Scaling Factor", 1.0, 0.00001, 1000000, 0.1, "Scale factor of the model.");
  gScaling.factor->align(FL_ALIGN_TOP);
  const char* labels[3] = {"Rotate in X", "Rotate in Y", "Rotate in Z"};
  for (int i = 0; i < 3; ++i) {
    // The three rotation spinners are spaced 55 px apart from y=120, each bounded to ±360 degrees.
    gScaling.rotate[i] = Spinner(60, 120 + 55 * i, 110, labels[i], 0, -360, 360, 0.1, "Degrees.");
    gScaling.rotate[i]->align(FL_ALIGN_TOP);
  }
  auto* apply = new Fl_Button(75, 300, 80, 28, "Apply");
  apply->callback(ApplyVirtualModelScaling);
  box->end();
  window->end();
  // Deletion is deferred, so w is still a valid pointer for the comparison. The global is cleared
  // only if it still refers to this window.
  window->callback([](Fl_Widget* w, void*) {
    w->hide();
    Fl::delete_widget(w);
    if (w == gVirtualScalingWindow) gVirtualScalingWindow = nullptr;
  });
  gVirtualScalingWindow = window;
  window->set_non_modal();
  window->show();
}

// Does nothing without an open scaling window. It passes the factor and the X, Y and Z rotations,
// in that order, as floats.
void ApplyVirtualModelScaling(Fl_Widget*, void*) {
  if (!gVirtualScalingWindow || !gScaling.factor) return;
  ApplyVirtualModelScalingValues(static_cast<float>(gScaling.factor->value()),
                                 static_cast<float>(gScaling.rotate[0]->value()),
                                 static_cast<float>(gScaling.rotate[1]->value()),
                                 static_cast<float>(gScaling.rotate[2]->value()));
}
