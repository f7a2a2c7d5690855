// The shape every small tool dialog shares, the Apply frame around a smoothing step,
// and the window pointers of the tool dialogs.
#pragma once

#include <functional>
#include <string>

class Fl_Double_Window;
class Fl_Spinner;
class Fl_Check_Button;
class Fl_Widget;
typedef void(Fl_Callback)(Fl_Widget*, void*);

// One entry per tool dialog; null while the dialog is closed.
enum ToolWindowIndex {
  kToolTranslate,
  kToolRotate,
  kToolScale,
  kToolLaplacianSmooth,
  kToolWeightedAngleSmooth,
  kToolLaplacianHCSmooth,
  kToolFujiwaraSmooth,
  kToolBordersSmooth,
  kToolTaubinSmooth,
  kToolFaceNormalsSmooth,
  kToolMeanFilter,
  kToolMedianFilter,
  kToolBelyaevSmooth,
  kToolAverageSmooth,
  kToolSusanSmooth,
  kToolTriangleWinding,
  kToolCuttingPlanes,
  kToolMeshFilter,
  kToolGaussianSplat,
  kToolTriangulate2D,
  kToolTriangulate3DSlow,
  kToolMeshDecimation,
  kToolFillHoles,
  kToolLaplacianSmoothAdvanced,
  kToolTaubinSmoothAdvanced,
  kToolMergeMeshes,
  kToolVoxelizeMesh,
  kToolCreateCylinder,
  kToolCreateSphere,
  kToolCreateRectangle,
  kToolCreateTorus,
  kToolGraphs,
  kToolSurfelSmooth,
  kToolRefineSmooth,
  kToolRegisterPointClouds,
  kToolGreedyTriangulation,
  kToolPoissonReconstruction,
  kToolCleaningFilters,
  kToolWindowCount
};
extern Fl_Double_Window* gToolWindows[kToolWindowCount];

// Starts the dialog's 210 x 205 window with its frame box; null when it is already open
// (nothing is shown or raised then).
Fl_Double_Window* BeginToolDialog(ToolWindowIndex index, const char* title, Fl_Callback* closeCallback);
// Parameter rows: 20 pixels high at x 100, label to the left, label size 11.
Fl_Spinner* AddCountSpinner(const char* label, int y, double minimum, double maximum, double step, double value,
                            const char* tooltip);
Fl_Spinner* AddRealSpinner(const char* label, int y, double minimum, double maximum, double step, double value,
                           const char* tooltip);
Fl_Check_Button* AddCheckButton(const char* label, int y, int width, const char* tooltip);
// FLTK's spinner puts a typed value outside its range at the nearest end without a word. A spinner passed
// here keeps what was typed, so that Apply can say which value it uses instead (UsedInsteadText).
Fl_Spinner* KeepTypedValues(Fl_Spinner* spinner);
// The spinner's value as its field says it, as the user typed it; written out when the field says
// something else (empty, "-", or a value set by the program).
std::string SpinnerValueText(Fl_Spinner* spinner);
// "<label> <typed> is above <used>: <used> is used." (or "below"), the spinner's value said as typed.
std::string UsedInsteadText(const char* label, Fl_Spinner* spinner, double used);
// "Reset" (RevertToBackup) at (130, 150) and "Apply" at (130, 175).
void AddResetButton();
void AddApplyButton(Fl_Callback* applyCallback);
// Places the window at the main window plus (10, 60), non-modal, and shows it.
void EndToolDialog(Fl_Double_Window* window);
// Makes a dialog built on the tool frame wide enough for its texts: each label left of its field
// drawn whole inside the frame, each check button as wide as its label and inside the frame, the
// title whole in the window manager's title bar.
void FitToolDialogToItsTexts(Fl_Double_Window* window);
// The window width a title needs in the title bar (icon and three buttons included): the title's
// width in the bold title font and kTitleBarAllowance where that font's lines are
// kTitleBarLineHeight pixels tall (DejaVu Sans), more where they are taller.
int ToolDialogTitleWidth(const char* title);
constexpr int kTitleBarAllowance = 120;
constexpr int kTitleBarLineHeight = 14;
// The close callback's work: hides the window and clears its entry.
void CloseToolDialog(ToolWindowIndex index);

// Frame steps around a smoothing command: refuses while scanning holds the model, returns silently
// without a mesh or while another command runs, holds gSmoothingMeshes, rebuilds stale adjacency (the
// progress bar lets events through meanwhile) and runs body. A body that leaves the positions not finite
// is undone with a message.
void RunSmoothingCommand(const std::function<void()>& body);
// The frame's ending: bounding box, border-edge lines, face and vertex normals, buffers.
void RefreshAfterSmoothing();
// The Apply frame: RunSmoothingCommand around reading the dialog's parameters (readParameters returns
// the iteration count), running step that many times and RefreshAfterSmoothing. A step returns false
// when its work memory ran out: the iterations stop there after the "#1" report.
void RunApplyFrame(const std::function<int()>& readParameters, const std::function<bool()>& step);

// Restores the model from the internal backup ("Reset", Tools > Backup > "Revert").
void RevertToBackup(Fl_Widget* widget = nullptr, void* userData = nullptr);

extern const char* const kBackupMissingText;
