// The filter chain runs on the window's working picture, which holds red in
// channel 0; every colour conversion and plane index here is in that order.
#include "app/widgets/ImageFilterChain.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "app/widgets/ZelImgUtilities.h"

namespace VelApp {

// ---------------------------------------------------------------- setters

namespace {

// With least of 1 or more, negative values fail the first test, so the sign of value % 2 never
// matters. For least 3: 3 and 5 pass; 1, 4 and -3 fail.
bool IsOddAtLeast(int value, int least) { return value >= least && value % 2 == 1; }

// A rejected value leaves the field as it was and reports nothing, so the previous valid strength
// stays in use.
void SetWhen(bool accepted, int value, int* field) {
  if (accepted) *field = value;
}

}  // namespace

// Kernel sizes must be odd and at least 3: 5 is stored and 6 is ignored.
void ImageFilterSettings::SetGaussianSmoothingStrength(int s) { SetWhen(IsOddAtLeast(s, 3), s, &gaussianStrength); }
void ImageFilterSettings::SetMedianSmoothingStrength(int s) { SetWhen(IsOddAtLeast(s, 3), s, &medianStrength); }
void ImageFilterSettings::SetBlurSmoothingStrength(int s) { SetWhen(IsOddAtLeast(s, 3), s, &blurStrength); }
void ImageFilterSettings::SetBilateralSmoothingStrength(int s) {
  SetWhen(IsOddAtLeast(s, 3), s, &bilateralStrength);
}
// Any size of 2 or more is accepted, even sizes included, because it only sets the side of the
// square erosion element.
void ImageFilterSettings::SetBoundryExtractionStrength(int s) { SetWhen(s >= 2, s, &boundaryStrength); }
void ImageFilterSettings::SetAdaptiveThresholdStrength(int s) {
  SetWhen(IsOddAtLeast(s, 3), s, &adaptiveThresholdStrength);
}
// Morphology strengths take any size from 5 up, even or odd.
void ImageFilterSettings::SetGradiantMorphologicalStrength(int s) { SetWhen(s >= 5, s, &gradientStrength); }
void ImageFilterSettings::SetBlackHatMorphologicalStrength(int s) { SetWhen(s >= 5, s, &blackHatStrength); }
void ImageFilterSettings::SetTopHatMorphologicalStrength(int s) { SetWhen(s >= 5, s, &topHatStrength); }
void ImageFilterSettings::SetErodeMorphologicalStrength(int s) { SetWhen(s >= 5, s, &erodeStrength); }
void ImageFilterSettings::SetDilateMorphologicalStrength(int s) { SetWhen(s >= 5, s, &dilateStrength); }
void ImageFilterSettings::SetOpenMorphologicalStrength(int s) { SetWhen(s >= 5, s, &openStrength); }
void ImageFilterSettings::SetCloseMorphologicalStrength(int s) { SetWhen(s >= 5, s, &closeStrength); }
// ApplyFilters checks again that the size is above 5, so a size stored by other means is skipped
// there too.
void ImageFilterSettings::SetDotPatternsSize(int s) { SetWhen(s >= 6, s, &dotPatternsSize); }
// OpenCV's Sobel takes apertures 1 to 7, Canny 3 to 7 and the Laplacian up to 31;
// anything else would throw inside the chain.
void ImageFilterSettings::SetApertureSizeForSobelED(int a) { SetWhen(IsOddAtLeast(a, 1) && a <= 7, a, &sobelAperture); }
// Odd values from 1 through 31 are accepted: 31 is stored, 33 and 2 are ignored.
void ImageFilterSettings::SetApertureSizeForLaplcianED(int a) {
  SetWhen(IsOddAtLeast(a, 1) && a <= 31, a, &laplacianAperture);
}
// Only 3, 5 and 7 pass.
void ImageFilterSettings::SetApertureSizeForCannyED(int a) { SetWhen(IsOddAtLeast(a, 3) && a <= 7, a, &cannyAperture); }

// ---------------------------------------------------------------- steps

namespace {

// 1-channel copy of a 1-, 3- or 4-channel picture in display order.
cv::Mat GrayOf(const cv::Mat& image) {
  cv::Mat gray;
  // Any channel count other than 1 or 3 takes the 4-channel conversion, so callers keep 2-channel
  // pictures out.
  if (image.channels() == 1)
    gray = image.clone();
  else if (image.channels() == 3)
    cv::cvtColor(image, gray, cv::COLOR_RGB2GRAY);
  else
    cv::cvtColor(image, gray, cv::COLOR_RGBA2GRAY);
  return gray;
}

void Morphology(cv::Mat& image, int shape, int size, cv::Point anchor, int operation) {
  // The element is size x size with the given anchor. An anchor of {3,3} lies inside any element
  // of 4 or more, and the setters accept only 5 or more.
  cv::Mat element = cv::getStructuringElement(shape, cv::Size(size, size), anchor);
  // Works from a copy so the output never shares pixels with its input.
  cv::Mat source = image.clone();
  if (operation == cv::MORPH_ERODE)
    cv::erode(source, image, element, anchor);
  else if (operation == cv::MORPH_DILATE)
    cv::dilate(source, image, element, anchor);
  else
    cv::morphologyEx(source, image, operation, element, anchor);
}

// Discs of each s x s cell's mean colour on black.
void DotPatterns(cv::Mat& image, int size) {
  // The mosaic is 3-channel, so grey and 4-channel pictures are turned into 3 channels first.
  if (image.channels() == 1) cv::cvtColor(image, image, cv::COLOR_GRAY2RGB);
  if (image.channels() == 4) cv::cvtColor(image, image, cv::COLOR_RGBA2RGB);
  cv::Mat mosaic(image.size(), CV_8UC3, cv::Scalar::all(0));
  cv::Mat mask(image.size(), CV_8UC1, cv::Scalar::all(0));
  for (int y = 0; y < image.rows; y += size) {
    for (int x = 0; x < image.cols; x += size) {
      // Intersecting with the picture clips the last row and column of cells. For example, 100
      // columns with size 6 leaves a last cell at x 96 that is only 4 wide.
      cv::Rect cell = cv::Rect(x, y, size, size) & cv::Rect(0, 0, image.cols, image.rows);
      mosaic(cell).setTo(cv::mean(image(cell)));
      // The disc is centred on the full cell, not the clipped one. With size 6 the centre is at
      // offset 3 and the radius is 2.
      cv::circle(mask, cv::Point(x + size / 2, y + size / 2), size / 2 - 1, cv::Scalar(255), cv::FILLED,
                 cv::LINE_AA);
    }
  }
  cv::Mat weight, colours;
  mask.convertTo(weight, CV_32F);
  // Min-max scaling maps the mask to weights from 0 to 1, so the anti-aliased disc edges get
  // partial weights.
  cv::normalize(weight, weight, 0, 1, cv::NORM_MINMAX);
  mosaic.convertTo(colours, CV_32F);
  std::vector<cv::Mat> planes;
  cv::split(colours, planes);
  // Multiplying every colour plane by the weight fades each cell to black outside its disc.
  for (cv::Mat& plane : planes) plane = plane.mul(weight);
  cv::merge(planes, colours);
  colours.convertTo(image, CV_8U);
}

void SobelEdges(cv::Mat& image, int aperture) {
  cv::Mat gray = GrayOf(image), dy, dx, dy8, dx8;
  // Takes first-order derivatives as signed 16-bit values: first vertical, then horizontal.
  cv::Sobel(gray, dy, CV_16S, 0, 1, aperture);
  cv::Sobel(gray, dx, CV_16S, 1, 0, aperture);
  dy.convertTo(dy8, CV_8U);  // negative responses saturate to 0
  dx.convertTo(dx8, CV_8U);
  // The saturating add caps each pixel at 255. The result is a single 8-bit channel.
  cv::add(dy8, dx8, image);
}

void LaplacianEdges(cv::Mat& image, int aperture) {
  cv::Mat laplacian;
  // convertScaleAbs keeps the magnitude of responses of both signs, unlike the Sobel step, which
  // drops negative ones.
  cv::Laplacian(GrayOf(image), laplacian, CV_16S, aperture);
  cv::convertScaleAbs(laplacian, image);
}

void Correlate(cv::Mat& image, const cv::Mat& kernel, double added) {
  // A depth of -1 keeps the input depth. filter2D correlates without flipping the kernel, then
  // adds the offset to every pixel.
  cv::Mat source = image.clone();
  cv::filter2D(source, image, -1, kernel, cv::Point(-1, -1), added);
}

// Truncated toward zero; strengths far past any visible effect are held at +-100000.
int TruncatedStrength(double value) {
  // NaN or infinity means no adjustment. For example, 12.9 becomes 12, -3.7 becomes -3 and 1e9
  // becomes 100000.
  if (!std::isfinite(value)) return 0;
  return static_cast<int>(std::clamp(value, -100000.0, 100000.0));
}

void ReplaceByPlane(cv::Mat& image, int channel) {
  cv::Mat plane;
  // The picture becomes one channel, so any later plane step, which needs 3 or 4 channels, is
  // skipped.
  cv::extractChannel(image, plane, channel);
  image = plane;
}

// The plot helper speaks OpenCV's order: hand it blue first and take its picture back red first.
void PlotRow(cv::Mat& image, const ImageFilterSettings& s) {
  // Two-channel pictures are left unplotted.
  if (image.channels() == 2) return;
  cv::Mat input = image;
  // A 1-channel picture is passed as it is, sharing its pixels with image.
  if (image.channels() == 3) cv::cvtColor(image, input, cv::COLOR_RGB2BGR);
  if (image.channels() == 4) cv::cvtColor(image, input, cv::COLOR_RGBA2BGRA);
  cv::Mat plot = ZelImgUtilities::GetPlottedImageFromInputImage(
      input, s.plotRed, s.plotGreen, s.plotBlue, s.plotRGB, s.plotInvert, s.plotAxis, s.plotLabels, s.curveRed,
      s.curveGreen, s.curveBlue, s.plotFigureName, s.plotLabelText, s.plotWidth, s.plotHeight, s.plotBorder,
      s.plotRow);
  // An empty plot leaves the picture unchanged.
  if (plot.empty()) return;
  // The conversion expects the plot to come back with 3 channels.
  cv::cvtColor(plot, image, cv::COLOR_BGR2RGB);
}

// The weights sum to 1, so flat areas keep their brightness.
const cv::Mat kLightSharpness = (cv::Mat_<float>(3, 3) << 0, -1, 0, -1, 5, -1, 0, -1, 0);
// The weights also sum to 1 (eight 1s and a -7).
const cv::Mat kHighSharpness = (cv::Mat_<float>(3, 3) << 1, 1, 1, 1, -7, 1, 1, 1, 1);
// The weights sum to 0, so with the offset of 128 a flat area turns mid-grey.
const cv::Mat kLightEmboss = (cv::Mat_<float>(3, 3) << -1, -1, 0, -1, 0, 1, 0, 1, 1);
// The rows sum to -4, -2, 0, 2 and 4, so the total is 0 and flat areas also turn 128.
const cv::Mat kHighEmboss = (cv::Mat_<float>(5, 5) << -1, -1, -1, -1, 0,  //
                             -1, -1, -1, 0, 1,                          //
                             -1, -1, 0, 1, 1,                           //
                             -1, 0, 1, 1, 1,                            //
                             0, 1, 1, 1, 1);

}  // namespace

// Runs the enabled steps in this fixed order, each on the previous step's output. Steps can change
// the channel count: bilateral drops alpha, edges and planes leave one channel, and dots make
// three.
void ApplyFilters(cv::Mat& image, const ImageFilterSettings& s) {
  if (image.empty()) return;
  // Reads the current channel count at each check, because the earlier steps may have changed it.
  const auto channels = [&image] { return image.channels(); };

  if (s.gaussianOn) ZelImgUtilities::GaussianSmoothing(image, s.gaussianStrength);
  if (s.medianOn) ZelImgUtilities::MedianSmoothing(image, s.medianStrength);
  if (s.blurOn) ZelImgUtilities::BlurSmoothing(image, s.blurStrength);
  if (s.bilateralOn && channels() != 2) {
    // Alpha is dropped first, so the rest of the chain sees 3 channels.
    if (channels() == 4) cv::cvtColor(image, image, cv::COLOR_RGBA2RGB);
    ZelImgUtilities::BilateralSmoothing(image, s.bilateralStrength);
  }
  if (s.boundaryOn) {
    cv::Mat eroded;
    // Erodes with a square of ones the size of the strength. Subtracting the eroded copy, which
    // saturates at 0, leaves only the bright edges of shapes.
    cv::erode(image, eroded, cv::Mat::ones(s.boundaryStrength, s.boundaryStrength, CV_8U));
    cv::subtract(image, eroded, image);
  }
  // Only for one channel. The block size is the odd strength and the constant is 5. With the
  // inverted binary output, pixels at or below the local Gaussian-weighted mean minus 5 become
  // 255, and all others become 0.
  if (s.adaptiveThresholdOn && channels() == 1)
    cv::adaptiveThreshold(image.clone(), image, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY_INV,
                          s.adaptiveThresholdStrength, 5.0);

  if (s.gradientOn) Morphology(image, cv::MORPH_ELLIPSE, s.gradientStrength, {1, 1}, cv::MORPH_GRADIENT);
  if (s.blackHatOn) Morphology(image, cv::MORPH_RECT, s.blackHatStrength, {1, 1}, cv::MORPH_BLACKHAT);
  if (s.topHatOn) Morphology(image, cv::MORPH_RECT, s.topHatStrength, {1, 1}, cv::MORPH_TOPHAT);
  // Erode and dilate anchor at {3,3}, the other operations at {1,1}.
  if (s.erodeOn) Morphology(image, cv::MORPH_ELLIPSE, s.erodeStrength, {3, 3}, cv::MORPH_ERODE);
  if (s.dilateOn) Morphology(image, cv::MORPH_RECT, s.dilateStrength, {3, 3}, cv::MORPH_DILATE);
  if (s.openOn) Morphology(image, cv::MORPH_CROSS, s.openStrength, {1, 1}, cv::MORPH_OPEN);
  if (s.closeOn) Morphology(image, cv::MORPH_CROSS, s.closeStrength, {1, 1}, cv::MORPH_CLOSE);

  // Cells need a size above 5, so each disc has a radius of at least 2.
  if (s.dotPatternsOn && channels() != 2 && s.dotPatternsSize > 5) DotPatterns(image, s.dotPatternsSize);
  if (s.sobelOn && channels() != 2) SobelEdges(image, s.sobelAperture);
  if (s.laplacianOn && channels() != 2) LaplacianEdges(image, s.laplacianAperture);
  if (s.cannyOn && channels() != 2) {
    cv::Mat edges;
    // Uses fixed hysteresis thresholds of 50 and 150. The result is one channel of 0 or 255.
    cv::Canny(GrayOf(image), edges, 50, 150, s.cannyAperture);
    image = edges;
  }
  // Only 1-channel pictures are equalised.
  if (s.equalizeHistOn && channels() == 1) cv::equalizeHist(image.clone(), image);
  // Every channel is inverted, alpha included.
  if (s.negativeOn) cv::bitwise_not(image, image);

  if (s.lightSharpnessOn) Correlate(image, kLightSharpness, 0);
  if (s.highSharpnessOn) Correlate(image, kHighSharpness, 0);
  if (s.lightEmbossOn) Correlate(image, kLightEmboss, 128);
  if (s.highEmbossOn) Correlate(image, kHighEmboss, 128);

  // Runs after the edge steps, which already leave a single channel, so it only acts when those
  // steps are off.
  if (s.grayOn && (channels() == 3 || channels() == 4)) image = GrayOf(image);
  // Planes in display order: red is channel 0. After one plane the picture has one channel.
  if (s.redPlaneOn && (channels() == 3 || channels() == 4)) ReplaceByPlane(image, 0);
  if (s.greenPlaneOn && (channels() == 3 || channels() == 4)) ReplaceByPlane(image, 1);
  if (s.bluePlaneOn && (channels() == 3 || channels() == 4)) ReplaceByPlane(image, 2);
  if (s.alphaPlaneOn && channels() == 4) ReplaceByPlane(image, 3);

  // Each adjustment only when its own switch is on.
  if (s.brightnessOn || s.contrastOn)
    ZelImgUtilities::SetBrightnessAndContrast(image, s.brightnessOn ? TruncatedStrength(s.brightnessStrength) : 0,
                                              s.contrastOn ? TruncatedStrength(s.contrastStrength) : 0);
  // Flip code 0 mirrors about the horizontal axis, so the picture turns upside down.
  if (s.flipHorizontalOn) cv::flip(image, image, 0);
  // Flip code 1 mirrors left to right.
  if (s.flipVerticalOn) cv::flip(image, image, 1);
  // A non-finite angle skips the rotation.
  if (s.rotationOn && std::isfinite(s.rotationAngle)) ZelImgUtilities::RotateImage(image, s.rotationAngle, cv::INTER_LINEAR);
  // The plot runs last, so it shows the row profile of the fully filtered picture.
  if (s.plotOn) PlotRow(image, s);
}

}  // namespace VelApp
