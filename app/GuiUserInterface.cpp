/*
 * Fills the user-interface seam's hooks with FLTK dialogs and makes them callable from any thread.
 * Calls made on the thread recorded by InstallGuiUserInterface run at once; other threads post
 * through Fl::awake. A posted message is shown without waiting, and a posted error is also kept in
 * a numbered list so that EndTheProgram can still show it if it never got through. A posted
 * question blocks its worker until the GUI thread answers. Everything posted waits, through
 * CallOnceNoMenuIsOpen, until no menu holds the event grab.
 */
#include "app/GuiUserInterface.h"

#include <FL/Fl.H>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/Application.h"
#include "app/MainMenu.h"
#include "app/MainWindow.h"
#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"
#include "imaging/ImageCommands.h"
#include "view/Lighting.h"
#include "view/ModelBuffers.h"
#include "view/ViewCallbacks.h"
#include "view/ViewCamera.h"
#include "platform/MessageDialog.h"
#include "platform/WindowHintsGui.h"

namespace {

// A default id matches no running thread, so until InstallGuiUserInterface sets it every caller
// takes the posted path.
std::thread::id gGuiThread;

struct PostedMessage {
  std::string text, caption;
  MessageIcon icon;
  int kept;  // KeepPostedError's number
};

void ShowPostedMessageNow(void* data) {
  // Takes ownership of what ShowMessage allocated: it is freed here whether or not the box is
  // shown.
  std::unique_ptr<PostedMessage> message(static_cast<PostedMessage*>(data));
  // False when the program's end has already shown this kept error; messages that are not errors
  // carry 0 and are always shown.
  if (TakePostedError(message->kept))
    RunMessageDialog(message->text, message->caption, message->icon, MessageButtons::Ok);
}

void ShowPostedMessage(void* data) { CallOnceNoMenuIsOpen(ShowPostedMessageNow, data); }

void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) {
  if (std::this_thread::get_id() != gGuiThread) {
    // A worker never touches widgets: the box is shown by the GUI thread and the worker goes on.
    // An error the full event queue takes no more of is still shown by the program's end.
    auto* message = new PostedMessage{text, caption, icon, KeepPostedError(text, caption, icon)};
    // A non-zero result means the queue refused the call, so the message is freed here; an error
    // stays kept for ShowPostedErrorsNotShown.
    if (Fl::awake(ShowPostedMessage, message) != 0) delete message;
    return;
  }
  RunMessageDialog(text, caption, icon, MessageButtons::Ok);
}

struct PostedQuestion {
  std::string text, caption;
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  bool yes = false;
};

void AskPostedQuestionNow(void* data) {
  auto* question = static_cast<PostedQuestion*>(data);
  // Only button 1 counts as yes; any other result, such as closing the box, answers no.
  bool yes = RunMessageDialog(question->text, question->caption, MessageIcon::Question, MessageButtons::YesNo) == 1;
  // The answer is written under the mutex, so the waiting worker cannot miss it between its check
  // and its wait.
  std::lock_guard<std::mutex> lock(question->mutex);
  question->yes = yes;
  question->done = true;
  question->answered.notify_one();
}

void AskPostedQuestion(void* data) { CallOnceNoMenuIsOpen(AskPostedQuestionNow, data); }

bool AskQuestion(const std::string& text, const std::string& caption, MessageIcon icon) {
  if (std::this_thread::get_id() == gGuiThread)
    return RunMessageDialog(text, caption, icon, MessageButtons::YesNo) == 1;
  // It lives on the worker's stack, and the wait below keeps it alive until the GUI callback has
  // written the answer.
  PostedQuestion question;
  question.text = text;
  question.caption = caption;
  Fl::awake(AskPostedQuestion, &question);
  std::unique_lock<std::mutex> lock(question.mutex);
  // The predicate covers spurious wake-ups and an answer that arrives before the wait begins.
  question.answered.wait(lock, [&] { return question.done; });
  return question.yes;
}

SaveChoice AskSaveChangesDialog(const std::string& text, const std::string& caption) {
  // Buttons 1 and 2 map to Save and Discard; any other result, such as closing the box, is Cancel.
  switch (RunMessageDialog(text, caption, MessageIcon::Question, MessageButtons::SaveDiscardCancel)) {
    case 1: return SaveChoice::Save;
    case 2: return SaveChoice::Discard;
    default: return SaveChoice::Cancel;
  }
}

bool AskOneLine(const std::string& prompt, const std::string& defaultAnswer, std::string* answer) {
  return RunLinePrompt(prompt, defaultAnswer, answer);
}

// Handles the events already pending without waiting for new ones.
void ProcessPendingEvents() { Fl::check(); }

// Sleeps the calling thread; on the GUI thread no events are handled meanwhile.
void Pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void ShowProgress(float value, const std::string& label, int labelColor) {
  ShowProgressOnBar(value, label.c_str(), labelColor);
}

