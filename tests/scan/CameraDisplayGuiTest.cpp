// The fringe pattern window, the camera settings dialog and the live camera's displays
// in the real main window: the camera plane in the 3D view, the posted frames and a
// whole start and stop from an AVI file the test writes.
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <FL/Fl_Box.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Slider.H>
#include <FL/glut.H>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <opencv2/highgui.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "app/Application.h"
#include "app/CameraWindowHelpers.h"
#include "app/lifecycle/Lifecycle.h"
#include "app/MainWindow.h"
#include "app/Settings.h"
#include "app/model/Model.h"
#include "imaging/CurrentImage.h"
#include "scan/ScanModule.h"
#include "platform/FileDialog.h"
#include "platform/ForeignWindows.h"
#include "scan/CameraCapture.h"
#include "scan/CameraVideoHandOver.h"
#include "scan/CameraCommands.h"
#include "scan/CameraFrameProcessing.h"
#include "scan/CameraSettingsDialog.h"
#include "scan/FringePatternDialog.h"
#include "scan/FringePatterns.h"
#include "scan/PhaseMaps.h"
#include "tests/scan/CameraPanelKept.h"
#include "tests/scan/ScanStateKept.h"
#include "tests/shell/ShellGuiFixture.h"
#include "tests/support/FakePrograms.h"
#include "tests/support/FileContents.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"
#include "tests/support/ViewPixels.h"
#include "view/ModelBuffers.h"
#include "app/model/RenderFlags.h"
#include "view/TextureState.h"
#include "view/ViewCallbacks.h"
#include "view/ViewFrame.h"
// Last: the drawing header brings X11 macros the scanner headers must not see.
#include <FL/fl_draw.H>

namespace {

std::string WriteVideo(const std::string& name, int frames, cv::Scalar colour) {
  const std::string path = TestTempFile(name);
  cv::VideoWriter writer(path, cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25.0,
                         cv::Size(80, 60), true);
  for (int k = 0; k < frames; ++k) writer.write(cv::Mat(60, 80, CV_8UC3, colour));
  return path;
}

class CameraDisplay : public testing::Test {
 protected:
  void SetUp() override {
    EnsureMainWindowAndView();
    gCaptureState.roiWidth = 64;
    gCaptureState.roiHeight = 48;
    gCaptureState.panel.roiX = 0;
    gCaptureState.panel.roiY = 0;
    gCaptureState.colorMode = CameraColorMode::Rgb;
    gFileDialogOverride = AnswerDialog;
    gDialogAnswer.clear();
    gDialogFilter = 0;
  }
  void TearDown() override {
    StopCamera(nullptr, nullptr);
    Fl::check();  // messages still queued by the capture
    gFileDialogOverride = nullptr;
    VelApp::gCameraPropertyReader = nullptr;
    VelApp::gCameraPropertyWriter = nullptr;
    MakeViewContextCurrent();
    ResetSystem(true);
  }
  MainWindowKept window_{EnsureMainWindow};
  CameraPanelKept panel_;  // when a test of the panel in this process built it
  ScanStateKept scan_;
};

// Records the video file at path, played as the camera, into a fresh videos folder until the file
// has no frame left.
void RecordUntilTheFileRunsDry(const std::string& path, const std::string& videos) {
  std::filesystem::remove_all(videos);
  std::filesystem::create_directories(videos);
  gCaptureState.dataFolder = TestDataFolder();
  gCaptureState.videoCounter = 0;
  gCaptureState.panel.recordVideo = true;
  gCaptureState.panel.recordOn = true;
  InstallCaptureMessagePoster();
  CaptureOpenRequest request;
  request.videoFile = true;
  request.videoPath = path;
  ASSERT_EQ(OpenCapture(request), CaptureOpenResult::Opened);
  Fl::lock();
  StartCaptureThread();
  ASSERT_TRUE(PumpUntil([] { return Ui().HasMessage("Error", kNoFrameText); }));
}

}  // namespace

