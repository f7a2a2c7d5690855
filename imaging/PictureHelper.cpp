#include "imaging/PictureHelper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "imaging/PictureAnswer.h"
#include "imaging/PictureDamage.h"
#include "imaging/PictureRequest.h"
#include "imaging/PictureSizes.h"
#include "imaging/ShortOfMemory.h"
#include "imaging/helper/Jpeg2000Decoding.h"
#include "imaging/helper/TiffDecoding.h"
#include "platform/HelperLimits.h"
#include "platform/HelperProcess.h"

std::string gPictureHelperPath;
bool gPicturesDecodedInProcess = false;
double gPictureSeconds = 0;

namespace {

constexpr const char* kHelperName = "orvane-picture-helper";

std::string HelperPath() {
  return gPictureHelperPath.empty() ? HelperBesideProgram(kHelperName) : gPictureHelperPath;
}

// Half the machine's memory: a picture decodes to many times its file.
long long MemoryLimit() {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
  const long long memory = pages > 0 && pageSize > 0 ? static_cast<long long>(pages) * pageSize : 8LL << 30;
  return std::max(memory / 2, 1LL << 30);
}

// Our environment, with malloc on huge pages: a fresh process pays a page fault for every page a
// decoder's buffers touch, and OpenJPEG's take many times the picture.
std::vector<std::string> HelperEnvironment() {
  return EnvironmentWithMalloc("glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=33554432");
}

// The helper that stays: started at the first picture, asked for picture after picture, and started
// anew after it ended (on a file, at a limit, or for more memory). One picture at a time: readers
// on several threads take turns. It ends when the socket closes, with this program too. (Not by the
// parent-death signal: that follows the thread that started it, which may end before the program.)
struct StayingHelper {
  pid_t pid = -1;
  int socket = -1;
  std::string path;  // the executable it runs
  pid_t owner = -1;  // the process that started it: a forked copy (whose wait for it fails) starts its own
};
std::mutex gHelperTurn;
StayingHelper gHelper;

// The helper's wait status once it has ended, made to end first where stop; it is then gone.
int Ended(bool stop) {
  if (stop) kill(gHelper.pid, SIGKILL);
  close(gHelper.socket);
  const int status = HelperStatus(gHelper.pid);
  gHelper = StayingHelper();
  return status;
}

// The running helper let go of where it ended between two pictures, or runs another executable.
void DropStaleHelper(const std::string& helper) {
  if (gHelper.pid <= 0) return;
  int status = 0;
  pid_t ended;
  while ((ended = waitpid(gHelper.pid, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (ended == 0 && gHelper.path == helper) return;
  if (ended == 0) {
    Ended(true);
    return;
  }
  close(gHelper.socket);
  gHelper = StayingHelper();
}

// At the program's end an idle helper is ended and waited for: the process that takes over
// orphans does not reap them everywhere (a container's first process).
void EndHelperWithProgram() {
  std::unique_lock<std::mutex> turn(gHelperTurn, std::try_to_lock);
  if (turn.owns_lock() && gHelper.pid > 0 && gHelper.owner == getpid()) Ended(true);
}

bool StartStayingHelper(const std::string& helper, const std::string& format, std::string* why) {
  static const bool endsWithProgram = std::atexit(EndHelperWithProgram) == 0;
  (void)endsWithProgram;
  int ends[2];  // the requests' socket: the helper's end is its descriptor 3
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    *why = "The " + format + " decoder could not be started (" + std::strerror(errno) + ").";
    return false;
  }
  const std::vector<std::string> arguments = {helper, std::to_string(MemoryLimit())};
  pid_t child = -1;
  const int spawned = StartHelper(helper, arguments, HelperEnvironment(), -1, ends[1], true, &child);
  close(ends[1]);
  if (spawned != 0) {
    close(ends[0]);
    *why = "The " + format + " decoder " + helper + " could not be started (" + std::strerror(spawned) + ").";
    return false;
  }
  gHelper.pid = child;
  gHelper.socket = ends[0];
  gHelper.path = helper;
  gHelper.owner = getpid();
  return true;
}

// The request for the file, with memoryFile for the answer; 0, or the error number.
int SendRequest(const std::string& path, PictureRequestKind kind, int flags, double seconds, int memoryFile) {
  PictureRequest request;
  std::memset(&request, 0, sizeof request);
  std::memcpy(request.magic, kPictureRequestMagic, sizeof request.magic);
  request.kind = kind;
  request.flags = flags;
  request.seconds = static_cast<uint64_t>(seconds) + 1;
  request.pathBytes = static_cast<uint32_t>(path.size());
  iovec parts[2] = {{&request, sizeof request}, {const_cast<char*>(path.data()), path.size()}};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  std::memset(control, 0, sizeof control);
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = 2;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* passed = CMSG_FIRSTHDR(&message);
  passed->cmsg_level = SOL_SOCKET;
  passed->cmsg_type = SCM_RIGHTS;
  passed->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(passed), &memoryFile, sizeof memoryFile);
  for (;;) {
    if (sendmsg(gHelper.socket, &message, MSG_NOSIGNAL) >= 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// The refusal of an answer the reader cannot take.
std::string UnknownAnswerText(const std::string& format, const std::string& helper) {
  return "The " + format + " decoder " + helper + " answered in a way this program does not know.";
}

// Why the helper gave no answer: it ended with status on the file, or was stopped at the time limit.
std::string EndedText(int status, bool timedOut, double seconds, const std::string& format, const std::string& helper) {
  if (timedOut || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU))
    return "The " + format + " decoder took longer than " + std::to_string(static_cast<long long>(seconds)) +
           " s and was stopped.";
  // A kill this program did not send: the system's, most often its out-of-memory killer's.
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
    return "The system ended the " + format +
           " decoder while it read this file (Killed), most likely short of memory: the file itself may be sound.";
  if (WIFSIGNALED(status))
    return "The " + format + " decoder ended on this file (" + strsignal(WTERMSIG(status)) +
           "): it is damaged, or of a form the decoder cannot read.";
  if (WIFEXITED(status) && WEXITSTATUS(status) == kHelperOutOfMemory)
    return "The " + format + " decoder needed more than the " + std::to_string(MemoryLimit() >> 20) + " MB it may use.";
  return "The " + format + " decoder " + helper + " stopped on this file (exit code " +
         std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ").";
}

// How a helper that ended before it took the request ended: neither the file nor the system's
// memory is to blame.
std::string EndedBeforeText(int status, const std::string& format, const std::string& helper) {
  const std::string how = WIFSIGNALED(status) ? strsignal(WTERMSIG(status))
                                              : "exit code " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return "The " + format + " decoder " + helper + " ended twice before it took this file (" + how + ").";
}

// What the helper said next.
enum class Heard { Taken, Answered, Ended, Unknown, TimeUp };

// The helper's next reply, in *reply, before the deadline.
Heard NextReply(std::chrono::steady_clock::time_point deadline, PictureReply* reply) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Heard::TimeUp;
    pollfd p{gHelper.socket, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left.count() + 1, INT_MAX)));
    if (ready <= 0) continue;
    const ssize_t got = recv(gHelper.socket, reply, sizeof *reply, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return Heard::Ended;  // the socket closed: the helper ended
    if (got != static_cast<ssize_t>(sizeof *reply)) return Heard::Unknown;
    if (std::memcmp(reply->magic, kPictureTakenMagic, sizeof reply->magic) == 0) return Heard::Taken;
    if (std::memcmp(reply->magic, kPictureReplyMagic, sizeof reply->magic) == 0) return Heard::Answered;
    return Heard::Unknown;
  }
}

// The helper asked for the file, its answer left in memoryFile; false with why it gave none.
bool RunHelper(const std::string& path, PictureRequestKind kind, const std::string& format, int flags, int memoryFile,
               std::string* why) {
  struct stat info;
  const long long fileSize = stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
  const double seconds = gPictureSeconds > 0 ? gPictureSeconds : 60.0 + static_cast<double>(fileSize) / 1e6;
  if (path.size() > kPictureRequestPathBytes) {
    *why = "The " + format + " decoder could not be started (" + std::strerror(ENAMETOOLONG) + ").";
    return false;
  }
  const std::string helper = HelperPath();
  std::lock_guard<std::mutex> turn(gHelperTurn);
  DropStaleHelper(helper);
  const std::chrono::steady_clock::time_point deadline =
      std::chrono::steady_clock::now() +
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  PictureReply reply;
  // A helper that ends before it takes the request (it ended between two pictures, or was ended
  // from outside while idle, and still looked alive) did not read the file: it is started again
  // and asked once more.
  for (int attempt = 0;; ++attempt) {
    if (gHelper.pid <= 0 && !StartStayingHelper(helper, format, why)) return false;
    const int unsent = SendRequest(path, kind, flags, seconds, memoryFile);
    if (unsent != 0 && unsent != EPIPE && unsent != ECONNRESET) {
      Ended(true);
      *why = "The " + format + " decoder could not be asked for this file (" + std::strerror(unsent) + ").";
      return false;
    }
    const Heard heard = unsent == 0 ? NextReply(deadline, &reply) : Heard::Ended;
    if (heard == Heard::Taken) break;
    if (heard == Heard::Ended) {
      const int status = Ended(false);
      if (attempt == 0) continue;
      *why = EndedBeforeText(status, format, helper);
    } else {
      const bool timedOut = heard == Heard::TimeUp;
      const int status = Ended(true);
      *why = timedOut ? EndedText(status, true, seconds, format, helper) : UnknownAnswerText(format, helper);
    }
    return false;
  }
  // Until the answer comes, the helper ends, or the time is up.
  const Heard heard = NextReply(deadline, &reply);
  if (heard == Heard::Answered) {
    if (reply.ending) Ended(false);
    return true;
  }
  const int status = Ended(heard != Heard::Ended);
  *why = heard == Heard::Ended || heard == Heard::TimeUp ? EndedText(status, heard == Heard::TimeUp, seconds, format, helper)
                                                          : UnknownAnswerText(format, helper);
  return false;
}

// The answer's picture turned as OpenCV turns a TIFF for its orientation (grfmt_tiff.cpp): rows
// read through RGBA come upright, and only the transposing orientations are left.
void Turned(const PictureAnswerHead& head, cv::Mat* picture) {
  cv::Mat& p = *picture;
  if (!head.turnWhole) {
    if (head.turn == 6 || head.turn == 8) cv::flip(p, p, -1);
    if (head.turn >= 5 && head.turn <= 8) cv::transpose(p, p);
    return;
  }
  switch (head.turn) {
    case 2: cv::flip(p, p, 1); break;
    case 3: cv::flip(p, p, -1); break;
    case 4: cv::flip(p, p, 0); break;
    case 5: cv::transpose(p, p); break;
    case 6: cv::transpose(p, p); cv::flip(p, p, 1); break;
    case 7: cv::transpose(p, p); cv::flip(p, p, -1); break;
    case 8: cv::transpose(p, p); cv::flip(p, p, 0); break;
    default: break;
  }
}

// The refusal of a picture the helper did not read: why, with the reason it gave.
std::string RefusalOf(int32_t why, const std::string& reason, const std::string& format) {
  switch (why) {
    case kPictureDamaged: return DamagedPictureText(format, reason);
    case kPictureCutShort: return CutShortPictureText(format);
    case kPictureTooLarge: {
      unsigned long long width = 0, height = 0;
      std::sscanf(reason.c_str(), "%llu %llu", &width, &height);
      return PictureTooLargeText(width, height);
    }
    case kPictureFormNotRead: return UnreadablePictureText(format, reason);
    default: return reason.empty() ? std::string() : UnreadablePictureText(format, DecoderReports(reason));
  }
}

// The decoded picture turned, and its colours made, as OpenCV does.
void Finish(const PictureAnswerHead& head, cv::Mat* picture) {
  Turned(head, picture);
  if (head.fromXyz) cv::cvtColor(*picture, *picture, cv::COLOR_XYZ2BGR);
}

// Pictures whose pixels are the helper's answer, mapped: the mapping is let go of with the last
// picture that holds it. Any other picture made with this allocator is the default one's.
thread_local void* tPendingMapping = nullptr;  // set and taken within Holding, on the thread that reads
thread_local size_t tPendingSize = 0;

class MappedPictures : public cv::MatAllocator {
 public:
  // The picture of rows x cols of type on the mapping (of size bytes), which it then owns.
  cv::Mat Holding(void* mapping, size_t size, int rows, int cols, int type) const {
    tPendingMapping = mapping;
    tPendingSize = size;
    cv::Mat picture;
    picture.allocator = const_cast<MappedPictures*>(this);
    picture.create(rows, cols, type);
    tPendingMapping = nullptr;
    return picture;
  }
  cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step, cv::AccessFlag flags,
                         cv::UMatUsageFlags usage) const override {
    if (!tPendingMapping || data) return cv::Mat::getDefaultAllocator()->allocate(dims, sizes, type, data, step, flags, usage);
    size_t total = CV_ELEM_SIZE(type);
    for (int i = dims - 1; i >= 0; --i) {
      if (step) step[i] = total;
      total *= static_cast<size_t>(sizes[i]);
    }
    CV_Assert(total == tPendingSize);
    cv::UMatData* u = new cv::UMatData(this);
    u->data = u->origdata = static_cast<uchar*>(tPendingMapping);
    u->size = total;
    tPendingMapping = nullptr;
    return u;
  }
  bool allocate(cv::UMatData* u, cv::AccessFlag, cv::UMatUsageFlags) const override { return u != nullptr; }
  void deallocate(cv::UMatData* u) const override {
    if (!u) return;
    munmap(u->origdata, u->size);
    delete u;
  }
};

