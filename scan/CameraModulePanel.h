// The "Live Camera Module" panel that docks at the right edge of the main window: the
// camera, the ROI, processing, displays, recording and the pattern switching controls.
// GUI thread.
#pragma once

class Fl_Button;
class Fl_Choice;
class Fl_Light_Button;
class Fl_Spinner;
class Fl_Widget;
class FL_SliderInput;
struct Fl_Menu_Item;

struct CameraPanelWidgets {
  Fl_Spinner* camArgument = nullptr;
  Fl_Choice* resolution = nullptr;
  Fl_Choice* roi = nullptr;
  Fl_Spinner* roiX = nullptr;
  Fl_Spinner* roiY = nullptr;
  Fl_Spinner* filterStrength = nullptr;
  Fl_Choice* filters = nullptr;
  Fl_Choice* flip = nullptr;
  Fl_Choice* colorMode = nullptr;
  Fl_Light_Button* recordVideo = nullptr;
  Fl_Light_Button* recordOn = nullptr;
  Fl_Spinner* fps = nullptr;
  Fl_Light_Button* inV = nullptr;
  Fl_Light_Button* outV = nullptr;
  Fl_Light_Button* lines = nullptr;
  Fl_Light_Button* fpsShown = nullptr;
  FL_SliderInput* brightness = nullptr;
  FL_SliderInput* contrast = nullptr;
  Fl_Button* startCam = nullptr;
  Fl_Button* stopCam = nullptr;
  Fl_Button* saveImage = nullptr;
  Fl_Button* camSettings = nullptr;
  Fl_Button* clearScreen = nullptr;
  Fl_Button* start3D = nullptr;
  Fl_Light_Button* enableSwitching = nullptr;
  Fl_Choice* phaseStepChoice = nullptr;
  Fl_Spinner* delay = nullptr;
  Fl_Button* savePhaseImages = nullptr;
  Fl_Button* destroyPatterns = nullptr;
};
// Null members until BuildCameraModulePanel has run.
extern CameraPanelWidgets gCameraPanel;

extern Fl_Menu_Item gCameraResolutionItems[];
extern Fl_Menu_Item gDesiredRoiItems[];
extern Fl_Menu_Item gCameraFilterItems[];
extern Fl_Menu_Item gFlipDirectionItems[];
extern Fl_Menu_Item gCameraColorModeItems[];
extern Fl_Menu_Item gPhaseShiftMethodItems[];

// Fills gLiveCameraWindow once (nothing when it does not exist or is filled).
void BuildCameraModulePanel();
void ShowCameraModule();
void HideCameraModule();

void OnCameraResolutionItem(Fl_Widget*, void* sizeData);
void OnCustomCameraResolution(Fl_Widget*, void*);
void OnDesiredRoiItem(Fl_Widget*, void* sizeData);
void OnCustomRoi(Fl_Widget*, void*);
void OnRecordVideoToggle(Fl_Widget* button, void*);