TEST_F(CameraDisplay, FringePatternWindowGeneratesShowsAndSaves) {
  FringePatternType = 2;
  ShowFringePatternDialog();
  Fl_Double_Window* dialog = FringePatternDialogWindow();
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(dialog->label(), "Sinusoidal Fringe Pattern Generation");
  EXPECT_EQ(dialog->w(), 365);  // ten pixels more than the classic layout, for the labels
  auto* pitch = FindWidget<Fl_Spinner>(dialog, "Pitch:  ");
  auto* width = FindWidget<Fl_Spinner>(dialog, "Pattern Width:  ");
  auto* height = FindWidget<Fl_Spinner>(dialog, "Pattern Height:  ");
  ASSERT_TRUE(pitch && width && height);
  EXPECT_EQ(pitch->value(), 32);
  EXPECT_EQ(FindWidget<Fl_Spinner>(dialog, "Average Intensity:  ")->value(), 127.5);
  auto* choice = FindWidget<Fl_Choice>(dialog);
  ASSERT_NE(choice, nullptr);
  EXPECT_STREQ(choice->text(), "Vertical 4-Step");
  // Every label is drawn whole, right-aligned in front of its spinner (3 pixels apart),
  // inside the dialog's frame.
  auto* frame = FindWidget<Fl_Box>(dialog);
  ASSERT_NE(frame, nullptr);
  for (const char* label : {"Pitch:  ", "Pattern Width:  ", "Pattern Height:  ", "Average Intensity:  ",
                            "Intensity Modulation:  "}) {
    auto* spinner = FindWidget<Fl_Spinner>(dialog, label);
    ASSERT_NE(spinner, nullptr) << label;
    fl_font(spinner->labelfont(), spinner->labelsize());
    int w = 0, h = 0;
    fl_measure(label, w, h, 0);
    EXPECT_GE(spinner->x() - 3 - w, frame->x() + Fl::box_dx(frame->box())) << label;
  }
  // A second open changes nothing.
  ShowFringePatternDialog();
  EXPECT_EQ(FringePatternDialogWindow(), dialog);

  // No patterns yet: Show says so.
  ReleaseAllPatternImages();
  FindWidget<Fl_Button>(dialog, "Show Pattern")->do_callback();
  EXPECT_TRUE(Ui().HasMessage("Information", "Ops! Sinusoidal Patterns are not generated yet!"));

  // The 3-step type, pitch 30 on 64 x 40.
  choice->picked(&choice->menu()[0]);
  EXPECT_EQ(FringePatternType, 1);
  pitch->value(30);
  width->value(64);
  height->value(40);
  FindWidget<Fl_Button>(dialog, "Generate")->do_callback();
  EXPECT_TRUE(Ui().HasMessage("Done", "3-Step sinusoidal patterns has been generated successfully!"));
  ASSERT_FALSE(gFringePatterns[2].empty());
  EXPECT_TRUE(gFringePatterns[3].empty());
  EXPECT_EQ(gFringePatterns[0].cols, 64);

  FindWidget<Fl_Button>(dialog, "Show Pattern")->do_callback();
  FindWidget<Fl_Button>(dialog, "Show Plot")->do_callback();
  EXPECT_EQ(OpenFringePictureWindows(), 2);

  // Saved as PNG (the second filter) under the typed name.
  gDialogAnswer = TestTempFile("fringe");
  gDialogFilter = 1;
  FindWidget<Fl_Button>(dialog, "Save To Disk")->do_callback();
  for (int k = 0; k < 3; ++k)
    EXPECT_TRUE(std::filesystem::exists(gDialogAnswer + "_100000" + std::to_string(k) + ".png")) << k;
  EXPECT_FALSE(std::filesystem::exists(gDialogAnswer + "_1000003.png"));

  // Closing forgets the window; the type stays.
  dialog->do_callback();
  EXPECT_EQ(FringePatternDialogWindow(), nullptr);
  EXPECT_EQ(FringePatternType, 1);
  ShowFringePatternDialog();
  EXPECT_EQ(FindWidget<Fl_Spinner>(FringePatternDialogWindow(), "Pitch:  ")->value(), 32);
  CloseFringePatternDialog();
  FringePatternType = 2;
}

