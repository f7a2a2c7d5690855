// A finished video is judged by its own AVI structure, whichever writer and codec made it: the
// frames it holds, or -1 when it is not whole.
#include "imaging/VideoFiles.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <cstdint>
#include <string>

#include "tests/support/FileContents.h"
#include "tests/support/TestPaths.h"

namespace {

std::string Le32(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 255u);
  return bytes;
}

// A chunk with its pad byte; size overrides the size in its head.
std::string Chunk(const std::string& id, const std::string& data, int64_t size = -1) {
  return id + Le32(static_cast<uint32_t>(size < 0 ? static_cast<int64_t>(data.size()) : size)) + data +
         (data.size() & 1 ? std::string(1, '\0') : "");
}
std::string List(const std::string& kind, const std::string& type, const std::string& children, int64_t size = -1) {
  return Chunk(kind, type + children, size);
}
std::string Frame(int bytes = 3) { return Chunk("00dc", std::string(bytes, 'j')); }
std::string Index(int frames) {
  std::string entries;
  for (int i = 0; i < frames; ++i) entries += "00dc" + Le32(16) + Le32(4 + 12 * i) + Le32(3);
  return Chunk("idx1", entries);
}
const std::string kHeader = List("LIST", "hdrl", Chunk("avih", std::string(56, '\0')));

// The first part of an OpenDML file: two frames, an audio chunk and the index of the frames.
const std::string kFirstPart =
    List("RIFF", "AVI ", kHeader + List("LIST", "movi", Frame() + Chunk("01wb", "au") + Frame(4)) + Index(2));

struct Case {
  const char* name;
  std::string bytes;
  long frames;
};

TEST(AviFrameCount, CountsTheFramesOfWholeFilesAndRefusesBrokenOnes) {
  const std::string whole = kFirstPart + List("RIFF", "AVIX", List("LIST", "movi", Frame() + Frame() + Chunk("ix00", "")));
  std::string manyFrames;
  for (int i = 0; i < 5000; ++i) manyFrames += Frame(1);
  // Each list the only child of the one before, far deeper than any AVI nests its lists.
  constexpr uint32_t kLevels = 1000000;
  std::string nested;
  for (uint32_t level = 0; level < kLevels; ++level) nested += "LIST" + Le32(4 + 12 * (kLevels - 1 - level)) + "junk";
  const Case cases[] = {
      {"OpenDML parts", whole, 4},
      {"an index longer than the block it is read in",
       List("RIFF", "AVI ", kHeader + List("LIST", "movi", manyFrames) + Index(5000)), 5000},
      {"frames in 'rec ' lists, no index",
       List("RIFF", "AVI ", kHeader + List("LIST", "movi", List("LIST", "rec ", Frame() + Frame()) + Frame())), 3},
      {"cut in the last frame", whole.substr(0, whole.size() - 2), -1},
      {"the size its writer left open", List("RIFF", "AVI ", kHeader + List("LIST", "movi", Frame()), 0), -1},
      {"a frame reaching past its list",
       List("RIFF", "AVI ", kHeader + List("LIST", "movi", Frame() + Frame(), 4 + 6)), -1},
      {"an index of fewer frames", List("RIFF", "AVI ", kHeader + List("LIST", "movi", Frame() + Frame()) + Index(1)),
       -1},
      {"a second part that is no OpenDML part", kFirstPart + kFirstPart, -1},
      {"lists nested a million deep", List("RIFF", "AVI ", nested), -1},
      {"bytes after the last part", kFirstPart + "junk", -1},
      {"text", "not a video\n", -1},
      {"empty", "", -1},
  };
  for (const Case& c : cases) {
    const std::string path = TestTempFile("structure.avi");
    WriteWholeFile(path, c.bytes);
    EXPECT_EQ(AviFrameCount(path), c.frames) << c.name;
    EXPECT_EQ(VideoIsWhole(path, 4), c.frames == 4) << c.name;
  }
  EXPECT_EQ(AviFrameCount(TestTempFile("missing.avi")), -1);
  EXPECT_EQ(AviFrameCount(TestHome()), -1);  // a folder
}

// The camera's writer, OpenCV's own Motion-JPEG, in colour and grey.
TEST(AviFrameCount, ReadsTheCameraWritersVideos) {
  for (bool color : {true, false}) {
    const std::string path = TestTempFile(color ? "camera-colour.avi" : "camera-grey.avi");
    const cv::Size size(64, 48);
    {
      cv::VideoWriter writer(path, cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25, size, color);
      ASSERT_TRUE(writer.isOpened());
      cv::RNG random(3);
      cv::Mat frame(size, color ? CV_8UC3 : CV_8UC1);
      for (int i = 0; i < 7; ++i) {
        random.fill(frame, cv::RNG::UNIFORM, 0, 256);
        writer.write(frame);
      }
    }
    EXPECT_EQ(AviFrameCount(path), 7) << path;
  }
}

}  // namespace
