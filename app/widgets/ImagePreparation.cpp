/*
 * Turns any input picture into an 8-bit working picture with red first, then sizes it.
 * MakeWorkingImage handles depth and channel order and reports why it could not.
 * PrepareWorkingImage then applies the fit, resize and zoom steps in a fixed order, each one
 * working on the previous step's result.
 */
#include "app/widgets/ImagePreparation.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

#include "app/widgets/ZelImgUtilities.h"

namespace VelApp {

WorkingImageResult MakeWorkingImage(const cv::Mat& input, cv::Mat* working) {
  if (input.empty()) return WorkingImageResult::Empty;
  const int channels = input.channels();
  if (channels < 1 || channels > 4) return WorkingImageResult::Unsupported;
  cv::Mat eightBit;
  // Other depths are saturated, so a 16-bit value of 1000 becomes 255.
  if (input.depth() == CV_8U)
    eightBit = input;
  else
    cv::convertScaleAbs(input, eightBit);  // |v| saturated to 0..255
  if (channels == 3)
    cv::cvtColor(eightBit, *working, cv::COLOR_BGR2RGB);
  else if (channels == 4)
    cv::cvtColor(eightBit, *working, cv::COLOR_BGRA2RGBA);
  else
    *working = eightBit.data == input.data ? input.clone() : eightBit;
  return WorkingImageResult::Made;
}

void PrepareWorkingImage(cv::Mat& image, const ImagePreparationSettings& s, const ImageFitArea& area) {
  if (image.empty()) return;
  if (s.fitToImageBox)
    ZelImgUtilities::ResizeImageWithAspectRatio(image, area.boxWidth, area.boxHeight, cv::INTER_LINEAR);
  // The title bar takes about 48 rows of the work area; smaller pictures are not enlarged.
  const int screenHeight = area.workAreaHeight - 48;
  if (s.fitToScreen && (image.cols > area.workAreaWidth || image.rows > screenHeight))
    ZelImgUtilities::ResizeImageWithAspectRatio(image, area.workAreaWidth, screenHeight, cv::INTER_LINEAR);
  if (s.resizeWithAspect)
    ZelImgUtilities::ResizeImageWithAspectRatio(image, s.resizeWidth, s.resizeHeight, cv::INTER_LINEAR);
  if (s.resizeWithoutAspect) {
    if (s.resizeWidth > 0 && s.resizeHeight > 0)
      ZelImgUtilities::ResizeImageWithOutAspectRatio(image, s.resizeWidth, s.resizeHeight, cv::INTER_LINEAR);
    else
      image = cv::Mat();
  }
  // The empty check skips zoom after a resize without aspect has dropped the picture.
  if (s.zoomOn && !image.empty()) {
    // Zooms past 32768 pixels a side (or not a number) are ignored rather than allocated.
    double width = std::trunc(image.cols * s.zoomFactor / 100.0);
    double height = std::trunc(image.rows * s.zoomFactor / 100.0);
    if (width >= 1 && height >= 1 && width <= 32768 && height <= 32768)
      ZelImgUtilities::ResizeImageWithAspectRatio(image, static_cast<int>(width), static_cast<int>(height),
                                                  cv::INTER_LINEAR);
  }
}

}  // namespace VelApp
