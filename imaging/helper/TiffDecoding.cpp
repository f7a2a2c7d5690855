// TIFF decoded as OpenCV 4.6's TIFF decoder decodes it (grfmt_tiff.cpp), pixel for pixel: 8-bit
// results through libtiff's RGBA reading, 16, 32 and 64-bit ones from the decoded strips or tiles.
// Where OpenCV reads other pixels than the file's, the file is read as it is: a picture stored
// plane by plane is read plane by plane (OpenCV reads its first plane's strip as all the samples).
// libtiff is heard in the same decode: its errors, and the warnings of its codecs; the deflate
// data's check value, which libtiff does not read once it has its rows, is held against the rows
// it gave (a second inflate only where it does not fit, or for rows read through RGBA).
#include "imaging/helper/TiffDecoding.h"

#include <tiffio.h>
#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/helper/Inflating.h"

namespace {

// ---- libtiff heard (one file at a time: the helper reads one, a test or fuzz target one by one)

std::string gError, gDamage;
std::string gCheck;  // what the deflate check found, a clause
std::string gPath;  // libtiff names some reports by the file, which the message names already

std::string Formatted(const char* module, const char* format, va_list arguments) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, arguments);
  return module && module[0] && gPath != module ? std::string(module) + ": " + text : std::string(text);
}

void HearError(const char* module, const char* format, va_list arguments) {
  if (gError.empty()) gError = Formatted(module, format, arguments);
}

// A warning of a codec's decoding (PackBits discarding bytes, libjpeg's "Corrupt JPEG data") is
// damage; the directory's warnings (unknown tags and the like) are not, nor libjpeg's two that
// change no pixel.
void HearWarning(const char* module, const char* format, va_list arguments) {
  if (!module || !gDamage.empty()) return;
  const std::string text = Formatted(module, format, arguments);
  const bool damage =
      std::strcmp(module, "JPEGLib") == 0
          ? text.find("Unsupported JFIF revision") == std::string::npos &&
                text.find("Invalid SOS parameters for sequential JPEG") == std::string::npos
          : std::strstr(module, "Decode") != nullptr;
  if (damage) gDamage = text;
}

struct Failed {};  // where OpenCV's checks throw: imread reads nothing

void Check(bool held) {
  if (!held) throw Failed();
}

// ---- OpenCV's conversions (utils.cpp): RGBA rows from libtiff, samples in the file's order

constexpr int kRed = 4899, kGreen = 9617, kBlue = (1 << 14) - kRed - kGreen;

template <typename T>
T Grey(unsigned r, unsigned g, unsigned b) {
  return static_cast<T>((r * kRed + g * kGreen + b * kBlue + (1u << 13)) >> 14);
}

// A row of RGBA (red first) as OpenCV's 8-bit reader writes it: BGRA, BGR or grey.
void FromRgba(const unsigned char* rgba, int width, int channels, unsigned char* out) {
  for (int x = 0; x < width; ++x, rgba += 4) {
    if (channels == 1) {
      *out++ = Grey<unsigned char>(rgba[0], rgba[1], rgba[2]);
    } else {
      *out++ = rgba[2], *out++ = rgba[1], *out++ = rgba[0];
      if (channels == 4) *out++ = rgba[3];
    }
  }
}

// A row of 8-bit RGB or grey samples as the RGBA reading and FromRgba give it (grey or BGR).
void FromEightBits(const unsigned char* in, int width, int ncn, int channels, unsigned char* out) {
  if (ncn == channels && ncn == 1) {
    std::memcpy(out, in, static_cast<size_t>(width));
  } else if (ncn == 1) {
    for (int x = 0; x < width; ++x, out += 3) out[0] = out[1] = out[2] = in[x];
  } else if (channels == 1) {
    for (int x = 0; x < width; ++x, in += 3) out[x] = Grey<unsigned char>(in[0], in[1], in[2]);
  } else {
    for (int x = 0; x < width; ++x, in += 3, out += 3) out[0] = in[2], out[1] = in[1], out[2] = in[0];
  }
}

