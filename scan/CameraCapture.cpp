#include "scan/CameraCapture.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "app/seam/UserInterface.h"
#include "imaging/CurrentImage.h"
#include "imaging/PictureFiles.h"
#include "imaging/ShortOfMemory.h"
#include "platform/FileReplacement.h"
#include "scan/ScanModule.h"
#include "scan/CameraFrameProcessing.h"
#include "scan/CameraVideoHandOver.h"
#include "scan/PatternSwitching.h"
#include "scan/ScanState.h"

CaptureState gCaptureState;
void (*gCaptureMessagePoster)(CaptureMessage* message) = nullptr;

void PostCaptureMessage(std::unique_ptr<CaptureMessage> message) {
  if (gCaptureMessagePoster && message) gCaptureMessagePoster(message.release());
}

void PostCaptureText(const std::string& text, const std::string& caption) {
  auto message = std::make_unique<CaptureMessage>();
  message->kind = CaptureMessageKind::Message;
  message->text = text;
  message->caption = caption;
  PostCaptureMessage(std::move(message));
}

namespace {

CaptureState& S() { return gCaptureState; }

void PostImage(CaptureMessageKind kind, cv::Mat image) {
  auto message = std::make_unique<CaptureMessage>();
  message->kind = kind;
  message->image = std::move(image);
  PostCaptureMessage(std::move(message));
}

std::string NameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Deletes the capture and finishes the writer; the capture under its lock, since a settings
// dialog may be using it. Capture thread.
void ReleaseCaptureAndWriter() {
  {
    std::lock_guard<std::mutex> lock(S().captureAccess);
    delete S().capture;
    S().capture = nullptr;
  }
  FinishCameraVideo();
}

// Snapshot and camera-video frame of the output frame, before any text is drawn on it.
void SaveOutputFrame(const cv::Mat& output) {
  if (S().snapshotRequested.exchange(false)) {
    S().snapshotCounter = FirstFreeNumber(SnapshotFileName, S().dataFolder, S().snapshotCounter);
    const std::string path = SnapshotFileName(S().dataFolder, S().snapshotCounter);
    // Never over a file that took the name meanwhile (another running copy's snapshot).
    int number = S().snapshotCounter;
    std::string named;
    bool saved = false;
    try {
      saved = WriteAsNew(
          path, [&output](const char* aside) { return WritePictureFile(aside, output); },
          FreeNamesFrom(SnapshotFileName, S().dataFolder, number + 1, &number), &named);
    } catch (const cv::Exception&) {
    }
    if (saved) {
      PostCaptureText(named == path ? kImageSavedText
                                    : "Image has been saved as " + named + ". Another file took the name " +
                                          NameOf(path) + " meanwhile, so it was saved under the next free number.",
                      "Information");
      S().snapshotCounter = number + 1;
    } else {
      PostCaptureText(WithWriteFailureReason("Image is not saved."), "Error");
    }
  }
  RecordCameraVideoFrame(output);
}

// The picture is posted and also kept as the last camera picture; neither is written
// again (each pass makes a new one).
void PostTexture(CaptureMessageKind kind, const cv::Mat& frame) {
  cv::Mat upsideDown;
  cv::flip(frame, upsideDown, 0);
  S().lastTexture = upsideDown;
  PostImage(kind, std::move(upsideDown));
}

void ShowOutput(const cv::Mat& output) {
  if (S().previewShown) PostPreviewFrame(output);
  if (S().liveWindowShown) PostImage(CaptureMessageKind::LiveWindowFrame, output.clone());
}

// The collection sees the frames upside down; whatever was flipped is flipped back.
void CollectUpsideDown(cv::Mat& colour, cv::Mat* gray, int& frameCount) {
  if (!S().patternSwitching) return;
  cv::flip(colour, colour, 0);
  if (gray) cv::flip(*gray, *gray, 0);
  CollectSequenceFrame(frameCount);
  cv::flip(colour, colour, 0);
  if (gray) cv::flip(*gray, *gray, 0);
}

}  // namespace

