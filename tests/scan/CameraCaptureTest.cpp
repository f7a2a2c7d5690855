// The capture loop against small AVI files the tests write: start, stop and join, the
// end of the file, pacing, snapshots, camera video, and the hand-overs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <opencv2/videoio/registry.hpp>

#include "imaging/CurrentImage.h"
#include "imaging/VideoFiles.h"
#include "scan/ScanModule.h"
#include "scan/CameraCapture.h"
#include "scan/CameraVideoHandOver.h"
#include "scan/CameraFrameProcessing.h"
#include "scan/ScanState.h"
#include "tests/scan/CaptureRecorder.h"
#include "tests/scan/ScanStateKept.h"
#include "tests/support/FileContents.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"
#include "tests/support/WriteFailures.h"

namespace {

constexpr int kFrames = 6;

// kFrames frames of 80 x 60: frame k is a flat (40 k, 100, 200 - 20 k) with a white block
// at the bottom right of the ROI (rows 36..47, columns 48..63), so orientation shows.
std::string WriteTestVideo(const std::string& name, double fps) {
  const std::string path = TestTempFile(name);
  cv::VideoWriter writer(path, cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps,
                         cv::Size(80, 60), true);
  EXPECT_TRUE(writer.isOpened());
  for (int k = 0; k < kFrames; ++k) {
    cv::Mat frame(60, 80, CV_8UC3, cv::Scalar(40 * k, 100, 200 - 20 * k));
    frame(cv::Rect(56, 42, 16, 12)).setTo(cv::Scalar::all(255));
    writer.write(frame);
  }
  return path;
}

// kFrames frames of 80 x 60 noise, which JPEG cannot make small: the camera video of its ROI
// is larger than 12,288 bytes.
std::string WriteNoiseVideo(const std::string& path) {
  cv::VideoWriter writer(path, cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25.0,
                         cv::Size(80, 60), true);
  EXPECT_TRUE(writer.isOpened());
  cv::RNG random(7);
  for (int k = 0; k < kFrames; ++k) {
    cv::Mat frame(60, 80, CV_8UC3);
    random.fill(frame, cv::RNG::UNIFORM, 0, 256);
    writer.write(frame);
  }
  return path;
}

// A camera that shows gNoiseFrames pictures of 80 x 60 noise (the same ones at every start),
// then no more. gNoiseShown counts the pictures shown since the start, and is told to whoever
// waits on it.
int gNoiseFrames = 0;
int gNoiseShown = 0;
std::mutex gNoiseShownMutex;
std::condition_variable gNoiseShownChanged;
class NoiseCamera : public cv::VideoCapture {
 public:
  bool isOpened() const override { return true; }
  bool read(cv::OutputArray image) override {
    if (shown_ == gNoiseFrames) return false;
    ++shown_;
    {
      std::lock_guard<std::mutex> lock(gNoiseShownMutex);
      gNoiseShown = shown_;
    }
    gNoiseShownChanged.notify_all();
    cv::Mat frame(60, 80, CV_8UC3);
    random_.fill(frame, cv::RNG::UNIFORM, 0, 256);
    image.assign(frame);
    return true;
  }
  double get(int property) const override {
    return property == cv::CAP_PROP_FRAME_WIDTH ? 80 : property == cv::CAP_PROP_FRAME_HEIGHT ? 60 : 0;
  }
  bool set(int, double) override { return false; }
  void release() override {}

 private:
  int shown_ = 0;
  cv::RNG random_{11};
};

float gFakeSeconds = 0.0f;
float FakeClock() { return gFakeSeconds += 2.0f; }  // FPS text from the second pass on

// Pixels of the top-left corner (where the FPS text goes) that are white.
int WhiteInTopLeft(const cv::Mat& picture, int rows, int cols) {
  cv::Mat white;
  cv::inRange(picture(cv::Rect(0, 0, cols, rows)), cv::Scalar::all(245), cv::Scalar::all(255), white);
  return cv::countNonZero(white);
}

class CameraCapture : public testing::Test {
 protected:
  void SetUp() override {
    CaptureRecorder::Get().Install();
    CaptureState& s = gCaptureState;
    s.roiWidth = 64;
    s.roiHeight = 48;
    s.panel.roiX = 8;
    s.panel.roiY = 6;
    s.panel.recordVideo = false;
    s.panel.recordOn = false;
    s.showFps = true;
    s.colorMode = CameraColorMode::Rgb;
    s.filterOn = false;
    s.flipOn = false;
    s.snapshotCounter = 0;
    s.videoCounter = 0;
    s.lastTexture.release();
    s.dataFolder = TestDataFolder();
    for (const char* folder : {"CapturedImages", "CapturedVideos"})
      if (std::filesystem::create_directories(s.dataFolder + folder)) made_.push_back(s.dataFolder + folder);
    gFpsClock = FakeClock;
    gScanImageWidth = gScanImageHeight = 40000;
  }
  void TearDown() override {
    StopCapture();
    WaitForCameraVideos();
    gCaptureMessagePoster = nullptr;
    // Snapshots and videos go with the test that took them: the next one's are numbered on.
    std::error_code ignored;
    for (const std::string& folder : made_) std::filesystem::remove_all(folder, ignored);
  }
  std::vector<std::string> made_;
  ScanStateKept scan_;

  // Opens the file as the camera and runs it to its end.
  void PlayToTheEnd(const std::string& path, bool display3D = false, std::function<void()> beforeThread = {}) {
    CaptureOpenRequest request;
    request.videoFile = true;
    request.videoPath = path;
    request.display3D = display3D;
    ASSERT_TRUE(CaptureMayStart("Information"));
    ASSERT_EQ(OpenCapture(request), CaptureOpenResult::Opened);
    if (beforeThread) beforeThread();
    StartCaptureThread();
    ASSERT_TRUE(CaptureRecorder::Get().WaitForText(kNoFrameText));
  }
  // Starts the camera, a NoiseCamera of frames pictures, and runs it until it shows no more.
  void FilmTheCamera(int frames) {
    gNoiseFrames = frames;
    gNoiseShown = 0;
    gCameraOpener = [](int) -> std::unique_ptr<cv::VideoCapture> { return std::make_unique<NoiseCamera>(); };
    const CaptureOpenResult opened = OpenCapture(CaptureOpenRequest());
    gCameraOpener = OpenCameraDevice;
    ASSERT_EQ(opened, CaptureOpenResult::Opened);
    StartCaptureThread();
    ASSERT_TRUE(CaptureRecorder::Get().WaitForText(kNoFrameText, std::chrono::minutes(2)));
  }
  // Turns video recording on, into the data folder's CapturedVideos emptied; gives that folder.
  std::string RecordIntoAnEmptyVideoFolder() {
    const std::string videos = gCaptureState.dataFolder + "CapturedVideos";
    std::filesystem::remove_all(videos);
    std::filesystem::create_directories(videos);
    gCaptureState.panel.recordVideo = true;
    gCaptureState.panel.recordOn = true;
    return videos;
  }
  // One recording of several in a test: frames filmed into the emptied video folder, the camera
  // stopped and its full videos finished, with the videos numbered and the messages taken afresh
  // (onPost sees what is posted); gives the folder.
  std::string RecordAfresh(int frames, std::function<void(const CaptureMessage&)> onPost = {}) {
    gCaptureState.videoCounter = 0;
    Posted().Install();
    Posted().onPost = std::move(onPost);
    Ui().Clear();
    const std::string videos = RecordIntoAnEmptyVideoFolder();
    FilmTheCamera(frames);
    StopCapture();
    WaitForCameraVideos();
    return videos;
  }
  // Films past one full video, whose finish is held by hold until it is let go, and stops the
  // camera meanwhile; gives the video folder.
  std::string StopWhileTheFirstFullVideoIsHeld(std::function<void(CameraVideoEnd, const std::string&)> hold);
  CaptureRecorder& Posted() { return CaptureRecorder::Get(); }
  // The texts said with this caption: posted by the capture or a finisher, or shown by the
  // program's end.
  std::vector<std::string> SaidWith(const std::string& caption) {
    std::vector<std::string> said = Posted().Texts(caption);
    for (const RecordedMessage& m : Ui().messages)
      if (m.caption == caption) said.push_back(m.text);
    return said;
  }
  // Asks for a snapshot as the preview of frame n (from 1) is posted; counted afresh for each test.
  void SnapshotAtPreview(int n) {
    Posted().onPost = [n, previews = 0](const CaptureMessage& m) mutable {
      if (m.kind == CaptureMessageKind::PreviewFrame && ++previews == n) gCaptureState.snapshotRequested = true;
    };
  }
};

}  // namespace

