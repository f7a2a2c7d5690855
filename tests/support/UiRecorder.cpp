/*
 * Routes each user-interface hook to one file-local recorder: messages, progress, pauses, menu
 * checks and view toggles are appended to its logs, while questions and prompts are logged and
 * then answered from the front of their script deques. Once a script is empty, yes/no and save
 * questions return the recorder's defaults and line prompts act as cancelled. Shutdown throws
 * ShutdownRequested, so code after the call does not run.
 */
#include "tests/support/UiRecorder.h"

namespace {

UiRecorder gRecorder;

void RecordMessage(const std::string& text, const std::string& caption, MessageIcon icon) {
  gRecorder.messages.push_back({text, caption, icon});
}

bool AnswerYesNo(const std::string& text, const std::string&, MessageIcon) {
  gRecorder.questions.push_back(text);
  if (gRecorder.yesNoAnswers.empty()) return gRecorder.defaultYesNo;
  bool answer = gRecorder.yesNoAnswers.front();
  gRecorder.yesNoAnswers.pop_front();
  return answer;
}

SaveChoice AnswerSaveChanges(const std::string& text, const std::string& caption) {
  gRecorder.saveQuestions.push_back(text);
  gRecorder.saveCaptions.push_back(caption);
  if (gRecorder.saveAnswers.empty()) return gRecorder.defaultSaveChoice;
  const SaveChoice answer = gRecorder.saveAnswers.front();
  gRecorder.saveAnswers.pop_front();
  return answer;
}

bool AnswerLine(const std::string& prompt, const std::string&, std::string* answer) {
  gRecorder.prompts.push_back(prompt);
  if (gRecorder.lineAnswers.empty()) return false;
  std::string next = gRecorder.lineAnswers.front();
  gRecorder.lineAnswers.pop_front();
  // A kCancelAnswer entry cancels just as an empty script does, and *answer is left untouched.
  if (next == kCancelAnswer) return false;
  *answer = next;
  return true;
}

void RecordProgress(float value, const std::string& label, int) { gRecorder.progress.push_back({value, label}); }
void RecordProcessEvents() { ++gRecorder.processEventsCalls; }
void RecordPause(int ms) { gRecorder.pauses.push_back(ms); }
void RecordMenuCheck(const char* path, bool on) { gRecorder.menuChecks.push_back({path, on}); }
void RecordViewToggle(int index, bool on) { gRecorder.viewToggles.push_back({index, on}); }
void RecordShutdown(int exitCode) {
  gRecorder.shutdowns.push_back(exitCode);
  // The exit code is logged before the throw, so a test that catches ShutdownRequested still finds
  // it in shutdowns.
  throw ShutdownRequested{exitCode};
}

}  // namespace

// An empty needle is found in any text, so the default checks the caption alone.
bool UiRecorder::HasMessage(const std::string& caption, const std::string& needle) const {
  for (const RecordedMessage& m : messages)
    if (m.caption == caption && m.text.find(needle) != std::string::npos) return true;
  return false;
}

UiRecorder& Ui() { return gRecorder; }

void InstallUiRecorder() {
  UserInterfaceHooks hooks;
  hooks.showMessage = RecordMessage;
  hooks.askYesNo = AnswerYesNo;
  hooks.askSaveChanges = AnswerSaveChanges;
  hooks.askLine = AnswerLine;
  hooks.showProgress = RecordProgress;
  hooks.processEvents = RecordProcessEvents;
  hooks.pause = RecordPause;
  hooks.setMenuCheck = RecordMenuCheck;
  hooks.setViewToggle = RecordViewToggle;
  hooks.shutdown = RecordShutdown;
  InstallUserInterface(hooks);
}
