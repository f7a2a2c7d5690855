#include "imaging/VideoCodecs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <filesystem>
#include <string>

namespace {

class VideoCodecsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("orvane_codecs_test_" + std::to_string(::getpid()));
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
// reads back frame for frame with its own FOURCC; Motion-JPEG is always offered first.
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

}  // namespace
