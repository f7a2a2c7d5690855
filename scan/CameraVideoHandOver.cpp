#include "scan/CameraVideoHandOver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "app/seam/UserInterface.h"
#include "imaging/VideoFiles.h"
#include "platform/FileReplacement.h"
#include "scan/CameraFrameProcessing.h"
#include "scan/CaptureState.h"

namespace {

CaptureState& S() { return gCaptureState; }
CameraVideoHandOver& H() { return gCaptureState.videoHandOver; }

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

// What became of a camera video, for the GUI thread; an empty text says nothing.
struct Said {
  std::string text;
  std::string caption;
};

// A report is kept until the GUI takes it to show it: a message still in the event queue when the
// program ends (held by the menu Exit was picked from) would never be shown. One said while the
// end waits is not posted at all: the end shows it.
void Post(const Said& said) {
  if (said.text.empty()) return;
  auto message = std::make_unique<CaptureMessage>();
  message->kind = CaptureMessageKind::Message;
  message->text = said.text;
  message->caption = said.caption;
  {
    std::lock_guard<std::mutex> lock(H().access);
    if (H().endWaits) {
      H().unshown.push_back({0, said.text, said.caption});
      return;
    }
    message->videoReport = ++H().posted;
    H().unshown.push_back({message->videoReport, said.text, said.caption});
  }
  PostCaptureMessage(std::move(message));
}

void Show(const Said& said) {
  if (!said.text.empty()) ShowMessageBox(said.text, said.caption);
}

// Said of a video saved under another number than its own.
std::string TakenMeanwhile(const std::string& path) {
  return "Another file took the name " + std::filesystem::path(path).filename().string() +
         " while it was recorded, so it was saved under the next free number.";
}

// The last hand-over's message once both its parts are known, taken so that it is said once;
// nothing while a part is missing. nextNotSaved: the stop's own message of the next video, said
// with it. Under H().access.
Said TakeHandOverReport(const std::string& nextNotSaved = "") {
  using Full = FullVideoReport::Full;
  using Next = FullVideoReport::Next;
  FullVideoReport& r = H().report;
  if (r.full == Full::None || r.full == Full::Finishing || r.next == Next::Pending || r.next == Next::Stopped)
    return {};
  const bool lost = r.full == Full::Lost;
  r.full = Full::None;
  std::string text = r.fullText;
  bool error = lost;
  const auto add = [&text](const char* separator, const std::string& more) {
    text += (text.empty() ? "" : separator) + more;
  };
  // A saved full video is told only as the first of a recording; then one line follows it.
  const char* after = lost ? "\n\n" : "\n";
  switch (r.next) {
    case Next::Pending:
    case Next::Stopped: break;
    case Next::Recording:
      if (lost)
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
      } else if (lost) {
        add(after, "The video after it, " + r.nextPath + ", was not saved either.");
      }
      break;
    case Next::Empty:
      if (lost) add(after, "The recording ended with it.");
      break;
  }
  return {text, error ? "Error" : "Information"};
}

// A camera video as handed to the thread that finishes it.
struct HandedVideo {
  cv::VideoWriter* writer = nullptr;
  AsideFile aside;
  std::string path;
  std::string dataFolder;
  // The number a name taken meanwhile gives way to: past the video's own, and for a full video
  // past the video the recording went on in.
  int after = 0;
  long frames = 0;
  bool tell = false;   // the first full video of a recording tells the size limit once saved
  std::thread before;  // a finish still at work when the camera stopped: it goes first
};

// Closes the video and gives it its name, or the first free one after video->after, when it
// reads back whole: true. *number is the number of a name taken instead of its own.
bool KeepWholeVideo(HandedVideo* video, CameraVideoEnd end, std::string* named, int* number, std::string* reason) {
  CloseWriter(&video->writer);
  if (gCameraVideoFinishing) gCameraVideoFinishing(end, video->aside.path);
  return FinishNumberedVideoAside(&video->aside, video->frames,
                                  FreeNamesFrom(CameraVideoFileName, video->dataFolder, video->after, number), named,
                                  reason);
}

