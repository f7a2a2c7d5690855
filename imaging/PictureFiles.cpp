#include "imaging/PictureFiles.h"

#include <opencv2/imgcodecs.hpp>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/FileReplacement.h"

bool WritePictureFile(const char* path, const cv::Mat& picture, const std::vector<int>& params) {
  if (!path || picture.empty()) return false;
  const char* dot = std::strrchr(path, '.');
  const char* slash = std::strrchr(path, '/');
  const std::string extension = dot && (!slash || dot > slash) ? dot : "";
  std::vector<unsigned char> bytes;
  errno = 0;
  const bool encoded = cv::imencode(extension, picture, bytes, params) && !bytes.empty();
  const int encodeError = errno;  // what a failed write of a temporary file left
  if (!encoded) return false;
  // An encoder that cannot write to memory goes through a temporary file and does not notice
  // a failed write there either: the bytes must make a whole picture again.
  const cv::Mat back = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
  if (back.rows != picture.rows || back.cols != picture.cols) {
    NoteWriteError(encodeError);
    return false;
  }
  return WriteFileBytes(path, bytes.data(), bytes.size());
}
