/*
 * Builds a non-modal window of seven spinners and a "Select Images" button, and runs a camera
 * calibration without blocking the toolkit's event loop. The button reads the spinners into
 * settings, asks for the first image of a series and starts a run. Each step then advances the run
 * to its next key wait, which is either timed or open, and schedules an FLTK timeout that polls
 * the key source until that wait ends. The run is held in a file-level pointer apart from the
 * window, so closing the window leaves it going. While the run exists the button stays
 * deactivated, so a second run cannot start.
 */
#include "scan/CameraCalibrationDialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Spinner.H>

#include <algorithm>
#include <memory>
#include <string>

#include <opencv2/highgui.hpp>

#include "app/FileDialogs.h"
#include "app/MainWindow.h"
#include "app/OpenGLRenderingWindow.h"
#include "platform/ShellHelpers.h"
#include "scan/CameraCalibration.h"
#include "scan/CameraCommands.h"

// Reads keys pressed in the OpenCV viewers by default; a test can point it at a scripted source,
// and a null pointer makes every poll see kNoKey.
int (*gCalibrationKeySource)() = TakeViewerKey;

namespace {

Fl_Double_Window* gDialog = nullptr;
// All null while no window is open; SpinnerInt then yields 0, so settings read without a window
// come out as zeros.
Fl_Spinner* gSpinners[7] = {};
Fl_Button* gSelectButton = nullptr;
// Kept at file scope because the button's tooltip keeps only the pointer to this text, so the
// string must outlive the button.
std::string gSelectTooltip;

// Non-null from a successful BeginCalibrationRun until the step whose wait reports finished.
std::unique_ptr<CalibrationRun> gRun;
// The wait of the latest step; PollCalibrationKey reads its milliseconds and viewer name.
CalibrationKeyWait gWait;
// An open wait is checked every 0.02 s, about 50 times a second.
constexpr double kKeyPollSeconds = 0.02;
constexpr int kLabelRoom = 10;

struct SpinnerRow {
  const char* label;
  double value, minimum, maximum, step;
  bool integer;
  const char* tooltip;
};


// At x 125 and y 15, 40, ... 165. Total Images stops at the name list's length.
const SpinnerRow kSpinners[7] = {
    {"Image Width: ", 640, 0, 100000, 1, true, "Specify the width of image (total number of horizontal pixels)."},
    {"Image Height: ", 480, 0, 100000, 1, true, "Specify the height of image (total number of vertical pixels)."},
    {"Squares in Horizontal: ", 16, 0, 100000, 1, true,
     "Specify the total number of squares in horizontal direction (all white + black squares). Wrong input may "
     "create system unstable."},
    {"Squares in Vertical: ", 13, 12, 100000, 1, true,
     "Specify the total number of squares in vertical direction (all white + black squares). Wrong input may create "
     "system unstable."},
    {"Size of One Square: ", 14, 0, 100000, 0.1, false, "Specify the size of one square in millimeter."},
    {"Total Images: ", 15, 1, kMaxCalibrationImages, 1, true,
     "Specify the number of total images that you have captured for the camera calibration."},
    {"Image for Extrinsics: ", 3, 1, 1000, 1, true,
     "Specify the number of that image, you want to compute the Extrinsics. Which image you want to process for "
     "Extrinsics calculations ?"},
};

constexpr const char* kViewerSuffix = " - ORVScanner Image Viewer";

// Truncates the spinner's double toward zero, so 14.9 reads as 14.
int SpinnerInt(int k) { return gSpinners[k] ? static_cast<int>(gSpinners[k]->value()) : 0; }

CalibrationSettings ReadSettings() {
  CalibrationSettings settings;
  settings.width = SpinnerInt(0);
  settings.height = SpinnerInt(1);
  settings.squaresAcross = SpinnerInt(2);
  settings.squaresDown = SpinnerInt(3);
  settings.squareSize = gSpinners[4] ? static_cast<float>(gSpinners[4]->value()) : 0.0f;
  settings.totalImages = BoundedCalibrationImageCount(SpinnerInt(5));
  settings.extrinsicsImage = SpinnerInt(6);
  return settings;
}

// cv::destroyWindow throws for a window that no longer exists, which the catch absorbs.
void CloseViewer(const char* name) {
  try {
    cv::destroyWindow(std::string(name) + kViewerSuffix);
  } catch (const cv::Exception&) {
    // Already closed by the user.
  }
}

// Null name or a lookup that throws both count as closed, so a viewer the user shut ends an open
// wait.
bool ViewerOpen(const char* name) {
  if (!name) return false;
  try {
    return cv::getWindowProperty(std::string(name) + kViewerSuffix, cv::WND_PROP_VISIBLE) > 0;
  } catch (const cv::Exception&) {
    return false;
  }
}

CalibrationViewers Viewers() {
  CalibrationViewers viewers;
  viewers.show = ShowImageViewerAt;
  viewers.close = CloseViewer;
  return viewers;
}

void PollCalibrationKey(void*);

// Runs the calibration up to its next key wait and schedules that wait.
void StepCalibration(int key) {
  if (!gRun) return;
  // The run receives the viewer callbacks and the key that ended the previous wait.
  gWait = AdvanceCalibrationRun(gRun.get(), Viewers(), key);
  // A finished run is freed and the button re-enabled when the window is open; no timeout is
  // scheduled, so polling stops here.
  if (gWait.finished) {
    gRun.reset();
    if (gSelectButton) gSelectButton->activate();
    return;
  }
  // A timed wait of 500 ms fires once after 0.5 s; a wait with 0 or fewer milliseconds is open and
  // is polled every kKeyPollSeconds.
  Fl::add_timeout(gWait.milliseconds > 0 ? gWait.milliseconds / 1000.0 : kKeyPollSeconds, PollCalibrationKey);
}

// A timed wait ends after its time; an open one when a key comes or its viewer was closed.
void PollCalibrationKey(void*) {
  // The key is taken on every poll, so a key pressed during a timed wait is consumed and handed to
  // the next step.
  const int key = gCalibrationKeySource ? gCalibrationKeySource() : kNoKey;
  // A timed wait steps on its single firing; an open wait steps on any key 0 or above, or with a
  // negative key once its viewer is closed.
  if (gWait.milliseconds > 0 || key >= 0 || !ViewerOpen(gWait.viewer)) {
    StepCalibration(key);
    return;
  }
  // Otherwise the same callback polls again 0.02 s later.
  Fl::repeat_timeout(kKeyPollSeconds, PollCalibrationKey);
}

}  // namespace

