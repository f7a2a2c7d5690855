#include "app/MainWindow.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Progress.H>
#include <FL/fl_ask.H>
#include <FL/glut.H>

#include <algorithm>

#include "app/Application.h"
#include "app/MainMenu.h"
#include "app/OpenGLRenderingWindow.h"
#include "app/Settings.h"
#include "app/widgets/LabelFitWidgets.h"
#include "app/widgets/SliderWidgets.h"
#include "formats/DnDReceiverWidget.h"
#include "platform/WindowHintsGui.h"
#include "view/GlContext.h"
#include "view/IdleStep.h"
#include "view/ModelDrawing.h"
#include "view/ViewCallbacks.h"
#include "view/ViewCamera.h"
#include "view/ViewChanges.h"
#include "view/ViewFrame.h"

OpenGLRenderingWindow* gMainWindow = nullptr;
MyValueSlider* gPointDetailSlider = nullptr;
Fl_Check_Button* gViewToggleButtons[kViewToggleCount] = {};
Fl_Progress* gProgressBar = nullptr;
Fl_Menu_Bar* gMainMenuBar = nullptr;
Fl_Double_Window* gCameraPreviewWindow = nullptr;
Fl_Box* gCameraPreviewBox = nullptr;
Fl_Double_Window* gLiveCameraWindow = nullptr;
int gCameraModuleDocked = 0;
int gCameraPreviewShown = 0;

int gMainWindowWidth = 1024;
int gMainWindowHeight = 768;

WorkArea gWorkArea{0, 0, 1280, 1024};
int gViewDisplayMode = 0;

