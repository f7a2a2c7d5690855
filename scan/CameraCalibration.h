// Camera calibration from a numbered series of chessboard photographs: the image names,
// corner finding, the intrinsic calibration, the extrinsics of one photograph and the
// two result files. A run is a sequence of steps between key waits, so a GUI can drive
// it from its event loop: each step gets the key that ended the wait before it.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

// The dialog's values.
struct CalibrationSettings {
  int width = 640;
  int height = 480;
  int squaresAcross = 16;   // all squares, white and black
  int squaresDown = 13;
  float squareSize = 14.0f; // millimetres
  int totalImages = 15;
  int extrinsicsImage = 3;  // 1-based: 3 is the photograph numbered 2
};

// The name list holds at most this many photographs.
constexpr int kMaxCalibrationImages = 500;
// Fewer photographs than this (or than Total Images, when that is smaller) give no calibration.
constexpr int kMinCalibrationViews = 3;
constexpr int kEscapeKey = 27;
constexpr int kNoKey = -1;

// The open dialog's filters in order, and the number format each gives the name list.
struct CalibrationImageFilter {
  const char* description;  // "jpg (*.jpg)"
  const char* pattern;      // "*.jpg"
  const char* numbered;     // "%d.jpg"
};
extern const CalibrationImageFilter kCalibrationImageFilters[9];

extern const char* const kCornersViewerName;      // "Corners of an image"
extern const char* const kExtrinsicsViewerName;   // "Extrinsics and Re-projection"
extern const char* const kUndistortedViewerName;  // "Undistorted image"

// "Put the exact image width and height ..." (missing or wrongly sized photograph).
extern const char* const kCalibrationImageSizeMessage;
extern const char* const kExtrinsicsNotOpenedMessage;

// "Samples/calibration_images/" under the data folder: where the result files go.
std::string CalibrationOutputFolder(const std::string& dataFolder);
extern const char* const kIntrinsicFileName;  // "INTRINSIC_PARAMENTERS.txt"
extern const char* const kExtrinsicFileName;  // "EXTRINSIC_PARAMENTERS.txt"

// Total Images bounded by the name list (1..kMaxCalibrationImages).
int BoundedCalibrationImageCount(int totalImages);
// Name i = the picked path without its last five characters + the filter's format with i,
// for i = 0 .. count - 1 (count bounded as above). filterIndex is 1-based; out of range reads as 1.
std::vector<std::string> MakeCalibrationImageNames(const std::string& pickedPath, int filterIndex, int count);

// False (after an "Error" message) for a board below 3 x 3 inner corners, a square size
// that is not positive, or an image size that is not positive.
bool ValidateCalibrationSettings(const CalibrationSettings& settings);

// (images x cx*cy) rows of (j*s, k*s, 0), rows j = 0..cy-1 outer, corners k = 0..cx-1 inner.
cv::Mat BuildChessboardObjectPoints(int images, int cx, int cy, float s);

// Finds all cx x cy inner corners of a board in an 8-bit grey picture and refines them to
// sub-pixel positions; false when the board is not found whole.
bool FindBoardCorners(const cv::Mat& grey, int cx, int cy, std::vector<cv::Point2f>* corners);

// The result of the intrinsic calibration (all single-precision).
struct IntrinsicCalibration {
  cv::Mat intrinsic;     // 3 x 3
  cv::Mat distortion;    // 1 x 4: k1, k2, p1, p2
  cv::Mat rotations;     // views x 3
  cv::Mat translations;  // views x 3
};
// Calibrates from the corners of the views found; throws cv::Exception when OpenCV fails.
IntrinsicCalibration CalibrateFromBoardViews(const std::vector<std::vector<cv::Point2f>>& views, int cx, int cy,
                                             float s, cv::Size imageSize);

// The two files' texts, every line ended by "\r\n". Vectors are 1 x 3, matrices 3 x 3.
std::string FormatIntrinsicParameters(const cv::Mat& intrinsic, const cv::Mat& distortion, const cv::Mat& rotation,
                                      const cv::Mat& translation);
std::string FormatExtrinsicParameters(const cv::Mat& rotationMatrix, const cv::Mat& rotation, const cv::Mat& translation);
// Write the files into folder (created when missing); false after an "Error" message naming the file.
bool WriteIntrinsicParameters(const std::string& folder, const cv::Mat& intrinsic, const cv::Mat& distortion,
                              const cv::Mat& rotation, const cv::Mat& translation);
bool WriteExtrinsicParameters(const std::string& folder, const cv::Mat& rotationMatrix, const cv::Mat& rotation,
                              const cv::Mat& translation);

// The extrinsics of one photograph and the pictures its viewers show.
struct ExtrinsicsResult {
  cv::Mat rotationMatrix;  // 3 x 3 float
  cv::Mat rotation;        // 1 x 3 float
  cv::Mat translation;     // 1 x 3 float
  cv::Mat cornersPicture;  // the colour photograph with the corners drawn
  cv::Mat undistorted;     // the grey photograph undistorted
};
// Loads the photograph, finds its board, computes and writes its extrinsics. False, after
// its message and with nothing written, when the photograph cannot be loaded (an empty
// name counts so), has another size than width x height, or shows no whole board.
bool ComputeExtrinsicsForImage(const std::string& name, int width, int height, int cx, int cy, float s,
                               const cv::Mat& intrinsic, const cv::Mat& distortion, const std::string& folder,
                               ExtrinsicsResult* result);

// ---- The calibration run --------------------------------------------------------------

// How the run's pictures reach the user.
struct CalibrationViewers {
  void (*show)(const char* name, int x, const cv::Mat& picture) = nullptr;
  void (*close)(const char* name) = nullptr;
};

// What the run waits for before its next step.
struct CalibrationKeyWait {
  bool finished = false;       // the run is over
  int milliseconds = 0;        // > 0: at most this long; 0: until a key, or until `viewer` is closed
  const char* viewer = nullptr;
};

enum class CalibrationPhase { Walking, ShowingExtrinsics, ShowingUndistorted, Closing, Finished };

// The state of one run; nothing of it outlives the run.
struct CalibrationRun {
  CalibrationSettings settings;
  std::vector<std::string> names;
  std::string outputFolder;
  int cx = 0, cy = 0;
  int wanted = 0;                 // photographs that must give their corners
  size_t nextName = 0;
  std::vector<std::vector<cv::Point2f>> views;
  bool cornersShown = false;
  bool calibrated = false;        // the intrinsic file was written
  bool extrinsicsWritten = false;
  CalibrationPhase phase = CalibrationPhase::Finished;
};

// Starts a run over names (validated settings; false after the message otherwise).
bool BeginCalibrationRun(CalibrationRun* run, const CalibrationSettings& settings, std::vector<std::string> names,
                         const std::string& outputFolder);
// Does the run's work up to its next key wait. key is the key that ended the last wait
// (kNoKey for none); Esc during the walk ends it and calibrates with the photographs found.
// Short of memory for a photograph or its work, the run ends after the out-of-memory family's
// report (#10) without writing more.
CalibrationKeyWait AdvanceCalibrationRun(CalibrationRun* run, const CalibrationViewers& viewers, int key);
