// The "Live Camera Module" panel: built once into gLiveCameraWindow, docked beside the
// view. Its widgets only show values; every change is copied into gCaptureState at once,
// since the capture thread never reads a widget.
#include "scan/CameraModulePanel.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Slider.H>
#include <FL/Fl_Spinner.H>

#include "app/MainMenu.h"
#include "app/MainWindow.h"
#include "app/OpenGLRenderingWindow.h"
#include "app/widgets/SliderWidgets.h"
#include "scan/CameraCommands.h"
#include "scan/CaptureState.h"
#include "scan/PatternWindow.h"
#include "scan/ScanModule.h"

// The pointers stay null until BuildCameraModulePanel runs. A non-null startCam is the test used
// here for "panel built", by the build, close and reset functions.
CameraPanelWidgets gCameraPanel;

namespace {

// Item user data: width << 16 | height of the item's label.
void* SizeData(int w, int h) { return reinterpret_cast<void*>(static_cast<intptr_t>(w) << 16 | h); }
// Reverses SizeData. For 2046x2046 the packed value is 2046 * 65536 + 2046 = 134088702, which
// gives v >> 16 = 2046 and v & 0xffff = 2046. A height must stay below 65536 to come back intact.
void SizeFromData(void* data, int* w, int* h) {
  const intptr_t v = reinterpret_cast<intptr_t>(data);
  *w = static_cast<int>(v >> 16);
  *h = static_cast<int>(v & 0xffff);
}

}  // namespace

// Fills Fl_Menu_Item fields in order: text, no shortcut, callback, packed size as user data, then
// zero flags and default label type, font, size and colour.
#define SIZE_ITEM(label, w, h, cb) {label, 0, cb, SizeData(w, h), 0, 0, 0, 0, 0}

// "Auto" packs 0 and 0, so choosing it sets the requested width and height to 0. "Custom" has no
// packed data and uses its own dialog callback instead. The final {} ends the menu.
Fl_Menu_Item gCameraResolutionItems[] = {
    SIZE_ITEM("Auto           ", 0, 0, OnCameraResolutionItem),
    SIZE_ITEM("320x240", 320, 240, OnCameraResolutionItem),
    SIZE_ITEM("352x288", 352, 288, OnCameraResolutionItem),
    SIZE_ITEM("640x360", 640, 360, OnCameraResolutionItem),
    SIZE_ITEM("640x480", 640, 480, OnCameraResolutionItem),
    SIZE_ITEM("800x600", 800, 600, OnCameraResolutionItem),
    SIZE_ITEM("832x608", 832, 608, OnCameraResolutionItem),
    SIZE_ITEM("1024x768", 1024, 768, OnCameraResolutionItem),
    SIZE_ITEM("1152x864", 1152, 864, OnCameraResolutionItem),
    SIZE_ITEM("1280x720", 1280, 720, OnCameraResolutionItem),
    SIZE_ITEM("1280x800", 1280, 800, OnCameraResolutionItem),
    SIZE_ITEM("1280x1024", 1280, 1024, OnCameraResolutionItem),
    SIZE_ITEM("1400x900", 1400, 900, OnCameraResolutionItem),
    SIZE_ITEM("1600x900", 1600, 900, OnCameraResolutionItem),
    SIZE_ITEM("1680x1050", 1680, 1050, OnCameraResolutionItem),
    SIZE_ITEM("1920x1080", 1920, 1080, OnCameraResolutionItem),
    {"2046x2046", 0, OnCameraResolutionItem, SizeData(2046, 2046), FL_MENU_DIVIDER, 0, 0, 0, 0},
    {"Custom", 0, OnCustomCameraResolution, nullptr, 0, 0, 0, 0, 0},
    {}};

