/*
 * Routes the user-facing calls through the installed hook table and falls back to the console, a
 * sleep, or a No, Discard or cancel answer when a hook is null. Message boxes pass through a
 * per-thread stack of HeldMessages. While one lives, ShowMessageBox appends the text to the
 * innermost hold instead of showing it, and gMessageBoxesShown still counts it. The progress bar,
 * status note and busy flags are plain globals shared with the view and the shell.
 * ShutdownApplication drops any hold before its final steps so that their reports reach the user.
 */
#include "app/seam/UserInterface.h"

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

UserInterfaceHooks gHooks;
// Toggle states used while no GUI answers for them: HLines, 3DAxis and Info start on.
int gToggleStates[kViewToggleCount] = {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0};

// The icon is ignored; the flush makes the line appear at once even when stdout is buffered, as in
// a pipe.
void ConsoleMessage(const std::string& text, const std::string& caption, MessageIcon) {
  std::printf("[%s] %s\n", caption.c_str(), text.c_str());
  std::fflush(stdout);
}

// "Error" -> error, "Warning" -> warning, anything else -> information.
MessageIcon IconOfCaption(const std::string& caption) {
  if (caption == "Error") return MessageIcon::Error;
  if (caption == "Warning") return MessageIcon::Warning;
  return MessageIcon::Information;
}

}  // namespace

int gRetrievingSystemInfo = 0;
int gReadingFiles = 0;
int gFilteringPoints = 0;
int gRegisteringMeshes = 0;
int gVoxelizingMeshes = 0;
int gMergingMeshes = 0;
int gSubdividingMeshes = 0;
int gSmoothingMeshes = 0;
int gFillingHoles = 0;
int gDecimatingMeshes = 0;
int gGeneratingMeshes = 0;
int gExportingFiles = 0;
int gAdjacencyBuildRunning = 0;
int gProgressLastPercent = 0;
const char* gStatusText = "Running";
void (*gShutdownCleanup)() = nullptr;

namespace {
const char* gStatusNote = nullptr;
const char* gStatusNoteCovers = nullptr;  // the shading text the note stands in for; null until known
}  // namespace

// Clearing the covered text lets the next StatusOverShading call record whichever shading text the
// note first stands in for.
void ShowStatusNote(const char* text) {
  gStatusNote = text;
  gStatusNoteCovers = nullptr;
  gStatusText = text;
}

// The note counts as on show only while gStatusText is the very same pointer. Example: the note
// "Saved" is shown; a first call with "Flat" records "Flat" and returns "Saved", and later "Flat"
// calls also get "Saved". A call with "Smooth" drops the note and returns "Smooth", and after that
// "Flat" returns "Flat".
const char* StatusOverShading(const char* shadingText) {
  // Anything that set another text since (busy, reset, adjacency build) has ended the note.
  if (gStatusNote && gStatusText == gStatusNote) {
    if (!gStatusNoteCovers) gStatusNoteCovers = shadingText;
    if (std::strcmp(gStatusNoteCovers, shadingText) == 0) return gStatusNote;
  }
  // Once dropped the note never comes back; gStatusText itself is left as it is.
  gStatusNote = nullptr;
  return shadingText;
}

// The table is copied, so later changes to the caller's struct have no effect until it is
// installed again.
void InstallUserInterface(const UserInterfaceHooks& hooks) { gHooks = hooks; }
const UserInterfaceHooks& InstalledUserInterface() { return gHooks; }

thread_local int gMessageBoxesShown = 0;

namespace {
// Per thread: a worker's box shown while a command on the GUI thread holds its own is no reason of that command.
thread_local HeldMessages* tHeldMessages = nullptr;
}  // namespace

// Pushes this hold onto the thread's stack and pops it in the destructor, so holds must end in the
// reverse order they began; texts never taken are discarded unshown.
HeldMessages::HeldMessages() : outer_(tHeldMessages) { tHeldMessages = this; }
HeldMessages::~HeldMessages() { tHeldMessages = outer_; }

// Swapping empties texts_, so the next Hold starts without a separator.
std::string HeldMessages::Take() {
  std::string texts;
  texts.swap(texts_);
  return texts;
}

// Hold("a") then Hold("b") gives "a\n\nb".
void HeldMessages::Hold(const std::string& text) {
  if (!texts_.empty()) texts_ += "\n\n";
  texts_ += text;
}

// Counted like any other box even though it bypasses a hold.
void ShowMessageBoxNow(const std::string& text, const std::string& caption, MessageIcon icon) {
  ++gMessageBoxesShown;
  if (gHooks.showMessage)
    gHooks.showMessage(text, caption, icon);
  else
    ConsoleMessage(text, caption, icon);
}