// A row of 16-bit samples (ncn a pixel) as OpenCV's 16-bit reader writes it.
void From16(const uint16_t* in, int width, int ncn, int channels, uint16_t* out) {
  for (int x = 0; x < width; ++x, in += ncn) {
    if (channels == 1) {
      *out++ = ncn == 1 ? in[0] : Grey<uint16_t>(in[0], in[1], in[2]);
    } else if (ncn == 1) {
      *out++ = in[0], *out++ = in[0], *out++ = in[0];
    } else {
      *out++ = in[2], *out++ = in[1], *out++ = in[0];
      if (channels == 4) *out++ = in[3];
    }
  }
}

// A row of 32 or 64-bit samples: red and blue swapped for three and four channels.
void FromWide(const unsigned char* in, int width, int ncn, size_t sampleBytes, bool swap, unsigned char* out) {
  for (int x = 0; x < width; ++x, in += ncn * sampleBytes, out += ncn * sampleBytes) {
    std::memcpy(out, in, ncn * sampleBytes);
    if (swap && ncn >= 3) {
      std::memcpy(out, in + 2 * sampleBytes, sampleBytes);
      std::memcpy(out + 2 * sampleBytes, in, sampleBytes);
    }
  }
}

template <typename T>
void InterleavedAs(const unsigned char* plane, size_t count, int ncn, int p, unsigned char* pixels) {
  const T* from = reinterpret_cast<const T*>(plane);
  T* to = reinterpret_cast<T*>(pixels) + p;
  for (size_t i = 0; i < count; ++i, to += ncn) *to = from[i];
}

// The samples of plane p put in their place among the ncn of each pixel.
void Interleaved(const unsigned char* plane, size_t count, size_t sampleBytes, int ncn, int p, unsigned char* pixels) {
  switch (sampleBytes) {
    case 1: InterleavedAs<uint8_t>(plane, count, ncn, p, pixels); break;
    case 2: InterleavedAs<uint16_t>(plane, count, ncn, p, pixels); break;
    case 4: InterleavedAs<uint32_t>(plane, count, ncn, p, pixels); break;
    default: InterleavedAs<uint64_t>(plane, count, ncn, p, pixels); break;
  }
}

// ---- The deflate data's check value against the rows libtiff gave

uint32_t BigEndian32(const unsigned char* b) {
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 | b[3];
}

struct DeflateCheck {
  bool on = false;
  int predictor = 1;
  int bits = 8;
  int stride = 1;  // samples a pixel in a strip (1 for planes)
  bool swapped = false;
  std::FILE* file = nullptr;
  unsigned long long fileSize = 0;
};

// zlib's words where the raw data of strip or tile `index` fails, by a decode of it to its end.
std::string InflatedFailure(TIFF* tiff, uint32_t index, bool tiled, const DeflateCheck& check) {
  const uint64_t size = TIFFGetStrileByteCount(tiff, index);
  if (size == 0 || size > check.fileSize) return std::string();
  std::vector<unsigned char> raw(static_cast<size_t>(size));
  const tmsize_t read = tiled ? TIFFReadRawTile(tiff, index, raw.data(), static_cast<tmsize_t>(size))
                              : TIFFReadRawStrip(tiff, index, raw.data(), static_cast<tmsize_t>(size));
  if (read <= 0) return std::string();
  return InflateFailure(raw.data(), static_cast<size_t>(read));
}

// A row of 8-bit samples differenced again as the writer's predictor did (stride samples a pixel).
// Sixteen bytes a step (a byte at a time it took a third of the decode of a deflate TIFF).
void Differenced8(const unsigned char* __restrict in, size_t size, size_t stride, unsigned char* __restrict out) {
  typedef unsigned char Bytes16 __attribute__((vector_size(16)));
  std::memcpy(out, in, std::min(stride, size));
  size_t i = stride;
  for (; i + 16 <= size; i += 16) {
    Bytes16 now, before;
    std::memcpy(&now, in + i, 16);
    std::memcpy(&before, in + i - stride, 16);
    now -= before;
    std::memcpy(out + i, &now, 16);
  }
  for (; i < size; ++i) out[i] = static_cast<unsigned char>(in[i] - in[i - stride]);
}

