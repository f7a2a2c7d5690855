// The camera video: begun at a start, fed the output frames by the capture thread, handed to a
// thread of its own once its file reaches gCameraVideoLimit while the recording goes on in the
// next numbered video, and finished when the camera stops. A video takes its name CVideo<n>.avi
// only when it reads back whole. One message says what became of a full video and of the video
// the recording went on in, once both are known; the program's end waits for the finish and
// shows what the window has not.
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
    Saved,      // the camera stopped and it is saved
    NotSaved,   // the camera stopped and it was not saved (said by the stop)
    Empty       // the camera stopped before it got a frame: no file
  };
  Full full = Full::None;
  std::string fullText;  // what became of the full video; empty when saved and not to be told
  Next next = Next::Pending;
  std::string nextPath;
  std::string notBegunText;  // why the next video could not be begun
};

// The hand-overs' state, held by gCaptureState. The finisher owns the full video's writer and
// file; the rest is under access.
struct CameraVideoHandOver {
  FullVideoReport report;  // the last hand-over
  bool endWaits = false;   // the program ends: the thread that waits for the finisher says it
  // Finishes the video that reached the size limit while the capture goes on in the next one;
  // joined before the next hand-over and at the program's end, never by a stop.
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
// Test hook: called on the thread that finishes a video which reached gCameraVideoLimit, with the
// file as written aside, before it is checked: tests hold or spoil that finish here. Empty: off.
extern std::function<void(const std::string& asidePath)> gFullVideoFinishing;

// Opens the writer of the next numbered camera video, written aside, for frames of size. Empty
// when it opened, else the message saying why not. GUI thread at a start, no capture thread
// running.
std::string BeginCameraVideo(cv::Size size);
// Writes the output frame into the camera video while recording, and goes on in the next numbered
// video when it reaches gCameraVideoLimit. Capture thread.
void RecordCameraVideoFrame(const cv::Mat& output);
// Finishes the camera video: it takes its name only when it reads back whole with every frame,
// and never over a file that took that name meanwhile (it takes the next free number then);
// otherwise nothing is left of it and the next video takes its number. What became of it, and of
// the full video before it when that is known by now, is shown (onGuiThread) or posted. The GUI
// thread with no capture thread running, or the capture thread as it ends.
void FinishCameraVideo(bool onGuiThread);

// Waits for a video that reached the size limit and is still being finished, and shows what
// became of it when that is not said yet, and what became of earlier ones whose posted messages
// the GUI has not shown: for the program's end, which shows no posted message. GUI thread, after
// StopCapture.
void WaitForCameraVideos();
// The GUI thread shows a posted message of what became of a full video (its videoReport) only
// when this gives true; the program's end shows those not taken.
bool TakePostedVideoReport(int videoReport);
