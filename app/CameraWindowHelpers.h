// Helpers for OpenCV's image windows (the camera viewer and the picture viewers): they
// are not FLTK windows, so they are found on the display by their title.
#pragma once

constexpr const char* kCameraViewerName = "Camera Viewer - Live Video";

// Gives the OpenCV window named windowName the program's icon; 1 when done, 0 when
// no such window is shown.
int SetCvWindowIcon(const char* windowName);
// The camera viewer without its close command and maximise box; 1 when done, else 0.
int DisableCameraViewerButtons();
// Keeps the OpenCV window named windowName above the others; 1 when done, else 0.
int KeepCvWindowOnTop(const char* windowName);
