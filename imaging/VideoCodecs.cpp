#include "imaging/VideoCodecs.h"

#include <stdlib.h>

#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/videoio.hpp>

#include <cctype>
#include <filesystem>
#include <memory>

const std::vector<VideoCodec>& VideoCodecCandidates() {
  static const std::vector<VideoCodec> candidates = {
      {cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), "MJPG", "Motion-JPEG"},
      {cv::VideoWriter::fourcc('X', 'V', 'I', 'D'), "XVID", "Xvid MPEG-4"},
      {cv::VideoWriter::fourcc('D', 'I', 'V', 'X'), "DIVX", "DivX MPEG-4"},
      {cv::VideoWriter::fourcc('D', 'X', '5', '0'), "DX50", "DivX 5 MPEG-4"},
      {cv::VideoWriter::fourcc('M', 'P', '4', 'V'), "MP4V", "MPEG-4 Part 2"},
      {cv::VideoWriter::fourcc('F', 'M', 'P', '4'), "FMP4", "FFmpeg MPEG-4"},
      {cv::VideoWriter::fourcc('H', '2', '6', '4'), "H264", "H.264"},
      {cv::VideoWriter::fourcc('X', '2', '6', '4'), "X264", "x264 H.264"},
      {cv::VideoWriter::fourcc('F', 'F', 'V', '1'), "FFV1", "FFV1 lossless"},
      {cv::VideoWriter::fourcc('H', 'F', 'Y', 'U'), "HFYU", "Huffyuv lossless"},
      {cv::VideoWriter::fourcc('I', 'Y', 'U', 'V'), "IYUV", "Uncompressed YUV 4:2:0"},
      {cv::VideoWriter::fourcc('I', '4', '2', '0'), "I420", "Uncompressed YUV 4:2:0"},
  };
  return candidates;
}

int MotionJpegFourcc() { return cv::VideoWriter::fourcc('M', 'J', 'P', 'G'); }

std::string FourccText(int fourcc) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const unsigned char c = static_cast<unsigned char>((static_cast<unsigned>(fourcc) >> (8 * i)) & 255u);
    text += std::isprint(c) ? static_cast<char>(c) : '?';
  }
  return text;
}

bool CanWriteVideoCodec(int fourcc, bool color, const std::string& folder) {
  const std::string path = (std::filesystem::path(folder) / ("probe_" + FourccText(fourcc) + ".avi")).string();
  // Sides of a multiple of 16: every block codec takes them.
  const cv::Size size(32, 32);
  bool ok = false;
  try {
    cv::VideoWriter writer;
    if (writer.open(path, cv::CAP_FFMPEG, fourcc, 10, size, color)) {
      writer.write(cv::Mat(size, color ? CV_8UC3 : CV_8UC1, cv::Scalar::all(128)));
      writer.release();
      // A writer can open and still leave a file nothing reads (or fall back to another
      // codec's tag): only a file that reads back as this codec counts.
      cv::VideoCapture reader(path, cv::CAP_FFMPEG);
      cv::Mat frame;
      ok = reader.isOpened() && reader.read(frame) && !frame.empty() &&
           static_cast<int>(reader.get(cv::CAP_PROP_FOURCC)) == fourcc;
    }
  } catch (const cv::Exception&) {
    ok = false;
  }
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return ok;
}

std::vector<VideoCodec> ProbeWritableVideoCodecs(bool color) {
  std::vector<VideoCodec> list;
  // The temporary folder is shared: a name known in advance may be taken there by another
  // user, with links in it. mkdtemp makes a new folder only this user may enter.
  std::error_code error;
  std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  if (error) temporary = "/tmp";
  std::string folder = (temporary / "orvane-codecs-XXXXXX").string();
  if (!mkdtemp(folder.data())) return list;
  // A refused codec is an expected answer here, not an error worth a log line.
  const cv::utils::logging::LogLevel level = cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
  for (const VideoCodec& codec : VideoCodecCandidates())
    if (CanWriteVideoCodec(codec.fourcc, color, folder)) list.push_back(codec);
  cv::utils::logging::setLogLevel(level);
  std::filesystem::remove_all(folder, error);
  return list;
}

const std::vector<VideoCodec>& WritableVideoCodecs(bool color) {
  static std::unique_ptr<std::vector<VideoCodec>> probed[2];
  std::unique_ptr<std::vector<VideoCodec>>& list = probed[color ? 1 : 0];
  if (!list) list = std::make_unique<std::vector<VideoCodec>>(ProbeWritableVideoCodecs(color));
  return *list;
}
