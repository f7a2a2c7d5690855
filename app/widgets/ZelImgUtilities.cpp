/*
 * Implements the picture operations declared for ZelImgUtilities as stateless static functions
 * over cv::Mat. Most first check emptiness, depth and channel count and fall back to an empty
 * result or no change instead of passing unsuitable input to OpenCV. Several build on one another:
 * the aspect-keeping resize takes its target size from GetNewSizeUsingAspect, the profile plot
 * normalises to BGR through ConvertTo3ChannelsBGRImage before handing one row to PlotManager, and
 * both line functions share one probabilistic Hough helper, the drawing one fed by Canny edges.
 * Stripe generation sizes its picture count with GrayCodePatternCount.
 */
#include "app/widgets/ZelImgUtilities.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "app/widgets/ImagePlots.h"

namespace VelApp {

namespace {

// Codes 1 to 4 pass through; 0, negatives and anything above 4 become nearest-neighbour.
int ResizeInterpolation(int code) { return code >= 1 && code <= 4 ? code : cv::INTER_NEAREST; }

// Even sizes and 1 are rejected; 3, 5, 7 and larger odd sizes pass.
bool IsOddKernel(int size) { return size >= 3 && size % 2 == 1; }

// A 1-channel copy of a 1-, 3- or 4-channel picture (OpenCV's order); empty otherwise.
cv::Mat GrayOf(const cv::Mat& image) {
  cv::Mat gray;
  // A 1-channel picture is cloned so later in-place work leaves the source intact; a 2-channel one
  // yields an empty matrix.
  if (image.channels() == 1)
    gray = image.clone();
  else if (image.channels() == 3)
    cv::cvtColor(image, gray, cv::COLOR_BGR2GRAY);
  else if (image.channels() == 4)
    cv::cvtColor(image, gray, cv::COLOR_BGRA2GRAY);
  return gray;
}

}  // namespace

// ---------------------------------------------------------------- resizing

void ZelImgUtilities::GetNewSizeUsingAspect(int imageWidth, int imageHeight, int width, int height, int& outWidth,
                                            int& outHeight) {
  // A picture without size gets 200 x 200, but only for a valid box; otherwise the outputs stay as
  // they were.
  if (imageWidth < 1 || imageHeight < 1) {
    if (width >= 1 && height >= 1) outWidth = outHeight = 200;
    return;
  }
  if (width < 1 || height < 1) return;
  // Scale by the tighter of the two sides, in integers so exact fits stay exact.
  long long w = width, h = height, iw = imageWidth, ih = imageHeight;
  // Compares width / imageWidth with height / imageHeight by cross-multiplying in 64 bits. Worked:
  // 400 x 300 into 200 x 200 gives 60000 <= 80000, so width 200 and height 300 * 200 / 400 = 150.
  if (w * ih <= h * iw) {
    outWidth = width;
    outHeight = static_cast<int>(ih * w / iw);
  } else {
    outHeight = height;
    outWidth = static_cast<int>(iw * h / ih);
  }
  // Extreme aspects can truncate to 0: 1000 x 1 into 10 x 10 gives height 0, raised to 1.
  outWidth = std::max(outWidth, 1);
  outHeight = std::max(outHeight, 1);
}

cv::Mat ZelImgUtilities::GetResizedImageWithAspectRatio(const cv::Mat& image, int width, int height,
                                                        int interpolation) {
  // Checked here as well, so cv::resize never gets an empty picture or a zero size.
  if (image.empty() || width < 1 || height < 1) return cv::Mat();
  int newWidth = 0, newHeight = 0;
  GetNewSizeUsingAspect(image.cols, image.rows, width, height, newWidth, newHeight);
  cv::Mat resized;
  cv::resize(image, resized, cv::Size(newWidth, newHeight), 0, 0, ResizeInterpolation(interpolation));
  return resized;
}

cv::Mat ZelImgUtilities::GetResizedImageWithoutAspectRatio(const cv::Mat& image, int width, int height,
                                                           int interpolation) {
  if (image.empty() || width < 1 || height < 1) return cv::Mat();
  cv::Mat resized;
  cv::resize(image, resized, cv::Size(width, height), 0, 0, ResizeInterpolation(interpolation));
  return resized;
}

void ZelImgUtilities::ResizeImageWithAspectRatio(cv::Mat& image, int width, int height, int interpolation) {
  cv::Mat resized = GetResizedImageWithAspectRatio(image, width, height, interpolation);
  // On an invalid request the picture is left unchanged instead of being emptied.
  if (!resized.empty()) image = resized;
}

void ZelImgUtilities::ResizeImageWithOutAspectRatio(cv::Mat& image, int width, int height, int interpolation) {
  cv::Mat resized = GetResizedImageWithoutAspectRatio(image, width, height, interpolation);
  if (!resized.empty()) image = resized;
}

void ZelImgUtilities::RotateImage(cv::Mat& image, double angle, int interpolation) {
  if (image.empty()) return;
  // Same mapping as ResizeInterpolation.
  int flags = interpolation >= 1 && interpolation <= 4 ? interpolation : cv::INTER_NEAREST;
  // Positive angles turn counter-clockwise at scale 1; the output keeps the input size, so corners
  // leave the view and uncovered areas become black.
  cv::Mat rotation = cv::getRotationMatrix2D(cv::Point2f(image.cols * 0.5f, image.rows * 0.5f), angle, 1.0);
  cv::Mat rotated;
  cv::warpAffine(image, rotated, rotation, image.size(), flags, cv::BORDER_CONSTANT, cv::Scalar::all(0));
  // copyTo reuses the picture's buffer because size and type match, so matrices sharing that
  // buffer see the rotation too.
  rotated.copyTo(image);
}

// ---------------------------------------------------------------- channel and buffer copies

std::vector<unsigned char> ZelImgUtilities::GetRGBImageData(const cv::Mat& image) {
  const int channels = image.channels();
  // Only 8-bit pictures of 3 or 4 channels are converted, so the byte walk below matches the data.
  if (image.empty() || image.depth() != CV_8U || (channels != 3 && channels != 4)) return {};
  std::vector<unsigned char> data(image.total() * channels);
  unsigned char* out = data.data();
  for (int y = 0; y < image.rows; ++y) {
    // Reading row by row handles padded rows and sub-matrices; the output is packed without
    // padding.
    const unsigned char* row = image.ptr<unsigned char>(y);
    for (int x = 0; x < image.cols; ++x, row += channels, out += channels) {
      out[0] = row[2];
      out[1] = row[1];
      out[2] = row[0];
      // A fourth channel keeps its position.
      if (channels == 4) out[3] = row[3];
    }
  }
  return data;
}

void ZelImgUtilities::ConvertBGRdataToRGBdata(unsigned char* data, int width, int height, int channels) {
  if (!data || width <= 0 || height <= 0 || (channels != 3 && channels != 4)) return;
  // The buffer must be packed: width * height pixels of channels bytes each, with no row padding.
  const size_t pixels = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < pixels; ++i, data += channels) std::swap(data[0], data[2]);
}