TEST_F(CameraCapture, AFileIsPlayedToItsEndAndStaysOpenUntilStopped) {
  const std::string path = WriteTestVideo("paced.avi", 25.0);
  const auto start = std::chrono::steady_clock::now();
  PlayToTheEnd(path);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // A file is paced by its frame rate; one reporting less than 1 plays at 25.
  EXPECT_EQ(gCaptureState.fileFps, 25.0);
  EXPECT_EQ(PlayedFileFps(0.0), 25.0);
  EXPECT_EQ(PlayedFileFps(0.5), 25.0);
  EXPECT_EQ(PlayedFileFps(10.0), 10.0);
  EXPECT_EQ(CapturePassPause(true, 0.0), 40);
  EXPECT_EQ(CapturePassPause(true, 10.0), 100);
  EXPECT_EQ(CapturePassPause(false, 30.0), 20);
  EXPECT_GE(elapsed, std::chrono::milliseconds(kFrames * 40 - 20));
  EXPECT_EQ(Posted().Count(CaptureMessageKind::Message, kNoFrameText), 1);

  // Every frame reached the preview, shrunk to fit 200 and in RGB order.
  const std::vector<cv::Mat> previews = Posted().Images(CaptureMessageKind::PreviewFrame);
  ASSERT_EQ(previews.size(), static_cast<size_t>(kFrames));
  EXPECT_EQ(previews[0].size(), cv::Size(200, 150));
  const cv::Vec3b centre = previews[0].at<cv::Vec3b>(100, 120);
  EXPECT_NEAR(centre[0], 200, 8);  // red first
  EXPECT_NEAR(centre[2], 0, 8);

  // Ended but open: a start does nothing until the stop.
  EXPECT_FALSE(gCaptureState.captureRunning);
  EXPECT_TRUE(IsCaptureOpen());
  EXPECT_FALSE(CaptureMayStart("Information"));
  EXPECT_TRUE(StopCapture());
  EXPECT_FALSE(IsCaptureOpen());
  EXPECT_TRUE(gCaptureState.colorFrame.empty());
  EXPECT_FALSE(StopCapture());
  EXPECT_TRUE(CaptureMayStart("Information"));
}

TEST_F(CameraCapture, StopEndsTheRunningThreadAtOnce) {
  const std::string path = WriteTestVideo("slow.avi", 2.0);  // half a second per frame
  CaptureOpenRequest request;
  request.videoFile = true;
  request.videoPath = path;
  ASSERT_EQ(OpenCapture(request), CaptureOpenResult::Opened);
  StartCaptureThread();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(StopCapture());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_FALSE(gCaptureState.thread.joinable());
  EXPECT_FALSE(IsCaptureOpen());
  EXPECT_EQ(Posted().Count(CaptureMessageKind::Message, kNoFrameText), 0);
}