// Closing a full video and reading it back whole take long at its size, and a camera does not
// hold the frames it is not asked for: this runs beside the capture. Takes video.
void FinishFullVideo(HandedVideo* video) {
  std::unique_ptr<HandedVideo> owned(video);
  std::string reason, named;
  int number = 0;
  const bool saved = KeepWholeVideo(video, CameraVideoEnd::Full, &named, &number, &reason);
  Said said;
  {
    std::lock_guard<std::mutex> lock(H().access);
    FullVideoReport& r = H().report;
    r.full = saved ? FullVideoReport::Full::Saved : FullVideoReport::Full::Lost;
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
    said = TakeHandOverReport();
  }
  Post(said);
}

void JoinVideoFinisher() {
  if (H().finisher.joinable()) H().finisher.join();
}

// The video begun at the last hand-over got its first frame: the recording goes on in it.
// Capture thread.
void NoteThatTheRecordingGoesOn() {
  Said said;
  {
    std::lock_guard<std::mutex> lock(H().access);
    FullVideoReport& r = H().report;
    if (r.full != FullVideoReport::Full::None && r.next == FullVideoReport::Next::Pending) {
      r.next = FullVideoReport::Next::Recording;
      said = TakeHandOverReport();
    }
  }
  Post(said);
}

// The stop's part of finishing a video, beside the GUI, which it would otherwise hold up for a
// second or more at the size a recording reaches. What to say: why the video was not saved, or the
// number it took instead of its own, with what became of the full video before it. Takes video.
void FinishStoppedVideo(HandedVideo* video) {
  std::unique_ptr<HandedVideo> owned(video);
  if (video->before.joinable()) video->before.join();
  using Next = FullVideoReport::Next;
  Next fate = Next::Saved;
  std::string notSaved, moved, named, reason;
  std::string where = video->path;
  int counter = video->after;  // what the next video's number counts on from
  if (video->frames == 0) {    // nothing was recorded: no empty video
    CloseWriter(&video->writer);
    FinishAside(&video->aside, false);
    counter = video->after - 1;
    fate = Next::Empty;
  } else {
    int number = 0;
    if (!KeepWholeVideo(video, CameraVideoEnd::Stop, &named, &number, &reason)) {
      counter = video->after - 1;
      fate = Next::NotSaved;
      notSaved = VideoNotSavedText(video->path, reason);
    } else if (named != video->path) {
      moved = TakenMeanwhile(video->path);
      where = named;
      counter = number + 1;
    }
  }
  Said said;
  {
    std::lock_guard<std::mutex> lock(H().access);
    if (H().numberingAfterStop) {
      S().videoCounter = counter;
      H().numberingAfterStop = false;
    }
    FullVideoReport& r = H().report;
    if (r.full != FullVideoReport::Full::None && r.next == Next::Stopped) {
      r.next = fate;
      r.nextPath = where;
      said = TakeHandOverReport(notSaved);
    }
  }
  if (said.text.empty() && !notSaved.empty()) said = {notSaved, "Error"};
  if (!moved.empty()) {
    // With what became of a full video before it, which names where it is.
    if (said.text.empty())
      said = {"The video " + where + " is saved. " + moved, "Information"};
    else
      said.text += " " + moved;
  }
  Post(said);
}

