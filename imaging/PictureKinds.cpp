#include "imaging/PictureKinds.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// The bytes OpenCV's decoders look at: DICOM's mark is at 128.
constexpr size_t kHeadSize = 132;

bool Begins(const unsigned char* head, size_t read, const char* bytes, size_t size) {
  return read >= size && std::memcmp(head, bytes, size) == 0;
}

// An XV thumbnail, which begins as a PAM does.
bool XvThumbnail(const unsigned char* head, size_t read) {
  return Begins(head, read, "P7 332", 6) && (read == 6 || std::isspace(head[6]));
}

// What a file of another kind holds, by the signatures of the decoders OpenCV has besides ours,
// and of an XV thumbnail.
std::string HeldByOther(const unsigned char* head, size_t read) {
  if (read >= 132 && std::memcmp(head + 128, "DICM", 4) == 0) return "a DICOM data set";
  if (XvThumbnail(head, read)) return "an XV thumbnail";
  if (Begins(head, read, "\x76\x2f\x31\x01", 4)) return "an OpenEXR picture";
  if (Begins(head, read, "#?RGBE", 6) || Begins(head, read, "#?RADIANCE", 10)) return "a Radiance HDR picture";
  if (Begins(head, read, "RIFF", 4) && read >= 12 && std::memcmp(head + 8, "WEBP", 4) == 0) return "a WebP picture";
  if (read >= 3 && head[0] == 'P' && (head[1] == 'F' || head[1] == 'f') && std::isspace(head[2]))
    return "a PFM picture";
  if (Begins(head, read, "GIF8", 4)) return "a GIF picture";
  return std::string();
}

}  // namespace

PictureKind KindOfPicture(const std::string& path, std::string* held) {
  if (held) held->clear();
  unsigned char head[kHeadSize] = {};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return PictureKind::Other;
  const size_t read = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  // Each as the decoder OpenCV would pick for it judges it; PBM, PGM, PPM and PAM as netpbm does
  // (white space or a comment after their type).
  if (Begins(head, read, "\xFF\xD8\xFF", 3)) return PictureKind::Jpeg;
  if (Begins(head, read, "\x89PNG\r\n\x1a\n", 8)) return PictureKind::Png;
  if (Begins(head, read, "II*\0", 4) || Begins(head, read, "MM\0*", 4) || Begins(head, read, "II+\0", 4) ||
      Begins(head, read, "MM\0+", 4))
    return PictureKind::Tiff;
  if (Begins(head, read, "\0\0\0\x0cjP  \r\n\x87\n", 12)) return PictureKind::Jp2;
  if (Begins(head, read, "\xFF\x4F\xFF\x51", 4)) return PictureKind::J2k;
  if (Begins(head, read, "BM", 2)) return PictureKind::Bmp;
  if (read >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7' && (std::isspace(head[2]) || head[2] == '#') &&
      !XvThumbnail(head, read))
    return PictureKind::Pnm;
  if (Begins(head, read, "\x59\xA6\x6A\x95", 4)) return PictureKind::SunRaster;
  if (held) *held = HeldByOther(head, read);
  return PictureKind::Other;
}

std::string NotAPictureReadText(const std::string& held) {
  return "This file holds " + held +
         ", not a picture of a kind this program reads (JPEG, JPEG 2000, PNG, BMP, TIFF, PBM, PGM, PPM or Sun raster).";
}
