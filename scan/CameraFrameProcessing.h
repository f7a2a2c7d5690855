// The image operations every live camera frame passes on the capture thread: flip,
// brightness and contrast, the twelve filters, the guide cross, the colour modes, the
// frames-per-second text, and the names of snapshots and camera videos.
#pragma once

#include <functional>
#include <string>

#include <opencv2/core/mat.hpp>

#include "scan/CaptureState.h"

// In place: upside down when aboutHorizontal, else mirrored left to right.
void FlipFrame(cv::Mat& frame, bool aboutHorizontal);
// Adds B to every channel, then scales by 1 + C / 100, both saturated; nothing for 0, 0.
void AdjustBrightnessContrast(cv::Mat& frame, int B, int C);
// B or C from a panel value: + 0.5, truncated.
int RoundPanelValue(double value);
// The filters of the colour frame (every kind but ADAPTIVE THRESHOLD). N: "Filter Strength".
void ApplyColorFrameFilter(cv::Mat& colorFrame, CameraFilterKind kind, int N);
// The gray-mode filters on the gray frame: EQUALIZE again, ADAPTIVE THRESHOLD (an even N
// takes the next odd block size).
void ApplyGrayFrameFilter(cv::Mat& grayFrame, CameraFilterKind kind, int N);
// Two black lines through the centre, thickness 2.
void DrawGuideCross(cv::Mat& frame);
// Fills grayFrame from the BGR frame for a gray mode (RGB converts to gray as well).
void MakeGrayFrame(const cv::Mat& colorFrame, cv::Mat& grayFrame, CameraColorMode mode);
// White text in the loop's font (Hershey simplex 0.42, thickness 1) with its baseline at (0, y).
void DrawFpsText(cv::Mat& frame, const std::string& text, int y);

// Counts calls; more than a second after the last update it formats "FPS: %4.2f" with
// calls / elapsed seconds and starts again. Returns the last text (empty at first).
struct FpsCounter {
  int calls = 0;
  float lastUpdate = 0.0f;
  bool started = false;
  std::string text;
  const std::string& Count(float nowSeconds);
};
// The capture thread's counter on gFpsClock.
std::string FormatFpsText();
// Seconds on the system's steady clock; tests may replace it.
extern float (*gFpsClock)();

// dataFolder + "CapturedImages/C_100000" + counter + ".png".
std::string SnapshotFileName(const std::string& dataFolder, int counter);
// dataFolder + "CapturedVideos/CVideo" + counter + ".avi".
std::string CameraVideoFileName(const std::string& dataFolder, int counter);
// The first number from `from` on whose file does not exist yet. Each run counts from 0
// again; the pictures and videos of an earlier run keep their files.
int FirstFreeNumber(std::string (*fileName)(const std::string&, int), const std::string& dataFolder, int from);
// The names after a numbered file's own, for a file that never replaces one: the next free
// numbers from from on. *number becomes the last number given.
std::function<std::string()> FreeNamesFrom(std::string (*fileName)(const std::string&, int),
                                           const std::string& dataFolder, int from, int* number);

// The panel's choices by label; false (after printing "NULL") for a null label, false
// for any other unknown label, and nothing changes then.
bool SelectFlipByLabel(const char* label);
bool SelectColorModeByLabel(const char* label);
bool SelectFilterByLabel(const char* label);
extern const char* const kCameraFilterLabels[13];  // "NONE" first, in CameraFilterKind order