namespace {

Fl_Gl_Window* gViewWindow = nullptr;
DnDReceiver* gDropReceiver = nullptr;

// The display mode asked for: double-buffered RGBA with alpha, depth, stencil,
// accumulation and multisample buffers.
constexpr int kPreferredDisplayMode = GLUT_DOUBLE | GLUT_RGBA | GLUT_ALPHA | GLUT_DEPTH | GLUT_STENCIL |
                                      GLUT_ACCUM | GLUT_MULTISAMPLE;
static_assert(kPreferredDisplayMode == 190, "the view's display mode");

struct StartupSize {
  int w, h;
};
const StartupSize kStartupSizes[] = {{256, 256},  {300, 300},  {320, 240},  {352, 288},   {400, 400},
                                     {512, 512},  {640, 360},  {640, 480},  {800, 600},   {832, 608},
                                     {1024, 768}, {1152, 864}, {1280, 720}, {1280, 800},  {1280, 1024},
                                     {1400, 900}, {1600, 900}, {1680, 1050}, {1920, 1080}};

struct ToggleSpec {
  int index;
  const char* label;
  int x, w;
  int on;
  const char* tooltip;
};

// Created in this order, so the row runs right to left.
const ToggleSpec kToggles[kViewToggleCount] = {
    {kTogglePoints, "Points", 900, 50, 0, "ON/OFF points rendering."},
    {kToggleDots, "Dots", 850, 45, 0, "Show/Hide vertex as dots."},
    {kToggleWireframe, "Wireframe", 775, 70, 0, "ON/OFF wire-frame mode."},
    {kToggleHiddenLines, "HLines", 720, 50, 1, "Show/Hide hidden triangles."},
    {kToggleMesh, "Mesh", 670, 45, 0, "Show/Hide mesh triangles."},
    {kToggleEdges, "Edges", 615, 50, 0,
     "Show/Hide border edges of the mesh. User should recompute Border Edges whenever the model is changed or "
     "updated from Menu=>Rendering=>Render=>Recompute Border Edges"},
    {kToggleVertexNormals, "VNorm", 560, 50, 0, "Show/Hide vertex normals."},
    {kToggleFaceNormals, "FNorm", 505, 50, 0, "Show/Hide face normals."},
    {kToggleBBoxDimensions, "BBdim", 450, 50, 0, "Show/Hide bounding box dimensions. BBox button should be checked."},
    {kToggleBBox, "BBox", 395, 50, 0, "Show/Hide bounding box."},
    {kToggle3DAxis, "3DAxis", 330, 60, 1,
     "Show/Hide bottom left corner 3D axes. In order to disable the Origin(0,0,0) 3D Axes, go to "
     "Menu->Tools->Options and specify zero(0) to 'Origin axes size'."},
    {kToggleShading, "Shading", 265, 60, 0,
     "Toggle to Flat (CPU) or Smooth (GPU/VBO) Shading. VBO will greatly improve the rendering speed, it is "
     "recommended that if you have a latest graphics card which supports VBO, always turn this check button ON "
     "during 3D scanning, rendering of a large number of meshes, point clouds rendering, 2D image rendering, and "
     "all other operations that involve triangular or dense point clouds rendering."},
    {kToggleAnimate, "Animate", 200, 60, 0,
     "Press to start the scene animation. Rotation speed can be adjusted from the Menu->Tools->Options."},
    {kToggleGrids, "Grids", 150, 45, 0, "Show/Hide grids."},
    {kToggleInfo, "Info", 105, 40, 1, "Show/Hide the cube that animating in the lower left corner."},
};

// The bottom background colour as the toolkit's colour (all zero gives its black, 56).
Fl_Color BottomColor(const float* rgb) {
  auto byte = [](float c) -> uchar {
    if (!(c > 0.0f)) return 0;  // NaN too
    return c >= 1.0f ? 255 : static_cast<uchar>(c * 255.0f);
  };
  return fl_rgb_color(byte(rgb[0]), byte(rgb[1]), byte(rgb[2]));
}

void CloseMainWindow(Fl_Widget*, void*) { SaveSettingsAndExit(); }

// The view reads the detail as a plain value on every frame.
void PointDetailChanged(Fl_Widget* widget, void* userData) {
  MyValueSlider::ValueCallback(widget, userData);
  gPointDetail = static_cast<int>(static_cast<MyValueSlider*>(widget)->value());
}

void ResizeMainWindowTo(const WindowRect& rect) {
  if (gMainWindow) gMainWindow->resize(rect.x, rect.y, rect.w, rect.h);
}

// While the info cube turns, the checks read the model's arrays only after an event (its command
// may have changed them without asking for a redraw), until one could read them: the cube's own
// passes over a still model read nothing.
bool gReadModelAtCheck = true;

// Key and mouse commands of the view wait while a long command runs; redraws go on.
void KeyboardUnlessBusy(unsigned char key, int x, int y) {
  if (!RefuseWhileBusy()) OnKeyboard(key, x, y);
}
void SpecialKeyUnlessBusy(int key, int x, int y) {
  if (!RefuseWhileBusy()) OnSpecialKey(key, x, y);
}
void MouseButtonUnlessBusy(int button, int state, int x, int y) {
  // A release always passes, so a drag begun before the command can end.
  if (state == GLUT_DOWN && RefuseWhileBusy()) return;
  OnMouseButton(button, state, x, y);
}

// The view takes every key it is given, which hid two kinds of keys from where they belong.
// FLTK offers a key no widget of the typing window used to the widget under the pointer: Escape
// typed in a dialog left over the view would never close the dialog, so Escape stays with the
// window it was typed in. And with the focus in the view (after any click in it), or with the
// focus elsewhere (at start) and the pointer over the view, a menu shortcut the view has no
// binding of its own for did nothing: Alt and Ctrl keys go to the menu first.
// The view gets a key typed in the main window: as the focus, or, when the focus does not use
// it, as the widget under the pointer.
bool KeyWouldReachTheView() {
  if (Fl::focus() && Fl::focus()->inside(gViewWindow)) return true;
  return Fl::belowmouse() && Fl::belowmouse()->inside(gViewWindow);
}

int RouteKeysAroundTheView(int event, Fl_Window* window) {
  gReadModelAtCheck = true;
  if (event == FL_SHORTCUT && Fl::event_key() == FL_Escape && window && !window->parent() && !Fl::grab()) {
    Fl_Widget* under = Fl::belowmouse();
    if (under && under->window() && under->top_window() != window) {
      if (window->handle(FL_SHORTCUT)) return 1;
      Fl_Window* closing = Fl::modal() ? Fl::modal() : window;
      closing->do_callback();
      return 1;
    }
  }
  if (event == FL_KEYBOARD && window == gMainWindow && gMainMenuBar && gViewWindow && !Fl::grab() &&
      (Fl::event_state() & (FL_ALT | FL_CTRL)) && KeyWouldReachTheView() && gMainMenuBar->handle(FL_SHORTCUT))
    return 1;
  return Fl::handle_(event, window);
}

// The view is drawn when what it shows changed, and stepped once per frame of a 60 Hz display
// while something in it moves; while only the info cube turns ("Info" on, drawn over the scene
// the last frame kept), in fewer, larger steps. At rest no timer runs and nothing is drawn: an
// idle callback would keep a core busy, and a redraw per frame costs a core with a large model.
double gPacedStepSeconds = 0.0;

void PacedIdleStep(void*) {
  IdleStep();
  if (!ViewIsMoving()) return;
  gPacedStepSeconds = PacedStepSeconds();
  Fl::repeat_timeout(gPacedStepSeconds, PacedIdleStep);
}

// Runs once before the event loop waits again (after every batch of events, timers and
// awake messages): a change no code asked to draw is drawn, and motion starts its steps.
void RedrawViewOnChange(void*) {
  const bool readModel = gReadModelAtCheck || !InfoCubeTurns();
  // A long command at work leaves the model's arrays to a later check.
  if (readModel) gReadModelAtCheck = AnyBusyFlagSet();
  const ViewChange change = ViewChangeSinceLastFrame(readModel);
  if (change == ViewChange::Scene)
    PostViewRedisplay();
  else if (change == ViewChange::InfoCube)
    PostInfoCubeRedisplay();
  const bool moving = ViewIsMoving();
  const bool stepping = Fl::has_timeout(PacedIdleStep);
  const double pace = moving ? PacedStepSeconds() : 0.0;
  if (moving && (!stepping || pace < gPacedStepSeconds)) {
    // The scene began to move while the cube turned: its steps start now.
    if (!stepping) RestartIdleClocks();
    Fl::remove_timeout(PacedIdleStep);
    gPacedStepSeconds = pace;
    Fl::add_timeout(gPacedStepSeconds, PacedIdleStep);
  } else if (!moving) {
    // What moved has stopped: no step is left to run.
    Fl::remove_timeout(PacedIdleStep);
  }
}

// The toggles keep their places as the window scales them; where a label no longer fits its
// toggle, its font gives way.
constexpr int kToggleLabelSize = 11;
constexpr int kSmallestToggleLabelSize = 8;

void FitToggleLabels() {
  for (int i = 0; i < kViewToggleCount; ++i) {
    Fl_Check_Button* button = gViewToggleButtons[kToggles[i].index];
    if (!button) continue;
    // A label may use the gap up to three pixels before its right neighbour.
    Fl_Widget* next = gPointDetailSlider;
    if (i > 0) next = gViewToggleButtons[kToggles[i - 1].index];
    const int gap = next ? std::max(0, next->x() - (button->x() + button->w()) - 3) : 0;
    int size = kToggleLabelSize;
    // The check box shrinks with the label, which gives the label more room.
    for (int tries = 0; tries < 3; ++tries) {
      const int fitted = FittingFontSize(button->label(), button->labelfont(), kToggleLabelSize,
                                         kSmallestToggleLabelSize, CheckButtonLabelRoom(button, size) + gap);
      if (fitted == size) break;
      size = fitted;
    }
    FitLabel(button, size, kSmallestToggleLabelSize, CheckButtonLabelRoom(button, size) + gap);
  }
}

// The "plastic" scheme lays a light grey tile over every window; the main window keeps its
// bottom colour, under the strip's white labels.
void KeepBottomColor() {
  if (!gMainWindow || !gMainWindow->image()) return;
  gMainWindow->image(nullptr);
  gMainWindow->redraw();
}

void SetViewport(int height) {
  if (!gViewWindow || !gViewWindow->shown()) return;
  gViewWindow->make_current();
  glViewport(0, 0, gViewWidth, height - kViewHeightMargin);
}

}  // namespace

