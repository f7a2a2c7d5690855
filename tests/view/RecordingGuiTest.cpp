// The screen recorder in the real main window: whatever ends a recording (quitting by menu, key
// or close box, New Project) leaves the video at the chosen path, and a video that could not be
// written whole leaves the old file as it was and says why.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <FL/Fl.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Spinner.H>
#include <FL/glut.H>
#include <FL/x.H>
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/MainMenu.h"
#include "app/MainWindow.h"
#include "app/seam/UserInterface.h"
#include "platform/FileDialog.h"
#include "tests/shell/ShellGuiFixture.h"
#include "tests/support/FileContents.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"
#include "tests/support/WriteFailures.h"
#include "view/ScreenRecorder.h"
#include "view/ViewFrame.h"

namespace fs = std::filesystem;

namespace {

// The recorder's clock moves half a second at every look: each recorded draw adds five frames
// at the default 10 FPS, however fast the view draws.
long gClockReads = 0;
double HalfSecondSteps() { return 0.5 * gClockReads++; }
// Draws recorded before the recording is ended: the start reads the clock once, each kept draw once.
constexpr int kRecordedDraws = 3;
const long kFramesAtLeast = VideoFramesAtStop(0.5 * (kRecordedDraws + 1), 10);

// The folder the video goes to, made empty by each test (a video left by an earlier one
// would be asked about) and handed to a re-run child (a quitting road ends its process)
// through the environment.
constexpr const char* kFolderVariable = "ORVANE_TEST_RECORDING_FOLDER";
std::string RecordingFolder() {
  if (const char* inherited = std::getenv(kFolderVariable)) return inherited;
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "." + test->name();
  std::replace(name.begin(), name.end(), '/', '_');
  const std::string folder = TestTempFile("recordings/" + name);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  fs::create_directories(folder);
  setenv(kFolderVariable, folder.c_str(), 1);
  return folder;
}

// File > "Screen Video Recorder" in the main window, then "Start Recording" to path (".avi"
// added), with the recorder's own settings but "Color".
void StartRecordingTo(const std::string& path, bool color = true) {
  EnsureMainWindowAndView();
  gRecorderClock = HalfSecondSteps;
  gClockReads = 0;
  gDialogAnswer = path;
  gFileDialogOverride = AnswerDialog;
  gMainMenuBar->picked(gMainMenuBar->find_item(ShowScreenRecorder));
  ASSERT_NE(gScreenRecorder, nullptr);
  gScreenRecorder->colorButton->value(color ? 1 : 0);
  gScreenRecorder->startRecording->value(1);
  gScreenRecorder->startRecording->do_callback();
}

// The view records as it draws: kRecordedDraws more draws than it had recorded (of these
// tests' clock) when called.
void RecordSomeDraws() {
  ASSERT_TRUE(gScreenRecorder->Recording());
  const long until = std::max(gClockReads, 1L) + kRecordedDraws;
  ASSERT_TRUE(PumpUntil([until] { return gClockReads >= until; }, 120))
      << "the view recorded " << gClockReads - 1 << " draws";
}

// What the window manager sends when a window's close box is clicked.
void ClickCloseBox(Fl_Window* window) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = fl_xid(window);
  e.xclient.message_type = XInternAtom(fl_display, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(fl_display, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(fl_display, fl_xid(window), False, NoEventMask, &e);
  XFlush(fl_display);
}

struct QuitRoad {
  const char* name;
  std::function<void()> take;
};

const QuitRoad kQuitRoads[] = {
    {"FileExit", [] { gMainMenuBar->picked(gMainMenuBar->find_item(SaveSettingsAndExit)); }},
    {"AltQInTheMenu", [] { MenuShortcut('q', FL_ALT); }},
    {"AltQInTheView", [] { TypeKey(gMainWindow, glut_window, 'q', FL_ALT); }},
    {"MainWindowCloseBox",
     [] {
       ClickCloseBox(gMainWindow);
       PumpUntil([] { return false; }, 60);
     }},
};

void PrintTo(const QuitRoad& road, std::ostream* out) { *out << road.name; }

// In a child process of its own: records, then quits by road. The shell's own shutdown steps
// run (the tests' user interface would only note the request); messages go to stderr.
void RecordThenQuit(const QuitRoad& road, const std::string& path) {
  StartRecordingTo(path);
  if (testing::Test::HasFatalFailure()) std::exit(2);
  UserInterfaceHooks hooks = InstalledUserInterface();
  hooks.shutdown = RunShutdownSteps;
  hooks.showMessage = [](const std::string& text, const std::string&, MessageIcon) {
    std::fprintf(stderr, "message: %s\n", text.c_str());
  };
  InstallUserInterface(hooks);
  gShutdownCleanup = [] {
    std::error_code ignored;
    fs::remove_all(TestHome(), ignored);
  };
  RecordSomeDraws();
  if (testing::Test::HasFatalFailure()) std::exit(2);
  road.take();
  std::fprintf(stderr, "still running after %s\n", road.name);
}

// The video is at path with every frame it was given, and nothing is left beside it.
void ExpectWholeVideo(const std::string& folder, const std::string& path, int width = 0, int height = 0) {
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"clip.avi"}) << "a .saving folder or no video";
  cv::VideoCapture video(path, cv::CAP_FFMPEG);
  ASSERT_TRUE(video.isOpened()) << path;
  const long written = static_cast<long>(video.get(cv::CAP_PROP_FRAME_COUNT));
  EXPECT_GE(written, kFramesAtLeast);
  long read = 0;
  cv::Mat frame;
  while (video.read(frame)) {
    ++read;
    if (width) {  // the writer takes even sides
      EXPECT_NEAR(frame.cols, width, 1);
      EXPECT_NEAR(frame.rows, height, 1);
    }
  }
  EXPECT_EQ(read, written);
}