void ZelImgUtilities::ConvertBGRdataToRGBdata(char* data, int width, int height, int channels) {
  ConvertBGRdataToRGBdata(reinterpret_cast<unsigned char*>(data), width, height, channels);
}

void ZelImgUtilities::CopyData(const unsigned char* source, unsigned char* destination, int width, int height,
                               int channels) {
  if (!source || !destination || width <= 0 || height <= 0) return;
  const size_t pixels = static_cast<size_t>(width) * height;
  if (channels < 1 || channels > 4) {
    for (size_t i = 0; i < pixels; ++i) std::printf("Not supported: chans=%d\n", channels);
    return;
  }
  // Copies width * height * channels bytes; the destination must hold that many.
  std::copy(source, source + pixels * channels, destination);
}

void ZelImgUtilities::ConvertTo3ChannelsBGRImage(cv::Mat& image) {
  if (image.empty()) return;
  cv::Mat converted;
  // Pictures of 3 channels, or of 2 or more than 4, return early unchanged.
  if (image.channels() == 1)
    cv::cvtColor(image, converted, cv::COLOR_GRAY2BGR);
  else if (image.channels() == 4)
    cv::cvtColor(image, converted, cv::COLOR_BGRA2BGR);
  else
    return;
  image = converted;
}

cv::Mat ZelImgUtilities::GetIplImage8UFromCvMat(const cv::Mat* matrix, int channels, float scale) {
  if (!matrix || matrix->empty() || channels <= 0 || channels > 4) return cv::Mat();
  // The matrix must be 32-bit float with exactly the requested channel count.
  if (matrix->depth() != CV_32F || matrix->channels() != channels) return cv::Mat();
  cv::Mat image(matrix->rows, matrix->cols, CV_8UC(channels), cv::Scalar::all(0));
  // A 2-channel request gets an all-zero picture.
  if (channels == 2) return image;  // only 1, 3 and 4 channels are filled
  for (int y = 0; y < matrix->rows; ++y) {
    const float* in = matrix->ptr<float>(y);
    unsigned char* out = image.ptr<unsigned char>(y);
    for (int i = 0; i < matrix->cols * channels; ++i) {
      // Truncated, low 8 bits kept; clamped first so the cast stays defined.
      double v = std::clamp(static_cast<double>(scale) * in[i], static_cast<double>(INT_MIN),
                            static_cast<double>(INT_MAX));
      // Worked: scale 255 and value 1.2 give 306, stored as 306 & 0xFF = 50; -1.5 truncates to -1,
      // stored as 255.
      out[i] = static_cast<unsigned char>(static_cast<int>(v) & 0xFF);
    }
  }
  return image;
}

