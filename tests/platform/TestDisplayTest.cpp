// The display the test command gives the window tests (scripts/run-on-xvfb.sh, run by test.sh): on a
// loaded machine Xvfb answered after the command had stopped waiting for it, and every window test ran
// with DISPLAY ":" and failed. The display is waited for while Xvfb lives; an Xvfb that ends or does not
// answer stops the run with a message, and nothing runs without a display.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/support/FakePrograms.h"
#include "tests/support/TestPaths.h"

namespace {

struct ScriptRun {
  int status = -1;
  std::string output;  // standard output and error
};

// Runs the script around command with the fake programs before the system's on PATH.
ScriptRun RunOnXvfb(const PathOfFakePrograms& fakes, const std::string& command, const char* wait = "300") {
  const std::string line = "PATH='" + fakes.folder + "':'" + fakes.saved + "' ORVANE_XVFB_WAIT=" + wait + " '" +
                           ORVANE_SOURCE_DIR + "/scripts/run-on-xvfb.sh' " + command + " 2>&1";
  ScriptRun run;
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, got);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// A command that tells the display it was given.
const char* const kTellDisplay = "sh -c 'echo \"display [$DISPLAY]\"'";

}  // namespace

TEST(TestDisplay, TheCommandRunsOnTheDisplayXvfbReportsAndEndsWithItsOwnStatus) {
  PathOfFakePrograms fakes(TestTempFile("fake-xvfb"));
  // As Xvfb -displayfd does once it takes connections; it runs until it is stopped.
  fakes.AddScript("Xvfb", "printf '42\\n' >&5\nexec sleep 600");
  ScriptRun run = RunOnXvfb(fakes, kTellDisplay);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("display [:42]"), std::string::npos) << run.output;
  run = RunOnXvfb(fakes, "sh -c 'exit 3'");
  EXPECT_EQ(run.status, 3) << run.output;
}

TEST(TestDisplay, AnXvfbThatEndsOrDoesNotAnswerStopsTheRunWithAMessageAndNothingRuns) {
  struct Case {
    const char* what;
    const char* xvfb;  // the fake's shell lines
    const char* wait;  // ORVANE_XVFB_WAIT
    const char* said;
  } cases[] = {
      {"ends", "echo 'Fatal server error: no screens found' >&2\nexit 1", "300",
       "Xvfb ended before its display was ready; Xvfb said:\nFatal server error: no screens found"},
      {"never answers", "echo 'still starting' >&2\nexec sleep 600", "1",
       "Xvfb's display was not ready after 1 s (ORVANE_XVFB_WAIT); Xvfb said:\nstill starting"},
      {"writes no number", "printf 'x\\n' >&5\nexec sleep 600", "300", "Xvfb gave no display number (it wrote \"x\")"},
  };
  for (const Case& c : cases) {
    PathOfFakePrograms fakes(TestTempFile("fake-xvfb"));
    fakes.AddScript("Xvfb", c.xvfb);
    const ScriptRun run = RunOnXvfb(fakes, kTellDisplay, c.wait);
    EXPECT_NE(run.status, 0) << c.what;
    EXPECT_NE(run.output.find(c.said), std::string::npos) << c.what << ": " << run.output;
    EXPECT_EQ(run.output.find("display ["), std::string::npos) << c.what << ": " << run.output;
  }
}
