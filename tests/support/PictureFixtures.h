// Pictures of kinds other than JPEG made in memory: whole, as libtiff and encoders write them, and
// damaged as a disk or a copy leaves them.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/FileContents.h"
#include "tests/support/TestPaths.h"

inline std::string Encoded(const char* extension, const cv::Mat& picture, const std::vector<int>& params = {}) {
  std::vector<unsigned char> bytes;
  if (!cv::imencode(extension, picture, bytes, params)) return std::string();
  return std::string(bytes.begin(), bytes.end());
}

// A colour picture as libtiff writes it: compression as TIFFTAG_COMPRESSION takes it, in strips
// of 16 rows or tiles of 32 x 32.
inline std::string TiffOf(const cv::Mat& bgr, int compression, bool tiled) {
  const std::string path = TestTempFile("written.tif");
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) return std::string();
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, bgr.cols);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, bgr.rows);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
  const bool jpeg = compression == COMPRESSION_JPEG;
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, jpeg ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB);
  if (jpeg) TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  cv::Mat rgb;
  cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
  if (tiled) {
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 32);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, 32);
    std::vector<unsigned char> tile(32 * 32 * 3);
    for (int y = 0; y < rgb.rows; y += 32)
      for (int x = 0; x < rgb.cols; x += 32) {
        std::fill(tile.begin(), tile.end(), 0);
        for (int r = 0; r < 32 && y + r < rgb.rows; ++r)
          for (int c = 0; c < 32 && x + c < rgb.cols; ++c) std::memcpy(&tile[(r * 32 + c) * 3], rgb.ptr(y + r) + (x + c) * 3, 3);
        TIFFWriteTile(tiff, tile.data(), static_cast<uint32_t>(x), static_cast<uint32_t>(y), 0, 0);
      }
  } else {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, jpeg ? rgb.rows : 16);
    for (int y = 0; y < rgb.rows; ++y) TIFFWriteScanline(tiff, rgb.ptr(y), static_cast<uint32_t>(y), 0);
  }
  TIFFClose(tiff);
  return ReadWholeFile(path);
}

// How an RLE BMP's writer ends its rows and its data.
struct RleForm {
  // As ImageMagick writes them: each row's runs padded to a multiple of 4 pixels with index 0, and
  // every row ended by an end-of-line code, the last too.
  bool asImageMagick = false;
  bool endLines = true;    // an end-of-line code after each row (the last but where the end-of-bitmap code follows)
  bool endBitmap = true;   // the end-of-bitmap code after the last row
};

// A BMP of 4 or 8 bits a pixel and a grey palette of 16 (or 256) levels: its headers, palette and
// data (uncompressed where compression is 0), rows from the bottom.
inline std::string PaletteBmpOf(int width, int height, int bits, int compression, const std::string& data) {
  const int levels = bits == 4 ? 16 : 256;
  auto u16 = [](unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
  auto u32 = [&](unsigned v) { return u16(v & 0xFFFF) + u16(v >> 16); };
  std::string palette;
  for (int i = 0; i < levels; ++i) {
    const char v = static_cast<char>(i * 255 / (levels - 1));
    palette += {v, v, v, '\0'};
  }
  const unsigned offset = 14 + 40 + static_cast<unsigned>(palette.size());
  return "BM" + u32(offset + static_cast<unsigned>(data.size())) + u32(0) + u32(offset) + u32(40) +
         u32(static_cast<unsigned>(width)) + u32(static_cast<unsigned>(height)) + u16(1) + u16(static_cast<unsigned>(bits)) +
         u32(static_cast<unsigned>(compression)) + u32(static_cast<unsigned>(data.size())) + u32(2835) + u32(2835) +
         u32(static_cast<unsigned>(levels)) + u32(0) + palette + data;
}

// The grey picture's palette indices, 16 levels (or 256), rows from the bottom.
inline std::vector<std::vector<int>> PaletteRowsOf(const cv::Mat& grey, int bits) {
  const int levels = bits == 4 ? 16 : 256;
  std::vector<std::vector<int>> rows;
  for (int y = grey.rows - 1; y >= 0; --y) {
    std::vector<int> row(grey.cols);
    for (int x = 0; x < grey.cols; ++x) row[x] = grey.at<unsigned char>(y, x) * levels / 256;
    rows.push_back(row);
  }
  return rows;
}

// A grey picture of 16 levels (or 256) as an RLE-compressed BMP (bits 4 or 8): rows from the
// bottom, runs of one value, absolute stretches of three values and more, each row ended as form
// says. ImageMagick's padding lengthens a row's last run where it can, or is a run of its own.
inline std::string RleBmpOf(const cv::Mat& grey, int bits, RleForm form = {}) {
  std::string data;
  const std::vector<std::vector<int>> rows = PaletteRowsOf(grey, bits);
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::vector<int>& row = rows[r];
    size_t lastRun = std::string::npos;
    for (int x = 0; x < grey.cols;) {
      int run = 1;
      while (x + run < grey.cols && run < 255 && row[x + run] == row[x]) ++run;
      int stretch = 0;
      while (run == 1 && x + stretch < grey.cols && stretch < 254 &&
             (x + stretch + 1 >= grey.cols || row[x + stretch + 1] != row[x + stretch]))
        ++stretch;
      if (run == 1 && stretch >= 3) {
        data += {'\0', static_cast<char>(stretch)};
        std::string values;
        if (bits == 8) {
          for (int i = 0; i < stretch; ++i) values += static_cast<char>(row[x + i]);
        } else {
          for (int i = 0; i < stretch; i += 2)
            values += static_cast<char>(row[x + i] << 4 | (i + 1 < stretch ? row[x + i + 1] : 0));
        }
        if (values.size() % 2) values += '\0';
        data += values;
        x += stretch;
        lastRun = std::string::npos;
      } else {
        const int value = bits == 8 ? row[x] : row[x] << 4 | row[x];
        lastRun = data.size();
        data += {static_cast<char>(run), static_cast<char>(value)};
        x += run;
      }
    }
    const int pad = form.asImageMagick ? (4 - grey.cols % 4) % 4 : 0;
    if (pad > 0 && lastRun != std::string::npos && static_cast<unsigned char>(data[lastRun]) + pad <= 255)
      data[lastRun] = static_cast<char>(static_cast<unsigned char>(data[lastRun]) + pad);
    else if (pad > 0)
      data += {static_cast<char>(pad), '\0'};
    const bool last = r + 1 == rows.size();
    if (form.endLines && (!last || !form.endBitmap || form.asImageMagick)) data += std::string("\0\0", 2);
    if (last && form.endBitmap) data += std::string("\0\1", 2);
  }
  return PaletteBmpOf(grey.cols, grey.rows, bits, bits == 8 ? 1 : 2, data);
}