void ZelImgUtilities::CopyIplImage2CvMat(const cv::Mat& image, cv::Mat* matrix, float divisor) {
  const int channels = image.channels();
  // A zero divisor would make the scale infinite, so it leaves the matrix untouched.
  if (!matrix || image.empty() || image.depth() != CV_8U || divisor == 0.0f) return;
  if (channels != 1 && channels != 3 && channels != 4) return;
  // convertTo re-creates the matrix as float with the same channels; divisor 255 maps byte 255 to
  // 1.0.
  image.convertTo(*matrix, CV_32F, 1.0 / divisor);
}

// Deep copy, so the result shares no data with the source.
cv::Mat ZelImgUtilities::GetMatFromIplImage(const cv::Mat& image) { return image.clone(); }

cv::Mat ZelImgUtilities::GetIplImageFromMat(const cv::Mat& matrix) {
  if (matrix.empty()) return cv::Mat();
  if (matrix.depth() != CV_8U) CV_Error(cv::Error::StsUnsupportedFormat, "an 8-bit picture is needed");
  return matrix.clone();
}

void ZelImgUtilities::SetBrightnessAndContrast(cv::Mat& image, int brightness, int contrast) {
  if (image.empty() || (brightness == 0 && contrast == 0)) return;
  // Brightness is added before contrast scales, and each pass saturates. Worked for 8 bits:
  // brightness 20, contrast 50 and value 200 give 220, then 220 * 1.5 = 330, saturated to 255.
  if (brightness != 0) image.convertTo(image, -1, 1.0, brightness);
  // Contrast -100 gives factor 0 and blanks the picture.
  if (contrast != 0) image.convertTo(image, -1, contrast / 100.0 + 1.0, 0.0);
}

// ---------------------------------------------------------------- plots, differences, thresholds

cv::Mat ZelImgUtilities::GetPlottedImageFromInputImage(const cv::Mat& image, bool red, bool green, bool blue,
                                                       bool rgb, bool invert, bool axis, bool labels, int curveRed,
                                                       int curveGreen, int curveBlue, const std::string& figureName,
                                                       const std::string& label, int plotWidth, int plotHeight,
                                                       int border, int row) {
  // Only 8-bit pictures of 1, 3 or 4 channels are plotted.
  if (image.empty() || image.depth() != CV_8U || image.channels() == 2 || image.channels() > 4) return cv::Mat();
  // Works on a copy so the caller's picture keeps its channels.
  cv::Mat work = image.clone();
  ConvertTo3ChannelsBGRImage(work);
  // Worked: a 480-row picture plots row 240.
  if (row < 0) row = work.rows / 2;
  if (row >= work.rows) return cv::Mat();

  PlotManager plots;
  if (rgb) {
    // Each channel's curve in its own colour, labelled with its letter.
    const unsigned char* bytes = work.ptr<unsigned char>(row);
    struct Curve {
      int channel, red, green, blue;
      const char* letter;
    } curves[] = {{2, 200, 0, 0, "R"}, {1, 0, 200, 0, "G"}, {0, 0, 0, 200, "B"}};
    for (const Curve& c : curves) {
      plots.Plot(figureName, bytes + c.channel, work.cols, 3, c.red, c.green, c.blue);
      if (labels) plots.LastSeries()->name = c.letter;
    }
  } else {
    cv::Mat plane;
    if (red || green || blue)
      cv::extractChannel(work, plane, red ? 2 : green ? 1 : 0);
    else
      cv::cvtColor(work, plane, cv::COLOR_BGR2GRAY);  // no channel chosen: the brightness
    // The plane has one channel, so this passes 1 where the three-curve branch passes 3.
    plots.Plot(figureName, plane.ptr<unsigned char>(row), plane.cols, 1, curveRed, curveGreen, curveBlue);
  }

  // Negative sizes fall back to 300 x 200.
  plots.SetPlotSize(figureName, plotWidth < 0 ? 300 : plotWidth, plotHeight < 0 ? 200 : plotHeight);
  plots.SetBorderSize(figureName, border);
  plots.SetInvertPlotColor(figureName, invert);
  plots.SetAxisOnOff(figureName, axis);
  plots.SetLabelsOnOff(figureName, labels);
  if (!rgb) {
    // A single-channel curve is named after its channel even when labels is off; the caller's
    // label is used only with labels on and no channel chosen.
    if (red)
      plots.LastSeries()->name = "R";
    else if (green)
      plots.LastSeries()->name = "G";
    else if (blue)
      plots.LastSeries()->name = "B";
    else if (labels)
      plots.LastSeries()->name = label;
  }
  // Twice: the legend takes the auto colours the first drawing assigned.
  plots.CalulatePlot();
  plots.CalulatePlot();
  // Cloned so the result stands apart from plots, which is destroyed on return.
  return plots.GetPlottedImage(figureName).clone();
}

