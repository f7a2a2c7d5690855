#include "scan/CameraCapture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <system_error>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "app/seam/UserInterface.h"
#include "imaging/CurrentImage.h"
#include "imaging/PictureFiles.h"
#include "imaging/VideoFiles.h"
#include "platform/FileReplacement.h"
#include "scan/ScanModule.h"
#include "scan/CameraFrameProcessing.h"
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

// Why no file can be made at path, or empty when one can (the empty file made there goes with
// the private folder): a writer that did not open although its file can be made failed for its
// codec or frame rate.
std::string WhyNoFileCanBeMade(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return WriteErrorReason(errno);
  close(fd);
  return "";
}

// Ends and deletes a video writer. A release that throws leaves a file its check finds short.
void CloseWriter(cv::VideoWriter** writer) {
  try {
    (*writer)->release();
  } catch (const cv::Exception&) {
  }
  delete *writer;
  *writer = nullptr;
}

// A message for the GUI thread; an empty text says nothing.
struct Said {
  std::string text;
  std::string caption;
  bool videoReport = false;  // what became of a full video: shown once, if not by the GUI then by the end
};

// A report is kept until the GUI takes it to show it: a message still in the event queue when the
// program ends (held by the menu Exit was picked from) would never be shown.
void Post(const Said& said) {
  if (said.text.empty()) return;
  auto message = std::make_unique<CaptureMessage>();
  message->kind = CaptureMessageKind::Message;
  message->text = said.text;
  message->caption = said.caption;
  if (said.videoReport) {
    std::lock_guard<std::mutex> lock(S().fullVideoAccess);
    message->videoReport = ++S().videoReportsPosted;
    S().unshownVideoReports.push_back({message->videoReport, said.text, said.caption});
  }
  PostCaptureMessage(std::move(message));
}

void Show(const Said& said) {
  if (!said.text.empty()) ShowMessageBox(said.text, said.caption);
}

// The names after a numbered file's own, for a file that never replaces one: the next free
// numbers from from on. *number becomes the last number given.
std::function<std::string()> FreeNamesFrom(std::string (*fileName)(const std::string&, int),
                                           const std::string& dataFolder, int from, int* number) {
  return [=]() mutable {
    from = FirstFreeNumber(fileName, dataFolder, from);
    if (from == std::numeric_limits<int>::max()) return std::string();
    *number = from;
    return fileName(dataFolder, from++);
  };
}

std::string NameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Said of a video saved under another number than its own.
std::string TakenMeanwhile(const std::string& path) {
  return "Another file took the name " + NameOf(path) +
         " while it was recorded, so it was saved under the next free number.";
}

// The last hand-over's message once both its parts are known, taken so that it is said once;
// nothing while a part is missing. nextNotSaved: the stop's own message of the next video, said
// with it. Under fullVideoAccess.
Said TakeHandOverReport(const std::string& nextNotSaved = "") {
  using Next = FullVideoReport::Next;
  FullVideoReport& r = S().fullVideoReport;
  if (!r.open || !r.finished || r.next == Next::Pending) return {};
  r.open = false;
  std::string text = r.fullText;
  bool error = r.lost;
  const auto add = [&text](const char* separator, const std::string& more) {
    text += (text.empty() ? "" : separator) + more;
  };
  // A saved full video is told only as the first of a recording; then one line follows it.
  const char* after = r.lost ? "\n\n" : "\n";
  switch (r.next) {
    case Next::Pending: break;
    case Next::Recording:
      if (r.lost)
        add(after, "The recording goes on in " + r.nextPath + ".");
      else if (!text.empty())
        add(after, "The recording goes on in " + r.nextPath + " and the next numbered videos.");
      break;
    case Next::NotBegun:
      add("\n\n", r.notBegunText + "\n\nThe recording stopped.");
      error = true;
      break;
    case Next::Saved:
      if (!text.empty()) add(after, "The recording after it is saved in " + r.nextPath + ".");
      break;
    case Next::NotSaved:
      if (!nextNotSaved.empty()) {
        add("\n\n", nextNotSaved);
        error = true;
      } else if (r.lost) {
        add(after, "The video after it, " + r.nextPath + ", was not saved either.");
      }
      break;
    case Next::Empty:
      if (r.lost) add(after, "The recording ended with it.");
      break;
  }
  return {text, error ? "Error" : "Information", true};
}

// A camera video that reached gCameraVideoLimit, as handed to the thread that finishes it.
struct FullVideo {
  cv::VideoWriter* writer = nullptr;
  AsideFile aside;
  std::string path;
  std::string dataFolder;
  int after = 0;  // the number a name taken meanwhile gives way to: past the video the recording went on in
  long frames = 0;
  bool tell = false;  // the first full video of a recording tells the size limit once saved
};

