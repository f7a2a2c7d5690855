// TIFF decoded as OpenCV 4.6's TIFF decoder decodes it (grfmt_tiff.cpp), where that is as the
// file's writers show it: pictures of up to 8 bits through libtiff's RGBA reading, deeper and float
// ones from their decoded strips or tiles. Where OpenCV reads other pixels than the file's, the
// file is read as it is: a picture stored plane by plane is read plane by plane (OpenCV reads its
// first plane's strip as all the samples); grey with extra samples is its first sample, white at 0
// turned, 12 bits made 16; CMYK and palettes of 16 bits as libtiff makes colour of 8-bit ones; a
// deep picture asked for in 8 bits is made so from its samples as libtiff's RGBA reading makes it
// (which misreads tiles cut by the picture's width). A form read neither way is refused, named.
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
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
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

// ---- Samples read as they are: what the picture's model makes of them, then what flags ask for

// How the samples of a pixel make its colour.
enum class Model { Grey, Rgb, Xyz, Cmyk, Palette };

// The decoded samples of a picture read from its strips or tiles, and the picture they make.
struct Sampling {
  Model model = Model::Grey;
  int ncn = 1;               // samples a pixel, as decoded (12 bits unpacked to 16)
  bool half = false;         // floating point of 16 bits, made 32
  bool whiteAtZero = false;  // min-is-white grey, turned
  int32_t native = 0;        // the picture's own type (flags -1)
  const unsigned char* map = nullptr;  // palette: 8-bit red, green and blue of each index, 65536 each
};