// The first item, 400x400, is the one Choice selects at start, matching the 400x400 that
// BuildCameraModulePanel writes into gCaptureState.
Fl_Menu_Item gDesiredRoiItems[] = {
    SIZE_ITEM("400x400", 400, 400, OnDesiredRoiItem),
    SIZE_ITEM("256x256", 256, 256, OnDesiredRoiItem),
    SIZE_ITEM("320x240", 320, 240, OnDesiredRoiItem),
    SIZE_ITEM("352x288", 352, 288, OnDesiredRoiItem),
    SIZE_ITEM("300x300", 300, 300, OnDesiredRoiItem),
    SIZE_ITEM("440x440", 440, 440, OnDesiredRoiItem),
    SIZE_ITEM("512x512", 512, 512, OnDesiredRoiItem),
    SIZE_ITEM("640x360", 640, 360, OnDesiredRoiItem),
    SIZE_ITEM("640x480", 640, 480, OnDesiredRoiItem),
    SIZE_ITEM("800x600", 800, 600, OnDesiredRoiItem),
    SIZE_ITEM("832x608", 832, 608, OnDesiredRoiItem),
    SIZE_ITEM("1024x768", 1024, 768, OnDesiredRoiItem),
    SIZE_ITEM("1152x864", 1152, 864, OnDesiredRoiItem),
    SIZE_ITEM("1280x720", 1280, 720, OnDesiredRoiItem),
    SIZE_ITEM("1280x800", 1280, 800, OnDesiredRoiItem),
    SIZE_ITEM("1280x1024", 1280, 1024, OnDesiredRoiItem),
    SIZE_ITEM("1400x900", 1400, 900, OnDesiredRoiItem),
    SIZE_ITEM("1600x900", 1600, 900, OnDesiredRoiItem),
    SIZE_ITEM("1680x1050", 1680, 1050, OnDesiredRoiItem),
    SIZE_ITEM("1920x1080", 1920, 1080, OnDesiredRoiItem),
    {"2046x2046", 0, OnDesiredRoiItem, SizeData(2046, 2046), FL_MENU_DIVIDER, 0, 0, 0, 0},
    {"Custom", 0, OnCustomRoi, nullptr, 0, 0, 0, 0, 0},
    {}};

#undef SIZE_ITEM

// The texts equal kCameraFilterLabels one for one and in the same order, so any label from this
// menu is one SelectFilterByLabel accepts.
Fl_Menu_Item gCameraFilterItems[] = {
    {"NONE"}, {"BILATERAL"}, {"GAUSSIAN"}, {"MEDIAN"}, {"BLUR"}, {"EQUALIZE"}, {"NEGATIVE IMAGE"},
    {"LIGHT SHARPNESS"}, {"HARD SHARPNESS"}, {"LIGHT EMBOSS"}, {"HARD EMBOSS"}, {"BOUNDRY EXTRACTION"},
    {"ADAPTIVE THRESHOLD"}, {}};
// These texts are exactly the three SelectFlipByLabel compares against.
Fl_Menu_Item gFlipDirectionItems[] = {{"None"}, {"Vertical"}, {"Horizontal"}, {}};
// These texts are exactly the five SelectColorModeByLabel compares against.
Fl_Menu_Item gCameraColorModeItems[] = {{"RGB"}, {"GRAY"}, {"RED only"}, {"GREEN only"}, {"BLUE only"}, {}};
// The first entry is a heading with no callback. Only the four step entries import patterns, each
// through its own ImportPatterns function.
Fl_Menu_Item gPhaseShiftMethodItems[] = {{"Phase-shifting Methods"},
                                         {"  3-Step", 0, ImportPatterns3, nullptr, 0, 0, 0, 0, 0},
                                         {"  4-Step", 0, ImportPatterns4, nullptr, 0, 0, 0, 0, 0},
                                         {"  5-Step", 0, ImportPatterns5, nullptr, 0, 0, 0, 0, 0},
                                         {"  7-Step", 0, ImportPatterns7, nullptr, 0, 0, 0, 0, 0},
                                         {}};

