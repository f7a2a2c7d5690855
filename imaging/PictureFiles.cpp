#include "imaging/PictureFiles.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <stdlib.h>
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/ImageOperations.h"
#include "platform/FileReplacement.h"

namespace {

// The encoders OpenCV cannot point at memory (found by trying each): imencode has them write a
// file in the shared temporary folder, under a name it has shown there first (another user may
// plant a link at it), reads that back and does not notice a failed write there.
bool EncodesThroughAFile(const std::string& extension) {
  for (const char* format : {".ras", ".sr", ".exr", ".hdr", ".pic", ".pfm", ".jp2"})
    if (strcasecmp(extension.c_str(), format) == 0) return true;
  return false;
}

// An errno a write of a file in a folder of our own meets. After a failed imwrite errno is the
// write's only when it is one of these: an encoder that refuses the picture leaves whatever the
// library's own look-ups set.
bool IsAWriteError(int error) {
  for (int writing : {ENOSPC, EDQUOT, EFBIG, EIO, EROFS, EACCES, EPERM, EMFILE, ENFILE, ENOMEM})
    if (error == writing) return true;
  return false;
}

// What imencode does for those, in a private folder beside path (removed after): the file the
// encoder writes is read back into bytes, and only when it decodes to the picture's size.
// False with the write's error noted when it does not (none when the encoder refused without
// one). OpenCV's exceptions pass through.
bool EncodeThroughAPrivateFile(const std::string& path, const std::string& extension, const cv::Mat& picture,
                               const std::vector<int>& params, std::vector<unsigned char>* bytes) {
  const std::filesystem::path beside = std::filesystem::path(path).parent_path();
  std::string folder = ((beside.empty() ? std::filesystem::path(".") : beside) / ".encoding-XXXXXX").string();
  if (!mkdtemp(folder.data())) {
    NoteWriteError(errno);
    return false;
  }
  struct RemovedAtTheEnd {
    std::string folder;
    ~RemovedAtTheEnd() {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  } removed{folder};
  const std::string file = folder + "/picture" + extension;
  errno = 0;
  bool whole = cv::imwrite(file, picture, params);
  const int writeError = errno;
  if (whole) {
    const cv::Mat back = cv::imread(file, cv::IMREAD_UNCHANGED);
    whole = back.rows == picture.rows && back.cols == picture.cols;
  }
  if (whole) {
    std::ifstream in(file, std::ios::binary);
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    whole = in.good() || in.eof();
  }
  if (!whole && IsAWriteError(writeError)) NoteWriteError(writeError);
  return whole && !bytes->empty();
}

// Black and white by Floyd-Steinberg error diffusion, as netpbm and ImageMagick make a bitmap
// of a grey picture: one that is black and white already stays as it is, and a grey keeps its
// tone as a density of white dots.
cv::Mat DitheredToBlackAndWhite(const cv::Mat& grey) {
  cv::Mat level;
  grey.convertTo(level, CV_32F);
  cv::Mat bits(grey.size(), CV_8UC1);
  for (int y = 0; y < level.rows; ++y) {
    float* row = level.ptr<float>(y);
    float* below = y + 1 < level.rows ? level.ptr<float>(y + 1) : nullptr;
    for (int x = 0; x < level.cols; ++x) {
      const float white = row[x] >= 128.0f ? 255.0f : 0.0f;
      bits.at<unsigned char>(y, x) = static_cast<unsigned char>(white);
      const float error = row[x] - white;
      if (x + 1 < level.cols) row[x + 1] += error * 7.0f / 16.0f;
      if (!below) continue;
      if (x > 0) below[x - 1] += error * 3.0f / 16.0f;
      below[x] += error * 5.0f / 16.0f;
      if (x + 1 < level.cols) below[x + 1] += error * 1.0f / 16.0f;
    }
  }
  return bits;
}

// What a format holds as OpenCV writes it. A picture is brought to that before it is encoded:
// the library's own conversion saturates, so a 16-bit picture would come out white and a float
// one black, and a raster with alpha becomes one of 32 bits that reads back with its channels
// shifted.
struct FormatHolds {
  const char* extension;
  bool sixteenBit;  // 16-bit samples (8-bit ones always)
  bool anyDepth;    // every depth, float included
  bool alpha;
  int channels;     // 1 grey, 3 colour, 0 as the picture is
};
const FormatHolds kFormatsHold[] = {
    {".png", true, false, true, 0},    {".tif", true, true, true, 0},     {".tiff", true, true, true, 0},
    {".pgm", true, false, false, 1},   {".ppm", true, false, false, 3},   {".pbm", false, false, false, 1},
    {".jpg", false, false, false, 0},  {".jpeg", false, false, false, 0}, {".jpe", false, false, false, 0},
    {".bmp", false, false, false, 0},  {".dib", false, false, false, 0},  {".ras", false, false, false, 0},
    {".sr", false, false, false, 0},
};

const FormatHolds* FindFormat(const std::string& extension) {
  for (const FormatHolds& format : kFormatsHold)
    if (strcasecmp(extension.c_str(), format.extension) == 0) return &format;
  return nullptr;
}

// The picture as the format holds it, so that it reads back as the view shows it: a depth the
// format has not is mapped to 8 bits as the view maps it; grey for PGM; grey, then black and
// white, for PBM (OpenCV's encoder would make every grey but 0 white); colour for PPM; alpha
// dropped where the format has none. Other extensions take what OpenCV takes.
cv::Mat AsTheFormatHoldsIt(const cv::Mat& picture, const std::string& extension) {
  const FormatHolds* format = FindFormat(extension);
  if (!format) return picture;
  cv::Mat converted = picture;
  const int depth = picture.depth();
  if (depth != CV_8U && !format->anyDepth && !(depth == CV_16U && format->sixteenBit))
    converted = ToEightBitImage(picture);
  // OpenCV's TIFF encoder puts colour in RGB order with a conversion that takes 8 and 16 bits
  // and float only: signed bytes go as the view shows them (each kept, from the middle), signed
  // 16 bits from the middle of unsigned ones (each kept, shown at most one step apart), 32-bit
  // integers as the view shows them and double as float.
  if (format->anyDepth && picture.channels() > 1) {
    if (depth == CV_8S || depth == CV_32S) converted = ToEightBitImage(picture);
    if (depth == CV_16S) picture.convertTo(converted, CV_16U, 1.0, 32768.0);
    if (depth == CV_64F) picture.convertTo(converted, CV_32F);
  }
  const int channels = converted.channels();
  if (format->channels == 1 && channels == 3) cv::cvtColor(converted, converted, cv::COLOR_BGR2GRAY);
  if (format->channels == 1 && channels == 4) cv::cvtColor(converted, converted, cv::COLOR_BGRA2GRAY);
  if (format->channels == 3 && channels == 1) cv::cvtColor(converted, converted, cv::COLOR_GRAY2BGR);
  if (format->channels != 1 && channels == 4 && !format->alpha) cv::cvtColor(converted, converted, cv::COLOR_BGRA2BGR);
  if (strcasecmp(extension.c_str(), ".pbm") == 0 && converted.channels() == 1) return DitheredToBlackAndWhite(converted);
  return converted;
}

// The largest side each format's library writes (JPEG's 65,500 in libjpeg, PNG's 1,000,000 in
// libpng's default user limit); OpenCV's refusal says it in an assertion or not at all.
struct SideLimit {
  const char* extension;
  int pixels;
};
const SideLimit kSideLimits[] = {
    {".jpg", 65500}, {".jpeg", 65500}, {".jpe", 65500}, {".png", 1000000},
};

int LargestSide(const std::string& extension) {
  for (const SideLimit& limit : kSideLimits)
    if (strcasecmp(extension.c_str(), limit.extension) == 0) return limit.pixels;
  return 0;
}

// 70000 as "70,000".
std::string Grouped(long long n) {
  std::string digits = std::to_string(n);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), ",");
  return digits;
}

