// The widget library's image window: one OpenCV picture, prepared (fit, resize,
// zoom), run through the filter chain and shown in an FLTK double-buffered window.
// Pictures come in as cv::Mat in OpenCV's order (blue first), FLTK images, packed
// byte buffers or files. An optional worker thread re-shows a caller's frame
// buffer every 100 ms. The preparation and the chain live in ImagePreparation.h
// and ImageFilterChain.h; this class only holds their settings and shows results.
#pragma once

#include <opencv2/core.hpp>

#include <memory>
#include <string>
#include <thread>

#include "app/widgets/ImageFilterChain.h"
#include "app/widgets/ImagePreparation.h"

class Fl_Box;
class Fl_Double_Window;
class Fl_Image;
class Fl_RGB_Image;
class Fl_Widget;

namespace VelApp {

class ImageBox {
 public:
  // Builds the window (not shown), clamped to the screen's work area.
  ImageBox(int x, int y, int w, int h, const char* title);
  ~ImageBox();
  // One object per window: a copy would delete the window twice.
  ImageBox(const ImageBox&) = delete;
  ImageBox& operator=(const ImageBox&) = delete;

  // ---- window
  bool isWin() const;
  Fl_Double_Window* GetWin() const { return window_; }
  Fl_Box* GetImageBox() const { return imageBox_; }
  // The working picture (display order, red first); owned by the ImageBox.
  const cv::Mat& GetImage() const { return working_; }
  void SetWinPosition(int x, int y);
  void SetWinSize(int w, int h, int border);
  void SetWinBorderSize(int border);
  // The window keeps the pointer: the text must outlive the window.
  void SetWinTitle(const char* title);
  void SetWinColor(unsigned char r, unsigned char g, unsigned char b);
  void SetWindowStaysOnTop();
  void SetWinResizable();
  void SetIcon(int id);
  void Show();
  void Show(int argc, char** argv);
  void Show(bool centre);
  void Show(int argc, char** argv, bool centre);
  // Redraw now (GUI thread); Redraw2 asks the GUI thread to redraw (any thread).
  void Redraw();
  void Redraw2();
  void DisableMaximizeButton();
  void EnableMaximizeButton();
  void DisableMinimizeButton();
  void EnableMinimizeButton();
  void DisableCloseButton();
  void EnableCloseButton();
  void SetAlwaysOnTop(bool onTop);
  void ShowFps(bool on) { showFps_ = on; }
  bool GetShowFps() const { return showFps_; }
  // While paused SetImage ignores its input (SetImage2 does not).
  void SetPause(bool paused) { paused_ = paused; }

  // ---- pictures in
  // Copies, prepares, filters and shows the picture (any depth, 1 to 4 channels,
  // blue first). The caller keeps its picture. An empty picture shows the
  // information box.
  void SetImage(const cv::Mat& image);
  // Shows a copy of the picture as given (display order, red first; 8 bits),
  // without preparation, filtered only when applyFilters.
  void SetImage2(const cv::Mat& image, bool applyFilters);
  // A packed buffer of w x h pixels with channels bytes each (blue first).
  void SetImage(const unsigned char* data, int w, int h, int channels);
  void SetImage(const char* data, int w, int h, int channels);
  // Shows the FLTK image itself and takes ownership of it; no filter runs.
  void SetImage(Fl_Image* image);
  // Reads a picture file (any depth and channel count); false when unreadable.
  bool LoadImg(const char* path);
  // Writes the working picture (format by extension); false when there is none or
  // writing fails.
  bool SaveImg(const char* path);
  // Writes the given picture (blue first) as it is; false for an empty one.
  bool SaveImg(const char* path, const cv::Mat& image);

  // ---- worker thread: re-shows *image every 100 ms while it runs
  // The frames are shown on the GUI thread; the caller keeps the picture alive and
  // refreshes it in place under Fl::lock() (or on the GUI thread).
  void SetImageToNewThread(const cv::Mat* image);
  bool StartNewThread();
  void StopNewThread();
  void PauseNewThread(bool paused);

