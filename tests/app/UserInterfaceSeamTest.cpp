/*
 * Tests the user-interface seam against the recorder behind Ui(), which logs message boxes,
 * prompts, progress repaints, event-processing calls and shutdowns. The seam's functions are
 * called directly and each result is checked against that log. The tests cover validating a
 * positive number, prompting with cancel, the progress bar's refresh rule, the precedence of busy
 * flags, holding messages per thread, and shutdown through the installed hook. Several assertions
 * expect the log to start each test empty.
 */
#include <gtest/gtest.h>

#include <thread>

#include "app/seam/UserInterface.h"
#include "tests/support/UiRecorder.h"

namespace {

// One parameter case: the text to validate and the expected result, 1 for accepted and 0 for
// refused.
struct NumberCase {
  const char* text;
  int valid;
};

class PositiveNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(PositiveNumber, AcceptsOnlyAPositiveDecimal) {
  // The streamed text names the failing case in the output.
  EXPECT_EQ(ValidatePositiveNumber(GetParam().text), GetParam().valid) << GetParam().text;
  // A refusal must show exactly one error box with fixed text and caption; an acceptance shows
  // none.
  if (GetParam().valid) {
    EXPECT_TRUE(Ui().messages.empty());
  } else {
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_EQ(Ui().messages[0].text, "Why don't you insert a positive numerical number?");
    EXPECT_EQ(Ui().messages[0].caption, "Error");
  }
}

// A leading or trailing dot and surrounding spaces are accepted. A sign, zero in any spelling, a
// lone dot, two dots, an exponent and trailing letters are refused, so "positive" means greater
// than zero.
INSTANTIATE_TEST_SUITE_P(Answers, PositiveNumber,
                         testing::Values(NumberCase{"12.5", 1}, NumberCase{"3", 1}, NumberCase{".5", 1},
                                         NumberCase{"7.", 1}, NumberCase{" 70.0 ", 1}, NumberCase{"-3", 0},
                                         NumberCase{"", 0}, NumberCase{"0", 0}, NumberCase{"0.000", 0},
                                         NumberCase{".", 0}, NumberCase{"1.2.3", 0}, NumberCase{"1e3", 0},
                                         NumberCase{"12a", 0}));

TEST(PositiveNumber, NullIsRefusedSilently) {
  // Unlike the empty string, a null pointer is refused without any box.
  EXPECT_EQ(ValidatePositiveNumber(nullptr), 0);
  EXPECT_TRUE(Ui().messages.empty());
}

TEST(AskPositiveNumber, ReadsTheAnswerOrReportsCancel) {
  // The queued answers are used one per prompt. "2.5" is accepted, the cancel answer returns false
  // with no box, and "x" fails validation and shows the error box, so three prompts are logged.
  Ui().lineAnswers = {"2.5", kCancelAnswer, "x"};
  double value = 0;
  EXPECT_TRUE(AskPositiveNumber("Iterations:", "1", &value));
  EXPECT_EQ(value, 2.5);
  EXPECT_FALSE(AskPositiveNumber("Iterations:", "1", &value));
  EXPECT_TRUE(Ui().messages.empty());
  EXPECT_FALSE(AskPositiveNumber("Iterations:", "1", &value));
  EXPECT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().prompts.size(), 3u);
}

TEST(ProgressBar, StepRuleFollowsTheTotal) {
  // The step is not a fixed fraction of the total: 5000 and 10000 both give 2000, while 100000
  // gives 25000.
  EXPECT_EQ(ProgressStep(5000), 2000);
  EXPECT_EQ(ProgressStep(10000), 2000);
  EXPECT_EQ(ProgressStep(100000), 25000);
}

TEST(ProgressBar, RefreshesOnlyAtStepsAndNewPercentages) {
  // Begin paints once with "Waiting..." before any update.
  BeginProgressBar();
  ASSERT_EQ(Ui().progress.size(), 1u);
  EXPECT_EQ(Ui().progress[0].second, "Waiting...");
  for (int i = 0; i < 5000; ++i) UpdateProgressBar(i, 5000);
  // i = 0 gives 0 % (already shown), 2000 gives 40 %, 4000 gives 80 %.
  ASSERT_EQ(Ui().progress.size(), 3u);
  EXPECT_EQ(Ui().progress[1].second, "40%");
  EXPECT_EQ(Ui().progress[2].second, "80%");
  // One event-processing call for each repaint made by an update; Begin's repaint is not counted.
  EXPECT_EQ(Ui().processEventsCalls, 2);

  // Only the progress log is cleared, so the next Begin appends its "Waiting..." at index 0 again.
  Ui().progress.clear();
  BeginProgressBar();
  for (int i = 0; i < 100000; ++i) UpdateProgressBar(i, 100000);
  ASSERT_EQ(Ui().progress.size(), 4u);  // Waiting..., 25 %, 50 %, 75 %
  EXPECT_EQ(Ui().progress[3].second, "75%");

  // End paints the full bar with an empty label.
  EndProgressBar();
  EXPECT_EQ(Ui().progress.back().first, 100.0f);
  EXPECT_EQ(Ui().progress.back().second, "");
}