float FromHalf(uint16_t h) {
  const uint32_t sign = static_cast<uint32_t>(h & 0x8000) << 16, exponent = h >> 10 & 31, mantissa = h & 0x3FF;
  uint32_t bits;
  if (exponent == 31) {
    bits = sign | 0x7F800000u | mantissa << 13;
  } else if (exponent != 0) {
    bits = sign | (exponent + 112) << 23 | mantissa << 13;
  } else if (mantissa == 0) {
    bits = sign;
  } else {  // subnormal: made normal
    int e = 113;
    uint32_t m = mantissa;
    while (!(m & 0x400)) m <<= 1, --e;
    bits = sign | static_cast<uint32_t>(e) << 23 | (m & 0x3FF) << 13;
  }
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// A row of grey, RGB(A) or XYZ samples as the picture's own pixels: the grey's first sample (turned
// where white is at 0), the colours in OpenCV's order (blue first) with the first extra as alpha.
template <typename T>
void Native(const T* in, int width, int ncn, Model model, bool whiteAtZero, int channels, T* out) {
  for (int x = 0; x < width; ++x, in += ncn) {
    if (channels == 1) {
      if constexpr (std::is_integral<T>::value)
        *out++ = whiteAtZero ? static_cast<T>(~in[0]) : in[0];
      else
        *out++ = in[0];
    } else if (model == Model::Xyz) {
      *out++ = in[0], *out++ = in[1], *out++ = in[2];
    } else {
      *out++ = in[2], *out++ = in[1], *out++ = in[0];
      if (channels == 4) *out++ = in[3];
    }
  }
}

// CMYK as libtiff's RGBA reading turns 8-bit CMYK into colour, at the samples' depth: BGRA, the
// first extra sample as alpha as it is stored (ImageMagick's CMYK with alpha), else opaque.
template <typename T>
void FromCmyk(const T* in, int width, int ncn, T* out) {
  constexpr uint32_t top = std::numeric_limits<T>::max();
  for (int x = 0; x < width; ++x, in += ncn) {
    const uint32_t k = top - in[3];
    *out++ = static_cast<T>(k * (top - in[2]) / top);
    *out++ = static_cast<T>(k * (top - in[1]) / top);
    *out++ = static_cast<T>(k * (top - in[0]) / top);
    *out++ = ncn > 4 ? in[4] : static_cast<T>(top);
  }
}

void FromPalette(const uint16_t* in, int width, int ncn, const unsigned char* map, unsigned char* out) {
  for (int x = 0; x < width; ++x, in += ncn) {
    *out++ = map[2 * 65536 + in[0]], *out++ = map[65536 + in[0]], *out++ = map[in[0]];
  }
}

template <typename T>
T GreyOf(T r, T g, T b) {
  if constexpr (std::is_same<T, uint8_t>::value || std::is_same<T, uint16_t>::value)
    return Grey<T>(r, g, b);
  else
    return static_cast<T>((r * double{kRed} + g * double{kGreen} + b * double{kBlue}) / (1 << 14));
}

// Pixels of `from` channels made `to` as imread makes them: grey of the colours, grey put in each
// colour, alpha left out.
template <typename T>
void Rechannelled(const T* in, int width, int from, int to, T* out) {
  if (from == to) {
    std::memcpy(out, in, static_cast<size_t>(width) * from * sizeof(T));
    return;
  }
  for (int x = 0; x < width; ++x, in += from) {
    if (to == 1) {
      *out++ = GreyOf<T>(in[2], in[1], in[0]);
    } else if (from == 1) {
      *out++ = in[0], *out++ = in[0], *out++ = in[0];
    } else {
      *out++ = in[0], *out++ = in[1], *out++ = in[2];
      if (to == 4) *out++ = from == 4 ? in[3] : std::numeric_limits<T>::max();
    }
  }
}

template <typename T>
void NativeAs(const unsigned char* in, int width, const Sampling& s, int channels, unsigned char* out) {
  Native(reinterpret_cast<const T*>(in), width, s.ncn, s.model, s.whiteAtZero, channels, reinterpret_cast<T*>(out));
}

template <typename T>
void RechannelledAs(const unsigned char* in, int width, int from, int to, unsigned char* out) {
  Rechannelled(reinterpret_cast<const T*>(in), width, from, to, reinterpret_cast<T*>(out));
}

// 16-bit pixels in 8 bits as libtiff's RGBA reading makes them: grey by its high byte, colour
// rounded.
void Narrowed(const uint16_t* in, size_t count, bool grey, unsigned char* out) {
  for (size_t i = 0; i < count; ++i)
    out[i] = static_cast<unsigned char>(grey ? in[i] >> 8 : (in[i] + 128u) / 257u);
}

// A row of decoded samples (ncn a pixel) as the picture of type asked: the
// picture's own pixels (in `native`, where that is not the type asked), then its depth and
// channels as asked.
void ToPicture(const unsigned char* in, int width, const Sampling& s, int32_t type,
               std::vector<unsigned char>& native, std::vector<float>& halves, unsigned char* out) {
  const int nativeChannels = ChannelsOfType(s.native), channels = ChannelsOfType(type);
  const int32_t nativeDepth = DepthOfType(s.native);
  const size_t nativeBytes = static_cast<size_t>(width) * nativeChannels * DepthBytes(nativeDepth);
  unsigned char* at = out;
  if (s.native != type) {
    if (native.size() < nativeBytes) native.resize(nativeBytes);
    at = native.data();
  }
  if (s.model == Model::Palette) {
    FromPalette(reinterpret_cast<const uint16_t*>(in), width, s.ncn, s.map, at);
  } else if (s.model == Model::Cmyk && nativeDepth == kDepth8U) {
    FromCmyk(in, width, s.ncn, at);
  } else if (s.model == Model::Cmyk) {
    FromCmyk(reinterpret_cast<const uint16_t*>(in), width, s.ncn, reinterpret_cast<uint16_t*>(at));
  } else if (s.half) {
    const size_t count = static_cast<size_t>(width) * s.ncn;
    if (halves.size() < count) halves.resize(count);
    const uint16_t* h = reinterpret_cast<const uint16_t*>(in);
    for (size_t i = 0; i < count; ++i) halves[i] = FromHalf(h[i]);
    Native(halves.data(), width, s.ncn, s.model, false, nativeChannels, reinterpret_cast<float*>(at));
  } else {
    switch (nativeDepth) {
      case kDepth16U: NativeAs<uint16_t>(in, width, s, nativeChannels, at); break;
      case kDepth16S: NativeAs<int16_t>(in, width, s, nativeChannels, at); break;
      case kDepth32S: NativeAs<int32_t>(in, width, s, nativeChannels, at); break;
      case kDepth32F: NativeAs<float>(in, width, s, nativeChannels, at); break;
      case kDepth64F: NativeAs<double>(in, width, s, nativeChannels, at); break;
      default: NativeAs<uint8_t>(in, width, s, nativeChannels, at); break;
    }
  }
  if (at == out) return;
  const int32_t depth = DepthOfType(type);
  if (DepthBytes(depth) != DepthBytes(nativeDepth)) {  // 16 bits asked for in 8, the only narrowing there is
    const size_t count = static_cast<size_t>(width) * nativeChannels;
    Narrowed(reinterpret_cast<const uint16_t*>(at), count, nativeChannels == 1, at);
    Rechannelled(at, width, nativeChannels, channels, out);
    return;
  }
  switch (depth) {
    case kDepth8U: case kDepth8S: RechannelledAs<uint8_t>(at, width, nativeChannels, channels, out); break;
    case kDepth16U: RechannelledAs<uint16_t>(at, width, nativeChannels, channels, out); break;
    case kDepth16S: RechannelledAs<int16_t>(at, width, nativeChannels, channels, out); break;
    case kDepth32S: RechannelledAs<int32_t>(at, width, nativeChannels, channels, out); break;
    case kDepth32F: RechannelledAs<float>(at, width, nativeChannels, channels, out); break;
    default: RechannelledAs<double>(at, width, nativeChannels, channels, out); break;
  }
}

// Rows of 12-bit samples (first bits first) unpacked to 16 bits, scaled as imread scaled them (turned
// first where white is at 0).
void Unpacked12(const unsigned char* in, size_t rows, size_t samples, size_t rowBytes, bool whiteAtZero,
                uint16_t* out) {
  for (size_t r = 0; r < rows; ++r) {
    const unsigned char* b = in + r * rowBytes;
    for (size_t i = 0; i < samples; ++i) {
      const unsigned char* at = b + i / 2 * 3;
      const unsigned v = i % 2 == 0 ? at[0] << 4 | at[1] >> 4 : (at[1] & 15) << 8 | at[2];
      *out++ = static_cast<uint16_t>((whiteAtZero ? 4095 - v : v) << 4);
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

std::string ModelName(uint16_t photometric) {
  switch (photometric) {
    case PHOTOMETRIC_MINISWHITE: return "grey (white at 0)";
    case PHOTOMETRIC_MINISBLACK: return "grey";
    case PHOTOMETRIC_RGB: return "RGB";
    case PHOTOMETRIC_PALETTE: return "a palette";
    case PHOTOMETRIC_MASK: return "a transparency mask";
    case PHOTOMETRIC_SEPARATED: return "CMYK";
    case PHOTOMETRIC_YCBCR: return "YCbCr";
    case PHOTOMETRIC_CIELAB: return "CIE L*a*b*";
    case PHOTOMETRIC_ICCLAB: return "ICC L*a*b*";
    case PHOTOMETRIC_ITULAB: return "ITU L*a*b*";
    case PHOTOMETRIC_CFA: return "a colour filter array";
    case PHOTOMETRIC_LOGL: return "LogL";
    case PHOTOMETRIC_LOGLUV: return "LogLuv";
    default: return "of photometric interpretation " + std::to_string(photometric);
  }
}

std::string SamplesName(uint16_t bits, uint16_t format) {
  const std::string of = " of " + std::to_string(bits) + " bits";
  switch (format) {
    case SAMPLEFORMAT_UINT: return "unsigned integers" + of;
    case SAMPLEFORMAT_INT: return "signed integers" + of;
    case SAMPLEFORMAT_IEEEFP: return "floating-point numbers" + of;
    default: return "of sample format " + std::to_string(format) + of;
  }
}

// How the picture is read: through libtiff's RGBA reading (8 bits) or from its samples, its type
// unchanged (flags -1); false with the form named where it is not read.
struct Layout {
  int32_t type = 0;
  bool hdr = false;      // LogLuv, read as float XYZ
  bool samples = false;  // read from the samples at every flag (deep and float pictures)
  Sampling sampling;
};

// The layout of the picture. Up to 8 bits, and CIE L*a*b* of 16, as libtiff's RGBA reading gives it
// (the type as imread gives it); deeper integers and floats from their samples: grey (its first
// sample, the others extra), RGB (the first extra as alpha), a palette of 16 bits as one of 8. CMYK
// of 8 and 16 bits, and 8-bit grey with extra samples, from their samples too.
bool LayoutOf(TIFF* tiff, Layout* layout, std::string* notRead) {
  uint32_t width = 0, height = 0;
  uint16_t photometric = 0;
  Check(TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) && TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) &&
        TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric));
  const bool grey = photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK;
  uint16_t bits = 8, ncn = grey ? 1 : 3, format = SAMPLEFORMAT_UINT, inks = INKSET_CMYK;
  if (!TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits)) bits = 1;
  TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &ncn);
  TIFFGetField(tiff, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetField(tiff, TIFFTAG_INKSET, &inks);
  layout->hdr = ncn == 3 && photometric == PHOTOMETRIC_LOGLUV;
  if (layout->hdr) {
    layout->type = PictureType(kDepth32F, 3);
    layout->sampling.model = Model::Xyz;
    layout->sampling.ncn = 3;
    layout->sampling.native = layout->type;
    return true;
  }
  Check(ncn >= 1);
  const std::string form = ModelName(photometric);
  if (ncn > 8) {
    *notRead = "its pixels are of " + std::to_string(ncn) + " samples, which this program does not read";
    return false;
  }
  if (photometric == PHOTOMETRIC_SEPARATED && (inks != INKSET_CMYK || ncn < 4)) {
    *notRead = "its colours are of " + std::to_string(ncn) + " inks other than CMYK, which this program does not read";
    return false;
  }
  if (photometric == PHOTOMETRIC_ICCLAB || photometric == PHOTOMETRIC_ITULAB) {
    *notRead = "its colours are " + form + ", which this program does not read";
    return false;
  }
  const bool integer = format == SAMPLEFORMAT_UINT || format == SAMPLEFORMAT_INT;
  const bool floating = format == SAMPLEFORMAT_IEEEFP;
  const std::string samplesName = SamplesName(bits, format);
  if (!integer && !floating) {
    *notRead = "its samples are " + samplesName + ", which this program does not read";
    return false;
  }
  if (bits <= 8 || (bits == 16 && photometric == PHOTOMETRIC_CIELAB && format == SAMPLEFORMAT_UINT)) {
    if (!integer || (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16)) {
      *notRead = "its samples are " + samplesName + ", which this program does not read";
      return false;
    }
    if ((bits == 2 || bits == 4) && (ncn != 1 || !(grey || photometric == PHOTOMETRIC_PALETTE))) {
      // libtiff's RGBA reading unpacks these for one sample a pixel only.
      *notRead = "its samples are of " + std::to_string(bits) +
                 " bits in colour or with alpha, which this program reads only in grey and palette pictures "
                 "without alpha";
      return false;
    }
    const int channels =
        grey ? 1 : photometric == PHOTOMETRIC_PALETTE || bits == 1 || bits == 16 ? 3 : std::min<int>(ncn, 4);
    layout->type = PictureType(format == SAMPLEFORMAT_INT ? kDepth8S : kDepth8U, channels);
    // 8-bit grey with extra samples from its first (libtiff's RGBA reading misreads its tiles cut
    // by the width), CMYK from its samples (that reading does not read it in planes with alpha).
    const bool cmyk = photometric == PHOTOMETRIC_SEPARATED && bits == 8 && format == SAMPLEFORMAT_UINT;
    if ((grey && bits == 8 && ncn > 1) || cmyk) {
      layout->samples = true;
      layout->sampling.model = cmyk ? Model::Cmyk : Model::Grey;
      layout->sampling.ncn = ncn;
      layout->sampling.whiteAtZero = photometric == PHOTOMETRIC_MINISWHITE;
      layout->sampling.native = layout->type;
    }
    return true;
  }
  Sampling& s = layout->sampling;
  s.ncn = ncn;
  s.whiteAtZero = photometric == PHOTOMETRIC_MINISWHITE;
  const bool colour = photometric == PHOTOMETRIC_RGB && ncn >= 3;
  int32_t depth = -1;
  if (integer && bits == 12 && format == SAMPLEFORMAT_UINT) depth = kDepth16U;
  if (integer && bits == 16) depth = format == SAMPLEFORMAT_INT ? kDepth16S : kDepth16U;
  if (integer && bits == 32 && format == SAMPLEFORMAT_INT) depth = kDepth32S;
  if (floating && (bits == 16 || bits == 32)) depth = kDepth32F;
  if (floating && bits == 64) depth = kDepth64F;
  if (depth < 0) {
    *notRead = "its samples are " + samplesName + ", which this program does not read";
    return false;
  }
  s.half = floating && bits == 16;
  layout->samples = true;
  if (grey && !(floating && s.whiteAtZero)) {
    s.model = Model::Grey;
    s.native = PictureType(depth, 1);
  } else if (colour) {
    s.model = Model::Rgb;
    s.native = PictureType(depth, ncn >= 4 ? 4 : 3);
  } else if (photometric == PHOTOMETRIC_SEPARATED && depth == kDepth16U) {
    s.model = Model::Cmyk;
    s.native = PictureType(depth, 4);
  } else if (photometric == PHOTOMETRIC_PALETTE && bits == 16 && depth == kDepth16U) {
    s.model = Model::Palette;
    s.native = PictureType(kDepth8U, 3);
  } else {
    *notRead = "its colours are " + form + " in samples that are " + samplesName + ", which this program does not read";
    return false;
  }
  layout->type = s.native;
  return true;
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

// How a palette's writers read its 16-bit values back in 8 bits. A map of 8-bit values shifted up
// (PIL and most 8-bit writers) is read by its high bytes, as libtiff reads it; any other by the value
// over 257, rounded down, as ImageMagick reads the maps it writes (the two agree on values times 257).
enum class MapLevels { kEightBits, kHighBytes, kOver257 };

MapLevels LevelsOfMap(const uint16_t* const maps[3], size_t count) {
  bool sixteen = false, shifted = true;
  for (int c = 0; c < 3; ++c)
    for (size_t i = 0; i < count; ++i) {
      sixteen = sixteen || maps[c][i] > 255;
      shifted = shifted && (maps[c][i] & 255u) == 0;
    }
  if (!sixteen) return MapLevels::kEightBits;  // libtiff takes it as a map of 8 bits, as it was written
  return shifted ? MapLevels::kHighBytes : MapLevels::kOver257;
}

unsigned char MapLevel(uint16_t value, MapLevels levels) {
  switch (levels) {
    case MapLevels::kEightBits: return static_cast<unsigned char>(value);
    case MapLevels::kHighBytes: return static_cast<unsigned char>(value >> 8);
    case MapLevels::kOver257: break;
  }
  return static_cast<unsigned char>(value / 257u);
}

// The directory made to give, through libtiff's RGBA reading, the colours the file's writers read
// back (ImageMagick, ffmpeg): unassociated alpha, which that reading multiplies into the colours
// (black under clear pixels), is taken as it is stored; a palette as its writers read it (above).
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
  const uint16_t* const maps[] = {red, green, blue};
  const MapLevels levels = LevelsOfMap(maps, count);
  if (levels != MapLevels::kOver257) return;  // libtiff's own reading gives these
  std::vector<uint16_t> rounded(3 * count);
  for (int c = 0; c < 3; ++c)
    for (size_t i = 0; i < count; ++i) rounded[c * count + i] = static_cast<uint16_t>(MapLevel(maps[c][i], levels) * 257u);
  TIFFSetField(tiff, TIFFTAG_COLORMAP, rounded.data(), rounded.data() + count, rounded.data() + 2 * count);
}

