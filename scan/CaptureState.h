// The live camera: one capture (a camera by index or an AVI file played instead),
// read on a capture thread of its own. This header holds the state the camera panel,
// the frame processing, the displays and the pattern switching share, and the one
// way the capture thread reaches the GUI thread: posted messages.
//
// Threads: the GUI thread opens and releases the capture, the frames and the writer,
// and only while no capture thread runs. The capture thread reads the atomic settings
// (written whole by the GUI; one pass old is fine), touches the frames, the writer (and
// the video's path, counter and aside file when it goes on in the next video) and the
// snapshot counter, and never calls a widget or waits for the GUI thread. A video that
// reached the size limit or that a stop ended is handed to a thread of its own
// (CameraVideoHandOver.h), which owns that video's writer and file from then on.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <opencv2/core/mat.hpp>

#include "platform/FileReplacement.h"
#include "scan/CameraVideoHandOver.h"

namespace cv {
class VideoCapture;
class VideoWriter;
}  // namespace cv

enum class CameraColorMode { Rgb, Gray, RedOnly, GreenOnly, BlueOnly };

enum class CameraFilterKind {
  None,
  Bilateral,
  Gaussian,
  Median,
  Blur,
  Equalize,
  NegativeImage,
  LightSharpness,
  HardSharpness,
  LightEmboss,
  HardEmboss,
  BoundaryExtraction,
  AdaptiveThreshold
};

// The camera panel's values the capture reads: the panel's callbacks keep these copies,
// so the capture thread never reads a widget.
struct CameraPanelValues {
  std::atomic<int> camArgument{0};
  std::atomic<int> roiX{0};
  std::atomic<int> roiY{0};
  std::atomic<double> brightness{0.0};  // -255 .. 255
  std::atomic<double> contrast{0.0};    // -100 .. 500
  std::atomic<double> filterStrength{3.0};
  std::atomic<bool> lines{false};
  std::atomic<bool> recordVideo{false};
  std::atomic<bool> recordOn{false};  // the "ON" button beside "Record Video"
  std::atomic<double> fps{25.0};
};

struct CaptureState {
  // Open from a successful start until StopCamera (or a failing pass) releases it.
  // Every use outside the GUI thread's start and stop holds captureAccess.
  cv::VideoCapture* capture = nullptr;
  std::mutex captureAccess;
  // Counts the opened captures: a dialog made for one capture tells it from a later one.
  int captureSession = 0;
  bool videoFileMode = false;
  // The open camera is /dev/video<cameraIndex>; -1 while a video file plays instead.
  int cameraIndex = -1;
  double fileFps = 0.0;
  int requestedWidth = 0, requestedHeight = 0;  // 0 x 0: "Auto", nothing asked of the driver
  int roiWidth = 400, roiHeight = 400;

  cv::Mat colorFrame;  // CV_8UC3, ROI size: the working frame of each pass
  cv::Mat grayFrame;   // CV_8UC1, ROI size
  cv::Size previewSize{200, 200};
  // The camera video: written aside and put at videoPath when it ends whole.
  cv::VideoWriter* videoWriter = nullptr;
  AsideFile videoAside;
  std::string videoPath;
  long videoFrames = 0;  // the capture thread's while it runs
  int videoCounter = 0;
  double videoFps = 25.0;       // the rate of the recording's videos
  bool videoLimitTold = false;  // going on in the next video is said once a recording
  // The videos finished beside the capture and the GUI, and what became of them.
  CameraVideoHandOver videoHandOver;
  int snapshotCounter = 0;  // the capture thread's while it runs

  std::atomic<bool> snapshotRequested{false};
  std::atomic<bool> display3D{false};
  std::atomic<bool> captureRunning{false};
  std::atomic<bool> previewShown{false};
  std::atomic<bool> liveWindowShown{false};
  std::atomic<bool> flipOn{false};
  std::atomic<bool> flipAboutHorizontal{false};
  std::atomic<CameraColorMode> colorMode{CameraColorMode::Rgb};
  std::atomic<bool> filterOn{false};
  std::atomic<CameraFilterKind> filterKind{CameraFilterKind::None};
  std::atomic<bool> showFps{true};
  // Mirrors the scanning module's pattern switching for the capture thread; whoever
  // switches it sets both.
  std::atomic<bool> patternSwitching{false};

  CameraPanelValues panel;
  std::thread thread;
  // Where snapshots ("CapturedImages/") and camera videos ("CapturedVideos/") go; set at each start.
  std::string dataFolder;
  CaptureState() = default;
  CaptureState(const CaptureState&) = delete;
  CaptureState& operator=(const CaptureState&) = delete;
  // A thread still running at exit ends first (a joinable std::thread would abort); then a
  // video finisher it may have started (videoHandOver's own end).
  ~CaptureState() {
    captureRunning = false;
    if (thread.joinable()) thread.join();
  }

  // The last picture posted for the camera plane (colour or grey, upside down): the
  // capture thread's while it runs; StopCamera keeps it as the current 2D image.
  cv::Mat lastTexture;
};

extern CaptureState gCaptureState;

// ---- messages from the capture thread ---------------------------------------------------

enum class CaptureMessageKind {
  PreviewFrame,     // image: the preview picture (RGB or grey), for the panel's preview box
  ColorTexture,     // image: the ROI frame upside down (BGR) for the camera plane
  GrayTexture,      // image: the same in grey
  LiveWindowFrame,  // image: the output frame for the live OpenCV window
  Message           // text and caption: a message box that must not hold up the capture
};

// Each message owns its picture: the capture thread never writes into one it has posted.
struct CaptureMessage {
  CaptureMessageKind kind = CaptureMessageKind::Message;
  cv::Mat image;
  std::string text;
  std::string caption;
  // Nonzero: what became of a camera video, shown once (TakePostedVideoReport).
  int videoReport = 0;
  // Nonzero: an error the GUI keeps until it is shown, so that the program's end shows it should
  // the window not (KeepPostedError).
  int keptError = 0;
};

// Hands a message to the GUI thread, which then owns it. The GUI installs a poster that
// wakes its event loop; tests install a recorder. Null: the message is dropped.
extern void (*gCaptureMessagePoster)(CaptureMessage* message);
void PostCaptureMessage(std::unique_ptr<CaptureMessage> message);
void PostCaptureText(const std::string& text, const std::string& caption);

// ---- texts ------------------------------------------------------------------------------

constexpr const char* kNoFrameText = "Could not capture the camera frame! (video might be stopped.)";
constexpr const char* kCaptureFailedText =
    "Something went wrong. If this message appears again, then please close the software and try again.";
constexpr const char* kSelectRoiText = "Please select the ROI.";
constexpr const char* kCannotOpenCameraText =
    "Could not initialize! Wait for a moment and try again.\nIf this warning appears again then close the software "
    "and run it again.";
// Followed by the file's path: a chosen video file that does not open or has no frame size.
constexpr const char* kNotAVideoText = "The file could not be read as a video:\n";
constexpr const char* kCannotOpenCamera3DText =
    "Could not initialize the camera! Wait for a moment and try again.\nIf this warning appears again then close "
    "the software and run it again.";
constexpr const char* kRoiTooBigText =
    "Input ROI is bigger than the original resolution of the camera. This may cause instability in the system! Try "
    "to change the desired ROI then try again.";
constexpr const char* kNoCodecText = "No DIVX codec found in the system Or FPS is not compatible with the camera.!";
constexpr const char* kResolutionChangedText =
    "Image resolution is changed. In order to start rendering again, press 'Start Point Cloud Rendering'.";
constexpr const char* kImageSavedText = "Image has been saved.";
