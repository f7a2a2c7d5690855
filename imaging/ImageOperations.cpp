/*
 * Lists the 2D operations with their prompts and default answers, checks a typed answer into an
 * ImageOperationParameter, and runs an operation on an OpenCV picture. FindImageOperation looks
 * each code up in the table, and CheckImageOperationAnswer validates the answer per code, showing
 * a refusal message where it turns one down. RunImageOperation then asks RunsInOwnDepth whether
 * the operation can run on the picture's own depth. If it cannot, it converts with
 * ToEightBitImage, runs RunInOwnDepth and converts back with FromEightBitImage.
 * KeepPictureChannels finally restores grey or alpha. EightBitStep keeps the prompts' 8-bit
 * numbers meaningful in 16-bit and float depths.
 */
#include "imaging/ImageOperations.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/video/background_segm.hpp>

#include "app/seam/UserInterface.h"
#include "app/widgets/ZelImgUtilities.h"
#include "imaging/ImageGrid.h"

namespace {

// Shared by Gaussian, Median, Blur and Bilateral.
const char* const kOddSmoothing = "Specify the smoothing factor in odd number? (Range: 3~99)";
// The ranges OpenCV takes: Sobel and Laplacian kernels up to 31, Canny apertures 3, 5 and 7.
const char* const kOddAperture = "Specify the aperture size in odd number? (Range: 1~31)";
// Shared by Canny Edge Detection and Extract Contours.
const char* const kCannyAperture = "Specify the aperture size in odd number? (Range: 3~7)";

}  // namespace

// Codes skip values (24, 25, 31, ...), so lookups go by code through FindImageOperation and never
// by array index. Resize's default is two words, which CheckImageOperationAnswer splits.
const ImageOperationInfo kImageOperations[] = {
    {0, "Gaussian", "ApplyImageGaussian", kOddSmoothing, "9"},
    {1, "Median", "ApplyImageMedian", kOddSmoothing, "9"},
    {2, "Blur", "ApplyImageBlur", kOddSmoothing, "9"},
    {3, "Gradient", "ApplyImageGradient", "Specify the Gradiant Morphological Operation factor? (Range: 5~99)", "9"},
    {4, "Black Hat", "ApplyImageBlackHat", "Specify the Black Hat Morphological Operation factor? (Range: 5~99)", "9"},
    {5, "Top Hat", "ApplyImageTopHat", "Specify the Top Hat Morphological Operation factor? (Range: 5~99)", "9"},
    {6, "Erode", "ApplyImageErode", "Specify the Erode Morphological Operation factor? (Range: 5~99)", "6"},
    {7, "Dilate", "ApplyImageDilate", "Specify the Dilate Morphological Operation factor? (Range: 5~99)", "6"},
    {8, "Basic Erode", "ApplyImageBasicErode", "Specify the Erode Operation iterations? (Range: 1~99)", "4"},
    {9, "Basic Dilate", "ApplyImageBasicDilate", "Specify the Dilate Operation iterations? (Range: 1~99)", "4"},
    {10, "Open", "ApplyImageOpen", "Specify the Open Morphological Operation factor? (Range: 5~99)", "9"},
    {11, "Close", "ApplyImageClose", "Specify the Close Morphological Operation factor? (Range: 5~99)", "9"},
    {12, "Negative Image", "ApplyImageNegative", nullptr, nullptr},
    {13, "Dot Patterns", "ApplyImageDotPatterns", "Specify the dot pattern size? (Range: 6~9999)", "10"},
    {14, "Boundary Extraction", "ApplyImageBoundaryExtraction", "Specify the kernel size? (Range: 2~98)", "3"},
    {15, "Sobel Edge Detection", "ApplyImageSobel", kOddAperture, "3"},
    {16, "Laplacian Edge Detection", "ApplyImageLaplacian", kOddAperture, "3"},
    {17, "Canny Edge Detection", "ApplyImageCanny", kCannyAperture, "3"},
    {18, "Adaptive Threshold", "ApplyImageAdaptiveThreshold", "Specify the block size in odd number? (Range: 3~97)", "3"},
    {19, "Border", "ApplyImageBorder", nullptr, nullptr},
    {20, "Extract Contours", "ApplyImageExtractContours", kCannyAperture, "3"},
    {21, "Bilateral", "ApplyImageBilateral", kOddSmoothing, "11"},
    {22, "Contrast", "ApplyImageContrast", "Specify the contrast factor? (Range: 0~255)", "1.3"},
    {23, "Brightness", "ApplyImageBrightness", "Specify the brightness factor? (Range: 1~255)", "32"},
    {26, "RGB to GRAY", "ApplyImageRGBToGray", nullptr, nullptr},
    {27, "Equalize RGB", "ApplyImageEqualizeRGB", nullptr, nullptr},
    {28, "Equalize GRAY", "ApplyImageEqualizeGray", nullptr, nullptr},
    {29, "Horizontal", "ApplyImageFlipHorizontal", nullptr, nullptr},
    {30, "Vertical", "ApplyImageFlipVertical", nullptr, nullptr},
    {33, "Light Sharpness", "ApplyImageLightSharpness", nullptr, nullptr},
    {34, "Resize", "ApplyImageResize", "Specify the width and height of a new image in pixels?", "512 512"},
    {35, "Split RED", "ApplyImageSplitRed", nullptr, nullptr},
    {36, "Split GREEN", "ApplyImageSplitGreen", nullptr, nullptr},
    {37, "Split BLUE", "ApplyImageSplitBlue", nullptr, nullptr},
    {38, "Light Emboss", "ApplyImageLightEmboss", nullptr, nullptr},
    {39, "Hard Emboss", "ApplyImageHardEmboss", nullptr, nullptr},
    {40, "Hard Sharpness", "ApplyImageHardSharpness", nullptr, nullptr},
    {42, "Gray Emboss", "ApplyImageGrayEmboss", nullptr, nullptr},
    {44, "Auto Contrast", "ApplyImageAutoContrast", nullptr, nullptr},
    {45, "Rotate", "ApplyImageRotate", "Specify the rotation angle? (Range: -180~180)", "34"},
    {46, "Plot RGB", "ApplyImagePlotRGB", "Specify the desired row number?", "1"},
};
const int kImageOperationCount = static_cast<int>(sizeof(kImageOperations) / sizeof(kImageOperations[0]));

