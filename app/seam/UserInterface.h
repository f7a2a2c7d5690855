// The one way algorithms, readers and writers reach the user: message boxes,
// questions, prompts, the progress bar, busy flags and the shutdown path.
// The GUI installs FLTK implementations at start-up; tests install a recorder.
// This header never includes FLTK or GL.
#pragma once

#include <string>

enum class MessageIcon { Information, Warning, Error, Question };
// The answers to the question whether to save a changed model.
enum class SaveChoice { Save, Discard, Cancel };

// Hooks of the running user interface. A null member falls back to a console
// form (messages to stdout, "No" to questions, cancel to prompts).
struct UserInterfaceHooks {
  void (*showMessage)(const std::string& text, const std::string& caption, MessageIcon icon) = nullptr;
  bool (*askYesNo)(const std::string& text, const std::string& caption, MessageIcon icon) = nullptr;
  // Save / Discard / Cancel; closing the dialog is Cancel.
  SaveChoice (*askSaveChanges)(const std::string& text, const std::string& caption) = nullptr;
  // One-line input dialog; false = cancelled.
  bool (*askLine)(const std::string& prompt, const std::string& defaultAnswer, std::string* answer) = nullptr;
  // Shows the progress bar at value (0..1, or 100 for "full") with label; labelColor is a toolkit colour.
  void (*showProgress)(float value, const std::string& label, int labelColor) = nullptr;
  // Called by BeginProgressBar so the GUI can drop GL lighting and texturing.
  void (*progressBegins)() = nullptr;
  // Lets the toolkit process pending events once (long commands stay responsive).
  void (*processEvents)() = nullptr;
  void (*pause)(int milliseconds) = nullptr;
  // Sets or clears the check mark of the menu item at path ("Rendering/Render/Colors").
  void (*setMenuCheck)(const char* path, bool checked) = nullptr;
  // Sets one of the fifteen view toggles under the view (index as in gViewToggleButtons).
  void (*setViewToggle)(int index, bool on) = nullptr;
  // Reads one of the fifteen view toggles.
  int (*getViewToggle)(int index) = nullptr;
  // The shell's steps before the process ends (ShutdownApplication then exits with the
  // code); a test recorder throws instead.
  void (*shutdown)(int exitCode) = nullptr;
};

void InstallUserInterface(const UserInterfaceHooks& hooks);
const UserInterfaceHooks& InstalledUserInterface();

// Message box with the system's caption ("Error", "Warning", "Information", "Done", ...).
void ShowMessageBox(const std::string& text, const std::string& caption, MessageIcon icon);
// Icon from the caption: "Error" -> error, "Warning" -> warning, anything else -> information.
void ShowMessageBox(const std::string& text, const std::string& caption);
// Shows the box at once, also while a hold is on: for a report the program ends after, which a hold
// would never show.
void ShowMessageBoxNow(const std::string& text, const std::string& caption, MessageIcon icon);
// The box of a message another thread posted to the event loop: shown at once, past a hold, and
// not counted in gMessageBoxesShown, as it is none of the command that runs the loop meanwhile.
void ShowPostedMessageBox(const std::string& text, const std::string& caption);
// Message boxes shown so far by the calling thread: lets a command tell whether a failure has spoken
// yet (a box of another thread, such as the camera's, is not its own).
extern thread_local int gMessageBoxesShown;
// Holds the message boxes its thread shows while it lives: their texts are kept in order and none is
// shown, so that a command reading many files can tell what went wrong with each in one box.
// gMessageBoxesShown still counts them. The innermost of nested holds keeps the texts; boxes of other
// threads, and those shown while the program ends, are shown as ever.
class HeldMessages {
 public:
  HeldMessages();
  ~HeldMessages();
  HeldMessages(const HeldMessages&) = delete;
  HeldMessages& operator=(const HeldMessages&) = delete;
  // The texts held since the last Take, a blank line between two; the hold goes on.
  std::string Take();
  void Hold(const std::string& text);