// OpenCV writes a float colour TIFF as LogLuv unless told otherwise, which keeps about three
// digits of each value and no negative ones: LZW keeps every bit.
std::vector<int> WithLosslessFloatTiff(const cv::Mat& held, const std::string& extension, std::vector<int> params) {
  const bool tiff = strcasecmp(extension.c_str(), ".tif") == 0 || strcasecmp(extension.c_str(), ".tiff") == 0;
  if (!tiff || held.type() != CV_32FC3) return params;
  for (size_t i = 0; i + 1 < params.size(); i += 2)
    if (params[i] == cv::IMWRITE_TIFF_COMPRESSION) return params;
  constexpr int kLzw = 5;
  params.insert(params.end(), {cv::IMWRITE_TIFF_COMPRESSION, kLzw});
  return params;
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
  std::string format = extension.empty() ? extension : extension.substr(1);
  for (char& c : format) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  try {
    // Every encoder takes 1, 3 or 4 channels only.
    const int channels = picture.channels();
    if (channels != 1 && channels != 3 && channels != 4 && cv::haveImageWriter(extension)) {
      NoteWriteRefusal(format + " holds grey, colour and colour with alpha pictures: this one has " +
                       std::to_string(channels) + " channels.");
      return false;
    }
    const int largest = LargestSide(extension);
    if (largest > 0 && (picture.cols > largest || picture.rows > largest)) {
      NoteWriteRefusal(format + " holds pictures of at most " + Grouped(largest) + " pixels each way: this one is " +
                       Grouped(picture.cols) + " x " + Grouped(picture.rows) + " pixels.");
      return false;
    }
    const cv::Mat held = AsTheFormatHoldsIt(picture, extension);
    const std::vector<int> heldParams = WithLosslessFloatTiff(held, extension, params);
    if (EncodesThroughAFile(extension))
      encoded = EncodeThroughAPrivateFile(path, extension, held, heldParams, &bytes);
    else
      encoded = cv::imencode(extension, held, bytes, heldParams) && !bytes.empty();
  } catch (const cv::Exception& e) {
    // No writer for the extension throws, as imwrite does. Any other refusal is told in our
    // words (the library's own is a source line and an assertion), and its text goes to the log.
    if (!cv::haveImageWriter(extension)) throw;
    std::printf("%s\n", e.what());
    std::fflush(stdout);
  }
  // A refusal the library gave no reason for (or one in its words): what was refused, in ours.
  // An error of the write noted first stays the reason.
  if (!encoded) {
    NoteWriteRefusal("The image library cannot write this picture (" + PictureKindText(picture) + ", " +
                     std::to_string(picture.cols) + " x " + std::to_string(picture.rows) + " pixels) as " + format +
                     ".");
    return false;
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