TEST(ProgressBar, EqualPercentagesRepaintOnce) {
  BeginProgressBar();
  UpdateProgressBar(2000, 5000);
  // The same step and the same 40 % again: no second repaint, so the log holds "Waiting..." and
  // one "40%".
  UpdateProgressBar(2000, 5000);
  EXPECT_EQ(Ui().progress.size(), 2u);
}

TEST(BusyFlags, FirstSetFlagInPrecedenceOrderWins) {
  EXPECT_EQ(BusyStatusText(), nullptr);
  EXPECT_FALSE(AnyBusyFlagSet());
  {
    // Each scope sets its flag and clears it on exit, as checked after the block. Reading files
    // takes precedence over smoothing when both are set.
    BusyFlagScope smoothing(gSmoothingMeshes);
    BusyFlagScope reading(gReadingFiles);
    EXPECT_STREQ(BusyStatusText(), "Reading files (Please wait...)");
  }
  EXPECT_EQ(gReadingFiles, 0);
  {
    BusyFlagScope exporting(gExportingFiles);
    EXPECT_EQ(BusyStatusText(), nullptr);  // the export flag is not shown
    EXPECT_TRUE(AnyBusyFlagSet());         // but it still blocks other commands
  }
  // This scope lasts to the end of the test, so its flag is cleared when the test returns.
  BusyFlagScope generating(gGeneratingMeshes);
  EXPECT_STREQ(BusyStatusText(), "Generating meshes (Please wait...)");
}

// While a command on one thread holds its messages, a box of another thread (the camera's capture) is
// shown as ever and is not counted as the command's own.
TEST(HeldMessages, HoldOnlyTheBoxesOfTheirOwnThread) {
  // The hold collects boxes shown on its own thread; Take returns their text.
  HeldMessages hold;
  const int shownBefore = gMessageBoxesShown;
  std::thread camera([] { ShowMessageBox("The camera stopped.", "Error", MessageIcon::Error); });
  camera.join();
  // The other thread's box leaves the shown count unchanged and goes straight to the recorder.
  EXPECT_EQ(gMessageBoxesShown, shownBefore);
  EXPECT_EQ(hold.Take(), "");
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0].text, "The camera stopped.");
  // A box on the holding thread is counted but held: the recorder still has only the camera's
  // message.
  ShowMessageBox("The file cannot be used: it is empty.", "Error", MessageIcon::Error);
  EXPECT_EQ(gMessageBoxesShown, shownBefore + 1);
  EXPECT_EQ(hold.Take(), "The file cannot be used: it is empty.");
  EXPECT_EQ(Ui().messages.size(), 1u);
}

// What the steps of the end say, while a hold is on, is shown: the hold never will.
TEST(HeldMessages, TheEndOfTheProgramShowsWhatItSays) {
  UserInterfaceHooks hooks = InstalledUserInterface();
  // An unmodified copy, reinstalled after the block so later tests use the plain recorder again.
  const UserInterfaceHooks recorder = hooks;
  hooks.shutdown = [](int exitCode) {
    ShowMessageBox("The video is not saved.", "Error", MessageIcon::Error);
    throw ShutdownRequested{exitCode};
  };
  InstallUserInterface(hooks);
  {
    HeldMessages hold;
    // During shutdown the hold is bypassed, so the hook's box reaches the recorder and Take finds
    // nothing.
    EXPECT_THROW(ShutdownApplication(1), ShutdownRequested);
    EXPECT_EQ(hold.Take(), "");
    // The hold is back for what its command says after.
    ShowMessageBox("held", "Error", MessageIcon::Error);
    EXPECT_EQ(hold.Take(), "held");
  }
  InstallUserInterface(recorder);
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0].text, "The video is not saved.");
}

TEST(Shutdown, GoesThroughTheInstalledHook) {
  // The recorder's shutdown hook logs the exit code and throws, so the test process keeps running.
  EXPECT_THROW(ShutdownApplication(0), ShutdownRequested);
  ASSERT_EQ(Ui().shutdowns.size(), 1u);
  EXPECT_EQ(Ui().shutdowns[0], 0);
}

}  // namespace
