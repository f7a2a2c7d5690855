/*
 * Calibrates a camera from numbered chessboard photographs with OpenCV and writes the intrinsic
 * and extrinsic results as text files into an output folder. The name list comes from one picked
 * file and a filter, and every photograph is loaded in colour and must match the dialog's width
 * and height. A run is a state machine in CalibrationRun: BeginCalibrationRun resets and validates
 * it, then each AdvanceCalibrationRun call does one step and returns the key wait before the next.
 * The walk loads one name per call until enough boards are found or Esc arrives; EndWalk then
 * calibrates, writes both files and opens two viewers, which later calls close one key at a time
 * before the corners viewer. Each failure shows its message and moves to the closing step, so the
 * run never stays waiting.
 */
#include "scan/CameraCalibration.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/seam/UserInterface.h"
#include "imaging/PictureFiles.h"
#include "imaging/ShortOfMemory.h"
#include "imaging/UnreadPictures.h"
#include "platform/FileReplacement.h"

// Filter indexes are 1-based in MakeCalibrationImageNames, so filter 1 gives "%d.jpg".
const CalibrationImageFilter kCalibrationImageFilters[9] = {
    {"jpg (*.jpg)", "*.jpg", "%d.jpg"}, {"bmp (*.bmp)", "*.bmp", "%d.bmp"}, {"png (*.png)", "*.png", "%d.png"},
    {"tif (*.tif)", "*.tif", "%d.tif"}, {"pgm (*.pgm)", "*.pgm", "%d.pgm"}, {"ppm (*.ppm)", "*.ppm", "%d.ppm"},
    {"pbm (*.pbm)", "*.pbm", "%d.pbm"}, {"dib (*.dib)", "*.dib", "%d.dib"}, {"ras (*.ras)", "*.ras", "%d.ras"},
};

const char* const kCornersViewerName = "Corners of an image";
const char* const kExtrinsicsViewerName = "Extrinsics and Re-projection";
const char* const kUndistortedViewerName = "Undistorted image";

const char* const kCalibrationImageSizeMessage =
    "Put the exact image width and height into the required fields or some images are missed. Check base number "
    "of the images, it must be in proper order such as img0, img1, img2, img3,....so on).";
const char* const kExtrinsicsNotOpenedMessage = "Image not Opened for Extrinsics! Put a valid image number.";

const char* const kIntrinsicFileName = "INTRINSIC_PARAMENTERS.txt";
const char* const kExtrinsicFileName = "EXTRINSIC_PARAMENTERS.txt";

