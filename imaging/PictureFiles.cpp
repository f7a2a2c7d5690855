#include "imaging/PictureFiles.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <strings.h>

#include <cctype>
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

// The picture as the format holds it, converted as image programs convert on saving: grey for
// PGM; grey, then black and white at mid-grey, for PBM (OpenCV's encoder makes every grey
// but 0 white); colour for PPM. The other formats take what OpenCV reads.
cv::Mat AsTheFormatHoldsIt(const cv::Mat& picture, const std::string& extension) {
  const int channels = picture.channels();
  cv::Mat converted = picture;
  if (strcasecmp(extension.c_str(), ".ppm") == 0) {
    if (channels == 1) cv::cvtColor(picture, converted, cv::COLOR_GRAY2BGR);
    if (channels == 4) cv::cvtColor(picture, converted, cv::COLOR_BGRA2BGR);
    return converted;
  }
  const bool bitmap = strcasecmp(extension.c_str(), ".pbm") == 0;
  if (!bitmap && strcasecmp(extension.c_str(), ".pgm") != 0) return picture;
  if (channels == 3) cv::cvtColor(picture, converted, cv::COLOR_BGR2GRAY);
  if (channels == 4) cv::cvtColor(picture, converted, cv::COLOR_BGRA2GRAY);
  if (!bitmap) return converted;
  if (converted.depth() != CV_8U) converted.convertTo(converted, CV_8U, converted.depth() == CV_16U ? 1.0 / 257 : 1.0);
  cv::threshold(converted, converted, 127, 255, cv::THRESH_BINARY);
  return converted;
}

}  // namespace

bool WritePictureFile(const char* path, const cv::Mat& picture, const std::vector<int>& params) {
  if (!path || picture.empty()) return false;
  const char* dot = std::strrchr(path, '.');
  const char* slash = std::strrchr(path, '/');
  const std::string extension = dot && (!slash || dot > slash) ? dot : "";
  std::vector<unsigned char> bytes;
  errno = 0;
  bool encoded = false;
  try {
    encoded = cv::imencode(extension, AsTheFormatHoldsIt(picture, extension), bytes, params) && !bytes.empty();
  } catch (const cv::Exception& e) {
    // No writer for the extension throws, as imwrite does; any other refusal is the reason.
    if (!cv::haveImageWriter(extension)) throw;
    std::string format = extension.substr(1);
    for (char& c : format) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    NoteWriteRefusal("The image library cannot write this picture as " + format + ": " + e.err +
                     (!e.err.empty() && e.err.back() == '.' ? "" : "."));
    return false;
  }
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
