/*
 * Applies the per-frame image steps of the live camera path and the helpers around them. Each
 * frame operation works on a cv::Mat in place, and most return at once for an empty frame.
 * Colour-frame filters and gray-frame filters are split by kind: EQUALIZE runs in both, and
 * ADAPTIVE THRESHOLD runs only on the gray frame. The FPS text comes from a counter driven by the
 * replaceable gFpsClock. Snapshot and video names are numbered, and the first number whose file is
 * absent is searched for. The Select...ByLabel functions turn a panel label into fields of
 * gCaptureState by exact, case-sensitive text match.
 */
#include "scan/CameraFrameProcessing.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <cstdio>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "imaging/ImageGrid.h"

// The index of each label is the CameraFilterKind value that SelectFilterByLabel casts it to, so
// order matters. The texts must also equal the panel's filter menu labels character for character.
const char* const kCameraFilterLabels[13] = {
    "NONE",           "BILATERAL",       "GAUSSIAN",       "MEDIAN",       "BLUR",
    "EQUALIZE",       "NEGATIVE IMAGE",  "LIGHT SHARPNESS", "HARD SHARPNESS", "LIGHT EMBOSS",
    "HARD EMBOSS",    "BOUNDRY EXTRACTION", "ADAPTIVE THRESHOLD"};

namespace {

// filter2D correlates rather than convolves, so the kernel is applied unflipped. A depth of -1
// keeps the frame's type, so 8-bit results saturate to 0..255. The value of added is summed into
// every output pixel before saturation.
void Correlate(cv::Mat& frame, const cv::Mat& kernel, double added) {
  cv::Mat floatKernel;
  // The CV_8S kernels are converted to 32-bit float before use.
  kernel.convertTo(floatKernel, CV_32F);
  cv::filter2D(frame, frame, -1, floatKernel, cv::Point(-1, -1), added, cv::BORDER_REFLECT_101);
}

// Fills a 3x3 signed-byte kernel row by row from the nine values. clone() makes the Mat own its
// data, so it stays valid after the initializer list it was built from is gone.
cv::Mat Kernel3(std::initializer_list<signed char> values) { return cv::Mat(3, 3, CV_8S, const_cast<signed char*>(values.begin())).clone(); }

}  // namespace

void FlipFrame(cv::Mat& frame, bool aboutHorizontal) {
  if (frame.empty()) return;
  // OpenCV flip code 0 flips around the x axis (upside down), and 1 flips around the y axis
  // (mirror).
  cv::flip(frame, frame, aboutHorizontal ? 0 : 1);
}

// Truncation goes toward zero, so the rounding is half-up only for non-negative values. For
// example, 2.5 gives 3 and 2.4 gives 2, but -2.6 gives -2.1 and then -2.
int RoundPanelValue(double value) { return static_cast<int>(value + 0.5); }

void AdjustBrightnessContrast(cv::Mat& frame, int B, int C) {
  // With both values 0 the frame is left exactly as captured, and no full-frame multiply is done.
  if ((B == 0 && C == 0) || frame.empty()) return;
  // cv::add saturates, so with B = 10 an 8-bit pixel of 250 becomes 255, not 260.
  cv::add(frame, cv::Scalar::all(B), frame);
  // C = 50 gives a scale of 1.5, C = -100 gives 0 (a black frame), and C = 500 gives 6.
  const double scale = 1.0 + C / 100.0;
  // Every channel times the scale (cv::Mat::ones would hold 1 in the first channel only).
  cv::multiply(frame, cv::Mat(frame.size(), frame.type(), cv::Scalar::all(1)), frame, scale);
}

