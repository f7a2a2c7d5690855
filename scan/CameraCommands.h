// The live camera's buttons and displays: the camera starts and stop, the processing
// choices, the settings dialog, the preview box, the live OpenCV window, the camera
// plane in the 3D view, and the picture viewers other commands use. GUI thread.
#pragma once

namespace cv {
class Mat;
}
class Fl_Widget;
struct CaptureMessage;

void StartCamera(Fl_Widget*, void*);
void StartCameraIn3DDisplay(Fl_Widget*, void*);
void StopCamera(Fl_Widget*, void*);
void ClearCameraScreen(Fl_Widget*, void*);
void RequestSnapshot(Fl_Widget*, void*);
void ShowCameraSettingsDialog(Fl_Widget*, void*);

// The processing choices and toggle of the camera panel (they read the picked item's label).
void OnFlipChoice(Fl_Widget* choice, void*);
void OnColorModeChoice(Fl_Widget* choice, void*);
void OnFilterChoice(Fl_Widget* choice, void*);
void OnFpsToggle(Fl_Widget* button, void*);

// "InV" and "OutV".
void OnPreviewToggle(Fl_Widget* button, void*);
void OnLiveWindowToggle(Fl_Widget* button, void*);

// Makes the current model a flat grid of the ROI's proportions that carries the camera
// picture; false (model untouched) when the ROI is too small for a grid.
bool PrepareCameraPlane();

// The capture thread's messages reach DispatchCaptureMessage through Fl::awake.
void InstallCaptureMessagePoster();
void DispatchCaptureMessage(CaptureMessage* message);

// Shows a picture in the OpenCV window name + " - ORVScanner Image Viewer" at (200, 100),
// or at (x, 200).
void ShowImageViewer(const char* name, const cv::Mat& image);
void ShowImageViewerAt(const char* name, int x, const cv::Mat& image);
// Keeps OpenCV's windows responsive: their events are processed from an FLTK timeout.
void StartHighGuiPump();