// The same of 16-bit samples, put back in the file's byte order.
void Differenced16(const unsigned char* in, size_t count, size_t stride, bool swapped, unsigned char* out) {
  std::vector<uint16_t> now(count);
  std::memcpy(now.data(), in, count * 2);
  for (size_t i = count; i-- > stride;) now[i] = static_cast<uint16_t>(now[i] - now[i - stride]);
  if (swapped)
    for (uint16_t& value : now) value = static_cast<uint16_t>(value >> 8 | value << 8);
  std::memcpy(out, now.data(), count * 2);
}

// Whether the rows decoded from strip or tile `index` (rowBytes each, after libtiff undid the
// predictor) are what the deflate stream's check value was made of: the predictor is done again
// on a copy, in the file's byte order, and Adler-32 taken of it. A stream that holds more than
// these rows (or is not zlib's) does not fit either; it is decoded whole to tell.
std::string DeflateDamage(TIFF* tiff, uint32_t index, bool tiled, const unsigned char* rows, size_t rowBytes,
                          size_t rowCount, const DeflateCheck& check) {
  const uint64_t offset = TIFFGetStrileOffset(tiff, index), size = TIFFGetStrileByteCount(tiff, index);
  if (size < 6 || offset + size > check.fileSize) return std::string();
  unsigned char tail[4];
  if (pread(fileno(check.file), tail, 4, static_cast<off_t>(offset + size - 4)) != 4) return std::string();
  uLong adler = adler32(0, nullptr, 0);
  if (check.predictor == 1 && (check.bits == 8 || !check.swapped)) {
    adler = adler32_z(adler, rows, rowBytes * rowCount);
  } else if (check.predictor == 2 && (check.bits == 8 || check.bits == 16)) {
    static std::vector<unsigned char> row;
    row.resize(rowBytes);
    const size_t stride = static_cast<size_t>(check.stride) * (check.bits / 8);
    for (size_t r = 0; r < rowCount; ++r) {
      if (check.bits == 8)
        Differenced8(rows + r * rowBytes, rowBytes, stride, row.data());
      else
        Differenced16(rows + r * rowBytes, rowBytes / 2, stride / 2, check.swapped, row.data());
      adler = adler32_z(adler, row.data(), rowBytes);
    }
  } else {
    return InflatedFailure(tiff, index, tiled, check);
  }
  if (static_cast<uint32_t>(adler) == BigEndian32(tail)) return std::string();
  return InflatedFailure(tiff, index, tiled, check);
}

std::string CheckFailed(const std::string& zlibSays, uint32_t index, bool tiled) {
  return "the compressed data of its " + std::string(tiled ? "tile " : "strip ") + std::to_string(index + 1) +
         " fails zlib's check (\"" + zlibSays + "\")";
}

// Whether a strip or tile of the picture lies past the end of the file.
bool EndsBeforeItsData(TIFF* tiff, unsigned long long fileSize) {
  const uint32_t count = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t offset = TIFFGetStrileOffset(tiff, i), size = TIFFGetStrileByteCount(tiff, i);
    if (offset > fileSize || size > fileSize - offset) return true;
  }
  return false;
}

// Whether the file's first directory lies past its end (a TIFF writer puts it after the pixels).
bool DirectoryPastTheEnd(const char* path, unsigned long long fileSize) {
  unsigned char head[16] = {};
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  const size_t read = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  if (read < 8) return read > 0;
  const bool intel = head[0] == 'I', big = head[2] == 43 || head[3] == 43;
  unsigned long long offset = 0;
  const int bytes = big ? 8 : 4, at = big ? 8 : 4;
  if (big && read < 16) return true;
  for (int i = 0; i < bytes; ++i)
    offset |= static_cast<unsigned long long>(head[at + (intel ? i : bytes - 1 - i)]) << (8 * i);
  return offset >= fileSize;
}

// ---- The decode