 private:
  std::string texts_;
  HeldMessages* outer_;
};
bool AskYesNo(const std::string& text, const std::string& caption);
// Asks whether to save a changed model; without a user interface to ask, the answer is Discard.
SaveChoice AskSaveChanges(const std::string& text, const std::string& caption);
// The one-line input dialog; false when the user cancelled.
bool AskLine(const std::string& prompt, const std::string& defaultAnswer, std::string* answer);
// AskLine followed by ValidatePositiveNumber; false on cancel or a rejected answer
// (the rejection has shown its message).
bool AskPositiveNumber(const std::string& prompt, const std::string& defaultAnswer, double* value);
void PauseMilliseconds(int milliseconds);
void SetMenuCheck(const char* path, bool checked);
void SetViewToggle(int index, bool on);
// The state of a view toggle: the GUI's check button, or (without a GUI) the value
// last set, starting with HLines, 3DAxis and Info on.
int GetViewToggle(int index);

// The status line drawn in the view's info text ("Running" at start).
extern const char* gStatusText;
// A finished command's note in the status line (text of static storage). The view shows it in place of
// the shading text until that text would change; a busy text or a reset replaces it for good.
void ShowStatusNote(const char* text);
// The status text for the view's shading text: the note while it is on show and covers this text.
const char* StatusOverShading(const char* shadingText);

// Indices of the view toggles under the view.
enum ViewToggle {
  kToggleVertexNormals = 0,
  kToggleFaceNormals = 1,
  kTogglePoints = 2,
  kToggle3DAxis = 3,
  kToggleShading = 4,
  kToggleBBox = 5,
  kToggleWireframe = 6,
  kToggleMesh = 7,
  kToggleHiddenLines = 8,
  kToggleInfo = 9,
  kToggleGrids = 10,
  kToggleEdges = 11,
  kToggleBBoxDimensions = 12,
  kToggleAnimate = 13,
  kToggleDots = 14,
  kViewToggleCount = 15
};

// Progress bar of the main window, shared by every long command.
void BeginProgressBar();
// Nothing happens for a total that is not positive (no division by zero).
void UpdateProgressBar(int i, float total);
void EndProgressBar();
// The step rule of UpdateProgressBar: the bar is refreshed only at multiples of this.
int ProgressStep(float total);
extern int gProgressLastPercent;

// Ends the program after ResetSystem and the scanner's releases. Exit code 0 for
// a normal close, 1 after a fatal failure. Never returns.
[[noreturn]] void ShutdownApplication(int exitCode = 0);
// What ShutdownApplication runs before the process ends (set by the shell).
extern void (*gShutdownCleanup)();

// Checks a number typed by the user: a full parse of a positive decimal number.
// Shows "Why don't you insert a positive numerical number?" and returns 0 otherwise.
int ValidatePositiveNumber(const char* text);

// Busy flags: one per kind of long command; the view turns the first set one
// into the status line, the shell refuses new commands while any is set.
extern int gRetrievingSystemInfo;
extern int gReadingFiles;
extern int gFilteringPoints;
extern int gRegisteringMeshes;
extern int gVoxelizingMeshes;
extern int gMergingMeshes;
extern int gSubdividingMeshes;
extern int gSmoothingMeshes;
extern int gFillingHoles;
extern int gDecimatingMeshes;
extern int gGeneratingMeshes;
extern int gExportingFiles;
extern int gAdjacencyBuildRunning;
// The status text of the first busy flag set, in the view's order of precedence; null when none.
const char* BusyStatusText();
// True when text is the status text of a busy flag (set or not).
bool IsBusyStatusText(const char* text);
bool AnyBusyFlagSet();
// Every busy flag down: what set them was cut short by an exception that reached the event loop.
void ClearBusyFlags();

// Sets a busy flag for the life of a scope.
class BusyFlagScope {
 public:
  explicit BusyFlagScope(int& flag) : flag_(flag) { flag_ = 1; }
  ~BusyFlagScope() { flag_ = 0; }
  BusyFlagScope(const BusyFlagScope&) = delete;
  BusyFlagScope& operator=(const BusyFlagScope&) = delete;

 private:
  int& flag_;
};
