// orvane-picture-helper <memory bytes>: decodes pictures with libtiff or OpenJPEG, whose failed
// assertions end the process they run in, one after the other as the reader asks on the socket of
// descriptor 3 (imaging/PictureRequest.h), each into the memory file that comes with its request
// (imaging/PictureAnswer.h), saying first that it took the request. It ends when the reader
// closes the socket (the reader ended too), and after an answer when it holds more memory than it
// started with, so that each picture has the whole limit. Whatever the library does to this
// process, the reader only sees a picture refused.
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "imaging/PictureAnswer.h"
#include "imaging/PictureRequest.h"
#include "imaging/helper/Jpeg2000Decoding.h"
#include "imaging/helper/TiffDecoding.h"
#include "platform/HelperLimits.h"

namespace {

constexpr int kSocketFd = 3;
// Address space a decode may leave behind (malloc's pieces) before the helper makes way for a fresh one.
constexpr unsigned long long kMemoryLeftBehind = 64ull << 20;

int gAnswerFd = -1;
void* gRoom = nullptr;
size_t gRoomBytes = 0;

void LetGoOfRoom() {
  if (gRoom) munmap(gRoom, gRoomBytes);
  gRoom = nullptr;
  gRoomBytes = 0;
}

// The pixels' room: the memory file from kPictureAnswerPixels on, mapped.
unsigned char* AnswerRoom(size_t bytes) {
  LetGoOfRoom();
  if (bytes == 0 || ftruncate(gAnswerFd, static_cast<off_t>(kPictureAnswerPixels + bytes)) != 0) return nullptr;
  void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, gAnswerFd, kPictureAnswerPixels);
  if (mapped == MAP_FAILED) return nullptr;
  gRoom = mapped;
  gRoomBytes = bytes;
  return static_cast<unsigned char*>(mapped);
}

// This process's address space in bytes (0 where it cannot be told).
unsigned long long AddressSpace() {
  std::FILE* file = std::fopen("/proc/self/statm", "r");
  unsigned long long pages = 0;
  if (file) {
    if (std::fscanf(file, "%llu", &pages) != 1) pages = 0;
    std::fclose(file);
  }
  return pages * static_cast<unsigned long long>(sysconf(_SC_PAGE_SIZE));
}

// The next request, its path in *path and its memory file in *answerFd; false once the socket has
// closed or fails.
bool NextRequest(PictureRequest* request, std::string* path, int* answerFd) {
  static char message[sizeof(PictureRequest) + kPictureRequestPathBytes];
  for (;;) {
    iovec part{message, sizeof message};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    const ssize_t got = recvmsg(kSocketFd, &header, MSG_CMSG_CLOEXEC);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    *answerFd = -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
      const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (size_t i = 0; i < count; ++i) {
        int fd;
        std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
        if (*answerFd == -1)
          *answerFd = fd;
        else
          close(fd);
      }
    }
    if (static_cast<size_t>(got) < sizeof *request) return false;
    std::memcpy(request, message, sizeof *request);
    if (*answerFd == -1 || (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0 ||
        std::memcmp(request->magic, kPictureRequestMagic, sizeof request->magic) != 0 ||
        request->pathBytes != static_cast<size_t>(got) - sizeof *request)
      return false;
    path->assign(message + sizeof *request, request->pathBytes);
    return path->find('\0') == std::string::npos;
  }
}

// One of the replies (magic: taken or answered); false where the reader is gone.
bool Reply(const char* magic, bool ending) {
  PictureReply reply;
  std::memset(&reply, 0, sizeof reply);
  std::memcpy(reply.magic, magic, sizeof reply.magic);
  reply.ending = ending;
  return send(kSocketFd, &reply, sizeof reply, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof reply);
}

// The answer of the request written into its memory file; false where it could not be.
bool Answer(const PictureRequest& request, const std::string& path) {
  DecodedPicture picture;
  try {
    if (request.kind == kRequestTiff)
      picture = DecodeTiff(path.c_str(), request.flags, AnswerRoom);
    else if (request.kind == kRequestJp2 || request.kind == kRequestJ2k)
      picture = DecodeJpeg2000(path.c_str(), request.kind == kRequestJp2, request.flags, AnswerRoom);
    else
      return false;
  } catch (const std::bad_alloc&) {
    _exit(kHelperOutOfMemory);
  }
  LetGoOfRoom();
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
  if (head.pixelBytes == 0 && ftruncate(gAnswerFd, kPictureAnswerPixels) != 0) return false;
  return pwrite(gAnswerFd, &head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
         pwrite(gAnswerFd, reason.data(), reason.size(), sizeof head) == static_cast<ssize_t>(reason.size());
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvane-picture-helper <memory bytes> (requests on descriptor 3)\n");
    return 2;
  }
  LimitHelper(std::strtoull(argv[1], nullptr, 10), 0);
  const unsigned long long started = AddressSpace();
  PictureRequest request;
  std::string path;
  while (NextRequest(&request, &path, &gAnswerFd)) {
    LimitHelperTimeFromNow(request.seconds);
    if (!Reply(kPictureTakenMagic, false)) _exit(0);
    const bool answered = Answer(request, path);
    close(gAnswerFd);
    gAnswerFd = -1;
    if (!answered) _exit(1);
    const bool ending = AddressSpace() > started + kMemoryLeftBehind;
    if (!Reply(kPictureReplyMagic, ending) || ending) _exit(0);
  }
  _exit(0);
}