void SetToggle(int index, bool on) { SetToggleButton(index, on); }

struct DeferredCall {
  void (*call)(void*);
  void* data;
};

void CallDeferred(void* deferred) {
  // Owns the record that CallOnceNoMenuIsOpen allocated; while a menu stays open, a fresh record
  // is queued and this one is freed, one per tick.
  std::unique_ptr<DeferredCall> owned(static_cast<DeferredCall*>(deferred));
  CallOnceNoMenuIsOpen(owned->call, owned->data);
}

// The errors posted by other threads and not shown yet, in the order posted.
struct KeptError {
  int number;
  std::string text, caption;
};
std::mutex gKeptErrorsAccess;
std::vector<KeptError> gKeptErrors;
int gErrorsKept = 0;

// The shell's steps, then what other threads said and the window has not shown.
void EndTheProgram(int exitCode) {
  RunShutdownSteps(exitCode);
  ShowPostedErrorsNotShown();
}

}  // namespace

int KeepPostedError(const std::string& text, const std::string& caption, MessageIcon icon) {
  // Only errors are kept; other messages are shown only if their posted call gets through.
  if (icon != MessageIcon::Error) return 0;
  std::lock_guard<std::mutex> lock(gKeptErrorsAccess);
  // The pre-increment makes the first number 1, which leaves 0 free to mean not kept.
  gKeptErrors.push_back({++gErrorsKept, text, caption});
  return gErrorsKept;
}

bool TakePostedError(int number) {
  if (number == 0) return true;
  std::lock_guard<std::mutex> lock(gKeptErrorsAccess);
  for (auto kept = gKeptErrors.begin(); kept != gKeptErrors.end(); ++kept) {
    if (kept->number != number) continue;
    // Erasing makes each number one-shot: a second take, or one after the shutdown sweep, returns
    // false.
    gKeptErrors.erase(kept);
    return true;
  }
  return false;
}

void ShowPostedErrorsNotShown() {
  // Those posted while one of these boxes is up are shown too.
  for (;;) {
    std::vector<KeptError> left;
    {
      std::lock_guard<std::mutex> lock(gKeptErrorsAccess);
      // The swap empties the shared list under the lock, and the boxes are then shown outside it,
      // so threads posting meanwhile are not blocked while a box is open.
      left.swap(gKeptErrors);
    }
    if (left.empty()) return;
    for (const KeptError& error : left) ShowMessageBoxNow(error.text, error.caption, MessageIcon::Error);
  }
}

void CallOnceNoMenuIsOpen(void (*call)(void*), void* data) {
  // A set grab is taken to mean an open menu, whose loop would swallow a box's clicks.
  if (!Fl::grab()) {
    call(data);
    return;
  }
  // Retried every 0.1 s: CallDeferred calls back here, which defers again for as long as the grab
  // lasts.
  Fl::add_timeout(0.1, CallDeferred, new DeferredCall{call, data});
}

void InstallMainWindowHooks() {
  // Starting from the installed hooks keeps those set elsewhere; only the hooks tied to the
  // window's widgets are replaced.
  UserInterfaceHooks hooks = InstalledUserInterface();
  hooks.showProgress = ShowProgress;
  hooks.progressBegins = DisableLightingForProgress;
  hooks.setMenuCheck = SetMenuItemChecked;
  hooks.setViewToggle = SetToggle;
  hooks.getViewToggle = ToggleButtonState;
  InstallUserInterface(hooks);
}

void InstallGuiUserInterface() {
  // Each later dialog call compares its thread with this one to choose between showing at once and
  // posting.
  gGuiThread = std::this_thread::get_id();
  UserInterfaceHooks hooks = InstalledUserInterface();
  hooks.showMessage = ShowMessage;
  hooks.askYesNo = AskQuestion;
  hooks.askSaveChanges = AskSaveChangesDialog;
  hooks.askLine = AskOneLine;
  hooks.processEvents = ProcessPendingEvents;
  hooks.pause = Pause;
  // The shell's shutdown steps; the seam then ends the process with the exit code.
  hooks.shutdown = EndTheProgram;
  InstallUserInterface(hooks);
  InstallMainWindowHooks();
  InstallGuiViewHooks();
}

void InstallGuiViewHooks() {
  // Built fresh rather than from what is installed, so only the hooks filled here are set.
  ViewHooks hooks;
  hooks.refresh = RefreshModelBuffers;
  hooks.reset = ResetViewGlState;
  hooks.clear = ClearViewGlState;
  hooks.setWindowTitle = SetMainWindowLabel;
  hooks.applyDefaultMaterial = [] { ApplyMaterialDiffused(nullptr, nullptr); };
  hooks.frameModel = [](bool onOrigin) { onOrigin ? FrameOrigin() : FrameModelAtNextFrame(); };
  InstallViewHooks(hooks);
  InstallImageViewGui();
}