// ---- size rules ---------------------------------------------------------------------------

WorkArea ReadWorkArea() {
  WorkArea area;
  Fl::screen_work_area(area.x, area.y, area.w, area.h);
  return area;
}

WindowRect CenteredWindowRect(int w, int h, const WorkArea& area) {
  w = std::min(w, area.w - 24);
  if (h <= area.h - 100) return {area.x + (area.w - w) / 2, area.y + (area.h - h) / 2, w, h};
  return {area.x + (area.w - w) / 2, area.y + 30, w, area.h - 40};
}

WindowRect MaximizedWindowRect(const WorkArea& area) { return {area.x + 5, area.y + 30, area.w - 10, area.h - 30}; }

WindowRect KeepInWorkArea(const WindowRect& asked, const WorkArea& area) {
  constexpr int kTitle = 30, kBorder = 5;
  const int left = area.x + kBorder, top = area.y + kTitle;
  const int right = area.x + area.w - kBorder, bottom = area.y + area.h - kBorder;
  WindowRect r = asked;
  r.w = std::max(1, std::min(r.w, right - left));
  r.h = std::max(1, std::min(r.h, bottom - top));
  r.x = std::max(left, std::min(r.x, right - r.w));
  r.y = std::max(top, std::min(r.y, bottom - r.h));
  return r;
}