namespace {

// Pictures and videos go under the data folder, not an install folder.
constexpr const char* kRecordOnTip =
    "Press to start video recording. Both color and gray videos mode can be recorded. The videos will be saved in "
    "the data folder, which is Documents/ORVANE SCANNER/CapturedVideos/";
constexpr const char* kSaveImageTip =
    "Press this button to capture the current frame. Captured frame or image will be saved in the data folder, "
    "which is Documents/ORVANE SCANNER/CapturedImages/";
constexpr const char* kSavePhaseImagesTip =
    "In order to save real-time phase shifting images, just press this button and all images will be saved in the "
    "data folder, which is Documents/ORVANE SCANNER/CapturedImages/";
constexpr const char* kEnableSwitchingTip =
    "Press this button to enable the real-time 3D scanning module.\n\nSteps for 3D scanning:\n1. Create 4 "
    "sinusoidal fringe patterns and save to the disk from Menu->3D Scanning->Generate Sinusoidal Patterns\n2. "
    "Select 4-step phase-shifting method from the below drop-down menu and open the saved sinusoidal fringe "
    "patterns.\n3. Start the camera by pressing 'Start Cam' button.\n4. Start point cloud rendering by pressing "
    "'Start Point Cloud Rendering' button from the Structured Light 3D Scanning Module.";

// Fl_Group's constructor makes the new group current, so every widget created after it lands
// inside until the caller runs Fl_Group::current()->end(). All frames share x = 10 and width 215.
Fl_Group* FramedGroup(int y, int h, const char* label = nullptr) {
  auto* g = new Fl_Group(10, y, 215, h, label);
  g->box(FL_THIN_DOWN_FRAME);
  if (label) {
    g->labelsize(11);
    g->align(FL_ALIGN_TOP | FL_ALIGN_INSIDE);
  }
  return g;
}

Fl_Spinner* Spinner(int x, int y, int w, const char* label, double lo, double hi, double step, double value,
                    const char* tip) {
  auto* s = new Fl_Spinner(x, y, w, 25, label);
  s->labelsize(10);
  s->textsize(10);
  s->align(FL_ALIGN_TOP);
  // "%.0f" shows whole numbers only, matching the integer steps used for these spinners.
  s->format("%.0f");
  s->range(lo, hi);
  s->step(step);
  s->value(value);
  s->tooltip(tip);
  return s;
}

Fl_Choice* Choice(int x, int y, const char* label, Fl_Menu_Item* items, const char* tip) {
  auto* c = new Fl_Choice(x, y, 100, 25, label);
  c->labelsize(10);
  c->textsize(10);
  c->align(FL_ALIGN_TOP);
  c->menu(items);
  // Each choice starts on its first menu item.
  c->value(0);
  c->tooltip(tip);
  return c;
}

Fl_Light_Button* LightButton(int x, int y, int w, const char* label, bool on, const char* tip) {
  auto* b = new Fl_Light_Button(x, y, w, 25, label);
  // No callback is set here; callers attach one where the toggle must reach gCaptureState.
  b->labelsize(10);
  b->value(on ? 1 : 0);
  b->tooltip(tip);
  return b;
}

Fl_Button* Button(int x, int y, int w, int h, const char* label, Fl_Callback* cb, const char* tip) {
  auto* b = new Fl_Button(x, y, w, h, label);
  b->labelsize(10);
  b->callback(cb);
  b->tooltip(tip);
  return b;
}

// ---- copies into the capture state ----

void OnCamArgument(Fl_Widget* w, void*) {
  // The spinner's double value is truncated to int. Its step of 1 keeps it whole unless typed
  // otherwise.
  gCaptureState.panel.camArgument = static_cast<int>(static_cast<Fl_Spinner*>(w)->value());
}
void OnRoiX(Fl_Widget* w, void*) { gCaptureState.panel.roiX = static_cast<int>(static_cast<Fl_Spinner*>(w)->value()); }
void OnRoiY(Fl_Widget* w, void*) { gCaptureState.panel.roiY = static_cast<int>(static_cast<Fl_Spinner*>(w)->value()); }
void OnFilterStrength(Fl_Widget* w, void*) { gCaptureState.panel.filterStrength = static_cast<Fl_Spinner*>(w)->value(); }
void OnVideoFps(Fl_Widget* w, void*) { gCaptureState.panel.fps = static_cast<Fl_Spinner*>(w)->value(); }
// Fl_Light_Button derives from Fl_Button, so this cast reads its on/off state.
void OnLines(Fl_Widget* w, void*) { gCaptureState.panel.lines = static_cast<Fl_Button*>(w)->value() != 0; }
void OnRecordOn(Fl_Widget* w, void*) { gCaptureState.panel.recordOn = static_cast<Fl_Button*>(w)->value() != 0; }

// Both values are copied on any change of either control. Each pointer is checked, so a control
// not yet built is skipped.
void StoreSliderInputs() {
  if (gCameraPanel.brightness) gCaptureState.panel.brightness = gCameraPanel.brightness->slider->value();
  if (gCameraPanel.contrast) gCaptureState.panel.contrast = gCameraPanel.contrast->slider->value();
}
void OnSliderInputSlider(Fl_Widget* w, void* group) {
  // The widget's own handler runs first, so the value copied afterwards is the one it has settled.
  FL_SliderInput::SliderCallback(w, group);
  StoreSliderInputs();
}
// Same order for typed text: the input handler runs before the copy.
void OnSliderInputText(Fl_Widget* w, void* group) {
  FL_SliderInput::InputCallback(w, group);
  StoreSliderInputs();
}

// The FL_SliderInput itself is passed as user data to both callbacks, which the FL_SliderInput
// handlers receive as their group.
FL_SliderInput* SliderInput(int x, const char* label, double lo, double hi, const char* tip) {
  auto* s = new FL_SliderInput(x, label);
  s->labelsize(10);
  s->align(FL_ALIGN_TOP);
  s->slider->bounds(lo, hi);
  s->slider->step(1);
  s->slider->value(0);
  s->input->value("0");
  s->input->textsize(10);
  s->slider->callback(OnSliderInputSlider, s);
  s->input->callback(OnSliderInputText, s);
  s->tooltip(tip);
  s->input->tooltip(tip);
  s->slider->tooltip(tip);
  return s;
}

// Docking: the view narrows by the panel's width and the panel shows at the right edge.
void DockCameraModule(bool docked) {
  gCameraModuleDocked = docked ? 1 : 0;
  // Without a main window only the flag is stored, for the next layout.
  if (!gMainWindow) return;
  const int W = gMainWindow->w(), H = gMainWindow->h();
  // Resizing to the current size and laying out again makes the new docked flag take effect
  // without changing the window's size.
  gMainWindow->ResizeTo(W, H);
  LayoutMainWindow();
  if (gMainMenuBar) gMainMenuBar->redraw();
  gMainWindow->redraw();
}

// "Custom": both fields preset to 2046; text that is not a number gives 0.
bool AskCustomSize(int* w, int* h) {
  char width[256] = "2046", height[256] = "2046";
  // On a cancelled dialog both outputs keep their old values and the caller's state is left alone.
  if (!AskWidthAndHeight(width, height)) return false;
  *w = std::atoi(width);
  *h = std::atoi(height);
  return true;
}

}  // namespace