TEST_F(CameraDisplay, TheCameraPlaneHas400VerticesAndTakesTheCameraTexture) {
  gCaptureState.roiWidth = 400;
  gCaptureState.roiHeight = 400;
  gImageToMeshResolution = 20;
  ASSERT_TRUE(PrepareCameraPlane());
  EXPECT_EQ(gVertexCount, 400);
  EXPECT_EQ(gTriangleCount, 722);
  EXPECT_NE(gGeneratedTexCoords, nullptr);
  EXPECT_NE(gModelBuffers.texCoords3, 0u);
  EXPECT_EQ(gFlatSurfaceTexturing, 1);
  EXPECT_EQ(gRenderFlags.drawModel, 1);
  EXPECT_NE(std::string(gMainWindow->label()).find(" - 3D Display of a 2D Camera"), std::string::npos);
  EXPECT_NE(gBackupColors, nullptr);

  // A posted frame becomes the model texture and shows on the plane.
  auto* message = new CaptureMessage;
  message->kind = CaptureMessageKind::ColorTexture;
  message->image = cv::Mat(400, 400, CV_8UC3, cv::Scalar(0, 0, 255));  // red
  DispatchCaptureMessage(message);
  EXPECT_NE(gModelTexture, 0u);
  const std::vector<unsigned char> frame = DrawnViewFrame();
  // Beside the centre, where the view draws its small axis mark.
  const unsigned char* centre =
      &frame[(static_cast<size_t>(gViewHeight / 2 + 40) * gViewWidth + gViewWidth / 2 + 40) * 3];
  EXPECT_GT(centre[0], centre[1] + 60);
  EXPECT_GT(centre[0], centre[2] + 60);

  // Too small a region for the grid: refused, model kept.
  gCaptureState.roiWidth = 10;
  gCaptureState.roiHeight = 10;
  EXPECT_FALSE(PrepareCameraPlane());
  EXPECT_EQ(gVertexCount, 400);
}

// A camera message that arrives while a menu is open is shown once the menu has closed: the
// menu holds every event, so a box shown inside its loop would take no click, and the menu
// would wait for the box for ever.
TEST_F(CameraDisplay, AMessageArrivingWhileAMenuIsOpenIsShownOnceTheMenuCloses) {
  Fl_Double_Window menu(0, 0, 40, 40);  // holds the events as an open menu does
  menu.end();
  menu.show();
  Fl::grab(&menu);
  const std::string text = "The video CVideo0.avi is saved.";
  auto* message = new CaptureMessage;
  message->kind = CaptureMessageKind::Message;
  message->text = text;
  message->caption = "Information";
  DispatchCaptureMessage(message);
  EXPECT_FALSE(Ui().HasMessage("Information", text)) << "shown while the menu holds the events";
  Fl::grab(nullptr);
  menu.hide();
  EXPECT_TRUE(PumpUntil([&] { return Ui().HasMessage("Information", text); }));
  EXPECT_EQ(Ui().messages.size(), 1u);
}

namespace {
void SetFlag(void* flag) { *static_cast<bool*>(flag) = true; }
}  // namespace

