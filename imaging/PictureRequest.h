// What the reader asks of the picture helper (imaging/helper/), which stays and reads picture after
// picture: one message a picture on a socket of sequenced packets, the memory file for the answer
// (imaging/PictureAnswer.h) passed with it; back, one message as the helper takes the request and
// one once the answer is written. A helper that ends before the first did not read the file. Header
// only: the helper links no library of ours.
#pragma once

#include <cstdint>

enum PictureRequestKind : int32_t { kRequestTiff, kRequestJp2, kRequestJ2k };

struct PictureRequest {
  char magic[8];
  int32_t kind;          // a PictureRequestKind
  int32_t flags;         // imread's
  uint64_t seconds;      // the processor time the picture may take
  uint32_t pathBytes;    // the file's path follows, without its end zero
  uint32_t unused;
};

struct PictureReply {
  char magic[8];
  int32_t ending;  // 1: the helper ends after this answer (it holds more memory than when it started)
  int32_t unused;
};

constexpr char kPictureRequestMagic[8] = {'O', 'R', 'V', 'R', 'E', 'Q', '1', '\0'};
constexpr char kPictureReplyMagic[8] = {'O', 'R', 'V', 'R', 'E', 'P', '1', '\0'};
// The reply that says the request was taken (its ending unused).
constexpr char kPictureTakenMagic[8] = {'O', 'R', 'V', 'T', 'A', 'K', '1', '\0'};
// The longest path asked for: the whole request is one message.
constexpr uint32_t kPictureRequestPathBytes = 1u << 16;