struct Closed {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// The picture's type as OpenCV's decoder gives it (readHeader); false for what it does not read.
bool DecoderType(TIFF* tiff, int32_t* type, bool* hdr, std::string* notRead) {
  uint32_t width = 0, height = 0;
  uint16_t photometric = 0;
  Check(TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) && TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) &&
        TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric));
  const bool grey = photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK;
  uint16_t bits = 8, ncn = grey ? 1 : 3, format = SAMPLEFORMAT_UINT, compression = COMPRESSION_NONE;
  if (!TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits)) bits = 1;
  TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &ncn);
  TIFFGetField(tiff, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
  *hdr = ncn == 3 && photometric == PHOTOMETRIC_LOGLUV;
  if (*hdr) {
    *type = PictureType(kDepth32F, 3);
    return true;
  }
  Check(ncn >= 1 && ncn <= 4);
  const bool integer = format == SAMPLEFORMAT_UINT || format == SAMPLEFORMAT_INT;
  switch (bits) {
    case 2:
    case 4:
      // libtiff's RGBA reading unpacks these for one sample a pixel only.
      if (ncn != 1 || !(grey || photometric == PHOTOMETRIC_PALETTE)) {
        *notRead = "its samples are of " + std::to_string(bits) +
                   " bits in colour or with alpha, which this program reads only in grey and palette pictures "
                   "without alpha";
        return false;
      }
      [[fallthrough]];
    case 1:
    case 8:
      Check(integer);
      *type = PictureType(format == SAMPLEFORMAT_INT ? kDepth8S : kDepth8U,
                          photometric == PHOTOMETRIC_PALETTE ? 3 : photometric > 1 ? (bits == 1 ? 3 : ncn) : 1);
      return true;
    case 16:
      Check(integer);
      *type = PictureType(format == SAMPLEFORMAT_INT ? kDepth16S : kDepth16U, photometric > 1 ? ncn : 1);
      return true;
    case 32:
      Check(format == SAMPLEFORMAT_IEEEFP || format == SAMPLEFORMAT_INT);
      *type = PictureType(format == SAMPLEFORMAT_IEEEFP ? kDepth32F : kDepth32S, ncn);
      return true;
    case 64:
      Check(format == SAMPLEFORMAT_IEEEFP);
      *type = PictureType(kDepth64F, ncn);
      return true;
    default:
      *notRead = "its samples are of " + std::to_string(bits) + " bits, which this program does not read";
      return false;
  }
}

// Rows of 8 bits the RGBA reading gives as they are in the file: 8-bit RGB or grey (black at 0)
// stored top row first, without alpha, of a codec other than JPEG's (YCbCr). These are read from
// the decoded strips or tiles, so that the deflate check needs no second decode.
bool EightBitsAsStored(TIFF* tiff, uint16_t ncn, uint16_t bits, uint16_t orientation) {
  uint16_t photometric = 0, format = SAMPLEFORMAT_UINT, extra = 0, compression = COMPRESSION_NONE;
  uint16_t* extraTypes = nullptr;
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetField(tiff, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
  TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
  return bits == 8 && format == SAMPLEFORMAT_UINT && extra == 0 && orientation == ORIENTATION_TOPLEFT &&
         compression != COMPRESSION_JPEG && compression != COMPRESSION_OJPEG &&
         ((photometric == PHOTOMETRIC_RGB && ncn == 3) || (photometric == PHOTOMETRIC_MINISBLACK && ncn == 1));
}

// The directory made to give, through libtiff's RGBA reading, the colours the file's writers read
// back (ImageMagick, ffmpeg): unassociated alpha, which that reading multiplies into the colours
// (black under clear pixels), is taken as it is stored; a palette of 16 bits is cut to 8 as
// ImageMagick cuts it (the value over 257, rounded down), where libtiff's cut is 1 apart.
void AsWritersReadIt(TIFF* tiff) {
  uint16_t extra = 0;
  uint16_t* extraTypes = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes) && extra >= 1 && extra <= 4 &&
      extraTypes[0] == EXTRASAMPLE_UNASSALPHA) {
    uint16_t types[4];
    std::copy(extraTypes, extraTypes + extra, types);
    types[0] = EXTRASAMPLE_ASSOCALPHA;
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, extra, types);
  }
  uint16_t photometric = 0, bits = 0;
  uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) || photometric != PHOTOMETRIC_PALETTE ||
      !TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits) || bits < 1 || bits > 8 ||
      !TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue))
    return;
  const size_t count = size_t{1} << bits;
  // libtiff takes a map whose values all fit in 8 bits as one of 8 bits, as it was written.
  bool sixteen = false;
  for (size_t i = 0; i < count; ++i) sixteen = sixteen || red[i] > 255 || green[i] > 255 || blue[i] > 255;
  if (!sixteen) return;
  std::vector<uint16_t> rounded(3 * count);
  for (size_t i = 0; i < count; ++i) {
    const uint16_t* maps[] = {red, green, blue};
    for (int c = 0; c < 3; ++c) rounded[c * count + i] = static_cast<uint16_t>(maps[c][i] / 257u * 257u);
  }
  TIFFSetField(tiff, TIFFTAG_COLORMAP, rounded.data(), rounded.data() + count, rounded.data() + 2 * count);
}