const MappedPictures& Mapped() {
  static const MappedPictures* const allocator = new MappedPictures();  // outlives every picture
  return *allocator;
}

// The picture in the answer, or empty with *refusal saying why there is none.
cv::Mat Answered(int memoryFile, const std::string& format, std::string* refusal) {
  PictureAnswerHead head;
  char reasonBytes[kPictureAnswerPixels];
  struct stat answer;
  if (fstat(memoryFile, &answer) != 0 || pread(memoryFile, &head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) ||
      std::memcmp(head.magic, kPictureAnswerMagic, sizeof head.magic) != 0 || head.reasonBytes < 0 ||
      sizeof head + static_cast<size_t>(head.reasonBytes) > kPictureAnswerPixels ||
      pread(memoryFile, reasonBytes, static_cast<size_t>(head.reasonBytes), sizeof head) != head.reasonBytes) {
    *refusal = UnknownAnswerText(format, HelperPath());
    return cv::Mat();
  }
  const std::string reason(reasonBytes, static_cast<size_t>(head.reasonBytes));
  if (head.why != kPictureRead) {
    *refusal = RefusalOf(head.why, reason, format);
    return cv::Mat();
  }
  // Types of up to four channels of OpenCV's depths, 8-bit to 64-bit float.
  if (head.rows <= 0 || head.cols <= 0 || head.type < 0 || ChannelsOfType(head.type) > 4 ||
      DepthOfType(head.type) > kDepth64F || head.pixelBytes == 0 ||
      static_cast<uint64_t>(head.rows) * head.cols * ChannelsOfType(head.type) * DepthBytes(DepthOfType(head.type)) !=
          head.pixelBytes ||
      static_cast<uint64_t>(answer.st_size) < kPictureAnswerPixels + head.pixelBytes) {
    *refusal = UnknownAnswerText(format, HelperPath());
    return cv::Mat();
  }
  void* pixels = mmap(nullptr, head.pixelBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, memoryFile,
                      kPictureAnswerPixels);
  if (pixels == MAP_FAILED) {
    *refusal = errno == ENOMEM ? std::string(kPictureShortOfMemoryText)
                               : "The " + format + " decoder's picture could not be taken (" + std::strerror(errno) + ").";
    return cv::Mat();
  }
  cv::Mat picture = Mapped().Holding(pixels, head.pixelBytes, head.rows, head.cols, head.type);
  Finish(head, &picture);
  return picture;
}

