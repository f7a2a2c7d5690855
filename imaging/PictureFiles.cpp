#include "imaging/PictureFiles.h"

#include <opencv2/imgcodecs.hpp>

#include <strings.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/FileReplacement.h"

namespace {

// OpenCV's Sun raster encoder cannot write to memory: imencode lets it write a temporary
// file and reads that back, without noticing a failed write there.
bool EncodesThroughATemporaryFile(const std::string& extension) {
  return strcasecmp(extension.c_str(), ".ras") == 0 || strcasecmp(extension.c_str(), ".sr") == 0;
}

}  // namespace

bool WritePictureFile(const char* path, const cv::Mat& picture, const std::vector<int>& params) {
  if (!path || picture.empty()) return false;
  const char* dot = std::strrchr(path, '.');
  const char* slash = std::strrchr(path, '/');
  const std::string extension = dot && (!slash || dot > slash) ? dot : "";
  std::vector<unsigned char> bytes;
  errno = 0;
  const bool encoded = cv::imencode(extension, picture, bytes, params) && !bytes.empty();
  const int encodeError = errno;  // what a failed write of the temporary file left
  if (!encoded) return false;
  if (EncodesThroughATemporaryFile(extension)) {
    // The bytes must make a whole picture again.
    const cv::Mat back = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
    if (back.rows != picture.rows || back.cols != picture.cols) {
      NoteWriteError(encodeError);
      return false;
    }
  }
  return WriteFileBytes(path, bytes.data(), bytes.size());
}

bool WritePictureReplacing(const std::string& path, const cv::Mat& picture, const std::vector<int>& params) {
  try {
    return WriteReplacing(path, [&](const char* aside) { return WritePictureFile(aside, picture, params); });
  } catch (const cv::Exception&) {
    return false;  // no writer for that extension
  }
}