// The video being recorded, taken from the capture state to be finished: the state records none.
std::unique_ptr<HandedVideo> TakeTheRecordedVideo() {
  auto video = std::make_unique<HandedVideo>();
  video->writer = S().videoWriter;
  video->aside = S().videoAside;
  video->path = S().videoPath;
  video->dataFolder = S().dataFolder;
  video->frames = S().videoFrames;
  S().videoWriter = nullptr;
  S().videoAside = AsideFile();
  return video;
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
  std::unique_ptr<HandedVideo> full = TakeTheRecordedVideo();
  full->tell = !S().videoLimitTold;
  S().videoLimitTold = true;
  const std::string notBegun = BeginCameraVideo(size);
  full->after = S().videoCounter;
  {
    std::lock_guard<std::mutex> lock(H().access);
    FullVideoReport& r = H().report;
    r = FullVideoReport();
    r.full = FullVideoReport::Full::Finishing;
    r.nextPath = S().videoPath;
    if (!notBegun.empty()) {
      r.next = FullVideoReport::Next::NotBegun;
      r.notBegunText = notBegun;
    }
  }
  try {
    H().finisher = std::thread(FinishFullVideo, full.get());
    full.release();
  } catch (const std::system_error&) {
    FinishFullVideo(full.release());  // no thread to be had: finished here, frames lost or not
  }
}

bool Recording() {
  return S().panel.recordVideo && S().panel.recordOn && S().videoWriter && S().videoWriter->isOpened();
}

}  // namespace

// 512 MiB under the 4 GiB past which OpenCV's Motion-JPEG writer, whose AVI keeps every size in
// 32 bits, ends the program as it closes the file. The room holds the frame that crosses the
// limit (a 4K colour frame is under 25 MB even as noise), the 32 KiB the writer holds back and
// the index it adds at the end (16 bytes a frame: under 60 MB even for frames of 1 KB).
uintmax_t gCameraVideoLimit = (uintmax_t{7} << 30) / 2;
std::function<void(CameraVideoEnd end, const std::string& asidePath)> gCameraVideoFinishing;

CameraVideoHandOver::~CameraVideoHandOver() {
  {
    std::lock_guard<std::mutex> lock(access);
    endWaits = true;
  }
  if (finisher.joinable()) finisher.join();
}

std::string BeginCameraVideo(cv::Size size) {
  {
    // The numbers go on from here: a stopped video still being finished keeps its own.
    std::lock_guard<std::mutex> lock(H().access);
    H().numberingAfterStop = false;
  }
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

void RecordCameraVideoFrame(const cv::Mat& output) {
  if (!Recording()) return;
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

void FinishCameraVideo() {
  if (!S().videoWriter) return;
  std::unique_ptr<HandedVideo> video = TakeTheRecordedVideo();
  video->after = S().videoCounter;
  {
    std::lock_guard<std::mutex> lock(H().access);
    H().numberingAfterStop = true;
    FullVideoReport& r = H().report;
    using Next = FullVideoReport::Next;
    if (r.full != FullVideoReport::Full::None && (r.next == Next::Pending || r.next == Next::Recording)) {
      r.next = Next::Stopped;
      r.nextPath = video->path;
    }
  }
  video->before = std::move(H().finisher);
  try {
    H().finisher = std::thread(FinishStoppedVideo, video.get());
    video.release();
  } catch (const std::system_error&) {
    FinishStoppedVideo(video.release());  // no thread to be had: finished here
  }
}

void WaitForCameraVideos() {
  {
    std::lock_guard<std::mutex> lock(H().access);
    H().endWaits = true;
  }
  JoinVideoFinisher();
  std::vector<Said> said;
  {
    std::lock_guard<std::mutex> lock(H().access);
    for (const CameraVideoHandOver::PostedReport& posted : H().unshown) said.push_back({posted.text, posted.caption});
    H().unshown.clear();
    H().endWaits = false;
  }
  for (const Said& one : said) Show(one);
}

bool TakePostedVideoReport(int videoReport) {
  std::lock_guard<std::mutex> lock(H().access);
  std::vector<CameraVideoHandOver::PostedReport>& unshown = H().unshown;
  const auto posted = std::find_if(unshown.begin(), unshown.end(), [videoReport](const auto& p) {
    return p.number == videoReport;
  });
  if (posted == unshown.end()) return false;  // the program's end has shown it
  unshown.erase(posted);
  return true;
}
