// The picture reader short of memory, each kind through its own decoder: the picture is refused
// naming memory, never as a file that holds no picture, and nothing escapes. Each read runs in a
// child whose address space is held to a little less than the picture takes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "imaging/PictureFiles.h"
#include "imaging/ShortOfMemory.h"
#include "tests/support/LittleMemory.h"
#include "tests/support/TestPaths.h"

namespace {

// 4000 x 3000 colour: 36 MB decoded, smooth so that the compressed kinds stay small.
cv::Mat Smooth() {
  cv::Mat small(12, 16, CV_8UC3);
  cv::randu(small, 0, 256);
  cv::Mat big;
  cv::resize(small, big, cv::Size(4000, 3000), 0, 0, cv::INTER_LINEAR);
  return big;
}

[[noreturn]] void ReadShortOfMemory(const std::string& path) {
  LimitAddressSpaceTo(24ull << 20);
  std::string refusal;
  int code = 1;
  try {
    const cv::Mat picture = ReadPictureFile(path, cv::IMREAD_UNCHANGED, &refusal);
    code = picture.empty() && IsShortOfMemoryRefusal(refusal) ? 0 : 1;
    std::fprintf(stderr, "%s: %d x %d, refused \"%s\"\n", path.c_str(), picture.cols, picture.rows, refusal.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "escaped: %s\n", e.what());
    code = 2;
  }
  std::fflush(stderr);
  std::exit(code);
}

class PictureReaderShortOfMemory : public testing::TestWithParam<const char*> {};

// A JPEG, PNG, BMP or PNM larger than the memory left threw OpenCV's allocation failure at the
// caller; a TIFF decoded in the helper, whose answer could not be mapped, was told as no picture
// (the roads then said "not a valid image file").
TEST_P(PictureReaderShortOfMemory, RefusesThePictureNamingMemory) {
  if (UnderAddressSanitizer()) GTEST_SKIP() << "the address-space limit would stop the sanitizer";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = TestTempFile(std::string("large.") + GetParam());
  ASSERT_TRUE(cv::imwrite(path, Smooth())) << path;
  EXPECT_EXIT(ReadShortOfMemory(path), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, PictureReaderShortOfMemory, testing::Values("jpg", "png", "bmp", "ppm", "tif"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