// A camera error that arrives while a menu is open waits for the menu to close; when the user picks
// Exit from that menu the program ended without showing it (a snapshot that was not saved, and the
// user never told). The end shows it, once; an information that waited too is not kept for the end.
TEST_F(CameraDisplay, ACameraErrorWaitingForTheMenuExitIsPickedFromIsShownByTheEnd) {
  struct PosterKept {
    void (*poster)(CaptureMessage*) = gCaptureMessagePoster;
    ~PosterKept() { gCaptureMessagePoster = poster; }
  } posterKept;
  InstallCaptureMessagePoster();
  Fl::lock();  // as the program's main does before the capture thread starts
  Fl_Double_Window menu(0, 0, 40, 40);  // holds the events as the open File menu does
  menu.end();
  menu.show();
  Fl::grab(&menu);
  const std::string error = "Image is not saved.\n\nThere is no space left on the disk.";
  bool posted = false;
  std::thread capture([&] {
    PostCaptureText(error, "Error");
    PostCaptureText(kImageSavedText, "Information");
    Fl::awake(SetFlag, &posted);  // runs after the messages' own hand-overs
  });
  capture.join();
  while (!posted) Fl::wait(0.05);
  EXPECT_TRUE(Ui().messages.empty()) << "shown while the menu holds the events";
  // Exit is picked: the menu closes and the program's end runs at once.
  Fl::grab(nullptr);
  menu.hide();
  ShowPostedErrorsNotShown();  // as the program's end does after its steps
  EXPECT_TRUE(Ui().HasMessage("Error", error)) << "the end did not show the error";
  // Had the program gone on, the messages that waited come up now; the error is not shown again.
  ASSERT_TRUE(PumpUntil([] { return Ui().HasMessage("Information", kImageSavedText); }));
  int shown = 0;
  for (const RecordedMessage& m : Ui().messages) shown += m.text == error;
  EXPECT_EQ(shown, 1);
}

// What became of a full video, posted by the thread that finished it, is shown once: the GUI takes
// it as it shows it, so the program's end, which shows those still in the queue, has none left.
TEST_F(CameraDisplay, AFullVideosMessageShownByTheWindowIsNotShownAgainByTheEnd) {
  const std::string path = TestTempFile("noise-camera.avi");
  {
    cv::VideoWriter writer(path, cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25.0,
                           cv::Size(80, 60), true);
    cv::RNG random(3);
    for (int k = 0; k < 30; ++k) {  // noise, which JPEG cannot make small: past one full video
      cv::Mat frame(60, 80, CV_8UC3);
      random.fill(frame, cv::RNG::UNIFORM, 0, 256);
      writer.write(frame);
    }
  }
  struct Kept {
    uintmax_t limit = gCameraVideoLimit;
    std::string videos = TestDataFolder() + "CapturedVideos";
    ~Kept() {
      gCameraVideoLimit = limit;
      std::error_code ignored;
      std::filesystem::remove_all(videos, ignored);
    }
  } kept;
  gCameraVideoLimit = 40 * 1024;
  ASSERT_NO_FATAL_FAILURE(RecordUntilTheFileRunsDry(path, kept.videos));
  StopCamera(nullptr, nullptr);
  const std::string told = "The video " + CameraVideoFileName(gCaptureState.dataFolder, 0) + " is saved";
  ASSERT_TRUE(PumpUntil([&] { return Ui().HasMessage("Information", told); }));
  WaitForCameraVideos();  // as the program's end does
  int shown = 0;
  for (const RecordedMessage& m : Ui().messages) shown += m.text.rfind(told, 0) == 0;
  EXPECT_EQ(shown, 1);
  EXPECT_GE(FolderEntries(kept.videos).size(), 2u);
}