void ApplyColorFrameFilter(cv::Mat& frame, CameraFilterKind kind, int N) {
  if (frame.empty()) return;
  // Every strength-based smoothing kind below does nothing for an even or non-positive N. For
  // example, N = 4 leaves the frame unchanged, while N = 5 runs a 5x5 filter.
  const bool odd = N > 0 && N % 2 == 1;
  switch (kind) {
    case CameraFilterKind::Gaussian:
      if (odd) cv::GaussianBlur(frame, frame, cv::Size(N, N), 0, 0);
      break;
    case CameraFilterKind::Median:
      if (odd) cv::medianBlur(frame, frame, N);
      break;
    case CameraFilterKind::Blur:
      if (odd) cv::blur(frame, frame, cv::Size(N, N));
      break;
    case CameraFilterKind::Bilateral:
      if (odd) {
        cv::Mat smoothed;
        // For N = 5 this is a neighbourhood diameter of 5, a colour sigma of 10 and a space sigma
        // of 2.5. The output goes to a separate Mat because bilateralFilter cannot write into its
        // own source.
        cv::bilateralFilter(frame, smoothed, N, 2.0 * N, N / 2.0);
        smoothed.copyTo(frame);
      }
      break;
    case CameraFilterKind::Equalize: {
      const cv::Mat equalised = EqualizeColorHistogram(frame);
      // An empty result leaves the frame as it was, instead of replacing it with nothing.
      if (!equalised.empty()) equalised.copyTo(frame);
      break;
    }
    case CameraFilterKind::NegativeImage: cv::bitwise_not(frame, frame); break;
    // The kernel weights sum to 1, so flat areas keep their value and only edges are boosted.
    case CameraFilterKind::LightSharpness: Correlate(frame, Kernel3({0, -1, 0, -1, 5, -1, 0, -1, 0}), 0.0); break;
    // The eight 1s and the -7 also sum to 1, giving a stronger edge response than the light
    // kernel.
    case CameraFilterKind::HardSharpness: Correlate(frame, Kernel3({1, 1, 1, 1, -7, 1, 1, 1, 1}), 0.0); break;
    // The kernel sums to 0, so flat areas would go to 0. The added 128 shifts them to mid-gray,
    // with relief above or below it.
    case CameraFilterKind::LightEmboss: Correlate(frame, Kernel3({-1, -1, 0, -1, 0, 1, 0, 1, 1}), 128.0); break;
    case CameraFilterKind::HardEmboss: {
      static const signed char k5[25] = {-1, -1, -1, -1, 0, -1, -1, -1, 0, 1, -1, -1, 0,
                                         1,  1,  -1, 0,  1,  1, 1, 0,  1,  1,  1,  1};
      // The Mat wraps the static table without copying it. Correlate only reads it while
      // converting it to float.
      Correlate(frame, cv::Mat(5, 5, CV_8S, const_cast<signed char*>(k5)), 128.0);
      break;
    }
    case CameraFilterKind::BoundaryExtraction: {
      // A zero or negative strength would give no structuring element, so nothing is done. Even N
      // is accepted here.
      if (N < 1) break;
      cv::Mat eroded;
      // The constant border uses morphologyDefaultBorderValue, so pixels outside the frame never
      // darken the erosion at the edges.
      cv::erode(frame, eroded, cv::Mat::ones(N, N, CV_8U), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
                cv::morphologyDefaultBorderValue());
      // Erosion never exceeds the original pixel, so the difference is the bright boundary band,
      // about N / 2 pixels wide.
      cv::subtract(frame, eroded, frame);
      break;
    }
    case CameraFilterKind::None:
    // ADAPTIVE THRESHOLD has no colour form; it only acts in ApplyGrayFrameFilter.
    case CameraFilterKind::AdaptiveThreshold: break;
  }
}

void ApplyGrayFrameFilter(cv::Mat& gray, CameraFilterKind kind, int N) {
  if (gray.empty()) return;
  if (kind == CameraFilterKind::Equalize) {
    cv::equalizeHist(gray, gray);
  } else if (kind == CameraFilterKind::AdaptiveThreshold) {
    // OpenCV takes only odd block sizes above 1: a typed even strength used to throw and
    // stop the camera.
    const int block = std::max(3, N % 2 == 0 ? N + 1 : N);
    // THRESH_BINARY_INV sets a pixel to 255 when it is at or below its Gaussian-weighted local
    // mean minus 5, and to 0 otherwise. Dark detail therefore comes out white. For N = 4 the block
    // is 5, and for N = 0 or 1 it is 3.
    cv::adaptiveThreshold(gray, gray, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY_INV, block, 5);
  }
}

void DrawGuideCross(cv::Mat& frame) {
  // The lines sit at integer halves, so a 641-pixel-wide frame gets its vertical line at x = 320.
  const int w = frame.cols, h = frame.rows;
  cv::line(frame, cv::Point(0, h / 2), cv::Point(w, h / 2), cv::Scalar::all(0), 2, cv::LINE_8);
  cv::line(frame, cv::Point(w / 2, 0), cv::Point(w / 2, h), cv::Scalar::all(0), 2, cv::LINE_8);
}

void MakeGrayFrame(const cv::Mat& color, cv::Mat& gray, CameraColorMode mode) {
  switch (mode) {
    // Frames are in OpenCV's BGR order, so channel 2 is red and channel 0 is blue.
    case CameraColorMode::RedOnly: cv::extractChannel(color, gray, 2); break;
    case CameraColorMode::GreenOnly: cv::extractChannel(color, gray, 1); break;
    case CameraColorMode::BlueOnly: cv::extractChannel(color, gray, 0); break;
    // The default branch covers both GRAY and RGB.
    default: cv::cvtColor(color, gray, cv::COLOR_BGR2GRAY); break;
  }
}

void DrawFpsText(cv::Mat& frame, const std::string& text, int y) {
  if (text.empty() || frame.empty()) return;
  // The y value is the text's baseline, so a y near 0 would put the glyphs above the frame.
  cv::putText(frame, text, cv::Point(0, y), cv::FONT_HERSHEY_SIMPLEX, 0.42, cv::Scalar::all(255), 1, cv::LINE_8);
}

