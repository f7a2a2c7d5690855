#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "imaging/PictureDamage.h"
#include "imaging/PictureKinds.h"
#include "imaging/UnreadPictures.h"
#include "scan/CameraCalibration.h"
#include "tests/scan/SyntheticChessboard.h"
#include "tests/support/JpegFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> gShown, gClosed;

void RecordShow(const char* name, int x, const cv::Mat&) { gShown.push_back(std::string(name) + "@" + std::to_string(x)); }
void RecordClose(const char* name) { gClosed.push_back(name); }

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class CameraCalibration : public testing::Test {
 protected:
  void SetUp() override {
    gShown.clear();
    gClosed.clear();
    folder_ = TestTempFile("calibration-series");
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    output_ = CalibrationOutputFolder(TestDataFolder());
    fs::remove_all(output_);
    settings_.totalImages = 5;
    settings_.extrinsicsImage = 3;
  }

  // Runs the whole calibration over names; briefKeys answers the walk's 10 ms waits in
  // order (then no key), every wait for a key is answered by a space.
  CalibrationRun Run(const std::vector<std::string>& names, std::deque<int> briefKeys = {}) {
    CalibrationRun run;
    CalibrationViewers viewers;
    viewers.show = RecordShow;
    viewers.close = RecordClose;
    if (!BeginCalibrationRun(&run, settings_, names, output_)) return run;
    int key = kNoKey;
    for (int step = 0; step < 10000; ++step) {
      const CalibrationKeyWait wait = AdvanceCalibrationRun(&run, viewers, key);
      if (wait.finished) break;
      key = kNoKey;
      if (wait.milliseconds > 0 && !briefKeys.empty()) {
        key = briefKeys.front();
        briefKeys.pop_front();
      } else if (wait.milliseconds == 0) {
        key = ' ';
      }
    }
    return run;
  }

  std::vector<std::string> Series(int count) {
    return MakeCalibrationImageNames(WriteCalibrationSeries(folder_, count), 3, settings_.totalImages);
  }

  bool Wrote(const char* file) const { return fs::exists(output_ + file); }

  std::string folder_, output_;
  CalibrationSettings settings_;
};

// The focal lengths in the intrinsic file's first two matrix rows.
void ReadFocalLengths(const std::string& text, double* fx, double* fy) {
  const size_t at = text.find("INTRINSIC MATRIX: \r\n\r\n");
  ASSERT_NE(at, std::string::npos);
  double a, b, c, d, e;
  ASSERT_EQ(std::sscanf(text.c_str() + at + 22, "[ %lf %lf %lf ] \r\n[ %lf %lf", &a, &b, &c, &d, &e), 5);
  *fx = a;
  *fy = e;
}

}  // namespace