bool IsCaptureOpen() {
  std::lock_guard<std::mutex> lock(S().captureAccess);
  return S().capture != nullptr;
}

bool CaptureMayStart(const char* roiCaption) {
  if (IsCaptureOpen()) return false;
  if (S().roiWidth == 0 || S().roiHeight == 0) {
    ShowMessageBox(kSelectRoiText, roiCaption);
    return false;
  }
  return true;
}

cv::Size PreviewSizeFor(int roiWidth, int roiHeight) {
  if (roiWidth < 1 || roiHeight < 1) return cv::Size(200, 200);
  const float s = 200.0f / static_cast<float>(std::max(roiWidth, roiHeight));
  return cv::Size(static_cast<int>(roiWidth * s), static_cast<int>(roiHeight * s));
}

double PlayedFileFps(double reported) { return reported < 1.0 ? 25.0 : reported; }

int CapturePassPause(bool videoFileMode, double fileFps) {
  return videoFileMode ? static_cast<int>(1000.0 / PlayedFileFps(fileFps)) : 20;
}

std::unique_ptr<cv::VideoCapture> OpenCameraDevice(int index) {
  auto capture = std::make_unique<cv::VideoCapture>();
  capture->open(index, cv::CAP_V4L2);
  return capture;
}

std::unique_ptr<cv::VideoCapture> (*gCameraOpener)(int index) = OpenCameraDevice;

CaptureOpenResult OpenCapture(const CaptureOpenRequest& request) {
  // A thread that ended on its own (end of file, failing pass) is collected first.
  if (S().thread.joinable()) S().thread.join();
  S().videoFileMode = request.videoFile;
  const int roiX = S().panel.roiX, roiY = S().panel.roiY;
  const int roiWidth = S().roiWidth, roiHeight = S().roiHeight;

  const int cameraIndex = request.videoFile ? -1 : S().panel.camArgument.load();
  std::unique_ptr<cv::VideoCapture> capture;
  try {
    if (request.videoFile) {
      capture = std::make_unique<cv::VideoCapture>();
      capture->open(request.videoPath, cv::CAP_FFMPEG);
    } else if (gCameraOpener) {
      capture = gCameraOpener(cameraIndex);
    }
  } catch (const cv::Exception&) {
    if (capture) capture->release();
  }
  // A file that opens without a frame size is no video either.
  const bool noVideo = request.videoFile && !request.display3D &&
                       (!capture || !capture->isOpened() || capture->get(cv::CAP_PROP_FRAME_WIDTH) < 1 ||
                        capture->get(cv::CAP_PROP_FRAME_HEIGHT) < 1);
  if (noVideo) {
    // Waiting or restarting would not help: the file itself is the problem.
    ShowMessageBox(kNotAVideoText + request.videoPath, "Warning", MessageIcon::Warning);
    S().videoFileMode = false;
    return CaptureOpenResult::CannotOpen;
  }
  if (!capture || !capture->isOpened()) {
    if (request.display3D) {
      ShowMessageBox(kCannotOpenCamera3DText, "Warning", MessageIcon::Warning);
    } else {
      ShowMessageBox(kCannotOpenCameraText, "Warning", MessageIcon::Warning);
      S().videoFileMode = false;
    }
    return CaptureOpenResult::CannotOpen;
  }
  if (S().requestedWidth > 0 && S().requestedHeight > 0) {
    capture->set(cv::CAP_PROP_FRAME_WIDTH, S().requestedWidth);
    capture->set(cv::CAP_PROP_FRAME_HEIGHT, S().requestedHeight);
  }
  const int height = static_cast<int>(capture->get(cv::CAP_PROP_FRAME_HEIGHT));
  const int width = static_cast<int>(capture->get(cv::CAP_PROP_FRAME_WIDTH));
  if (roiHeight + roiY > height || roiWidth + roiX > width) {
    ShowMessageBox(kRoiTooBigText, "Warning", MessageIcon::Warning);
    return CaptureOpenResult::RoiOutside;  // the capture is released here
  }
  if (request.videoFile) S().fileFps = PlayedFileFps(capture->get(cv::CAP_PROP_FPS));
  S().snapshotRequested = false;
  S().display3D = request.display3D;
  if (!request.display3D && S().patternSwitching) {
    const int steps = LoadedPhaseSteps();
    if (steps == 3 || steps == 4 || steps == 5 || steps == 7) AllocateSequenceBuffers(steps);
  }
  S().colorFrame = cv::Mat::zeros(roiHeight, roiWidth, CV_8UC3);
  S().grayFrame = cv::Mat::zeros(roiHeight, roiWidth, CV_8UC1);
  if (request.display3D) S().lastTexture.release();

  FinishCameraVideo();
  if (S().panel.recordVideo) {
    const double fps = S().panel.fps;
    capture->set(cv::CAP_PROP_FPS, fps);
    S().videoFps = fps;
    S().videoLimitTold = false;
    const std::string notBegun = BeginCameraVideo(cv::Size(roiWidth, roiHeight));
    if (!notBegun.empty()) {
      ShowMessageBox(notBegun, "Error", MessageIcon::Error);
      return CaptureOpenResult::WriterFailed;
    }
  }
  S().liveWindowShown = false;
  if (!request.display3D) {
    S().previewShown = true;
    S().previewSize = PreviewSizeFor(roiWidth, roiHeight);
  }
  {
    std::lock_guard<std::mutex> lock(S().captureAccess);
    S().capture = capture.release();
    S().cameraIndex = cameraIndex;
    ++S().captureSession;
  }
  return CaptureOpenResult::Opened;
}