// Neither checks the hold nor counts the box.
void ShowPostedMessageBox(const std::string& text, const std::string& caption) {
  const MessageIcon icon = IconOfCaption(caption);
  if (gHooks.showMessage)
    gHooks.showMessage(text, caption, icon);
  else
    ConsoleMessage(text, caption, icon);
}

// A held box keeps only its text; caption and icon are dropped.
void ShowMessageBox(const std::string& text, const std::string& caption, MessageIcon icon) {
  if (!tHeldMessages) {
    ShowMessageBoxNow(text, caption, icon);
    return;
  }
  ++gMessageBoxesShown;
  tHeldMessages->Hold(text);
}

void ShowMessageBox(const std::string& text, const std::string& caption) {
  ShowMessageBox(text, caption, IconOfCaption(caption));
}

bool AskYesNo(const std::string& text, const std::string& caption) {
  if (gHooks.askYesNo) return gHooks.askYesNo(text, caption, MessageIcon::Question);
  ConsoleMessage(text + " (answered No)", caption, MessageIcon::Question);
  return false;
}

SaveChoice AskSaveChanges(const std::string& text, const std::string& caption) {
  if (gHooks.askSaveChanges) return gHooks.askSaveChanges(text, caption);
  ConsoleMessage(text, caption, MessageIcon::Question);
  return SaveChoice::Discard;
}

// Without a hook there is no console prompt; the answer is a cancel.
bool AskLine(const std::string& prompt, const std::string& defaultAnswer, std::string* answer) {
  if (gHooks.askLine) return gHooks.askLine(prompt, defaultAnswer, answer);
  return false;
}

// *value is written only on success; a rejected answer has already shown its error box, or held it
// when a hold is on.
bool AskPositiveNumber(const std::string& prompt, const std::string& defaultAnswer, double* value) {
  std::string answer;
  if (!AskLine(prompt, defaultAnswer, &answer)) return false;
  if (!ValidatePositiveNumber(answer.c_str())) return false;
  *value = std::atof(answer.c_str());
  return true;
}