namespace {

// findChessboardCorners uses adaptive thresholding, normalises the image first and filters out
// false quads.
constexpr int kFindFlags = cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE | cv::CALIB_CB_FILTER_QUADS;
// Left edges handed to the show callback, one per viewer.
constexpr int kCornersViewerX = 300;
constexpr int kExtrinsicsViewerX = 100;
constexpr int kUndistortedViewerX = 200;
// Between walk steps the run waits only this long, so the walk goes on without a key.
constexpr int kBriefKeyWaitMs = 10;
// The separator line of both result files.
const std::string kDashes(41, '-');

void ShowErrorInformation(const std::string& text) { ShowMessageBox(text, "Error", MessageIcon::Information); }

// Loads a colour photograph of the expected size; empty after the message otherwise.
// A file that exists but does not decode is named, so the user knows which one to fix.
cv::Mat LoadCalibrationPhotograph(const std::string& name, int width, int height, const char* missingMessage) {
  // The error_code overload keeps is_regular_file from throwing; a missing file and an unreadable
  // folder both give missingMessage.
  std::error_code error;
  if (name.empty() || !std::filesystem::is_regular_file(name, error)) {
    ShowErrorInformation(missingMessage);
    return cv::Mat();
  }
  // ReadPictureFile gives its reason through refusal; a short-of-memory reason gets the shared
  // memory report instead of a message naming the file.
  std::string refusal;
  cv::Mat picture = ReadPictureFile(name, cv::IMREAD_COLOR, &refusal);
  if (picture.empty()) {
    if (IsShortOfMemoryRefusal(refusal))
      ReportShortOfMemory(kScanImagesMemory);
    else
      ShowMessageBox(UnreadPictureText("The image", name, refusal), "Error", MessageIcon::Error);
    return cv::Mat();
  }
  // For example an 800 x 600 photograph is refused when 640 x 480 was set.
  if (picture.cols != width || picture.rows != height) {
    ShowErrorInformation(kCalibrationImageSizeMessage);
    return cv::Mat();
  }
  return picture;
}

// Each value is printed as %6.4f, separated by one space: {1, 0.5} gives "[ 1.0000 0.5000 ] ",
// with the trailing space.
std::string FormatRow(const float* values, int count) {
  std::string line = "[ ";
  char number[64];
  for (int i = 0; i < count; ++i) {
    std::snprintf(number, sizeof number, "%6.4f", static_cast<double>(values[i]));
    if (i) line += ' ';
    line += number;
  }
  return line + " ] ";
}

// Rows of a float matrix as "[ a b c ] " lines.
std::string FormatRows(const cv::Mat& matrix) {
  cv::Mat values;
  matrix.convertTo(values, CV_32F);
  // Spreading the channels into columns turns a 3 x 1 three-channel vector into one row of three
  // values.
  values = values.reshape(1, matrix.rows);
  std::string text;
  for (int r = 0; r < values.rows; ++r) text += FormatRow(values.ptr<float>(r), values.cols) + "\n";
  return text;
}

// A blank line, the dashes, a blank line, the title, a blank line, the dashes and a blank line.
std::string FileHeader(const char* title) {
  return "\n" + kDashes + "\n\n" + title + "\n\n" + kDashes + "\n\n";
}

std::string Section(const char* heading, const cv::Mat& values) {
  return std::string(heading) + "\n\n" + FormatRows(values) + kDashes + "\n";
}

// A carriage return goes before each line feed; the reserve allows an eighth more characters.
std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// text already has its "\r\n" line ends.
bool WriteResultFile(const std::string& folder, const char* fileName, const std::string& text) {
  // fileName is appended directly, so folder must end in a separator, as CalibrationOutputFolder's
  // result does.
  const std::string path = folder + fileName;
  std::error_code error;
  // A failure to create the folder is not reported here; the write then fails and its message
  // names the path.
  std::filesystem::create_directories(folder, error);
  // WriteReplacing gets a callback that writes the whole text to the path it passes.
  if (!WriteReplacing(path, [&](const char* aside) { return WriteFileBytes(aside, text.data(), text.size()); })) {
    ShowMessageBox(WithWriteFailureReason("Could not write " + path + ": it is not saved."), "Error",
                   MessageIcon::Error);
    return false;
  }
  return true;
}

cv::Mat AsFloatRow(const cv::Mat& vector) {
  cv::Mat row;
  // All elements and channels become one float row: a 3 x 1 rotation vector becomes 1 x 3.
  vector.reshape(1, 1).convertTo(row, CV_32F);
  return row;
}

}  // namespace

std::string CalibrationOutputFolder(const std::string& dataFolder) {
  return dataFolder + "Samples/calibration_images/";
}

// Examples: 0 gives 1, 700 gives 500.
int BoundedCalibrationImageCount(int totalImages) { return std::clamp(totalImages, 1, kMaxCalibrationImages); }

std::vector<std::string> MakeCalibrationImageNames(const std::string& pickedPath, int filterIndex, int count) {
  if (filterIndex < 1 || filterIndex > 9) filterIndex = 1;
  // Exactly five characters are cut whatever the filter: "dir/img0.jpg" gives the base "dir/img",
  // then "img0.jpg", "img1.jpg" and so on; a path shorter than five gives an empty base.
  const std::string base = pickedPath.substr(0, pickedPath.size() - std::min<size_t>(5, pickedPath.size()));
  const int n = BoundedCalibrationImageCount(count);
  std::vector<std::string> names;
  names.reserve(n);
  char number[32];
  for (int i = 0; i < n; ++i) {
    std::snprintf(number, sizeof number, kCalibrationImageFilters[filterIndex - 1].numbered, i);
    names.push_back(base + number);
  }
  return names;
}