void StartCaptureThread() {
  const int roiWidth = S().roiWidth, roiHeight = S().roiHeight;
  // Decided here rather than on the capture thread: these flags belong to the GUI thread.
  if (roiWidth > gScanImageWidth || roiHeight > gScanImageHeight) {
    const bool offlineWasOn = gScanState.convertOnIdle != 0;
    gPointCloudRendering = 0;
    gScanState.scanCloudDisplayed = 0;
    gScanState.renderingOn = 0;
    gScanState.convertWithoutReference = 0;
    gScanState.convertWithReference = 0;
    gScanState.virtualScannerRunning = 0;
    if (offlineWasOn) ShowMessageBox(kResolutionChangedText, "Warning", MessageIcon::Warning);
  }
  gScanImageWidth = roiWidth;
  gScanImageHeight = roiHeight;
  // Set before the thread exists, so that a stop right after the start is not lost.
  S().captureRunning = true;
  S().thread = std::thread(CaptureThreadMain);
}

void CaptureThreadMain() {
  // An exception leaving a thread ends the program: the loop's own handler may meet one too.
  try {
    RunCaptureLoop(S().panel.roiX, S().panel.roiY, S().roiWidth, S().roiHeight);
  } catch (const std::exception& e) {
    std::cout << e.what() << std::endl;
    S().display3D = false;
    S().captureRunning = false;
  }
}

void PostPreviewFrame(const cv::Mat& frame) {
  if (frame.empty()) return;
  const cv::Size size = S().previewSize.area() > 0 ? S().previewSize : cv::Size(200, 200);
  cv::Mat preview;
  cv::resize(frame, preview, size, 0, 0, cv::INTER_LINEAR);
  if (preview.channels() == 3) cv::cvtColor(preview, preview, cv::COLOR_BGR2RGB);
  PostImage(CaptureMessageKind::PreviewFrame, std::move(preview));
}

