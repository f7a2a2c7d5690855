// Clip planes, screenshots and colour tools in a real GL view under Xvfb, checked by pixels.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "app/model/Model.h"
#include "app/model/RenderFlags.h"
#include "platform/DesktopSettings.h"
#include "platform/ShellHelpers.h"
#include "app/seam/UserInterface.h"
#include "platform/FileDialog.h"
#include "rendering/SectionPlanes.h"
#include "tests/support/FileContents.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/ScriptedFileDialog.h"
#include "tests/support/UiRecorder.h"
#include "tests/support/WriteFailures.h"
#include "tests/view/ViewTestSupport.h"
#include "view/Colorize.h"
#include "view/ScreenCapture.h"
#include "view/ScreenRecorder.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Window.H>
#include <opencv2/videoio.hpp>
#include "view/ViewCamera.h"
#include "view/ViewFrame.h"

#include <FL/glut.H>
#include <FL/x.H>

namespace {

// The recorder's clock: the tests say how long each drawn frame took.
double (*const gSteadyClock)() = gRecorderClock;
double gNow = 0.0;
double TestClock() { return gNow; }

class ViewCapture : public testing::Test {
 protected:
  void SetUp() override {
    OpenViewTestWindow();
    ResetViewForTest();
    ResetSectionState();
    SetViewToggle(kToggleInfo, false);
    SetViewToggle(kToggle3DAxis, false);
    gAxisSize = 0.0f;
    for (int i = 0; i < 3; ++i) gBackgroundColorTop[i] = gBackgroundColorBottom[i] = 0.0f;
    gNow = 0.0;
    gRecorderClock = TestClock;
    gDialogAnswer.clear();  // each test chooses its own
    gDialogFilter = 0;
    dir_ = std::filesystem::temp_directory_path() / ("orvane_capture_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    gFileDialogOverride = nullptr;
    gRecorderClock = gSteadyClock;
    ResetSectionState();
    ResetViewForTest();
    HideViewTestWindow();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  Frame Empty() {
    const int drawModel = gRenderFlags.drawModel;
    gRenderFlags.drawModel = 0;
    Frame f = RenderFrame();
    gRenderFlags.drawModel = drawModel;
    return f;
  }
  std::filesystem::path dir_;
};

TEST_F(ViewCapture, ClipPlaneHidesHalfTheModelAndReverseTheOtherHalf) {
  // The planes cut through the middle of the view, also for a model away from the origin.
  for (const Float3& at : {Float3{}, Float3{5.0f, 5.0f, 0.0f}}) {
    SCOPED_TRACE(at.x);
    ResetSectionState();
    MeshData sphere = MakeIcosphere(2, 1.0f);
    for (Float3& v : sphere.vertices) v = Float3{v.x + at.x, v.y + at.y, v.z + at.z};
    ShowMeshInView(sphere);
    const Frame background = Empty();
    const int whole = RenderFrame().CountDifferent(background);
    ASSERT_GT(whole, 1000);
    gShowSectionPlanes = 1;
    EXPECT_EQ(RenderFrame().CountDifferent(background), whole);  // no plane enabled: nothing cut or drawn

    gShowSectionPlanes = 0;
    ApplySectionToggle("YZ-Plane", 1);  // keeps the side of larger x
    const Frame kept = RenderFrame();
    const int half = kept.CountDifferent(background);
    EXPECT_GT(half, whole * 3 / 10);
    EXPECT_LT(half, whole * 7 / 10);
    ApplySectionToggle("Reverse", 1);
    const Frame other = RenderFrame();
    const int otherHalf = other.CountDifferent(background);
    EXPECT_GT(otherHalf, whole * 3 / 10);
    EXPECT_LT(otherHalf, whole * 7 / 10);
    // The two halves lie on opposite sides of the picture.
    int keptLeft = 0, otherLeft = 0;
    for (int y = 0; y < kept.height; ++y)
      for (int x = 0; x < kept.width / 2; ++x) {
        const Rgb a = kept.At(x, y), b = other.At(x, y), g = background.At(x, y);
        if (std::abs(a.r - g.r) + std::abs(a.g - g.g) + std::abs(a.b - g.b) > 24) ++keptLeft;
        if (std::abs(b.r - g.r) + std::abs(b.g - g.g) + std::abs(b.b - g.b) > 24) ++otherLeft;
      }
    EXPECT_NE(keptLeft > half / 2, otherLeft > otherHalf / 2);

    // Shown planes add their translucent rectangle.
    gShowSectionPlanes = 1;
    EXPECT_GT(RenderFrame().CountDifferent(background), otherHalf);
  }
}

TEST_F(ViewCapture, ScreenshotFileMatchesTheViewAndKeepsItsExtension) {
  ShowMeshInView(MakeUnitCube());
  gBackgroundColorBottom[2] = 0.8f;
  gFileDialogOverride = AnswerDialog;
  gDialogAnswer = (dir_ / "shot.png").string();  // typed with its extension
  gDialogFilter = 0;                                // png
  SaveScreenshot();
  ASSERT_TRUE(std::filesystem::exists(gDialogAnswer)) << "saved as shot.png, not shot.png.png";
  EXPECT_FALSE(std::filesystem::exists(gDialogAnswer + ".png"));
  EXPECT_TRUE(Ui().HasMessage("Done", "Image has been saved at " + gDialogAnswer));

  const cv::Mat saved = cv::imread(gDialogAnswer, cv::IMREAD_COLOR);
  const Frame view = RenderFrame();
  ASSERT_EQ(saved.cols, view.width);
  ASSERT_EQ(saved.rows, view.height);
  int differing = 0;
  for (int y = 0; y < view.height; ++y)
    for (int x = 0; x < view.width; ++x) {
      const Rgb v = view.At(x, y);
      const cv::Vec3b s = saved.at<cv::Vec3b>(view.height - 1 - y, x);
      if (std::abs(v.r - s[2]) > 3 || std::abs(v.g - s[1]) > 3 || std::abs(v.b - s[0]) > 3) ++differing;
    }
  EXPECT_EQ(differing, 0);

  gDialogAnswer = (dir_ / "second").string();
  gDialogFilter = 1;  // bmp
  SaveScreenshot();
  EXPECT_TRUE(std::filesystem::exists(gDialogAnswer + ".bmp"));

  // Over that file, a write that fails on the way keeps it and says why.
  const std::string second = gDialogAnswer + ".bmp";
  const std::string before = ReadWholeFile(second);
  const std::vector<std::string> listing = FolderEntries(dir_.string());
  Ui().Clear();
  Ui().yesNoAnswers = {true};
  {
    FileSizeLimit limit(12288);
    SaveScreenshot();
  }
  EXPECT_TRUE(ReadWholeFile(second) == before) << "the picture was changed";
  EXPECT_EQ(FolderEntries(dir_.string()), listing);
  EXPECT_TRUE(Ui().HasMessage("Error", "Image is not saved.\n\nThe file would be larger than the file size limit"));
  EXPECT_FALSE(Ui().HasMessage("Done"));

  gDialogAnswer = (dir_ / "missing" / "x").string();  // folder absent: not written
  SaveScreenshot();
  EXPECT_TRUE(Ui().HasMessage("Error", "Image is not saved.\n\nThe folder " + (dir_ / "missing").string() +
                                           " does not exist."));
}

TEST_F(ViewCapture, ScreenAsBackgroundShowsTheGrabbedFrame) {
  gBackgroundColorTop[1] = 1.0f;  // green at the top, black at the bottom
  SetScreenAsBackground();
  for (int i = 0; i < 3; ++i) gBackgroundColorTop[i] = 0.0f;  // the gradient would be black now
  const Frame f = Empty();
  EXPECT_GT(f.At(f.width / 2, f.height - 2).g, 200);  // the texture still shows green at the top
  ResetBackgroundColors();
  const Frame reset = Empty();
  const Rgb bottom = reset.At(reset.width / 2, 0);
  EXPECT_NEAR(bottom.b, 229, 12);
  EXPECT_LT(reset.At(reset.width / 2, reset.height - 1).g, 12);
}

TEST_F(ViewCapture, GradientAlongXColoursTheModel) {
  ShowMeshInView(MakeIcosphere(1, 1.0f));
  ApplyGradientAlongX(nullptr, nullptr);
  ASSERT_NE(gVertexColors, nullptr);
  EXPECT_EQ(gColorsShown, 1);
  EXPECT_TRUE(Ui().menuChecks.size() > 0 && Ui().menuChecks.back().second);
  // A snapshot of a smaller model (taken before an Append) is retaken at the present count.
  const ColorRGBA last = gVertexColors[gVertexCount - 1];
  DeleteModelArray(gBackupColors);
  gBackupColors = NewModelArray<ColorRGBA>(2);
  gBackupColors[0] = gBackupColors[1] = ColorRGBA{0.9f, 0.9f, 0.9f, 1.0f};
  gBackupColorCount = 2;
  OnRgbIntensityValue(-0.25f);
  EXPECT_NEAR(gVertexColors[gVertexCount - 1].r, last.r - 0.25f, 1e-5f);
  EXPECT_NEAR(gVertexColors[gVertexCount - 1].b, last.b - 0.25f, 1e-5f);
  OnChannelIntensityValues(0.0f, 0.0f, 0.0f);  // back to the snapshot
  EXPECT_NEAR(gVertexColors[gVertexCount - 1].g, last.g, 1e-5f);
  ClearVertexColors();
  EXPECT_EQ(gVertexColors, nullptr);
  EXPECT_EQ(gColorsShown, 0);
}

int CountVideoFrames(const std::string& path, int* width, int* height) {
  cv::VideoCapture video(path);
  if (!video.isOpened()) return -1;
  int n = 0;
  cv::Mat frame;
  while (video.read(frame)) {
    *width = frame.cols;
    *height = frame.rows;
    ++n;
  }
  return n;
}

std::string VideoFourcc(const std::string& path) {
  cv::VideoCapture video(path);
  const int code = static_cast<int>(video.get(cv::CAP_PROP_FOURCC));
  std::string text;
  for (int i = 0; i < 4; ++i) text += static_cast<char>((code >> (8 * i)) & 255);
  return text;
}

// What the codec chooser offered and how the test answered it.
struct ChooserVisit {
  int line = 0;  // the line to pick; 0 keeps the selection; -1 presses Cancel
  bool seen = false;
  std::vector<std::string> lines;
  int selected = 0;  // the line selected when the chooser opened
  std::string picked;
};
ChooserVisit gChooser;

void AnswerCodecChooser(void*) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
    if (!w->label() || std::string(w->label()) != "Video Compression") continue;
    Fl_Hold_Browser* list = nullptr;
    Fl_Button *ok = nullptr, *cancel = nullptr;
    for (int i = 0; i < w->children(); ++i) {
      Fl_Widget* c = w->child(i);
      if (auto* b = dynamic_cast<Fl_Hold_Browser*>(c)) list = b;
      const std::string label = c->label() ? c->label() : "";
      if (label == "OK") ok = dynamic_cast<Fl_Button*>(c);
      if (label == "Cancel") cancel = dynamic_cast<Fl_Button*>(c);
    }
    if (!list || !ok || !cancel) break;
    gChooser.seen = true;
    for (int i = 1; i <= list->size(); ++i) gChooser.lines.push_back(list->text(i));
    gChooser.selected = list->value();
    if (gChooser.line < 0) {
      cancel->do_callback();
      return;
    }
    if (gChooser.line > 0) list->select(gChooser.line);
    if (list->value() > 0) gChooser.picked = std::string(list->text(list->value())).substr(0, 4);
    ok->do_callback();
    return;
  }
  Fl::repeat_timeout(0.02, AnswerCodecChooser);
}

void StartRecording(int skip) {
  ShowScreenRecorder();
  gScreenRecorder->skipFrames->value(skip);
  gScreenRecorder->startRecording->value(1);
  gScreenRecorder->ToggleRecording();
}

TEST_F(ViewCapture, TenRecordedFramesReadBackAtTheViewSize) {
  ShowMeshInView(MakeUnitCube());
  gFileDialogOverride = AnswerDialog;
  gDialogAnswer = (dir_ / "clip").string();
  StartRecording(1);
  ASSERT_TRUE(gScreenRecorder->Recording());
  EXPECT_EQ(gScreenRecorder->path, gDialogAnswer + ".avi");
  for (int i = 0; i < 10; ++i) {
    RenderFrame();
    gNow += 0.1;  // as fast as the video plays (FPS 10)
  }
  gScreenRecorder->startRecording->value(0);
  gScreenRecorder->ToggleRecording();
  int w = 0, h = 0;
  EXPECT_EQ(CountVideoFrames(gDialogAnswer + ".avi", &w, &h), 10);
  EXPECT_EQ(w, gViewWidth);
  EXPECT_EQ(h, gViewHeight);
  EXPECT_EQ(VideoFourcc(gDialogAnswer + ".avi"), "MJPG");  // "Codec" on: the default, nothing asked
}

TEST_F(ViewCapture, RecorderSkipsFramesAndSwitchesOffWithoutAFile) {
  gFileDialogOverride = [](const FileDialogRequest&) { return FileDialogResult(); };
  StartRecording(1);
  EXPECT_EQ(gScreenRecorder->startRecording->value(), 0);  // no file: not left on
  EXPECT_FALSE(gScreenRecorder->Recording());

  gFileDialogOverride = AnswerDialog;
  gDialogAnswer = (dir_ / "every_third.avi").string();  // already named: no second .avi
  RenderFrame();
  StartRecording(3);
  for (int i = 0; i < 9; ++i) {
    RenderFrame();
    gNow += 0.1 / 3;  // every third frame kept as fast as the video plays
  }
  // Replacing the recorder mid-recording finishes its video.
  ShowScreenRecorder();
  EXPECT_FALSE(std::filesystem::exists(gDialogAnswer + ".avi"));
  int w = 0, h = 0;
  EXPECT_EQ(CountVideoFrames(gDialogAnswer, &w, &h), 3);
  EXPECT_EQ(gScreenRecorder->skipFrames->value(), 20);  // a fresh recorder
  delete gScreenRecorder;
  gScreenRecorder = nullptr;
}

TEST_F(ViewCapture, CodecOffAsksForACodecAndRecordsWithTheChosenOne) {
  ShowMeshInView(MakeUnitCube());
  gFileDialogOverride = AnswerDialog;
  struct Case {
    const char* name;
    int line;  // 0 keeps the chooser's selection, -1 cancels
    bool color;
    bool recorded;
  };
  const Case cases[] = {
      {"default", 0, true, true},   // opens on Motion-JPEG
      {"second", 2, true, true},    // another codec of the list
      {"again", 0, true, true},     // opens on the previous choice
      {"grey", 1, false, true},     // the grey list's first line
      {"cancelled", -1, true, false},
  };
  std::string previous;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gChooser = ChooserVisit();
    gChooser.line = c.line;
    gDialogAnswer = (dir_ / c.name).string();
    ShowScreenRecorder();
    gScreenRecorder->skipFrames->value(1);
    gScreenRecorder->colorButton->value(c.color ? 1 : 0);
    gScreenRecorder->codecButton->value(0);
    gScreenRecorder->startRecording->value(1);
    Fl::add_timeout(0.0, AnswerCodecChooser);
    gScreenRecorder->ToggleRecording();
    Fl::remove_timeout(AnswerCodecChooser);
    ASSERT_TRUE(gChooser.seen) << "no codec chooser appeared";
    ASSERT_GE(gChooser.lines.size(), 2u);
    EXPECT_EQ(gChooser.lines[0].substr(0, 4), "MJPG");
    const std::string name = c.name;
    if (name == "default") {
      EXPECT_EQ(gChooser.selected, 1);
    } else if (name == "second") {
      EXPECT_NE(gChooser.picked, "MJPG");
    } else if (name == "again") {
      EXPECT_EQ(gChooser.picked, previous);
    }
    if (!c.recorded) {
      EXPECT_EQ(gScreenRecorder->startRecording->value(), 0);
      EXPECT_FALSE(gScreenRecorder->Recording());
      EXPECT_FALSE(std::filesystem::exists(gDialogAnswer + ".avi"));
      continue;
    }
    ASSERT_TRUE(gScreenRecorder->Recording());
    for (int i = 0; i < 3; ++i) {
      RenderFrame();
      gNow += 0.1;
    }
    gScreenRecorder->startRecording->value(0);
    gScreenRecorder->ToggleRecording();
    int w = 0, h = 0;
    EXPECT_EQ(CountVideoFrames(gDialogAnswer + ".avi", &w, &h), 3);
    EXPECT_EQ(VideoFourcc(gDialogAnswer + ".avi"), gChooser.picked);
    previous = gChooser.picked;
  }
  EXPECT_NE(previous, "");
  delete gScreenRecorder;
  gScreenRecorder = nullptr;
}