cv::Mat ZelImgUtilities::GetDifferenceImage(const cv::Mat& a, const cv::Mat& b) {
  // type() covers depth and channels, so 8-bit and float pictures are never compared.
  if (a.empty() || b.empty() || a.type() != b.type() || a.size() != b.size()) return cv::Mat();
  cv::Mat difference;
  cv::absdiff(a, b, difference);
  return difference;
}

void ZelImgUtilities::ThresholdBrightestPixels(cv::Mat& image, bool red, bool green, bool blue, int threshold) {
  const int channels = image.channels();
  if (image.empty() || image.depth() != CV_8U || (channels != 3 && channels != 4)) return;
  if (!red && !green && !blue) return;
  // Worked: threshold 128, red chosen, pixel (B, G, R) = (10, 200, 150) becomes (0, 0, 255); a
  // fourth channel is left untouched.
  const int picked = red ? 2 : green ? 1 : 0;
  for (int y = 0; y < image.rows; ++y) {
    unsigned char* p = image.ptr<unsigned char>(y);
    for (int x = 0; x < image.cols; ++x, p += channels) {
      unsigned char mark = p[picked] >= threshold ? 255 : 0;
      p[0] = p[1] = p[2] = 0;
      p[picked] = mark;
    }
  }
}

// ---------------------------------------------------------------- smoothing

void ZelImgUtilities::GaussianSmoothing(cv::Mat& image, int size) {
  if (image.empty() || !IsOddKernel(size)) return;
  // Sigma 0 lets OpenCV derive it from the kernel size; borders replicate edge pixels.
  cv::GaussianBlur(image, image, cv::Size(size, size), 0, 0, cv::BORDER_REPLICATE);
}

void ZelImgUtilities::MedianSmoothing(cv::Mat& image, int size) {
  if (image.empty() || !IsOddKernel(size)) return;
  // Reads from a copy of the picture and writes the result back into it.
  cv::medianBlur(image.clone(), image, size);
}

void ZelImgUtilities::BlurSmoothing(cv::Mat& image, int size) {
  if (image.empty() || !IsOddKernel(size)) return;
  cv::blur(image, image, cv::Size(size, size), cv::Point(-1, -1), cv::BORDER_REPLICATE);
}

void ZelImgUtilities::BilateralSmoothing(cv::Mat& image, int size) {
  if (image.empty() || !IsOddKernel(size) || image.channels() == 2) return;
  if (image.channels() == 4) ConvertTo3ChannelsBGRImage(image);
  cv::Mat filtered;
  // Diameter size, colour sigma twice the size, space sigma size / 2 in integers: size 5 gives 10
  // and 2.
  cv::bilateralFilter(image, filtered, size, 2.0 * size, size / 2);
  // bilateralFilter needs separate source and destination, hence the temporary.
  filtered.copyTo(image);
}

// ---------------------------------------------------------------- edges and lines

