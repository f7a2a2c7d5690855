#include "imaging/VideoFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/FileReplacement.h"

namespace {

// An AVI as every AVI writer lays it out, whatever its codec: a RIFF 'AVI ' chunk, then for
// OpenDML files past 1 GiB more RIFF 'AVIX' chunks, each chunk's size inside its parent.
struct AviReader {
  int fd = -1;
  long frames = 0;          // video data chunks in every 'movi' list
  long firstFrames = -1;    // those of the first RIFF chunk's 'movi' list
  long indexedFrames = -1;  // video entries of the first RIFF chunk's 'idx1' index, when it has one

  // The chunk head at offset: its four-character code, its size and, for a list, its type.
  bool Head(uint64_t offset, char id[4], uint64_t* size, char type[4]) const {
    unsigned char head[12];
    if (pread(fd, head, sizeof head, static_cast<off_t>(offset)) < 8) return false;
    std::memcpy(id, head, 4);
    *size = head[4] | head[5] << 8 | head[6] << 16 | static_cast<uint64_t>(head[7]) << 24;
    std::memcpy(type, head + 8, 4);
    return true;
  }

  // AVI writers nest lists three deep ('movi' > 'rec '); a file nested much deeper is no video,
  // and each level is a frame of the walk's stack.
  static constexpr int kDeepestList = 16;

  // The chunks from begin to end fill it, none reaching past it (the pad byte of an odd last
  // chunk may). Counts the frames of 'movi' lists and reads 'idx1' as it goes.
  bool Walk(uint64_t begin, uint64_t end, bool inMovi, int depth = 0) {
    if (depth > kDeepestList) return false;
    uint64_t offset = begin;
    while (offset < end) {
      char id[4], type[4];
      uint64_t size = 0;
      if (offset + 8 > end || !Head(offset, id, &size, type) || offset + 8 + size > end) return false;
      if (std::memcmp(id, "LIST", 4) == 0) {
        if (size < 4) return false;
        const bool movi = std::memcmp(type, "movi", 4) == 0;
        if (!Walk(offset + 12, offset + 8 + size, inMovi || movi, depth + 1)) return false;
      } else if (inMovi && IsVideoData(id)) {
        ++frames;
      } else if (std::memcmp(id, "idx1", 4) == 0 && indexedFrames < 0) {
        if (!ReadIndex(offset + 8, size)) return false;
      }
      offset += 8 + size + (size & 1);
    }
    return true;
  }

  // "00dc" and "00db": the frames of a video stream (ours write one stream).
  static bool IsVideoData(const char id[4]) {
    return std::isdigit(static_cast<unsigned char>(id[0])) && std::isdigit(static_cast<unsigned char>(id[1])) &&
           id[2] == 'd' && (id[3] == 'c' || id[3] == 'b');
  }

  // Read a block at a time: the index may be as long as the file allows.
  bool ReadIndex(uint64_t offset, uint64_t size) {
    std::vector<unsigned char> block(16 * 4096);
    indexedFrames = 0;
    for (uint64_t left = size / 16 * 16; left > 0;) {
      const size_t length = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
      if (pread(fd, block.data(), length, static_cast<off_t>(offset)) != static_cast<ssize_t>(length)) return false;
      for (size_t i = 0; i < length; i += 16)
        if (IsVideoData(reinterpret_cast<const char*>(&block[i]))) ++indexedFrames;
      offset += length;
      left -= length;
    }
    return true;
  }
};

}  // namespace

long AviFrameCount(const std::string& path) {
  AviReader avi;
  avi.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (avi.fd < 0) return -1;
  struct stat info {};
  const bool isFile = fstat(avi.fd, &info) == 0 && S_ISREG(info.st_mode);
  const uint64_t fileSize = isFile ? static_cast<uint64_t>(info.st_size) : 0;
  bool whole = fileSize > 0;
  uint64_t offset = 0;
  for (int riff = 0; whole && offset < fileSize; ++riff) {
    char id[4], form[4];
    uint64_t size = 0;
    // A cut file ends inside a chunk, or keeps the size its writer left open at the start.
    whole = offset + 12 <= fileSize && avi.Head(offset, id, &size, form) && std::memcmp(id, "RIFF", 4) == 0 &&
            std::memcmp(form, riff == 0 ? "AVI " : "AVIX", 4) == 0 && size >= 4 && offset + 8 + size <= fileSize &&
            avi.Walk(offset + 12, offset + 8 + size, false);
    if (riff == 0) avi.firstFrames = avi.frames;
    offset += 8 + size + (size & 1);
  }
  close(avi.fd);
  if (!whole || offset != fileSize) return -1;
  // An index that lists other frames than the file holds plays other frames than were written.
  if (avi.indexedFrames >= 0 && avi.indexedFrames != avi.firstFrames) return -1;
  return avi.frames;
}

bool VideoIsWhole(const std::string& path, long frames) { return frames >= 0 && AviFrameCount(path) == frames; }

std::string WhyWritesFailed(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return WriteErrorReason(errno);
  static const char block[65536] = {};
  int error = WriteAll(fd, block, sizeof block);
  if (!error && fsync(fd) != 0) error = errno;
  close(fd);
  return error ? WriteErrorReason(error) : "";
}

namespace {

// finish: FinishAside or FinishAsideAsNew.
bool FinishWholeVideo(AsideFile* aside, long frames, std::string* reason,
                      const std::function<bool(AsideFile*, bool)>& finish) {
  reason->clear();
  const bool whole = VideoIsWhole(aside->path, frames);
  std::string why = whole ? "" : WhyWritesFailed(aside->path);
  if (finish(aside, whole)) return true;
  if (why.empty()) why = WriteFailureReason();
  if (why.empty()) why = "The video writer stopped writing it.";
  *reason = why;
  return false;
}

}  // namespace

bool FinishVideoAside(AsideFile* aside, long frames, std::string* reason) {
  return FinishWholeVideo(aside, frames, reason, FinishAside);
}

bool FinishNumberedVideoAside(AsideFile* aside, long frames, const std::function<std::string()>& nextName,
                              std::string* named, std::string* reason) {
  named->clear();
  return FinishWholeVideo(aside, frames, reason, [&](AsideFile* video, bool whole) {
    return FinishAsideAsNew(video, whole, nextName, named);
  });
}

std::string VideoCannotBeSavedText(const std::string& path, const std::string& reason) {
  return "The video " + path + " cannot be saved.\n\n" + reason;
}

std::string VideoNotSavedText(const std::string& path, const std::string& reason) {
  return "The video " + path + " was not saved.\n\n" + reason;
}
