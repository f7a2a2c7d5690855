// Every layout libtiff writes, written here by libtiff itself: depths of 1 to 64 bits, one to five
// samples, grey (black or white at 0), RGB, palettes, CMYK and other inks, YCbCr, L*a*b*, extra
// samples associated and not, float and signed samples, in strips and tiles (the last column of
// tiles cut by the width), contiguous or in planes, with each compression, in both byte orders and
// BigTIFF. Each is read, with every flag the readers use, as its writer shows it (its samples, or
// libtiff's RGBA reading where it converts the colours), or refused naming its form.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <tiffio.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "imaging/PictureFiles.h"
#include "imaging/PictureHelper.h"
#include "tests/support/TestPaths.h"

namespace {

// The sizes are set against the tile. 37 columns make three tile columns (0, 16, 32), and the last
// holds 5 picture columns and 11 of padding. 23 rows make two tile rows, and the second holds 7.
constexpr int kWidth = 37, kHeight = 23, kTile = 16;

// Each written layout is read once with each of these flags. IMREAD_UNCHANGED is compared with the
// expected picture as it stands; the other flags go through AsFlagsAsk.
const int kFlagsUsed[] = {cv::IMREAD_UNCHANGED, cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR, cv::IMREAD_GRAYSCALE,
                          cv::IMREAD_COLOR};

// Short names for the ExtraSamples codes: unassociated alpha, associated alpha, and an extra of no
// stated meaning.
constexpr uint16_t kAlpha = EXTRASAMPLE_UNASSALPHA, kAssociated = EXTRASAMPLE_ASSOCALPHA,
                   kUnspecified = EXTRASAMPLE_UNSPECIFIED;

// bits and samples are written as BitsPerSample and SamplesPerPixel. photometric and format are
// written as their tag values, except that RGB under JPEG is written as YCbCr.
struct Form {
  const char* name;
  int bits, samples, photometric, format;
  std::vector<uint16_t> extras;  // ExtraSamples
  int type;                      // the picture read unchanged (-1 where it is refused)
  // Read: the words refusing it in 8-bit grey or colour (samples deeper than 16 bits), or in a
  // storage libtiff's RGBA reading does not read (colours it converts). Refused: naming its form.
  const char* words = "";
  bool convertedColours = false;  // libtiff's RGBA reading is its truth
  // Truth and MapOf multiply each 8-bit map value by it. 256 and 257 give a 16-bit map that is
  // read back by its high byte. 1 leaves every entry at most 255, so the map is taken as 8-bit.
  int mapScale = 256;             // palettes: the map holds index values times this
};

// words is checked only where a form is refused. For a form with a type, that happens when it is
// deeper than 16 bits under a narrowing flag, or when it has convertedColours and libtiff's RGBA
// reading returns nothing.
const std::vector<Form> kForms = {
    {"grey1", 1, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, {}, CV_8UC1},
    {"grey2", 2, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, {}, CV_8UC1},
    {"grey4", 4, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, {}, CV_8UC1},
    {"grey8", 8, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, {}, CV_8UC1},
    {"grey12", 12, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, {}, CV_16UC1},
    {"grey16", 16, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, {}, CV_16UC1},
    {"white1", 1, 1, PHOTOMETRIC_MINISWHITE, SAMPLEFORMAT_UINT, {}, CV_8UC1},
    {"white8", 8, 1, PHOTOMETRIC_MINISWHITE, SAMPLEFORMAT_UINT, {}, CV_8UC1},
    {"white12", 12, 1, PHOTOMETRIC_MINISWHITE, SAMPLEFORMAT_UINT, {}, CV_16UC1},
    {"white16", 16, 1, PHOTOMETRIC_MINISWHITE, SAMPLEFORMAT_UINT, {}, CV_16UC1},
    {"grey8-alpha", 8, 2, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, {kAlpha}, CV_8UC1},
    {"grey8-associated", 8, 2, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, {kAssociated}, CV_8UC1},
    {"grey8-extras", 8, 3, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, {kUnspecified, kUnspecified}, CV_8UC1},
    {"grey12-alpha", 12, 2, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, {kAlpha}, CV_16UC1},
    {"grey16-alpha", 16, 2, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, {kAlpha}, CV_16UC1},
    {"grey16-associated", 16, 2, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, {kAssociated}, CV_16UC1},
    {"grey16-extras", 16, 3, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, {kUnspecified, kUnspecified}, CV_16UC1},
    {"grey16-four-extras", 16, 5, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, {kAlpha, kUnspecified, kUnspecified, kUnspecified}, CV_16UC1},
    {"signed8", 8, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_INT, {}, CV_8SC1},
    {"signed16", 16, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_INT, {}, CV_16SC1},
    {"signed16-alpha", 16, 2, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_INT, {kAlpha}, CV_16SC1},
    {"signed32", 32, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_INT, {}, CV_32SC1, "signed integers of 32 bits"},
    {"unsigned32", 32, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, {}, -1, "unsigned integers of 32 bits"},
    {"signed64", 64, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_INT, {}, -1, "signed integers of 64 bits"},
    {"half", 16, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_IEEEFP, {}, CV_32FC1, "floating-point numbers of 16 bits"},
    {"float", 32, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_IEEEFP, {}, CV_32FC1, "floating-point numbers of 32 bits"},
    {"double", 64, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_IEEEFP, {}, CV_64FC1, "floating-point numbers of 64 bits"},
    {"half-alpha", 16, 2, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_IEEEFP, {kAssociated}, CV_32FC1, "floating-point numbers of 16 bits"},
    {"float-alpha", 32, 2, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_IEEEFP, {kAlpha}, CV_32FC1, "floating-point numbers of 32 bits"},
    {"rgb8", 8, 3, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, {}, CV_8UC3},
    {"rgba8", 8, 4, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, {kAlpha}, CV_8UC4},
    {"rgba8-associated", 8, 4, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, {kAssociated}, CV_8UC4},
    {"rgba8-fifth", 8, 5, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, {kAlpha, kUnspecified}, CV_8UC4},
    {"rgb4", 4, 3, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, {}, -1, "of 4 bits in colour"},
    {"rgb12", 12, 3, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, {}, CV_16UC3},
    {"rgb16", 16, 3, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, {}, CV_16UC3},
    {"rgba16", 16, 4, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, {kAlpha}, CV_16UC4},
    {"rgba16-associated", 16, 4, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, {kAssociated}, CV_16UC4},
    {"rgba16-fifth", 16, 5, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, {kAssociated, kUnspecified}, CV_16UC4},
    {"rgb-signed16", 16, 3, PHOTOMETRIC_RGB, SAMPLEFORMAT_INT, {}, CV_16SC3},
    {"rgb-half", 16, 3, PHOTOMETRIC_RGB, SAMPLEFORMAT_IEEEFP, {}, CV_32FC3, "floating-point numbers of 16 bits"},
    {"rgb-float", 32, 3, PHOTOMETRIC_RGB, SAMPLEFORMAT_IEEEFP, {}, CV_32FC3, "floating-point numbers of 32 bits"},
    {"rgba-float", 32, 4, PHOTOMETRIC_RGB, SAMPLEFORMAT_IEEEFP, {kAlpha}, CV_32FC4, "floating-point numbers of 32 bits"},
    {"rgb-double", 64, 3, PHOTOMETRIC_RGB, SAMPLEFORMAT_IEEEFP, {}, CV_64FC3, "floating-point numbers of 64 bits"},
    {"rgba-double", 64, 4, PHOTOMETRIC_RGB, SAMPLEFORMAT_IEEEFP, {kAlpha}, CV_64FC4, "floating-point numbers of 64 bits"},
    {"rgb-signed32", 32, 3, PHOTOMETRIC_RGB, SAMPLEFORMAT_INT, {}, CV_32SC3, "signed integers of 32 bits"},
    {"palette1", 1, 1, PHOTOMETRIC_PALETTE, SAMPLEFORMAT_UINT, {}, CV_8UC3},
    {"palette2", 2, 1, PHOTOMETRIC_PALETTE, SAMPLEFORMAT_UINT, {}, CV_8UC3, "", false, 257},
    {"palette4", 4, 1, PHOTOMETRIC_PALETTE, SAMPLEFORMAT_UINT, {}, CV_8UC3},
    {"palette8", 8, 1, PHOTOMETRIC_PALETTE, SAMPLEFORMAT_UINT, {}, CV_8UC3},
    {"palette8-times-257", 8, 1, PHOTOMETRIC_PALETTE, SAMPLEFORMAT_UINT, {}, CV_8UC3, "", false, 257},
    {"palette8-of-8-bits", 8, 1, PHOTOMETRIC_PALETTE, SAMPLEFORMAT_UINT, {}, CV_8UC3, "", false, 1},
    {"palette16", 16, 1, PHOTOMETRIC_PALETTE, SAMPLEFORMAT_UINT, {}, CV_8UC3},
    {"cmyk8", 8, 4, PHOTOMETRIC_SEPARATED, SAMPLEFORMAT_UINT, {}, CV_8UC4},
    {"cmyk8-alpha", 8, 5, PHOTOMETRIC_SEPARATED, SAMPLEFORMAT_UINT, {kAlpha}, CV_8UC4},
    {"cmyk16", 16, 4, PHOTOMETRIC_SEPARATED, SAMPLEFORMAT_UINT, {}, CV_16UC4},
    {"cmyk16-alpha", 16, 5, PHOTOMETRIC_SEPARATED, SAMPLEFORMAT_UINT, {kAlpha}, CV_16UC4},
    {"cmyk-float", 32, 4, PHOTOMETRIC_SEPARATED, SAMPLEFORMAT_IEEEFP, {}, -1, "CMYK in samples that are floating-point"},
    {"inks3-8", 8, 3, PHOTOMETRIC_SEPARATED, SAMPLEFORMAT_UINT, {}, -1, "3 inks other than CMYK"},
    {"inks3-16", 16, 3, PHOTOMETRIC_SEPARATED, SAMPLEFORMAT_UINT, {}, -1, "3 inks other than CMYK"},
    {"ycbcr8", 8, 3, PHOTOMETRIC_YCBCR, SAMPLEFORMAT_UINT, {}, CV_8UC3, "YCbCr", true},
    {"ycbcr16", 16, 3, PHOTOMETRIC_YCBCR, SAMPLEFORMAT_UINT, {}, -1, "YCbCr in samples that are unsigned integers of 16 bits"},
    {"cielab8", 8, 3, PHOTOMETRIC_CIELAB, SAMPLEFORMAT_UINT, {}, CV_8UC3, "CIE L*a*b* of 8-bit samples stored plane by plane", true},
    {"cielab16", 16, 3, PHOTOMETRIC_CIELAB, SAMPLEFORMAT_UINT, {}, CV_8UC3, "CIE L*a*b* of 16-bit samples stored plane by plane", true},
    {"icclab8", 8, 3, PHOTOMETRIC_ICCLAB, SAMPLEFORMAT_UINT, {}, -1, "ICC L*a*b*"},
    {"icclab16", 16, 3, PHOTOMETRIC_ICCLAB, SAMPLEFORMAT_UINT, {}, -1, "ICC L*a*b*"},
    {"itulab8", 8, 3, PHOTOMETRIC_ITULAB, SAMPLEFORMAT_UINT, {}, -1, "ITU L*a*b*"},
};

// These forms are read a second time outside DecodedInProcess, in the first storage only. That
// read must match the in-process read in refusal, type and every value.
const std::set<std::string> kThroughTheHelper = {"grey16-alpha", "cmyk16", "palette8", "float-alpha", "grey12",
                                                  "white16", "cielab16", "unsigned32", "rgba-double", "cmyk8-alpha"};

// The fields after compression are positional: predictor, tiled, planes, bigEndian, bigTiff, all
// off unless set, and kStorages sets them in that order.
struct Storage {
  const char* name;
  int compression;
  bool predictor = false;
  bool tiled = false, planes = false, bigEndian = false, bigTiff = false;
};

// Each name lists what the entry turns on. msb is big-endian, planes is PLANARCONFIG_SEPARATE, and
// bigtiff is the 64-bit offset format. Combinations that a codec cannot take are skipped by
// Writable.
const std::vector<Storage> kStorages = {
    {"none", COMPRESSION_NONE},
    {"lzw-msb", COMPRESSION_LZW, false, false, false, true},
    {"deflate-tiles", COMPRESSION_ADOBE_DEFLATE, false, true},
    {"deflate-predictor-planes", COMPRESSION_ADOBE_DEFLATE, true, false, true},
    {"packbits-tiles-planes-msb-bigtiff", COMPRESSION_PACKBITS, false, true, true, true, true},
    {"lzw-predictor-tiles-bigtiff", COMPRESSION_LZW, true, true, false, false, true},
    {"zstd", COMPRESSION_ZSTD},
    {"lzma-tiles", COMPRESSION_LZMA, false, true},
    {"group4", COMPRESSION_CCITTFAX4},
    {"group3-msb", COMPRESSION_CCITTFAX3, false, false, false, true},
    {"jpeg", COMPRESSION_JPEG},
    {"jpeg-tiles", COMPRESSION_JPEG, false, true},
};

// JPEG is the only lossy codec here. Its pictures are checked against libtiff's RGBA reading of
// the file, not against the samples written.
bool Lossy(const Storage& storage) { return storage.compression == COMPRESSION_JPEG; }

// Whether libtiff writes the form so: its codecs' own limits.
bool Writable(const Form& form, const Storage& storage) {
  // A codec left out of the libtiff build skips every form in that storage; the count at the end
  // of the test bounds how many may go.
  if (!TIFFIsCODECConfigured(static_cast<uint16_t>(storage.compression))) return false;
  const bool fax = storage.compression == COMPRESSION_CCITTFAX3 || storage.compression == COMPRESSION_CCITTFAX4;
  // This check applies both ways. The fax codecs take only one-sample 1-bit non-palette forms
  // (grey1, white1), and those forms go only to the fax codecs, so palette1 is the only 1-bit form
  // in the other storages.
  if (fax != (form.bits == 1 && form.samples == 1 && form.photometric != PHOTOMETRIC_PALETTE)) return false;
  // JPEG takes only 8-bit unsigned grey or RGB.
  if (Lossy(storage))
    return form.bits == 8 && form.format == SAMPLEFORMAT_UINT &&
           ((form.photometric == PHOTOMETRIC_MINISBLACK && form.samples == 1) ||
            (form.photometric == PHOTOMETRIC_RGB && form.samples == 3));
  // With a predictor, depths of 1, 2, 4 and 12 bits are skipped.
  if (storage.predictor) return form.bits == 8 || form.bits == 16 || form.bits == 32 || form.bits == 64;
  return true;
}

// The raw bits of sample s of pixel (x, y): spread over the whole range of the form's samples.
uint64_t SampleOf(const Form& form, int x, int y, int s) {
  // A hash of the position and the sample index; s + 1 keeps sample 0 in the mix. It depends only
  // on its arguments, so Written and Truth compute the same raw value for each sample on their
  // own.
  uint64_t h = (static_cast<uint64_t>(x) * 73856093u) ^ (static_cast<uint64_t>(y) * 19349663u) ^
               (static_cast<uint64_t>(s + 1) * 83492791u);
  h = (h ^ (h >> 13)) * 0x9E3779B97F4A7C15ull;
  h ^= h >> 29;
  if (form.format == SAMPLEFORMAT_IEEEFP) {
    // The result is a multiple of 1/256 from -4 to 4, since h % 2049 gives 0 to 2048. For example,
    // 1536 becomes 512 / 256 = 2.0. With at most 11 significant bits, each value fits a 16-bit
    // float exactly.
    const double value = static_cast<double>(static_cast<int>(h % 2049) - 1024) / 256;  // exact in 16 bits
    if (form.bits == 16) {
      const _Float16 half = static_cast<_Float16>(value);
      uint16_t bits;
      std::memcpy(&bits, &half, 2);
      return bits;
    }
    if (form.bits == 32) {
      // The factor moves each nonzero value off the 1/256 grid, so a 32-bit sample holds values
      // that a 16-bit float would round.
      const float single = static_cast<float>(value * 1.0001);
      uint32_t bits;
      std::memcpy(&bits, &single, 4);
      return bits;
    }
    // A change of one part in 10^9 is below a 32-bit float's relative precision, so 64-bit samples
    // hold values that a float would round.
    const double wide = value * 1.000000001;
    uint64_t bits;
    std::memcpy(&bits, &wide, 8);
    return bits;
  }
  // A 16-bit palette's indices are kept from 0 to 999, while its map still has 65536 entries per
  // curve.
  if (form.photometric == PHOTOMETRIC_PALETTE && form.bits == 16) return h % 1000;  // indices of its map
  // Masks to the form's width; for example, 12 bits keep h & 0xFFF. 64 bits keep h whole, because
  // a shift by 64 is undefined.
  return form.bits == 64 ? h : h & ((uint64_t{1} << form.bits) - 1);
}

// The map of a palette of the form: its three curves, red first.
std::vector<uint16_t> MapOf(const Form& form) {
  // count is 2^bits entries per curve: 4 for palette2, 65536 for palette16.
  const size_t count = size_t{1} << form.bits;
  std::vector<uint16_t> map(3 * count);
  // i / count is the curve (0 red, 1 green, 2 blue), which adds 31 per curve. Example: palette2
  // with mapScale 257 and i = 5 (green, index 1) gives (485 + 31) % 256 = 4, stored as 1028.
  for (size_t i = 0; i < 3 * count; ++i) map[i] = static_cast<uint16_t>((i * 97 + i / count * 31) % 256 * form.mapScale);
  return map;
}

// Samples of a row packed as the form stores them: whole bytes in this machine's order (libtiff
// swaps them for the file's), fewer bits first bit first.
void Packed(const std::vector<uint64_t>& samples, int bits, std::vector<unsigned char>* out) {
  // A row rounds up to whole bytes. For example, 37 samples of 12 bits are 444 bits, which take 56
  // bytes; the zero fill supplies the padding bits.
  out->assign((samples.size() * bits + 7) / 8, 0);
  // Byte-wide depths are copied in host order, and libtiff swaps them for a big-endian file.
  if (bits % 8 == 0) {
    for (size_t i = 0; i < samples.size(); ++i) {
      const uint64_t v = samples[i];
      if (bits == 8) (*out)[i] = static_cast<unsigned char>(v);
      if (bits == 16) { const uint16_t w = static_cast<uint16_t>(v); std::memcpy(&(*out)[2 * i], &w, 2); }
      if (bits == 32) { const uint32_t w = static_cast<uint32_t>(v); std::memcpy(&(*out)[4 * i], &w, 4); }
      if (bits == 64) std::memcpy(&(*out)[8 * i], &v, 8);
    }
    return;
  }
  // Other depths are packed most significant bit first, running on across bytes; a 12-bit sample
  // fills one byte and the high half of the next. The OR works because out starts zeroed.
  size_t at = 0;
  for (const uint64_t v : samples)
    for (int b = bits - 1; b >= 0; --b, ++at)
      if (v >> b & 1) (*out)[at / 8] |= static_cast<unsigned char>(0x80 >> (at % 8));
}

// The form written with libtiff in the storage; false where libtiff would not.
bool Written(const std::string& path, const Form& form, const Storage& storage) {
  // The mode letters follow libtiff: b or l picks the file's byte order, and 8 writes BigTIFF.
  const std::string mode = std::string("w") + (storage.bigEndian ? "b" : "l") + (storage.bigTiff ? "8" : "");
  TIFF* tiff = TIFFOpen(path.c_str(), mode.c_str());
  if (!tiff) return false;
  // RGB under JPEG is stored as YCbCr, and libtiff converts the RGB scanlines it is given because
  // of JPEGCOLORMODE_RGB below.
  const bool jpeg = Lossy(storage), ycbcr = jpeg && form.photometric == PHOTOMETRIC_RGB;
  // A one-sample form is written contiguous even in a planes storage.
  const bool planes = storage.planes && form.samples > 1;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, form.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, form.samples);
  TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, form.format);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, ycbcr ? PHOTOMETRIC_YCBCR : form.photometric);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, storage.compression);
  // This JPEG tag and the codec tags below are set after COMPRESSION, because libtiff knows a
  // codec's tags only once that codec is chosen.
  if (jpeg) TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 90);
  // Their least effort: the default's encoders take tens of megabytes each.
  if (storage.compression == COMPRESSION_LZMA) TIFFSetField(tiff, TIFFTAG_LZMAPRESET, 0);
  if (storage.compression == COMPRESSION_ZSTD) TIFFSetField(tiff, TIFFTAG_ZSTD_LEVEL, 1);
  if (ycbcr) TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  // Plain YCbCr forms are written without subsampling, so each pixel's three samples lie side by
  // side like any contiguous pixel.
  if (form.photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
  // Floating-point samples take the floating-point predictor, and the rest take the horizontal
  // one.
  if (storage.predictor)
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, form.format == SAMPLEFORMAT_IEEEFP ? PREDICTOR_FLOATINGPOINT : PREDICTOR_HORIZONTAL);
  if (!form.extras.empty())
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, static_cast<uint16_t>(form.extras.size()), form.extras.data());
  // Only palette forms get a map. The tag takes its three curves, each count entries long, as
  // three pointers.
  const std::vector<uint16_t> map = form.photometric == PHOTOMETRIC_PALETTE ? MapOf(form) : std::vector<uint16_t>();
  if (!map.empty()) {
    const size_t count = map.size() / 3;
    TIFFSetField(tiff, TIFFTAG_COLORMAP, map.data(), map.data() + count, map.data() + 2 * count);
  }
  // One sample per pixel per pass when planes are separate, so each plane is written in its own
  // pass.
  const int perPass = planes ? 1 : form.samples;
  std::vector<uint64_t> samples;
  std::vector<unsigned char> packed;
  bool written = true;
  // The samples of plane p (or all) from (x, y), count pixels of them, zero past the picture.
  auto gather = [&](int p, int x0, int y, int count) {
    samples.clear();
    for (int x = x0; x < x0 + count; ++x)
      for (int s = 0; s < perPass; ++s)
        samples.push_back(x < kWidth && y < kHeight ? SampleOf(form, x, y, planes ? p : s) : 0);
  };
  if (storage.tiled) {
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, kTile);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, kTile);
  } else {
    // Strips of 8 rows split the 23 rows into 8, 8 and 7; JPEG strips of 16 rows split them into
    // 16 and 7.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, jpeg ? 16 : 8);
  }
  // Separate planes take form.samples passes, with sample p in each pass. Contiguous storage takes
  // one pass that carries all samples.
  for (int p = 0; p < (planes ? form.samples : 1); ++p) {
    if (storage.tiled) {
      // The bytes in one tile row, rounded up. For example, 16 pixels of three 12-bit samples are
      // 576 bits, or 72 bytes; 16 one-bit samples take 2 bytes.
      const size_t rowBytes = (static_cast<size_t>(kTile) * perPass * form.bits + 7) / 8;
      std::vector<unsigned char> tile(rowBytes * kTile);
      // Tiles sit at x = 0, 16, 32 and y = 0, 16, giving six per plane. Each tile is a full 16 by
      // 16, padded by gather.
      for (int y = 0; y < kHeight; y += kTile)
        for (int x = 0; x < kWidth; x += kTile) {
          for (int r = 0; r < kTile; ++r) {
            gather(p, x, y + r, kTile);
            Packed(samples, form.bits, &packed);
            // packed holds exactly rowBytes here, because gather gave kTile pixels of perPass
            // samples.
            std::memcpy(&tile[r * rowBytes], packed.data(), rowBytes);
          }
          // Once a write fails, written stays false, and the && skips every later write. A
          // negative return is libtiff's failure.
          written = written && TIFFWriteTile(tiff, tile.data(), x, y, 0, static_cast<uint16_t>(p)) >= 0;
        }
    } else {
      for (int y = 0; y < kHeight; ++y) {
        gather(p, 0, y, kWidth);
        Packed(samples, form.bits, &packed);
        // Rows go in rising order, and all rows of one plane are written before the next plane.
        written = written && TIFFWriteScanline(tiff, packed.data(), static_cast<uint32_t>(y), static_cast<uint16_t>(p)) >= 0;
      }
    }
  }
  // TIFFClose flushes the last data and the directory before freeing the handle.
  TIFFClose(tiff);
  return written;
}