cv::Mat ZelImgUtilities::GetCannyEdgeDetectedImage(const cv::Mat& image, double low, double high, int aperture) {
  if (image.empty() || image.depth() != CV_8U || image.channels() == 2) return cv::Mat();
  // Other apertures return empty instead of reaching cv::Canny.
  if (aperture != 3 && aperture != 5 && aperture != 7) return cv::Mat();
  cv::Mat gray = GrayOf(image);
  if (gray.empty()) return gray;
  // gray is always a fresh matrix, so edges are found in place without touching the caller's
  // picture.
  cv::Canny(gray, gray, low, high, aperture);
  return gray;
}

namespace {

std::vector<cv::Vec4i> HoughSegments(const cv::Mat& edges, int threshold, double minLength, double maxGap) {
  std::vector<cv::Vec4i> segments;
  // One-pixel distance and one-degree angle steps; a threshold below 1 finds no segments.
  if (threshold >= 1) cv::HoughLinesP(edges, segments, 1, CV_PI / 180, threshold, minLength, maxGap);
  return segments;
}

void DrawSegments(cv::Mat& image, const std::vector<cv::Vec4i>& segments, int red, int green, int blue,
                  int thickness) {
  // Clamped so cv::line always gets a thickness from 1 to 255.
  thickness = std::clamp(thickness, 1, 255);
  // The colour reaches OpenCV as blue, green, red.
  for (const cv::Vec4i& s : segments)
    cv::line(image, cv::Point(s[0], s[1]), cv::Point(s[2], s[3]), cv::Scalar(blue, green, red), thickness,
             cv::LINE_8);
}

}  // namespace

cv::Mat ZelImgUtilities::GetHoughLinesImage(const cv::Mat& image, int threshold, double minLength, double maxGap,
                                            int red, int green, int blue, int thickness) {
  // Expects an edge map or other single-channel 8-bit picture.
  if (image.empty() || image.type() != CV_8UC1) return cv::Mat();
  // Segments are drawn on a black 3-channel canvas of the input's size.
  cv::Mat lines(image.size(), CV_8UC3, cv::Scalar::all(0));
  DrawSegments(lines, HoughSegments(image, threshold, minLength, maxGap), red, green, blue, thickness);
  return lines;
}

void ZelImgUtilities::DrawHoughLinesOnImage(cv::Mat& image, double cannyLow, double cannyHigh, int cannyAperture,
                                            int threshold, double minLength, double maxGap, int red, int green,
                                            int blue, int thickness) {
  // Edges are found on the picture itself and segments drawn back onto it; an empty edge map (2
  // channels, other depth, bad aperture) leaves it untouched.
  cv::Mat edges = GetCannyEdgeDetectedImage(image, cannyLow, cannyHigh, cannyAperture);
  if (edges.empty()) return;
  DrawSegments(image, HoughSegments(edges, threshold, minLength, maxGap), red, green, blue, thickness);
}

// ---------------------------------------------------------------- Gray-code stripes

int ZelImgUtilities::GrayCodePatternCount(int dimension) {
  if (dimension < 1) return 0;
  int count = 0;
  while (count < 31 && (1LL << count) < dimension) ++count;
  // A single position needs no bits but still gets one picture.
  return std::max(count, 1);
}

std::vector<cv::Mat> ZelImgUtilities::GenerateGrayCodePatterns(int width, int height, bool vertical, bool inverse) {
  std::vector<cv::Mat> patterns;
  if (width < 1 || height < 1) return patterns;
  const int positions = vertical ? width : height;
  const int count = GrayCodePatternCount(positions);
  for (int i = 0; i < count; ++i) {
    // So picture 0 holds the most significant bit.
    const int bit = count - 1 - i;  // the last picture holds bit 0
    cv::Mat pattern(height, width, CV_8UC3);
    for (int p = 0; p < positions; ++p) {
      // Binary-reflected Gray code, so neighbouring positions differ in one bit. Worked with 8
      // columns: position 5 gives 7 (111), position 6 gives 5 (101).
      const int gray = p ^ (p >> 1);
      const bool set = ((gray >> bit) & 1) != 0;
      // inverse swaps white and black.
      const cv::Scalar value = cv::Scalar::all(set != inverse ? 255 : 0);
      // Vertical stripes fill whole columns; otherwise whole rows.
      if (vertical)
        pattern.col(p).setTo(value);
      else
        pattern.row(p).setTo(value);
    }
    patterns.push_back(pattern);
  }
  return patterns;
}

}  // namespace VelApp