// The call that crosses the one-second mark is included in calls. For example, 30 calls with the
// last 1.2 s after lastUpdate give "FPS: 25.00".
const std::string& FpsCounter::Count(float now) {
  ++calls;
  // The first call only starts the interval, so text stays empty until more than a second has
  // passed.
  if (!started) {
    started = true;
    lastUpdate = now;
  }
  const float elapsed = now - lastUpdate;
  if (elapsed > 1.0f) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "FPS: %4.2f", calls / elapsed);
    text = buffer;
    calls = 0;
    lastUpdate = now;
  }
  return text;
}

namespace {

// The millisecond count is wrapped every 100000 seconds. Below 2^17 a float still resolves steps
// of about 0.008 s, which keeps one-second intervals measurable.
float SteadyClockSeconds() {
  const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
  // Milliseconds times 0.001 in single precision, as a tick count would give.
  return static_cast<float>(ticks % 100000000) * 0.001f;
}

}  // namespace

// A function pointer rather than a direct call, so tests can swap in a clock they control.
float (*gFpsClock)() = SteadyClockSeconds;

std::string FormatFpsText() {
  // The returned string is a copy, so a caller never keeps a reference into the static counter.
  static FpsCounter counter;  // the capture thread is the only caller
  return counter.Count(gFpsClock());
}

std::string SnapshotFileName(const std::string& dataFolder, int counter) {
  // The counter is appended after the fixed digits, so 7 gives "C_1000007.png" and 12 gives
  // "C_10000012.png". dataFolder must end in a separator.
  return dataFolder + "CapturedImages/C_100000" + std::to_string(counter) + ".png";
}

std::string CameraVideoFileName(const std::string& dataFolder, int counter) {
  return dataFolder + "CapturedVideos/CVideo" + std::to_string(counter) + ".avi";
}

int FirstFreeNumber(std::string (*fileName)(const std::string&, int), const std::string& dataFolder, int from) {
  // A negative start is clamped to 0.
  int number = std::max(from, 0);
  std::error_code error;
  // The error_code overload of exists does not throw, and on an error it reports false, so that
  // number counts as free. The search stops at INT_MAX, which is then returned even if that file
  // exists.
  while (number < std::numeric_limits<int>::max() && std::filesystem::exists(fileName(dataFolder, number), error))
    ++number;
  return number;
}

std::function<std::string()> FreeNamesFrom(std::string (*fileName)(const std::string&, int),
                                           const std::string& dataFolder, int from, int* number) {
  // The lambda holds its own copy of from, dataFolder and fileName. number is only a pointer, so
  // the int it points to must outlive the returned function.
  return [=]() mutable {
    from = FirstFreeNumber(fileName, dataFolder, from);
    // When the numbers run out, an empty name is returned and *number is left as it was.
    if (from == std::numeric_limits<int>::max()) return std::string();
    *number = from;
    // The post-increment makes the next call start searching after the number just given. For
    // example, with files 0 and 1 present, the first call gives 2, and the next starts checking at
    // 3.
    return fileName(dataFolder, from++);
  };
}

bool SelectFlipByLabel(const char* label) {
  if (!label) {
    std::printf("NULL\n");
    return false;
  }
  if (!std::strcmp(label, "None")) {
    // "None" only turns flipping off and keeps flipAboutHorizontal, so choosing a direction later
    // sets it again.
    gCaptureState.flipOn = false;
  } else if (!std::strcmp(label, "Horizontal")) {
    // "Horizontal" makes FlipFrame use code 0, which turns the frame upside down.
    gCaptureState.flipAboutHorizontal = true;
    gCaptureState.flipOn = true;
  } else if (!std::strcmp(label, "Vertical")) {
    gCaptureState.flipAboutHorizontal = false;
    gCaptureState.flipOn = true;
  } else {
    return false;
  }
  return true;
}

bool SelectColorModeByLabel(const char* label) {
  if (!label) {
    std::printf("NULL\n");
    return false;
  }
  static const struct {
    const char* label;
    CameraColorMode mode;
  } kModes[] = {{"RGB", CameraColorMode::Rgb},
                {"GRAY", CameraColorMode::Gray},
                {"RED only", CameraColorMode::RedOnly},
                {"GREEN only", CameraColorMode::GreenOnly},
                {"BLUE only", CameraColorMode::BlueOnly}};
  // Only exact matches count, so "gray" or "Red only" return false and the mode is kept.
  for (const auto& m : kModes)
    if (!std::strcmp(label, m.label)) {
      gCaptureState.colorMode = m.mode;
      return true;
    }
  return false;
}

bool SelectFilterByLabel(const char* label) {
  if (!label) {
    std::printf("NULL\n");
    return false;
  }
  for (int k = 0; k < 13; ++k)
    if (!std::strcmp(label, kCameraFilterLabels[k])) {
      // "NONE" only clears filterOn, so filterKind keeps the last chosen filter.
      if (k == 0) {
        gCaptureState.filterOn = false;
      } else {
        // This cast relies on kCameraFilterLabels being in CameraFilterKind order, with k running
        // from 1 to 12.
        gCaptureState.filterKind = static_cast<CameraFilterKind>(k);
        gCaptureState.filterOn = true;
      }
      return true;
    }
  return false;
}