TEST(CalibrationImageNames, NumberedFromTheCutPathAndBoundedByTheList) {
  struct Case {
    const char* picked;
    int filter, count;
    std::vector<std::string> first;
    size_t size;
  };
  const Case cases[] = {
      {"/d/img0.jpg", 1, 3, {"/d/img0.jpg", "/d/img1.jpg", "/d/img2.jpg"}, 3},
      {"/d/img0.png", 3, 2, {"/d/img0.png", "/d/img1.png"}, 2},
      {"/d/img0.ras", 9, 1, {"/d/img0.ras"}, 1},
      // Five characters are cut whatever the name ends in.
      {"/d/board.jpeg", 1, 2, {"/d/board0.jpg", "/d/board1.jpg"}, 2},
      {"/d/shot.jpg", 1, 1, {"/d/sho0.jpg"}, 1},
      {"a.b", 1, 1, {"0.jpg"}, 1},
      // Total Images beyond the list's 500 names is bounded by it.
      {"/d/img0.jpg", 1, 1000, {"/d/img0.jpg"}, 500},
      {"/d/img0.jpg", 12, 1, {"/d/img0.jpg"}, 1},  // an unknown filter reads as the first
  };
  for (const Case& c : cases) {
    const std::vector<std::string> names = MakeCalibrationImageNames(c.picked, c.filter, c.count);
    ASSERT_EQ(names.size(), c.size) << c.picked;
    for (size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(names[i], c.first[i]) << c.picked;
  }
  EXPECT_EQ(MakeCalibrationImageNames("/d/img0.jpg", 1, 1000).back(), "/d/img499.jpg");
}

TEST(CalibrationObjectPoints, RowsDownTheBoardOuterAndRepeatedPerImage) {
  const cv::Mat points = BuildChessboardObjectPoints(2, 15, 12, 14.0f);
  ASSERT_EQ(points.rows, 2 * 180);
  ASSERT_EQ(points.cols, 3);
  ASSERT_EQ(points.type(), CV_32F);
  EXPECT_EQ(points.at<float>(1, 0), 0.0f);
  EXPECT_EQ(points.at<float>(1, 1), 14.0f);   // the second corner lies across the board
  EXPECT_EQ(points.at<float>(15, 0), 14.0f);  // the second row lies down it
  EXPECT_EQ(points.at<float>(15, 1), 0.0f);
  EXPECT_EQ(points.at<float>(179, 0), 11 * 14.0f);
  EXPECT_EQ(points.at<float>(179, 1), 14 * 14.0f);
  EXPECT_EQ(cv::norm(points.rowRange(0, 180), points.rowRange(180, 360), cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::countNonZero(points.col(2)), 0);
}

TEST(CalibrationCorners, A16By13BoardGives180CornersAtTheirTruePlaces) {
  const SyntheticCamera camera;
  const SyntheticBoard board;
  for (const BoardShot& shot : CalibrationShots()) {
    cv::Matx33d R;
    cv::Vec3d t;
    BoardPose(board, shot.tiltX, shot.tiltY, shot.z, &R, &t);
    cv::Mat grey;
    cv::cvtColor(RenderChessboard(camera, board, R, t), grey, cv::COLOR_BGR2GRAY);
    std::vector<cv::Point2f> found;
    ASSERT_TRUE(FindBoardCorners(grey, 15, 12, &found)) << shot.tiltX << " " << shot.tiltY;
    ASSERT_EQ(found.size(), 180u);
    // The board is symmetric under a half turn, so the corners may come in either order.
    std::vector<cv::Point2f> truth = ProjectedCorners(camera, board, R, t);
    if (cv::norm(found[0] - truth[0]) > cv::norm(found[0] - truth.back())) std::reverse(truth.begin(), truth.end());
    // The refinement's search window (the corner counts, 15 x 12 pixels) is wider than a
    // square here, so neighbouring edges pull each corner by up to a third of a pixel; a
    // misordered or misplaced corner would be a whole square (over 15 pixels) away.
    double worst = 0.0;
    for (size_t i = 0; i < truth.size(); ++i) worst = std::max(worst, static_cast<double>(cv::norm(found[i] - truth[i])));
    EXPECT_LT(worst, 0.5) << shot.tiltX << " " << shot.tiltY;
  }
  // A blank picture and a board too small for the pattern size find nothing.
  std::vector<cv::Point2f> none;
  EXPECT_FALSE(FindBoardCorners(cv::Mat(480, 640, CV_8UC1, cv::Scalar(128)), 15, 12, &none));
  EXPECT_TRUE(none.empty());
}

TEST(CalibrationFiles, LayoutLineByLineWithCrLf) {
  const cv::Mat K = (cv::Mat_<float>(3, 3) << 801.25f, 0, 319.5f, 0, 799.75f, 240.125f, 0, 0, 1);
  const cv::Mat d = (cv::Mat_<float>(1, 4) << -0.1f, 0.02f, 0.001f, -0.0005f);
  const cv::Mat r = (cv::Mat_<float>(1, 3) << 0.5f, -1.25f, 3.0f);
  const cv::Mat t = (cv::Mat_<float>(1, 3) << -98.5f, 12.0f, 480.0f);
  const std::string dashes(41, '-');
  const std::string expectIntrinsic =
      "\r\n" + dashes + "\r\n\r\n--------INTRINSIC PARAMENTERS------------\r\n\r\n" + dashes +
      "\r\n\r\nINTRINSIC MATRIX: \r\n\r\n"
      "[ 801.2500 0.0000 319.5000 ] \r\n[ 0.0000 799.7500 240.1250 ] \r\n[ 0.0000 0.0000 1.0000 ] \r\n" +
      dashes + "\r\n\r\nDISTORTION VECTOR: \r\n\r\n[ -0.1000 0.0200 0.0010 -0.0005 ] \r\n" + dashes +
      "\r\n\r\nROTATION VECTOR: \r\n\r\n[ 0.5000 -1.2500 3.0000 ] \r\n" + dashes +
      "\r\n\r\nTRANSLATION VECTOR: \r\n\r\n[ -98.5000 12.0000 480.0000 ] \r\n" + dashes + "\r\n";
  EXPECT_EQ(FormatIntrinsicParameters(K, d, r, t), expectIntrinsic);

  const cv::Mat R = cv::Mat::eye(3, 3, CV_32F);
  const std::string expectExtrinsic =
      "\r\n" + dashes + "\r\n\r\n--------EXTRINSIC PARAMENTERS------------\r\n\r\n" + dashes +
      "\r\n\r\nROTATION MATRIX: \r\n\r\n"
      "[ 1.0000 0.0000 0.0000 ] \r\n[ 0.0000 1.0000 0.0000 ] \r\n[ 0.0000 0.0000 1.0000 ] \r\n" +
      dashes + "\r\n\r\nROTATION VECTOR: \r\n\r\n[ 0.5000 -1.2500 3.0000 ] \r\n" + dashes +
      "\r\n\r\nTRANSLATION VECTOR: \r\n\r\n[ -98.5000 12.0000 480.0000 ] \r\n" + dashes + "\r\n";
  EXPECT_EQ(FormatExtrinsicParameters(R, r, t), expectExtrinsic);
  // 28 and 23 lines; a column vector prints as the same row.
  EXPECT_EQ(std::count(expectIntrinsic.begin(), expectIntrinsic.end(), '\n'), 28);
  EXPECT_EQ(std::count(expectExtrinsic.begin(), expectExtrinsic.end(), '\n'), 23);
  EXPECT_EQ(FormatExtrinsicParameters(R, r.t(), t.t()), expectExtrinsic);

  // Written as they stand, the folder made when missing.
  const std::string folder = TestTempFile("made/on/demand/");
  ASSERT_TRUE(WriteIntrinsicParameters(folder, K, d, r, t));
  EXPECT_EQ(ReadFile(folder + kIntrinsicFileName), expectIntrinsic);
  // A folder that cannot be made gives a message naming the file, not silence.
  const std::string blocker = TestTempFile("blocker");
  std::ofstream(blocker) << "x";
  EXPECT_FALSE(WriteExtrinsicParameters(blocker + "/", R, r, t));
  EXPECT_TRUE(Ui().HasMessage("Error", "EXTRINSIC_PARAMENTERS.txt"));
}

TEST_F(CameraCalibration, RecoversTheFocalLengthAndWritesBothFiles) {
  settings_.totalImages = 7;
  const CalibrationRun run = Run(Series(7));
  ASSERT_TRUE(Ui().HasMessage("Done", "Output files of Intrinsics and Extrinsics have been saved at " + output_));
  EXPECT_EQ(run.views.size(), 7u);
  const std::string intrinsic = ReadFile(output_ + kIntrinsicFileName);
  double fx = 0, fy = 0;
  ReadFocalLengths(intrinsic, &fx, &fy);
  // Corners rendered exactly and refined to 0.1 - 0.25 px on average over boards about 300
  // px wide, tilted by up to 25 degrees: the fit lands within about 1 px (0.15 %). 0.5 %
  // (4 px of 800) leaves room for the refinement's bias, while a wrong model (swapped
  // axes, a square size misread, distortion soaking up the scale) is off by several %.
  EXPECT_NEAR(fx, 800.0, 4.0);
  EXPECT_NEAR(fy, 800.0, 4.0);
  EXPECT_EQ(std::count(intrinsic.begin(), intrinsic.end(), '\n'), 28);

  // The extrinsics of photograph 2 (Image for Extrinsics 3): the board's centre 480 mm away.
  const std::string extrinsic = ReadFile(output_ + kExtrinsicFileName);
  EXPECT_EQ(std::count(extrinsic.begin(), extrinsic.end(), '\n'), 23);
  const size_t at = extrinsic.find("TRANSLATION VECTOR: \r\n\r\n");
  ASSERT_NE(at, std::string::npos);
  double tx, ty, tz;
  ASSERT_EQ(std::sscanf(extrinsic.c_str() + at + 24, "[ %lf %lf %lf ]", &tx, &ty, &tz), 3);
  cv::Matx33d R;
  cv::Vec3d t;
  BoardPose(SyntheticBoard(), -25, 0, 500, &R, &t);
  // Either corner order: the origin is one end of the board or the other.
  const cv::Vec3d farEnd = R * cv::Vec3d(11 * 14.0, 14 * 14.0, 0) + t;
  const double nearOrigin = std::min(cv::norm(cv::Vec3d(tx, ty, tz) - t), cv::norm(cv::Vec3d(tx, ty, tz) - farEnd));
  EXPECT_LT(nearOrigin, 5.0);

  // Viewers: the corners of each photograph, the two extrinsics pictures, each closed in order.
  EXPECT_EQ(std::count(gShown.begin(), gShown.end(), "Corners of an image@300"), 7);
  EXPECT_NE(std::find(gShown.begin(), gShown.end(), "Extrinsics and Re-projection@100"), gShown.end());
  EXPECT_NE(std::find(gShown.begin(), gShown.end(), "Undistorted image@200"), gShown.end());
  EXPECT_EQ(gClosed, (std::vector<std::string>{"Extrinsics and Re-projection", "Undistorted image",
                                               "Corners of an image"}));
}

TEST_F(CameraCalibration, EscEndsTheWalkAndCalibratesWithThePhotographsFound) {
  settings_.totalImages = 7;
  // No key after the first three photographs, then Esc.
  const CalibrationRun run = Run(Series(7), {kNoKey, kNoKey, kNoKey, kEscapeKey});
  EXPECT_EQ(run.views.size(), 4u);
  EXPECT_TRUE(run.calibrated);
  EXPECT_TRUE(Wrote(kIntrinsicFileName));
  EXPECT_TRUE(Wrote(kExtrinsicFileName));
}

TEST_F(CameraCalibration, FaultsGiveTheirMessageAndWriteNothing) {
  struct Case {
    const char* what;
    void (*arrange)(const std::string& folder, CalibrationSettings* settings, std::deque<int>* keys);
    const char* caption;
    const char* needle;
  };
  const Case cases[] = {
      {"Esc before three photographs",
       [](const std::string&, CalibrationSettings*, std::deque<int>* keys) { *keys = {kNoKey, kEscapeKey}; }, "Error",
       "Too few chessboard images were found for the calibration: 2 found, at least 3 needed."},
      {"three squares across",
       [](const std::string&, CalibrationSettings* s, std::deque<int>*) { s->squaresAcross = 3; }, "Error",
       "at least 4 squares in each direction"},
      {"no squares across", [](const std::string&, CalibrationSettings* s, std::deque<int>*) { s->squaresAcross = 0; },
       "Error", "3 x 3 inner corners"},
      {"a square size of zero", [](const std::string&, CalibrationSettings* s, std::deque<int>*) { s->squareSize = 0; },
       "Error", "size of one square"},
      {"an unreadable photograph",
       [](const std::string& folder, CalibrationSettings*, std::deque<int>*) {
         std::ofstream(folder + "/img1.png", std::ios::binary | std::ios::trunc) << "not a picture";
       },
       "Error", "The image could not be read: "},
      // Read whole, the rows after the cut grey, and calibrated with (the decoder goes by the content).
      {"a JPEG photograph cut short",
       [](const std::string& folder, CalibrationSettings*, std::deque<int>*) {
         const std::string whole = EncodedJpeg(cv::imread(folder + "/img1.png"));
         std::ofstream(folder + "/img1.png", std::ios::binary | std::ios::trunc) << CutAt(whole, 90);
       },
       "Error", "/img1.png\n\nThis JPEG file is cut short: "},
      // Read as a picture that is not the file's from the damage on, and calibrated with.
      {"a JPEG photograph with a block written twice",
       [](const std::string& folder, CalibrationSettings*, std::deque<int>*) {
         const std::string whole = EncodedJpeg(cv::imread(folder + "/img1.png"));
         const std::string twice = WrittenTwice(whole, whole.size() / 1024 * 512);
         std::ofstream(folder + "/img1.png", std::ios::binary | std::ios::trunc) << twice;
       },
       "Error", "/img1.png\n\nThis JPEG file is damaged: its decoder reports \"Corrupt JPEG data: "},
      {"a photograph of another size",
       [](const std::string& folder, CalibrationSettings*, std::deque<int>*) {
         cv::imwrite(folder + "/img2.png", cv::Mat(240, 320, CV_8UC3, cv::Scalar::all(255)));
       },
       "Error", kCalibrationImageSizeMessage},
      {"the names run out", [](const std::string& folder, CalibrationSettings*, std::deque<int>*) {
         fs::remove(folder + "/img4.png");
       },
       "Error", kCalibrationImageSizeMessage},
      {"a wrong image width", [](const std::string&, CalibrationSettings* s, std::deque<int>*) { s->width = 600; },
       "Error", kCalibrationImageSizeMessage},
  };
  for (const Case& c : cases) {
    SetUp();
    Ui().Clear();
    std::vector<std::string> names = Series(5);
    std::deque<int> keys;
    c.arrange(folder_, &settings_, &keys);
    Run(names, keys);
    EXPECT_TRUE(Ui().HasMessage(c.caption, c.needle)) << c.what;
    EXPECT_FALSE(Ui().HasMessage("Done")) << c.what;
    EXPECT_FALSE(Wrote(kIntrinsicFileName)) << c.what;
    EXPECT_FALSE(Wrote(kExtrinsicFileName)) << c.what;
    settings_ = CalibrationSettings();
    settings_.totalImages = 5;
  }
}

// A photograph that is there but gives no picture (text, a PNG cut short) was named with no reason;
// a file marked as DICOM ended the program.
TEST_F(CameraCalibration, UnreadablePhotographIsNamedWithTheReason) {
  const struct {
    const char* what;
    std::string (*bytes)(const std::string& whole);
    std::string reason;
  } cases[] = {
      {"text", [](const std::string&) { return std::string("not a picture"); }, kCannotReadPictureText},
      {"a PNG cut short", [](const std::string& whole) { return CutAt(whole, 50); }, CutShortPictureText("PNG")},
      // 133 bytes that OpenCV hands its DICOM decoder, which ends the process on them.
      {"a file marked as DICOM", [](const std::string&) { return "P2" + std::string(126, 'a') + "DICM" + "a"; },
       NotAPictureReadText("a DICOM data set")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Ui().Clear();
    std::vector<std::string> names = Series(5);
    const std::string photograph = folder_ + "/img1.png";
    const std::string whole = ReadFile(photograph);
    std::ofstream(photograph, std::ios::binary | std::ios::trunc) << c.bytes(whole);
    Run(names);
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_EQ(Ui().messages[0].caption, "Error");
    EXPECT_EQ(Ui().messages[0].text, "The image could not be read: " + photograph + "\n\n" + c.reason);
    EXPECT_FALSE(Wrote(kIntrinsicFileName));
  }
}

TEST_F(CameraCalibration, ExtrinsicsNeedALoadablePhotographWithItsBoard) {
  struct Case {
    const char* what;
    int extrinsicsImage;
    bool blankPhotograph;
    const char* needle;
  };
  const Case cases[] = {
      {"a photograph without its board", 3, true, "The chessboard was not found whole in the image for extrinsics: "},
      {"a number beyond the list", 9, false, kExtrinsicsNotOpenedMessage},
  };
  for (const Case& c : cases) {
    SetUp();
    Ui().Clear();
    settings_.extrinsicsImage = c.extrinsicsImage;
    // Six names so the walk passes over the blank photograph and still finds five boards.
    std::vector<std::string> names = MakeCalibrationImageNames(WriteCalibrationSeries(folder_, 6), 3, 6);
    if (c.blankPhotograph)
      cv::imwrite(folder_ + "/img2.png", cv::Mat(480, 640, CV_8UC3, cv::Scalar::all(255)));
    const CalibrationRun run = Run(names);
    EXPECT_EQ(run.views.size(), 5u) << c.what;
    EXPECT_TRUE(Ui().HasMessage("Error", c.needle)) << c.what;
    // The intrinsics stand; no extrinsics are written and no success is announced.
    EXPECT_TRUE(Wrote(kIntrinsicFileName)) << c.what;
    EXPECT_FALSE(Wrote(kExtrinsicFileName)) << c.what;
    EXPECT_FALSE(Ui().HasMessage("Done")) << c.what;
    EXPECT_EQ(gClosed, std::vector<std::string>{"Corners of an image"}) << c.what;
  }
}