void PauseMilliseconds(int milliseconds) {
  if (gHooks.pause)
    gHooks.pause(milliseconds);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SetMenuCheck(const char* path, bool checked) {
  if (gHooks.setMenuCheck) gHooks.setMenuCheck(path, checked);
}

// An out-of-range index is ignored; the stored state is updated before the hook runs.
void SetViewToggle(int index, bool on) {
  if (index < 0 || index >= kViewToggleCount) return;
  gToggleStates[index] = on ? 1 : 0;
  if (gHooks.setViewToggle) gHooks.setViewToggle(index, on);
}

int GetViewToggle(int index) {
  if (index < 0 || index >= kViewToggleCount) return 0;
  if (gHooks.getViewToggle) return gHooks.getViewToggle(index);
  return gToggleStates[index];
}

// ---- progress bar ------------------------------------------------------------

int ProgressStep(float total) { return total > 10000.0f ? static_cast<int>(total / 4.0f) : 2000; }

void BeginProgressBar() {
  if (gHooks.progressBegins) gHooks.progressBegins();
  if (gHooks.showProgress) gHooks.showProgress(0.0f, "Waiting...", 255);
  gProgressLastPercent = 0;
}

// Example: total 20000 gives step 5000, so the bar moves at i = 5000, 10000 and 15000 (25%, 50%,
// 75%). i = 0 rounds to 0%, equal to the percent Begin set, so it is skipped. For total 500 the
// step is 2000, so the first refresh comes at i = 2000, clamped to 100%.
void UpdateProgressBar(int i, float total) {
  // A count of zero (a four-vertex file's "count - 4") or a NaN total has no fraction.
  if (!(total > 0.0f)) return;
  int step = ProgressStep(total);
  if (step <= 0 || i % step != 0) return;
  float fraction = std::clamp(static_cast<float>(i) / total, 0.0f, 1.0f);
  // Rounds half up: a fraction of 0.255 gives 26.
  int percent = static_cast<int>(std::floor(fraction * 100.0f + 0.5f));
  // An unchanged percent skips both the repaint and the event processing.
  if (percent == gProgressLastPercent) return;
  char label[32];
  std::snprintf(label, sizeof label, "%d%%", percent);
  if (gHooks.showProgress) gHooks.showProgress(fraction, label, 255);
  gProgressLastPercent = percent;
  if (gHooks.processEvents) gHooks.processEvents();
}

// 100 is the hook's value for full; gProgressLastPercent is reset only by BeginProgressBar.
void EndProgressBar() {
  if (gHooks.showProgress) gHooks.showProgress(100.0f, "", 255);
}

// ---- shutdown ----------------------------------------------------------------

void ShutdownApplication(int exitCode) {
  // What the steps of the end say is shown: no hold lives on to show it. (A test's shutdown hook
  // throws; the holds are back for the frames it unwinds.)
  struct HoldsOff {
    // The member initialiser runs before the constructor body, so it captures the hold that was
    // active before it is cleared.
    HeldMessages* const held = tHeldMessages;
    HoldsOff() { tHeldMessages = nullptr; }
    ~HoldsOff() { tHeldMessages = held; }
  } holdsOff;
  // Order: the shell's hook, then the cleanup, then the flush and exit. std::exit does not unwind
  // this frame, so the destructor restores the hold only when the hook throws.
  if (gHooks.shutdown) gHooks.shutdown(exitCode);
  if (gShutdownCleanup) gShutdownCleanup();
  std::fflush(stdout);
  std::exit(exitCode);
}

// ---- number check ------------------------------------------------------------

int ValidatePositiveNumber(const char* text) {
  // A null text returns 0 without any message.
  if (!text) return 0;
  // Blanks around the number are forgiven; inside it only digits and one dot.
  const char* begin = text;
  while (*begin == ' ' || *begin == '\t') ++begin;
  const char* end = begin;
  while (*end) ++end;
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) --end;
  int digits = 0, dots = 0;
  // An empty or all-blank text fails here. " 2.5 " passes, while "1e3", "-1" and "." fail the
  // character scan. "0.0" passes the scan but fails the positivity test.
  bool ok = end > begin;
  for (const char* p = begin; ok && p < end; ++p) {
    if (*p >= '0' && *p <= '9')
      ++digits;
    else if (*p == '.')
      ++dots;
    else
      ok = false;
  }
  ok = ok && digits > 0 && dots <= 1;
  if (ok) {
    // The range holds only digits and at most one dot, so strtod reads all of it; isfinite rejects
    // a digit string long enough to overflow.
    double value = std::strtod(std::string(begin, end).c_str(), nullptr);
    ok = std::isfinite(value) && value > 0.0;
  }
  if (!ok) {
    // This goes through ShowMessageBox, so the message is held and counted while a hold is on.
    ShowMessageBox("Why don't you insert a positive numerical number?", "Error", MessageIcon::Error);
    return 0;
  }
  return 1;
}

// ---- busy flags --------------------------------------------------------------

namespace {

struct BusyRow {
  int* flag;
  const char* text;
};
// Row order is the precedence of BusyStatusText. gExportingFiles and gAdjacencyBuildRunning have
// no row, so they give no status text but still count in AnyBusyFlagSet and are cleared by
// ClearBusyFlags.
const BusyRow kBusyRows[] = {
    {&gRetrievingSystemInfo, "Retrieving system information (Please wait...)"},
    {&gReadingFiles, "Reading files (Please wait...)"},
    {&gFilteringPoints, "Filtering points/meshes (Please wait...)"},
    {&gRegisteringMeshes, "Registering meshes (Please wait...)"},
    {&gVoxelizingMeshes, "Voxelizing meshes (Please wait...)"},
    {&gMergingMeshes, "Merging meshes (Please wait...)"},
    {&gSubdividingMeshes, "Subdividing meshes (Please wait...)"},
    {&gSmoothingMeshes, "Smoothing meshes (Please wait...)"},
    {&gFillingHoles, "Filling holes (Please wait...)"},
    {&gDecimatingMeshes, "Decimating meshes (Please wait...)"},
    {&gGeneratingMeshes, "Generating meshes (Please wait...)"},
};

}  // namespace

const char* BusyStatusText() {
  for (const BusyRow& row : kBusyRows)
    if (*row.flag) return row.text;
  return nullptr;
}

// Compares contents, so a copy of a row's text also matches.
bool IsBusyStatusText(const char* text) {
  if (!text) return false;
  for (const BusyRow& row : kBusyRows)
    if (std::strcmp(row.text, text) == 0) return true;
  return false;
}

bool AnyBusyFlagSet() {
  return BusyStatusText() != nullptr || gExportingFiles || gAdjacencyBuildRunning;
}

void ClearBusyFlags() {
  for (const BusyRow& row : kBusyRows) *row.flag = 0;
  gExportingFiles = 0;
  gAdjacencyBuildRunning = 0;
}