bool ValidateCalibrationSettings(const CalibrationSettings& settings) {
  // At least 4 squares gives at least 3 inner corners, the minimum FindBoardCorners accepts.
  if (settings.squaresAcross < 4 || settings.squaresDown < 4) {
    ShowMessageBox("The chessboard needs at least 4 squares in each direction (3 x 3 inner corners).", "Error",
                   MessageIcon::Error);
    return false;
  }
  // The negated test also refuses NaN.
  if (!(settings.squareSize > 0.0f)) {
    ShowMessageBox("The size of one square must be above zero.", "Error", MessageIcon::Error);
    return false;
  }
  if (settings.width < 1 || settings.height < 1) {
    ShowErrorInformation(kCalibrationImageSizeMessage);
    return false;
  }
  return true;
}

cv::Mat BuildChessboardObjectPoints(int images, int cx, int cy, float s) {
  const int n = cx * cy;
  cv::Mat points(images * n, 3, CV_32F);
  for (int i = 0; i < images; ++i)
    for (int j = 0; j < cy; ++j)
      for (int k = 0; k < cx; ++k) {
        // Row index i*n + j*cx + k; with cx = 15, cy = 12 and s = 14, image 1, row 2, corner 3 is
        // row 213 holding (28, 42, 0).
        float* row = points.ptr<float>(i * n + j * cx + k);
        row[0] = static_cast<float>(j) * s;
        row[1] = static_cast<float>(k) * s;
        row[2] = 0.0f;
      }
  return points;
}

bool FindBoardCorners(const cv::Mat& grey, int cx, int cy, std::vector<cv::Point2f>* corners) {
  // Cleared first, so every false return leaves no corners.
  corners->clear();
  if (grey.empty() || cx < 3 || cy < 3) return false;
  // A partial detection counts as not found: exactly cx*cy corners are required.
  if (!cv::findChessboardCorners(grey, cv::Size(cx, cy), *corners, kFindFlags) ||
      static_cast<int>(corners->size()) != cx * cy)
    return false;
  // The search half-window is the corner counts themselves, as the calibration has always used.
  cv::cornerSubPix(grey, *corners, cv::Size(cx, cy), cv::Size(-1, -1),
                   cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.1f));
  return true;
}

IntrinsicCalibration CalibrateFromBoardViews(const std::vector<std::vector<cv::Point2f>>& views, int cx, int cy,
                                             float s, cv::Size imageSize) {
  const int n = cx * cy;
  // Each view must hold cx*cy corners, as FindBoardCorners ensures, so slice i of the shared
  // points matches view i.
  const cv::Mat allObjectPoints = BuildChessboardObjectPoints(static_cast<int>(views.size()), cx, cy, s);
  std::vector<cv::Mat> objectPoints;
  for (size_t i = 0; i < views.size(); ++i)
    objectPoints.push_back(allObjectPoints.rowRange(static_cast<int>(i) * n, static_cast<int>(i + 1) * n).reshape(3));
  cv::Mat intrinsic, distortion;
  std::vector<cv::Mat> rotations, translations;
  // Four distortion terms (k1, k2, p1, p2): k3 stays zero.
  cv::calibrateCamera(objectPoints, views, imageSize, intrinsic, distortion, rotations, translations,
                      cv::CALIB_FIX_K3,
                      cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, DBL_EPSILON));
  // Everything is converted to single precision; rotations and translations get one row per view,
  // in the order of views.
  IntrinsicCalibration result;
  intrinsic.convertTo(result.intrinsic, CV_32F);
  AsFloatRow(distortion).colRange(0, 4).copyTo(result.distortion);
  result.rotations.create(static_cast<int>(views.size()), 3, CV_32F);
  result.translations.create(static_cast<int>(views.size()), 3, CV_32F);
  for (size_t i = 0; i < views.size(); ++i) {
    AsFloatRow(rotations[i]).copyTo(result.rotations.row(static_cast<int>(i)));
    AsFloatRow(translations[i]).copyTo(result.translations.row(static_cast<int>(i)));
  }
  return result;
}