void BuildCameraModulePanel() {
  // Building is done at most once per window, and never before gLiveCameraWindow exists.
  if (!gLiveCameraWindow || gCameraPanel.startCam) return;
  CameraPanelWidgets& p = gCameraPanel;
  gCaptureState.roiWidth = 400;
  gCaptureState.roiHeight = 400;
  gLiveCameraWindow->begin();
  // Closing the window runs CloseCameraModule, which stops the camera before hiding the panel.
  gLiveCameraWindow->callback([](Fl_Widget*, void*) { CloseCameraModule(); });
  // The scroll holds all groups, so the panel stays reachable when the window is shorter than the
  // last group.
  auto* scroll = new Fl_Scroll(0, 0, 235, 595);

  FramedGroup(10, 95);
  p.camArgument = Spinner(15, 30, 100, "Cam Argument", 0, 100, 1, 0,
                          "Take this as a camera port number. Default/First camera is always available on '0'. "
                          "\n\nIt can be 1,2,3,... based on how many devices attached to the computer.");
  p.camArgument->callback(OnCamArgument);
  p.resolution = Choice(120, 30, "Cam Resolution", gCameraResolutionItems,
                        "Select the default resolution of the camera. Auto means that system will detect camera "
                        "resolution automatically.");
  p.roi = Choice(15, 75, "Desired ROI", gDesiredRoiItems, "Select the desired Region of Interest (ROI).");
  p.roiX = Spinner(120, 75, 48, "ROI - X", 0, 1920, 1, 0,
                   "Enter the 'X' coordinate of the required Region of Interest. X starts from the top left corner "
                   "of the screen.");
  p.roiX->callback(OnRoiX);
  p.roiY = Spinner(172, 75, 48, "ROI - Y", 0, 1280, 1, 0,
                   "Enter the 'Y' coordinate of the required Region of Interest. Y starts from the top left corner "
                   "of the screen.");
  p.roiY->callback(OnRoiY);
  Fl_Group::current()->end();

  FramedGroup(110, 45);
  // The range 3 to 99 with step 2 keeps spinner values odd. A typed even value still reaches the
  // filters: the colour smoothing filters then skip, and the adaptive threshold raises it to the
  // next odd number.
  p.filterStrength = Spinner(120, 125, 100, "Filter Strength", 3, 99, 2, 3,
                             "Adjust the filter strength. Note: This value will not have any effect for these "
                             "filters (EQUALIZE, NEGATIVE IMAGE, LIGHT SHARPNESS, HARD SHARPNESS, LIGHT EMBOSS, "
                             "HARD EMBOSS).");
  p.filterStrength->callback(OnFilterStrength);
  p.filters = Choice(15, 125, "Filters", gCameraFilterItems, "Select noise removal or blurring filter.");
  p.filters->callback(OnFilterChoice);
  Fl_Group::current()->end();

  FramedGroup(160, 45);
  p.flip = Choice(120, 175, "Flip", gFlipDirectionItems, "Flip the video into horizontal or vertical direction.");
  p.flip->callback(OnFlipChoice);
  p.colorMode = Choice(15, 175, "Gray - RGB", gCameraColorModeItems,
                       "Select the video output format. (RED/GREEN/BLUE only) means that only RED or GREEN or BLUE "
                       "color will be extracted from the video and displayed. In case of scanning module, there "
                       "might be a case when we have a color strip (phase shifted) patterns, so at that time we "
                       "only need to extract one red/blue/green color, this feature will do that.");
  p.colorMode->callback(OnColorModeChoice);
  Fl_Group::current()->end();

  FramedGroup(210, 45);
  p.recordVideo = LightButton(15, 225, 100, "Record Video", false,
                              "If you want to record videos, check this button first then press Start Cam. If the "
                              "camera is initialized first before checking this button, videos will not be "
                              "recorded then.");
  p.recordVideo->down_box(FL_DOWN_BOX);
  p.recordVideo->callback(OnRecordVideoToggle);
  p.recordOn = LightButton(120, 225, 45, "ON", false, kRecordOnTip);
  p.recordOn->callback(OnRecordOn);
  // ON and FPS stay disabled until Record Video is switched on by OnRecordVideoToggle.
  p.recordOn->deactivate();
  // Starts at 25 frames per second for recorded video.
  p.fps = Spinner(170, 225, 50, "FPS", 1, 1000, 1, 25, "Specify the frames per second (fps) you want. ");
  p.fps->callback(OnVideoFps);
  p.fps->deactivate();
  Fl_Group::current()->end();

  FramedGroup(260, 45);
  // InV and Fps start switched on, and Lines and OutV start off.
  p.inV = LightButton(120, 275, 45, "InV", true,
                      "Show/Hide the live video screen that is displaying inside of the Window.");
  p.inV->callback(OnPreviewToggle);
  p.outV = LightButton(170, 275, 50, "OutV", false, "Show/Hide the live video with the current resolution.");
  p.outV->callback(OnLiveWindowToggle);
  p.lines = LightButton(15, 275, 48, "Lines", false,
                        "Show the center lines. It could be used for making the same centers of projector and "
                        "camera lenses.");
  p.lines->callback(OnLines);
  p.fpsShown = LightButton(67, 275, 48, "Fps", true,
                           "If it is checked, the current frames per second (FPS) of the camera will be displayed "
                           "at the top left corner.");
  p.fpsShown->callback(OnFpsToggle);
  Fl_Group::current()->end();

  FramedGroup(310, 45);
  p.brightness = SliderInput(15, "Brightness", -255, 255, "Adjust brightness of the captured frame.");
  // Contrast from -100 to 500 gives AdjustBrightnessContrast a scale from 0 to 6.
  p.contrast = SliderInput(120, "Contrast", -100, 500, "Adjust contrast of the captured frame.");
  Fl_Group::current()->end();

  FramedGroup(360, 65);
  p.startCam = Button(15, 365, 100, 25, "Start Cam", StartCamera, "Press to initialize the camera.");
  p.startCam->color(fl_rgb_color(235, 235, 235));
  p.stopCam = Button(120, 365, 100, 25, "Stop Cam", StopCamera, "Press to stop the camera.");
  p.stopCam->color(fl_rgb_color(240, 235, 235));
  p.saveImage = Button(15, 395, 100, 25, "Save Image", RequestSnapshot, kSaveImageTip);
  p.camSettings = Button(120, 395, 100, 25, "Cam Settings", ShowCameraSettingsDialog,
                         "Press to open the camera driver config dialog. It will allow you to change the basic video "
                         "and camera settings.\nSometimes you need to set the exact 'Cam Argument' in order to "
                         "change the camera driver settings. If you can't change camera driver settings with 'Cam "
                         "Argument=0' then try 'Cam Argument=1', or 'Cam Argument=2', sometimes it works.");
  p.camSettings->color(fl_rgb_color(235, 235, 235));
  Fl_Group::current()->end();

  FramedGroup(430, 50, "Show Live Cam in 3D Display");
  p.clearScreen = Button(15, 450, 100, 25, "Clear Screen", ClearCameraScreen,
                         "Before pressing 'Start Cam' button, it is recommended to clear the screen.");
  // Shares the label "Start Cam" with the button above but starts the camera in the 3D display.
  p.start3D = Button(120, 450, 100, 25, "Start Cam", StartCameraIn3DDisplay,
                     "Press this button to show your Live Cam in 3D environment. You will be able to control your "
                     "2D camera scene same like a 3D model.");
  Fl_Group::current()->end();

  FramedGroup(490, 100);
  p.enableSwitching = LightButton(15, 495, 205, "Enable RT Scanning (Switch Patterns)", false, kEnableSwitchingTip);
  p.enableSwitching->callback(OnEnableRealTimeScanning);
  p.phaseStepChoice = Choice(15, 525, nullptr, gPhaseShiftMethodItems,
                             "Select the phase-shifting method. (4-step method gives good results.)");
  // The scanning controls after the switch all start disabled.
  p.phaseStepChoice->deactivate();
  p.delay = Spinner(150, 525, 70, "Delay", 1, 300, 1, 20,
                    "Specify the delay between (current and the next) fringe patterns. If you use a slow "
                    "camera/computer and getting some long strips onto the scanned object, then increase the delay "
                    "value. Lower value increases the scanning speed and vice versa.");
  p.delay->align(FL_ALIGN_LEFT);
  p.delay->callback(OnDelayChanged);
  p.delay->deactivate();
  p.savePhaseImages = Button(15, 555, 100, 30, "Save PS Images", RequestSavePhaseImages, kSavePhaseImagesTip);
  p.savePhaseImages->deactivate();
  p.destroyPatterns = Button(120, 555, 100, 30, "Destroy Patterns", DestroyPatterns,
                             "Press to destroy the pattern switching window.");
  p.destroyPatterns->deactivate();
  Fl_Group::current()->end();

  scroll->end();
  // Making the scroll resizable lets it grow and shrink with the window, while the groups keep
  // their fixed layout.
  gLiveCameraWindow->resizable(scroll);
  gLiveCameraWindow->end();
}

