// How the image window turns an input picture into its working picture: the
// channel rules (any depth in, 8 bits out, red first) and the fit, resize and
// zoom steps. No FLTK here.
#pragma once

#include <opencv2/core.hpp>

namespace VelApp {

struct ImagePreparationSettings {
  bool resizeWithAspect = false, resizeWithoutAspect = false;
  int resizeWidth = 0, resizeHeight = 0;
  bool fitToScreen = true, fitToImageBox = false;
  bool zoomOn = false;
  double zoomFactor = 100.0;  // percent
};

// The places a picture must fit: the image box and the screen's work area.
struct ImageFitArea {
  int boxWidth = 0, boxHeight = 0;
  int workAreaWidth = 0, workAreaHeight = 0;
};

enum class WorkingImageResult { Made, Empty, Unsupported };

// The working picture for an input given in OpenCV's order (blue first): 8 bits
// per channel (other depths as saturated absolute values), first and third
// channel exchanged for 3 and 4 channels. Unsupported: a channel count outside
// 1..4; Empty: no pixels. The output is untouched unless Made.
WorkingImageResult MakeWorkingImage(const cv::Mat& input, cv::Mat* working);

// Fit to box, fit to screen (only when larger than the work area less 48 rows for
// the title), resize with and without aspect, then zoom, in that order. Resize
// without aspect to a non-positive size drops the picture (image becomes empty).
void PrepareWorkingImage(cv::Mat& image, const ImagePreparationSettings& settings, const ImageFitArea& area);

}  // namespace VelApp