// RleBmpOf's picture uncompressed: the same palette and indices.
inline std::string PlainBmpOf(const cv::Mat& grey, int bits) {
  std::string data;
  const size_t stride = static_cast<size_t>((grey.cols * bits + 31) / 32 * 4);
  for (const std::vector<int>& row : PaletteRowsOf(grey, bits)) {
    std::string bytes(stride, '\0');
    for (size_t x = 0; x < row.size(); ++x)
      bytes[bits == 8 ? x : x / 2] |= static_cast<char>(bits == 8 ? row[x] : x % 2 ? row[x] : row[x] << 4);
    data += bytes;
  }
  return PaletteBmpOf(grey.cols, grey.rows, bits, 0, data);
}

// The 512-byte block at the fraction of the file read back as zeros (a lost sector).
inline std::string ZeroedAt(const std::string& bytes, double at) {
  std::string damaged = bytes;
  damaged.replace(static_cast<size_t>(bytes.size() * at), 512, 512, '\0');
  return damaged;
}

// The 512-byte block at the fraction of the file written twice.
inline std::string TwiceAt(const std::string& bytes, double at) {
  const size_t offset = static_cast<size_t>(bytes.size() * at);
  return bytes.substr(0, offset + 512) + bytes.substr(offset);
}

// A byte put in at the fraction of the file.
inline std::string InsertedAt(const std::string& bytes, double at, char byte) {
  std::string damaged = bytes;
  damaged.insert(static_cast<size_t>(bytes.size() * at), 1, byte);
  return damaged;
}

inline uint32_t BigEndian32(const std::string& bytes, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 | static_cast<unsigned char>(bytes[at + 3]);
}

// A PNG taken apart: the chunks before and after its IDAT chunks, their compressed stream and the
// image data it inflates to.
struct PngParts {
  std::string before, stream, after;
  std::vector<unsigned char> data;
};

// False where the PNG holds no image data that inflates.
inline bool SplitPng(const std::string& png, PngParts* parts) {
  for (size_t chunk = 8; chunk + 12 <= png.size();) {
    const size_t length = BigEndian32(png, chunk);
    if (png.compare(chunk + 4, 4, "IDAT") == 0)
      parts->stream += png.substr(chunk + 8, length);
    else
      (parts->stream.empty() ? parts->before : parts->after) += png.substr(chunk, length + 12);
    chunk += length + 12;
  }
  parts->data.resize(1 << 20);
  uLongf size = parts->data.size();
  if (parts->stream.size() < 4 || uncompress(parts->data.data(), &size, reinterpret_cast<const Bytef*>(parts->stream.data()),
                                             parts->stream.size()) != Z_OK)
    return false;
  parts->data.resize(size);
  return true;
}

// The data compressed anew, empty where zlib fails.
inline std::string Compressed(const std::vector<unsigned char>& data) {
  std::vector<unsigned char> again(compressBound(data.size()));
  uLongf againSize = again.size();
  if (compress(again.data(), &againSize, data.data(), data.size()) != Z_OK) return std::string();
  return std::string(reinterpret_cast<const char*>(again.data()), againSize);
}

// An IDAT chunk holding part, its CRC fitting.
inline std::string IdatChunk(const std::string& part) {
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16 & 0xFF), static_cast<char>(v >> 8 & 0xFF),
                       static_cast<char>(v & 0xFF)};
  };
  const std::string typed = "IDAT" + part;
  return be32(static_cast<uint32_t>(part.size())) + typed +
         be32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

// The PNG with the byte at of its image data (one of a pixel, not a row's filter type) changed and
// compressed anew under the old data's zlib check value, in IDAT chunks whose CRCs fit: zlib's
// check fails, libpng's do not.
inline std::string PngFailingZlibsCheck(const std::string& png, size_t at) {
  PngParts parts;
  if (!SplitPng(png, &parts) || at >= parts.data.size()) return std::string();
  parts.data[at] ^= 0x55;
  const std::string again = Compressed(parts.data);
  if (again.empty()) return std::string();
  // The data in chunks of 8 KB as libpng writes them, the check value in a chunk of its own after
  // the last row's data, where libpng reads it once the rows are read.
  const std::string body = again.substr(0, again.size() - 4);
  std::string chunks;
  for (size_t from = 0; from < body.size(); from += 8192) chunks += IdatChunk(body.substr(from, 8192));
  chunks += IdatChunk(parts.stream.substr(parts.stream.size() - 4));  // the old check value
  return "\x89PNG\r\n\x1a\n" + parts.before + chunks + parts.after;
}

