// JPEGs made in memory, whole and cut short as a copy or a download that stopped leaves them.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

// The picture as OpenCV encodes it; params as imwrite takes them (progressive, restart markers).
inline std::string EncodedJpeg(const cv::Mat& picture, const std::vector<int>& params = {}) {
  std::vector<unsigned char> bytes;
  if (!cv::imencode(".jpg", picture, bytes, params)) return std::string();
  return std::string(bytes.begin(), bytes.end());
}

// The first percent of the bytes.
inline std::string CutAt(const std::string& bytes, int percent) {
  return bytes.substr(0, bytes.size() * static_cast<size_t>(percent) / 100);
}

inline std::string OneByteShort(const std::string& bytes) { return bytes.substr(0, bytes.size() - 1); }