void Decode(TIFF* tiff, int flags, const DeflateCheck& baseCheck, DecodedPicture* out) {
  AsWritersReadIt(tiff);
  int32_t decoderType = 0;
  bool hdr = false;
  if (!DecoderType(tiff, &decoderType, &hdr, &out->reason)) {
    out->why = kPictureFormNotRead;
    return;
  }
  uint32_t width = 0, height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  if (!(width > 0 && height > 0 && width <= (1u << 20) && height <= (1u << 20) &&
        static_cast<uint64_t>(width) * height <= (uint64_t{1} << 30))) {
    out->why = kPictureTooLarge;
    out->reason = std::to_string(width) + " " + std::to_string(height);
    return;
  }
  const int32_t type = TypeImreadAsks(decoderType, flags);
  const int channels = ChannelsOfType(type);
  const int depth = DepthOfType(type);
  const size_t dstBits = DepthBytes(depth) * 8;
  out->type = type;
  out->rows = static_cast<int32_t>(height);
  out->cols = static_cast<int32_t>(width);
  out->Make();

  // readData. LogLuv read as float is CIE XYZ, which OpenCV turns into BGR.
  if (hdr && depth >= kDepth32F) {
    Check(TIFFSetField(tiff, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT) != 0);
    out->fromXyz = 1;
  }
  uint16_t bits = 8, ncn = 3, orientation = ORIENTATION_TOPLEFT, planar = PLANARCONFIG_CONTIG, photometric = 0;
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
  if (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK) ncn = 1;
  if (!TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits)) bits = 1;
  TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &ncn);
  TIFFGetField(tiff, TIFFTAG_ORIENTATION, &orientation);
  TIFFGetField(tiff, TIFFTAG_PLANARCONFIG, &planar);
  const bool tiled = TIFFIsTiled(tiff) != 0;
  const bool vertFlip = dstBits == 8 && (orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_RIGHTBOT ||
                                         orientation == ORIENTATION_BOTLEFT || orientation == ORIENTATION_LEFTBOT);
  uint32_t tileWidth0 = width, tileHeight0 = 0;
  if (tiled) {
    Check(TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth0) && TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight0));
  } else {
    TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &tileHeight0);
  }
  if (tileWidth0 == 0) tileWidth0 = width;
  if (tileHeight0 == 0 || (!tiled && tileHeight0 == UINT32_MAX)) tileHeight0 = height;
  Check(tileWidth0 > 0 && tileWidth0 <= (1u << 24) && tileHeight0 > 0 && tileHeight0 <= (1u << 24));
  Check(ncn <= 4 && bits <= 64);
  Check(static_cast<uint64_t>(tileWidth0) * tileHeight0 * ncn * std::max(1, bits / 8) < (uint64_t{1} << 30));
  const bool asStored = dstBits == 8 && EightBitsAsStored(tiff, ncn, bits, orientation);
  const bool rgba = dstBits == 8 && !asStored;
  if (rgba) {
    char message[1024] = "";
    if (!TIFFRGBAImageOK(tiff, message)) {
      if (gError.empty()) gError = message;
      throw Failed();
    }
  } else if (dstBits == 16) {
    Check(bits == 16);
  } else if (dstBits >= 32) {
    Check(ncn == channels);
  }
  // Planes are read each from its own strips and put together as one strip of pixels.
  const bool planes = planar == PLANARCONFIG_SEPARATE && ncn > 1 && !rgba;
  DeflateCheck check = baseCheck;
  check.bits = bits;
  check.stride = planes ? 1 : ncn;
  const size_t sampleBytes = std::max<size_t>(1, bits / 8);
  const size_t pixelBytes = rgba ? 4 : sampleBytes * ncn;
  std::vector<unsigned char> buffer(static_cast<size_t>(tileWidth0) * tileHeight0 * pixelBytes);
  std::vector<unsigned char> plane(planes ? static_cast<size_t>(tileWidth0) * tileHeight0 * sampleBytes : 0);
  const uint32_t perPlane = tiled ? TIFFNumberOfTiles(tiff) / (planar == PLANARCONFIG_SEPARATE ? ncn : 1)
                                  : TIFFNumberOfStrips(tiff) / (planar == PLANARCONFIG_SEPARATE ? ncn : 1);
  const size_t rowBytes = out->RowBytes();
  uint32_t index = 0;
  for (uint32_t y = 0; y < height; y += tileHeight0) {
    const uint32_t tileHeight = std::min(tileHeight0, height - y);
    const uint32_t imageY = vertFlip ? height - y - tileHeight : y;
    for (uint32_t x = 0; x < width; x += tileWidth0, ++index) {
      const uint32_t tileWidth = std::min(tileWidth0, width - x);
      unsigned char* const at = out->pixels + static_cast<size_t>(x) * channels * DepthBytes(depth);
      if (rgba) {
        unsigned char* start = buffer.data();
        if (!tiled) {
          Check(TIFFReadRGBAStrip(tiff, y, reinterpret_cast<uint32_t*>(buffer.data())) != 0);
        } else {
          Check(TIFFReadRGBATile(tiff, x, y, reinterpret_cast<uint32_t*>(buffer.data())) != 0);
          start += static_cast<size_t>(tileHeight0 - tileHeight) * tileWidth0 * 4;  // tiles fill from the bottom
        }
        for (uint32_t i = 0; i < tileHeight; ++i)
          FromRgba(start + static_cast<size_t>(i) * tileWidth0 * 4, static_cast<int>(tileWidth), channels,
                   at + (imageY + tileHeight - i - 1) * rowBytes);
        continue;
      }
      // The decoded samples of this strip or tile, pixels in order.
      const size_t rowsRead = tiled ? tileHeight0 : tileHeight;
      const tmsize_t size = static_cast<tmsize_t>(buffer.size());
      for (uint16_t p = 0; p < (planes ? ncn : 1); ++p) {
        const uint32_t which = index + p * perPlane;
        unsigned char* into = planes ? plane.data() : buffer.data();
        const tmsize_t got = tiled ? TIFFReadEncodedTile(tiff, which, into, planes ? static_cast<tmsize_t>(plane.size()) : size)
                                   : TIFFReadEncodedStrip(tiff, which, into, planes ? static_cast<tmsize_t>(plane.size()) : size);
        // Rows read as RGBA are kept whatever libtiff said of them (it is heard); others are not.
        Check(got >= 0 || asStored);
        const size_t stripRowBytes = static_cast<size_t>(tileWidth0) * (planes ? sampleBytes : pixelBytes);
        if (check.on && gCheck.empty()) {
          const std::string failure = DeflateDamage(tiff, which, tiled, into, stripRowBytes, rowsRead, check);
          if (!failure.empty()) gCheck = CheckFailed(failure, which, tiled);
        }
        if (planes) Interleaved(plane.data(), static_cast<size_t>(tileWidth0) * rowsRead, sampleBytes, ncn, p, buffer.data());
      }
      for (uint32_t i = 0; i < tileHeight; ++i) {
        const unsigned char* in = buffer.data() + static_cast<size_t>(i) * tileWidth0 * pixelBytes;
        unsigned char* row = at + (imageY + i) * rowBytes;
        if (dstBits == 8) {
          FromEightBits(in, static_cast<int>(tileWidth), ncn, channels, row);
        } else if (dstBits == 16) {
          From16(reinterpret_cast<const uint16_t*>(in), static_cast<int>(tileWidth), ncn, channels,
                 reinterpret_cast<uint16_t*>(row));
        } else {
          FromWide(in, static_cast<int>(tileWidth), ncn, sampleBytes, !hdr, row);
        }
      }
    }
  }
  out->turn = orientation;
  out->turnWhole = dstBits == 8 ? 0 : 1;
  out->why = kPictureRead;
}

}  // namespace