// Stop Cam used to finish the camera video itself: syncing it to the disk and giving it its name
// took over a second at 1 GB, the window not answering meanwhile. The window answers while that
// finish is held, and shows what became of the video (here: lost) once it is done, once.
TEST_F(CameraDisplay, StopCamAnswersWhileItsVideoIsFinishedAndThenSaysWhatBecameOfIt) {
  const std::string path = WriteVideo("stopped.avi", 6, cv::Scalar(0, 128, 255));
  const std::thread::id gui = std::this_thread::get_id();
  std::atomic<bool> finishedByTheStop{false};
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false, mayGo = false;
  struct Kept {
    std::string videos = TestDataFolder() + "CapturedVideos";
    ~Kept() {
      StopCapture();
      WaitForCameraVideos();
      gCameraVideoFinishing = nullptr;
      std::error_code ignored;
      std::filesystem::remove_all(videos, ignored);
    }
  } kept;
  // Held until the test lets it go (20 seconds at most), then cut short as a full disk leaves it.
  gCameraVideoFinishing = [&](CameraVideoEnd end, const std::string& asidePath) {
    if (end != CameraVideoEnd::Stop) return;
    if (std::this_thread::get_id() == gui) {
      finishedByTheStop = true;
      return;
    }
    std::unique_lock<std::mutex> lock(mutex);
    held = true;
    changed.notify_all();
    changed.wait_for(lock, std::chrono::seconds(20), [&] { return mayGo; });
    std::filesystem::resize_file(asidePath, std::filesystem::file_size(asidePath) / 2);
  };
  ASSERT_NO_FATAL_FAILURE(RecordUntilTheFileRunsDry(path, kept.videos));

  StopCamera(nullptr, nullptr);
  ASSERT_FALSE(finishedByTheStop) << "Stop Cam finished the video on the GUI thread";
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return held; }));
  }
  // Stopped while the finish is held: the panel is back, and the window handles its events.
  EXPECT_FALSE(IsCaptureOpen());
  EXPECT_FALSE(gCaptureState.panel.recordVideo);
  Fl::check();
  const std::string notSaved = "The video " + CameraVideoFileName(gCaptureState.dataFolder, 0) +
                               " was not saved.\n\nThe video writer stopped writing it.";
  EXPECT_FALSE(Ui().HasMessage("Error", notSaved));
  {
    std::lock_guard<std::mutex> lock(mutex);
    mayGo = true;
  }
  changed.notify_all();
  ASSERT_TRUE(PumpUntil([&] { return Ui().HasMessage("Error", notSaved); }));
  WaitForCameraVideos();  // as the program's end does
  int shown = 0;
  for (const RecordedMessage& m : Ui().messages) shown += m.text == notSaved;
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(FolderEntries(kept.videos).empty());
}

TEST_F(CameraDisplay, AVideoFileStartedAsTheCameraShowsInThePreview) {
  const std::string path = WriteVideo("live.avi", 8, cv::Scalar(255, 0, 0));  // blue
  Ui().yesNoAnswers.push_back(true);
  gDialogAnswer = path;
  StartCamera(nullptr, nullptr);
  ASSERT_TRUE(IsCaptureOpen());
  EXPECT_EQ(Ui().questions.size(), 1u);
  ASSERT_TRUE(PumpUntil([] { return gCameraPreviewBox->image() != nullptr; }));
  EXPECT_TRUE(gCameraPreviewWindow->shown());
  EXPECT_EQ(gCameraPreviewBox->image()->w(), 200);
  EXPECT_EQ(gCameraPreviewBox->image()->h(), 150);
  // Played to its end: the message comes through the event loop, the capture stays open.
  ASSERT_TRUE(PumpUntil([] { return Ui().HasMessage("Error", kNoFrameText); }));
  EXPECT_TRUE(IsCaptureOpen());
  StartCamera(nullptr, nullptr);  // does nothing until stopped
  EXPECT_EQ(Ui().questions.size(), 1u);
  StopCamera(nullptr, nullptr);
  EXPECT_FALSE(IsCaptureOpen());
  EXPECT_FALSE(gCameraPreviewWindow->shown());
}

// A command that holds its boxes (a batch import reading its files) lets the events through
// while it reads: what the camera says then is the camera's, shown as ever, and no part of what
// the command tells of its files.
TEST_F(CameraDisplay, TheCameraSpeaksThroughACommandThatHoldsItsBoxes) {
  const std::string path = WriteVideo("held.avi", 4, cv::Scalar(0, 255, 0));
  Ui().yesNoAnswers.push_back(true);
  gDialogAnswer = path;
  StartCamera(nullptr, nullptr);
  ASSERT_TRUE(IsCaptureOpen());
  HeldMessages held;
  const int shown = gMessageBoxesShown;
  EXPECT_TRUE(PumpUntil([] { return Ui().HasMessage("Error", kNoFrameText); }));
  EXPECT_EQ(held.Take(), "");
  EXPECT_EQ(gMessageBoxesShown, shown) << "the command would take the camera's box for its own";
}

