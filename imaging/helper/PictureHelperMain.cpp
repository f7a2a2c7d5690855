// orvane-picture-helper <tiff|jp2|j2k> <file> <imread flags> <memory bytes> <seconds>: decodes the
// picture with libtiff or OpenJPEG, whose failed assertions end the process they run in, into the
// memory file of descriptor 3 (imaging/PictureAnswer.h). Whatever the library does to this process,
// the program that started it only sees a picture refused.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "imaging/PictureAnswer.h"
#include "imaging/helper/Jpeg2000Decoding.h"
#include "imaging/helper/TiffDecoding.h"
#include "platform/HelperLimits.h"

namespace {

constexpr int kAnswerFd = 3;

// The pixels' room: the memory file from kPictureAnswerPixels on, mapped.
unsigned char* AnswerRoom(size_t bytes) {
  if (bytes == 0 || ftruncate(kAnswerFd, static_cast<off_t>(kPictureAnswerPixels + bytes)) != 0) return nullptr;
  void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, kAnswerFd, kPictureAnswerPixels);
  return mapped == MAP_FAILED ? nullptr : static_cast<unsigned char*>(mapped);
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGXFSZ, SIG_IGN);
  if (argc != 6) {
    std::fprintf(stderr, "usage: orvane-picture-helper <tiff|jp2|j2k> <file> <imread flags> <memory bytes> <seconds>\n");
    return 2;
  }
  const std::string kind = argv[1];
  const int flags = std::atoi(argv[3]);
  const unsigned long long memory = std::strtoull(argv[4], nullptr, 10);
  const unsigned long long seconds = std::strtoull(argv[5], nullptr, 10);
  LimitHelper(memory, seconds);
  DecodedPicture picture;
  try {
    if (kind == "tiff")
      picture = DecodeTiff(argv[2], flags, AnswerRoom);
    else if (kind == "jp2" || kind == "j2k")
      picture = DecodeJpeg2000(argv[2], kind == "jp2", flags, AnswerRoom);
    else
      return 2;
  } catch (const std::bad_alloc&) {
    _exit(kHelperOutOfMemory);
  }
  PictureAnswerHead head;
  std::memset(&head, 0, sizeof head);
  std::memcpy(head.magic, kPictureAnswerMagic, sizeof head.magic);
  head.why = picture.why;
  const std::string reason = picture.reason.substr(0, kPictureAnswerPixels - sizeof head);
  head.reasonBytes = static_cast<int32_t>(reason.size());
  head.type = picture.type;
  head.rows = picture.rows;
  head.cols = picture.cols;
  head.turn = picture.turn;
  head.turnWhole = picture.turnWhole;
  head.fromXyz = picture.fromXyz;
  head.pixelBytes = picture.why == kPictureRead ? picture.PixelBytes() : 0;
  if (head.pixelBytes == 0 && ftruncate(kAnswerFd, kPictureAnswerPixels) != 0) _exit(1);
  const bool written = pwrite(kAnswerFd, &head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
                       pwrite(kAnswerFd, reason.data(), reason.size(), sizeof head) == static_cast<ssize_t>(reason.size());
  _exit(written ? 0 : 1);
}