bool StartupSizeOfCode(int code, int* w, int* h) {
  if (code < 0 || code > 18) return false;
  *w = kStartupSizes[code].w;
  *h = kStartupSizes[code].h;
  return true;
}

bool StartupWindowRect(int code, const WorkArea& area, WindowRect* rect) {
  int w = 0, h = 0;
  if (code == kDefaultStartupRule)
    *rect = area.h >= 864 ? CenteredWindowRect(1024, 768, area) : MaximizedWindowRect(area);
  else if (code == kMaximumSizeCode)
    *rect = MaximizedWindowRect(area);
  else if (StartupSizeOfCode(code, &w, &h))
    *rect = CenteredWindowRect(w, h, area);
  else
    return false;
  return true;
}

int ChooseViewDisplayMode(bool (*canDo)(int mode)) {
  const int candidates[] = {kPreferredDisplayMode, kPreferredDisplayMode & ~GLUT_ACCUM,
                            kPreferredDisplayMode & ~GLUT_MULTISAMPLE,
                            kPreferredDisplayMode & ~(GLUT_ACCUM | GLUT_MULTISAMPLE)};
  for (int mode : candidates)
    if (canDo(mode)) return mode;
  return candidates[3];
}

// ---- the window class -----------------------------------------------------------------------

OpenGLRenderingWindow::OpenGLRenderingWindow(int x, int y)
    : Fl_Double_Window(x, y, gMainWindowWidth, gMainWindowHeight, gWindowTitle) {
  resizable(this);
  size_range(100, 100, 0, 0, 0, 0, 0);
}

void OpenGLRenderingWindow::resize(int x, int y, int w, int h) {
  Fl_Double_Window::resize(x, y, w, h);
  gViewHeight = h - kViewHeightMargin;
  gMainWindowWidth = w;
  gMainWindowHeight = h;
  gViewWidth = gCameraModuleDocked ? w - kCameraPanelWidth : w;
  SetViewport(h);
}

void OpenGLRenderingWindow::ResizeTo(int w, int h) {
  resize(x(), y(), w, h);
  gViewHeight = h - kViewHeightMargin;
  gMainWindowWidth = w;
  gMainWindowHeight = h;
  gViewWidth = gCameraModuleDocked ? w - kCameraPanelWidth : w;
  SetViewport(h);
}

// ---- building -----------------------------------------------------------------------------

void BuildMainWindow() {
  const int x = gWorkArea.x + (gWorkArea.w - 1024) / 2;
  const int y = gWorkArea.y + (gWorkArea.h - 768) / 2;
  gMainWindowWidth = 1024;
  gMainWindowHeight = 768;
  gMainWindow = new OpenGLRenderingWindow(x, y);
  gMainWindow->color(BottomColor(gBackgroundColorBottom));
  gMainWindow->callback(CloseMainWindow);
  gMainWindow->resize(x, y, 1024, 768);
  gMainWindow->resizable(gMainWindow);
  SetProgramIcon(gMainWindow);
  const int W = gMainWindow->w(), H = gMainWindow->h();

  gPointDetailSlider = new MyValueSlider(W - 70, H - 20);
  gPointDetailSlider->type(FL_HOR_SLIDER);
  gPointDetailSlider->labelsize(11);
  gPointDetailSlider->align(FL_ALIGN_LEFT);
  gPointDetailSlider->color(BottomColor(gBackgroundColorBottom));
  gPointDetailSlider->labelcolor(FL_WHITE);
  gPointDetailSlider->bounds(1, 100);
  gPointDetailSlider->step(1);
  gPointDetailSlider->value(1);
  gPointDetailSlider->callback(PointDetailChanged, gPointDetailSlider);
  gPointDetail = 1;
  gPointDetailSlider->tooltip(
      "This slider's value will adjust the rendering detail of the points.\nNote: 'Points' check button must be "
      "ON.");

  for (const ToggleSpec& row : kToggles) {
    auto* button = new Fl_Check_Button(row.x, 750, row.w, 16, row.label);
    button->type(FL_TOGGLE_BUTTON);
    button->labelsize(kToggleLabelSize);
    button->labelcolor(FL_WHITE);
    button->color(39);
    button->down_box(FL_DOWN_BOX);
    button->value(row.on);
    button->tooltip(row.tooltip);
    if (row.index == kToggleVertexNormals) button->callback(OnVertexNormalsToggle);
    if (row.index == kToggleFaceNormals) button->callback(OnFaceNormalsToggle);
    if (row.index == kToggleAnimate) button->callback(OnAnimateToggle);
    gViewToggleButtons[row.index] = button;
  }
  FitToggleLabels();

  gProgressBar = new Fl_Progress(W - 1022, H - 20, 100, 20);
  gProgressBar->minimum(0);
  gProgressBar->maximum(1);
  gProgressBar->color(0);
  gProgressBar->selection_color(BottomColor(gBackgroundColorBottom));

  gMainMenuBar = NewMainMenuBar(0, 0, W, kMenuBarHeight);
  gMainMenuBar->box(FL_GLEAM_UP_BOX);
  gMainMenuBar->textfont(0);
  gMainMenuBar->textsize(12);
  gMainMenuBar->color(fl_rgb_color(240, 240, 240));
  gMainMenuBar->selection_color(138);
  gMainMenuBar->menu(gMainMenuItems);
  gMainMenuBar->callback(MenuBarCallback);
}