// Closing a full video and reading it back whole take long at its size, and a camera does not
// hold the frames it is not asked for: this runs beside the capture. Takes video.
void FinishFullVideo(FullVideo* video) {
  std::unique_ptr<FullVideo> owned(video);
  CloseWriter(&video->writer);
  if (gFullVideoFinishing) gFullVideoFinishing(video->aside.path);
  std::string reason, named;
  int number = 0;
  const bool saved = FinishNumberedVideoAside(
      &video->aside, video->frames, FreeNamesFrom(CameraVideoFileName, video->dataFolder, video->after, &number),
      &named, &reason);
  Said said;
  {
    std::lock_guard<std::mutex> lock(S().fullVideoAccess);
    FullVideoReport& r = S().fullVideoReport;
    r.finished = true;
    r.lost = !saved;
    if (!saved) {
      r.fullText = VideoNotSavedText(video->path, reason);
    } else {
      const bool moved = named != video->path;
      if (video->tell)
        r.fullText = "The video " + named + " is saved: it reached " + SizeText(gCameraVideoLimit) +
                     ", the largest size of one camera video.";
      else if (moved)
        r.fullText = "The video " + named + " is saved.";
      if (moved) r.fullText += " " + TakenMeanwhile(video->path);
    }
    // A message posted to a program that ends is never shown: the end shows it.
    if (!r.waited) said = TakeHandOverReport();
  }
  Post(said);
}

void JoinVideoFinisher() {
  if (S().videoFinisher.joinable()) S().videoFinisher.join();
}

// The video begun at the last hand-over got its first frame: the recording goes on in it.
// Capture thread.
void NoteThatTheRecordingGoesOn() {
  Said said;
  {
    std::lock_guard<std::mutex> lock(S().fullVideoAccess);
    FullVideoReport& r = S().fullVideoReport;
    if (r.open && r.next == FullVideoReport::Next::Pending) {
      r.next = FullVideoReport::Next::Recording;
      said = TakeHandOverReport();
    }
  }
  Post(said);
}

// Finishes the camera video: it takes its name only when it reads back whole with every
// frame, and never over a file that took that name meanwhile (it takes the next free number
// then); otherwise nothing is left of it and the next video takes its number. What to say:
// why it was not saved, or the number it took instead of its own, and what became of the full
// video before it when that is known by now (else its finisher says it, with what became of this
// one).
Said FinishCameraVideo() {
  if (!S().videoWriter) return {};
  using Next = FullVideoReport::Next;
  CloseWriter(&S().videoWriter);
  Next fate = Next::Saved;
  std::string notSaved, moved;
  std::string reason, named;
  int number = 0;
  if (S().videoFrames == 0) {  // nothing was recorded: no empty video
    FinishAside(&S().videoAside, false);
    --S().videoCounter;
    fate = Next::Empty;
  } else if (!FinishNumberedVideoAside(&S().videoAside, S().videoFrames,
                                       FreeNamesFrom(CameraVideoFileName, S().dataFolder, S().videoCounter, &number),
                                       &named, &reason)) {
    --S().videoCounter;
    fate = Next::NotSaved;
    notSaved = VideoNotSavedText(S().videoPath, reason);
  } else if (named != S().videoPath) {
    moved = TakenMeanwhile(S().videoPath);
    S().videoPath = named;
    S().videoCounter = number + 1;
  }
  Said said;
  {
    std::lock_guard<std::mutex> lock(S().fullVideoAccess);
    FullVideoReport& r = S().fullVideoReport;
    if (r.open && (r.next == Next::Pending || r.next == Next::Recording)) {
      r.next = fate;
      r.nextPath = S().videoPath;
      said = TakeHandOverReport(notSaved);
    }
  }
  if (said.text.empty() && !notSaved.empty()) said = {notSaved, "Error"};
  if (!moved.empty()) {
    // With what became of a full video before it, which names where it is.
    if (said.text.empty())
      said = {"The video " + S().videoPath + " is saved. " + moved, "Information"};
    else
      said.text += " " + moved;
  }
  return said;
}

// Opens the writer of the next numbered camera video, written aside, for frames of size.
// Empty when it opened, else the message saying why not.
std::string BeginCameraVideo(cv::Size size) {
  S().videoCounter = FirstFreeNumber(CameraVideoFileName, S().dataFolder, S().videoCounter);
  S().videoPath = CameraVideoFileName(S().dataFolder, S().videoCounter);
  S().videoFrames = 0;
  // Written aside, as the screen recorder writes: a full disk or a file size limit leaves no
  // cut video under the name, and a folder that is missing or may not be written is said first.
  if (!BeginAside(S().videoPath, &S().videoAside)) return VideoCannotBeSavedText(S().videoPath, WriteFailureReason());
  // Camera video is MJPG in an AVI container, which OpenCV writes on its own.
  auto writer = std::make_unique<cv::VideoWriter>();
  try {
    writer->open(S().videoAside.path, cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'),
                 S().videoFps, size, true);
  } catch (const cv::Exception&) {
    writer.reset();
  }
  if (!writer || !writer->isOpened()) {
    const std::string reason = WhyNoFileCanBeMade(S().videoAside.path);
    FinishAside(&S().videoAside, false);
    return reason.empty() ? kNoCodecText : VideoCannotBeSavedText(S().videoPath, reason);
  }
  S().videoWriter = writer.release();
  ++S().videoCounter;
  return "";
}

