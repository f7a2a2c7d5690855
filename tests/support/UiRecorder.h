// A user interface for tests: records every message, answers questions and
// prompts from a script, and turns a shutdown into an exception.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "app/seam/UserInterface.h"

struct RecordedMessage {
  std::string text;
  std::string caption;
  MessageIcon icon;
};

// Thrown where the program would end.
struct ShutdownRequested {
  int exitCode;
};

struct UiRecorder {
  std::vector<RecordedMessage> messages;
  std::vector<std::string> questions;       // Yes/No texts asked
  std::deque<bool> yesNoAnswers;            // answered in order; then defaultYesNo
  bool defaultYesNo = false;
  std::vector<std::string> saveQuestions;   // Save / Discard / Cancel texts asked
  std::vector<std::string> saveCaptions;    // and their captions
  std::deque<SaveChoice> saveAnswers;       // answered in order; then defaultSaveChoice
  SaveChoice defaultSaveChoice = SaveChoice::Discard;
  std::vector<std::string> prompts;         // one-line prompts asked
  std::deque<std::string> lineAnswers;      // answered in order; "\x18" = cancel; then cancel
  std::vector<int> pauses;
  std::vector<int> shutdowns;               // exit codes requested
  std::vector<std::pair<float, std::string>> progress;
  int processEventsCalls = 0;
  std::vector<std::pair<std::string, bool>> menuChecks;
  std::vector<std::pair<int, bool>> viewToggles;

  void Clear() { *this = UiRecorder(); }
  // Convenience: true when some message had this caption and its text contained needle.
  bool HasMessage(const std::string& caption, const std::string& needle = "") const;
};

// The recorder installed for the current test (cleared before each test).
UiRecorder& Ui();
// Installs the recorder hooks (the test main does this before every test).
void InstallUiRecorder();
// The cancel answer for UiRecorder::lineAnswers.
constexpr const char* kCancelAnswer = "\x18";
