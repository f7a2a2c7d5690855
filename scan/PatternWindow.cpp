// The pattern window and the GUI half of the sequence collection: imports of numbered
// pattern sets, the window the user drags onto the projector, the posted pattern
// changes and the conversion of each completed sequence.
#include "scan/PatternWindow.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Spinner.H>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/FileDialogs.h"
#include "platform/ShellHelpers.h"
#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"
#include "imaging/PictureFiles.h"
#include "imaging/ShortOfMemory.h"
#include "imaging/UnreadPictures.h"
#include "scan/CameraCommands.h"
#include "scan/CameraModulePanel.h"
#include "scan/CaptureState.h"
#include "scan/LiveScanning.h"
#include "scan/ScanState.h"

Fl_RGB_Image* gProjectedPatterns[7] = {};
Fl_Double_Window* gPatternWindow = nullptr;
Fl_Box* gPatternBox = nullptr;

namespace {

constexpr const char* kPatternWindowTitle = "Switching PS Patterns - ORVScanner Image Viewer";

// The pattern controls of the camera panel follow "Enable RT Scanning (Switch Patterns)".
void ActivatePatternControls(bool on) {
  Fl_Widget* controls[] = {gCameraPanel.phaseStepChoice, gCameraPanel.delay, gCameraPanel.savePhaseImages,
                           gCameraPanel.destroyPatterns};
  for (Fl_Widget* w : controls) {
    if (!w) continue;
    if (on)
      w->activate();
    else
      w->deactivate();
  }
}

void ShowPatternInBox(int pattern) {
  if (!gPatternBox) return;
  Fl_RGB_Image* image = pattern >= 0 && pattern < 7 ? gProjectedPatterns[pattern] : nullptr;
  gPatternBox->image(image);
  RedrawWidgetAwake(gPatternBox);
}

void ShowPatternAwake(void* data) { ShowPatternInBox(static_cast<int>(reinterpret_cast<intptr_t>(data))); }

void PostPatternThroughFltk(int pattern) {
  AwakeWhileCapturing(ShowPatternAwake, reinterpret_cast<void*>(intptr_t{pattern}));
}

void ProcessSequenceAwake(void* data) {
  std::unique_ptr<CapturedSequence> sequence(static_cast<CapturedSequence*>(data));
  if (sequence) ProcessCapturedSequence(*sequence, CurrentScanSetup(), gDataFolder);
  // The scan replaced the model's points in place.
  RequestViewRedraw();
}

void PostSequenceThroughFltk(CapturedSequence* sequence) {
  if (!AwakeWhileCapturing(ProcessSequenceAwake, sequence)) delete sequence;
}

void ImportPatterns(int steps) {
  if (gCaptureState.captureRunning) {
    ShowMessageBox("Camera is in running mode, first stop the camera, then import the pattern images.",
                   "Information", MessageIcon::Information);
    return;
  }
  if (gPatternWindow) {
    ShowMessageBox("Patterns are already in running mode. First destroy the pattern's window then try again.",
                   "Information", MessageIcon::Information);
    return;
  }
  SetupFileDialog();
  static const char kFilter[] = "BMP (*.bmp)\0*.bmp\0\nPNG (*.png)\0*.png\0";
  gOpenFileName.filter = std::string(kFilter, sizeof kFilter - 1);
  if (!ShowOpenFileDialog()) return;
  ImportPatternSet(steps, gOpenFileName.file.c_str(), PatternSetIsPng(gOpenFileName.file, gOpenFileName.filterIndex));
}

}  // namespace