// Linear search over the static table; the returned pointer lives as long as the program, and
// unlisted codes such as 24 give null.
const ImageOperationInfo* FindImageOperation(int code) {
  for (const ImageOperationInfo& op : kImageOperations)
    if (op.code == code) return &op;
  return nullptr;
}

namespace {

bool InRange(int n, int low, int high) { return n >= low && n <= high; }
// A negative odd n fails the n % 2 == 1 test (-3 % 2 is -1), so it is refused either way.
bool OddInRange(int n, int low, int high) { return n % 2 == 1 && InRange(n, low, high); }

// Plot RGB's upper end depends on the picture; it is checked when it runs.
bool AcceptsWholeNumber(int code, int n) {
  // Contrast, Resize and Rotate are checked before this is reached; any other code without a case
  // is refused by default. Plot RGB's upper bound depends on the picture, so only the lower bound
  // is checked here.
  switch (code) {
    case 0: case 1: case 2: return OddInRange(n, 3, 99);
    case 3: case 4: case 5: case 6: case 7: case 10: case 11: return InRange(n, 5, 99);
    case 8: case 9: return InRange(n, 1, 99);
    case 13: return InRange(n, 6, 9999);
    case 14: return InRange(n, 2, 98);
    case 15: case 16: return OddInRange(n, 1, 31);
    case 17: case 20: return OddInRange(n, 3, 7);
    case 18: return OddInRange(n, 3, 97);
    case 21: return OddInRange(n, 1, 99);
    case 23: return InRange(n, 1, 255);
    case 46: return n >= 1;
    default: return false;
  }
}

// What a prompt takes, as a refusal tells it.
std::string AcceptedAnswers(int code) {
  // These texts must match the ranges in AcceptsWholeNumber and the checks in
  // CheckImageOperationAnswer; the default is Plot RGB's.
  switch (code) {
    case 0: case 1: case 2: return "an odd number from 3 to 99";
    case 3: case 4: case 5: case 6: case 7: case 10: case 11: return "a whole number from 5 to 99";
    case 8: case 9: return "a whole number from 1 to 99";
    case 13: return "a whole number from 6 to 9999";
    case 14: return "a whole number from 2 to 98";
    case 15: case 16: return "an odd number from 1 to 31";
    case 17: case 20: return "3, 5 or 7";
    case 18: return "an odd number from 3 to 97";
    case 21: return "an odd number from 1 to 99";
    case 22: return "a number above 0 and below 256";
    case 23: return "a whole number from 1 to 255";
    case 34: return "two whole numbers above 1, the width and the height";
    case 45: return "an angle from -180 to 180 degrees";
    default: return "a row number from 1 to the picture's height less 1";
  }
}

// Shows the message and returns Refused, so a check can refuse in a single return expression.
ImageAnswer RefuseAnswer(int code, const char* answer) {
  ShowImageAnswerRefusal(code, answer, AcceptedAnswers(code));
  return ImageAnswer::Refused;
}

}  // namespace