// What libtiff's RGBA reading makes of the file, in OpenCV's order, of the channels given.
cv::Mat ReadThroughRgba(const std::string& path, int channels) {
  // Any failure, in opening or in reading, returns an empty picture; the test then expects a form
  // with converted colours to be refused.
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  std::vector<uint32_t> rgba(static_cast<size_t>(kWidth) * kHeight);
  // ORIENTATION_TOPLEFT puts raster row 0 at the picture's top. The stop argument of 0 asks
  // libtiff to carry on past errors.
  const bool read = tiff && TIFFReadRGBAImageOriented(tiff, kWidth, kHeight, rgba.data(), ORIENTATION_TOPLEFT, 0);
  if (tiff) TIFFClose(tiff);
  if (!read) return cv::Mat();
  // channels is 1, 3 or 4, taken from the form's type.
  cv::Mat picture(kHeight, kWidth, CV_8UC(channels));
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t p = rgba[static_cast<size_t>(y) * kWidth + x];
      // The components are reordered into OpenCV's blue, green, red, alpha.
      const unsigned char bgra[] = {static_cast<unsigned char>(TIFFGetB(p)), static_cast<unsigned char>(TIFFGetG(p)),
                                    static_cast<unsigned char>(TIFFGetR(p)), static_cast<unsigned char>(TIFFGetA(p))};
      unsigned char* to = picture.ptr(y) + x * channels;
      // One channel keeps red. Three channels copy blue, green and red and drop alpha, and four
      // keep all.
      if (channels == 1)
        to[0] = bgra[2];
      else
        std::memcpy(to, bgra, channels);
    }
  return picture;
}

