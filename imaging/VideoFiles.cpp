#include "imaging/VideoFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <opencv2/videoio.hpp>

#include "platform/FileReplacement.h"

bool VideoIsWhole(const std::string& path, long frames) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size == 0) return false;
  std::ifstream in(path, std::ios::binary);
  uintmax_t offset = 0;
  while (offset < size) {
    unsigned char head[8];
    if (!in.seekg(static_cast<std::streamoff>(offset)) || !in.read(reinterpret_cast<char*>(head), 8)) return false;
    if (std::memcmp(head, "RIFF", 4) != 0) return false;
    const uintmax_t length = head[4] | head[5] << 8 | head[6] << 16 | static_cast<uintmax_t>(head[7]) << 24;
    offset += 8 + length + (length & 1);
  }
  if (offset != size) return false;
  cv::VideoCapture video;
  try {
    video.open(path, cv::CAP_FFMPEG);
    return video.isOpened() && std::lround(video.get(cv::CAP_PROP_FRAME_COUNT)) == frames;
  } catch (const cv::Exception&) {
    return false;
  }
}

std::string WhyWritesFailed(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return WriteErrorReason(errno);
  static const char block[65536] = {};
  int error = WriteAll(fd, block, sizeof block);
  if (!error && fsync(fd) != 0) error = errno;
  close(fd);
  return error ? WriteErrorReason(error) : "";
}

bool FinishVideoAside(AsideFile* aside, long frames, std::string* reason) {
  reason->clear();
  const bool whole = VideoIsWhole(aside->path, frames);
  std::string why = whole ? "" : WhyWritesFailed(aside->path);
  if (FinishAside(aside, whole)) return true;
  if (why.empty()) why = WriteFailureReason();
  if (why.empty()) why = "The video writer stopped writing it.";
  *reason = why;
  return false;
}

std::string VideoCannotBeSavedText(const std::string& path, const std::string& reason) {
  return "The video " + path + " cannot be saved.\n\n" + reason;
}

std::string VideoNotSavedText(const std::string& path, const std::string& reason) {
  return "The video " + path + " was not saved.\n\n" + reason;
}