TEST_F(CameraCapture, RefusedStarts) {
  const std::string path = WriteTestVideo("small.avi", 25.0);
  CaptureOpenRequest request;
  request.videoFile = true;
  request.videoPath = path;
  // The ROI leaves the 80-pixel-wide frame.
  gCaptureState.panel.roiX = 20;
  EXPECT_EQ(OpenCapture(request), CaptureOpenResult::RoiOutside);
  EXPECT_TRUE(Ui().HasMessage("Warning", "Input ROI is bigger than the original resolution"));
  EXPECT_FALSE(IsCaptureOpen());
  gCaptureState.panel.roiX = 0;
  // No camera at that index: the camera's own advice stays.
  request.videoFile = false;
  gCaptureState.panel.camArgument = 97;
  EXPECT_EQ(OpenCapture(request), CaptureOpenResult::CannotOpen);
  EXPECT_TRUE(Ui().HasMessage("Warning", "Could not initialize! Wait for a moment"));
  gCaptureState.panel.camArgument = 0;
  request.videoFile = true;
  EXPECT_FALSE(gCaptureState.videoFileMode);
  Ui().Clear();
  // Files that are no video: the message names the file and the program stays usable (the
  // next file plays); restarting the program would not help.
  {
    std::ofstream(TestTempFile("text.avi")) << "not a video\n";
    std::ofstream(TestTempFile("empty.avi"));
    std::ifstream whole(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
    std::ofstream(TestTempFile("cut.avi"), std::ios::binary) << bytes.substr(0, 200);
  }
  for (const char* name : {"missing.avi", "text.avi", "empty.avi", "cut.avi"}) {
    Ui().Clear();
    request.videoPath = TestTempFile(name);
    EXPECT_EQ(OpenCapture(request), CaptureOpenResult::CannotOpen) << name;
    EXPECT_TRUE(Ui().HasMessage("Warning", std::string("The file could not be read as a video:\n") + request.videoPath))
        << name;
    EXPECT_FALSE(Ui().HasMessage("Warning", "close the software")) << name;
    EXPECT_FALSE(gCaptureState.videoFileMode) << name;
    EXPECT_FALSE(IsCaptureOpen()) << name;
  }
  request.videoPath = path;
  EXPECT_EQ(OpenCapture(request), CaptureOpenResult::Opened);
  EXPECT_TRUE(gCaptureState.videoFileMode);
  StopCapture();
  // No ROI.
  gCaptureState.roiWidth = 0;
  EXPECT_FALSE(CaptureMayStart("Error"));
  EXPECT_TRUE(Ui().HasMessage("Error", "Please select the ROI."));
  // A video that cannot be written (no video folder): that is the reason, not the codec.
  gCaptureState.roiWidth = 64;
  gCaptureState.panel.recordVideo = true;
  gCaptureState.dataFolder = TestTempFile("nowhere") + "/";
  request.videoPath = path;
  EXPECT_EQ(OpenCapture(request), CaptureOpenResult::WriterFailed);
  EXPECT_TRUE(Ui().HasMessage("Error", "cannot be saved.\n\nThe folder " + TestTempFile("nowhere") +
                                           "/CapturedVideos does not exist."));
  EXPECT_FALSE(Ui().HasMessage("Error", "No DIVX codec found"));
  EXPECT_FALSE(IsCaptureOpen());
  EXPECT_EQ(gCaptureState.videoCounter, 0);
}

TEST_F(CameraCapture, SnapshotOnceWithoutTheFpsTextAndNumberedVideos) {
  const std::string path = WriteTestVideo("record.avi", 25.0);
  gCaptureState.panel.recordVideo = true;
  gCaptureState.panel.recordOn = true;
  gCaptureState.panel.lines = true;
  // Asked for once the preview carries the FPS text (from the second frame on).
  SnapshotAtPreview(3);
  PlayToTheEnd(path);
  StopCapture();
  WaitForCameraVideos();  // the video is finished beside the stop
  gCaptureState.panel.lines = false;
  const std::vector<cv::Mat> previews = Posted().Images(CaptureMessageKind::PreviewFrame);
  ASSERT_EQ(previews.size(), static_cast<size_t>(kFrames));
  EXPECT_GT(WhiteInTopLeft(previews[3], 40, 180), 0);  // the FPS text
  // One snapshot, with the guide cross and without the text the preview of that frame has.
  EXPECT_EQ(Posted().Count(CaptureMessageKind::Message, kImageSavedText), 1);
  EXPECT_EQ(gCaptureState.snapshotCounter, 1);
  EXPECT_FALSE(gCaptureState.snapshotRequested);
  const cv::Mat snapshot = cv::imread(SnapshotFileName(gCaptureState.dataFolder, 0));
  ASSERT_EQ(snapshot.size(), cv::Size(64, 48));
  EXPECT_EQ(snapshot.at<cv::Vec3b>(24, 5), cv::Vec3b(0, 0, 0));  // the cross
  EXPECT_EQ(WhiteInTopLeft(snapshot, 13, 60), 0);
  EXPECT_GT(snapshot.at<cv::Vec3b>(40, 56)[1], 240);  // the white block, upright
  EXPECT_FALSE(std::filesystem::exists(SnapshotFileName(gCaptureState.dataFolder, 1)));

  // The video holds every frame; the next start writes the next number.
  cv::VideoCapture video(CameraVideoFileName(gCaptureState.dataFolder, 0));
  ASSERT_TRUE(video.isOpened());
  int frames = 0;
  cv::Mat frame;
  while (video.read(frame)) {
    ++frames;
    EXPECT_EQ(frame.size(), cv::Size(64, 48));
    EXPECT_EQ(WhiteInTopLeft(frame, 13, 60), 0) << "frame " << frames;
  }
  EXPECT_EQ(frames, kFrames);
  Posted().Install();  // the end of this run, not the last one's
  PlayToTheEnd(path);
  StopCapture();
  WaitForCameraVideos();
  EXPECT_TRUE(std::filesystem::exists(CameraVideoFileName(gCaptureState.dataFolder, 1)));
  EXPECT_EQ(gCaptureState.videoCounter, 2);
}

// A camera video that cannot be written whole (a file size limit, a disk full before or
// while recording) leaves no file under its name and nothing beside it, and its finish after the
// stop says that it was not saved and why.
TEST_F(CameraCapture, AVideoCutOnTheWayLeavesNothingAndSaysWhy) {
  const std::string source = WriteNoiseVideo(TestTempFile("noise.avi"));
  gCaptureState.panel.recordVideo = true;
  gCaptureState.panel.recordOn = true;
  constexpr size_t kRoom = 12288;
  const std::string kNoSpace = "There is no space left on the disk.";
  // Records the whole source into folder's CapturedVideos and finishes the video; what is there
  // afterwards.
  auto record = [&](const std::string& folder, const std::function<void()>& beforeThread) {
    std::filesystem::create_directories(folder + "CapturedVideos");
    gCaptureState.dataFolder = folder;
    gCaptureState.videoCounter = 0;
    Ui().Clear();
    CaptureRecorder::Get().Install();
    PlayToTheEnd(source, false, beforeThread);
    StopCapture();
    WaitForCameraVideos();
  };
  auto expectNothingAndWhy = [&](const std::string& folder, const std::string& reason) {
    EXPECT_TRUE(std::filesystem::is_empty(folder + "CapturedVideos"));
    EXPECT_THAT(SaidWith("Error"), testing::Contains(testing::HasSubstr(
                                       "The video " + CameraVideoFileName(folder, 0) + " was not saved.\n\n" + reason)));
    EXPECT_EQ(gCaptureState.videoCounter, 0);  // the next video takes the number
  };
  {
    SCOPED_TRACE("at the file size limit");
    const std::string folder = TestTempFile("limited-videos/");
    {
      FileSizeLimit limit(kRoom);
      record(folder, {});
    }
    expectNothingAndWhy(folder, "The file would be larger than the file size limit this program runs under.");
  }
  // With room, the same recording is saved whole (as the first video of a folder of none).
  std::filesystem::remove_all(TestTempFile("roomy-videos/"));
  record(TestTempFile("roomy-videos/"), {});
  EXPECT_EQ(SaidWith("Error"), std::vector<std::string>{kNoFrameText});
  EXPECT_TRUE(SaidWith("Information").empty());
  EXPECT_GT(std::filesystem::file_size(CameraVideoFileName(TestTempFile("roomy-videos/"), 0)), kRoom);
  EXPECT_EQ(gCaptureState.videoCounter, 1);
  for (const size_t leftFree : {size_t{0}, kRoom}) {
    SCOPED_TRACE(leftFree ? "a disk that fills while recording" : "a disk full before recording");
    const std::string mountPoint = TestTempFile("camera-disk-" + std::to_string(leftFree));
    SmallDisk disk(mountPoint, 1 << 20);
    if (!disk.Mounted()) GTEST_SKIP() << "no full disk: " << disk.Problem();
    std::filesystem::create_directories(mountPoint + "/CapturedVideos");
    disk.Fill(leftFree);
    record(mountPoint + "/", {});
    expectNothingAndWhy(mountPoint + "/", kNoSpace);
  }
}

// The video size limit and the finishing hook, put back after a test once its videos are
// finished: the hook may use the test's own state, made before this.
struct FullVideoKept {
  uintmax_t limit = gCameraVideoLimit;
  std::function<void(CameraVideoEnd, const std::string&)> finishing = gCameraVideoFinishing;
  ~FullVideoKept() {
    StopCapture();
    WaitForCameraVideos();
    gCameraVideoLimit = limit;
    gCameraVideoFinishing = finishing;
  }
};

// How the message of a full video saved at the tests' limit of 40 KB begins.
std::string FullVideoSavedText(const std::string& video) {
  return "The video " + video + " is saved: it reached 40 KB, the largest size of one camera video.";
}

// A recording that reaches the largest size of one camera video (its writer's AVI cannot pass
// 4 GiB) goes on in the next numbered video: each one whole and ended near the size, every
// frame in one of them, the user told once.
TEST_F(CameraCapture, ARecordingPastTheLargestVideoGoesOnInTheNextNumberedVideos) {
  FullVideoKept kept;
  gCameraVideoLimit = 40 * 1024;
  constexpr int kFilmed = 60;  // over 200 KB of noise
  const std::string videos = RecordIntoAnEmptyVideoFolder();
  FilmTheCamera(kFilmed);
  StopCapture();
  WaitForCameraVideos();

  const std::vector<std::string> entries = FolderEntries(videos);
  ASSERT_GE(entries.size(), 3u);
  long frames = 0;
  for (size_t n = 0; n < entries.size(); ++n) {
    const std::string path = CameraVideoFileName(gCaptureState.dataFolder, static_cast<int>(n));
    SCOPED_TRACE(path);
    ASSERT_TRUE(std::filesystem::exists(path));
    const long held = AviFrameCount(path);
    EXPECT_GT(held, 0);
    frames += held;
    // The writer holds back 32 KiB; a frame is under 15 KB.
    EXPECT_LT(std::filesystem::file_size(path), gCameraVideoLimit + 48 * 1024);
    if (n + 1 < entries.size()) {
      EXPECT_GE(std::filesystem::file_size(path), gCameraVideoLimit);
    }
  }
  EXPECT_EQ(frames, kFilmed);
  EXPECT_EQ(gCaptureState.videoCounter, static_cast<int>(entries.size()));
  EXPECT_EQ(SaidWith("Error"), std::vector<std::string>{kNoFrameText});
  const std::vector<std::string> told = SaidWith("Information");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], FullVideoSavedText(CameraVideoFileName(gCaptureState.dataFolder, 0)) + "\nThe recording goes on in " +
                         CameraVideoFileName(gCaptureState.dataFolder, 1) + " and the next numbered videos.");
}

// The finish of a full video (closing it, reading it back whole, its rename) is slow at the
// size a camera video ends: meanwhile the capture goes on in the next video, so no frame the
// camera shows is lost. The first finish is held here until the camera has shown more frames.
// A second rollover cannot come in those few frames: each video holds ten or more.
constexpr int kShownWhileFinishing = 3;
// Past one full video of noise and short of a second.
constexpr int kPastOneFullVideo = 20;

