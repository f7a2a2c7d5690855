// Pictures written to files leave nothing in the shared temporary folder.
#include "imaging/PictureFiles.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileReplacement.h"
#include "tests/support/EnvironmentKept.h"
#include "tests/support/FileContents.h"
#include "tests/support/TestPaths.h"

namespace {

// The names made in folder since the watch began.
class CreationWatch {
 public:
  explicit CreationWatch(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) watch_ = inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO);
  }
  ~CreationWatch() {
    if (fd_ >= 0) close(fd_);
  }
  bool Watching() const { return watch_ >= 0; }
  std::vector<std::string> Made() {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[4096];
    ssize_t n;
    while ((n = read(fd_, buffer, sizeof buffer)) > 0)
      for (char* p = buffer; p < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        if (event->len) names.emplace_back(event->name);
        p += sizeof(inotify_event) + event->len;
      }
    return names;
  }

 private:
  int fd_ = -1;
  int watch_ = -1;
};

// The formats OpenCV's encoders write only to a file (it hands them one in the temporary folder,
// under a name it has shown there first): each is written whole, and nothing is made in the
// temporary folder, where another user could plant a link at the name.
TEST(PictureFiles, FormatsEncodedThroughAFileMakeNothingInTheTemporaryFolder) {
  const std::string shared = TestTempFile("shared-tmp");
  std::filesystem::create_directories(shared);
  EnvironmentKept tmpdir("TMPDIR"), opencvTemp("OPENCV_TEMP_PATH");
  setenv("TMPDIR", shared.c_str(), 1);
  setenv("OPENCV_TEMP_PATH", shared.c_str(), 1);
  CreationWatch watch(shared);
  ASSERT_TRUE(watch.Watching());
  cv::Mat colour(24, 33, CV_8UC3), grey(24, 33, CV_8UC1), radiance;
  cv::randu(colour, 0, 256);
  cv::randu(grey, 0, 256);
  colour.convertTo(radiance, CV_32F, 1.0 / 255);
  const struct {
    const char* extension;
    cv::Mat picture;
  } cases[] = {{".ras", colour}, {".sr", grey}, {".exr", radiance}, {".hdr", radiance}, {".pfm", radiance},
               {".pic", radiance}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension);
    const std::string path = TestTempFile(std::string("picture") + c.extension);
    ASSERT_TRUE(WritePictureReplacing(path, c.picture));
    const cv::Mat back = cv::imread(path, cv::IMREAD_UNCHANGED);
    EXPECT_EQ(back.size(), c.picture.size());
  }
  EXPECT_EQ(watch.Made(), std::vector<std::string>{});
  EXPECT_TRUE(std::filesystem::is_empty(shared));
}

// A picture the image library will not write is not written, and the message says why in the
// program's words, never the library's (a source line and an assertion).
TEST(PictureFiles, ARefusedPictureIsToldInTheProgramsWords) {
  const struct {
    const char* name;
    cv::Mat picture;
    const char* reason;
  } cases[] = {
      {"tiny.jp2", cv::Mat(4, 4, CV_8UC3, cv::Scalar(10, 20, 30)),
       "The image library cannot write this picture (8-bit colour, 4 x 4 pixels) as JP2."},
      {"two-channels.tif", cv::Mat(4, 4, CV_16SC2, cv::Scalar(-5, 5)),
       "TIF holds grey, colour and colour with alpha pictures: this one has 2 channels."},
      {"two-channels.jpg", cv::Mat(4, 4, CV_8UC2, cv::Scalar(1, 2)),
       "JPG holds grey, colour and colour with alpha pictures: this one has 2 channels."},
      // The size limits of the formats' own libraries, named (the library's own text was dropped).
      {"wide.jpg", cv::Mat(2, 70000, CV_8UC3, cv::Scalar(1, 2, 3)),
       "JPG holds pictures of at most 65,500 pixels each way: this one is 70,000 x 2 pixels."},
      {"tall.jpeg", cv::Mat(65501, 1, CV_8UC1, cv::Scalar(9)),
       "JPEG holds pictures of at most 65,500 pixels each way: this one is 1 x 65,501 pixels."},
      {"wide.png", cv::Mat(1, 1000001, CV_16UC1, cv::Scalar(9)),
       "PNG holds pictures of at most 1,000,000 pixels each way: this one is 1,000,001 x 1 pixels."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = TestTempFile(c.name);
    std::filesystem::remove(path);
    EXPECT_FALSE(WritePictureReplacing(path, c.picture));
    EXPECT_EQ(WriteFailureReason(), c.reason);
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  // At the limits they are written.
  for (const auto& [name, picture] : {std::pair<const char*, cv::Mat>{"widest.jpg", cv::Mat(1, 65500, CV_8UC1, cv::Scalar(7))},
                                      {"widest.png", cv::Mat(1, 1000000, CV_8UC1, cv::Scalar(7))}}) {
    SCOPED_TRACE(name);
    const std::string path = TestTempFile(name);
    EXPECT_TRUE(WritePictureReplacing(path, picture));
    EXPECT_EQ(cv::imread(path, cv::IMREAD_UNCHANGED).size(), picture.size());
  }
}

}  // namespace