void BuildMainWindowExtras() {
  gMainWindow->begin();
  const int W = gMainWindow->w(), H = gMainWindow->h();
  gDropReceiver = new DnDReceiver(0, 0, W, H);
  gDropReceiver->box(FL_NO_BOX);
  // The camera windows stay hidden until the scanner docks or shows them.
  gCameraPreviewWindow = new Fl_Double_Window(0, 0, 200, 200);
  gCameraPreviewWindow->color(FL_BLACK);
  gCameraPreviewBox = new Fl_Box(0, 0, 200, 200);
  gCameraPreviewBox->color(FL_BLACK);
  gCameraPreviewWindow->end();
  gCameraPreviewWindow->hide();
  gLiveCameraWindow = new Fl_Double_Window(0, 0, kCameraPanelWidth, 595, "Live Camera Module");
  gLiveCameraWindow->color(fl_rgb_color(240, 240, 240));
  gLiveCameraWindow->end();
  gLiveCameraWindow->hide();
  gMainWindow->begin();
}

void ShowMainWindowWithView(int argc, char** argv) {
  gMainWindow->end();
  // The GLUT window is created inside a shown parent: it shows and makes itself current at once.
  if (argc > 0 && argv)
    gMainWindow->show(argc, argv);
  else
    gMainWindow->show();
  KeepBottomColor();
  gMainWindow->begin();
  gViewDisplayMode = ChooseViewDisplayMode([](int mode) { return Fl_Gl_Window::can_do(mode) != 0; });
  glutInitDisplayMode(gViewDisplayMode);
  glutInitWindowSize(gMainWindow->w(), gMainWindow->h() - kViewHeightMargin);
  glutInitWindowPosition(0, kMenuBarHeight);
  gViewWidth = gMainWindow->w();
  gViewHeight = gMainWindow->h() - kViewHeightMargin;
  gGlutWindowId = glutCreateWindow(gWindowTitle);
  gViewWindow = glut_window;
  gMainWindow->end();
}

void RegisterViewCallbacks() {
  if (!gGlutWindowId) return;
  glutSetWindow(gGlutWindowId);
  glutReshapeFunc(OnReshape);
  glutDisplayFunc(DisplayScene);
  glutMouseFunc(MouseButtonUnlessBusy);
  glutMotionFunc(OnMouseMotion);
  glutSpecialFunc(SpecialKeyUnlessBusy);
  glutKeyboardFunc(KeyboardUnlessBusy);
  Fl::event_dispatch(RouteKeysAroundTheView);
  Fl::remove_check(RedrawViewOnChange);
  Fl::add_check(RedrawViewOnChange);
}

// ---- layout ---------------------------------------------------------------------------------

void OnReshape(int w, int h) {
  ReshapeView(w, h);
  LayoutMainWindow();
}

