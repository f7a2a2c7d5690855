// Records the 3D view into an AVI file through OpenCV's FFmpeg writer: Motion-JPEG, or with
// "Codec" off a codec the user picks from the ones this system writes. FFmpeg goes on in
// OpenDML parts past 1 GiB, so a recording has no 4 GiB limit.
#pragma once

#include <FL/Fl_Double_Window.H>

#include <string>

#include "platform/FileReplacement.h"

class Fl_Light_Button;
class Fl_Spinner;
class Fl_Widget;
namespace cv {
class Mat;
class VideoWriter;
}

namespace VelApp {

class ZEL_OglScreenRecorder : public Fl_Double_Window {
 public:
  ZEL_OglScreenRecorder(int x, int y);
  // Releases the writer too: a replaced recorder leaves a finished video.
  ~ZEL_OglScreenRecorder() override;

  void ToggleRecording();
  // Ends the recording, whatever ends it: the button off, the video finished and put at path,
  // or a message saying why it was not saved.
  void StopRecording();
  // Per-frame step at the end of the display; the view's size becomes the frame size.
  void RecordFrame(int viewWidth, int viewHeight);
  // Finishes the video: the last frame is held until the video lasts as long as the recording.
  // The video replaces the chosen file only when it reads back whole; a message says why not.
  void ReleaseWriter();
  bool Recording() const;

  Fl_Spinner* skipFrames = nullptr;
  Fl_Spinner* fps = nullptr;
  Fl_Light_Button* colorButton = nullptr;
  Fl_Light_Button* codecButton = nullptr;
  Fl_Light_Button* startRecording = nullptr;
  int frameWidth = 512, frameHeight = 512;
  int frameCounter = 0;
  std::string path;  // the file the recording goes to (it replaces it when it ends)

 private:
  // Writes image as often as the video's clock is behind the recording's (none when ahead).
  void WriteOnTime(const cv::Mat& image);

  cv::VideoWriter* writer_ = nullptr;
  AsideFile aside_;  // where writer_ writes until the recording ends
  int recordWidth_ = 0, recordHeight_ = 0;
  bool recordColor_ = true;    // the writer's mode: "Color" as the recording began
  int videoFps_ = 10;          // the rate written into the file
  double startSeconds_ = 0.0;  // when the writer opened, on gRecorderClock
  long framesWritten_ = 0;
  bool writeFailed_ = false;  // the writer threw: the video is not saved
  cv::Mat* lastFrame_ = nullptr;
};

}  // namespace VelApp

extern VelApp::ZEL_OglScreenRecorder* gScreenRecorder;

// The recorder's clock in seconds: a steady clock (tests set their own).
extern double (*gRecorderClock)();
// The frames a video at fps holds for a frame kept elapsedSeconds after the recording began:
// those up to and including the one shown at that moment.
long VideoFramesDue(double elapsedSeconds, int fps);
// The frames a video at fps holds when a recording of elapsedSeconds stops.
long VideoFramesAtStop(double elapsedSeconds, int fps);

// The chooser of a recording started with "Codec" off ("Video Compression"): the codecs this
// system writes in that colour mode, the previous choice (at first Motion-JPEG) selected.
// The chosen FOURCC, or 0 when cancelled.
int ChooseVideoCodec(bool color);

// File > "Screen Video Recorder": replaces the recorder by a fresh one.
void ShowScreenRecorder(Fl_Widget* = nullptr, void* = nullptr);
// Quitting and New Project end a recording first: its video goes to the chosen path.
void FinishScreenRecording();
// Called by DisplayScene after the frame is drawn.
void RecordViewFrame(int viewWidth, int viewHeight);
// Reads the view into image (1, 3 or 4 channels), rows top first.
void GrabFrontBuffer(cv::Mat* image);