// However fast the view draws, the video plays as long as the recording took: a slow view's
// frames are held, a fast view's are thinned to the rate written in the file.
TEST_F(ViewCapture, TheVideoPlaysAsLongAsTheRecordingTook) {
  ShowMeshInView(MakeUnitCube());
  gFileDialogOverride = AnswerDialog;
  struct Case {
    const char* name;
    int skip, fps;
    double secondsPerDraw;
    int draws;
  };
  const Case cases[] = {
      {"slow", 1, 10, 0.25, 12},     // 3 s at 4 frames a second
      {"skipping", 20, 10, 0.01, 550},  // 5.5 s, one frame in 20 kept: 5 a second
      {"fast", 1, 10, 0.02, 100},    // 2 s at 50 frames a second
      {"fps25", 2, 25, 0.03, 40},    // 1.2 s, one frame in 2 kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gNow = 100.0;
    gDialogAnswer = (dir_ / c.name).string();
    ShowScreenRecorder();
    gScreenRecorder->fps->value(c.fps);
    gScreenRecorder->skipFrames->value(c.skip);
    gScreenRecorder->startRecording->value(1);
    gScreenRecorder->ToggleRecording();
    ASSERT_TRUE(gScreenRecorder->Recording());
    for (int i = 0; i < c.draws; ++i) {
      RenderFrame();
      gNow += c.secondsPerDraw;
    }
    gScreenRecorder->startRecording->value(0);
    gScreenRecorder->ToggleRecording();
    const double recorded = c.draws * c.secondsPerDraw;
    cv::VideoCapture video(gDialogAnswer + ".avi");
    ASSERT_TRUE(video.isOpened());
    EXPECT_NEAR(video.get(cv::CAP_PROP_FPS), c.fps, 1e-6);
    int w = 0, h = 0;
    const int frames = CountVideoFrames(gDialogAnswer + ".avi", &w, &h);
    EXPECT_NEAR(frames / static_cast<double>(c.fps), recorded, 1.0 / c.fps) << frames << " frames";
  }
  delete gScreenRecorder;
  gScreenRecorder = nullptr;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A screenshot or a recording over a file that is there: the question names the file with the
// extension the row adds; "No" keeps it (and the recorder off), "Yes" replaces it, a recording
// only once it ends.
TEST_F(ViewCapture, ScreenshotsAndRecordingsAskBeforeReplacingAFile) {
  ShowMeshInView(MakeUnitCube());
  gFileDialogOverride = AnswerDialog;
  const std::string old = "the user's file\n";
  const std::string shot = (dir_ / "shot.png").string(), clip = (dir_ / "clip.avi").string();
  std::ofstream(shot) << old;
  std::ofstream(clip) << old;
  const auto question = [](const char* name) {
    return std::vector<std::string>{std::string("The file ") + name + " already exists.\nDo you want to replace it?"};
  };

  gDialogAnswer = (dir_ / "shot").string();
  gDialogFilter = 0;  // png
  Ui().yesNoAnswers = {false};
  SaveScreenshot();
  EXPECT_EQ(Ui().questions, question("shot.png"));
  EXPECT_TRUE(ReadFile(shot) == old) << "the picture was changed";
  Ui().Clear();
  Ui().yesNoAnswers = {true};
  SaveScreenshot();
  EXPECT_EQ(Ui().questions, question("shot.png"));
  EXPECT_EQ(cv::imread(shot).cols, gViewWidth);

  gDialogAnswer = (dir_ / "clip").string();
  Ui().Clear();
  Ui().yesNoAnswers = {false};
  StartRecording(1);
  EXPECT_EQ(Ui().questions, question("clip.avi"));
  EXPECT_FALSE(gScreenRecorder->Recording());
  EXPECT_EQ(gScreenRecorder->startRecording->value(), 0);
  EXPECT_TRUE(ReadFile(clip) == old) << "the video was changed";
  Ui().Clear();
  Ui().yesNoAnswers = {true};
  StartRecording(1);
  EXPECT_EQ(Ui().questions, question("clip.avi"));
  ASSERT_TRUE(gScreenRecorder->Recording());
  for (int i = 0; i < 5; ++i) {
    RenderFrame();
    gNow += 0.1;
  }
  EXPECT_TRUE(ReadFile(clip) == old) << "the video was changed while recording";
  gScreenRecorder->startRecording->value(0);
  gScreenRecorder->ToggleRecording();
  int w = 0, h = 0;
  EXPECT_EQ(CountVideoFrames(clip, &w, &h), 5);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"clip.avi", "shot.png"}));
  delete gScreenRecorder;
  gScreenRecorder = nullptr;
}

