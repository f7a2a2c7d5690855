// Pictures read from files (declared in PictureFiles.h): in a file of its own, so that a reader of
// pictures links with OpenCV alone, not with what the writing side converts with.
#include "imaging/PictureFiles.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cerrno>
#include <cstdio>
#include <new>
#include <string>

#include "imaging/BmpForms.h"
#include "imaging/JpegReading.h"
#include "imaging/PictureDamage.h"
#include "imaging/PictureHelper.h"
#include "imaging/PictureKinds.h"
#include "imaging/PngReading.h"
#include "imaging/ShortOfMemory.h"
#include "imaging/SunRaster.h"

namespace {

// A Sun raster of 8 bits or fewer per pixel and no colour map: OpenCV's decoder fills a grey
// result from a table it only makes for a colour map (every value 0), but a colour result from
// its grey ramp.
bool IsMaplessGreySunRaster(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  unsigned char head[32];
  const bool whole = std::fread(head, 1, sizeof head, file) == sizeof head;
  std::fclose(file);
  if (!whole) return false;
  auto word = [&](int i) {
    const unsigned char* b = head + 4 * i;
    return static_cast<unsigned long>(b[0]) << 24 | static_cast<unsigned long>(b[1]) << 16 |
           static_cast<unsigned long>(b[2]) << 8 | b[3];
  };
  return word(0) == 0x59A66A95ul && word(3) <= 8 && word(6) == 0;
}

}  // namespace

const char* const kJpegCutShortText =
    "This JPEG file is cut short: it ends before the end of its picture, so part of the picture is missing. It may "
    "not have been copied, downloaded or saved whole.";

std::string DamagedJpegText(const std::string& decoderSays) {
  return DamagedPictureText("JPEG", DecoderReports(decoderSays));
}

namespace {

cv::Mat ReadPictureAsItIs(const std::string& path, int flags, std::string* refusal) {
  if (refusal) refusal->clear();
  cv::Mat picture;
  std::string refused, held;
  // Only the decoder of a kind the program reads is handed the file: OpenCV would pick one by the
  // content, and some (DICOM's) end the process on a file they cannot read.
  const PictureKind kind = KindOfPicture(path, &held);
  switch (kind) {
    case PictureKind::Jpeg:
      if (!ReadJpegFile(path, flags, &picture, &refused)) picture = cv::imread(path, flags);
      break;
    case PictureKind::Png:
      picture = ReadPngFile(path, flags, &refused);
      break;
    case PictureKind::Tiff:
    case PictureKind::Jp2:
    case PictureKind::J2k:
      picture = ReadPictureInHelper(path, kind, flags, &refused);
      break;
    case PictureKind::Bmp:
    case PictureKind::Pnm:
      picture = ReadPictureCheckingDamage(path, flags, &refused);
      break;
    case PictureKind::SunRaster:
      picture = ReadSunRaster(path, flags, &refused);
      break;
    case PictureKind::Other:
      if (!held.empty()) refused = NotAPictureReadText(held);
      break;
  }
  if (!refused.empty()) {
    if (refusal) *refusal = refused;
    return cv::Mat();
  }
  if (picture.empty() || picture.channels() != 1 || !IsMaplessGreySunRaster(path)) return picture;
  // Read as colour, whose three channels are the grey: one of them is the picture.
  std::string unused;
  const cv::Mat read = ReadSunRaster(path, ColourFlags(flags), &unused);
  if (read.empty() || read.channels() != 3) return picture;
  cv::extractChannel(read, picture, 0);
  return picture;
}

}  // namespace

cv::Mat ReadPictureFile(const std::string& path, int flags, std::string* refusal) {
  // Short of memory the picture is refused in those words, never as a file that holds none: an
  // allocation that threw, or one a decoder (or the helper's answer) met and gave no words for.
  std::string refused;
  cv::Mat picture;
  errno = 0;
  try {
    picture = ReadPictureAsItIs(path, flags, &refused);
    if (picture.empty() && refused.empty() && errno == ENOMEM) refused = kPictureShortOfMemoryText;
  } catch (const std::bad_alloc&) {
    picture.release();
    refused = kPictureShortOfMemoryText;
  } catch (const cv::Exception& e) {
    if (e.code != cv::Error::StsNoMem) throw;
    picture.release();
    refused = kPictureShortOfMemoryText;
  }
  if (refusal) *refusal = refused;
  return picture;
}