// A palette of 16-bit indices in 8 bits, its map read as one of 8-bit indices is.
std::vector<unsigned char> PaletteOf16Bits(TIFF* tiff) {
  uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  Check(TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) != 0);
  const uint16_t* const maps[] = {red, green, blue};
  const MapLevels levels = LevelsOfMap(maps, 65536);
  std::vector<unsigned char> map(3 * 65536);
  for (int c = 0; c < 3; ++c)
    for (size_t i = 0; i < 65536; ++i) map[c * 65536 + i] = MapLevel(maps[c][i], levels);
  return map;
}

void Decode(TIFF* tiff, int flags, const DeflateCheck& baseCheck, DecodedPicture* out, bool* throughRgba) {
  AsWritersReadIt(tiff);
  Layout layout;
  if (!LayoutOf(tiff, &layout, &out->reason)) {
    out->why = kPictureFormNotRead;
    return;
  }
  const bool hdr = layout.hdr;
  uint32_t width = 0, height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  if (!(width > 0 && height > 0 && width <= (1u << 20) && height <= (1u << 20) &&
        static_cast<uint64_t>(width) * height <= (uint64_t{1} << 30))) {
    out->why = kPictureTooLarge;
    out->reason = std::to_string(width) + " " + std::to_string(height);
    return;
  }
  const int32_t type = TypeImreadAsks(layout.type, flags);
  const int channels = ChannelsOfType(type);
  const int depth = DepthOfType(type);
  const int32_t nativeDepth = DepthOfType(layout.type);
  // Samples wider than 16 bits are not made 8-bit grey or colour (imread does not either).
  if (layout.samples && depth <= kDepth8S && nativeDepth >= kDepth32S) {
    uint16_t bits = 0, format = SAMPLEFORMAT_UINT;
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    out->why = kPictureFormNotRead;
    out->reason = "its samples are " + SamplesName(bits, format) +
                  ", which this program reads only at their own depth, not as 8-bit grey or colour";
    return;
  }
  const size_t dstBits = DepthBytes(depth) * 8;
  out->type = type;
  out->rows = static_cast<int32_t>(height);
  out->cols = static_cast<int32_t>(width);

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
  uint32_t tileWidth0 = width, tileHeight0 = 0;
  if (tiled) {
    Check(TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth0) && TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight0));
  } else {
    TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &tileHeight0);
  }
  if (tileWidth0 == 0) tileWidth0 = width;
  if (tileHeight0 == 0 || (!tiled && tileHeight0 == UINT32_MAX)) tileHeight0 = height;
  // RowsPerStrip above the height is one strip of the picture's rows (a tile is decoded whole).
  if (!tiled) tileHeight0 = std::min(tileHeight0, height);
  Check(tileWidth0 > 0 && tileHeight0 > 0);
  Check(ncn >= 1 && ncn <= 8 && bits <= 64);
  const bool asStored = dstBits == 8 && !layout.samples && EightBitsAsStored(tiff, ncn, bits, orientation);
  const bool rgba = dstBits == 8 && !layout.samples && !asStored;
  *throughRgba = rgba;
  const size_t sampleBytes = bits == 12 ? 2 : std::max<size_t>(1, bits / 8);
  const size_t pixelBytes = rgba ? 4 : sampleBytes * ncn;
  // Each strip or tile is decoded whole into a buffer of its own, bounded as imread bounds it: its
  // samples, and its RGBA rows where 8 bits are asked for, under a gigabyte (and this reader's own
  // buffer, wider for 12 bits). The picture's room is made only after.
  const uint64_t bytesAPixel = std::max<uint64_t>({static_cast<uint64_t>(ncn) * std::max(1, bits / 8),
                                                   dstBits == 8 ? 4u : 1u, pixelBytes});
  const uint64_t tileBytes = static_cast<uint64_t>(tileWidth0) * tileHeight0 * bytesAPixel;
  if (tileWidth0 > (1u << 24) || tileHeight0 > (1u << 24) || tileBytes >= (uint64_t{1} << 30)) {
    out->why = kPictureFormNotRead;
    out->reason = std::string("its ") + (tiled ? "tiles" : "strips") + " of " + std::to_string(tileWidth0) + " x " +
                  std::to_string(tileHeight0) + " pixels are larger than this reader decodes in one piece";
    return;
  }
  // A file that ends before the strips or tiles its directory places is cut short: told before the
  // picture's room is made (a few bytes may declare gigabytes of rows).
  if (EndsBeforeItsData(tiff, baseCheck.fileSize)) {
    out->why = kPictureCutShort;
    return;
  }
  out->Make();
  const bool vertFlip = rgba && (orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_RIGHTBOT ||
                                 orientation == ORIENTATION_BOTLEFT || orientation == ORIENTATION_LEFTBOT);
  if (rgba) {
    char message[1024] = "";
    if (!TIFFRGBAImageOK(tiff, message)) {
      if (gError.empty()) gError = message;
      throw Failed();
    }
    // Forms it takes but has no reading of (L*a*b* in planes).
    TIFFRGBAImage image;
    const bool begun = TIFFRGBAImageBegin(&image, tiff, 0, message) != 0;
    TIFFRGBAImageEnd(&image);
    if (!begun) {
      out->why = kPictureFormNotRead;
      out->reason = "its colours are " + ModelName(photometric) + " of " + std::to_string(bits) + "-bit samples" +
                    (planar == PLANARCONFIG_SEPARATE ? " stored plane by plane" : "") +
                    ", which this program does not read";
      out->pixels = nullptr;
      return;
    }
  }
  std::vector<unsigned char> palette;
  Sampling sampling = layout.sampling;
  if (sampling.model == Model::Palette) {
    palette = PaletteOf16Bits(tiff);
    sampling.map = palette.data();
  }
  // Planes are read each from its own strips and put together as one strip of pixels.
  const bool planes = planar == PLANARCONFIG_SEPARATE && ncn > 1 && !rgba;
  DeflateCheck check = baseCheck;
  check.bits = bits;
  check.stride = planes ? 1 : ncn;
  // A strip or tile (or plane of one) as decoded: rows of its samples packed, each from a byte.
  const size_t readRowBytes = (static_cast<size_t>(tileWidth0) * (planes ? 1 : ncn) * bits + 7) / 8;
  const bool unpacked = bits == 12;
  const bool unpackedWhiteAtZero = unpacked && sampling.whiteAtZero;
  if (unpacked) sampling.whiteAtZero = false;
  std::vector<unsigned char> buffer(static_cast<size_t>(tileWidth0) * tileHeight0 * pixelBytes);
  std::vector<unsigned char> raw(planes || unpacked ? readRowBytes * tileHeight0 : 0);
  std::vector<unsigned char> plane(planes && unpacked ? static_cast<size_t>(tileWidth0) * tileHeight0 * sampleBytes : 0);
  std::vector<unsigned char> native;
  std::vector<float> halves;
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
      for (uint16_t p = 0; p < (planes ? ncn : 1); ++p) {
        const uint32_t which = index + p * perPlane;
        unsigned char* into = planes || unpacked ? raw.data() : buffer.data();
        const tmsize_t size = static_cast<tmsize_t>(planes || unpacked ? raw.size() : buffer.size());
        const tmsize_t got = tiled ? TIFFReadEncodedTile(tiff, which, into, size) : TIFFReadEncodedStrip(tiff, which, into, size);
        // Rows read as RGBA are kept whatever libtiff said of them (it is heard); others are not.
        Check(got >= 0 || asStored);
        if (check.on && gCheck.empty()) {
          const std::string failure = DeflateDamage(tiff, which, tiled, into, readRowBytes, rowsRead, check);
          if (!failure.empty()) gCheck = CheckFailed(failure, which, tiled);
        }
        const unsigned char* samples = into;
        if (unpacked) {
          unsigned char* to = planes ? plane.data() : buffer.data();
          Unpacked12(into, rowsRead, static_cast<size_t>(tileWidth0) * (planes ? 1 : ncn), readRowBytes,
                     unpackedWhiteAtZero, reinterpret_cast<uint16_t*>(to));
          samples = to;
        }
        if (planes) Interleaved(samples, static_cast<size_t>(tileWidth0) * rowsRead, sampleBytes, ncn, p, buffer.data());
      }
      for (uint32_t i = 0; i < tileHeight; ++i) {
        const unsigned char* in = buffer.data() + static_cast<size_t>(i) * tileWidth0 * pixelBytes;
        unsigned char* row = at + (imageY + i) * rowBytes;
        if (asStored)
          FromEightBits(in, static_cast<int>(tileWidth), ncn, channels, row);
        else
          ToPicture(in, static_cast<int>(tileWidth), sampling, type, native, halves, row);
      }
    }
  }
  out->turn = orientation;
  out->turnWhole = rgba || asStored ? 0 : 1;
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
  bool throughRgba = false;
  try {
    Decode(tiff.get(), flags, check, &picture, &throughRgba);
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
  if (gError.empty() && gDamage.empty() && check.on && throughRgba && picture.pixels) {
    const bool tiled = TIFFIsTiled(tiff.get()) != 0;
    const uint32_t count = tiled ? TIFFNumberOfTiles(tiff.get()) : TIFFNumberOfStrips(tiff.get());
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
