// JPEG 2000 decoded as OpenCV 4.6's OpenJPEG decoder decodes it (grfmt_jpeg2000_openjpeg.cpp),
// pixel for pixel, with OpenJPEG's warnings and errors heard in the same decode. A grey picture
// asked for in colour, which OpenCV refuses, is given its grey in each channel; one of grey and alpha
// asked for unchanged, its grey. Samples of 9 to 15 bits read at 16 fill that range, which
// OpenCV's decoder leaves at their own.
#include "imaging/helper/Jpeg2000Decoding.h"

#include <sys/stat.h>

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/PictureSizes.h"

namespace {

void Heard(const char* message, void* words) {
  std::string* heard = static_cast<std::string*>(words);
  if (!heard->empty()) return;
  *heard = message ? message : "";
  while (!heard->empty() && (heard->back() == '\n' || heard->back() == ' ')) heard->pop_back();
}

struct Failed {};

void Check(bool held) {
  if (!held) throw Failed();
}

// cvtColor's grey of BGR: 15-bit weights for 8 bits, 14-bit ones for 16.
template <typename T>
T GreyOf(unsigned b, unsigned g, unsigned r) {
  if (sizeof(T) == 1) return static_cast<T>((b * 3735 + g * 19235 + r * 9798 + (1u << 14)) >> 15);
  return static_cast<T>((b * 1868 + g * 9617 + r * 4899 + (1u << 13)) >> 14);
}

// The components (in order) into the picture's channels, each value shifted down, or looked up in
// scale where given, cast as OpenCV casts it; a picture of one channel from three components is
// their grey.
template <typename T>
void Copied(const opj_image_t& image, const std::vector<int>& order, int shift, const std::vector<uint16_t>& scale,
            int channels, DecodedPicture* out) {
  const size_t count = static_cast<size_t>(out->rows) * out->cols;
  const int32_t largest = static_cast<int32_t>(scale.size()) - 1;
  auto value = [&](int c, size_t i) -> unsigned {
    const int32_t v = image.comps[c].data[i];
    return scale.empty() ? static_cast<T>(v >> shift) : scale[static_cast<size_t>(std::min(std::max(v, 0), largest))];
  };
  T* to = reinterpret_cast<T*>(out->pixels);
  for (size_t i = 0; i < count; ++i) {
    if (channels == 1 && order.size() == 3) {
      *to++ = GreyOf<T>(value(order[0], i), value(order[1], i), value(order[2], i));
      continue;
    }
    for (int c = 0; c < channels; ++c) *to++ = static_cast<T>(value(order[std::min<size_t>(c, order.size() - 1)], i));
  }
}

// Bytes of a tiled codestream fewer than its tiles' least: each tile has a tile-part at least, a
// start-of-tile segment (12 bytes) and a start of its data (2).
bool ShorterThanItsTiles(opj_codec_t* codec, unsigned long long fileBytes) {
  opj_codestream_info_v2_t* info = opj_get_cstr_info(codec);
  if (!info) return false;
  const unsigned long long tiles = static_cast<unsigned long long>(info->tw) * info->th;
  opj_destroy_cstr_info(&info);
  return fileBytes < tiles * 14;
}

void Decode(opj_codec_t* codec, opj_stream_t* stream, int flags, unsigned long long fileBytes, DecodedPicture* out) {
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  Check(opj_setup_decoder(codec, &parameters));
  opj_image_t* image = nullptr;
  Check(opj_read_header(stream, codec, &image));
  struct Destroyed {
    opj_image_t* image;
    ~Destroyed() { opj_image_destroy(image); }
  } destroyed{image};
  const uint32_t width = image->x1 - image->x0, height = image->y1 - image->y0;
  const int count = static_cast<int>(image->numcomps);
  Check(count >= 1 && count <= 4);
  uint32_t precision = 0;
  bool alpha = false;
  for (int i = 0; i < count; ++i) {
    const opj_image_comp_t& comp = image->comps[i];
    Check(!comp.sgnd && !(alpha && comp.alpha));
    alpha = alpha || comp.alpha;
    Check(comp.prec <= 64);
    precision = std::max(precision, comp.prec);
  }
  Check(precision >= 8);
  const int32_t depth = precision == 8 ? kDepth8U : precision <= 16 ? kDepth16U : precision <= 23 ? kDepth32F : kDepth64F;
  if (!(width > 0 && height > 0 && width <= (1u << 20) && height <= (1u << 20) &&
        static_cast<uint64_t>(width) * height <= (uint64_t{1} << 30))) {
    out->why = kPictureTooLarge;
    out->reason = std::to_string(width) + " " + std::to_string(height);
    return;
  }
  // Before the decoder makes room for the picture: a header of a few bytes may declare gigabytes.
  if (ShorterThanItsTiles(codec, fileBytes)) {
    out->why = kPictureDamaged;
    out->reason = PictureBeyondDataClause(width, height, fileBytes);
    return;
  }
  int32_t type = TypeImreadAsks(PictureType(depth, count), flags);
  // Grey with alpha, which OpenCV refuses unchanged, is read as its grey (as a TIFF's is).
  if (ChannelsOfType(type) == 2) type = PictureType(DepthOfType(type), 1);
  const int channels = ChannelsOfType(type);
  // readData
  Check(opj_decode(codec, stream, image));
  if (image->color_space == OPJ_CLRSPC_SYCC) {
    out->why = kPictureFormNotRead;
    out->reason = "its colours are sYCC, which this program does not read";
    return;
  }
  const bool grey = image->color_space == OPJ_CLRSPC_GRAY;
  Check(grey || image->color_space == OPJ_CLRSPC_SRGB || image->color_space == OPJ_CLRSPC_UNKNOWN ||
        image->color_space == OPJ_CLRSPC_UNSPECIFIED);
  Check(DepthOfType(type) == kDepth8U || DepthOfType(type) == kDepth16U);
  const uint32_t outPrecision = DepthOfType(type) == kDepth8U ? 8 : 16;
  const int shift = outPrecision > precision ? 0 : static_cast<int>(precision - outPrecision);
  // Samples of fewer bits than 16 fill its range (white stays white), as OpenJPEG's own tool writes
  // them to 16-bit PNG: OpenCV's decoder leaves a 12-bit one sixteen times too dark.
  std::vector<uint16_t> scale;
  if (outPrecision == 16 && precision < 16) {
    const uint32_t largest = (1u << precision) - 1;
    scale.resize(largest + 1);
    for (uint32_t v = 0; v <= largest; ++v) scale[v] = static_cast<uint16_t>(v * 65535u / largest);
  }
  // A picture placed off the grid's origin (its offset) is the same picture: its components begin
  // where it does.
  for (int i = 0; i < count; ++i) {
    const opj_image_comp_t& comp = image->comps[i];
    Check(comp.dx == 1 && comp.dy == 1 && comp.x0 == image->x0 && comp.y0 == image->y0 && comp.w == width &&
          comp.h == height && comp.data);
  }
  std::vector<int> order;
  if (grey) {
    Check(channels == 1 || channels == 3);
    order = {0};
  } else if (channels == 1) {
    order = count <= 2 ? std::vector<int>{0} : std::vector<int>{2, 1, 0};
  } else if (count >= 3) {
    order = {2, 1, 0};
    if (channels > 3) order.push_back(3);
  } else {
    order = {0};  // grey in colour
  }
  out->type = type;
  out->rows = static_cast<int32_t>(height);
  out->cols = static_cast<int32_t>(width);
  out->Make();
  if (outPrecision == 8)
    Copied<unsigned char>(*image, order, shift, {}, channels, out);
  else
    Copied<uint16_t>(*image, order, shift, scale, channels, out);
  out->why = kPictureRead;
}

}  // namespace

