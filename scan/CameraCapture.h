// Opening, running and stopping the live capture: the toolkit-free steps of the camera
// starts, the capture thread and its per-frame loop, and the release after the thread
// has ended. The buttons' callbacks (questions, file dialog, windows) are in
// CaptureCommands.cpp; the camera video and its hand-overs in CameraVideoHandOver.cpp.
#pragma once

#include <memory>
#include <string>

#include <opencv2/core/mat.hpp>

#include "scan/CaptureState.h"

// A capture is open (also after the loop ended on a missing frame, until StopCamera).
bool IsCaptureOpen();

// Refuses a start while a capture is open (false, silently) or without a ROI (false
// after "Please select the ROI." with the given caption).
bool CaptureMayStart(const char* roiCaption);

struct CaptureOpenRequest {
  bool videoFile = false;  // play videoPath instead of the camera "Cam Argument"
  std::string videoPath;
  bool display3D = false;  // frames go to the camera plane only
};

enum class CaptureOpenResult { Opened, CannotOpen, RoiOutside, WriterFailed };

// The camera "Cam Argument" names, as the starts open it: OpenCameraDevice (V4L2) unless
// a test puts a camera of its own here. A capture that is not opened counts as none.
extern std::unique_ptr<cv::VideoCapture> (*gCameraOpener)(int index);
std::unique_ptr<cv::VideoCapture> OpenCameraDevice(int index);

// The start steps from opening the capture to the frames and the video writer; every
// failure is reported and leaves the capture closed. GUI thread, no capture thread running.
// The camera video is written aside and takes its name CVideo<n>.avi when it ends whole.
// A recording goes on in the next numbered video when one reaches gCameraVideoLimit.
CaptureOpenResult OpenCapture(const CaptureOpenRequest& request);

// The size of the preview picture for a ROI: 200 x 200, or the ROI scaled to fit 200.
cv::Size PreviewSizeFor(int roiWidth, int roiHeight);

// Stops the scanning module's conversions when the ROI outgrows the scan images, then
// makes the scan image size the ROI size, and starts the capture thread. GUI thread.
void StartCaptureThread();

// Entry of the capture thread: RunCaptureLoop over the ROI.
void CaptureThreadMain();
// One pass per frame while captureRunning is set; returns when it is cleared, at the
// end of the frames, or after a failing pass (which releases the capture and the writer).
void RunCaptureLoop(int roiX, int roiY, int roiWidth, int roiHeight);
// The work of one pass on a queried frame (crop, processing, output, hand-overs).
void ProcessCapturedFrame(const cv::Mat& frame, int roiX, int roiY, int roiWidth, int roiHeight, int& frameCount);
// Milliseconds between passes: 20, or one frame of the video file.
int CapturePassPause(bool videoFileMode, double fileFps);
// A video file's frame rate as played: below 1 counts as 25.
double PlayedFileFps(double reported);

// The shrinking preview and its hand-over (capture thread).
void PostPreviewFrame(const cv::Mat& frame);

// Ends the capture thread (waits for it), releases the capture and the frames, hands the
// camera video to its finisher, and makes the last camera-plane picture the current 2D image.
// No video's finish is waited for: the finisher says what became of the video (and of a full
// one before it). False when no capture was open. The windows and widgets are the caller's
// (StopCamera).
bool StopCapture();
