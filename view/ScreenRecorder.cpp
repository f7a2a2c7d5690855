#include "view/ScreenRecorder.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Spinner.H>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "app/FileDialogs.h"
#include "app/seam/UserInterface.h"
#include "imaging/VideoCodecs.h"
#include "imaging/VideoFiles.h"
#include "platform/WindowHintsGui.h"
#include "rendering/ViewPictures.h"
#include "view/ScreenCapture.h"
#include "view/ViewFrame.h"

#include <FL/glut.H>  // the view window, after the GL loader

VelApp::ZEL_OglScreenRecorder* gScreenRecorder = nullptr;

namespace {

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The chooser opens on the user's previous choice.
int gLastChosenCodec = 0;

struct VideoCodecChooser {
  Fl_Double_Window* window = nullptr;
  Fl_Hold_Browser* list = nullptr;  // one line per codec; each line's data is its FOURCC
  Fl_Button* ok = nullptr;
  Fl_Button* cancel = nullptr;
  int chosen = 0;
};

void OnCodecListPick(Fl_Widget*, void* data) {
  auto* chooser = static_cast<VideoCodecChooser*>(data);
  const int line = chooser->list->value();
  if (line <= 0) {
    chooser->ok->deactivate();
    return;
  }
  chooser->ok->activate();
  // A double click on a line is its OK.
  if (Fl::event() == FL_RELEASE && Fl::event_clicks()) chooser->ok->do_callback();
}

void OnCodecOk(Fl_Widget*, void* data) {
  auto* chooser = static_cast<VideoCodecChooser*>(data);
  const int line = chooser->list->value();
  if (line <= 0) return;
  chooser->chosen = static_cast<int>(reinterpret_cast<intptr_t>(chooser->list->data(line)));
  chooser->window->hide();
}

void OnCodecCancel(Fl_Widget*, void* data) {
  auto* chooser = static_cast<VideoCodecChooser*>(data);
  chooser->chosen = 0;
  chooser->window->hide();
}

// reason is a sentence of the file replacement's ("There is no space left on the disk.").
void NotRecorded(const std::string& path, const std::string& reason) {
  ShowMessageBox(VideoCannotBeSavedText(path, reason), "Error", MessageIcon::Error);
}

void OnStartRecordingButton(Fl_Widget*, void* data) {
  static_cast<VelApp::ZEL_OglScreenRecorder*>(data)->ToggleRecording();
}

void OnRecorderClose(Fl_Widget*, void* data) {
  auto* recorder = static_cast<VelApp::ZEL_OglScreenRecorder*>(data);
  recorder->StopRecording();
  recorder->hide();
}

}  // namespace

double (*gRecorderClock)() = SteadySeconds;

long VideoFramesDue(double elapsedSeconds, int fps) {
  if (fps <= 0) return 1;
  return static_cast<long>(std::floor(std::max(0.0, elapsedSeconds) * fps + 1e-9)) + 1;
}

long VideoFramesAtStop(double elapsedSeconds, int fps) {
  if (fps <= 0) return 0;
  return std::lround(std::max(0.0, elapsedSeconds) * fps);
}

