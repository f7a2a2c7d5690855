/*
 * Puts a test stage in place of the program's camera and pattern display by swapping global
 * function pointers. AttachStage saves the program's pattern and sequence posters, installs the
 * wrappers below, and makes camera opening return a Camera over the stage. DetachStage puts the
 * program's posters and the device opener back. Each pattern post runs on the capture thread: it
 * waits on the stage, forwards to the program, asks the stage for a change number, and queues
 * NoteShown with it. Sequence posts are forwarded and counted, with a second counter bumped by a
 * queued GUI-thread note. gStage and the saved posters are shared by both threads.
 */
#include "tests/scan/PatternWindowProjector.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Image.H>

#include <atomic>
#include <cstdint>
#include <memory>

#include "scan/CameraCapture.h"
#include "scan/CaptureState.h"
#include "scan/LiveScanning.h"
#include "scan/PatternWindow.h"

namespace turntable {

namespace {

Stage* gStage = nullptr;
void (*gProgramPatternPoster)(int pattern) = nullptr;
void (*gProgramSequencePoster)(CapturedSequence* sequence) = nullptr;
// gPosted is bumped on the capture thread and gConverted in a GUI-thread note, while the
// Sequences* functions read both, so they are atomic.
std::atomic<long long> gPosted{0}, gConverted{0};

// The camera index is ignored, and there is no camera while no stage is attached.
std::unique_ptr<cv::VideoCapture> OpenStageCamera(int) {
  if (!gStage) return nullptr;
  return std::make_unique<Camera>(*gStage);
}

// GUI thread, after the program's own message that changed the box.
void NoteShown(void* ask) {
  // The change number arrives packed into the pointer argument. The box is read at this moment, so
  // the stage gets whatever the program's own message put there.
  if (gStage) gStage->Show(static_cast<long long>(reinterpret_cast<intptr_t>(ask)), PatternBoxPicture());
}

// Capture thread, before the frame of the pass is read.
void PostPatternAndNote(int pattern) {
  // The wait is given the capture thread's running flag as its condition, so it can end when
  // capture stops and not only when the change is shown.
  if (gStage) gStage->WaitUntilShown([] { return gCaptureState.captureRunning.load(); });
  if (gProgramPatternPoster) gProgramPatternPoster(pattern);
  if (!gStage) return;
  // The change is asked for only after the program's poster has queued its message, so NoteShown
  // is queued behind that message.
  const long long ask = gStage->AskChange();
  AwakeWhileCapturing(NoteShown, reinterpret_cast<void*>(static_cast<intptr_t>(ask)));
}

void NoteConverted(void*) { ++gConverted; }

// The program's poster receives the sequence; with none saved, the sequence is deleted here so it
// is not leaked.
void PostSequenceAndNote(CapturedSequence* sequence) {
  if (gProgramSequencePoster)
    gProgramSequencePoster(sequence);
  else
    delete sequence;
  ++gPosted;
  AwakeWhileCapturing(NoteConverted, nullptr);
}

}  // namespace

cv::Mat PatternBoxPicture() {
  // Without a window, a 1-row, 2-column all-zero picture stands for black.
  if (!gPatternBox) return cv::Mat::zeros(1, 2, CV_8UC1);
  Fl_Image* image = gPatternBox->image();
  // An image narrower than 2 pixels, with no frames, or without pixel data gives an empty Mat.
  if (!image || image->w() < 2 || image->h() < 1 || image->count() < 1 || !image->data() || !image->data()[0])
    return cv::Mat();
  const int w = image->w(), h = image->h(), d = image->d();
  // An ld of 0 means rows are packed, so the stride is w × d, e.g. 80 × 3 = 240 bytes.
  const int ld = image->ld() ? image->ld() : w * d;
  const auto* data = reinterpret_cast<const unsigned char*>(image->data()[0]);
  cv::Mat grey(h, w, CV_8UC1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = data + static_cast<long long>(y) * ld + static_cast<long long>(x) * d;
      // With 3 or more bytes per pixel, the first three are weighted as luma (pure red 255,0,0
      // gives 76.245, saturated to 76); with 1 or 2, the first byte is taken as is.
      grey.at<unsigned char>(y, x) =
          d >= 3 ? cv::saturate_cast<unsigned char>(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) : p[0];
    }
  return grey;
}

void AttachStage(Stage& stage) {
  gStage = &stage;
  // The program's posters are saved before they are replaced, so DetachStage can restore them.
  gProgramPatternPoster = gPatternDisplayPoster;
  gProgramSequencePoster = gSequencePoster;
  gPatternDisplayPoster = PostPatternAndNote;
  gSequencePoster = PostSequenceAndNote;
  gCameraOpener = OpenStageCamera;
  // What the import put into the box is on screen before the camera asks for a change.
  stage.ShowAtStart(PatternBoxPicture());
}

void DetachStage() {
  // Each poster is restored only if the wrapper is still installed, so one replaced in between is
  // left alone.
  if (gPatternDisplayPoster == PostPatternAndNote) gPatternDisplayPoster = gProgramPatternPoster;
  if (gSequencePoster == PostSequenceAndNote) gSequencePoster = gProgramSequencePoster;
  gCameraOpener = OpenCameraDevice;
  gStage = nullptr;
}

long long SequencesPosted() { return gPosted; }
long long SequencesConverted() { return gConverted; }

}  // namespace turntable