  // ---- filter settings (see ImageFilterChain.h for the rules)
  const ImageFilterSettings& FilterSettings() const { return filters_; }
  const ImagePreparationSettings& PreparationSettings() const { return preparation_; }
  void SetGaussianSmoothingFilterOnOff(bool on) { filters_.gaussianOn = on; }
  void SetGaussianSmoothingStrength(int s) { filters_.SetGaussianSmoothingStrength(s); }
  void SetMedianSmoothingFilterOnOff(bool on) { filters_.medianOn = on; }
  void SetMedianSmoothingStrength(int s) { filters_.SetMedianSmoothingStrength(s); }
  void SetBlurSmoothingFilterOnOff(bool on) { filters_.blurOn = on; }
  void SetBlurSmoothingStrength(int s) { filters_.SetBlurSmoothingStrength(s); }
  void SetBilateralSmoothingFilterOnOff(bool on) { filters_.bilateralOn = on; }
  void SetBilateralSmoothingStrength(int s) { filters_.SetBilateralSmoothingStrength(s); }
  void SetBoundryExtractionFilterOnOff(bool on) { filters_.boundaryOn = on; }
  void SetBoundryExtractionStrength(int s) { filters_.SetBoundryExtractionStrength(s); }
  void SetAdptiveThresholdFilterOnOff(bool on) { filters_.adaptiveThresholdOn = on; }
  void SetAdaptiveThresholdStrength(int s) { filters_.SetAdaptiveThresholdStrength(s); }
  void SetGradiantMorphologicalFilterOnOff(bool on) { filters_.gradientOn = on; }
  void SetGradiantMorphologicalStrength(int s) { filters_.SetGradiantMorphologicalStrength(s); }
  void SetBlackHatMorphologicalFilterOnOff(bool on) { filters_.blackHatOn = on; }
  void SetBlackHatMorphologicalStrength(int s) { filters_.SetBlackHatMorphologicalStrength(s); }
  void SetTopHatMorphologicalFilterOnOff(bool on) { filters_.topHatOn = on; }
  void SetTopHatMorphologicalStrength(int s) { filters_.SetTopHatMorphologicalStrength(s); }
  void SetErodeMorphologicalFilterOnOff(bool on) { filters_.erodeOn = on; }
  void SetErodeMorphologicalStrength(int s) { filters_.SetErodeMorphologicalStrength(s); }
  void SetDilateMorphologicalFilterOnOff(bool on) { filters_.dilateOn = on; }
  void SetDilateMorphologicalStrength(int s) { filters_.SetDilateMorphologicalStrength(s); }
  void SetOpenMorphologicalFilterOnOff(bool on) { filters_.openOn = on; }
  void SetOpenMorphologicalStrength(int s) { filters_.SetOpenMorphologicalStrength(s); }
  void SetCloseMorphologicalFilterOnOff(bool on) { filters_.closeOn = on; }
  void SetCloseMorphologicalStrength(int s) { filters_.SetCloseMorphologicalStrength(s); }
  void SetDotPatternsFilterOnOff(bool on) { filters_.dotPatternsOn = on; }
  void SetDotPatternsSize(int s) { filters_.SetDotPatternsSize(s); }
  void SetSobelEdgeDetectionFilterOnOff(bool on) { filters_.sobelOn = on; }
  void SetApertureSizeForSobelED(int a) { filters_.SetApertureSizeForSobelED(a); }
  void SetLaplacianEdgeDetectionFilterOnOff(bool on) { filters_.laplacianOn = on; }
  void SetApertureSizeForLaplcianED(int a) { filters_.SetApertureSizeForLaplcianED(a); }
  void SetCannyEdgeDetectionFilterOnOff(bool on) { filters_.cannyOn = on; }
  void SetApertureSizeForCannyED(int a) { filters_.SetApertureSizeForCannyED(a); }
  void SetEqualizeHistFilterOnOff(bool on) { filters_.equalizeHistOn = on; }
  void SetNegativeImageOnOff(bool on) { filters_.negativeOn = on; }
  void SetLightSharpnessFilterOnOff(bool on) { filters_.lightSharpnessOn = on; }
  void SetHighSharpnessFilterOnOff(bool on) { filters_.highSharpnessOn = on; }
  void SetLightEmbossFilterOnOff(bool on) { filters_.lightEmbossOn = on; }
  void SetHighEmbossFilterOnOff(bool on) { filters_.highEmbossOn = on; }
  void SetRGB2GrayFilterOnOff(bool on) { filters_.grayOn = on; }
  void SetRGB2RedSplitFilterOnOff(bool on) { filters_.redPlaneOn = on; }
  void SetRGB2GreenSplitFilterOnOff(bool on) { filters_.greenPlaneOn = on; }
  void SetRGB2BlueSplitFilterOnOff(bool on) { filters_.bluePlaneOn = on; }
  void SetRGBA2AlphaSplitFilterOnOff(bool on) { filters_.alphaPlaneOn = on; }
  void SetContrastFilterOnOff(bool on) { filters_.contrastOn = on; }
  void SetContrastStrength(double s) { filters_.contrastStrength = s; }
  void SetBrightnessFilterOnOff(bool on) { filters_.brightnessOn = on; }
  void SetBrightnessStrength(double s) { filters_.brightnessStrength = s; }
  void SetFlipHorizontalOnOff(bool on) { filters_.flipHorizontalOn = on; }
  void SetFlipVerticalOnOff(bool on) { filters_.flipVerticalOn = on; }
  void SetRotationOnOff(bool on) { filters_.rotationOn = on; }
  void SetRotationAngle(double degrees) { filters_.rotationAngle = degrees; }

