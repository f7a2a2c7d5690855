/*
 * Thin wrappers that turn the platform's window-by-title calls into 1 or 0, a null title giving 0
 * without any search.
 */
#include "app/CameraWindowHelpers.h"

#include "platform/ForeignWindows.h"

int SetCvWindowIcon(const char* windowName) {
  return windowName && SetIconOfWindowTitled(windowName) ? 1 : 0;
}

int DisableCameraViewerButtons() { return DisableCloseAndMaximiseOfWindowTitled(kCameraViewerName) ? 1 : 0; }

int KeepCvWindowOnTop(const char* windowName) {
  return windowName && KeepWindowTitledOnTop(windowName) ? 1 : 0;
}