class RecordingEndsWhenTheProgramQuits : public testing::TestWithParam<QuitRoad> {};

TEST_P(RecordingEndsWhenTheProgramQuits, WithTheVideoAtTheChosenPath) {
  const std::string folder = RecordingFolder();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RecordThenQuit(GetParam(), folder + "/clip"), testing::ExitedWithCode(0),
              testing::Not(testing::HasSubstr("message:")));
  ExpectWholeVideo(folder, folder + "/clip.avi");
  unsetenv(kFolderVariable);
}

INSTANTIATE_TEST_SUITE_P(Roads, RecordingEndsWhenTheProgramQuits, testing::ValuesIn(kQuitRoads),
                         [](const testing::TestParamInfo<QuitRoad>& info) { return std::string(info.param.name); });

class Recording : public testing::Test {
 protected:
  void SetUp() override { folder_ = RecordingFolder(); }
  void TearDown() override {
    delete gScreenRecorder;
    gScreenRecorder = nullptr;
    gFileDialogOverride = nullptr;
    gRecorderClock = steadyClock_;
    unsetenv(kFolderVariable);
  }
  std::string folder_;
  double (*const steadyClock_)() = gRecorderClock;
};

TEST_F(Recording, EndsWithNewProjectWithTheVideoAtTheChosenPath) {
  StartRecordingTo(folder_ + "/clip");
  RecordSomeDraws();
  gMainMenuBar->picked(gMainMenuBar->find_item(NewProject));
  EXPECT_FALSE(gScreenRecorder->Recording());
  EXPECT_STREQ(gScreenRecorder->startRecording->label(), "Start Recording");
  ExpectWholeVideo(folder_, folder_ + "/clip.avi", gViewWidth, gViewHeight);
  EXPECT_TRUE(Ui().messages.empty());
}

// How far a picture is from grey: the largest difference between two of its channels.
int LargestChannelDifference(const cv::Mat& picture) {
  std::vector<cv::Mat> channels;
  cv::split(picture, channels);
  double largest = 0.0;
  for (int a = 0; a < 3; ++a) {
    cv::Mat difference;
    cv::absdiff(channels[a], channels[(a + 1) % 3], difference);
    double differs = 0.0;
    cv::minMaxLoc(difference, nullptr, &differs);
    largest = std::max(largest, differs);
  }
  return static_cast<int>(largest);
}

// "Color" switched while the view is recorded takes effect for the next recording: the video goes
// on whole in the mode it began with.
TEST_F(Recording, SwitchingColorWhileRecordingKeepsTheVideoWholeInItsMode) {
  for (const bool color : {true, false}) {
    SCOPED_TRACE(color ? "begun in colour" : "begun in grey");
    fs::remove(folder_ + "/clip.avi");
    Ui().Clear();
    StartRecordingTo(folder_ + "/clip", color);
    RecordSomeDraws();
    gScreenRecorder->colorButton->value(color ? 0 : 1);
    gScreenRecorder->colorButton->do_callback();
    RecordSomeDraws();
    gScreenRecorder->startRecording->value(0);
    gScreenRecorder->startRecording->do_callback();
    EXPECT_TRUE(Ui().messages.empty()) << Ui().messages[0].text;
    ExpectWholeVideo(folder_, folder_ + "/clip.avi", gViewWidth, gViewHeight);
    // The view has colour: a video begun in grey shows none of it, one begun in colour keeps it.
    cv::VideoCapture video(folder_ + "/clip.avi", cv::CAP_FFMPEG);
    cv::Mat frame, last;
    int mostColoured = 0;
    while (video.read(frame)) {
      mostColoured = std::max(mostColoured, LargestChannelDifference(frame));
      last = frame.clone();
    }
    ASSERT_FALSE(last.empty());
    if (color)
      EXPECT_GT(LargestChannelDifference(last), 40) << "the last frame is grey";
    else
      EXPECT_LT(mostColoured, 12) << "a frame has colour";
  }
}

