// The "Structured Light 3D Scanning Module" window: offline scans without and with
// reference images, real-time scanning, and the row of rendering, triangulation and
// export controls. GUI thread.
#pragma once

class Fl_Button;
class Fl_Check_Button;
class Fl_Choice;
class Fl_Double_Window;
class Fl_Light_Button;
class Fl_Multiline_Output;
class Fl_Round_Button;
class Fl_Spinner;
class Fl_Value_Input;
class Fl_Value_Slider;
class Fl_Widget;
class FL_SliderInputFloat;
struct Fl_Menu_Item;

struct ScanModuleWidgets {
  // "Offline - Without Ref. Images" (group W)
  Fl_Value_Input* gaussianN = nullptr;
  Fl_Spinner* residue = nullptr;
  Fl_Spinner* range = nullptr;
  Fl_Button* offlineSteps[4] = {};
  Fl_Round_Button* unwrapButtons[4] = {};
  Fl_Choice* phaseDisplay = nullptr;
  Fl_Spinner* width = nullptr;
  Fl_Spinner* height = nullptr;
  Fl_Button* startWithoutReference = nullptr;
  FL_SliderInputFloat* skew = nullptr;
  FL_SliderInputFloat* scale = nullptr;
  Fl_Spinner* xRot = nullptr;
  Fl_Spinner* yRot = nullptr;
  Fl_Spinner* zRot = nullptr;
  // "Offline - With Ref. Images" (group R)
  Fl_Choice* referenceScanMethod = nullptr;
  Fl_Choice* unwrapChoice = nullptr;
  Fl_Spinner* residueRef = nullptr;
  Fl_Spinner* rangeRef = nullptr;
  Fl_Spinner* setup[10] = {};  // "P: ", "L: ", "D: ", "Do: ", "f: ", "W: ", "H: ", "X: ", "Y: ", "Z: "
  Fl_Choice* setupChoice = nullptr;
  Fl_Button* startWithReference = nullptr;
  Fl_Choice* phaseDisplayRef = nullptr;
  // bottom row
  Fl_Value_Slider* render = nullptr;
  Fl_Check_Button* stopStart = nullptr;
  Fl_Check_Button* barycenter = nullptr;
  Fl_Check_Button* removeReference = nullptr;
  Fl_Check_Button* meshFilter = nullptr;
  Fl_Button* triangulationOn = nullptr;
  Fl_Button* scanningOff = nullptr;
  Fl_Multiline_Output* scanned = nullptr;
  Fl_Choice* exportChoice = nullptr;
  // "Real-time Scanning"
  Fl_Light_Button* enableRts = nullptr;
  Fl_Light_Button* withoutReference = nullptr;
  Fl_Light_Button* withReference = nullptr;
  Fl_Choice* referenceMethod = nullptr;
  Fl_Button* genPatterns = nullptr;
  Fl_Light_Button* liveScan = nullptr;
  Fl_Widget* multiPatch[7] = {};  // "360 Scanning": Multi-Patches .. Rmv Last Patch
};
// The open window's widgets (all null while none is open).
extern ScanModuleWidgets gScanModule;
extern Fl_Double_Window* gScanModuleWindow;

extern Fl_Menu_Item gPhaseToCoordItems[];
extern Fl_Menu_Item gUnwrapAlgorithmItems[];
extern Fl_Menu_Item gPhaseShiftAlgorithmItems[];
extern Fl_Menu_Item gPhaseShiftAlgorithmCbItems[];
extern Fl_Menu_Item gDisplayPhasesShortItems[];
extern Fl_Menu_Item gDisplayPhasesItems[];
extern Fl_Menu_Item gScanExportItems[];

void ShowScanningModule(Fl_Widget* = nullptr, void* = nullptr);
void CloseScanningModule(Fl_Widget* = nullptr, void* = nullptr);
void SelectSetupType(Fl_Widget* choice, void*);
void SelectUnwrapAlgorithmFromMenu(Fl_Widget* choice, void*);
void SelectUnwrapAlgorithmFromButton(Fl_Widget* button, void*);
void SetResidueThreshold(Fl_Widget* spinner, void*);
void ToggleScanRendering(Fl_Widget* check, void*);
void ToggleMeshFilter(Fl_Widget* check, void*);
void ToggleLiveScan(Fl_Widget* button, void*);
void ToggleRealTimeScanning(Fl_Widget* button, void*);
void ToggleRealTimeWithoutReference(Fl_Widget* button, void*);
void ToggleRealTimeWithReference(Fl_Widget* button, void*);
void SelectReferencePhaseMethod(Fl_Widget* choice, void*);
void StartRenderingWithoutReference(Fl_Widget* = nullptr, void* = nullptr);
void StartRenderingWithReference(Fl_Widget* = nullptr, void* = nullptr);
void StopScanningCallback(Fl_Widget*, void*);
// The window's values for a conversion (the start values while no window is open).
struct ScanSetup ReadScanSetupFromWindow();