// A null answer is shown as empty quotes, and an unknown code as "the operation".
void ShowImageAnswerRefusal(int code, const char* answer, const std::string& accepted) {
  const ImageOperationInfo* op = FindImageOperation(code);
  ShowMessageBox("\"" + std::string(answer ? answer : "") + "\" cannot be used: " + (op ? op->item : "the operation") +
                     " takes " + accepted + ".",
                 "Error", MessageIcon::Information);
}

// Checks run in this order: an unknown code or a null output refuses with no message, a
// prompt-less operation is accepted without touching parameter, and a null answer means Cancel.
// Failing ValidatePositiveNumber returns Refused without this file's own message.
ImageAnswer CheckImageOperationAnswer(int code, const char* answer, ImageOperationParameter* parameter) {
  const ImageOperationInfo* op = FindImageOperation(code);
  if (!op || !parameter) return ImageAnswer::Refused;
  if (!op->prompt) return ImageAnswer::Accepted;
  if (!answer) return ImageAnswer::Cancelled;
  // Resize reads two words, and any words after the second are ignored: "640 480 x" gives width
  // 640 and height 480. Each side must exceed 1, so "1 512" is refused.
  if (code == 34) {
    std::istringstream words(answer);
    std::string w, h;
    if (!(words >> w >> h)) return RefuseAnswer(code, answer);
    if (!ValidatePositiveNumber(w.c_str()) || !ValidatePositiveNumber(h.c_str())) return ImageAnswer::Refused;
    parameter->width = std::atoi(w.c_str());
    parameter->height = std::atoi(h.c_str());
    return parameter->width > 1 && parameter->height > 1 ? ImageAnswer::Accepted : RefuseAnswer(code, answer);
  }
  // The angle is the one answer that may be negative, as its prompt says: the sign alone is
  // let past the positive-number check.
  const char* unsigned_ = answer;
  // For Rotate, leading blanks and one minus sign are skipped for the check only; atof still reads
  // the whole answer, so " -34" checks "34" and stores -34.
  if (code == 45) {
    while (*unsigned_ == ' ' || *unsigned_ == '\t') ++unsigned_;
    if (*unsigned_ == '-') ++unsigned_;
  }
  if (!ValidatePositiveNumber(unsigned_)) return ImageAnswer::Refused;
  if (code == 22) {
    // The value is stored even when refused. "1.3" is accepted, while "0" and "256" are refused.
    const float f = static_cast<float>(std::atof(answer));
    parameter->f = f;
    return f > 0.0f && f < 256.0f ? ImageAnswer::Accepted : RefuseAnswer(code, answer);
  }
  if (code == 45) {
    parameter->f = std::atof(answer);
    return parameter->f >= -180.0 && parameter->f <= 180.0 ? ImageAnswer::Accepted : RefuseAnswer(code, answer);
  }
  // atoi keeps only the text's leading whole part.
  parameter->n = std::atoi(answer);
  return AcceptsWholeNumber(code, parameter->n) ? ImageAnswer::Accepted : RefuseAnswer(code, answer);
}

cv::Mat ToEightBitImage(const cv::Mat& image) {
  // An 8-bit picture is cloned so the caller's copy never shares data with the result.
  if (image.empty() || image.depth() == CV_8U) return image.clone();
  cv::Mat out;
  switch (image.depth()) {
    // The offset maps signed -128..127 onto 0..255.
    case CV_8S: image.convertTo(out, CV_8U, 1.0, 128.0); break;
    // 65535 / 257 is 255, so the full 16-bit range lands on 0..255.
    case CV_16U: image.convertTo(out, CV_8U, 1.0 / 257.0); break;
    case CV_16S: image.convertTo(out, CV_8U, 1.0 / 257.0, 128.0); break;
    // Float samples are taken as 0..1, and values outside saturate to 0 or 255.
    case CV_32F: case CV_64F: image.convertTo(out, CV_8U, 255.0); break;
    default: image.convertTo(out, CV_8U); break;
  }
  return out;
}