Fl_Double_Window* CameraCalibrationDialogWindow() { return gDialog; }

bool CalibrationRunActive() { return gRun != nullptr; }

void ShowCameraCalibrationDialog(Fl_Widget*, void*) {
  // Only one window at a time; a second call while it is open does nothing.
  if (gDialog) return;
  // Offset 10 and 60 pixels from the main window's corner, or from the screen origin without one.
  const int x = gMainWindow ? gMainWindow->x() + 10 : 10, y = gMainWindow ? gMainWindow->y() + 60 : 60;
  // Ten pixels wider than the classic layout: "Squares in Horizontal: " needs them in
  // the toolkit's sans font.
  gDialog = new Fl_Double_Window(x, y, 210 + kLabelRoom, 225, "Camera Calibration");
  gDialog->color(fl_rgb_color(240, 240, 240));
  auto* frame = new Fl_Box(FL_THIN_DOWN_FRAME, 5, 5, 200 + kLabelRoom, 215, nullptr);
  frame->color(fl_rgb_color(240, 240, 240));
  for (int k = 0; k < 7; ++k) {
    const SpinnerRow& row = kSpinners[k];
    // Rows sit at x 135 and y 15 + 25k, from 15 down to 165, each 70 by 20.
    auto* spinner = new Fl_Spinner(125 + kLabelRoom, 15 + 25 * k, 70, 20, row.label);
    spinner->type(row.integer ? FL_INT_INPUT : FL_FLOAT_INPUT);
    spinner->range(row.minimum, row.maximum);
    spinner->step(row.step);
    // Integer rows show no decimals and the square size shows one, matching their steps of 1 and
    // 0.1.
    spinner->format(row.integer ? "%.0f" : "%.1f");
    spinner->value(row.value);
    spinner->labelsize(11);
    spinner->textsize(11);
    spinner->tooltip(row.tooltip);
    gSpinners[k] = spinner;
  }
  gSelectTooltip =
      "Pick images for the calibration computation. The output files of Intrinsics and Extrinsics can be found at " +
      CalibrationOutputFolder(gDataFolder);
  gSelectButton = new Fl_Button(20, 190, 175 + kLabelRoom, 20, "Select Images");
  gSelectButton->labelsize(11);
  gSelectButton->tooltip(gSelectTooltip.c_str());
  gSelectButton->callback(SelectCalibrationImages);
  // A window reopened during a run shows the button already disabled.
  if (gRun) gSelectButton->deactivate();
  gDialog->end();
  // The window manager's close goes through the same function, so the widget pointers are always
  // cleared.
  gDialog->callback(CloseCameraCalibrationDialog);
  gDialog->set_non_modal();
  gDialog->show();
}

void CloseCameraCalibrationDialog(Fl_Widget*, void*) {
  if (!gDialog) return;
  gDialog->hide();
  // Deletion is deferred by the toolkit, since this may run inside the window's own callback.
  Fl::delete_widget(gDialog);
  gDialog = nullptr;
  gSelectButton = nullptr;
  // Nulled so ReadSettings and StepCalibration never touch deleted widgets.
  for (Fl_Spinner*& spinner : gSpinners) spinner = nullptr;
}

void SelectCalibrationImages(Fl_Widget*, void*) {
  // Refuses while a run exists or without a window, whose spinners supply the settings.
  if (gRun || !gDialog) return;
  const CalibrationSettings settings = ReadSettings();
  if (!ValidateCalibrationSettings(settings)) return;
  SetupFileDialog();
  std::string filter;
  // Builds a filter of NUL-separated pairs, description then pattern, for every listed image type.
  for (const CalibrationImageFilter& row : kCalibrationImageFilters) {
    filter += row.description;
    filter += '\0';
    filter += row.pattern;
    filter += '\0';
  }
  gOpenFileName.filter = filter;
  if (!ShowOpenFileDialog()) return;
  auto run = std::make_unique<CalibrationRun>();
  // The names follow the picked file, the chosen filter and the image count.
  const std::vector<std::string> names =
      MakeCalibrationImageNames(gOpenFileName.file, gOpenFileName.filterIndex, settings.totalImages);
  // On failure the local unique_ptr frees the run and gRun stays null.
  if (!BeginCalibrationRun(run.get(), settings, names, CalibrationOutputFolder(gDataFolder))) return;
  gRun = std::move(run);
  if (gSelectButton) gSelectButton->deactivate();
  TakeViewerKey();  // a key pressed in a viewer before the run is not for it
  // The first step has no key; later keys come from PollCalibrationKey.
  StepCalibration(kNoKey);
}