// The recorder stays above the window whose view it records: a click in the view would hide
// its "Stop Recording" button otherwise.
TEST_F(ViewCapture, TheRecorderIsKeptAboveTheViewsWindow) {
  ShowScreenRecorder();
  for (int i = 0; i < 200 && !gScreenRecorder->shown(); ++i) Fl::wait(0.01);
  ASSERT_TRUE(gScreenRecorder->shown());
  Window owner = 0;
  ASSERT_TRUE(XGetTransientForHint(fl_display, fl_xid(gScreenRecorder), &owner));
  ASSERT_NE(glut_window, nullptr);
  EXPECT_EQ(owner, fl_xid(glut_window->top_window()));
  delete gScreenRecorder;
  gScreenRecorder = nullptr;
}

std::string gPressedInWindow;  // the title of the window PressWhenShown pressed in

// Presses the button with this label in the first window that has one, once it is up.
void PressWhenShown(void* label) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    for (int i = 0; i < w->children(); ++i) {
      auto* button = dynamic_cast<Fl_Button*>(w->child(i));
      if (button && button->label() && std::string(button->label()) == static_cast<const char*>(label)) {
        gPressedInWindow = w->label() ? w->label() : "";
        button->do_callback();
        return;
      }
    }
  Fl::repeat_timeout(0.02, PressWhenShown, label);
}