cv::Mat FromEightBitImage(const cv::Mat& eightBit, int depth) {
  // This reverses ToEightBitImage's scaling for each depth: 200 becomes 51400 in 16 bits, 255
  // becomes 1.0 in float, and 0 becomes -128 in signed 8 bits.
  if (eightBit.empty() || depth == CV_8U) return eightBit.clone();
  cv::Mat out;
  switch (depth) {
    case CV_8S: eightBit.convertTo(out, CV_8S, 1.0, -128.0); break;
    case CV_16U: eightBit.convertTo(out, CV_16U, 257.0); break;
    case CV_16S: eightBit.convertTo(out, CV_16S, 257.0, -128.0 * 257.0); break;
    case CV_32F: case CV_64F: eightBit.convertTo(out, depth, 1.0 / 255.0); break;
    default: eightBit.convertTo(out, depth); break;
  }
  return out;
}

// One 8-bit level in the depth's units. Brightness 32 adds 32 x 257 = 8224 to 16 bits and 32 / 255
// ≈ 0.125 to float. The default of 1 covers 8-bit, signed 8-bit and 32-bit integer.
double EightBitStep(int depth) {
  switch (depth) {
    case CV_16U: case CV_16S: return 257.0;
    case CV_32F: case CV_64F: return 1.0 / 255.0;
    default: return 1.0;
  }
}

std::string PictureKindText(const cv::Mat& picture) {
  // Indexed by depth & 7 in OpenCV's depth order (CV_8U = 0 ... CV_16F = 7): CV_16UC1 reads
  // "16-bit grey".
  static const char* const kDepths[] = {"8-bit",          "8-bit signed", "16-bit", "16-bit signed",
                                        "32-bit integer", "float",        "double", "half-float"};
  const int channels = picture.channels();
  const std::string what = channels == 1   ? "grey"
                           : channels == 3 ? "colour"
                           : channels == 4 ? "colour with alpha"
                                           : std::to_string(channels) + "-channel";
  return std::string(kDepths[picture.depth() & 7]) + " " + what;
}

std::string EightBitCopyText(int code, const cv::Mat& picture) {
  const ImageOperationInfo* op = FindImageOperation(code);
  return std::string(op ? op->item : "The operation") + " works on an 8-bit copy of this " +
         PictureKindText(picture) + " picture: the result has 256 levels, kept in the picture's depth.";
}

// Other channel counts pass unchanged. The result is a new Mat that image is rebound to, so other
// Mats sharing the old data are not altered.
void ConvertTo3ChannelImage(cv::Mat& image) {
  if (image.channels() == 1) {
    cv::Mat out;
    cv::cvtColor(image, out, cv::COLOR_GRAY2BGR);
    image = out;
  } else if (image.channels() == 4) {
    cv::Mat out;
    cv::cvtColor(image, out, cv::COLOR_BGRA2BGR);
    image = out;
  }
}

// rowLength counts bytes (columns x channels), so the block must be continuous. With low 50 and
// high 150, a value of 100 maps to 50 x 255 / 100 = 127 by integer division.
void StretchImageContrast(const unsigned char* data, int rowLength, int rows, unsigned char* out) {
  if (!data || !out || rowLength <= 0 || rows <= 0) return;
  const long long count = static_cast<long long>(rowLength) * rows;
  int low = 255, high = 0;
  for (long long i = 0; i < count; ++i) {
    low = std::min<int>(low, data[i]);
    high = std::max<int>(high, data[i]);
  }
  // A single-valued block has no range to divide by, so it is copied as is.
  if (high <= low) {
    std::copy(data, data + count, out);
    return;
  }
  for (long long i = 0; i < count; ++i) out[i] = static_cast<unsigned char>((data[i] - low) * 255 / (high - low));
}

