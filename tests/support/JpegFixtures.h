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
  int chromaWidth = 2;      // luma samples across per chroma sample: 2 for 4:2:0 and 4:2:2, 1 for 4:4:4
  int chromaHeight = 2;     // and down: 2 for 4:2:0, 1 for 4:2:2 and 4:4:4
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
  info.arith_code = kind.arithmetic ? TRUE : FALSE;
  info.comp_info[0].h_samp_factor = kind.chromaWidth;
  info.comp_info[0].v_samp_factor = kind.chromaHeight;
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