TEST_F(CameraCapture, TheCameraGoesOnWhileAFullVideoIsFinished) {
  std::atomic<int> finishes{0};
  std::atomic<bool> cameraWentOnMeanwhile{false};
  FullVideoKept kept;
  gCameraVideoLimit = 40 * 1024;
  gCameraVideoFinishing = [&](CameraVideoEnd end, const std::string&) {
    if (end != CameraVideoEnd::Full || ++finishes != 1) return;
    std::unique_lock<std::mutex> lock(gNoiseShownMutex);
    const int from = gNoiseShown;
    // Bounded so that a finish on the capture thread, which stops the camera, fails the test.
    cameraWentOnMeanwhile = gNoiseShownChanged.wait_for(
        lock, std::chrono::seconds(20), [from] { return gNoiseShown >= from + kShownWhileFinishing; });
  };
  constexpr int kFilmed = 30;
  const std::string videos = RecordIntoAnEmptyVideoFolder();
  FilmTheCamera(kFilmed);
  StopCapture();
  WaitForCameraVideos();

  EXPECT_TRUE(cameraWentOnMeanwhile) << "the camera stood still while the full video was finished";
  EXPECT_GE(finishes, 1);
  const std::vector<std::string> entries = FolderEntries(videos);
  ASSERT_GE(entries.size(), 2u);
  long frames = 0;
  for (size_t n = 0; n < entries.size(); ++n) {
    const std::string path = CameraVideoFileName(gCaptureState.dataFolder, static_cast<int>(n));
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    frames += AviFrameCount(path);
  }
  EXPECT_EQ(gNoiseShown, kFilmed);
  EXPECT_EQ(frames, kFilmed) << "frames the camera showed are missing from the videos";
  EXPECT_EQ(SaidWith("Error"), std::vector<std::string>{kNoFrameText});
  EXPECT_EQ(SaidWith("Information").size(), 1u);
}

// Spoils one full video as it is finished, the one of finish spoiledFinish (from 1; 0: none):
// its file cut short, as a writer leaves it that could not close it on a full disk, or its naming
// failing with an error of the disk. The frames it held are counted first. Set before the camera
// starts.
enum class Spoil { CutShort, NamingFails };
struct FullVideoSpoiler {
  std::atomic<int> finishes{0};
  int spoiledFinish = 0;
  Spoil spoil = Spoil::CutShort;
  std::atomic<long> spoiledFrames{0};

  void Finishing(CameraVideoEnd end, const std::string& asidePath) {
    if (end != CameraVideoEnd::Full || ++finishes != spoiledFinish) return;
    spoiledFrames = AviFrameCount(asidePath);
    if (spoil == Spoil::CutShort) std::filesystem::resize_file(asidePath, std::filesystem::file_size(asidePath) / 2);
  }
  // The naming of the spoiled video fails when spoil says so.
  int Naming(const std::string& name) const {
    return spoil == Spoil::NamingFails && name == CameraVideoFileName(gCaptureState.dataFolder, spoiledFinish - 1)
               ? EIO
               : 0;
  }
  // The hook that spoils.
  std::function<void(CameraVideoEnd, const std::string&)> Hook() {
    return [this](CameraVideoEnd end, const std::string& asidePath) { Finishing(end, asidePath); };
  }
};
struct NamingCallHookKept {
  ~NamingCallHookKept() { gNamingCallHook = nullptr; }
};
const std::string kWriterStopped = "The video writer stopped writing it.";

// A full video that is not saved takes no other video with it: the recording goes on in the
// next one, every frame that is not in the lost video is kept, and one message names the lost
// video, why it was lost, and where the recording goes on.
TEST_F(CameraCapture, AFullVideoThatIsNotSavedLeavesTheRecordingGoingOn) {
  struct Case {
    const char* what;
    int spoiled;
    Spoil spoil;
    std::string reason;
  };
  const Case cases[] = {
      {"the first video's close failed", 1, Spoil::CutShort, kWriterStopped},
      {"the first video's rename failed", 1, Spoil::NamingFails, WriteErrorReason(EIO)},
      {"the second video's close failed", 2, Spoil::CutShort, kWriterStopped},
  };
  FullVideoSpoiler spoiler;
  FullVideoKept kept;
  NamingCallHookKept namingKept;
  gCameraVideoLimit = 40 * 1024;
  gCameraVideoFinishing = spoiler.Hook();
  gNamingCallHook = [&spoiler](NamingCall, const std::string& name) { return spoiler.Naming(name); };
  constexpr int kFilmed = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    spoiler.finishes = 0;
    spoiler.spoiledFinish = c.spoiled;
    spoiler.spoil = c.spoil;
    spoiler.spoiledFrames = 0;
    const std::string videos = RecordAfresh(kFilmed);

    const int lostNumber = c.spoiled - 1;
    const std::string lost = CameraVideoFileName(gCaptureState.dataFolder, lostNumber);
    const std::string next = CameraVideoFileName(gCaptureState.dataFolder, lostNumber + 1);
    EXPECT_FALSE(std::filesystem::is_regular_file(lost));
    const std::vector<std::string> entries = FolderEntries(videos);
    const int made = static_cast<int>(entries.size()) + 1;  // the lost video left nothing
    ASSERT_GE(made, 4);
    long frames = 0;
    for (int n = 0; n < made; ++n) {
      if (n == lostNumber) continue;
      const std::string path = CameraVideoFileName(gCaptureState.dataFolder, n);
      ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
      const long held = AviFrameCount(path);
      EXPECT_GT(held, 0) << path;
      frames += held;
    }
    EXPECT_GT(spoiler.spoiledFrames, 0);
    EXPECT_EQ(frames + spoiler.spoiledFrames, kFilmed) << "frames recorded after the lost video are missing";
    EXPECT_THAT(SaidWith("Error"),
                testing::UnorderedElementsAre("The video " + lost + " was not saved.\n\n" + c.reason +
                                                  "\n\nThe recording goes on in " + next + ".",
                                              kNoFrameText));
    // The first full video of a recording tells the size limit once it is saved.
    EXPECT_EQ(SaidWith("Information").size(), c.spoiled == 1 ? 0u : 1u);
  }
}

// The camera shows no frame after the one that fills a video, so that the video begun after it
// gets none.
void EndTheCameraAtTheHandOver(const CaptureMessage& m) {
  if (m.kind == CaptureMessageKind::PreviewFrame && gCaptureState.videoWriter && gCaptureState.videoFrames == 0)
    gNoiseFrames = gNoiseShown;  // both the capture thread's here
}

// A camera that stops with the frame that fills a video leaves no next video, and nothing says
// that the recording goes on in one: the message says what became of the full video.
TEST_F(CameraCapture, ACameraThatStopsAtTheHandOverLeavesNoNextVideo) {
  FullVideoSpoiler spoiler;
  FullVideoKept kept;
  gCameraVideoLimit = 40 * 1024;
  gCameraVideoFinishing = spoiler.Hook();
  spoiler.spoil = Spoil::CutShort;
  for (const bool lost : {false, true}) {
    SCOPED_TRACE(lost ? "the full video is lost" : "the full video is saved");
    spoiler.finishes = 0;
    spoiler.spoiledFinish = lost ? 1 : 0;
    const std::string videos = RecordAfresh(60, EndTheCameraAtTheHandOver);

    const std::string full = CameraVideoFileName(gCaptureState.dataFolder, 0);
    EXPECT_EQ(spoiler.finishes, 1);
    if (lost) {
      EXPECT_TRUE(FolderEntries(videos).empty());
      EXPECT_THAT(SaidWith("Error"),
                  testing::UnorderedElementsAre(
                      "The video " + full + " was not saved.\n\n" + kWriterStopped + "\n\nThe recording ended with it.",
                      kNoFrameText));
      EXPECT_TRUE(SaidWith("Information").empty());
    } else {
      EXPECT_EQ(FolderEntries(videos), std::vector<std::string>{"CVideo0.avi"});
      EXPECT_EQ(AviFrameCount(full), gNoiseShown);
      EXPECT_EQ(gCaptureState.videoCounter, 1);
      EXPECT_EQ(SaidWith("Error"), std::vector<std::string>{kNoFrameText});
      EXPECT_EQ(SaidWith("Information"), std::vector<std::string>{FullVideoSavedText(full)});
    }
  }
}