std::string FormatIntrinsicParameters(const cv::Mat& intrinsic, const cv::Mat& distortion, const cv::Mat& rotation,
                                      const cv::Mat& translation) {
  // The sections follow the header, one blank line apart, each vector written as a single row.
  return WithCrLf(FileHeader("--------INTRINSIC PARAMENTERS------------") +
                  Section("INTRINSIC MATRIX: ", intrinsic) + "\n" +
                  Section("DISTORTION VECTOR: ", distortion.reshape(1, 1)) + "\n" +
                  Section("ROTATION VECTOR: ", rotation.reshape(1, 1)) + "\n" +
                  Section("TRANSLATION VECTOR: ", translation.reshape(1, 1)));
}

std::string FormatExtrinsicParameters(const cv::Mat& rotationMatrix, const cv::Mat& rotation,
                                      const cv::Mat& translation) {
  return WithCrLf(FileHeader("--------EXTRINSIC PARAMENTERS------------") +
                  Section("ROTATION MATRIX: ", rotationMatrix) + "\n" +
                  Section("ROTATION VECTOR: ", rotation.reshape(1, 1)) + "\n" +
                  Section("TRANSLATION VECTOR: ", translation.reshape(1, 1)));
}

bool WriteIntrinsicParameters(const std::string& folder, const cv::Mat& intrinsic, const cv::Mat& distortion,
                              const cv::Mat& rotation, const cv::Mat& translation) {
  return WriteResultFile(folder, kIntrinsicFileName,
                         FormatIntrinsicParameters(intrinsic, distortion, rotation, translation));
}

bool WriteExtrinsicParameters(const std::string& folder, const cv::Mat& rotationMatrix, const cv::Mat& rotation,
                              const cv::Mat& translation) {
  return WriteResultFile(folder, kExtrinsicFileName, FormatExtrinsicParameters(rotationMatrix, rotation, translation));
}

bool ComputeExtrinsicsForImage(const std::string& name, int width, int height, int cx, int cy, float s,
                               const cv::Mat& intrinsic, const cv::Mat& distortion, const std::string& folder,
                               ExtrinsicsResult* result) {
  const cv::Mat picture = LoadCalibrationPhotograph(name, width, height, kExtrinsicsNotOpenedMessage);
  if (picture.empty()) return false;
  cv::Mat grey;
  cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
  std::vector<cv::Point2f> corners;
  if (!FindBoardCorners(grey, cx, cy, &corners)) {
    ShowMessageBox("The chessboard was not found whole in the image for extrinsics: " + name +
                       "\nNo extrinsics were computed.",
                   "Error", MessageIcon::Error);
    return false;
  }
  const cv::Mat objectPoints = BuildChessboardObjectPoints(1, cx, cy, s).reshape(3);
  cv::Mat rotation, translation, rotationMatrix;
  // No extrinsic guess: the pose is solved from scratch for this photograph.
  cv::solvePnP(objectPoints, corners, intrinsic, distortion, rotation, translation, false, cv::SOLVEPNP_ITERATIVE);
  cv::Rodrigues(rotation, rotationMatrix);
  result->rotation = AsFloatRow(rotation);
  result->translation = AsFloatRow(translation);
  rotationMatrix.convertTo(result->rotationMatrix, CV_32F);
  // The file is written before the pictures are made, so a failed write returns false with no
  // pictures filled.
  if (!WriteExtrinsicParameters(folder, result->rotationMatrix, result->rotation, result->translation)) return false;
  result->cornersPicture = picture.clone();
  cv::drawChessboardCorners(result->cornersPicture, cv::Size(cx, cy), corners, true);
  // The grey photograph is undistorted, so that viewer shows a grey picture.
  cv::undistort(grey, result->undistorted, intrinsic, distortion);
  return true;
}

// ---- The calibration run --------------------------------------------------------------

