// The widget library's toolbox of picture operations on cv::Mat: resizing,
// rotation, channel-order and buffer copies, brightness and contrast, smoothing,
// edges and lines, differences, thresholds, Gray-code stripes and the row-profile
// plot. Functions named Get... return a new picture (empty = none); the others
// change the picture they are given. Channel order is the caller's; "red" means
// channel 2 (OpenCV's order) unless a function says otherwise.
// Interpolation codes are OpenCV's: 0 nearest, 1 linear, 2 cubic, 3 area, 4 Lanczos.
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

class Fl_Image;

namespace VelApp {

class ZelImgUtilities {
 public:
  ZelImgUtilities() = delete;

  // ---- resizing
  // Scaled to fit width x height with the aspect kept; empty for an empty picture or
  // a requested side below 1.
  static cv::Mat GetResizedImageWithAspectRatio(const cv::Mat& image, int width, int height, int interpolation);
  static cv::Mat GetResizedImageWithoutAspectRatio(const cv::Mat& image, int width, int height, int interpolation);
  static void ResizeImageWithAspectRatio(cv::Mat& image, int width, int height, int interpolation);
  static void ResizeImageWithOutAspectRatio(cv::Mat& image, int width, int height, int interpolation);
  // The largest size of the picture's aspect inside width x height (scale
  // min(width / imageWidth, height / imageHeight), truncated, at least 1); 200 x 200
  // for a picture without size; outputs untouched when a requested side is below 1.
  static void GetNewSizeUsingAspect(int imageWidth, int imageHeight, int width, int height, int& outWidth,
                                    int& outHeight);
  // Rotates in place about the centre (degrees, counter-clockwise), black outside.
  static void RotateImage(cv::Mat& image, double angle, int interpolation);

  // ---- channel and buffer copies
  // Packed bytes with the first and third channel exchanged (3 or 4 channels; else empty).
  static std::vector<unsigned char> GetRGBImageData(const cv::Mat& image);
  // Exchanges byte 0 and 2 of every pixel of a packed 3- or 4-channel buffer.
  static void ConvertBGRdataToRGBdata(unsigned char* data, int width, int height, int channels);
  static void ConvertBGRdataToRGBdata(char* data, int width, int height, int channels);
  // Copies the FLTK image's pixels into target (re-created at its size, 8 bits),
  // first and third channel exchanged. Needs FLTK: defined in ZelImgUtilitiesGui.cpp.
  static void CopyFltkImageDataToOpenCV(const Fl_Image* image, cv::Mat& target);
  // Copies width x height packed pixels of 1 to 4 channels.
  static void CopyData(const unsigned char* source, unsigned char* destination, int width, int height,
                       int channels);
  // Gray and BGRA pictures become BGR; others are left alone.
  static void ConvertTo3ChannelsBGRImage(cv::Mat& image);
  // 8-bit picture from a float matrix of that many channels: each byte holds the low
  // 8 bits of the truncated scale x value. Empty when the matrix does not match.
  static cv::Mat GetIplImage8UFromCvMat(const cv::Mat* matrix, int channels, float scale);
  // The reverse: a float matrix of byte / divisor (1, 3 or 4 channels; divisor not 0).
  static void CopyIplImage2CvMat(const cv::Mat& image, cv::Mat* matrix, float divisor);
  static cv::Mat GetMatFromIplImage(const cv::Mat& image);
  // An 8-bit copy; throws cv::Exception for another depth.
  static cv::Mat GetIplImageFromMat(const cv::Mat& matrix);
  // Adds brightness, then multiplies by (contrast / 100 + 1), saturating; (0, 0) changes nothing.
  static void SetBrightnessAndContrast(cv::Mat& image, int brightness, int contrast);

  // ---- plots, differences, thresholds
  // Intensity profile of one row (row < 0: the middle) as a new BGR picture;
  // empty for an empty or 2-channel picture or a row past the bottom.
  static cv::Mat GetPlottedImageFromInputImage(const cv::Mat& image, bool red, bool green, bool blue, bool rgb,
                                               bool invert, bool axis, bool labels, int curveRed, int curveGreen,
                                               int curveBlue, const std::string& figureName,
                                               const std::string& label, int plotWidth, int plotHeight,
                                               int border, int row);
  // |a - b| per value; empty unless both have the same size, depth and channels.
  static cv::Mat GetDifferenceImage(const cv::Mat& a, const cv::Mat& b);
  // The first set flag (red, green, blue) picks a channel (2, 1, 0); it becomes 255
  // where at least threshold and 0 elsewhere; the other colour channels become 0.
  static void ThresholdBrightestPixels(cv::Mat& image, bool red, bool green, bool blue, int threshold);

  // ---- smoothing (odd kernel sizes of at least 3; others change nothing)
  static void GaussianSmoothing(cv::Mat& image, int size);
  static void MedianSmoothing(cv::Mat& image, int size);
  static void BlurSmoothing(cv::Mat& image, int size);
  // Also turns a 4-channel picture into 3 channels; not for 2 channels.
  static void BilateralSmoothing(cv::Mat& image, int size);

  // ---- edges and lines
  // 1-channel Canny edges; empty for a 2-channel picture or an aperture other than 3, 5, 7.
  static cv::Mat GetCannyEdgeDetectedImage(const cv::Mat& image, double low, double high, int aperture);
  // Probabilistic Hough segments of a 1-channel picture drawn on black (colour in BGR order).
  static cv::Mat GetHoughLinesImage(const cv::Mat& image, int threshold, double minLength, double maxGap, int red,
                                    int green, int blue, int thickness);
  static void DrawHoughLinesOnImage(cv::Mat& image, double cannyLow, double cannyHigh, int cannyAperture,
                                    int threshold, double minLength, double maxGap, int red, int green, int blue,
                                    int thickness);

  // ---- Gray-code stripes: ceil(log2(dimension)) BGR pictures, the last holding bit 0.
  static std::vector<cv::Mat> GenerateGrayCodePatterns(int width, int height, bool vertical, bool inverse);
  // How many stripe pictures code that many positions (0 for none).
  static int GrayCodePatternCount(int dimension);
};

}  // namespace VelApp