// A recording that ends before its first frame, or with Skip Frames 0 (which records none), was
// refused as if the writer had failed: the reason says that no frame was recorded, and why.
TEST_F(Recording, ARecordingOfNoFrameSaysSoAndLeavesNothing) {
  const struct {
    int skip;
    const char* reason;
  } cases[] = {
      {0, "No frame was recorded: with Skip Frames 0 none is (1 records every display of the view)."},
      {20, "No frame was recorded: it ended before its first, and one in every 20 displays of the view is recorded."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.skip);
    Ui().Clear();
    StartRecordingTo(folder_ + "/clip");
    ASSERT_TRUE(gScreenRecorder->Recording());
    gScreenRecorder->skipFrames->value(c.skip);
    for (int i = 0; i < 5; ++i) gScreenRecorder->RecordFrame(gViewWidth, gViewHeight);
    gScreenRecorder->startRecording->value(0);
    gScreenRecorder->startRecording->do_callback();
    EXPECT_TRUE(Ui().HasMessage("Error", "The video " + folder_ + "/clip.avi was not saved.\n\n" + c.reason));
    EXPECT_TRUE(FolderEntries(folder_).empty()) << "something was left";
  }
}

const std::string kOldVideo = "the user's video, kept byte for byte\n";

// Records over an old clip.avi in folder while writes fail, and stops with "Stop Recording".
void RecordOverAnOldVideoAndStop(const std::string& folder, const std::function<void()>& writesFail,
                                 const std::function<void()>& writesWork) {
  WriteWholeFile(folder + "/clip.avi", kOldVideo);
  Ui().yesNoAnswers = {true};  // replace it
  StartRecordingTo(folder + "/clip");
  ASSERT_EQ(Ui().questions.size(), 1u);
  writesFail();
  RecordSomeDraws();
  gScreenRecorder->startRecording->value(0);
  gScreenRecorder->startRecording->do_callback();
  writesWork();
  EXPECT_FALSE(gScreenRecorder->Recording());
  EXPECT_TRUE(ReadWholeFile(folder + "/clip.avi") == kOldVideo) << "the old video was changed";
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"clip.avi"}) << "something was left beside it";
}

TEST_F(Recording, AFileSizeLimitKeepsTheOldVideoAndSaysWhy) {
  std::unique_ptr<FileSizeLimit> limit;
  RecordOverAnOldVideoAndStop(
      folder_, [&] { limit = std::make_unique<FileSizeLimit>(8192); }, [&] { limit.reset(); });
  EXPECT_TRUE(Ui().HasMessage("Error", "The video " + folder_ +
                                          "/clip.avi was not saved.\n\nThe file would be larger than the file "
                                          "size limit this program runs under."));
}

TEST_F(Recording, AFullDiskKeepsTheOldVideoAndSaysWhy) {
  const std::string disk = folder_ + "/disk";
  SmallDisk small(disk, 32 * 1024);
  if (!small.Mounted()) GTEST_SKIP() << small.Problem();
  RecordOverAnOldVideoAndStop(disk, [] {}, [] {});
  EXPECT_TRUE(Ui().HasMessage("Error", "The video " + disk +
                                          "/clip.avi was not saved.\n\nThere is no space left on the disk."));
}

// A place where nothing can be written is named before anything is recorded, and nothing is
// asked or left there.
TEST_F(Recording, APlaceThatCannotBeWrittenIsRefusedAtTheStartWithTheReason) {
  struct Case {
    const char* name;
    const char* chosen;  // below the test's folder
    std::function<void(const std::string& folder)> prepare;
    const char* reason;
    bool asRootToo;
  };
  const Case cases[] = {
      {"missing folder", "missing/clip", [](const std::string&) {}, "does not exist.", true},
      {"a folder's name", "clip", [](const std::string& folder) { fs::create_directory(folder + "/clip.avi"); },
       "clip.avi is a folder.", true},
      {"read-only folder", "locked/clip",
       [](const std::string& folder) {
         fs::create_directory(folder + "/locked");
         WriteWholeFile(folder + "/locked/clip.avi", kOldVideo);
         chmod((folder + "/locked").c_str(), 0555);
       },
       "cannot be written", false},  // root writes anywhere
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.asRootToo && geteuid() == 0) {
      std::printf("[ NOTE     ] \"%s\" needs a user other than root\n", c.name);
      continue;
    }
    const std::string folder = folder_ + "/" + c.name;
    fs::create_directories(folder);
    c.prepare(folder);
    const std::vector<std::string> before = FolderEntries(folder);
    Ui().Clear();
    StartRecordingTo(folder + "/" + c.chosen);
    EXPECT_FALSE(gScreenRecorder->Recording());
    EXPECT_EQ(gScreenRecorder->startRecording->value(), 0);
    EXPECT_TRUE(Ui().questions.empty());
    EXPECT_TRUE(Ui().HasMessage("Error", "The video " + folder + "/" + c.chosen + ".avi cannot be saved.\n\n"))
        << (Ui().messages.empty() ? "no message" : Ui().messages[0].text);
    EXPECT_TRUE(Ui().HasMessage("Error", c.reason)) << (Ui().messages.empty() ? "no message" : Ui().messages[0].text);
    EXPECT_EQ(FolderEntries(folder), before);
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
      if (e.is_directory()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
  }
}

}  // namespace