// The picture the writer wrote, read unchanged: grey (its first sample; white at 0 turned), RGB
// with its first extra as alpha, CMYK as libtiff makes colour of it (its first extra as alpha), a
// palette as libtiff's RGBA reading maps it; fewer than 8 bits spread to 8, 12 bits made 16.
cv::Mat Truth(const Form& form) {
  // Only forms with a type reach here, and its depth and channel count decide how values are
  // stored below.
  cv::Mat picture(kHeight, kWidth, form.type);
  const int channels = picture.channels();
  const std::vector<uint16_t> map = form.photometric == PHOTOMETRIC_PALETTE ? MapOf(form) : std::vector<uint16_t>();
  bool sixteenBitMap = false;
  // A map with any entry above 255 is read as 16-bit, each entry by its high byte; for example, 4
  // × 257 = 1028 gives 4. With mapScale 1, entries are taken as they stand.
  for (const uint16_t v : map) sixteenBitMap = sixteenBitMap || v > 255;
  // The largest raw sample: 255 for 8 bits, 4095 for 12, and all ones for 64 bits.
  const uint64_t top = form.bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << form.bits) - 1;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      double values[4] = {};
      auto sample = [&](int s) { return SampleOf(form, x, y, s); };
      if (form.photometric == PHOTOMETRIC_PALETTE) {
        const size_t count = map.size() / 3, index = sample(0);
        for (int c = 0; c < 3; ++c) {
          // The curves run red, green, blue, and 2 - c reads them backwards, so values follows
          // OpenCV's blue-green-red.
          const uint16_t v = map[(2 - c) * count + index];
          values[c] = sixteenBitMap ? v >> 8 : v;
        }
      } else if (form.photometric == PHOTOMETRIC_SEPARATED) {
        const double most = static_cast<double>(top);
        // Each colour is (top - K) × (top - ink) / top in integers. Blue comes from yellow (sample
        // 2) and red from cyan (sample 0). Example at 8 bits, K = 55, C = 105: 200 × 150 / 255 =
        // 117 red. The product fits in 64 bits even for 16-bit samples.
        const uint64_t k = top - sample(3);
        for (int c = 0; c < 3; ++c) values[c] = static_cast<double>(k * (top - sample(2 - c)) / top);
        // A fifth sample is the alpha; without one, the pixel is opaque at top.
        values[3] = form.samples > 4 ? static_cast<double>(sample(4)) : most;
      } else {
        for (int c = 0; c < channels; ++c) {
          // Grey takes sample 0 only and drops alpha and extras. Colour swaps the first three
          // samples into blue-green-red and keeps the fourth as alpha, dropping any fifth.
          const uint64_t raw = sample(channels == 1 ? 0 : c < 3 ? 2 - c : c);
          double v;
          if (form.format == SAMPLEFORMAT_IEEEFP && form.bits == 16) {
            _Float16 half;
            const uint16_t bits = static_cast<uint16_t>(raw);
            std::memcpy(&half, &bits, 2);
            v = static_cast<double>(half);
          } else if (form.format == SAMPLEFORMAT_IEEEFP && form.bits == 32) {
            float single;
            const uint32_t bits = static_cast<uint32_t>(raw);
            std::memcpy(&single, &bits, 4);
            v = single;
          } else if (form.format == SAMPLEFORMAT_IEEEFP) {
            std::memcpy(&v, &raw, 8);
          } else if (form.format == SAMPLEFORMAT_INT) {
            // Sign extension: the sample's top bit goes to bit 63 and comes back by an arithmetic
            // shift. For example, the 8-bit value 0xF0 becomes -16.
            v = static_cast<double>(static_cast<int64_t>(raw << (64 - form.bits)) >> (64 - form.bits));
          } else {
            // White-at-0 forms are turned, so raw 0 becomes top.
            const uint64_t u = form.photometric == PHOTOMETRIC_MINISWHITE ? top - raw : raw;
            // Below 8 bits, the range is stretched to 0 to 255; for 2 bits, 2 × 255 / 3 = 170. A
            // 12-bit value moves to the top of 16 bits, so 0xABC becomes 0xABC0. Other unsigned
            // depths stay as they are.
            v = static_cast<double>(form.bits < 8 ? u * 255 / top : form.bits == 12 ? u << 4 : u);
          }
          values[c] = v;
        }
      }
      for (int c = 0; c < channels; ++c) {
        switch (picture.depth()) {
          case CV_8U: picture.ptr<uint8_t>(y)[x * channels + c] = static_cast<uint8_t>(values[c]); break;
          case CV_8S: picture.ptr<int8_t>(y)[x * channels + c] = static_cast<int8_t>(values[c]); break;
          case CV_16U: picture.ptr<uint16_t>(y)[x * channels + c] = static_cast<uint16_t>(values[c]); break;
          case CV_16S: picture.ptr<int16_t>(y)[x * channels + c] = static_cast<int16_t>(values[c]); break;
          case CV_32S: picture.ptr<int32_t>(y)[x * channels + c] = static_cast<int32_t>(values[c]); break;
          case CV_32F: picture.ptr<float>(y)[x * channels + c] = static_cast<float>(values[c]); break;
          // default covers CV_64F, the only depth left among the forms' types.
          default: picture.ptr<double>(y)[x * channels + c] = values[c]; break;
        }
      }
    }
  return picture;
}

