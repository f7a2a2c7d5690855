#include "imaging/VideoCodecs.h"
#include "imaging/VideoFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <filesystem>
#include <string>

#include "tests/support/EnvironmentKept.h"
#include "tests/support/FileContents.h"
#include "tests/support/TestPaths.h"

namespace {

class VideoCodecsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TestTempFile("codecs");
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::filesystem::path dir_;
};

TEST(VideoCodecNames, FourccTextReadsTheFourBytes) {
  EXPECT_EQ(FourccText(MotionJpegFourcc()), "MJPG");
  EXPECT_EQ(FourccText(cv::VideoWriter::fourcc('X', '2', '6', '4')), "X264");
  EXPECT_EQ(FourccText(0), "????");
  EXPECT_EQ(FourccText(-1), "????");
  EXPECT_EQ(VideoCodecCandidates().front().fourcc, MotionJpegFourcc());
  for (const VideoCodec& c : VideoCodecCandidates()) EXPECT_EQ(FourccText(c.fourcc), c.name);
}

// Every codec offered, in each colour mode, records a real video at an everyday size that
// reads back frame for frame with its own FOURCC and holds as many frames by its structure;
// Motion-JPEG is always offered first.
TEST_F(VideoCodecsTest, EveryOfferedCodecRecordsAPlayableVideo) {
  for (bool color : {true, false}) {
    const std::vector<VideoCodec>& offered = WritableVideoCodecs(color);
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(offered.front().fourcc, MotionJpegFourcc());
    EXPECT_EQ(&offered, &WritableVideoCodecs(color));  // probed once
    for (const VideoCodec& codec : offered) {
      SCOPED_TRACE(std::string(codec.name) + (color ? " colour" : " grey"));
      const std::string path = (dir_ / (std::string(codec.name) + ".avi")).string();
      const cv::Size size(96, 64);
      {
        cv::VideoWriter writer(path, cv::CAP_FFMPEG, codec.fourcc, 10, size, color);
        ASSERT_TRUE(writer.isOpened());
        for (int i = 0; i < 4; ++i)
          writer.write(cv::Mat(size, color ? CV_8UC3 : CV_8UC1, cv::Scalar::all(40 * i)));
      }
      EXPECT_EQ(AviFrameCount(path), 4);  // what the recorder's check of a finished video reads
      cv::VideoCapture video(path, cv::CAP_FFMPEG);
      ASSERT_TRUE(video.isOpened());
      EXPECT_EQ(FourccText(static_cast<int>(video.get(cv::CAP_PROP_FOURCC))), codec.name);
      int frames = 0;
      cv::Mat frame;
      while (video.read(frame)) {
        EXPECT_EQ(frame.size(), size);
        ++frames;
      }
      EXPECT_EQ(frames, 4);
    }
  }
}

TEST_F(VideoCodecsTest, CodecsThatCannotWriteTheirOwnFileAreRefused) {
  // No encoder has this code, and a folder that is not there takes no file.
  EXPECT_FALSE(CanWriteVideoCodec(cv::VideoWriter::fourcc('Q', 'Q', 'Q', 'Q'), true, dir_.string()));
  EXPECT_FALSE(CanWriteVideoCodec(MotionJpegFourcc(), true, (dir_ / "absent").string()));
  EXPECT_TRUE(CanWriteVideoCodec(MotionJpegFourcc(), false, dir_.string()));
  EXPECT_TRUE(CanWriteVideoCodec(MotionJpegFourcc(), true, dir_.string()));
  EXPECT_TRUE(std::filesystem::is_empty(dir_));  // the trial files are gone
}

// The temporary folder is shared: another user may plant there, ahead of the trial, the folder
// and file names it would take. The trial writes in a private folder of its own and leaves
// nothing behind, and the file a planted link names keeps every byte.
TEST_F(VideoCodecsTest, TheTrialWritesNothingThroughNamesPlantedInTheTemporaryFolder) {
  const std::string shared = (dir_ / "shared-tmp").string();
  const std::string letter = (dir_ / "letter.txt").string();
  const std::string kLetter = "the user's own letter.\n";
  WriteWholeFile(letter, kLetter);
  const std::string planted = shared + "/orvane_codecs_" + std::to_string(::getpid());
  std::filesystem::create_directories(planted);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(chmod(planted.c_str(), 0777), 0);
  for (const VideoCodec& codec : VideoCodecCandidates()) {
    std::filesystem::create_symlink(letter, shared + "/probe_" + std::string(codec.name) + ".avi");
    std::filesystem::create_symlink(letter, planted + "/probe_" + std::string(codec.name) + ".avi");
  }
  const std::vector<std::string> plantedBefore = FolderEntries(planted), sharedBefore = FolderEntries(shared);
  EnvironmentKept tmpdir("TMPDIR");
  setenv("TMPDIR", shared.c_str(), 1);
  for (bool color : {true, false}) {
    const std::vector<VideoCodec> writable = ProbeWritableVideoCodecs(color);
    ASSERT_FALSE(writable.empty());
    EXPECT_EQ(writable.front().fourcc, MotionJpegFourcc());
  }
  EXPECT_TRUE(ReadWholeFile(letter) == kLetter) << "the letter was written over";
  ASSERT_TRUE(std::filesystem::is_directory(planted)) << "the planted folder was removed";
  EXPECT_EQ(FolderEntries(planted), plantedBefore);
  EXPECT_EQ(FolderEntries(shared), sharedBefore) << "the trial left something in the temporary folder";
}

}  // namespace