// Holds the first full video's finish until the test lets it go (20 seconds at most).
struct FirstFinishHold {
  std::atomic<int> finishes{0};
  std::mutex mutex;
  std::condition_variable letGo;
  bool mayGo = false;
  std::atomic<bool> heldUntilLetGo{false};

  void Finishing(CameraVideoEnd end, const std::string&) {
    if (end != CameraVideoEnd::Full || ++finishes != 1) return;
    std::unique_lock<std::mutex> lock(mutex);
    heldUntilLetGo = letGo.wait_for(lock, std::chrono::seconds(20), [this] { return mayGo; });
  }
  std::function<void(CameraVideoEnd, const std::string&)> Hook() {
    return [this](CameraVideoEnd end, const std::string& asidePath) { Finishing(end, asidePath); };
  }
  void LetGo() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      mayGo = true;
    }
    letGo.notify_all();
  }
};

std::string CameraCapture::StopWhileTheFirstFullVideoIsHeld(
    std::function<void(CameraVideoEnd, const std::string&)> hold) {
  gCameraVideoFinishing = std::move(hold);
  const std::string videos = RecordIntoAnEmptyVideoFolder();
  FilmTheCamera(kPastOneFullVideo);
  EXPECT_TRUE(StopCapture());
  return videos;
}

// Stop Cam right after a video reached the size limit does not wait on the GUI thread for that
// video's finish (its sync and rename take seconds at its size): the stop returns while the
// finish is held, and the finisher says what became of both videos once it is done.
TEST_F(CameraCapture, AStopDoesNotWaitForAFullVideoToBeFinished) {
  FirstFinishHold hold;
  FullVideoKept kept;
  gCameraVideoLimit = 40 * 1024;
  const std::string videos = StopWhileTheFirstFullVideoIsHeld(hold.Hook());
  hold.LetGo();
  const std::string told = FullVideoSavedText(CameraVideoFileName(gCaptureState.dataFolder, 0)) +
                           "\nThe recording after it is saved in " + CameraVideoFileName(gCaptureState.dataFolder, 1) +
                           ".";
  EXPECT_TRUE(Posted().WaitForText(told));
  WaitForCameraVideos();

  EXPECT_TRUE(hold.heldUntilLetGo) << "the stop waited for the thread that finishes the full video";
  EXPECT_EQ(FolderEntries(videos), (std::vector<std::string>{"CVideo0.avi", "CVideo1.avi"}));
  EXPECT_EQ(AviFrameCount(CameraVideoFileName(gCaptureState.dataFolder, 0)) +
                AviFrameCount(CameraVideoFileName(gCaptureState.dataFolder, 1)),
            kPastOneFullVideo);
  EXPECT_EQ(Posted().Texts("Information"), std::vector<std::string>{told});
  EXPECT_EQ(SaidWith("Error"), std::vector<std::string>{kNoFrameText});
  EXPECT_TRUE(Ui().messages.empty());
}

// Waits until the program's end waits for the camera videos (20 seconds at most); false when it
// did not.
bool WaitUntilTheEndWaits() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    {
      std::lock_guard<std::mutex> lock(gCaptureState.videoHandOver.access);
      if (gCaptureState.videoHandOver.endWaits) return true;
    }
    std::this_thread::yield();
  }
  return false;
}

// Stop Cam used to finish its own video on the GUI thread: closing it, syncing it to the disk and
// giving it its name took over a second at 1 GB, the window not answering meanwhile. It is
// finished beside, as a full video is: the stop returns while that finish is held, the frames
// are in the private folder meanwhile, and the program's end waits for the finish and shows what
// became of the video.
TEST_F(CameraCapture, AStopDoesNotWaitForItsOwnVideoToBeFinished) {
  constexpr int kFilmed = 8;
  const std::thread::id stopping = std::this_thread::get_id();
  std::atomic<bool> lose{false};
  std::atomic<bool> finishedByTheStop{false};
  std::atomic<bool> heldUntilTheEndWaited{false};
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  FullVideoKept kept;
  gCameraVideoFinishing = [&](CameraVideoEnd end, const std::string& asidePath) {
    if (end != CameraVideoEnd::Stop) return;
    if (std::this_thread::get_id() == stopping) {
      finishedByTheStop = true;
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      held = true;
    }
    changed.notify_all();
    heldUntilTheEndWaited = WaitUntilTheEndWaits();
    if (lose) std::filesystem::resize_file(asidePath, std::filesystem::file_size(asidePath) / 2);
  };
  for (const bool lost : {false, true}) {
    SCOPED_TRACE(lost ? "the video is lost" : "the video is saved");
    lose = lost;
    held = false;
    heldUntilTheEndWaited = false;
    gCaptureState.videoCounter = 0;
    Posted().Install();
    Ui().Clear();
    const std::string videos = RecordIntoAnEmptyVideoFolder();
    FilmTheCamera(kFilmed);
    EXPECT_TRUE(StopCapture());
    ASSERT_FALSE(finishedByTheStop) << "the stop finished its video on the GUI thread";
    {
      std::unique_lock<std::mutex> lock(mutex);
      ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return held; }));
    }
    const std::vector<std::string> aside = FolderEntries(videos);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(aside[0].rfind(".saving-", 0), 0u);
    EXPECT_EQ(AviFrameCount(videos + "/" + aside[0] + "/CVideo0.avi"), kFilmed);
    EXPECT_TRUE(Ui().messages.empty());
    WaitForCameraVideos();  // as the program's end does

    EXPECT_TRUE(heldUntilTheEndWaited);
    const std::string video = CameraVideoFileName(gCaptureState.dataFolder, 0);
    EXPECT_EQ(Posted().Texts("Error"), std::vector<std::string>{kNoFrameText});
    if (lost) {
      EXPECT_TRUE(FolderEntries(videos).empty());
      ASSERT_EQ(Ui().messages.size(), 1u);
      EXPECT_EQ(Ui().messages[0].caption, "Error");
      EXPECT_EQ(Ui().messages[0].text, "The video " + video + " was not saved.\n\n" + kWriterStopped);
      EXPECT_EQ(gCaptureState.videoCounter, 0);  // the next video takes the number
    } else {
      EXPECT_EQ(FolderEntries(videos), std::vector<std::string>{"CVideo0.avi"});
      EXPECT_EQ(AviFrameCount(video), kFilmed);
      EXPECT_TRUE(Ui().messages.empty());
      EXPECT_EQ(gCaptureState.videoCounter, 1);
    }
  }
}

// A video that cannot be begun at the hand-over (the disk takes no new file) stops the
// recording: one message says so, with what became of the full video before it.
TEST_F(CameraCapture, ANextVideoThatCannotBeBegunStopsTheRecording) {
  FullVideoKept kept;
  gCameraVideoLimit = 40 * 1024;
  const std::string mountPoint = TestTempFile("camera-inodes");
  SmallDisk disk(mountPoint, 4 << 20);
  if (!disk.Mounted()) GTEST_SKIP() << "no small disk: " << disk.Problem();
  std::filesystem::create_directories(mountPoint + "/CapturedVideos");
  gCaptureState.dataFolder = mountPoint + "/";
  gCaptureState.panel.recordVideo = true;
  gCaptureState.panel.recordOn = true;
  // Once the first video is begun, no file or folder can be made on the disk.
  std::atomic<bool> diskFull{false};
  Posted().onPost = [&](const CaptureMessage& m) {
    if (!diskFull && m.kind == CaptureMessageKind::PreviewFrame) diskFull = disk.LeaveInodes(0);
  };
  FilmTheCamera(kPastOneFullVideo);
  StopCapture();
  WaitForCameraVideos();

  ASSERT_TRUE(diskFull);
  const std::string full = CameraVideoFileName(gCaptureState.dataFolder, 0);
  EXPECT_EQ(FolderEntries(mountPoint + "/CapturedVideos"), std::vector<std::string>{"CVideo0.avi"});
  EXPECT_GT(AviFrameCount(full), 0);
  EXPECT_LT(AviFrameCount(full), kPastOneFullVideo);
  EXPECT_THAT(SaidWith("Error"),
              testing::UnorderedElementsAre(
                  FullVideoSavedText(full) + "\n\n" +
                      VideoCannotBeSavedText(CameraVideoFileName(gCaptureState.dataFolder, 1),
                                             "There is no space left on the disk.") +
                      "\n\nThe recording stopped.",
                  kNoFrameText));
  EXPECT_TRUE(SaidWith("Information").empty());
  EXPECT_EQ(gCaptureState.videoCounter, 1);
}