// Capture thread. Preview frames fill the toolkit's queue whenever the GUI thread is held up;
// they may be dropped, a pattern change or a scan may not: wait for room while the capture
// runs. A stopped capture gives up at once (the GUI thread may be joining it).
bool AwakeWhileCapturing(Fl_Awake_Handler handler, void* data) {
  while (Fl::awake(handler, data) != 0) {
    if (!gCaptureState.captureRunning) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

namespace {

// The picture as an FLTK image of the same pixels, red first (see ReadPatternImage).
Fl_RGB_Image* PatternImageOf(const cv::Mat& picture) {
  const int channels = picture.channels();
  if (picture.empty() || (channels != 1 && channels != 3 && channels != 4)) return nullptr;
  if (picture.depth() != CV_8U && picture.depth() != CV_16U) return nullptr;
  cv::Mat eight = picture;
  if (picture.depth() == CV_16U) {
    // The high byte, not the rounded value a scaling gives.
    eight.create(picture.size(), CV_MAKETYPE(CV_8U, channels));
    const int values = picture.cols * channels;
    for (int y = 0; y < picture.rows; ++y) {
      const std::uint16_t* in = picture.ptr<std::uint16_t>(y);
      std::uint8_t* out = eight.ptr<std::uint8_t>(y);
      for (int x = 0; x < values; ++x) out[x] = static_cast<std::uint8_t>(in[x] >> 8);
    }
  }
  std::unique_ptr<uchar[]> pixels(new uchar[eight.total() * channels]);
  cv::Mat redFirst(eight.size(), eight.type(), pixels.get());
  if (channels == 1) eight.copyTo(redFirst);
  if (channels == 3) cv::cvtColor(eight, redFirst, cv::COLOR_BGR2RGB);
  if (channels == 4) cv::cvtColor(eight, redFirst, cv::COLOR_BGRA2RGBA);
  auto* image = new Fl_RGB_Image(pixels.get(), eight.cols, eight.rows, channels);
  image->alloc_array = 1;
  pixels.release();  // the image's now
  return image;
}

}  // namespace

Fl_RGB_Image* ReadPatternImage(const std::string& path, std::string* refusal) {
  refusal->clear();
  try {
    // Unchanged: grey stays grey, alpha stays, and no turn by a photograph's orientation tag.
    return PatternImageOf(ReadPictureFile(path, cv::IMREAD_UNCHANGED, refusal));
  } catch (const std::exception& e) {
    // Short of memory for the picture or its copy for the window: said as such, not as no picture.
    if (IsShortOfMemory(e)) *refusal = kPictureShortOfMemoryText;
    return nullptr;
  }
}

bool ImportPatternSet(int steps, const char* chosenPath, bool png) {
  gScanState.convertOnIdle = 0;
  const std::vector<std::string> names = PatternSetFileNames(chosenPath ? chosenPath : "", steps, png);
  if (steps < 1 || steps > 7 || static_cast<int>(names.size()) != steps) {
    ShowMessageBox(MissingPatternText(steps, png), "Warning", MessageIcon::Warning);
    return false;
  }
  // Every file is read before any pattern is replaced.
  std::unique_ptr<Fl_RGB_Image> read[7];
  for (int i = 0; i < steps; ++i) {
    if (!PictureFileThere(names[i])) {
      ShowMessageBox(MissingPatternText(steps, png), "Warning", MessageIcon::Warning);
      return false;
    }
    std::string refusal;
    read[i].reset(ReadPatternImage(names[i], &refusal));
    if (!read[i]) {
      if (IsShortOfMemoryRefusal(refusal))
        ReportShortOfMemory(kScanImagesMemory);
      else
        ShowMessageBox(UnreadPictureText("The pattern image", names[i], refusal), "Warning", MessageIcon::Warning);
      return false;
    }
  }
  ReleaseProjectedPatterns();
  for (int i = 0; i < steps; ++i) gProjectedPatterns[i] = read[i].release();
  CreatePatternWindow(gProjectedPatterns[0]->w(), gProjectedPatterns[0]->h());
  ShowPatternInBox(0);
  gPhaseSteps = steps;
  SetPatternSwitching(true);
  InstallSequencePosters();
  return true;
}

void ImportPatterns3(Fl_Widget*, void*) { ImportPatterns(3); }
void ImportPatterns4(Fl_Widget*, void*) { ImportPatterns(4); }
void ImportPatterns5(Fl_Widget*, void*) { ImportPatterns(5); }
void ImportPatterns7(Fl_Widget*, void*) { ImportPatterns(7); }

void CreatePatternWindow(int w, int h) {
  if (gPatternWindow) return;
  gPatternWindow = new Fl_Double_Window(w + 10, h + 10, kPatternWindowTitle);
  gPatternWindow->color(fl_rgb_color(255, 255, 255));
  gPatternWindow->callback(DestroyPatterns);
  gPatternBox = new Fl_Box(5, 5, w, h);
  gPatternBox->box(FL_THIN_DOWN_FRAME);
  gPatternBox->color(FL_WHITE);
  gPatternBox->align(FL_ALIGN_INSIDE | FL_ALIGN_CLIP | FL_ALIGN_WRAP);
  gPatternWindow->end();
  int sx = 0, sy = 0, sw = 0, sh = 0;
  Fl::screen_work_area(sx, sy, sw, sh);
  gPatternWindow->position(sw - w - 15, 30);
  gPatternWindow->show();
}

void ReleaseProjectedPatterns() {
  for (Fl_RGB_Image*& image : gProjectedPatterns) {
    delete image;
    image = nullptr;
  }
}

void DestroyPatterns(Fl_Widget*, void*) {
  if (!gPatternWindow || gPhaseSteps == 0) return;
  // The collection stops first; the buffer lock, not a pause, keeps a running pass safe.
  SetPatternSwitching(false);
  if (gCameraPanel.enableSwitching) gCameraPanel.enableSwitching->value(0);
  if (gPatternBox) gPatternBox->image(nullptr);
  ReleaseProjectedPatterns();
  ReleaseSequenceBuffers();
  gPhaseSteps = 0;
  gPatternWindow->hide();
  Fl::delete_widget(gPatternWindow);
  gPatternWindow = nullptr;
  gPatternBox = nullptr;
  ActivatePatternControls(false);
}

void OnEnableRealTimeScanning(Fl_Widget* widget, void*) {
  auto* button = static_cast<Fl_Button*>(widget);
  if (gCaptureState.captureRunning) {
    button->value(!button->value());
    ShowMessageBox("Live Cam is already in running mode. First stop it then try again.", "Information",
                   MessageIcon::Information);
    return;
  }
  if (gPatternWindow && gPhaseSteps != 0 && !button->value()) {
    button->value(1);  // the patterns are destroyed first
    return;
  }
  ActivatePatternControls(button->value() != 0);
}

void RequestSavePhaseImages(Fl_Widget*, void*) { gSavePhaseImagesRequested = true; }

void OnDelayChanged(Fl_Widget* widget, void*) {
  gPatternDelay = static_cast<int>(static_cast<Fl_Spinner*>(widget)->value());
}

void InstallSequencePosters() {
  gPatternDisplayPoster = PostPatternThroughFltk;
  gSequencePoster = PostSequenceThroughFltk;
}