TEST_F(CameraDisplay, TheThreeDStartKeepsTheLastPictureAfterTheStop) {
  gCaptureState.roiWidth = 64;
  gCaptureState.roiHeight = 48;
  gImageToMeshResolution = 8;
  ASSERT_TRUE(PrepareCameraPlane());
  const std::string path = WriteVideo("plane.avi", 5, cv::Scalar(0, 255, 0));
  gCaptureState.dataFolder = TestDataFolder();
  InstallCaptureMessagePoster();
  CaptureOpenRequest request;
  request.videoFile = true;
  request.videoPath = path;
  request.display3D = true;
  ASSERT_EQ(OpenCapture(request), CaptureOpenResult::Opened);
  Fl::lock();
  StartCaptureThread();
  ASSERT_TRUE(PumpUntil([] { return gModelTexture != 0; }));
  ASSERT_TRUE(PumpUntil([] { return Ui().HasMessage("Error", kNoFrameText); }));
  gCurrentImage.release();
  StopCamera(nullptr, nullptr);
  ASSERT_FALSE(gCurrentImage.empty());
  EXPECT_EQ(gCurrentImage.size(), cv::Size(64, 48));
  EXPECT_GT(gCurrentImage.at<cv::Vec3b>(24, 32)[1], 200);  // green
}

TEST_F(CameraDisplay, SettingsSlidersWriteTheirPropertyOnlyWhileTheirCaptureIsOpen) {
  static std::vector<std::pair<int, double>> writes;
  writes.clear();
  VelApp::gCameraPropertyReader = [](int property) { return property == cv::CAP_PROP_GAIN ? 1e7 : 5.0; };
  VelApp::gCameraPropertyWriter = [](int property, double value) {
    writes.emplace_back(property, value);
    return true;
  };
  // Without a capture the table's values.
  {
    VelApp::zelCamParaDialog dialog(10, 10);
    EXPECT_EQ(dialog.Slider(0)->value(), 128);
    dialog.Slider(16)->do_callback();
    EXPECT_TRUE(writes.empty());
  }
  const std::string path = WriteVideo("settings.avi", 3, cv::Scalar(0, 0, 0));
  CaptureOpenRequest request;
  request.videoFile = true;
  request.videoPath = path;
  ASSERT_EQ(OpenCapture(request), CaptureOpenResult::Opened);
  auto* dialog = new VelApp::zelCamParaDialog(10, 10);
  EXPECT_STREQ(dialog->label(), "Camera Settings");
  EXPECT_EQ(dialog->Slider(2)->value(), 0);  // a gain of 1e7 shows 0
  EXPECT_EQ(dialog->Slider(0)->value(), 5);
  EXPECT_STREQ(dialog->Slider(16)->label(), "ISO Speed:  ");
  dialog->Slider(16)->value(42);
  dialog->Slider(16)->do_callback();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].first, 30);
  EXPECT_EQ(writes[0].second, 42);
  // Once the capture is released the dialog does nothing.
  StopCapture();
  dialog->Slider(16)->do_callback();
  dialog->DriverButton()->do_callback();
  EXPECT_EQ(writes.size(), 1u);
  EXPECT_FALSE(Ui().HasMessage("Information", "driver"));
  // Nor for a later capture.
  ASSERT_EQ(OpenCapture(request), CaptureOpenResult::Opened);
  dialog->Slider(0)->do_callback();
  EXPECT_EQ(writes.size(), 1u);
  StopCapture();
  delete dialog;
}

