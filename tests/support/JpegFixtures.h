// JPEGs made in memory: whole, of the kinds encoders write, and cut short or damaged as a copy, a
// download or a disk leaves them.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

// The picture of the JPEG tests: shading and a disc, 160 x 120 (6.6 KB as OpenCV encodes it).
inline cv::Mat ShadedDisc() {
  cv::Mat colour(120, 160, CV_8UC3);
  for (int y = 0; y < colour.rows; ++y)
    for (int x = 0; x < colour.cols; ++x) colour.at<cv::Vec3b>(y, x) = cv::Vec3b(x * 255 / 159, y * 255 / 119, 40);
  cv::circle(colour, {80, 60}, 40, {20, 200, 250}, cv::FILLED);
  return colour;
}

// The picture as OpenCV encodes it; params as imwrite takes them (progressive, restart markers).
inline std::string EncodedJpeg(const cv::Mat& picture, const std::vector<int>& params = {}) {
  std::vector<unsigned char> bytes;
  if (!cv::imencode(".jpg", picture, bytes, params)) return std::string();
  return std::string(bytes.begin(), bytes.end());
}

// What libjpeg writes that OpenCV's encoder does not.
struct JpegKind {
  bool arithmetic = false;  // arithmetic coding in place of Huffman's
  bool cmyk = false;        // four channels (CMYK), with Adobe's marker
  bool ycck = false;        // with cmyk: stored as YCCK, as CMYK photographs are
  int chromaWidth = 2;      // luma samples across per chroma sample: 2 for 4:2:0 and 4:2:2, 1 for 4:4:4
  int chromaHeight = 2;     // and down: 2 for 4:2:0, 1 for 4:2:2 and 4:4:4
  bool progressive = false;  // libjpeg's own progression of scans
};

// A colour (BGR) picture as libjpeg encodes it (empty where it refuses).
inline std::string EncodedByLibjpeg(const cv::Mat& bgr, const JpegKind& kind) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(bgr.cols);
  info.image_height = static_cast<JDIMENSION>(bgr.rows);
  info.input_components = kind.cmyk ? 4 : 3;
  info.in_color_space = kind.cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&info);
  if (kind.cmyk && kind.ycck) jpeg_set_colorspace(&info, JCS_YCCK);
  info.arith_code = kind.arithmetic ? TRUE : FALSE;
  info.comp_info[0].h_samp_factor = kind.chromaWidth;
  info.comp_info[0].v_samp_factor = kind.chromaHeight;
  if (kind.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(bgr.cols) * 4);
  while (info.next_scanline < info.image_height) {
    const cv::Vec3b* pixels = bgr.ptr<cv::Vec3b>(static_cast<int>(info.next_scanline));
    for (int x = 0; x < bgr.cols; ++x) {
      const cv::Vec3b& p = pixels[x];
      if (kind.cmyk) {
        // Stored inverted, as Adobe writes CMYK: 255 is no ink (no black at all).
        for (int c = 0; c < 3; ++c) row[x * 4 + c] = p[2 - c];
        row[x * 4 + 3] = 255;
      } else {
        for (int c = 0; c < 3; ++c) row[x * 3 + c] = p[2 - c];
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  std::free(out);
  return bytes;
}

// The first percent of the bytes.
inline std::string CutAt(const std::string& bytes, int percent) {
  return bytes.substr(0, bytes.size() * static_cast<size_t>(percent) / 100);
}

inline std::string OneByteShort(const std::string& bytes) { return bytes.substr(0, bytes.size() - 1); }

// The disk sector of 512 bytes at offset lost: read back as zeros, or as 0xFF (erased flash).
inline std::string LostSector(const std::string& bytes, size_t offset, char readAs = 0) {
  std::string damaged = bytes;
  damaged.replace(offset, 512, 512, readAs);
  return damaged;
}

// The block of 512 bytes at offset written twice, one after the other.
inline std::string WrittenTwice(const std::string& bytes, size_t offset) {
  return bytes.substr(0, offset + 512) + bytes.substr(offset);
}

// The JPEG with fill (zero bytes, or 0xFF) before its end-of-image marker, as many webcams pad
// their frames.
inline std::string FilledBeforeTheEnd(const std::string& jpeg, const std::string& fill) {
  return jpeg.substr(0, jpeg.size() - 2) + fill + jpeg.substr(jpeg.size() - 2);
}

// The offset of the first segment of marker code (0xFF code), npos where it has none; segments are
// walked by their lengths up to the first scan.
inline size_t SegmentAt(const std::string& jpeg, unsigned char code) {
  size_t at = 2;
  while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
    const unsigned char found = static_cast<unsigned char>(jpeg[at + 1]);
    if (found == code) return at;
    if (found == 0xDA) break;
    at += 2 + (static_cast<size_t>(static_cast<unsigned char>(jpeg[at + 2])) << 8 |
               static_cast<unsigned char>(jpeg[at + 3]));
  }
  return std::string::npos;
}

// The JPEG with bytes put in before the segment of marker code.
inline std::string InsertedBefore(const std::string& jpeg, unsigned char code, const std::string& bytes) {
  const size_t at = SegmentAt(jpeg, code);
  if (at == std::string::npos) return std::string();
  return jpeg.substr(0, at) + bytes + jpeg.substr(at);
}

// The JPEG without its Huffman tables, as Motion-JPEG frames are sent: decoders take the standard
// tables, which OpenCV's encoder writes.
inline std::string WithoutHuffmanTables(std::string jpeg) {
  for (size_t at; (at = SegmentAt(jpeg, 0xC4)) != std::string::npos;)
    jpeg.erase(at, 2 + (static_cast<size_t>(static_cast<unsigned char>(jpeg[at + 2])) << 8 |
                        static_cast<unsigned char>(jpeg[at + 3])));
  return jpeg;
}

// A segment of marker code holding payload.
inline std::string Segment(unsigned char code, const std::string& payload) {
  const size_t length = payload.size() + 2;
  return std::string{'\xFF', static_cast<char>(code), static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)} +
         payload;
}

