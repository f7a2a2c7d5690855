// A file under a picture's name is handed only to the decoder of a kind the program reads, found
// by its first bytes: OpenCV picks its decoder by content, and DICOM's ends the process on a file
// it cannot read.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/PictureFiles.h"
#include "tests/support/FileContents.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/TestPaths.h"

namespace {

const int kFlagsUsed[] = {cv::IMREAD_UNCHANGED, cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR, cv::IMREAD_GRAYSCALE,
                          cv::IMREAD_COLOR};

// 133 bytes: a PGM's type without the white space after it, letters, and DICOM's mark at byte 128.
std::string DicomMarked() { return "P2" + std::string(126, 'a') + "DICM" + "a"; }

std::string Refused(const std::string& held) {
  return "This file holds " + held +
         ", not a picture of a kind this program reads (JPEG, JPEG 2000, PNG, BMP, TIFF, PBM, PGM, PPM or Sun raster).";
}

// The process lives on: the reads in a child, which ends with 0 after them (it ended by the
// decoder's abort before), on every name and with every flag.
TEST(PictureKindsDeathTest, AFileMarkedAsDicomUnderAPicturesNameEndsNothing) {
  std::vector<std::string> paths;
  for (const char* name : {"marked.png", "marked.jpg", "marked.bmp", "marked.tif"}) {
    paths.push_back(TestTempFile(name));
    ASSERT_TRUE(WriteWholeFile(paths.back(), DicomMarked()));
  }
  EXPECT_EXIT(
      {
        int wrong = 0;
        for (const std::string& path : paths)
          for (const int flags : kFlagsUsed) {
            std::string refusal;
            if (!ReadPictureFile(path, flags, &refusal).empty() || refusal != Refused("a DICOM data set")) ++wrong;
          }
        std::exit(wrong);
      },
      ::testing::ExitedWithCode(0), "");
}

// Pictures of the kinds OpenCV reads besides ours, under the name of one of ours: each is refused
// naming what it holds, and no decoder is handed it.
TEST(PictureKinds, APictureOfAKindTheProgramDoesNotReadIsRefusedNamingIt) {
  cv::Mat colour(12, 16, CV_8UC3), real;
  cv::randu(colour, 0, 256);
  colour.convertTo(real, CV_32F, 1.0 / 255);
  const struct {
    const char* name;
    std::string bytes, held;
  } cases[] = {
      {"webp.png", Encoded(".webp", colour), "a WebP picture"},
      {"radiance.tif", Encoded(".hdr", real), "a Radiance HDR picture"},
      {"pfm.pgm", Encoded(".pfm", real), "a PFM picture"},
      {"exr.bmp", Encoded(".exr", real), "an OpenEXR picture"},
      {"gif.jpg", "GIF89a" + std::string(40, '\0'), "a GIF picture"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    const std::string path = TestTempFile(c.name);
    ASSERT_TRUE(WriteWholeFile(path, c.bytes));
    for (const int flags : kFlagsUsed) {
      std::string refusal;
      EXPECT_TRUE(ReadPictureFile(path, flags, &refusal).empty()) << flags;
      EXPECT_EQ(refusal, Refused(c.held)) << flags;
    }
  }
}

}  // namespace
