// The camera driver's settings panel is another program: the first installed of qv4l2 and
// guvcview, started without a shell on the camera's device node and reaped when it ends,
// which tells whether it ended with an error and what it said.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/ExternalPrograms.h"
#include "tests/support/FakePrograms.h"
#include "tests/support/TestPaths.h"

namespace {

// Until done() holds, at most a minute: the started program runs on its own time.
bool WaitFor(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Gone for good: a zombie would still answer.
bool Reaped(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

TEST(ExternalPrograms, TheFirstInstalledControlProgramStartsOnTheCamerasDeviceAndIsReaped) {
  PathOfFakePrograms path(TestTempFile("control-programs"));
  path.AddRecorder("guvcview");
  pid_t pid = 0;
  EXPECT_EQ(StartCameraControlProgram(2, &pid), "guvcview");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(path.ArgumentsFile("guvcview")); }));
  // guvcview in its control-panel mode: without it, it would stream from the camera held open.
  EXPECT_EQ(path.Arguments("guvcview"), "-d\n/dev/video2\n-z\n");
  EXPECT_TRUE(WaitFor([&] { return Reaped(pid); }));

  // qv4l2 comes first when both are there.
  path.AddRecorder("qv4l2");
  pid = 0;
  EXPECT_EQ(StartCameraControlProgram(0, &pid), "qv4l2");
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(path.ArgumentsFile("qv4l2")); }));
  EXPECT_EQ(path.Arguments("qv4l2"), "-d\n/dev/video0\n");
  EXPECT_TRUE(WaitFor([&] { return Reaped(pid); }));
}

// How a started program ended, as its reaper tells it: an error status or a signal, with the
// last lines it wrote to its standard error, or none of that.
TEST(ExternalPrograms, TheReaperTellsWhetherTheProgramEndedWithAnError) {
  PathOfFakePrograms path(TestTempFile("ending-programs"));
  struct Case {
    const char* script;
    bool error;
    const char* said;
  };
  const Case cases[] = {
      {"echo 'opening /dev/video0' >&2\necho >&2\necho 'could not start a video stream' >&2\nexit 1", true,
       "opening /dev/video0\ncould not start a video stream"},
      {"echo one >&2; echo two >&2; echo three >&2; exit 4", true, "two\nthree"},
      {"kill -TERM $$", true, ""},
      {"echo 'a warning only' >&2\nexit 0", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    path.AddScript("panel", c.script);
    std::shared_ptr<ProgramOutcome> outcome;
    const pid_t pid = StartProgram({"panel"}, &outcome);
    ASSERT_GT(pid, 0);
    ASSERT_NE(outcome, nullptr);
    ASSERT_TRUE(WaitFor([&] {
      std::lock_guard<std::mutex> lock(outcome->lock);
      return outcome->ended;
    }));
    std::string said = "untouched";
    EXPECT_EQ(ProgramEndedWithError(*outcome, &said), c.error);
    if (c.error) EXPECT_EQ(said, c.said);
    EXPECT_TRUE(Reaped(pid));
  }
}

// A control panel stays open when this program quits, and may still complain on its standard
// error then without being ended for it.
TEST(ExternalPrograms, AStartedProgramOutlivesTheProgramThatStartedIt) {
  PathOfFakePrograms path(TestTempFile("outliving-programs"));
  const std::string go = path.folder + "/go", done = path.folder + "/done";
  path.AddScript("panel", "while [ ! -e '" + go + "' ]; do sleep 0.01; done\necho 'a late complaint' >&2\necho alive > '" +
                              done + "'");
  const pid_t starter = fork();
  ASSERT_GE(starter, 0);
  if (starter == 0) _exit(StartProgram({"panel"}) > 0 ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(starter, &status, 0), starter);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ofstream(go).close();
  EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(done); }));
}

TEST(ExternalPrograms, NothingStartsWhenNeitherIsInstalled) {
  PathOfFakePrograms path(TestTempFile("no-control-programs"));
  // A file of the name that cannot be run is no program either.
  path.AddRecorder("qv4l2");
  std::filesystem::permissions(path.folder + "/qv4l2", std::filesystem::perms::owner_read);
  pid_t pid = 0;
  EXPECT_EQ(StartCameraControlProgram(1, &pid), "");
  EXPECT_EQ(pid, 0);
  EXPECT_EQ(StartProgram({}), 0);
}

}  // namespace