// A camera that shows one grey picture of 80 x 60.
class StillCamera : public cv::VideoCapture {
 public:
  bool isOpened() const override { return true; }
  bool read(cv::OutputArray image) override {
    image.assign(cv::Mat(60, 80, CV_8UC3, cv::Scalar(90, 90, 90)));
    return true;
  }
  double get(int property) const override {
    return property == cv::CAP_PROP_FRAME_WIDTH ? 80 : property == cv::CAP_PROP_FRAME_HEIGHT ? 60 : 0;
  }
  bool set(int, double) override { return false; }
  void release() override {}
};

// "Driver Config Dialog" starts the driver's own settings panel, qv4l2 or guvcview, on the
// open camera's device node; one that ends at once with an error is told with what it said;
// when neither is installed the message names both, and a video file played instead of a
// camera has no driver.
TEST_F(CameraDisplay, DriverConfigDialogStartsAControlProgramOnTheOpenCamera) {
  PathOfFakePrograms path(TestTempFile("control-programs"));
  path.AddRecorder("qv4l2");
  gCameraOpener = [](int) -> std::unique_ptr<cv::VideoCapture> { return std::make_unique<StillCamera>(); };
  gCaptureState.panel.camArgument = 3;
  const CaptureOpenRequest camera;
  const CaptureOpenResult opened = OpenCapture(camera);
  gCameraOpener = OpenCameraDevice;
  gCaptureState.panel.camArgument = 0;
  ASSERT_EQ(opened, CaptureOpenResult::Opened);
  auto* dialog = new VelApp::zelCamParaDialog(10, 10);
  Ui().Clear();
  dialog->DriverButton()->do_callback();
  EXPECT_TRUE(PumpUntil([&] { return std::filesystem::exists(path.ArgumentsFile("qv4l2")); }, 60));
  EXPECT_EQ(path.Arguments("qv4l2"), "-d\n/dev/video3\n");
  EXPECT_TRUE(Ui().messages.empty());

  ASSERT_TRUE(PumpUntil([] { return VelApp::gControlProgramStartChecks == 0; }, 60));
  EXPECT_TRUE(Ui().messages.empty());

  // Without qv4l2, guvcview in its control-panel mode: it leaves the camera to the program.
  std::filesystem::remove(path.folder + "/qv4l2");
  path.AddRecorder("guvcview");
  dialog->DriverButton()->do_callback();
  EXPECT_TRUE(PumpUntil([&] { return std::filesystem::exists(path.ArgumentsFile("guvcview")); }, 60));
  EXPECT_EQ(path.Arguments("guvcview"), "-d\n/dev/video3\n-z\n");
  ASSERT_TRUE(PumpUntil([] { return VelApp::gControlProgramStartChecks == 0; }, 60));
  EXPECT_TRUE(Ui().messages.empty());

  // One that ends at once with an error is told, with what it said; one that stays is not.
  // The watch is long here, so that a shell slow to start on a busy machine still ends in it.
  path.AddScript("guvcview", "echo 'GUVCVIEW: could not start a video stream' >&2\nexit 1");
  const double startWindow = VelApp::gControlProgramStartSeconds;
  VelApp::gControlProgramStartSeconds = 60.0;
  dialog->DriverButton()->do_callback();
  VelApp::gControlProgramStartSeconds = startWindow;  // the watch took its length at the click
  EXPECT_TRUE(PumpUntil([] { return Ui().HasMessage("Error", "guvcview"); }, 60));
  EXPECT_TRUE(Ui().HasMessage("Error", "could not start a video stream"));
  Ui().Clear();
  path.AddScript("guvcview", "echo $$ > \"$0.part\" && /bin/mv \"$0.part\" \"$0.pid\"\nexec /bin/sleep 60");
  dialog->DriverButton()->do_callback();
  ASSERT_TRUE(PumpUntil([] { return VelApp::gControlProgramStartChecks == 0; }, 60));
  EXPECT_TRUE(Ui().messages.empty());
  ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(path.folder + "/guvcview.pid"); }, 60));
  {
    std::ifstream pidFile(path.folder + "/guvcview.pid");
    pid_t running = 0;
    pidFile >> running;
    ASSERT_GT(running, 0);
    kill(running, SIGTERM);
  }

  std::filesystem::remove(path.folder + "/guvcview");
  dialog->DriverButton()->do_callback();
  EXPECT_TRUE(Ui().HasMessage("Information", "qv4l2"));
  EXPECT_TRUE(Ui().HasMessage("Information", "guvcview"));
  StopCapture();

  CaptureOpenRequest video;
  video.videoFile = true;
  video.videoPath = WriteVideo("driver.avi", 3, cv::Scalar(0, 0, 0));
  ASSERT_EQ(OpenCapture(video), CaptureOpenResult::Opened);
  delete dialog;
  dialog = new VelApp::zelCamParaDialog(10, 10);
  Ui().Clear();
  dialog->DriverButton()->do_callback();
  EXPECT_TRUE(Ui().HasMessage("Information", "video file"));
  StopCapture();
  delete dialog;
}