// The program's end waits for a full video still being finished: a whole one is kept, and what
// became of it is shown by the end itself, as a message posted then would never be shown.
TEST_F(CameraCapture, TheProgramsEndWaitsForAFullVideoAndShowsWhatBecameOfIt) {
  FullVideoSpoiler spoiler;
  std::atomic<bool> finishedWhileTheEndWaits{false};
  FullVideoKept kept;
  gCameraVideoLimit = 40 * 1024;
  // The first full video's finish is held until the program's end waits for it (20 seconds at
  // most), then spoiled or not.
  gCameraVideoFinishing = [&](CameraVideoEnd end, const std::string& asidePath) {
    if (end == CameraVideoEnd::Full && spoiler.finishes == 0) finishedWhileTheEndWaits = WaitUntilTheEndWaits();
    spoiler.Finishing(end, asidePath);
  };
  spoiler.spoil = Spoil::CutShort;
  for (const bool lost : {false, true}) {
    SCOPED_TRACE(lost ? "the full video is lost" : "the full video is saved");
    spoiler.finishes = 0;
    spoiler.spoiledFinish = lost ? 1 : 0;
    finishedWhileTheEndWaits = false;
    RecordAfresh(kPastOneFullVideo);  // ends waiting for the full videos, as the program's end does

    ASSERT_TRUE(finishedWhileTheEndWaits) << "the full video was finished before the end waited for it";
    const std::string full = CameraVideoFileName(gCaptureState.dataFolder, 0);
    const std::string next = CameraVideoFileName(gCaptureState.dataFolder, 1);
    EXPECT_EQ(std::filesystem::is_regular_file(full), !lost);
    ASSERT_TRUE(std::filesystem::is_regular_file(next));
    const long fullFrames = lost ? spoiler.spoiledFrames.load() : AviFrameCount(full);
    EXPECT_GT(fullFrames, 0);
    EXPECT_EQ(fullFrames + AviFrameCount(next), kPastOneFullVideo);
    EXPECT_EQ(Posted().Texts("Error"), std::vector<std::string>{kNoFrameText});
    EXPECT_TRUE(Posted().Texts("Information").empty());
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_EQ(Ui().messages[0].caption, lost ? "Error" : "Information");
    EXPECT_EQ(Ui().messages[0].text,
              (lost ? "The video " + full + " was not saved.\n\n" + kWriterStopped + "\n\n"
                    : FullVideoSavedText(full) + "\n") +
                  "The recording after it is saved in " + next + ".");
  }
}

// What became of a full video, posted as the program's end begins, is shown by the end: the
// message waits in the event queue (held there by the menu the user picks Exit from, or posted
// while the end runs) and the end never lets it through, so the end used to show nothing.
TEST_F(CameraCapture, TheProgramsEndShowsWhatBecameOfAFullVideoWhoseMessageWasPostedButNotShown) {
  FirstFinishHold hold;
  FullVideoKept kept;
  gCameraVideoLimit = 40 * 1024;
  StopWhileTheFirstFullVideoIsHeld(hold.Hook());
  Posted().showsVideoReports = false;
  hold.LetGo();
  const std::string told = FullVideoSavedText(CameraVideoFileName(gCaptureState.dataFolder, 0)) +
                           "\nThe recording after it is saved in " + CameraVideoFileName(gCaptureState.dataFolder, 1) +
                           ".";
  ASSERT_TRUE(Posted().WaitForText(told));
  EXPECT_TRUE(Ui().messages.empty());
  WaitForCameraVideos();  // as the program's end does

  EXPECT_TRUE(hold.heldUntilLetGo);
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0].text, told);
  EXPECT_EQ(Ui().messages[0].caption, "Information");
  // Shown once: a second end has nothing left to show.
  WaitForCameraVideos();
  EXPECT_EQ(Ui().messages.size(), 1u);
}

// What the message adds when a video's name was taken while it was recorded.
std::string TakenMeanwhile(const std::string& name) {
  return "Another file took the name " + name + " while it was recorded, so it was saved under the next free number.";
}

