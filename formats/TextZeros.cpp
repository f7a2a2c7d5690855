#include "formats/TextZeros.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

unsigned UnitBytes(TextUnits units) {
  return units == TextUnits::Utf16LE || units == TextUnits::Utf16BE   ? 2u
         : units == TextUnits::Utf32LE || units == TextUnits::Utf32BE ? 4u
                                                                      : 1u;
}

namespace {

unsigned UnitAt(const unsigned char* p, TextUnits units) {
  switch (units) {
    case TextUnits::Utf16LE:
      return p[0] | p[1] << 8;
    case TextUnits::Utf16BE:
      return p[0] << 8 | p[1];
    case TextUnits::Utf32LE:
      return p[0] | p[1] << 8 | p[2] << 16 | static_cast<unsigned>(p[3]) << 24;
    case TextUnits::Utf32BE:
      return static_cast<unsigned>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
    default:
      return p[0];
  }
}

// Lines end in LF, CR LF or CR alone.
struct LineCount {
  long long line = 1;
  bool crBefore = false;  // the last unit seen was a CR
  unsigned last = 0;      // the last unit seen
  void See(unsigned c) {
    if (c == '\n' || crBefore) ++line;  // a CR before an LF ends the line with it
    crBefore = c == '\r';
    last = c;
  }
  long long LineOfNext() const { return line + (crBefore ? 1 : 0); }
};

// Up to size bytes from fd; fewer only at the file's end (or a failed read).
size_t ReadUpTo(int fd, unsigned char* into, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd, into + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

}  // namespace

bool ZerosLoseNothing(const TextZeros& zeros) {
  if (!zeros.found) return true;
  if (!zeros.toTheEnd || zeros.at == 0) return false;
  if (zeros.afterLineEnd || zeros.count == 1) return true;
  const unsigned long long bytes = zeros.count * zeros.unit;
  return (zeros.at + bytes) % 512 == 0 && bytes < 4096;
}

TextZeros FindTextZeros(const unsigned char* bytes, size_t size, TextUnits units) {
  TextZeros zeros;
  if (units == TextUnits::None || size == 0) return zeros;
  const size_t unit = UnitBytes(units);
  zeros.unit = static_cast<unsigned>(unit);
  const size_t whole = size - size % unit;  // a last unit cut short holds no character
  size_t at = whole;
  if (unit == 1) {
    const void* zero = std::memchr(bytes, 0, size);
    if (zero) at = static_cast<size_t>(static_cast<const unsigned char*>(zero) - bytes);
  } else {
    for (size_t i = 0; i < whole; i += unit)
      if (UnitAt(bytes + i, units) == 0) {
        at = i;
        break;
      }
  }
  if (at >= whole) return zeros;
  size_t end = at;
  while (end < whole && UnitAt(bytes + end, units) == 0) end += unit;
  LineCount lines;
  for (size_t i = 0; i < at; i += unit) lines.See(UnitAt(bytes + i, units));
  zeros.found = true;
  zeros.at = at;
  zeros.line = lines.LineOfNext();
  zeros.count = (end - at) / unit;
  zeros.toTheEnd = end >= whole;
  zeros.afterLineEnd = at > 0 && (lines.last == '\n' || lines.last == '\r');
  return zeros;
}

bool FindTextZerosInFile(const char* path, TextUnits units, TextZeros* zeros, unsigned long long textBytes) {
  *zeros = TextZeros();
  if (units == TextUnits::None) return true;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Read in pieces that stay in the cache: a mapping's page faults cost several times the look.
  std::vector<unsigned char> piece(256 << 10);
  if (units != TextUnits::Bytes) {
    // Wide text is looked at whole.
    std::vector<unsigned char> all;
    for (size_t got = 0; (got = ReadUpTo(fd, piece.data(), piece.size())) > 0;) all.insert(all.end(), piece.data(), piece.data() + got);
    close(fd);
    if (all.size() > textBytes) all.resize(static_cast<size_t>(textBytes));
    *zeros = FindTextZeros(all.data(), all.size(), units);
    return true;
  }
  // The first zero, with memchr alone.
  unsigned long long offset = 0, first = ~0ull;
  while (offset < textBytes) {
    const size_t want = static_cast<size_t>(std::min<unsigned long long>(piece.size(), textBytes - offset));
    const size_t got = ReadUpTo(fd, piece.data(), want);
    if (got == 0) break;
    const void* zero = std::memchr(piece.data(), 0, got);
    if (zero) {
      first = offset + static_cast<size_t>(static_cast<const unsigned char*>(zero) - piece.data());
      break;
    }
    offset += got;
  }
  if (first == ~0ull) {
    close(fd);
    return true;
  }
  // Its line, what stands before it, and how far the zeros go, read again from the start.
  if (lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return false;
  }
  LineCount lines;
  unsigned long long count = 0;
  bool toTheEnd = true;
  offset = 0;
  while (offset < textBytes) {
    const size_t want = static_cast<size_t>(std::min<unsigned long long>(piece.size(), textBytes - offset));
    const size_t got = ReadUpTo(fd, piece.data(), want);
    if (got == 0) break;
    size_t i = 0;
    for (; i < got && offset + i < first; ++i) lines.See(piece[i]);
    for (; i < got; ++i) {
      if (piece[i] != 0) {
        toTheEnd = false;
        break;
      }
      ++count;
    }
    offset += got;
    if (!toTheEnd) break;
  }
  close(fd);
  zeros->found = true;
  zeros->at = first;
  zeros->line = lines.LineOfNext();
  zeros->count = count;
  zeros->unit = 1;
  zeros->toTheEnd = toTheEnd;
  zeros->afterLineEnd = first > 0 && (lines.last == '\n' || lines.last == '\r');
  return true;
}

namespace {

std::string Where(const TextZeros& zeros) {
  return "byte offset " + std::to_string(zeros.at) + " (line " + std::to_string(zeros.line) + ")";
}

std::string ZerosOf(unsigned long long count, unsigned unit) {
  return std::to_string(count) + (unit == 1 ? (count == 1 ? " zero byte" : " zero bytes")
                                            : (count == 1 ? " zero character" : " zero characters"));
}

}  // namespace

std::string TextZerosRefusal(const TextZeros& zeros) {
  if (ZerosLoseNothing(zeros)) return std::string();
  std::string text;
  if (zeros.toTheEnd && zeros.at == 0)
    text = "it holds only zeros (" + ZerosOf(zeros.count, zeros.unit) + ")";
  else if (zeros.toTheEnd)
    text = "from " + Where(zeros) + " to its end it holds only zeros (" + ZerosOf(zeros.count, zeros.unit) +
           "), beginning inside that line";
  else if (zeros.count == 1)
    text = std::string("it holds a") + (zeros.unit == 1 ? " zero byte" : " zero character") + " at " + Where(zeros);
  else
    text = "it holds " + ZerosOf(zeros.count, zeros.unit) + " from " + Where(zeros) + " on";
  return text +
         ", which no text file of this type holds: part of the file may have been lost there (a crash or a copy that "
         "did not finish leaves zeros in place of what was written)";
}

std::string TextZerosNote(const TextZeros& zeros) {
  if (!zeros.found || !ZerosLoseNothing(zeros)) return std::string();
  return "The file ends in " + ZerosOf(zeros.count, zeros.unit) + " after its text (from byte offset " +
         std::to_string(zeros.at) + ", line " + std::to_string(zeros.line) +
         "), as a file padded to a block or a string written with its terminator does: " +
         (zeros.count == 1 ? "it was passed over." : "they were passed over.");
}