std::vector<std::vector<std::string>> gSetterRuns;
bool gSettersSucceed = true;

TEST_F(ViewCapture, WallpaperGoesToTheDesktopsSetterOrSaysWhereThePictureIs) {
  ShowMeshInView(MakeUnitCube());
  const std::string savedFolder = gDataFolder;
  const char* savedDesktop = std::getenv("XDG_CURRENT_DESKTOP");
  const std::string keptDesktop = savedDesktop ? savedDesktop : "";
  // A data folder a shell would split and expand.
  gDataFolder = (dir_ / "my data 'x' $HOME;").string() + "/";
  const std::string picture = gDataFolder + "CapturedImages/desktopimage.bmp";
  gProgramRunner = [](const std::vector<std::string>& argv) {
    gSetterRuns.push_back(argv);
    ProgramRun run;
    run.succeeded = gSettersSucceed;
    return run;
  };
  struct Case {
    const char* desktop;
    const char* answer;  // the button of the placement question
    bool succeed;
    std::vector<std::vector<std::string>> runs;
    const char* caption;  // of the message shown, or null for none
    bool styleStoreIsAFolder = false;  // desktop.ini cannot be written
  };
  const std::string cinnamon = "org.cinnamon.desktop.background";
  const std::string store = gDataFolder + "desktop.ini";
  const Case cases[] = {
      {"X-Cinnamon", "No", true,
       {{"gsettings", "set", cinnamon, "picture-uri", FileUri(picture)},
        {"gsettings", "set", cinnamon, "picture-options", "stretched"}}, nullptr},
      {"LXQt", "Cancel", true, {{"pcmanfm-qt", "--set-wallpaper", picture, "--wallpaper-mode", "tile"}}, nullptr},
      {"LXQt", "Cancel", true, {{"pcmanfm-qt", "--set-wallpaper", picture, "--wallpaper-mode", "tile"}}, "Error",
       true},
      {"KDE", "Yes", false, {{"plasma-apply-wallpaperimage", picture}}, "Warning"},
      {"openbox", "Yes", true, {}, "Information"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.desktop) + (c.styleStoreIsAFolder ? ", desktop.ini a folder" : ""));
    if (c.styleStoreIsAFolder) {
      std::filesystem::remove(store);
      std::filesystem::create_directories(store);
    }
    setenv("XDG_CURRENT_DESKTOP", c.desktop, 1);
    gSetterRuns.clear();
    gSettersSucceed = c.succeed;
    Ui().Clear();
    std::error_code ignored;
    std::filesystem::remove(picture, ignored);
    Fl::add_timeout(0.0, PressWhenShown, const_cast<char*>(c.answer));
    SetScreenAsDesktopWallpaper();
    Fl::remove_timeout(PressWhenShown);
    EXPECT_EQ(gPressedInWindow, "Wallpaper Style ?");
    const cv::Mat saved = cv::imread(picture);
    EXPECT_EQ(saved.cols, gViewWidth);
    EXPECT_EQ(saved.rows, gViewHeight);
    EXPECT_EQ(gSetterRuns, c.runs);
    if (c.styleStoreIsAFolder) {
      // The wallpaper is set all the same; the style's store says why it kept nothing.
      ASSERT_EQ(Ui().messages.size(), 1u);
      EXPECT_EQ(Ui().messages[0].text,
                "The wallpaper style is not saved in " + store + ".\n\n" + store + " is a folder.");
      EXPECT_EQ(Ui().messages[0].icon, MessageIcon::Error);
      std::filesystem::remove(store);
    } else if (c.caption) {
      EXPECT_TRUE(Ui().HasMessage(c.caption, "The picture was saved at " + picture));
    } else {
      EXPECT_TRUE(Ui().messages.empty());
    }
  }
  EXPECT_EQ(GetDesktopRegistryValue("WallpaperStyle"), "0");  // "Yes": centred
  gProgramRunner = RunProgram;
  gDataFolder = savedFolder;
  if (savedDesktop) {
    setenv("XDG_CURRENT_DESKTOP", keptDesktop.c_str(), 1);
  } else {
    unsetenv("XDG_CURRENT_DESKTOP");
  }
}

}  // namespace