void LayoutMainWindow() {
  if (!gMainWindow) return;
  const int W = gMainWindow->w(), H = gMainWindow->h();
  FitToggleLabels();
  if (gViewWindow) {
    gViewWindow->position(0, kMenuBarHeight);
    gViewWindow->size(gViewWidth, gViewHeight);
  }
  if (gMainMenuBar) {
    gMainMenuBar->resize(0, 0, W, kMenuBarHeight);
    gMainMenuBar->redraw();
  }
  if (gLiveCameraWindow) {
    if (gCameraModuleDocked) {
      gLiveCameraWindow->resize(W - kCameraPanelWidth, kMenuBarHeight, kCameraPanelWidth,
                                gViewHeight - 5);
      gLiveCameraWindow->show();
    } else {
      gLiveCameraWindow->hide();
    }
  }
  if (gCameraPreviewWindow) {
    if (gCameraPreviewShown) {
      const int panelWidth = gLiveCameraWindow ? gLiveCameraWindow->w() : kCameraPanelWidth;
      gCameraPreviewWindow->resize(gWorkArea.x + W - panelWidth - 201, gWorkArea.y + H - 224, 200, 200);
      gCameraPreviewWindow->show();
    } else {
      gCameraPreviewWindow->hide();
    }
  }
}

void ResizeMainWindowCentered(int w, int h) { ResizeMainWindowTo(CenteredWindowRect(w, h, gWorkArea)); }

void MaximizeMainWindow() { ResizeMainWindowTo(MaximizedWindowRect(gWorkArea)); }

void PlaceInWorkArea(Fl_Window* window, int x, int y) {
  WorkArea area;
  Fl::screen_work_area(area.x, area.y, area.w, area.h, x, y);
  const WindowRect r = KeepInWorkArea({x, y, window->w(), window->h()}, area);
  window->resize(r.x, r.y, r.w, r.h);
}

void ApplyStartupWindowSize() {
  WindowRect rect;
  if (gStartupWindowSize != kDefaultStartupRule && StartupWindowRect(gStartupWindowSize, gWorkArea, &rect))
    ResizeMainWindowTo(rect);
}

void ApplyStartupRule(int code) {
  if (code != kDefaultStartupRule) {
    ApplyStartupWindowSize();
    return;
  }
  WindowRect rect;
  if (StartupWindowRect(code, gWorkArea, &rect)) ResizeMainWindowTo(rect);
}

// ---- widgets under the view ------------------------------------------------------------------

void ApplyBackgroundColorToWidgets(float r, float g, float b) {
  const float rgb[3] = {r, g, b};
  const Fl_Color color = BottomColor(rgb);
  if (gProgressBar) gProgressBar->selection_color(color);
  if (gPointDetailSlider) gPointDetailSlider->color(color);
  if (gMainWindow) {
    gMainWindow->color(color);
    gMainWindow->redraw();
  }
}

void ShowProgressOnBar(float value, const char* label, int labelColor) {
  if (!gProgressBar) return;
  gProgressBar->value(value);
  gProgressBar->copy_label(label);
  gProgressBar->labelcolor(static_cast<Fl_Color>(labelColor));
  gProgressBar->redraw();
}

void DisableLightingForProgress() {
  if (!gViewWindow || !gViewWindow->shown()) return;
  gViewWindow->make_current();
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
}

void SetToggleButton(int index, bool on) {
  if (index < 0 || index >= kViewToggleCount || !gViewToggleButtons[index]) return;
  gViewToggleButtons[index]->value(on ? 1 : 0);
}

int ToggleButtonState(int index) {
  if (index < 0 || index >= kViewToggleCount || !gViewToggleButtons[index]) return 0;
  return gViewToggleButtons[index]->value() ? 1 : 0;
}

// ---- themes ---------------------------------------------------------------------------------

void ApplyTheme(int theme) {
  const char* const schemes[] = {"none", "gtk+", "plastic", "gleam"};
  if (theme < 0 || theme > 3) return;
  gTheme = theme;
  Fl::scheme(schemes[theme]);
  KeepBottomColor();
  auto statusBoxes = [](Fl_Boxtype box) {
    if (gProgressBar) gProgressBar->box(box);
    if (gPointDetailSlider) gPointDetailSlider->box(box);
  };
  if (theme == 0) statusBoxes(FL_DOWN_BOX);
  if (theme == 2) statusBoxes(FL_GTK_DOWN_BOX);
  if (theme != 3 && gMainMenuBar) gMainMenuBar->box(FL_GLEAM_UP_BOX);
}

void SetGtkTheme(Fl_Widget*, void*) { ApplyTheme(0); }
void SetRedHatTheme(Fl_Widget*, void*) { ApplyTheme(1); }
void SetAquaTheme(Fl_Widget*, void*) { ApplyTheme(2); }
void SetGleamTheme(Fl_Widget*, void*) { ApplyTheme(3); }

bool RefuseWhileBusy() {
  if (!AnyBusyFlagSet()) return false;
  fl_beep();
  return true;
}
