// The "Camera Calibration" window: the board and series settings and "Select Images",
// which picks the first photograph of a numbered series and runs the calibration. The
// run's key waits are FLTK timeouts, so the program stays responsive. GUI thread.
#pragma once

class Fl_Widget;
class Fl_Double_Window;

// Builds and shows the window unless one is open.
void ShowCameraCalibrationDialog(Fl_Widget* = nullptr, void* = nullptr);
// Hides and forgets the window (its close callback); a run in progress goes on.
void CloseCameraCalibrationDialog(Fl_Widget* = nullptr, void* = nullptr);
// "Select Images": reads the spinners, asks for the first photograph and starts the run.
void SelectCalibrationImages(Fl_Widget* = nullptr, void* = nullptr);
// The open window, or null (tests drive its widgets).
Fl_Double_Window* CameraCalibrationDialogWindow();
// True while a run shows its pictures or waits for keys.
bool CalibrationRunActive();
// Where the run's key waits read keys: the key last pressed in a viewer, or -1.
// Tests put a script here.
extern int (*gCalibrationKeySource)();
