// "Camera Settings": one slider per capture property of the open camera and a button
// that starts the driver's own settings panel (a V4L2 control program, see
// platform/ExternalPrograms.h). Bound to the capture open when it was made: once that
// capture is closed its sliders and button do nothing.
#pragma once

#include <FL/Fl_Double_Window.H>

class Fl_Value_Slider;
class Fl_Button;

namespace VelApp {

class zelCamParaDialog : public Fl_Double_Window {
 public:
  // A 500 x 650 window titled "Camera Settings" at (x, y) for the capture open now.
  zelCamParaDialog(int x, int y);
  ~zelCamParaDialog() override;

  static constexpr int kSliderCount = 22;
  Fl_Value_Slider* Slider(int index) const { return sliders_[index]; }
  Fl_Button* DriverButton() const { return driverButton_; }
  Fl_Button* OkButton() const { return okButton_; }
  // True while the capture this dialog was made for is the open one.
  bool CaptureStillOpen() const;
  // The property a slider reads and writes.
  static int SliderProperty(int index);

 private:
  static void OnSliderReleased(Fl_Widget* slider, void* dialog);
  static void OnDriverDialog(Fl_Widget*, void* dialog);
  static void OnClose(Fl_Widget*, void* dialog);

  int captureSession_ = 0;  // 0: made without a capture
  Fl_Value_Slider* sliders_[kSliderCount] = {};
  Fl_Button* okButton_ = nullptr;
  Fl_Button* driverButton_ = nullptr;
};

// What the capture properties are set through (tests record the calls); null: the open
// capture itself. Returns what the capture returned.
extern bool (*gCameraPropertyWriter)(int property, double value);
extern double (*gCameraPropertyReader)(int property);
// Started control programs still watched for an error at their start (tests wait on it).
extern int gControlProgramStartChecks;
// How long a started control program is watched: one that could not open the camera ends
// within it; one still running after it counts as started (tests may lengthen it).
extern double gControlProgramStartSeconds;

}  // namespace VelApp
