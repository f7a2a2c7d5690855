/*
 * Builds the "Camera Settings" window: one horizontal slider per kSliders row, in three framed
 * groups, showing the open capture's value for that row's property (or the row's fallback when no
 * capture is open) and writing it back when the slider is released. The dialog remembers the
 * capture session open at construction, and each callback first checks CaptureStillOpen, so a
 * capture stopped or reopened since is left alone. Reads and writes go through
 * gCameraPropertyReader and gCameraPropertyWriter when set, otherwise to gCaptureState.capture
 * under captureAccess. The driver button starts a control program, and an event-loop timer watches
 * it for an early error, counted in gControlProgramStartChecks.
 */
#include "scan/CameraSettingsDialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Value_Slider.H>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <opencv2/videoio.hpp>

#include "app/seam/UserInterface.h"
#include "app/widgets/ZEL_MessageBox.h"
#include "platform/ExternalPrograms.h"
#include "scan/CameraCapture.h"

namespace VelApp {

bool (*gCameraPropertyWriter)(int property, double value) = nullptr;
double (*gCameraPropertyReader)(int property) = nullptr;
int gControlProgramStartChecks = 0;
double gControlProgramStartSeconds = 3.0;

namespace {

// One slider: its label, its top y in the window, its bounds, the value shown when no capture is
// open, and the cv::CAP_PROP_* it reads and writes.
struct SliderRow {
  const char* label;
  int y;
  double minimum, maximum;
  double withoutCapture;
  int property;
};

// x 140, 350 x 20 each; three framed groups: rows 1-9, 10-17, 18-22.
const SliderRow kSliders[zelCamParaDialog::kSliderCount] = {
    {"Brightness:  ", 15, 0, 255, 128, cv::CAP_PROP_BRIGHTNESS},
    {"Contrast:  ", 40, 0, 255, 32, cv::CAP_PROP_CONTRAST},
    {"Gain:  ", 65, 0, 255, 100, cv::CAP_PROP_GAIN},
    {"Saturation:  ", 90, 0, 100, 64, cv::CAP_PROP_SATURATION},
    {"Hue:  ", 115, -180, 180, 0, cv::CAP_PROP_HUE},
    {"Exposure:  ", 140, -11, -3, 0, cv::CAP_PROP_EXPOSURE},
    {"Gamma:  ", 165, 90, 150, 120, cv::CAP_PROP_GAMMA},
    {"Temperature:  ", 190, 0, 255, 100, cv::CAP_PROP_TEMPERATURE},
    {"Sharpness:  ", 215, 0, 7, 2, cv::CAP_PROP_SHARPNESS},
    {"Set Monochrome:  ", 260, 0, 1, 0, cv::CAP_PROP_MONOCHROME},
    {"Set RGB:  ", 285, 0, 1, 0, cv::CAP_PROP_CONVERT_RGB},
    {"WhiteBalance Blue:  ", 310, 0, 10000, 0, cv::CAP_PROP_WHITE_BALANCE_BLUE_U},
    {"WhiteBalance Red:  ", 335, 0, 100, 0, cv::CAP_PROP_WHITE_BALANCE_RED_V},
    {"Backlight:  ", 360, 0, 2, 1, cv::CAP_PROP_BACKLIGHT},
    {"Rectification:  ", 385, 0, 2, 0, cv::CAP_PROP_RECTIFICATION},
    {"Auto-Exposure:  ", 410, 0, 1, 0, cv::CAP_PROP_AUTO_EXPOSURE},
    {"ISO Speed:  ", 435, 0, 100, 0, cv::CAP_PROP_ISO_SPEED},
    {"Zoom:  ", 480, 100, 400, 100, cv::CAP_PROP_ZOOM},
    {"Pan:  ", 505, -16, 16, 0, cv::CAP_PROP_PAN},
    {"Tilt:  ", 530, -16, 16, 0, cv::CAP_PROP_TILT},
    {"Roll:  ", 555, -90, 90, 0, cv::CAP_PROP_ROLL},
    {"Focus:  ", 580, 0, 360, 0, cv::CAP_PROP_FOCUS},
};

constexpr const char* kNoControlProgramText =
    "The camera driver's own settings are shown by a V4L2 control program, qv4l2 or guvcview, and neither is "
    "installed (Debian packages \"qv4l2\" and \"guvcview\"). Meanwhile, use the sliders of this window.";
constexpr const char* kVideoFileText = "The capture plays a video file: it has no camera driver to set up.";

// Poll period in seconds: with the default 3.0 seconds of watching, a program is polled about 30
// times before it counts as started.
constexpr double kStartCheckPeriod = 0.1;

struct StartCheck {
  std::string program;
  std::shared_ptr<ProgramOutcome> outcome;
  // Copied from gControlProgramStartSeconds when the check is made, so changing the global affects
  // only later starts.
  double secondsLeft = gControlProgramStartSeconds;
};

// Polled from the event loop, so the GUI never waits on the program.
void CheckControlProgramStart(void* data) {
  // The timer owns check: every path that stops polling decrements gControlProgramStartChecks and
  // deletes it, and only the repeat path keeps it alive.
  auto* check = static_cast<StartCheck*>(data);
  std::string printed;
  // An error exit is tested before the ended flag, so a program that failed is reported even if it
  // has already ended.
  if (ProgramEndedWithError(*check->outcome, &printed)) {
    std::string text = check->program + " ended with an error at its start and shows no settings.";
    if (!printed.empty()) text += "\n\nIt said:\n" + printed;
    --gControlProgramStartChecks;
    delete check;
    ShowMessageBox(text, "Error", MessageIcon::Error);
    return;
  }
  bool ended = false;
  {
    std::lock_guard<std::mutex> lock(check->outcome->lock);
    ended = check->outcome->ended;
  }
  // A program that is still running once secondsLeft reaches zero counts as started and is no
  // longer watched.
  check->secondsLeft -= kStartCheckPeriod;
  if (ended || check->secondsLeft <= 0.0) {
    --gControlProgramStartChecks;
    delete check;
    return;
  }
  Fl::repeat_timeout(kStartCheckPeriod, CheckControlProgramStart, check);
}

// Drivers report values like these for properties they lack.
double Plausible(double value) { return value > 1000000.0 || value < -1000000.0 ? 0.0 : value; }

}  // namespace

int zelCamParaDialog::SliderProperty(int index) {
  // An out-of-range index gives -1 instead of reading past kSliders.
  return index >= 0 && index < kSliderCount ? kSliders[index].property : -1;
}

bool zelCamParaDialog::CaptureStillOpen() const {
  // Session 0 means the dialog was made with no capture open, so no later capture can match it.
  if (captureSession_ == 0) return false;
  std::lock_guard<std::mutex> lock(gCaptureState.captureAccess);
  return gCaptureState.capture && gCaptureState.captureSession == captureSession_;
}

zelCamParaDialog::zelCamParaDialog(int x, int y) : Fl_Double_Window(x, y, 500, 650, "Camera Settings") {
  {
    std::lock_guard<std::mutex> lock(gCaptureState.captureAccess);
    // Only a live capture records its session; otherwise captureSession_ stays 0 and every slider
    // shows its withoutCapture value.
    if (gCaptureState.capture) captureSession_ = gCaptureState.captureSession;
  }
  static const int kFrames[3][4] = {{5, 5, 490, 240}, {5, 255, 490, 210}, {5, 470, 490, 136}};
  // The frames surround the slider groups: the first spans y 5 to 245 and holds the rows at y 15
  // through 215.
  for (const auto& frame : kFrames) new Fl_Box(FL_THIN_DOWN_FRAME, frame[0], frame[1], frame[2], frame[3], nullptr);
  for (int k = 0; k < kSliderCount; ++k) {
    const SliderRow& row = kSliders[k];
    auto* slider = new Fl_Value_Slider(140, row.y, 350, 20, row.label);
    slider->type(FL_HOR_SLIDER);
    slider->align(FL_ALIGN_LEFT);
    slider->labelsize(11);
    slider->textsize(9);
    slider->bounds(row.minimum, row.maximum);
    slider->step(1);
    // The property is written once, when the drag ends, not for every value passed on the way.
    slider->when(FL_WHEN_RELEASE);
    slider->callback(OnSliderReleased, this);
    double value = row.withoutCapture;
    // CaptureStillOpen takes captureAccess itself, so it must run before the lock below, not
    // inside it.
    if (CaptureStillOpen()) {
      if (gCameraPropertyReader) {
        value = gCameraPropertyReader(row.property);
      } else {
        std::lock_guard<std::mutex> lock(gCaptureState.captureAccess);
        if (gCaptureState.capture) value = gCaptureState.capture->get(row.property);
      }
    }
    // A driver reply such as -1e9 for a missing property is shown as 0.
    slider->value(Plausible(value));
    sliders_[k] = slider;
  }
  okButton_ = new Fl_Button(390, 615, 100, 24, "OK");
  okButton_->labelsize(11);
  okButton_->callback(OnClose, this);
  driverButton_ = new Fl_Button(265, 615, 120, 24, "Driver Config Dialog");
  driverButton_->labelsize(11);
  driverButton_->callback(OnDriverDialog, this);
  end();
  // The window's close box takes the same path as the OK button.
  callback(OnClose, this);
}

zelCamParaDialog::~zelCamParaDialog() = default;

void zelCamParaDialog::OnSliderReleased(Fl_Widget* widget, void* data) {
  auto* dialog = static_cast<zelCamParaDialog*>(data);
  auto* slider = dynamic_cast<Fl_Value_Slider*>(widget);
  // The capture the dialog was made for may have been released by a stop since.
  if (!dialog || !slider || !dialog->CaptureStillOpen()) return;
  // The slider is identified by matching its pointer in sliders_, which gives its kSliders row.
  int index = -1;
  for (int k = 0; k < kSliderCount; ++k)
    if (dialog->sliders_[k] == slider) index = k;
  if (index < 0) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const int property = kSliders[index].property;
  if (gCameraPropertyWriter) {
    gCameraPropertyWriter(property, slider->value());
    return;
  }
  std::lock_guard<std::mutex> lock(gCaptureState.captureAccess);
  // Checked again under the lock, because the capture may have been stopped since CaptureStillOpen
  // returned.
  if (gCaptureState.capture && gCaptureState.captureSession == dialog->captureSession_)
    gCaptureState.capture->set(property, slider->value());
}

void zelCamParaDialog::OnClose(Fl_Widget*, void* data) {
  auto* dialog = static_cast<zelCamParaDialog*>(data);
  if (!dialog) return;
  // Hidden like the message box, then freed: every "Cam Settings" press makes a new one.
  ZEL_MessageBox::ExitCallback(dialog, dialog);
  // delete_widget frees the dialog later, from the event loop, so this callback can still return
  // through it.
  Fl::delete_widget(dialog);
}

void zelCamParaDialog::OnDriverDialog(Fl_Widget*, void* data) {
  auto* dialog = static_cast<zelCamParaDialog*>(data);
  if (!dialog || !dialog->CaptureStillOpen()) return;
  // A negative cameraIndex means the capture plays a video file.
  if (gCaptureState.cameraIndex < 0) {
    ShowMessageBox(kVideoFileText, "Information", MessageIcon::Information);
    return;
  }
  std::shared_ptr<ProgramOutcome> outcome;
  const std::string program = StartCameraControlProgram(gCaptureState.cameraIndex, nullptr, &outcome);
  // An empty name means no control program could be started.
  if (program.empty()) {
    ShowMessageBox(kNoControlProgramText, "Information", MessageIcon::Information);
    return;
  }
  ++gControlProgramStartChecks;
  // The counter is raised before the timer is added, so it already counts the watch before the
  // first poll; CheckControlProgramStart frees the StartCheck when it stops.
  Fl::add_timeout(kStartCheckPeriod, CheckControlProgramStart, new StartCheck{program, outcome});
}

}  // namespace VelApp
