// libjpeg's small allocations fail on demand (its memory manager takes them all through
// jpeg_get_small, which this program puts in place of the library's): a JPEG read while memory
// runs out gives no picture, and the program goes on.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdlib>
#include <string>

#include <jpeglib.h>

#include "imaging/PictureFiles.h"
#include "tests/support/FileContents.h"
#include "tests/support/JpegFixtures.h"
#include "tests/support/TestPaths.h"

namespace {
// The allocations left before one fails; below 0 none fails.
int allocationsBeforeFailure = -1;
}  // namespace

// As libjpeg's own (jmemnobs.c), but failing where asked.
extern "C" void* jpeg_get_small(j_common_ptr, size_t size) {
  if (allocationsBeforeFailure == 0) {
    allocationsBeforeFailure = -1;
    return nullptr;
  }
  if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
  return std::malloc(size);
}

namespace {

// Each of the decoder's allocations in turn fails, the first (its memory manager, made before
// anything else) too: the read gives no picture and no reason of ours, or (where libjpeg asks again
// for less) the whole picture, and the next read is whole.
TEST(JpegAllocation, AFailedAllocationGivesNoPicture) {
  cv::Mat colour(120, 160, CV_8UC3);
  cv::randu(colour, 0, 256);
  const std::string path = TestTempFile("allocation.jpg");
  ASSERT_TRUE(WriteWholeFile(path, EncodedJpeg(colour, {cv::IMWRITE_JPEG_PROGRESSIVE, 1})));
  const cv::Mat whole = cv::imread(path, cv::IMREAD_COLOR);
  ASSERT_FALSE(whole.empty());
  for (int before = 0;; ++before) {
    SCOPED_TRACE(before);
    allocationsBeforeFailure = before;
    std::string refusal = "left";
    const cv::Mat read = ReadPictureFile(path, cv::IMREAD_COLOR, &refusal);
    const bool failed = allocationsBeforeFailure < 0;
    allocationsBeforeFailure = -1;
    if (!failed) {
      ASSERT_GT(before, 0);
      EXPECT_EQ(cv::norm(read, whole, cv::NORM_INF), 0.0);
      break;
    }
    if (before == 0) EXPECT_TRUE(read.empty());
    if (!read.empty()) EXPECT_EQ(cv::norm(read, whole, cv::NORM_INF), 0.0);
    EXPECT_EQ(refusal, "");
    ASSERT_LT(before, 1000);
  }
  EXPECT_EQ(cv::norm(ReadPictureFile(path, cv::IMREAD_COLOR), whole, cv::NORM_INF), 0.0);
}

}  // namespace