void ShowCameraModule() {
  DockCameraModule(true);
  SetMenuCheck("3D Scanning/Camera Module", true);
}

void HideCameraModule() {
  DockCameraModule(false);
  SetMenuCheck("3D Scanning/Camera Module", false);
}

void CloseCameraModule() {
  // Nothing is done before the panel is built, so the record widgets used below are known to
  // exist.
  if (!gLiveCameraWindow || !gCameraPanel.startCam) return;
  try {
    // StopCamera is called with null widget and data, as a button callback would be.
    StopCamera(nullptr, nullptr);
    // The Record Video button and the capture state are both cleared, so the next start does not
    // record.
    gCameraPanel.recordVideo->value(0);
    gCaptureState.panel.recordVideo = false;
    gCameraPanel.recordOn->deactivate();
    gCameraPanel.fps->deactivate();
    HideCameraModule();
  } catch (const std::exception& e) {
    std::cout << e.what() << std::endl;
  }
}

void ResetCameraPanelAfterStop() {
  CameraPanelWidgets& p = gCameraPanel;
  // Returns when the panel was never built, since every pointer below would be null.
  if (!p.startCam) return;
  p.recordOn->value(0);
  p.lines->value(0);
  p.recordVideo->value(0);
  p.recordOn->deactivate();
  p.fps->deactivate();
  // Destroying the patterns runs before the switch is turned off and the scanning controls are
  // disabled.
  DestroyPatterns();
  p.enableSwitching->value(0);
  p.phaseStepChoice->deactivate();
  p.delay->deactivate();
  p.savePhaseImages->deactivate();
  p.destroyPatterns->deactivate();
}