namespace VelApp {

ZEL_OglScreenRecorder::ZEL_OglScreenRecorder(int x, int y) : Fl_Double_Window(x, y, 250, 205, "Screen Recorder") {
  color(fl_rgb_color(240, 240, 240));
  new Fl_Box(FL_ENGRAVED_FRAME, 5, 5, 240, 195, nullptr);
  skipFrames = new Fl_Spinner(75, 15, 110, 20, "Skip Frames:");
  skipFrames->format("%.0f");
  skipFrames->type(FL_INT_INPUT);
  skipFrames->range(0, 10000);
  skipFrames->value(20);
  skipFrames->textsize(11);
  skipFrames->labelsize(11);
  skipFrames->tooltip(
      "Specify how many frames should be skipped during recording. In case of value 10, it means that 10 "
      "frames/screenshots will be skipped for video recording.");
  fps = new Fl_Spinner(75, 40, 110, 20, "FPS:");
  fps->format("%.0f");
  fps->type(FL_INT_INPUT);
  fps->range(1, 160);
  fps->value(10);
  fps->textsize(11);
  fps->labelsize(11);
  fps->tooltip("Specify the desired frames per second.");
  colorButton = new Fl_Light_Button(75, 65, 110, 20, "Color");
  colorButton->value(1);
  colorButton->tooltip(
      "If it is checked, image frame with 3-channels/color will be created. Otherwise, 1-channel/gray will be "
      "created.");
  codecButton = new Fl_Light_Button(75, 90, 110, 20, "Codec");
  codecButton->value(1);
  codecButton->tooltip(
      "If it is checked, default codec will be used which is Motion-JPEG. Otherwise, a window will pop up at "
      "runtime that contains all the codec installed on your system and ask you to select the one to use.");
  startRecording = new Fl_Light_Button(15, 170, 105, 20, "Start Recording");
  startRecording->value(0);
  startRecording->labelsize(11);
  startRecording->tooltip("Start/Stop recording of the OpenGL rendering screen.");
  startRecording->callback(OnStartRecordingButton, this);
  Fl_Button* ok = new Fl_Button(130, 170, 105, 20, "OK");
  ok->callback(OnRecorderClose, this);
  callback(OnRecorderClose, this);
  end();
}

ZEL_OglScreenRecorder::~ZEL_OglScreenRecorder() {
  ReleaseWriter();
  delete lastFrame_;
}

bool ZEL_OglScreenRecorder::Recording() const { return writer_ && startRecording->value(); }

void ZEL_OglScreenRecorder::ReleaseWriter() {
  if (!writer_) return;
  // Called by the destructor too, which no exception may leave: a writer that threw has
  // failed to save its video.
  try {
    if (lastFrame_ && !lastFrame_->empty() && !writeFailed_) {
      const long due = VideoFramesAtStop(gRecorderClock() - startSeconds_, videoFps_);
      for (; framesWritten_ < due; ++framesWritten_) writer_->write(*lastFrame_);
    }
    writer_->release();
  } catch (const std::exception&) {
    writeFailed_ = true;
  }
  if (lastFrame_) lastFrame_->release();
  delete writer_;
  writer_ = nullptr;
  // The video was written aside: only one that is whole takes the chosen file's place.
  std::string reason = "The video writer stopped writing it.";
  bool saved = false;
  if (!writeFailed_ && framesWritten_ == 0) {
    // A video of no frame is no video: the user is told why none was taken.
    const int skip = static_cast<int>(skipFrames->value());
    reason = skip < 1 ? "No frame was recorded: with Skip Frames 0 none is (1 records every display of the view)."
                      : "No frame was recorded: it ended before its first, and one in every " + std::to_string(skip) +
                            " displays of the view is recorded.";
    FinishAside(&aside_, false);
  } else if (writeFailed_) {
    FinishAside(&aside_, false);
  } else {
    saved = FinishVideoAside(&aside_, framesWritten_, &reason);
  }
  writeFailed_ = false;
  if (!saved) ShowMessageBox(VideoNotSavedText(path, reason), "Error", MessageIcon::Error);
}

void ZEL_OglScreenRecorder::StopRecording() {
  frameCounter = 0;
  startRecording->value(0);
  startRecording->label("Start Recording");
  ReleaseWriter();
}

void ZEL_OglScreenRecorder::ToggleRecording() {
  if (!startRecording->value()) {
    StopRecording();
    return;
  }
  SetupFileDialog();
  gOpenFileName.title = "Save File";
  gOpenFileName.filter = "All Supported Formats\t*.{avi}\n";
  if (!ShowSaveFileDialog()) {
    // Without a file nothing can be recorded: the switch must not claim otherwise.
    startRecording->value(0);
    return;
  }
  path = WithExtension(gOpenFileName.file, ".avi");
  if (!writer_) {
    // The place is tried first, so that what speaks against it is said before anything is
    // asked or recorded; what was made for the trial goes again.
    AsideFile trial;
    if (!BeginAside(path, &trial)) {
      NotRecorded(path, WriteFailureReason());
      startRecording->value(0);
      return;
    }
    FinishAside(&trial, false);
    if (!ConfirmReplacing(path)) {
      startRecording->value(0);
      return;
    }
    // The view's present size, not the start size of a recorder that has not seen a frame.
    if (gViewWidth > 0 && gViewHeight > 0) {
      frameWidth = gViewWidth;
      frameHeight = gViewHeight;
    }
    recordWidth_ = frameWidth;
    recordHeight_ = frameHeight;
    recordColor_ = colorButton->value() != 0;
    const int fourcc = codecButton->value() ? MotionJpegFourcc() : ChooseVideoCodec(recordColor_);
    if (!fourcc) {
      startRecording->value(0);  // the chooser was cancelled
      return;
    }
    if (!BeginAside(path, &aside_)) {
      NotRecorded(path, WriteFailureReason());
      startRecording->value(0);
      return;
    }
    writer_ = new cv::VideoWriter();
    videoFps_ = static_cast<int>(fps->value());
    try {
      writer_->open(aside_.path, cv::CAP_FFMPEG, fourcc, videoFps_, cv::Size(recordWidth_, recordHeight_),
                    recordColor_);
    } catch (const cv::Exception&) {
    }
    if (!writer_->isOpened()) {
      delete writer_;
      writer_ = nullptr;
      FinishAside(&aside_, false);
      NotRecorded(path, "The video writer cannot write it with this codec.");
    }
    startSeconds_ = gRecorderClock();
    framesWritten_ = 0;
  }
  if (writer_) {
    startRecording->label("Stop Recording");
  } else {
    startRecording->value(0);
  }
}

void ZEL_OglScreenRecorder::RecordFrame(int viewWidth, int viewHeight) {
  frameWidth = viewWidth;
  frameHeight = viewHeight;
  if (!Recording() || frameWidth <= 0 || frameHeight <= 0) return;
  if (++frameCounter != static_cast<int>(skipFrames->value())) return;
  frameCounter = 0;
  cv::Mat image(frameHeight, frameWidth, CV_8UC3);
  GrabFrontBuffer(&image);
  // The writer's size is fixed when it opens: a resized view is scaled to it.
  if (image.cols != recordWidth_ || image.rows != recordHeight_)
    cv::resize(image, image, cv::Size(recordWidth_, recordHeight_), 0, 0, cv::INTER_AREA);
  // Like the size, the mode is the writer's: "Color" switched while recording is for the next
  // recording, as a frame of the other mode would not be written.
  if (!recordColor_) cv::cvtColor(image, image, cv::COLOR_BGR2GRAY);
  WriteOnTime(image);
}

void ZEL_OglScreenRecorder::WriteOnTime(const cv::Mat& image) {
  // The file plays at a fixed rate while frames are kept as fast as the view draws: each frame
  // stands for the time until the next one, so playback lasts as long as the recording.
  const long due = VideoFramesDue(gRecorderClock() - startSeconds_, videoFps_);
  if (writeFailed_) return;
  try {
    for (; framesWritten_ < due; ++framesWritten_) writer_->write(image);
  } catch (const std::exception&) {
    writeFailed_ = true;  // said when the recording ends
  }
  if (!lastFrame_) lastFrame_ = new cv::Mat();
  image.copyTo(*lastFrame_);
}

}  // namespace VelApp