namespace {

// The gray copy of a 3-channel picture, in its depth.
cv::Mat GrayCopy(const cv::Mat& bgr) {
  cv::Mat gray;
  cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
  return gray;
}

// Single-plane results become 3 equal channels, so every case hands KeepPictureChannels the same
// layout.
void BackTo3Channels(cv::Mat& work, const cv::Mat& single) {
  work = single;
  ConvertTo3ChannelImage(work);
}

// The anchor is (1,1), not the centre, and the operation runs once in place.
void Morphology(cv::Mat& work, int op, int shape, int n) {
  const cv::Mat element = cv::getStructuringElement(shape, cv::Size(n, n), cv::Point(1, 1));
  cv::morphologyEx(work, work, op, element, cv::Point(1, 1), 1);
}

void KernelFilter(cv::Mat& work, const cv::Mat& kernel, double delta) {
  cv::Mat out;
  // A ddepth of -1 keeps the picture's depth, and delta is added to every filtered sample.
  cv::filter2D(work, out, -1, kernel, cv::Point(-1, -1), delta, cv::BORDER_REFLECT_101);
  work = out;
}

const cv::Mat& LightEmbossKernel() {
  // Built once and shared by Light Emboss and Gray Emboss; its weights sum to 0, so flat areas
  // give just the delta.
  static const cv::Mat k = (cv::Mat_<float>(3, 3) << -1, -1, 0, -1, 0, 1, 0, 1, 1);
  return k;
}

// Each s x s cell, clipped at the picture's edge, is filled with its mean colour, and an
// antialiased disc is drawn at the cell's centre. With s = 10, the cell at (0,0) gets a disc of
// radius 4 at (5,5). The disc mask, scaled to 0..1, weights every plane, so the colour shows only
// inside the dots.
void DotPatterns(cv::Mat& work, int s) {
  if (work.channels() == 4) ConvertTo3ChannelImage(work);
  const cv::Mat picture = work;
  cv::Mat dots(picture.size(), picture.type(), cv::Scalar::all(0));
  cv::Mat mask(picture.size(), CV_8UC1, cv::Scalar::all(0));
  const cv::Rect whole(0, 0, picture.cols, picture.rows);
  for (int y = 0; y < picture.rows; y += s)
    for (int x = 0; x < picture.cols; x += s) {
      const cv::Rect cell = cv::Rect(x, y, s, s) & whole;
      dots(cell).setTo(cv::mean(picture(cell)));
      cv::circle(mask, cv::Point(x + s / 2, y + s / 2), s / 2 - 1, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
    }
  cv::Mat weights;
  mask.convertTo(weights, CV_32F);
  cv::normalize(weights, weights, 0.0, 1.0, cv::NORM_MINMAX);
  cv::Mat colours;
  dots.convertTo(colours, CV_32F);
  std::vector<cv::Mat> planes;
  cv::split(colours, planes);
  for (cv::Mat& plane : planes) plane = plane.mul(weights);
  cv::merge(planes, colours);
  colours.convertTo(work, picture.depth());
}

// Derivatives are computed in 16 bits and saturated to 8 bits, so negative gradients become 0. The
// x and y results are then added with saturation.
void Sobel(cv::Mat& work, int n) {
  ConvertTo3ChannelImage(work);
  const cv::Mat gray = GrayCopy(work);
  cv::Mat d, x, y;
  cv::Sobel(gray, d, CV_16S, 0, 1, n);
  d.convertTo(y, CV_8U);
  cv::Sobel(gray, d, CV_16S, 1, 0, n);
  d.convertTo(x, CV_8U);
  cv::Mat sum;
  cv::add(x, y, sum);
  BackTo3Channels(work, sum);
}

void Border(cv::Mat& work) {
  ConvertTo3ChannelImage(work);
  // A fresh subtractor sees this single picture, so the mask is whatever it marks as foreground on
  // a first frame.
  cv::Ptr<cv::BackgroundSubtractorMOG2> subtractor = cv::createBackgroundSubtractorMOG2();
  cv::Mat mask, background;
  subtractor->apply(work, mask, -1);
  subtractor->getBackgroundImage(background);
  // One 3x3 erosion and then one dilation remove specks before the outer contours are drawn in red
  // (BGR 0,0,255), 2 pixels wide.
  cv::erode(mask, mask, cv::Mat(), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
  cv::dilate(mask, mask, cv::Mat(), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  cv::drawContours(work, contours, -1, cv::Scalar(0, 0, 255), 2, cv::LINE_8, cv::noArray(), INT_MAX);
}

void ExtractContours(cv::Mat& work, int n) {
  ConvertTo3ChannelImage(work);
  const cv::Mat gray = GrayCopy(work);
  cv::Mat edges;
  cv::Canny(gray, edges, 50, 150, n);
  std::vector<std::vector<cv::Point>> contours;
  // findContours gets a clone so edges stays as Canny wrote it, for the contours to be drawn onto
  // it in white.
  cv::findContours(edges.clone(), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  cv::drawContours(edges, contours, -1, cv::Scalar(255), 1, cv::LINE_8, cv::noArray(), 100);
  BackTo3Channels(work, edges);
}

// The channel order is BGR, so 2 is red. The plane is repeated into 3 channels, which shows as
// grey.
void SplitChannel(cv::Mat& work, int channel) {
  ConvertTo3ChannelImage(work);
  cv::Mat single;
  cv::extractChannel(work, single, channel);
  BackTo3Channels(work, single);
}

// Every sample, alpha too, stretched from the lowest to the highest onto the whole range (0..1
// for float, as the view shows it).
void AutoContrast(cv::Mat& work) {
  // For 8 bits, every byte, alpha included, is stretched as one block; a non-continuous picture is
  // cloned first so its rows are contiguous.
  if (work.depth() == CV_8U) {
    cv::Mat bytes = work.isContinuous() ? work : work.clone();
    cv::Mat out(bytes.size(), bytes.type());
    StretchImageContrast(bytes.data, static_cast<int>(bytes.cols * bytes.elemSize()), bytes.rows, out.data);
    work = out;
    return;
  }
  double low = 0.0, high = 0.0;
  // For other depths, all channels are searched together. A 16-bit picture with low 1000 and high
  // 2000 is scaled by 65.535 and offset by -65535, which maps it onto 0..65535.
  cv::minMaxLoc(work.reshape(1), &low, &high);
  // Also returns when either bound is NaN.
  if (!(high > low)) return;
  const double top = 255.0 * EightBitStep(work.depth());
  work.convertTo(work, -1, top / (high - low), -low * top / (high - low));
}

void Rotate(cv::Mat& work, double degrees) {
  const cv::Point2f centre(static_cast<float>(work.cols) * 0.5f, static_cast<float>(work.rows) * 0.5f);
  const cv::Mat m = cv::getRotationMatrix2D(centre, degrees, 1.0);
  cv::Mat out;
  // Keeps the picture's size, so rotated corners are cut off, and uncovered pixels become 0 in
  // every channel, alpha too.
  cv::warpAffine(work, out, m, work.size(), cv::INTER_CUBIC, cv::BORDER_CONSTANT, cv::Scalar(0, 0, 0, 0));
  work = out;
}

void PlotRgb(cv::Mat& work, int row) {
  // The row must lie inside the picture, or the picture is left unchanged.
  if (row >= work.rows) return;
  cv::Mat plot = VelApp::ZelImgUtilities::GetPlottedImageFromInputImage(
      work, false, false, false, true, false, true, true, 0, 0, 0, "RGB", "None", work.cols,
      work.rows, 30, row);
  if (plot.empty()) return;
  // The plot is flipped so it matches the upside-down working copy.
  cv::flip(plot, work, 0);
}

// Whether the operation runs on the picture in its own depth: every one on 8 bits; on 16 bits and
// float those OpenCV takes them for and whose numbers scale to the picture's range; on the other
// depths only flips and Resize. The rest work on an 8-bit copy.
bool RunsInOwnDepth(int code, int depth, const ImageOperationParameter& p) {
  // A 16-bit Median of 7 returns false and runs on an 8-bit copy. Signed 8 and 16 bits, 32-bit
  // integer and double get only the flips and Resize.
  if (depth == CV_8U) return true;
  if (code == 29 || code == 30 || code == 34) return true;
  if (depth != CV_16U && depth != CV_32F) return false;
  switch (code) {
    case 1: return p.n <= 5;               // the median of deeper samples takes 3 and 5 alone
    case 21: return depth == CV_32F;       // bilateral takes 8 bits and float
    case 15: case 16: case 17: case 18: case 19: case 20: case 27: case 28: case 46: return false;
    default: return true;
  }
}

// One operation on a picture of a depth it runs on.
void RunInOwnDepth(int code, cv::Mat& work, const ImageOperationParameter& p) {
  const int n = p.n;
  const double step = EightBitStep(work.depth());
  switch (code) {
    case 0: cv::GaussianBlur(work, work, cv::Size(n, n), 0, 0); break;
    case 1: cv::medianBlur(work, work, n); break;
    case 2: cv::blur(work, work, cv::Size(n, n)); break;
    case 3: Morphology(work, cv::MORPH_GRADIENT, cv::MORPH_ELLIPSE, n); break;
    case 4: Morphology(work, cv::MORPH_BLACKHAT, cv::MORPH_RECT, n); break;
    case 5: Morphology(work, cv::MORPH_TOPHAT, cv::MORPH_RECT, n); break;
    // Erode and Dilate accept sizes from 5 up, which keeps the fixed anchor (3,3) inside the n x n
    // element.
    case 6:
      cv::erode(work, work, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(n, n), cv::Point(3, 3)),
                cv::Point(3, 3));
      break;
    case 7:
      cv::dilate(work, work, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(n, n), cv::Point(3, 3)),
                 cv::Point(3, 3));
      break;
    case 8: cv::erode(work, work, cv::Mat(), cv::Point(-1, -1), n); break;
    case 9: cv::dilate(work, work, cv::Mat(), cv::Point(-1, -1), n); break;
    case 10: Morphology(work, cv::MORPH_OPEN, cv::MORPH_CROSS, n); break;
    case 11: Morphology(work, cv::MORPH_CLOSE, cv::MORPH_CROSS, n); break;
    case 12:
      // Alpha is dropped first so it is not inverted; KeepPictureChannels puts it back. Float uses
      // 1 - v because it is taken as 0..1, while bitwise_not gives 255 - v on 8 bits and 65535 - v
      // on 16 bits.
      if (work.channels() == 4) ConvertTo3ChannelImage(work);
      if (work.depth() == CV_32F || work.depth() == CV_64F)
        cv::subtract(cv::Scalar::all(1.0), work, work);
      else
        cv::bitwise_not(work, work);
      break;
    case 13: DotPatterns(work, n); break;
    // The picture minus its erosion leaves only a ring along its edges.
    case 14: {
      cv::Mat eroded;
      cv::erode(work, eroded, cv::Mat::ones(n, n, CV_8U), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
                cv::morphologyDefaultBorderValue());
      cv::subtract(work, eroded, work);
      break;
    }
    case 15: Sobel(work, n); break;
    case 16: {
      ConvertTo3ChannelImage(work);
      cv::Mat d, out;
      cv::Laplacian(GrayCopy(work), d, CV_16S, n);
      cv::convertScaleAbs(d, out);
      BackTo3Channels(work, out);
      break;
    }
    case 17: {
      ConvertTo3ChannelImage(work);
      cv::Mat gray = GrayCopy(work);
      cv::Canny(gray, gray, 50, 150, n);
      BackTo3Channels(work, gray);
      break;
    }
    case 18: {
      ConvertTo3ChannelImage(work);
      cv::Mat gray = GrayCopy(work);
      // Inverted Gaussian thresholding with block n and constant 5 makes detail darker than its
      // neighbourhood white.
      cv::adaptiveThreshold(gray, gray, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY_INV, n, 5);
      BackTo3Channels(work, gray);
      break;
    }
    case 19: Border(work); break;
    case 20: ExtractContours(work, n); break;
    case 21: {
      ConvertTo3ChannelImage(work);
      cv::Mat out;
      // Diameter n, colour sigma 2n on the 8-bit scale (times step in float), and space sigma n /
      // 2 in whole numbers: 11 gives 5.
      cv::bilateralFilter(work, out, n, 2.0 * n * step, n / 2, cv::BORDER_REFLECT_101);
      work = out;
      break;
    }
    // Integer depths saturate at their maximum.
    case 22: work.convertTo(work, -1, static_cast<float>(p.f), 0.0); break;
    // The fourth value is 0, so alpha is never brightened.
    case 23: cv::add(work, cv::Scalar(n * step, n * step, n * step, 0), work); break;
    case 26:
      ConvertTo3ChannelImage(work);
      // The grey is repeated into 3 channels; KeepPictureChannels returns a grey picture's result
      // to one channel.
      BackTo3Channels(work, GrayCopy(work));
      break;
    case 27:
      ConvertTo3ChannelImage(work);
      work = EqualizeColorHistogram(work);
      break;
    case 28: {
      ConvertTo3ChannelImage(work);
      cv::Mat gray = GrayCopy(work);
      cv::equalizeHist(gray, gray);
      BackTo3Channels(work, gray);
      break;
    }
    // flipCode 0 reverses the rows, and 1 reverses the columns.
    case 29: cv::flip(work, work, 0); break;
    case 30: cv::flip(work, work, 1); break;
    // The weights sum to 1, so overall brightness is kept while edges sharpen.
    case 33: KernelFilter(work, (cv::Mat_<float>(3, 3) << 0, -1, 0, -1, 5, -1, 0, -1, 0), 0.0); break;
    case 34: {
      cv::Mat out;
      // Nearest-neighbour sampling introduces no new sample values.
      cv::resize(work, out, cv::Size(p.width, p.height), 0, 0, cv::INTER_NEAREST);
      work = out;
      break;
    }
    case 35: SplitChannel(work, 2); break;
    case 36: SplitChannel(work, 1); break;
    case 37: SplitChannel(work, 0); break;
    // A delta of 128 levels sets flat areas at mid-grey: 128, or 32896 in 16 bits.
    case 38: KernelFilter(work, LightEmbossKernel(), 128.0 * step); break;
    case 39:
      // The 25 weights sum to 0, like the light emboss.
      KernelFilter(work,
                   (cv::Mat_<float>(5, 5) << -1, -1, -1, -1, 0, -1, -1, -1, 0, 1, -1, -1, 0, 1, 1, -1, 0, 1, 1, 1,
                    0, 1, 1, 1, 1),
                   128.0 * step);
      break;
    // The weights sum to 1 (8 - 7), so flat areas keep their value.
    case 40: KernelFilter(work, (cv::Mat_<float>(3, 3) << 1, 1, 1, 1, -7, 1, 1, 1, 1), 0.0); break;
    case 42: {
      ConvertTo3ChannelImage(work);
      cv::Mat gray = GrayCopy(work);
      KernelFilter(gray, LightEmbossKernel(), 128.0 * step);
      BackTo3Channels(work, gray);
      break;
    }
    case 44: AutoContrast(work); break;
    case 45: Rotate(work, p.f); break;
    case 46: PlotRgb(work, n); break;
    default: break;
  }
}

// Only called on 3-channel results; a NORM_INF distance of 0 means two planes are identical.
bool SameChannels(const cv::Mat& colour) {
  std::vector<cv::Mat> planes;
  cv::split(colour, planes);
  return cv::norm(planes[0], planes[1], cv::NORM_INF) == 0.0 && cv::norm(planes[1], planes[2], cv::NORM_INF) == 0.0;
}

// The result as the picture was: grey where the picture was grey and the result has no colour,
// with the picture's alpha where it had one and the result is of its size.
void KeepPictureChannels(int channels, const cv::Mat& alpha, cv::Mat& work) {
  // A grey picture's result stays in colour when anything coloured is drawn, as Border's red
  // contours are. Alpha is restored only when the size still matches, so Resize and Plot RGB drop
  // it. The depth matches because the result has been brought back to the picture's depth.
  if (work.channels() != 3) return;
  if (channels == 1 && SameChannels(work)) {
    cv::Mat grey;
    cv::extractChannel(work, grey, 0);
    work = grey;
  } else if (channels == 4 && work.size() == alpha.size() && work.depth() == alpha.depth()) {
    std::vector<cv::Mat> planes;
    cv::split(work, planes);
    planes.push_back(alpha);
    cv::merge(planes, work);
  }
}

}  // namespace

bool RunImageOperation(int code, cv::Mat& work, const ImageOperationParameter& p) {
  if (work.empty()) return false;
  const int depth = work.depth(), channels = work.channels();
  cv::Mat alpha;
  // Alpha is taken before any conversion, since the operations drop or change it.
  if (channels == 4) cv::extractChannel(work, alpha, 3);
  const bool ownDepth = RunsInOwnDepth(code, depth, p);
  if (ownDepth) {
    RunInOwnDepth(code, work, p);
  } else {
    cv::Mat eightBit = ToEightBitImage(work);
    RunInOwnDepth(code, eightBit, p);
    work = FromEightBitImage(eightBit, depth);
  }
  KeepPictureChannels(channels, alpha, work);
  // True means the 8-bit copy was used: a 16-bit Canny, for example, runs on 8 bits, returns to 16
  // bits and reports true.
  return !ownDepth;
}