void OnCameraResolutionItem(Fl_Widget*, void* data) {
  // Unpacks the item's width and height straight into the requested capture size. "Auto" stores 0
  // and 0.
  SizeFromData(data, &gCaptureState.requestedWidth, &gCaptureState.requestedHeight);
}

void OnDesiredRoiItem(Fl_Widget*, void* data) { SizeFromData(data, &gCaptureState.roiWidth, &gCaptureState.roiHeight); }

void OnCustomCameraResolution(Fl_Widget*, void*) {
  int w = 0, h = 0;
  // A cancelled dialog keeps the previous requested size.
  if (!AskCustomSize(&w, &h)) return;
  gCaptureState.requestedWidth = w;
  gCaptureState.requestedHeight = h;
  std::cout << "SetCAMWidth = " << w << "SetCAMHeight = " << h << std::endl;
}

void OnCustomRoi(Fl_Widget*, void*) {
  int w = 0, h = 0;
  if (!AskCustomSize(&w, &h)) return;
  gCaptureState.roiWidth = w;
  gCaptureState.roiHeight = h;
  // Printed for the console only; nothing reads this output.
  std::cout << "CapScrW = " << w << "CapScrH = " << h << std::endl;
}

void OnRecordVideoToggle(Fl_Widget* widget, void*) {
  auto* button = static_cast<Fl_Button*>(widget);
  const bool on = button->value() != 0;
  // The state follows the button on every toggle, and the ON and FPS controls are enabled only
  // while it is on.
  gCaptureState.panel.recordVideo = on;
  if (on) {
    gCameraPanel.recordOn->activate();
    gCameraPanel.fps->activate();
  } else {
    gCameraPanel.recordOn->deactivate();
    gCameraPanel.fps->deactivate();
  }
}