// The picture read unchanged as flags ask for it: its depth kept (ANYDEPTH) or made 8 bits as
// libtiff's RGBA reading makes 16 (grey by the high byte, colour rounded); colour kept (ANYCOLOR),
// asked for or made grey, alpha left out.
cv::Mat AsFlagsAsk(const cv::Mat& unchanged, int flags) {
  // UNCHANGED returns the truth itself, and every other flag set is derived from it.
  if (flags == cv::IMREAD_UNCHANGED) return unchanged;
  cv::Mat picture = unchanged;
  // Only 8S, 16U and 16S reach here, because the test refuses deeper forms under narrowing flags
  // before calling this.
  if (!(flags & cv::IMREAD_ANYDEPTH) && picture.depth() != CV_8U) {
    cv::Mat bytes(picture.size(), CV_8UC(picture.channels()));
    if (picture.depth() == CV_8S) {
      // Signed bytes keep their bits, so -16 becomes 240.
      std::memcpy(bytes.data, picture.data, picture.total() * picture.elemSize());
    } else {
      // words shares picture's data, so 16S values are read as their 16-bit patterns.
      const cv::Mat words(picture.size(), CV_16UC(picture.channels()), picture.data);  // 16S as its bits
      for (size_t i = 0; i < picture.total() * picture.channels(); ++i) {
        const unsigned v = reinterpret_cast<const uint16_t*>(words.data)[i];
        // Grey keeps the high byte, so 0xABC0 becomes 0xAB. Colour rounds by 257; for example,
        // 1000 gives 1128 / 257 = 4.
        bytes.data[i] = static_cast<unsigned char>(picture.channels() == 1 ? v >> 8 : (v + 128) / 257);
      }
    }
    picture = bytes;
  }
  // IMREAD_GRAYSCALE is 0, so it never asks for colour. ANYDEPTH | ANYCOLOR keeps colour only
  // where there is more than one channel.
  const bool colour = (flags & cv::IMREAD_COLOR) || ((flags & cv::IMREAD_ANYCOLOR) && picture.channels() > 1);
  std::vector<cv::Mat> planes;
  cv::split(picture, planes);
  if (colour) {
    // Grey is copied into three planes. resize(3) then drops a fourth plane, the alpha.
    if (planes.size() == 1) planes = {planes[0], planes[0], planes[0]};
    planes.resize(3);
    cv::merge(planes, picture);
  } else if (planes.size() > 1) {
    // imread's grey: weights of 0.299, 0.587 and 0.114 in 14 bits, rounded.
    cv::Mat grey(picture.size(), CV_8UC1);
    // The weights sum to 16384, and adding 8192 rounds half up. Pure red 255 gives (255 × 4899 +
    // 8192) >> 14 = 76. Only 8-bit planes get here, since a grey request without ANYDEPTH was
    // narrowed above.
    for (int y = 0; y < grey.rows; ++y)
      for (int x = 0; x < grey.cols; ++x)
        grey.at<uint8_t>(y, x) = static_cast<uint8_t>(
            (planes[2].at<uint8_t>(y, x) * 4899 + planes[1].at<uint8_t>(y, x) * 9617 + planes[0].at<uint8_t>(y, x) * 1868 + 8192) >> 14);
    picture = grey;
  }
  return picture;
}

