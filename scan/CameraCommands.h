// The live camera's buttons and displays: the camera starts and stop, the processing
// choices, the settings dialog, the preview box, the live OpenCV window, the camera
// plane in the 3D view, and the picture viewers other commands use. GUI thread.
#pragma once

#include <opencv2/core/mat.hpp>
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

// The capture thread's messages reach DispatchCaptureMessage through Fl::awake; it owns
// and frees each message and hands its picture to one of the three below.
void InstallCaptureMessagePoster();
void DispatchCaptureMessage(CaptureMessage* message);
// The preview box shows the picture (RGB or grey), which it keeps until the next one.
void ShowCameraFrameAwake(cv::Mat picture);
// The model texture becomes the (upside-down) camera frame.
void UploadCameraColorTextureAwake(const cv::Mat& picture);
void UploadCameraGrayTextureAwake(const cv::Mat& picture);
// Redraws the widget passed as data (the pattern box), when there is one.
void RedrawWidgetAwake(void* widget);

// Shows a picture in the OpenCV window name + " - ORVScanner Image Viewer" at (200, 100),
// or at (x, 200).
void ShowImageViewer(const char* name, const cv::Mat& image);
void ShowImageViewerAt(const char* name, int x, const cv::Mat& image);
// Keeps OpenCV's windows responsive: their events are processed from an FLTK timeout.
void StartHighGuiPump();
