// The main window and its widgets: menu bar, GLUT view, progress bar, the fifteen
// view toggles and the point-detail slider; their layout, the window-size rules and
// the themes.
#pragma once

#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"
#include "view/GlContext.h"

class Fl_Box;
class Fl_Check_Button;
class Fl_Double_Window;
class Fl_Menu_Bar;
class Fl_Progress;
class Fl_Widget;
class Fl_Window;
class MyValueSlider;
class OpenGLRenderingWindow;

extern OpenGLRenderingWindow* gMainWindow;
extern MyValueSlider* gPointDetailSlider;
extern Fl_Check_Button* gViewToggleButtons[kViewToggleCount];
extern Fl_Progress* gProgressBar;
extern Fl_Menu_Bar* gMainMenuBar;
// The camera's preview and panel windows (filled and docked by the scanner).
extern Fl_Double_Window* gCameraPreviewWindow;
extern Fl_Box* gCameraPreviewBox;
extern Fl_Double_Window* gLiveCameraWindow;
extern int gCameraModuleDocked;  // the panel narrows the view by kCameraPanelWidth
extern int gCameraPreviewShown;  // set while a running capture shows its preview

extern int gMainWindowWidth;
extern int gMainWindowHeight;

constexpr int kMenuBarHeight = 25;
constexpr int kStatusStripHeight = 20;
constexpr int kViewHeightMargin = 45;  // menu bar + status strip
constexpr int kCameraPanelWidth = 235;

struct WindowRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const WindowRect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
// The screen without task bars and panels.
struct WorkArea {
  int x = 0, y = 0, w = 0, h = 0;
};
// Read from the display at start-up; tests set it.
extern WorkArea gWorkArea;
WorkArea ReadWorkArea();

// ---- size rules (no toolkit involved) -----------------------------------------------
// ResizeMainWindowCentered's rectangle: width clamped to the work area less 24, centred;
// a height that does not fit (more than work height - 100) becomes work height - 40 at y 30.
WindowRect CenteredWindowRect(int w, int h, const WorkArea& area);
// MaximizeMainWindow's rectangle: (5, 30, work width - 10, work height - 30).
WindowRect MaximizedWindowRect(const WorkArea& area);
// The asked rectangle moved as little as it takes (and first shrunk when larger) to lie in the
// work area with room for a window manager's title bar (30) above it and borders (5) around it.
WindowRect KeepInWorkArea(const WindowRect& asked, const WorkArea& area);
// The window of a start-up size code: 0..18 the sizes of the table centred, 19 maximised,
// 100 the default rule (1024 x 768 centred when the work area is at least 864 high, else
// maximised). False for any other code: the window stays as constructed.
bool StartupWindowRect(int code, const WorkArea& area, WindowRect* rect);
// Width and height of the codes 0..18; false for other codes.
bool StartupSizeOfCode(int code, int* w, int* h);
constexpr int kDefaultStartupRule = 100;
constexpr int kMaximumSizeCode = 19;

// ---- the window ------------------------------------------------------------------------
// Creates gMainWindow centred on gWorkArea with its children (slider, toggles, progress bar,
// menu bar), still open as the current group.
void BuildMainWindow();
// The camera windows (hidden; the scanner fills and docks them) and the drop receiver.
void BuildMainWindowExtras();
// Shows gMainWindow (with the command line's standard options) and creates the GLUT view in it.
void ShowMainWindowWithView(int argc, char** argv);
// Registers the view's GLUT callbacks on the view window.
void RegisterViewCallbacks();
// The GLUT reshape callback: the view's GL part, then the layout of the menu bar, view and camera windows.
void OnReshape(int w, int h);
// The layout part alone.
void LayoutMainWindow();
void ResizeMainWindowCentered(int w, int h);
// Places a top-level window, not yet shown, near (x, y) inside the work area of the screen
// there (KeepInWorkArea): left to the window manager, it may open partly off the screen.
void PlaceInWorkArea(Fl_Window* window, int x, int y);
void MaximizeMainWindow();
// Applies a start-up size code to the main window (see StartupWindowRect).
void ApplyStartupWindowSize();
void ApplyStartupRule(int code);
// The GL display mode the view window gets: the preferred one, or without accumulation
// and multisample buffers where the X server lacks them.
int ChooseViewDisplayMode(bool (*canDo)(int mode));
extern int gViewDisplayMode;

// ---- widgets under the view ---------------------------------------------------------------
// The bottom colour given to the main window, the progress bar and the point slider.
void ApplyBackgroundColorToWidgets(float r, float g, float b);
void ShowProgressOnBar(float value, const char* label, int labelColor);
// Drops GL lighting and texturing before a long command (the next frame sets its own state).
void DisableLightingForProgress();
void SetToggleButton(int index, bool on);
int ToggleButtonState(int index);

// ---- themes -------------------------------------------------------------------------------
// 0 "none", 1 "gtk+", 2 "plastic", 3 "gleam" with their box types; other values change nothing.
void ApplyTheme(int theme);
void SetGtkTheme(Fl_Widget* widget = nullptr, void* userData = nullptr);
void SetRedHatTheme(Fl_Widget* widget = nullptr, void* userData = nullptr);
void SetAquaTheme(Fl_Widget* widget = nullptr, void* userData = nullptr);
void SetGleamTheme(Fl_Widget* widget = nullptr, void* userData = nullptr);

// True (after a beep) while a long command runs: commands that would start another are refused.
bool RefuseWhileBusy();