// Keeps gPicturesDecodedInProcess true for its lifetime and sets it false when it ends, whatever
// it was before.
struct DecodedInProcess {
  DecodedInProcess() { gPicturesDecodedInProcess = true; }
  ~DecodedInProcess() { gPicturesDecodedInProcess = false; }
};

TEST(TiffLayouts, EveryLayoutReadsAsItsWriterShowsItOrIsRefusedNamingIt) {
  // Counts the layouts written, which is checked against 400 at the end.
  int layouts = 0;
  for (const Form& form : kForms)
    for (const Storage& storage : kStorages) {
      if (!Writable(form, storage)) continue;
      const std::string name = std::string(form.name) + "-" + storage.name;
      SCOPED_TRACE(name);
      const std::string path = TestTempFile(name + ".tif");
      // A write that libtiff refuses ends the whole test.
      ASSERT_TRUE(Written(path, form, storage));
      ++layouts;
      // Colours libtiff converts, in a form its RGBA reading does not read, are refused.
      cv::Mat unchanged;
      if (form.type >= 0) {
        // JPEG and converted colours are checked against libtiff's RGBA reading; every other form
        // is checked against values computed from SampleOf.
        unchanged = form.convertedColours || Lossy(storage) ? ReadThroughRgba(path, CV_MAT_CN(form.type)) : Truth(form);
        // Only forms with converted colours may come back empty from the RGBA reading, and they
        // are then expected to be refused.
        ASSERT_TRUE(!unchanged.empty() || form.convertedColours);
      }
      const bool refused = form.type < 0 || unchanged.empty();
      for (const int flags : kFlagsUsed) {
        SCOPED_TRACE(flags);
        // The start value is not empty, so the reader must clear it to pass the no-refusal check
        // below and must set it when refusing.
        std::string refusal = "left";
        cv::Mat read;
        {
          // The in-process read runs with gPicturesDecodedInProcess true; the flag is set false
          // again before the second read below.
          DecodedInProcess here;
          read = ReadPictureFile(path, flags, &refusal);
        }
        // Through the picture helper too, for the forms once misread there.
        if (&storage == &kStorages[0] && kThroughTheHelper.count(form.name)) {
          std::string helperSays = "left";
          const cv::Mat helper = ReadPictureFile(path, flags, &helperSays);
          EXPECT_EQ(helperSays, refusal);
          EXPECT_EQ(helper.type(), read.type());
          // norm needs equal types, so it runs only when the types match; a mismatch has already
          // failed above.
          if (!read.empty() && helper.type() == read.type()) {
            EXPECT_EQ(cv::norm(helper, read, cv::NORM_INF), 0.0);
          }
        }
        // GRAYSCALE and COLOR narrow to 8 bits, while UNCHANGED and ANYDEPTH | ANYCOLOR keep the
        // depth.
        const bool narrowed = !(flags & cv::IMREAD_ANYDEPTH) && flags != cv::IMREAD_UNCHANGED;
        // Refused forms, and forms of 32S, 32F or 64F under narrowing flags, must give no picture
        // and a refusal that contains words. For example, float under COLOR must name
        // floating-point numbers of 32 bits.
        if (refused || (narrowed && CV_MAT_DEPTH(form.type) >= CV_32S)) {
          EXPECT_TRUE(read.empty());
          EXPECT_NE(refusal, "");
          EXPECT_NE(refusal.find(form.words), std::string::npos) << refusal;
          continue;
        }
        // Every other read must succeed with refusal cleared. It must then match AsFlagsAsk of the
        // truth in type, size and each value.
        EXPECT_EQ(refusal, "");
        const cv::Mat expected = AsFlagsAsk(unchanged, flags);
        EXPECT_EQ(read.type(), expected.type());
        EXPECT_EQ(read.size(), expected.size());
        if (read.type() == expected.type() && read.size() == expected.size()) {
          EXPECT_EQ(cv::norm(read, expected, cv::NORM_INF), 0.0);
        }
      }
    }
  // At least 400 form-and-storage pairs must have been written, so missing codecs cannot quietly
  // skip most of the layouts.
  EXPECT_GT(layouts, 400);
}

}  // namespace