// Ends the camera video once its file reaches gCameraVideoLimit and goes on in the next
// numbered one, for frames of size, while the full one is finished beside the capture. One
// message says what became of both once that is known: the first full video of a recording is
// told once saved, a lost one always, and the recording stops when the next cannot be begun.
// Capture thread.
void GoOnInTheNextVideoWhenFull(cv::Size size) {
  struct stat file {};
  if (stat(S().videoAside.path.c_str(), &file) != 0 || static_cast<uintmax_t>(file.st_size) < gCameraVideoLimit)
    return;
  // The previous full video was finished long ago, a whole video of frames back, and said.
  JoinVideoFinisher();
  auto full = std::make_unique<FullVideo>();
  full->writer = S().videoWriter;
  full->aside = S().videoAside;
  full->path = S().videoPath;
  full->dataFolder = S().dataFolder;
  full->frames = S().videoFrames;
  full->tell = !S().videoLimitTold;
  S().videoLimitTold = true;
  S().videoWriter = nullptr;
  S().videoAside = AsideFile();
  const std::string notBegun = BeginCameraVideo(size);
  full->after = S().videoCounter;
  {
    std::lock_guard<std::mutex> lock(S().fullVideoAccess);
    FullVideoReport& r = S().fullVideoReport;
    r = FullVideoReport();
    r.open = true;
    r.nextPath = S().videoPath;
    if (!notBegun.empty()) {
      r.next = FullVideoReport::Next::NotBegun;
      r.notBegunText = notBegun;
    }
  }
  try {
    S().videoFinisher = std::thread(FinishFullVideo, full.get());
    full.release();
  } catch (const std::system_error&) {
    FinishFullVideo(full.release());  // no thread to be had: finished here, frames lost or not
  }
}

// Deletes the capture and finishes the writer; the capture under its lock, since a settings
// dialog may be using it. Capture thread.
void ReleaseCaptureAndWriter() {
  {
    std::lock_guard<std::mutex> lock(S().captureAccess);
    delete S().capture;
    S().capture = nullptr;
  }
  Post(FinishCameraVideo());
}

bool Recording() {
  return S().panel.recordVideo && S().panel.recordOn && S().videoWriter && S().videoWriter->isOpened();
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
  if (Recording()) {
    if (output.channels() == 1) {
      cv::Mat colour;
      cv::cvtColor(output, colour, cv::COLOR_GRAY2BGR);
      S().videoWriter->write(colour);
    } else {
      S().videoWriter->write(output);
    }
    if (++S().videoFrames == 1) NoteThatTheRecordingGoesOn();
    GoOnInTheNextVideoWhenFull(output.size());
  }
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

// 512 MiB under the 4 GiB past which OpenCV's Motion-JPEG writer, whose AVI keeps every size in
// 32 bits, ends the program as it closes the file. The room holds the frame that crosses the
// limit (a 4K colour frame is under 25 MB even as noise), the 32 KiB the writer holds back and
// the index it adds at the end (16 bytes a frame: under 60 MB even for frames of 1 KB).
uintmax_t gCameraVideoLimit = (uintmax_t{7} << 30) / 2;
void (*gFullVideoFinishing)(const std::string& asidePath) = nullptr;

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

  Show(FinishCameraVideo());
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
    // A full video still being finished is not waited for: its finisher says what became of it.
    Show(FinishCameraVideo());
    S().previewShown = false;
  } catch (const std::exception& e) {
    std::cout << e.what() << std::endl;
  }
  return true;
}

void WaitForCameraVideos() {
  {
    std::lock_guard<std::mutex> lock(S().fullVideoAccess);
    S().fullVideoReport.waited = true;
  }
  JoinVideoFinisher();
  std::vector<Said> said;
  {
    std::lock_guard<std::mutex> lock(S().fullVideoAccess);
    // Those posted and not shown came first.
    for (const CaptureState::PostedVideoReport& posted : S().unshownVideoReports)
      said.push_back({posted.text, posted.caption});
    S().unshownVideoReports.clear();
    said.push_back(TakeHandOverReport());
    S().fullVideoReport.waited = false;
  }
  for (const Said& one : said) Show(one);
}

bool TakePostedVideoReport(int videoReport) {
  std::lock_guard<std::mutex> lock(S().fullVideoAccess);
  std::vector<CaptureState::PostedVideoReport>& unshown = S().unshownVideoReports;
  const auto posted = std::find_if(unshown.begin(), unshown.end(), [videoReport](const auto& p) {
    return p.number == videoReport;
  });
  if (posted == unshown.end()) return false;  // the program's end has shown it
  unshown.erase(posted);
  return true;
}