void GrabFrontBuffer(cv::Mat* image) {
  if (!image || image->empty()) return;
  ReadFrameBuffer(image, true);
}

int ChooseVideoCodec(bool color) {
  const std::vector<VideoCodec>& codecs = WritableVideoCodecs(color);
  VideoCodecChooser chooser;
  // Beside the recorder, which it would hide otherwise.
  int x = 10, y = 60;
  ToolWindowPosition(&x, &y);
  if (gScreenRecorder && gScreenRecorder->shown()) {
    x = gScreenRecorder->x() + gScreenRecorder->w() + 10;
    y = gScreenRecorder->y();
  }
  chooser.window = new Fl_Double_Window(x, y, 280, 250, "Video Compression");
  chooser.window->color(fl_rgb_color(240, 240, 240));
  chooser.list = new Fl_Hold_Browser(10, 25, 260, 180, "Compressor:");
  chooser.list->align(FL_ALIGN_TOP_LEFT);
  chooser.list->labelsize(12);
  chooser.list->textsize(12);
  chooser.list->callback(OnCodecListPick, &chooser);
  chooser.list->when(FL_WHEN_RELEASE_ALWAYS);
  chooser.ok = new Fl_Button(60, 215, 100, 25, "OK");
  chooser.ok->callback(OnCodecOk, &chooser);
  chooser.cancel = new Fl_Button(170, 215, 100, 25, "Cancel");
  chooser.cancel->callback(OnCodecCancel, &chooser);
  chooser.window->callback(OnCodecCancel, &chooser);
  chooser.window->end();
  const int preferred = gLastChosenCodec ? gLastChosenCodec : MotionJpegFourcc();
  for (const VideoCodec& codec : codecs) {
    chooser.list->add((std::string(codec.name) + "  " + codec.description).c_str(),
                      reinterpret_cast<void*>(static_cast<intptr_t>(codec.fourcc)));
    if (codec.fourcc == preferred) chooser.list->select(chooser.list->size());
  }
  if (chooser.list->value() <= 0 && chooser.list->size() > 0) chooser.list->select(1);
  if (chooser.list->value() <= 0) chooser.ok->deactivate();
  chooser.window->set_modal();
  chooser.window->show();
  while (chooser.window->shown()) Fl::wait();
  delete chooser.window;
  if (chooser.chosen) gLastChosenCodec = chooser.chosen;
  return chooser.chosen;
}

void ShowScreenRecorder(Fl_Widget*, void*) {
  FinishScreenRecording();
  delete gScreenRecorder;
  int x = 10, y = 60;
  ToolWindowPosition(&x, &y);
  gScreenRecorder = new VelApp::ZEL_OglScreenRecorder(x, y);
  // Above the window of the view it records: a click in the view must not hide "Stop Recording".
  gScreenRecorder->set_non_modal();
  ShowToolWindowAbove(gScreenRecorder, glut_window ? glut_window->top_window() : nullptr);
}

void FinishScreenRecording() {
  if (gScreenRecorder) gScreenRecorder->StopRecording();
}

void RecordViewFrame(int viewWidth, int viewHeight) {
  if (gScreenRecorder && gScreenRecorder->startRecording->value()) gScreenRecorder->RecordFrame(viewWidth, viewHeight);
}