DecodedPicture DecodeJpeg2000(const char* path, bool jp2, int flags, unsigned char* (*room)(size_t)) {
  DecodedPicture picture;
  picture.room = room;
  std::string warning, error;
  opj_stream_t* stream = opj_stream_create_default_file_stream(path, OPJ_TRUE);
  opj_codec_t* codec = opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  if (!stream || !codec) {
    if (codec) opj_destroy_codec(codec);
    if (stream) opj_stream_destroy(stream);
    return picture;
  }
  opj_set_warning_handler(codec, Heard, &warning);
  opj_set_error_handler(codec, Heard, &error);
  struct stat info;
  const unsigned long long fileBytes = stat(path, &info) == 0 ? static_cast<unsigned long long>(info.st_size) : 0;
  try {
    Decode(codec, stream, flags, fileBytes, &picture);
  } catch (const Failed&) {
    picture.why = kPictureUnreadable;
    picture.pixels = nullptr;
  }
  opj_destroy_codec(codec);
  opj_stream_destroy(stream);
  if (picture.why == kPictureUnreadable) {
    picture.reason = error.empty() ? warning : error;
  } else if (picture.why == kPictureRead && !(error.empty() && warning.empty())) {
    picture.why = kPictureDamaged;
    picture.reason = "its decoder reports \"" + (error.empty() ? warning : error) + "\"";
    picture.pixels = nullptr;
  }
  return picture;
}