DecodedPicture DecodeTiff(const char* path, int flags, unsigned char* (*room)(size_t)) {
  gError.clear();
  gDamage.clear();
  gCheck.clear();
  gPath = path;
  struct Heard {
    TIFFErrorHandler error = TIFFSetErrorHandler(HearError), warning = TIFFSetWarningHandler(HearWarning);
    ~Heard() {
      TIFFSetErrorHandler(error);
      TIFFSetWarningHandler(warning);
    }
  } listening;
  DecodedPicture picture;
  picture.room = room;
  struct stat file;
  const unsigned long long fileSize = stat(path, &file) == 0 ? static_cast<unsigned long long>(file.st_size) : 0;
  std::unique_ptr<TIFF, Closed> tiff(TIFFOpen(path, "r"));
  if (!tiff) {
    picture.reason = gError;
    if (DirectoryPastTheEnd(path, fileSize)) picture.why = kPictureCutShort;
    return picture;
  }
  DeflateCheck check;
  uint16_t compression = COMPRESSION_NONE, predictor = 1;
  TIFFGetField(tiff.get(), TIFFTAG_COMPRESSION, &compression);
  TIFFGetField(tiff.get(), TIFFTAG_PREDICTOR, &predictor);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> raw(std::fopen(path, "rb"), std::fclose);
  check.on = (compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE) && raw;
  check.predictor = predictor;
  check.swapped = TIFFIsByteSwapped(tiff.get()) != 0;
  check.file = raw.get();
  check.fileSize = fileSize;
  try {
    Decode(tiff.get(), flags, check, &picture);
  } catch (const Failed&) {
    picture.why = kPictureUnreadable;
    picture.pixels = nullptr;
  }
  if (picture.why == kPictureUnreadable) {
    picture.reason = gError;
    if (EndsBeforeItsData(tiff.get(), fileSize)) picture.why = kPictureCutShort;
    return picture;
  }
  if (picture.why != kPictureRead) return picture;
  // Read through RGBA, the deflate data is decoded once more for its check.
  if (gError.empty() && gDamage.empty() && check.on && DepthOfType(picture.type) == kDepth8U && picture.pixels) {
    const bool tiled = TIFFIsTiled(tiff.get()) != 0;
    const uint32_t count = tiled ? TIFFNumberOfTiles(tiff.get()) : TIFFNumberOfStrips(tiff.get());
    uint16_t ncn = 1, bits = 8, orientation = ORIENTATION_TOPLEFT;
    TIFFGetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &ncn);
    TIFFGetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff.get(), TIFFTAG_ORIENTATION, &orientation);
    if (!EightBitsAsStored(tiff.get(), ncn, bits, orientation))
      for (uint32_t i = 0; i < count && gCheck.empty(); ++i) {
        const std::string failure = InflatedFailure(tiff.get(), i, tiled, check);
        if (!failure.empty()) gCheck = CheckFailed(failure, i, tiled);
      }
  }
  const std::string& heard = gError.empty() ? gDamage : gError;
  if (!heard.empty() || !gCheck.empty()) {
    picture.why = EndsBeforeItsData(tiff.get(), fileSize) ? kPictureCutShort : kPictureDamaged;
    picture.reason = heard.empty() ? gCheck : "its decoder reports \"" + heard + "\"";
    picture.pixels = nullptr;
  }
  return picture;
}