// A camera video used to be renamed over whatever took its name while it was recorded: the video
// of a second running copy of the program recording at the same time, or a user's own file. What
// took the name stays as it is; the video takes the next free number, which the stop names. The
// file systems without the rename that refuses to replace, or without hard links, too.
TEST_F(CameraCapture, AVideoWhoseNameWasTakenWhileItWasRecordedTakesTheNextFreeNumber) {
  NamingCallHookKept namingKept;
  const std::string source = WriteTestVideo("taken.avi", 25.0);
  struct Case {
    const char* what;
    std::vector<int> taken;  // the numbers whose names are taken while recording
    bool folder;             // by a folder, else by a user's file
    bool copyingFileSystem;  // neither the rename that refuses to replace nor hard links
    int saved;               // the number the video is saved under
  } cases[] = {
      {"a user's file", {0}, false, false, 1},
      {"a user's file, on a file system without links", {0}, false, true, 1},
      {"a folder", {0}, true, false, 1},
      {"the next number too", {0, 1}, false, false, 2},
      {"a later number only", {1}, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string videos = RecordIntoAnEmptyVideoFolder();
    gCaptureState.videoCounter = 0;
    Posted().Install();
    Ui().Clear();
    gNamingCallHook = [&c](NamingCall call, const std::string&) {
      return !c.copyingFileSystem ? 0 : call == NamingCall::NoReplaceRename ? EINVAL : ENOSYS;
    };
    const auto takenName = [&](int n) { return CameraVideoFileName(gCaptureState.dataFolder, n); };
    PlayToTheEnd(source, false, [&] {
      for (const int n : c.taken) {
        if (c.folder)
          std::filesystem::create_directory(takenName(n));
        else
          WriteWholeFile(takenName(n), "the user's own " + std::to_string(n) + "\n");
      }
    });
    StopCapture();
    WaitForCameraVideos();
    gNamingCallHook = nullptr;

    for (const int n : c.taken) {
      if (c.folder)
        EXPECT_TRUE(std::filesystem::is_directory(takenName(n)) && std::filesystem::is_empty(takenName(n)));
      else
        EXPECT_TRUE(ReadWholeFile(takenName(n)) == "the user's own " + std::to_string(n) + "\n") << "replaced";
    }
    const std::string saved = takenName(c.saved);
    EXPECT_EQ(AviFrameCount(saved), kFrames);
    EXPECT_EQ(FolderEntries(videos).size(), c.taken.size() + 1) << "something else was left";
    EXPECT_EQ(gCaptureState.videoCounter, c.saved + 1);
    EXPECT_EQ(SaidWith("Error"), std::vector<std::string>{kNoFrameText});
    if (c.saved == 0) {
      EXPECT_TRUE(SaidWith("Information").empty());  // saved under its own number, as ever
    } else {
      EXPECT_EQ(SaidWith("Information"),
                std::vector<std::string>{"The video " + saved + " is saved. " + TakenMeanwhile("CVideo0.avi")});
    }
  }
}

// A full video finished beside the capture never replaces what took its name meanwhile either: it
// takes the first free number after the video the recording went on in, and the message names it.
TEST_F(CameraCapture, AFullVideoWhoseNameWasTakenTakesTheNextFreeNumberAfterTheRecordingsNext) {
  FirstFinishHold hold;
  FullVideoKept kept;
  gCameraVideoLimit = 40 * 1024;
  // The first full video's name is taken by a user's file as it is finished, and the finish is held.
  const std::string videos = StopWhileTheFirstFullVideoIsHeld([&hold](CameraVideoEnd end, const std::string& asidePath) {
    if (end == CameraVideoEnd::Full && hold.finishes == 0)
      WriteWholeFile(CameraVideoFileName(gCaptureState.dataFolder, 0), "the user's own\n");
    hold.Finishing(end, asidePath);
  });
  hold.LetGo();
  const std::string full = CameraVideoFileName(gCaptureState.dataFolder, 2);
  const std::string next = CameraVideoFileName(gCaptureState.dataFolder, 1);
  const std::string told = FullVideoSavedText(full) + " " + TakenMeanwhile("CVideo0.avi") +
                           "\nThe recording after it is saved in " + next + ".";
  EXPECT_TRUE(Posted().WaitForText(told)) << testing::PrintToString(Posted().Texts("Information"));
  WaitForCameraVideos();

  EXPECT_TRUE(hold.heldUntilLetGo);
  EXPECT_TRUE(ReadWholeFile(CameraVideoFileName(gCaptureState.dataFolder, 0)) == "the user's own\n") << "replaced";
  EXPECT_EQ(FolderEntries(videos), (std::vector<std::string>{"CVideo0.avi", "CVideo1.avi", "CVideo2.avi"}));
  EXPECT_EQ(AviFrameCount(full) + AviFrameCount(next), kPastOneFullVideo);
  EXPECT_EQ(SaidWith("Error"), std::vector<std::string>{kNoFrameText});
}

// A snapshot whose name is taken as it is named (another running copy of the program took a
// snapshot at the same time) leaves that file as it is and takes the next free number, named.
TEST_F(CameraCapture, ASnapshotWhoseNameWasTakenTakesTheNextFreeNumber) {
  NamingCallHookKept namingKept;
  const std::string path = WriteTestVideo("snapshot-taken.avi", 25.0);
  const std::string pictures = gCaptureState.dataFolder + "CapturedImages";
  std::filesystem::remove_all(pictures);
  std::filesystem::create_directories(pictures);
  const std::string first = SnapshotFileName(gCaptureState.dataFolder, 0);
  gNamingCallHook = [&first](NamingCall, const std::string& name) {
    if (name == first && !std::filesystem::exists(first)) WriteWholeFile(first, "another copy's snapshot\n");
    return 0;
  };
  SnapshotAtPreview(2);
  PlayToTheEnd(path);
  StopCapture();
  gNamingCallHook = nullptr;

  const std::string second = SnapshotFileName(gCaptureState.dataFolder, 1);
  EXPECT_TRUE(ReadWholeFile(first) == "another copy's snapshot\n") << "replaced";
  EXPECT_EQ(cv::imread(second).size(), cv::Size(64, 48));
  EXPECT_EQ(FolderEntries(pictures), (std::vector<std::string>{"C_1000000.png", "C_1000001.png"}));
  EXPECT_EQ(Posted().Texts("Information"),
            std::vector<std::string>{"Image has been saved as " + second +
                                     ". Another file took the name C_1000000.png meanwhile, so it was saved under the "
                                     "next free number."});
  EXPECT_EQ(gCaptureState.snapshotCounter, 2);
}

// The colour mode switched while recording (to grey and back) leaves the video whole: its
// writer takes colour frames, and grey ones are made colour for it.
TEST_F(CameraCapture, ColourModesSwitchedWhileRecordingKeepTheVideoWhole) {
  const std::string videos = RecordIntoAnEmptyVideoFolder();
  Posted().onPost = [previews = 0](const CaptureMessage& m) mutable {
    if (m.kind != CaptureMessageKind::PreviewFrame) return;
    ++previews;
    if (previews == 4) gCaptureState.colorMode = CameraColorMode::Gray;
    if (previews == 8) gCaptureState.colorMode = CameraColorMode::RedOnly;
    if (previews == 12) gCaptureState.colorMode = CameraColorMode::Rgb;
  };
  FilmTheCamera(16);
  StopCapture();
  WaitForCameraVideos();
  EXPECT_EQ(Posted().Texts("Error"), std::vector<std::string>{kNoFrameText});
  EXPECT_EQ(FolderEntries(videos), std::vector<std::string>{"CVideo0.avi"});
  EXPECT_EQ(AviFrameCount(CameraVideoFileName(gCaptureState.dataFolder, 0)), 16);
}

// Where OpenCV has no FFmpeg backend (not built, or turned off as here) a whole camera video is
// kept: its writer is OpenCV's own. In a process of its own, as OpenCV picks its backends once.
void FilmWithoutFfmpeg(const std::function<void(int)>& film) {
  if (cv::videoio_registry::hasBackend(cv::CAP_FFMPEG)) {
    std::fprintf(stderr, "FFmpeg is still there\n");
    std::exit(3);
  }
  gCaptureState.panel.recordVideo = true;
  gCaptureState.panel.recordOn = true;
  film(50);
  StopCapture();
  WaitForCameraVideos();
  const std::string video = CameraVideoFileName(gCaptureState.dataFolder, 0);
  for (const auto& m : Ui().messages) std::fprintf(stderr, "message: %s\n", m.text.c_str());
  for (const std::string& text : CaptureRecorder::Get().Texts("Error"))
    if (text != kNoFrameText) std::fprintf(stderr, "message: %s\n", text.c_str());
  const bool kept = std::filesystem::exists(video) && AviFrameCount(video) == 50;
  std::error_code ignored;
  std::filesystem::remove_all(TestHome(), ignored);
  std::exit(kept && !testing::Test::HasFailure() ? 0 : 4);
}

TEST_F(CameraCapture, AWholeVideoIsKeptWithoutTheFfmpegBackend) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("OPENCV_VIDEOIO_PRIORITY_FFMPEG", "0", 1);
  EXPECT_EXIT(FilmWithoutFfmpeg([this](int frames) { FilmTheCamera(frames); }), testing::ExitedWithCode(0),
              testing::Not(testing::HasSubstr("message:")));
  unsetenv("OPENCV_VIDEOIO_PRIORITY_FFMPEG");
}

// A start whose video cannot be written is refused with the reason: a folder that is not
// there or may not be written, and the codec's message only when the codec is what failed.
TEST_F(CameraCapture, AVideoThatCannotBeStartedSaysWhy) {
  // Outside the private home, which only this user may enter.
  char pattern[] = "/tmp/orvane-camera-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string top = pattern;
  struct RemovedAtTheEnd {
    std::string top;
    ~RemovedAtTheEnd() {
      std::error_code ignored;
      std::filesystem::permissions(top + "/locked/CapturedVideos", std::filesystem::perms::owner_all, ignored);
      std::filesystem::remove_all(top, ignored);
      gCaptureState.panel.fps = 25.0;
    }
  } removed{top};
  ASSERT_EQ(chmod(top.c_str(), 0755), 0);
  const std::string source = WriteTestVideo("start.avi", 25.0);
  std::filesystem::copy_file(source, top + "/start.avi");
  CaptureOpenRequest request;
  request.videoFile = true;
  request.videoPath = top + "/start.avi";
  gCaptureState.panel.recordVideo = true;
  gCaptureState.panel.recordOn = true;
  auto expectRefused = [&](const std::string& folder, const std::string& message) {
    gCaptureState.dataFolder = folder;
    Ui().Clear();
    EXPECT_EQ(OpenCapture(request), CaptureOpenResult::WriterFailed);
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_EQ(Ui().messages[0].text, message);
    EXPECT_EQ(Ui().messages[0].caption, "Error");
    EXPECT_FALSE(IsCaptureOpen());
  };
  const std::string missing = top + "/missing/";
  expectRefused(missing, "The video " + CameraVideoFileName(missing, 0) + " cannot be saved.\n\nThe folder " +
                             missing + "CapturedVideos does not exist.");

  const std::string codec = top + "/codec/";
  std::filesystem::create_directories(codec + "CapturedVideos");
  gCaptureState.panel.fps = 0.0;  // the writer takes no rate below 1
  expectRefused(codec, kNoCodecText);
  EXPECT_TRUE(std::filesystem::is_empty(codec + "CapturedVideos"));
  gCaptureState.panel.fps = 25.0;

  const std::string locked = top + "/locked/";
  std::filesystem::create_directories(locked + "CapturedVideos");
  ASSERT_EQ(chmod((locked + "CapturedVideos").c_str(), 0555), 0);
  {
    AsAnotherUser other;
    if (!other.Switched() && geteuid() == 0)
      GTEST_SKIP() << "root may write any folder, and this process may not act as another user "
                      "(it lacks CAP_SETUID or CAP_SETGID)";
    expectRefused(locked, "The video " + CameraVideoFileName(locked, 0) + " cannot be saved.\n\nThe folder " + locked +
                              "CapturedVideos cannot be written: the new file is made there, beside the old one, "
                              "before it takes its place.");
  }
  EXPECT_TRUE(std::filesystem::is_empty(locked + "CapturedVideos"));
}

