// The forty-one operations of the "2D" menu on the working copy of the current picture
// (the file's picture turned upside down), their prompts and the answers they accept.
#pragma once

#include <string>

#include <opencv2/core/mat.hpp>

struct ImageOperationInfo {
  int code;
  const char* item;            // menu label without its padding
  const char* callbackName;
  const char* prompt;          // null: the operation asks nothing
  const char* defaultAnswer;
};

// Every operation in code order; null for a code that names none.
const ImageOperationInfo* FindImageOperation(int code);
extern const ImageOperationInfo kImageOperations[];
extern const int kImageOperationCount;

// The checked answer of a prompt.
struct ImageOperationParameter {
  int n = 0;       // whole-number answers
  double f = 0.0;  // Contrast and Rotate
  int width = 0, height = 0;  // Resize
};

enum class ImageAnswer { Accepted, Refused, Cancelled };

// answer null means Cancel. A refused answer has shown its message: the positive-number
// one where that check failed, otherwise what the prompt takes.
ImageAnswer CheckImageOperationAnswer(int code, const char* answer, ImageOperationParameter* parameter);
// The message of a refused answer: what the operation takes instead.
void ShowImageAnswerRefusal(int code, const char* answer, const std::string& accepted);

// Runs the operation on the working copy (1, 3 or 4 channels, upside down) in the picture's own
// range as the view shows it (the prompts' numbers are on the 8-bit scale: Brightness 32 adds
// 32 x 257 to 16 bits, 32 / 255 to float). An operation that needs 8 bits (edges, thresholds,
// equalizing, Border, Plot RGB; Median above 5 and Bilateral on 16 bits) runs on an 8-bit copy,
// brought back to the picture's depth, and true is returned for the caller to say so. The result
// keeps the picture's depth, grey stays grey unless colour is drawn, and alpha stays unless the
// size changes. OpenCV's refusals (unsupported apertures and types) come out as cv::Exception.
bool RunImageOperation(int code, cv::Mat& work, const ImageOperationParameter& parameter);
// What is said when RunImageOperation worked on an 8-bit copy of picture (the picture before it).
std::string EightBitCopyText(int code, const cv::Mat& picture);

// 1 channel gray-to-BGR, 4 channels BGRA-to-BGR; other counts unchanged.
void ConvertTo3ChannelImage(cv::Mat& image);
// (v - min) x 255 / (max - min) over rows x rowLength samples; a block of one value
// is copied unchanged (there is no range to stretch).
void StretchImageContrast(const unsigned char* data, int rowLength, int rows, unsigned char* out);
// An 8-bit copy for display: 16-bit samples scaled by 1/257, float ones taken as 0..1.
cv::Mat ToEightBitImage(const cv::Mat& image);
// The way back: an 8-bit picture in depth, each value where ToEightBitImage shows it.
cv::Mat FromEightBitImage(const cv::Mat& eightBit, int depth);
// One step of the view's 8-bit scale in a depth's own units: 257 for 16 bits, 1/255 for float.
double EightBitStep(int depth);
// "16-bit grey", "float colour with alpha", ... as messages name a picture.
std::string PictureKindText(const cv::Mat& picture);
