// The camera's buttons: starting a capture (camera or AVI file), starting it for the
// 3D view, stopping it, and the processing choices. The work is in CameraCapture.cpp
// and CameraFrameProcessing.cpp; this file reads widgets and talks to the user.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Item.H>

#include <opencv2/highgui.hpp>

#include "app/CameraWindowHelpers.h"
#include "app/FileDialogs.h"
#include "app/MainWindow.h"
#include "app/OpenGLRenderingWindow.h"
#include "formats/ExportDialog.h"
#include "platform/ShellHelpers.h"
#include "app/seam/UserInterface.h"
#include "scan/CameraCapture.h"
#include "scan/CameraCommands.h"
#include "scan/CameraFrameProcessing.h"
#include "scan/CameraSettingsDialog.h"
#include "scan/ScanModule.h"

namespace {

constexpr const char* kVideoFileQuestion =
    "Do you want to start 3D scanning from a video file?\n\nYes = Select a video file.\nNo = Start Camera.";

// The preview subwindow beside the camera panel, or hidden.
void PlaceCameraPreview(bool shown) {
  gCameraPreviewShown = shown ? 1 : 0;
  if (!gCameraPreviewWindow || !gMainWindow) return;
  if (shown) {
    const int panelWidth = gLiveCameraWindow ? gLiveCameraWindow->w() : kCameraPanelWidth;
    gCameraPreviewWindow->position(gWorkArea.x + gMainWindow->w() - panelWidth - 201,
                                   gWorkArea.y + gMainWindow->h() - 224);
    gCameraPreviewWindow->show();
  } else {
    gCameraPreviewWindow->hide();
  }
}

// The last steps of both starts: the GUI side of the hand-overs, FLTK's thread support,
// the capture thread.
void RunCapture() {
  InstallCaptureMessagePoster();
  Fl::lock();
  StartCaptureThread();
}

bool OpenForThisProgram(CaptureOpenRequest request) {
  gCaptureState.dataFolder = gDataFolder;
  InstallCaptureMessagePoster();
  return OpenCapture(request) == CaptureOpenResult::Opened;
}

void StartIn3D();
void StartIn3DAfterStop(void*) { StartIn3D(); }

const char* PickedLabel(Fl_Widget* widget) {
  auto* choice = dynamic_cast<Fl_Choice*>(widget);
  const Fl_Menu_Item* item = choice ? choice->mvalue() : nullptr;
  return item ? item->label() : nullptr;
}

}  // namespace

void StartCamera(Fl_Widget*, void*) {
  if (!CaptureMayStart("Information")) return;
  CaptureOpenRequest request;
  if (AskYesNo(kVideoFileQuestion, "Information")) {
    SetupFileDialog();
    gOpenFileName.filter = std::string("AVI (*.avi)\0*.avi\0", 19);
    if (!ShowOpenFileDialog()) return;
    request.videoFile = true;
    request.videoPath = gOpenFileName.file;
  }
  if (!OpenForThisProgram(request)) return;
  PlaceCameraPreview(true);
  RunCapture();
}

namespace {

// Stops a running capture first and starts again once it has ended.
void StartIn3D() {
  if (IsCaptureOpen()) {
    // The restart waits without holding up the GUI thread.
    StopCamera(nullptr, nullptr);
    Fl::add_timeout(2.0, StartIn3DAfterStop);
    return;
  }
  if (!PrepareCameraPlane() || IsCaptureOpen()) return;
  if (!CaptureMayStart("Error")) return;
  CaptureOpenRequest request;
  request.display3D = true;
  if (!OpenForThisProgram(request)) return;
  RunCapture();
}

}  // namespace

void StartCameraIn3DDisplay(Fl_Widget*, void*) {
  // The camera's picture plane replaces the model.
  if (ChangedModelMayBeDropped("Start Cam")) StartIn3D();
}

void StopCamera(Fl_Widget*, void*) {
  const bool liveWindowWasShown = gCaptureState.liveWindowShown;
  if (!StopCapture()) return;
  if (liveWindowWasShown) {
    gCaptureState.liveWindowShown = false;
    try {
      cv::destroyWindow(kCameraViewerName);
    } catch (const cv::Exception&) {
    }
  }
  PlaceCameraPreview(false);
  gCaptureState.panel.lines = false;
  gCaptureState.panel.recordVideo = false;
  gCaptureState.panel.recordOn = false;
  ResetCameraPanelAfterStop();
}

void ClearCameraScreen(Fl_Widget*, void*) { StopCamera(nullptr, nullptr); }

void RequestSnapshot(Fl_Widget*, void*) { gCaptureState.snapshotRequested = true; }

void ShowCameraSettingsDialog(Fl_Widget*, void*) {
  if (!IsCaptureOpen()) return;
  const int x = gMainWindow ? gMainWindow->x() + 10 : 10, y = gMainWindow ? gMainWindow->y() + 60 : 60;
  auto* dialog = new VelApp::zelCamParaDialog(x, y);
  dialog->color(fl_rgb_color(240, 240, 240));
  dialog->resizable(dialog);
  dialog->show();
}

void OnFlipChoice(Fl_Widget* choice, void*) { SelectFlipByLabel(PickedLabel(choice)); }
void OnColorModeChoice(Fl_Widget* choice, void*) { SelectColorModeByLabel(PickedLabel(choice)); }
void OnFilterChoice(Fl_Widget* choice, void*) { SelectFilterByLabel(PickedLabel(choice)); }

void OnFpsToggle(Fl_Widget* button, void*) {
  auto* b = dynamic_cast<Fl_Button*>(button);
  if (b) gCaptureState.showFps = b->value() != 0;
}

void OnPreviewToggle(Fl_Widget* button, void*) {
  auto* b = dynamic_cast<Fl_Button*>(button);
  if (!b || !gCaptureState.captureRunning || !IsCaptureOpen()) return;
  gCaptureState.previewShown = b->value() != 0;
  PlaceCameraPreview(b->value() != 0);
}