// A new run counts from 0 again: pictures and videos of an earlier run keep their files and
// the new ones take the next free numbers.
TEST_F(CameraCapture, SnapshotsAndVideosOfAnEarlierRunAreKept) {
  const std::string path = WriteTestVideo("earlier.avi", 25.0);
  for (const char* folder : {"CapturedImages", "CapturedVideos"}) {
    std::filesystem::remove_all(gCaptureState.dataFolder + folder);
    std::filesystem::create_directories(gCaptureState.dataFolder + folder);
  }
  const std::string oldPicture = SnapshotFileName(gCaptureState.dataFolder, 0);
  const std::string oldVideo = CameraVideoFileName(gCaptureState.dataFolder, 0);
  std::ofstream(oldPicture) << "an earlier snapshot\n";
  std::ofstream(oldVideo) << "an earlier video\n";
  gCaptureState.panel.recordVideo = true;
  gCaptureState.panel.recordOn = true;
  SnapshotAtPreview(2);
  PlayToTheEnd(path);
  StopCapture();
  WaitForCameraVideos();
  EXPECT_TRUE(ReadWholeFile(oldPicture) == "an earlier snapshot\n");
  EXPECT_TRUE(ReadWholeFile(oldVideo) == "an earlier video\n");
  EXPECT_EQ(cv::imread(SnapshotFileName(gCaptureState.dataFolder, 1)).size(), cv::Size(64, 48));
  cv::VideoCapture video(CameraVideoFileName(gCaptureState.dataFolder, 1));
  EXPECT_TRUE(video.isOpened());
  EXPECT_EQ(gCaptureState.snapshotCounter, 2);
  EXPECT_EQ(gCaptureState.videoCounter, 2);
  std::filesystem::remove(SnapshotFileName(gCaptureState.dataFolder, 1));
  std::filesystem::remove(CameraVideoFileName(gCaptureState.dataFolder, 1));
  std::filesystem::remove(oldPicture);
  std::filesystem::remove(oldVideo);
}

// A snapshot the disk refuses leaves no cut picture, keeps its number and says why.
TEST_F(CameraCapture, ASnapshotThatCannotBeWrittenLeavesNothingAndSaysWhy) {
  const std::string path = WriteTestVideo("refused.avi", 25.0);
  const std::string pictures = gCaptureState.dataFolder + "CapturedImages";
  std::filesystem::remove_all(pictures);
  std::filesystem::create_directories(pictures);
  SnapshotAtPreview(2);
  {
    FileSizeLimit limit(64);
    PlayToTheEnd(path);
    StopCapture();
  }
  EXPECT_EQ(Posted().Count(CaptureMessageKind::Message, kImageSavedText), 0);
  EXPECT_EQ(Posted().Count(CaptureMessageKind::Message,
                           "Image is not saved.\n\nThe file would be larger than the file size limit this program "
                           "runs under."),
            1);
  EXPECT_EQ(gCaptureState.snapshotCounter, 0);
  EXPECT_TRUE(std::filesystem::is_empty(pictures));
}

TEST_F(CameraCapture, TheCameraPlaneGetsUpsideDownFramesAndKeepsTheLast) {
  const std::string path = WriteTestVideo("plane.avi", 25.0);
  gCaptureState.colorMode = CameraColorMode::Rgb;
  PlayToTheEnd(path, true);
  const std::vector<cv::Mat> textures = Posted().Images(CaptureMessageKind::ColorTexture);
  ASSERT_EQ(textures.size(), static_cast<size_t>(kFrames));
  EXPECT_TRUE(Posted().Images(CaptureMessageKind::PreviewFrame).empty());
  // Upside down: the white block (ROI rows 36..47) is at the top.
  EXPECT_GT(textures[0].at<cv::Vec3b>(5, 56)[1], 240);
  EXPECT_LT(textures[0].at<cv::Vec3b>(42, 56)[1], 140);
  // The FPS text, drawn before the flip, is at the bottom left of the plane's frames once
  // the counter has a rate.
  cv::Mat bottomLeft = textures.back()(cv::Rect(0, 34, 44, 14)), whiteText;
  cv::inRange(bottomLeft, cv::Scalar::all(245), cv::Scalar::all(255), whiteText);
  EXPECT_GT(cv::countNonZero(whiteText), 0);

  gCurrentImage.release();
  EXPECT_TRUE(StopCapture());
  ASSERT_FALSE(gCurrentImage.empty());
  EXPECT_EQ(cv::norm(gCurrentImage, textures.back(), cv::NORM_INF), 0.0);
}

TEST_F(CameraCapture, GrayModesPostGrayPicturesAndCollectNothingWithoutSwitching) {
  const std::string path = WriteTestVideo("gray.avi", 25.0);
  gCaptureState.colorMode = CameraColorMode::BlueOnly;
  gFpsClock = [] { return 0.0f; };  // no FPS text on this run
  PlayToTheEnd(path, false, [] { gCaptureState.snapshotRequested = true; });
  StopCapture();
  const std::vector<cv::Mat> previews = Posted().Images(CaptureMessageKind::PreviewFrame);
  ASSERT_EQ(previews.size(), static_cast<size_t>(kFrames));
  EXPECT_EQ(previews[0].channels(), 1);
  EXPECT_NEAR(previews[2].at<unsigned char>(100, 120), 80, 8);  // blue of frame 2
  const cv::Mat snapshot = cv::imread(SnapshotFileName(gCaptureState.dataFolder, 0), cv::IMREAD_UNCHANGED);
  ASSERT_EQ(snapshot.channels(), 1);
  EXPECT_NEAR(snapshot.at<unsigned char>(30, 40), 0, 8);  // blue of frame 0
  gCaptureState.colorMode = CameraColorMode::Rgb;
}

TEST_F(CameraCapture, ARoiLargerThanTheScanImagesStopsTheConversions) {
  const std::string path = WriteTestVideo("grid.avi", 25.0);
  gScanImageWidth = gScanImageHeight = 32;
  gScanState.convertOnIdle = 1;
  gScanState.renderingOn = 1;
  gPointCloudRendering = 1;
  PlayToTheEnd(path);
  EXPECT_EQ(gScanState.renderingOn, 0);
  EXPECT_EQ(gPointCloudRendering, 0);
  EXPECT_TRUE(Ui().HasMessage("Warning", "Image resolution is changed."));
  EXPECT_EQ(gScanImageWidth, 64);
  EXPECT_EQ(gScanImageHeight, 48);
  gScanState = ScanState();
}