// An EXIF segment (APP1) as cameras write it: a first directory of make and model (text stored
// past the directory), resolution (rationals) and orientation, in Intel or Motorola byte order.
// An orientation of 0 leaves its entry out; textLength sets the model's length (past the segment's
// end, a reader that reads the model stops there).
inline std::string ExifSegment(int orientation, bool motorola = false, unsigned textLength = 8) {
  std::string tiff;
  auto u16 = [&](unsigned v) {
    if (motorola)
      tiff += {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
    else
      tiff += {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  };
  auto u32 = [&](unsigned v) {
    if (motorola) {
      u16(v >> 16);
      u16(v & 0xFFFF);
    } else {
      u16(v & 0xFFFF);
      u16(v >> 16);
    }
  };
  tiff += motorola ? "MM" : "II";
  u16(0x2A);
  u32(8);
  const unsigned entries = orientation ? 5 : 4;
  const unsigned data = 8 + 2 + entries * 12 + 4;  // past the directory and its next-directory offset
  u16(entries);
  // Make (ASCII, 8 bytes), Model (ASCII), Orientation (SHORT), XResolution, YResolution (RATIONAL).
  u16(0x010F), u16(2), u32(8), u32(data);
  u16(0x0110), u16(2), u32(textLength), u32(data + 8);
  if (orientation) u16(0x0112), u16(3), u32(1), u16(static_cast<unsigned>(orientation)), u16(0);
  u16(0x011A), u16(5), u32(1), u32(data + 16);
  u16(0x011B), u16(5), u32(1), u32(data + 16);
  u32(0);
  tiff += std::string("Maker\0\0\0", 8) + std::string("Model\0\0\0", 8);
  u32(72), u32(1);
  return Segment(0xE1, std::string("Exif\0\0", 6) + tiff);
}

// The JPEG with a segment put in just after its start-of-image marker.
inline std::string WithSegmentFirst(const std::string& jpeg, const std::string& segment) {
  return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}