std::vector<unsigned char> gRoomHere;

unsigned char* RoomHere(size_t bytes) {
  gRoomHere.resize(bytes);
  return gRoomHere.data();
}

cv::Mat DecodedHere(const std::string& path, PictureKind kind, int flags, const std::string& format,
                    std::string* refusal) {
  const DecodedPicture decoded = kind == PictureKind::Tiff ? DecodeTiff(path.c_str(), flags, RoomHere)
                                                           : DecodeJpeg2000(path.c_str(), kind == PictureKind::Jp2, flags, RoomHere);
  if (decoded.why != kPictureRead) {
    *refusal = RefusalOf(decoded.why, decoded.reason, format);
    return cv::Mat();
  }
  PictureAnswerHead head{};
  head.turn = decoded.turn;
  head.turnWhole = decoded.turnWhole;
  head.fromXyz = decoded.fromXyz;
  cv::Mat picture = cv::Mat(decoded.rows, decoded.cols, decoded.type, decoded.pixels).clone();
  gRoomHere = std::vector<unsigned char>();
  Finish(head, &picture);
  return picture;
}

}  // namespace

cv::Mat ReadPictureInHelper(const std::string& path, PictureKind kind, int flags, std::string* refusal) {
  refusal->clear();
  const std::string format = kind == PictureKind::Tiff ? "TIFF" : "JPEG 2000";
  if (gPicturesDecodedInProcess) return DecodedHere(path, kind, flags, format, refusal);
  const PictureRequestKind requested = kind == PictureKind::Tiff ? kRequestTiff : kind == PictureKind::Jp2 ? kRequestJp2 : kRequestJ2k;
  const int memoryFile = memfd_create("orvane-picture", MFD_CLOEXEC);
  if (memoryFile < 0) {
    *refusal = "The " + format + " decoder could not be started (" + std::string(std::strerror(errno)) + ").";
    return cv::Mat();
  }
  std::string why;
  cv::Mat picture;
  if (RunHelper(path, requested, format, flags, memoryFile, &why))
    picture = Answered(memoryFile, format, refusal);
  else
    *refusal = why;
  close(memoryFile);
  return picture;
}
