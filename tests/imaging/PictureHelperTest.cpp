// The road of TIFF and JPEG 2000 through the picture helper, a process of its own: what it reads is
// what the decoders read in this process, and where it ends on a file the program lives and the
// file is refused naming why.
#include "imaging/PictureHelper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <string>
#include <vector>

#include <tiffio.h>

#include "imaging/PictureFiles.h"
#include "tests/support/FileContents.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/TestPaths.h"

namespace {

const int kFlagsUsed[] = {cv::IMREAD_UNCHANGED, cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR, cv::IMREAD_GRAYSCALE,
                          cv::IMREAD_COLOR};

cv::Mat Ramps(int type) {
  cv::Mat picture(48, 70, type);
  cv::randu(picture, 0, CV_MAT_DEPTH(type) == CV_16U ? 65536 : CV_MAT_DEPTH(type) == CV_32F ? 1 : 256);
  return picture;
}

// The picture as read through the helper and as decoded in this process, with the refusals.
struct BothRoads {
  cv::Mat helper, here;
  std::string helperSays, hereSays;
};

BothRoads ReadBothWays(const std::string& path, int flags) {
  BothRoads read;
  read.helper = ReadPictureFile(path, flags, &read.helperSays);
  gPicturesDecodedInProcess = true;
  read.here = ReadPictureFile(path, flags, &read.hereSays);
  gPicturesDecodedInProcess = false;
  return read;
}

// Whole pictures of every depth and turn, damaged and cut ones: the helper's answer, mapped as the
// picture, is the decode's, and its refusal the same words.
TEST(PictureHelper, WhatTheHelperReadsIsWhatTheDecodersRead) {
  const cv::Mat colour = Ramps(CV_8UC3);
  const std::string lzw = TiffOf(colour, COMPRESSION_LZW, false), jp2 = Encoded(".jp2", colour);
  const std::string deep = Encoded(".tif", Ramps(CV_16UC4));
  const struct {
    const char* name;
    std::string bytes;
    bool read;
  } cases[] = {
      {"colour.tif", Encoded(".tif", colour), true},
      {"deep-alpha.tif", deep, true},
      {"radiance.tif", Encoded(".tif", Ramps(CV_32FC3)), true},  // LogLuv, read as CIE XYZ and turned to BGR
      {"grey.jp2", Encoded(".jp2", Ramps(CV_8UC1)), true},
      {"colour.jp2", jp2, true},
      {"damaged.tif", ZeroedAt(lzw, 0.3), false},
      {"cut.tif", lzw.substr(0, lzw.size() / 2), false},
      {"cut.jp2", jp2.substr(0, jp2.size() / 3), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = TestTempFile(c.name);
    ASSERT_TRUE(WriteWholeFile(path, c.bytes));
    for (const int flags : kFlagsUsed) {
      SCOPED_TRACE(flags);
      const BothRoads read = ReadBothWays(path, flags);
      EXPECT_EQ(read.helperSays, read.hereSays);
      ASSERT_EQ(read.helper.size(), read.here.size());
      ASSERT_EQ(read.helper.type(), read.here.type());
      if (!c.read) {
        EXPECT_TRUE(read.helper.empty());
        EXPECT_NE(read.helperSays, "");
        continue;
      }
      ASSERT_FALSE(read.helper.empty()) << read.helperSays;
      EXPECT_EQ(cv::norm(read.helper, read.here, cv::NORM_INF), 0.0);
      // The mapped picture is the reader's to change and keep.
      cv::Mat kept = read.helper;
      kept.setTo(cv::Scalar::all(1));
      EXPECT_EQ(cv::norm(read.helper, cv::NORM_INF), 1.0);
    }
  }
}

// A decoder that ends the process it runs in (a failed assertion of libtiff or OpenJPEG), one that
// is not there: the file is refused saying so, and the reader goes on.
TEST(PictureHelper, AHelperThatEndsOnAFileIsARefusalNamingWhy) {
  const std::string saved = gPictureHelperPath;
  const std::string tiff = TestTempFile("picture.tif"), jp2 = TestTempFile("picture.jp2");
  ASSERT_TRUE(WriteWholeFile(tiff, Encoded(".tif", Ramps(CV_8UC3))));
  ASSERT_TRUE(WriteWholeFile(jp2, Encoded(".jp2", Ramps(CV_8UC3))));
  const std::string aborting = TestTempFile("aborting-helper.sh");
  ASSERT_TRUE(WriteWholeFile(aborting, "#!/bin/sh\nkill -ABRT $$\n"));
  chmod(aborting.c_str(), 0700);
  const struct {
    std::string helper, path, refusal;
  } cases[] = {
      {aborting, tiff, "The TIFF decoder ended on this file (Aborted): it is damaged, or of a form the decoder cannot read."},
      {aborting, jp2,
       "The JPEG 2000 decoder ended on this file (Aborted): it is damaged, or of a form the decoder cannot read."},
      {TestTempFile("no-such-helper"), tiff,
       "The TIFF decoder " + TestTempFile("no-such-helper") + " could not be started (No such file or directory)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.helper + " " + c.path);
    gPictureHelperPath = c.helper;
    std::string refusal;
    const cv::Mat read = ReadPictureFile(c.path, cv::IMREAD_UNCHANGED, &refusal);
    gPictureHelperPath = saved;
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(refusal, c.refusal);
  }
  std::string refusal;
  EXPECT_FALSE(ReadPictureFile(tiff, cv::IMREAD_UNCHANGED, &refusal).empty()) << refusal;
}

}  // namespace