TEST_F(CameraDisplay, InVAndOutVWhileTheCaptureRuns) {
  Fl_Light_Button inv(0, 0, 40, 20, "InV"), outv(0, 0, 40, 20, "OutV");
  // Stopped: only the button changes.
  outv.value(1);
  OnLiveWindowToggle(&outv, nullptr);
  EXPECT_FALSE(gCaptureState.liveWindowShown);
  EXPECT_EQ(FindWindowByTitle(kCameraViewerName), 0u);

  {  // two frames a second: the capture runs while the test looks
    cv::VideoWriter writer(TestTempFile("slower.avi"), cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'),
                           2.0, cv::Size(80, 60), true);
    for (int k = 0; k < 20; ++k) writer.write(cv::Mat(60, 80, CV_8UC3, cv::Scalar(0, 128, 255)));
  }
  CaptureOpenRequest request;
  request.videoFile = true;
  request.videoPath = TestTempFile("slower.avi");
  gCaptureState.dataFolder = TestDataFolder();
  InstallCaptureMessagePoster();
  ASSERT_EQ(OpenCapture(request), CaptureOpenResult::Opened);
  Fl::lock();
  StartCaptureThread();

  OnLiveWindowToggle(&outv, nullptr);
  EXPECT_TRUE(gCaptureState.liveWindowShown);
  ASSERT_TRUE(PumpUntil([] { return FindWindowByTitle(kCameraViewerName) != 0; }));
  EXPECT_EQ(SetCvWindowIcon(kCameraViewerName), 1);
  EXPECT_EQ(DisableCameraViewerButtons(), 1);
  outv.value(0);
  OnLiveWindowToggle(&outv, nullptr);
  EXPECT_FALSE(gCaptureState.liveWindowShown);
  EXPECT_TRUE(PumpUntil([] { return FindWindowByTitle(kCameraViewerName) == 0; }));

  inv.value(0);
  OnPreviewToggle(&inv, nullptr);
  EXPECT_FALSE(gCaptureState.previewShown);
  EXPECT_FALSE(gCameraPreviewWindow->shown());
  inv.value(1);
  OnPreviewToggle(&inv, nullptr);
  EXPECT_TRUE(gCaptureState.previewShown);
  EXPECT_TRUE(gCameraPreviewWindow->shown());
  StopCamera(nullptr, nullptr);
  EXPECT_FALSE(gCameraPreviewWindow->shown());

  // A picture viewer by name, with the program's icon.
  ShowImageViewer("Phase", cv::Mat(40, 60, CV_8UC1, cv::Scalar(90)));
  ASSERT_TRUE(PumpUntil([] { return FindWindowByTitle("Phase - ORVScanner Image Viewer") != 0; }));
  EXPECT_EQ(SetCvWindowIcon("Phase - ORVScanner Image Viewer"), 1);
  EXPECT_EQ(SetCvWindowIcon("No Such Window"), 0);
  cv::destroyWindow("Phase - ORVScanner Image Viewer");
}