namespace {

// milliseconds stays 0, so the wait lasts until a key or until the viewer is closed.
CalibrationKeyWait WaitUntilKey(const char* viewer) {
  CalibrationKeyWait wait;
  wait.viewer = viewer;
  return wait;
}

CalibrationKeyWait BriefWait() {
  CalibrationKeyWait wait;
  wait.milliseconds = kBriefKeyWaitMs;
  return wait;
}

// The last step: wait for a key while the corners are shown, then close them.
CalibrationKeyWait EnterClosing(CalibrationRun* run) {
  // Without a corners viewer there is nothing to close, so the run finishes at once.
  if (run->cornersShown) {
    run->phase = CalibrationPhase::Closing;
    return WaitUntilKey(kCornersViewerName);
  }
  run->phase = CalibrationPhase::Finished;
  CalibrationKeyWait finished;
  finished.finished = true;
  return finished;
}

// A null callback is skipped, so a run works with no viewers at all.
void Show(const CalibrationViewers& viewers, const char* name, int x, const cv::Mat& picture) {
  if (viewers.show) viewers.show(name, x, picture);
}

void Close(const CalibrationViewers& viewers, const char* name) {
  if (viewers.close) viewers.close(name);
}

// One name of the walk: load, find, draw and show. False when the walk must end in failure.
bool WalkOneName(CalibrationRun* run, const CalibrationViewers& viewers) {
  const CalibrationSettings& settings = run->settings;
  // Past the end of the list the name is empty; the loader reports it as missing and the walk
  // ends.
  const std::string name = run->nextName < run->names.size() ? run->names[run->nextName] : std::string();
  // Advanced before loading, so neither a passed-over nor a failed name is tried again.
  ++run->nextName;
  const cv::Mat picture = LoadCalibrationPhotograph(name, settings.width, settings.height, kCalibrationImageSizeMessage);
  if (picture.empty()) return false;
  cv::Mat drawn = picture.clone(), grey;
  cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
  std::vector<cv::Point2f> corners;
  // The photograph is passed over: no view is added and the walk goes on with the next name.
  if (!FindBoardCorners(grey, run->cx, run->cy, &corners)) return true;  // passed over
  cv::drawChessboardCorners(drawn, cv::Size(run->cx, run->cy), corners, true);
  run->views.push_back(std::move(corners));
  Show(viewers, kCornersViewerName, kCornersViewerX, drawn);
  // Tells EnterClosing that the corners viewer is open and must be closed.
  run->cornersShown = true;
  return true;
}

// Calibrates with the views found, writes the intrinsic file and the extrinsics; the
// extrinsics' viewers then wait for keys.
CalibrationKeyWait EndWalk(CalibrationRun* run, const CalibrationViewers& viewers) {
  const CalibrationSettings& settings = run->settings;
  // Examples: wanted 15 needs 3 views, wanted 2 needs 2; Esc after one found of 15 ends with this
  // message.
  const int needed = std::min(kMinCalibrationViews, run->wanted);
  const int found = static_cast<int>(run->views.size());
  if (found < needed) {
    ShowMessageBox("Too few chessboard images were found for the calibration: " + std::to_string(found) +
                       " found, at least " + std::to_string(needed) + " needed.\nNothing was written.",
                   "Error", MessageIcon::Error);
    return EnterClosing(run);
  }
  IntrinsicCalibration calibration;
  try {
    calibration = CalibrateFromBoardViews(run->views, run->cx, run->cy, settings.squareSize,
                                          cv::Size(settings.width, settings.height));
  } catch (const cv::Exception& e) {
    if (IsShortOfMemory(e))
      ReportShortOfMemory(kScanImagesMemory);
    else
      ShowMessageBox(std::string("The camera calibration failed: ") + e.what(), "Error", MessageIcon::Error);
    return EnterClosing(run);
  }
  // Row 0 holds the pose of the first board found, which is the one written into the intrinsic
  // file.
  if (!WriteIntrinsicParameters(run->outputFolder, calibration.intrinsic, calibration.distortion,
                                calibration.rotations.row(0), calibration.translations.row(0)))
    return EnterClosing(run);
  // Set only once the intrinsic file is on disk.
  run->calibrated = true;

  // extrinsicsImage is 1-based into the name list, not into the views: 3 picks names[2]; out of
  // range gives an empty name, refused as not opened.
  const int e = settings.extrinsicsImage - 1;
  const std::string name = e >= 0 && e < static_cast<int>(run->names.size()) ? run->names[e] : std::string();
  ExtrinsicsResult extrinsics;
  bool done = false;
  try {
    done = ComputeExtrinsicsForImage(name, settings.width, settings.height, run->cx, run->cy, settings.squareSize,
                                     calibration.intrinsic, calibration.distortion, run->outputFolder, &extrinsics);
  } catch (const cv::Exception& ex) {
    if (IsShortOfMemory(ex))
      ReportShortOfMemory(kScanImagesMemory);
    else
      ShowMessageBox(std::string("The extrinsics could not be computed: ") + ex.what(), "Error", MessageIcon::Error);
  }
  // The intrinsic file written above stays when the extrinsics fail.
  if (!done) return EnterClosing(run);
  run->extrinsicsWritten = true;
  // Both viewers are shown before the wait; the next two steps close them in this order.
  Show(viewers, kExtrinsicsViewerName, kExtrinsicsViewerX, extrinsics.cornersPicture);
  Show(viewers, kUndistortedViewerName, kUndistortedViewerX, extrinsics.undistorted);
  run->phase = CalibrationPhase::ShowingExtrinsics;
  return WaitUntilKey(kExtrinsicsViewerName);
}

}  // namespace