  // ---- preparation settings
  void SetZoomFilterOnOff(bool on) { preparation_.zoomOn = on; }
  void SetZoomingFactor(double percent) { preparation_.zoomFactor = percent; }
  void SetResizeWithAspectFilterOnOff(bool on) { preparation_.resizeWithAspect = on; }
  void SetResizeWithoutAspectFilterOnOff(bool on) { preparation_.resizeWithoutAspect = on; }
  void SetResizeDimensions(int w, int h) {
    preparation_.resizeWidth = w;
    preparation_.resizeHeight = h;
  }
  void SetImageFitToScreenSize(bool on) { preparation_.fitToScreen = on; }
  void SetImageFitToImageBoxSize(bool on) { preparation_.fitToImageBox = on; }

  // ---- row-profile plot (the chain's last step)
  void SetPlotOnOff(bool on) { filters_.plotOn = on; }
  void SetPlotInvertOnOff(bool on) { filters_.plotInvert = on; }
  void SetPlotRedColorOnOff(bool on) { filters_.plotRed = on; }
  void SetPlotGreenColorOnOff(bool on) { filters_.plotGreen = on; }
  void SetPlotBlueColorOnOff(bool on) { filters_.plotBlue = on; }
  void SetPlotRGBOnOff(bool on) { filters_.plotRGB = on; }
  void SetPlotAxisOnOff(bool on) { filters_.plotAxis = on; }
  void SetPlotLabelOnOff(bool on) { filters_.plotLabels = on; }
  void SetPlotSize(int w, int h) {
    filters_.plotWidth = w;
    filters_.plotHeight = h;
  }
  void SetPlotBorderSize(int border) { filters_.plotBorder = border; }
  void SetPlotRowNumber(int row) { filters_.plotRow = row; }
  void SetPlotCurveColor(int red, int green, int blue) {
    filters_.curveRed = red;
    filters_.curveGreen = green;
    filters_.curveBlue = blue;
  }
  void SetPlotNameLabel(const std::string& figureName, const std::string& labelText) {
    filters_.plotFigureName = figureName;
    filters_.plotLabelText = labelText;
  }

  // Close button: stops the worker and hides the window (Show opens it again).
  static void ExitCallback(Fl_Widget* widget, void* userData);

 private:
  void CreateWin(int x, int y, int w, int h, const char* title);
  // Rebuilds the shown picture over the working picture and asks for a redraw.
  void UpdateImage();
  void ClearPicture();
  void ApplyWindowCommands();
  static void _Redraw(void* window);
  struct WorkerState;
  static void CreateNewThreadForImage(std::shared_ptr<WorkerState> state);
  static void WorkerTick(void* data);
  void StopWorker();

  Fl_Double_Window* window_ = nullptr;
  Fl_Box* imageBox_ = nullptr;
  cv::Mat working_;
  Fl_Image* picture_ = nullptr;  // the image box's picture, owned
  bool paused_ = false;
  bool showFps_ = false;
  bool minimizeAllowed_ = true, maximizeAllowed_ = true, closeAllowed_ = true;
  ImageFilterSettings filters_;
  ImagePreparationSettings preparation_;
  // Shared with the worker thread and its posted ticks, so neither outlives what it uses.
  std::shared_ptr<WorkerState> worker_;
  std::thread workerThread_;
};

}  // namespace VelApp
