// The "Real-time Virtual 3D Scanner" window: its sliders and setup controls, the scanner
// view (a second GL context inside the window that renders each capture off screen), the
// model import, the scaling window and closing. The cycle and conversion logic is in
// VirtualScanner.h. GUI thread.
#pragma once

class Fl_Box;
class Fl_Button;
class Fl_Check_Button;
class Fl_Choice;
class Fl_Double_Window;
class Fl_Multiline_Output;
class Fl_Spinner;
class Fl_Value_Slider;
class Fl_Widget;
struct Fl_Menu_Item;

// The setup spinners in this order.
enum VirtualSetupSpinner { kVsP, kVsL, kVsD, kVsF, kVsW, kVsH, kVsX, kVsY, kVsZ, kVirtualSetupSpinnerCount };
// The ten placement sliders in this order.
enum VirtualSlider {
  kCameraX, kCameraY, kCameraZ, kProjectorX, kProjectorY, kProjectorZ, kModelX, kModelY, kModelZ, kLight,
  kVirtualSliderCount
};

struct VirtualScannerWidgets {
  Fl_Value_Slider* sliders[kVirtualSliderCount] = {};
  Fl_Choice* steps = nullptr;
  Fl_Spinner* residue = nullptr;
  Fl_Spinner* range = nullptr;
  Fl_Spinner* setup[kVirtualSetupSpinnerCount] = {};
  Fl_Choice* setupChoice = nullptr;
  Fl_Choice* unwrapChoice = nullptr;
  Fl_Choice* phaseDisplay = nullptr;
  Fl_Choice* cameraChoice = nullptr;
  Fl_Spinner* delay = nullptr;
  Fl_Button* scale = nullptr;
  Fl_Button* save = nullptr;
  Fl_Multiline_Output* original = nullptr;
  Fl_Multiline_Output* scanned = nullptr;
  Fl_Value_Slider* render = nullptr;
  Fl_Button* triangulationOn = nullptr;
  Fl_Button* scanningOff = nullptr;
  Fl_Check_Button* startStop = nullptr;
  Fl_Check_Button* removeReference = nullptr;
  Fl_Check_Button* barycenter = nullptr;
  Fl_Check_Button* smooth = nullptr;
  Fl_Check_Button* meshFilter = nullptr;
  Fl_Choice* exportChoice = nullptr;
  Fl_Box* viewFrame = nullptr;
};
extern VirtualScannerWidgets gVirtualScannerWidgets;
extern Fl_Double_Window* gVirtualScannerWindow;
// The scanner view's GLUT id (0 while there is none).
extern int gScannerGlutWindowId;

extern Fl_Menu_Item gVirtualScanStepsItems[];
extern Fl_Menu_Item gVirtualPhaseToCoordItems[];
extern Fl_Menu_Item gVirtualDisplayPhasesItems[];
extern Fl_Menu_Item gVirtualCameraItems[];
extern Fl_Menu_Item gVirtualScanExportItems[];

// 3D Scanning > "Real-Time Virtual 3D Scanner": builds the window unless it is open.
void ShowVirtualScanner(Fl_Widget* = nullptr, void* = nullptr);
void CloseVirtualScanner(Fl_Widget* = nullptr, void* = nullptr);
// " Step-2": the scan buffers at the generated patterns' size, then the view.
void CreateVirtualScanWindow();
// " Step-3": asks for a PLY or OBJ file and imports it.
void ImportVirtualScanModel();
void ShowVirtualScalingDialog(Fl_Widget* = nullptr, void* = nullptr);
void ApplyVirtualModelScaling(Fl_Widget* = nullptr, void* = nullptr);
void SelectVirtualSetup(Fl_Widget* choice, void*);
void SelectVirtualCameraView(Fl_Widget* choice, void*);
void ToggleVirtualScanning(Fl_Widget* check, void*);
void RequestVirtualFrameSave(Fl_Widget* = nullptr, void* = nullptr);
// " Save Phases": "Save All" when both the object and the reference phase exist.
void SaveVirtualPhases();
// The open "Scaling" window (the last one built), or null.
extern Fl_Double_Window* gVirtualScalingWindow;

// ---- the scanner view (VirtualScannerViewGui.cpp) ------------------------------------------

// Makes the GLUT view of the frame size inside the window (a previous one is destroyed).
void CreateVirtualScannerView();
// Deletes the view, its framebuffer and its textures.
void DestroyVirtualScannerView();
void InitVirtualScannerGL();
// The plane spans +-h x frameWidth / frameHeight in X and +-h in Y at Z = 0.
void DrawReferencePlane(float h, float r, float g, float b);
// smooth: one indexed draw with vertex normals; flat: face normals.
void DrawVirtualScanModel(bool smooth);
// The view's display callback: one pass of the cycle.
void DisplayVirtualScanner();
// The view exists and wants a pass: "Start/Stop" is on, or what it draws from changed.
bool VirtualScannerPassDue();
void PostVirtualScannerRedisplay();
// Passes drawn by the view since it was made (tests wait on it).
extern long gVirtualScannerPasses;
// Scan cycles ended (wrapped and unwrapped) since the program started.
extern long gVirtualScanCycles;
