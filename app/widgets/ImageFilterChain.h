// The image window's filter chain: a settings record (on/off flags, strengths,
// apertures and the row-profile plot) and ApplyFilters, which runs the enabled
// steps in their fixed order on a picture held in display order (red in channel 0).
// No FLTK here: the window only shows what this returns.
#pragma once

#include <opencv2/core.hpp>

#include <string>

namespace VelApp {

// Every filter is off by default. A strength setter keeps the previous value when
// the new one breaks its rule (odd sizes for kernels, apertures OpenCV accepts).
struct ImageFilterSettings {
  bool gaussianOn = false, medianOn = false, blurOn = false, bilateralOn = false;
  int gaussianStrength = 7, medianStrength = 7, blurStrength = 7, bilateralStrength = 7;
  bool boundaryOn = false;
  int boundaryStrength = 3;
  bool adaptiveThresholdOn = false;
  int adaptiveThresholdStrength = 7;
  bool gradientOn = false, blackHatOn = false, topHatOn = false, erodeOn = false, dilateOn = false,
       openOn = false, closeOn = false;
  int gradientStrength = 7, blackHatStrength = 7, topHatStrength = 7, erodeStrength = 7, dilateStrength = 7,
      openStrength = 7, closeStrength = 7;
  bool dotPatternsOn = false;
  int dotPatternsSize = 7;
  bool sobelOn = false, laplacianOn = false, cannyOn = false;
  int sobelAperture = 7, laplacianAperture = 7, cannyAperture = 7;
  bool equalizeHistOn = false, negativeOn = false;
  bool lightSharpnessOn = false, highSharpnessOn = false, lightEmbossOn = false, highEmbossOn = false;
  bool grayOn = false, redPlaneOn = false, greenPlaneOn = false, bluePlaneOn = false, alphaPlaneOn = false;
  bool contrastOn = false, brightnessOn = false;
  double contrastStrength = 30.0, brightnessStrength = 50.0;
  bool flipHorizontalOn = false, flipVerticalOn = false;
  bool rotationOn = false;
  double rotationAngle = 0.0;

  // Row-profile plot that replaces the picture as the chain's last step.
  bool plotOn = false, plotInvert = false, plotRed = false, plotGreen = false, plotBlue = false, plotRGB = false;
  bool plotAxis = true, plotLabels = true;
  int plotWidth = -1, plotHeight = -1, plotBorder = 30, plotRow = -1;
  int curveRed = 150, curveGreen = 150, curveBlue = 150;
  std::string plotFigureName = "RGB", plotLabelText = "Non";

  // Strength setters with their acceptance rules (names as the window's setters).
  void SetGaussianSmoothingStrength(int size);   // odd, >= 3
  void SetMedianSmoothingStrength(int size);     // odd, >= 3
  void SetBlurSmoothingStrength(int size);       // odd, >= 3
  void SetBilateralSmoothingStrength(int size);  // odd, >= 3
  void SetBoundryExtractionStrength(int size);   // >= 2
  void SetAdaptiveThresholdStrength(int size);   // odd, >= 3
  void SetGradiantMorphologicalStrength(int size);  // >= 5 for every morphological step
  void SetBlackHatMorphologicalStrength(int size);
  void SetTopHatMorphologicalStrength(int size);
  void SetErodeMorphologicalStrength(int size);
  void SetDilateMorphologicalStrength(int size);
  void SetOpenMorphologicalStrength(int size);
  void SetCloseMorphologicalStrength(int size);
  void SetDotPatternsSize(int size);              // >= 6
  void SetApertureSizeForSobelED(int aperture);     // 1, 3, 5 or 7
  void SetApertureSizeForLaplcianED(int aperture);  // odd, 1 to 31
  void SetApertureSizeForCannyED(int aperture);     // 3, 5 or 7
};

// Runs the enabled steps in order on image (8 bits, 1 to 4 channels, red first).
// Some steps change the channel count or, for the plot, the size. An empty image
// is left alone. OpenCV errors propagate as cv::Exception.
void ApplyFilters(cv::Mat& image, const ImageFilterSettings& settings);

}  // namespace VelApp