void ProcessCapturedFrame(const cv::Mat& frame, int roiX, int roiY, int roiWidth, int roiHeight, int& frameCount) {
  cv::Mat& colour = S().colorFrame;
  cv::Mat& gray = S().grayFrame;
  const cv::Rect roi(roiX, roiY, roiWidth, roiHeight);
  if (frame.channels() == 1)
    cv::cvtColor(frame(roi), colour, cv::COLOR_GRAY2BGR);
  else
    frame(roi).copyTo(colour);

  if (S().flipOn) FlipFrame(colour, S().flipAboutHorizontal);
  AdjustBrightnessContrast(colour, RoundPanelValue(S().panel.brightness), RoundPanelValue(S().panel.contrast));
  const bool filterOn = S().filterOn;
  const CameraFilterKind filter = S().filterKind;
  const int strength = static_cast<int>(S().panel.filterStrength);
  if (filterOn) ApplyColorFrameFilter(colour, filter, strength);
  if (S().panel.lines) DrawGuideCross(colour);

  const bool display3D = S().display3D, showFps = S().showFps;
  const CameraColorMode mode = S().colorMode;
  if (mode == CameraColorMode::Rgb) {
    SaveOutputFrame(colour);
    if (display3D) {
      if (showFps) DrawFpsText(colour, FormatFpsText(), 10);
      PostTexture(CaptureMessageKind::ColorTexture, colour);
      return;
    }
    if (S().patternSwitching) {
      cv::flip(colour, colour, 0);
      MakeGrayFrame(colour, gray, CameraColorMode::Gray);
      CollectSequenceFrame(frameCount);
      cv::flip(colour, colour, 0);
    } else {
      MakeGrayFrame(colour, gray, CameraColorMode::Gray);
    }
    if (showFps) DrawFpsText(colour, FormatFpsText(), 13);
    ShowOutput(colour);
    return;
  }

  MakeGrayFrame(colour, gray, mode);
  if (filterOn) ApplyGrayFrameFilter(gray, filter, strength);
  SaveOutputFrame(gray);
  if (display3D) {
    if (showFps) DrawFpsText(gray, FormatFpsText(), 13);
    PostTexture(CaptureMessageKind::GrayTexture, gray);
    return;
  }
  CollectUpsideDown(colour, &gray, frameCount);
  if (showFps) DrawFpsText(gray, FormatFpsText(), 10);
  ShowOutput(gray);
}

void RunCaptureLoop(int roiX, int roiY, int roiWidth, int roiHeight) {
  int frameCount = 0;
  while (S().captureRunning) {
    try {
      if (!S().videoFileMode) AdvancePatternDisplay(frameCount);
      cv::Mat frame;
      bool got = false;
      {
        std::lock_guard<std::mutex> lock(S().captureAccess);
        got = S().capture && S().capture->read(frame) && !frame.empty();
      }
      if (!got) {
        S().display3D = false;
        S().captureRunning = false;
        PostCaptureText(kNoFrameText, "Error");
        return;  // the capture stays open until StopCamera
      }
      ProcessCapturedFrame(frame, roiX, roiY, roiWidth, roiHeight, frameCount);
    } catch (const std::exception& e) {
      std::cout << e.what() << std::endl;
      S().display3D = false;
      S().captureRunning = false;
      ReleaseCaptureAndWriter();
      // A frame there was no memory for is said as such: trying again will not help.
      if (IsShortOfMemory(e))
        PostCaptureText("Your computer RAM memory is not enough to process this operation.",
                        "Memory Allocation Error - #" + std::to_string(kScanImagesMemory));
      else
        PostCaptureText(kCaptureFailedText, "Error");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(CapturePassPause(S().videoFileMode, S().fileFps)));
  }
}

bool StopCapture() {
  if (!IsCaptureOpen()) {
    // A loop that failed has released its capture: still collect its thread.
    if (S().thread.joinable()) S().thread.join();
    return false;
  }
  try {
    S().display3D = false;
    S().captureRunning = false;
    // The capture thread waits for the GUI thread only while captureRunning holds, so this
    // join cannot deadlock.
    if (S().thread.joinable()) S().thread.join();
    {
      std::lock_guard<std::mutex> lock(S().captureAccess);
      delete S().capture;
      S().capture = nullptr;
    }
    if (!S().lastTexture.empty()) gCurrentImage = S().lastTexture.clone();
    S().colorFrame.release();
    S().grayFrame.release();
    // Finished beside, as a full video is: its sync and naming take a second or more at the
    // size a recording reaches. Its finisher says what became of it.
    FinishCameraVideo();
    S().previewShown = false;
  } catch (const std::exception& e) {
    std::cout << e.what() << std::endl;
  }
  return true;
}
