// The answer of the picture helper (imaging/helper/), which decodes TIFF and JPEG 2000 in a
// process of its own, in the memory file it is handed: a head and the reason at its start, the
// picture's pixels from kPictureAnswerPixels on, rows after rows without gaps, decoded there, so
// that the reader maps them as its picture without a copy. Written and read on the same machine, in
// its byte order. No OpenCV here: the helper links the decoders' libraries alone, so that it starts
// in a few milliseconds.
#pragma once

#include <cstdint>
#include <string>

struct PictureAnswerHead {
  char magic[8];
  int32_t why;          // a PictureVerdict
  int32_t reasonBytes;
  int32_t type;         // as OpenCV numbers types: depth + (channels - 1) * 8
  int32_t rows, cols;
  int32_t turn;         // TIFF's orientation, left to the reader to apply as OpenCV does (0: none)
  int32_t turnWhole;    // 1: every orientation is applied; 0: the transposing ones alone (8-bit TIFF)
  int32_t fromXyz;      // 1: the pixels are CIE XYZ, which the reader turns into BGR (LogLuv TIFF)
  uint64_t pixelBytes;
};

// What the helper found: the picture (kPictureRead) or why there is none. The reason holds what
// was found (a clause) for a damaged picture, the decoder's words for one it could not read, the
// width and height for one too large, and a clause naming what is not read.
enum PictureVerdict : int32_t { kPictureRead, kPictureDamaged, kPictureUnreadable, kPictureCutShort, kPictureTooLarge, kPictureFormNotRead };

constexpr char kPictureAnswerMagic[8] = {'O', 'R', 'V', 'P', 'I', 'C', '1', '\0'};
// Where the pixels begin (a page boundary: they are mapped), and so the room for the head and reason.
constexpr size_t kPictureAnswerPixels = 4096;

// OpenCV's depths, numbered as OpenCV numbers them.
enum PictureDepth : int32_t { kDepth8U = 0, kDepth8S, kDepth16U, kDepth16S, kDepth32S, kDepth32F, kDepth64F };

inline int32_t PictureType(int32_t depth, int32_t channels) { return depth + (channels - 1) * 8; }
inline int32_t DepthOfType(int32_t type) { return type & 7; }
inline int32_t ChannelsOfType(int32_t type) { return (type >> 3) + 1; }
inline size_t DepthBytes(int32_t depth) {
  return depth <= kDepth8S ? 1 : depth <= kDepth16S ? 2 : depth <= kDepth32F ? 4 : 8;
}

// The type imread makes of a decoder's type for flags (OpenCV's IMREAD_ values: -1 unchanged,
// 1 colour, 2 any depth, 4 any colour).
inline int32_t TypeImreadAsks(int32_t decoderType, int flags) {
  if (flags == -1) return decoderType;
  const int32_t depth = (flags & 2) ? DepthOfType(decoderType) : kDepth8U;
  const bool colour = (flags & 1) != 0 || ((flags & 4) != 0 && ChannelsOfType(decoderType) > 1);
  return PictureType(depth, colour ? 3 : 1);
}

// A decoded picture, or why there is none.
struct DecodedPicture {
  PictureVerdict why = kPictureUnreadable;
  std::string reason;
  int32_t type = 0, rows = 0, cols = 0, turn = 0, turnWhole = 0, fromXyz = 0;
  unsigned char* pixels = nullptr;  // rows * RowBytes(), from room
  // Where the decoder puts the pixels: room for bytes of them (null where there is none).
  unsigned char* (*room)(size_t bytes) = nullptr;
  size_t RowBytes() const { return static_cast<size_t>(cols) * ChannelsOfType(type) * DepthBytes(DepthOfType(type)); }
  size_t PixelBytes() const { return pixels ? RowBytes() * static_cast<size_t>(rows) : 0; }
  // Room for the picture of type, rows and cols (throws std::bad_alloc where there is none).
  void Make();
};

#include <new>

inline void DecodedPicture::Make() {
  pixels = room ? room(RowBytes() * static_cast<size_t>(rows)) : nullptr;
  if (!pixels) throw std::bad_alloc();
}
