// The camera video: begun at a start, fed the output frames by the capture thread, and handed
// to a thread of its own to be finished once its file reaches gCameraVideoLimit (the recording
// going on in the next numbered video) or the camera stops: closing a video, syncing it and
// giving it its name take a second or more at the size a recording reaches. A video takes its
// name CVideo<n>.avi only when it reads back whole. One message says what became of a full video
// and of the video the recording went on in, once both are known; the program's end waits for
// the finishes and shows what the window has not.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core/mat.hpp>

// The hand-over of a video that reached the size limit: what became of it (its finisher's part)
// and of the video the recording went on in (the capture's and the stop's part). One message says
// both, once, posted by whichever part comes last; the program's end waits and shows it instead.
struct FullVideoReport {
  enum class Full {
    None,       // no hand-over left to say
    Finishing,  // its finisher is at work
    Saved,
    Lost  // not saved
  };
  enum class Next {
    Pending,    // begun, no frame in it yet
    Recording,  // it holds frames and the recording goes on in it
    NotBegun,   // it could not be begun: the recording stopped
    Stopped,    // the camera stopped and its finisher is at work
    Saved,      // the camera stopped and it is saved
    NotSaved,   // the camera stopped and it was not saved (its finisher's own message says why)
    Empty       // the camera stopped before it got a frame: no file
  };
  Full full = Full::None;
  std::string fullText;  // what became of the full video; empty when saved and not to be told
  Next next = Next::Pending;
  std::string nextPath;
  std::string notBegunText;  // why the next video could not be begun
};

// The hand-overs' state, held by gCaptureState. The finisher owns the writer and file of the
// video it finishes; the rest is under access.
struct CameraVideoHandOver {
  FullVideoReport report;  // the last hand-over
  bool endWaits = false;   // the program ends: what the finishers say is left for it to show
  // The finisher of a stopped video sets gCaptureState.videoCounter as its outcome leaves it (a
  // lost video's number is the next one's) unless a start began a video first.
  bool numberingAfterStop = false;
  // Finishes a video that reached the size limit while the capture goes on in the next one, or
  // the video a stop ended (after the finish before it); joined before the next hand-over and at
  // the program's end, never by a start or a stop.
  std::thread finisher;
  std::mutex access;
  // The messages posted and not yet taken by the GUI to be shown: the program's end shows them.
  struct PostedReport {
    int number;
    std::string text, caption;
  };
  std::vector<PostedReport> unshown;
  int posted = 0;
  // A finisher still running at exit ends first (a joinable std::thread would abort); nothing is
  // posted to a program that ends, and the video itself is still finished whole.
  ~CameraVideoHandOver();
};

// A camera video whose file reaches this size is ended and saved, and the recording goes on in the
// next numbered video (3.5 GiB; tests lower it).
extern uintmax_t gCameraVideoLimit;
// How a camera video came to an end, for the test hook below.
enum class CameraVideoEnd {
  Full,  // it reached gCameraVideoLimit and the recording went on in the next video
  Stop   // the camera stopped (or failed)
};
// Test hook: called on the thread that finishes a camera video holding frames, with the file as
// written aside, before it is checked: tests hold or spoil that finish here. Empty: off.
extern std::function<void(CameraVideoEnd end, const std::string& asidePath)> gCameraVideoFinishing;

// Opens the writer of the next numbered camera video, written aside, for frames of size. Empty
// when it opened, else the message saying why not. GUI thread at a start, no capture thread
// running; the capture thread at a hand-over.
std::string BeginCameraVideo(cv::Size size);
// Writes the output frame into the camera video while recording, and goes on in the next numbered
// video when it reaches gCameraVideoLimit. Capture thread.
void RecordCameraVideoFrame(const cv::Mat& output);
// Hands the camera video to the finisher and returns: it takes its name only when it reads back
// whole with every frame, and never over a file that took that name meanwhile (it takes the next
// free number then); otherwise nothing is left of it and the next video takes its number. Its
// finisher posts what became of it, with what became of the full video before it. The GUI thread
// with no capture thread running, or the capture thread as it ends.
void FinishCameraVideo();

// Waits for the camera videos still being finished, and shows what became of them and of earlier
// ones whose posted messages the GUI has not shown: for the program's end, which shows no posted
// message. GUI thread, after StopCapture.
void WaitForCameraVideos();
// The GUI thread shows a posted message of what became of a camera video (its videoReport) only
// when this gives true; the program's end shows those not taken.
bool TakePostedVideoReport(int videoReport);