bool BeginCalibrationRun(CalibrationRun* run, const CalibrationSettings& settings, std::vector<std::string> names,
                         const std::string& outputFolder) {
  *run = CalibrationRun();
  if (!ValidateCalibrationSettings(settings)) return false;
  run->settings = settings;
  run->names = std::move(names);
  run->outputFolder = outputFolder;
  // Inner corners are one fewer than squares: a 16 x 13 board gives 15 x 12.
  run->cx = settings.squaresAcross - 1;
  run->cy = settings.squaresDown - 1;
  run->wanted = BoundedCalibrationImageCount(settings.totalImages);
  run->phase = CalibrationPhase::Walking;
  return true;
}

CalibrationKeyWait AdvanceCalibrationRun(CalibrationRun* run, const CalibrationViewers& viewers, int key) {
  switch (run->phase) {
    case CalibrationPhase::Walking:
      // Short of memory for a photograph or what is made of it, the run ends, said, and writes
      // nothing more: it is called from the event loop, which would leave it waiting for ever.
      try {
        // The count is tested at the start of a call, so the last corners picture stays shown for
        // one brief wait before the walk ends.
        if (key == kEscapeKey || static_cast<int>(run->views.size()) >= run->wanted) return EndWalk(run, viewers);
        if (!WalkOneName(run, viewers)) return EnterClosing(run);
      } catch (const std::exception& e) {
        // cv::Exception derives from std::exception, so OpenCV failures during the walk end here
        // as well.
        ReportStoppedRoad(e, kScanImagesMemory);
        return EnterClosing(run);
      }
      // The key ending this brief wait reaches the next call, where Esc ends the walk.
      return BriefWait();
    case CalibrationPhase::ShowingExtrinsics:
      // Any key moves on; its value is not read after the walk.
      Close(viewers, kExtrinsicsViewerName);
      run->phase = CalibrationPhase::ShowingUndistorted;
      return WaitUntilKey(kUndistortedViewerName);
    case CalibrationPhase::ShowingUndistorted:
      Close(viewers, kUndistortedViewerName);
      ShowMessageBox("Output files of Intrinsics and Extrinsics have been saved at " + run->outputFolder, "Done",
                     MessageIcon::Information);
      return EnterClosing(run);
    // Closing the corners viewer ends the run; later calls keep returning finished.
    case CalibrationPhase::Closing:
      Close(viewers, kCornersViewerName);
      run->phase = CalibrationPhase::Finished;
      break;
    case CalibrationPhase::Finished:
      break;
  }
  CalibrationKeyWait finished;
  finished.finished = true;
  return finished;
}
