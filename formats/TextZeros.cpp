/*
 * Finds the first run of zero units in text, decides whether those zeros lose text, and words the
 * result for the user. TextUnitsOfBeginning and ByteOrderMarkLength tell the unit width from a
 * file's first bytes. FindTextZeros scans bytes held in memory. FindTextZerosInFile and
 * FindTextZerosFrom read a file; for one-byte text they first find the zero with memchr, then
 * ZerosFrom rereads from the start to learn its line and run. Each fills a TextZeros that
 * ZerosLoseNothing judges, and CutTextAtZeros, TextZerosRefusal and TextZerosNote all go by that
 * one judgement.
 */
#include "formats/TextZeros.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

// Width of one unit. None and Bytes both give 1, so callers test for None before they use the
// width.
unsigned UnitBytes(TextUnits units) {
  return units == TextUnits::Utf16LE || units == TextUnits::Utf16BE   ? 2u
         : units == TextUnits::Utf32LE || units == TextUnits::Utf32BE ? 4u
                                                                      : 1u;
}

const char* UnitsName(TextUnits units) {
  const unsigned bytes = UnitBytes(units);
  return bytes == 2 ? "UTF-16" : bytes == 4 ? "UTF-32" : nullptr;
}

// UTF-8's mark is checked first, because TextUnitsOfBeginning reports it as Bytes. A wide result
// found only by zero bytes has no mark to skip, hence the second test. For example, "A\0B\0" is
// Utf16LE yet gives 0, while FF FE 00 00 is Utf32LE and gives 4.
size_t ByteOrderMarkLength(const unsigned char* head, size_t size) {
  if (size >= 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0) return 3;
  const TextUnits units = TextUnitsOfBeginning(head, size);
  if (units == TextUnits::Bytes) return 0;
  const bool marked = (size >= 2 && (std::memcmp(head, "\xFF\xFE", 2) == 0 || std::memcmp(head, "\xFE\xFF", 2) == 0)) ||
                      (size >= 4 && std::memcmp(head, "\0\0\xFE\xFF", 4) == 0);
  return marked ? UnitBytes(units) : 0;
}

TextUnits TextUnitsOfBeginning(const unsigned char* head, size_t size) {
  // By the byte-order mark (UTF-32 LE's begins as UTF-16 LE's does).
  if (size >= 4 && std::memcmp(head, "\xFF\xFE\0\0", 4) == 0) return TextUnits::Utf32LE;
  if (size >= 4 && std::memcmp(head, "\0\0\xFE\xFF", 4) == 0) return TextUnits::Utf32BE;
  if (size >= 2 && std::memcmp(head, "\xFF\xFE", 2) == 0) return TextUnits::Utf16LE;
  if (size >= 2 && std::memcmp(head, "\xFE\xFF", 2) == 0) return TextUnits::Utf16BE;
  // Without one: the first characters (at least two, up to four) are ASCII, each with the zero
  // bytes of its unit where the order puts them.
  const auto held = [&](unsigned unit, unsigned low) {
    // held(unit, low) checks up to the first four whole units, and fewer than two gives false, so
    // a single character never decides. In each unit only byte low may be nonzero, and it must be
    // below 0x80. For example, "AB" fails held(2,0) because byte 1 of its unit ('B') is nonzero.
    const size_t units = std::min<size_t>(size / unit, 4);
    if (units < 2) return false;
    for (size_t i = 0; i < units; ++i) {
      const unsigned char* p = head + i * unit;
      for (unsigned k = 0; k < unit; ++k)
        if ((k == low) != (p[k] != 0) || (k == low && p[k] >= 0x80)) return false;
    }
    return true;
  };
  // The patterns exclude each other. "A\0\0\0B\0\0\0" passes held(4,0) but fails held(2,0) at its
  // second unit, whose low byte is zero. "A\0B\0" fails held(4,0) because byte 2 is 'B'.
  if (held(4, 0)) return TextUnits::Utf32LE;
  if (held(4, 3)) return TextUnits::Utf32BE;
  if (held(2, 0)) return TextUnits::Utf16LE;
  if (held(2, 1)) return TextUnits::Utf16BE;
  return TextUnits::Bytes;
}

namespace {

// Builds one unit's value from its bytes in the given order; Bytes and None read a single byte.
// The byte bound for bit 24 is cast first, so shifting it stays within unsigned.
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
  // Gives the line the next unit would stand on. A trailing CR has not yet been counted by See, so
  // it adds one here: "a\r" gives 2.
  long long LineOfNext() const { return line + (crBefore ? 1 : 0); }
};

// Up to size bytes from fd; fewer only at the file's end (or a failed read).
size_t ReadUpTo(int fd, unsigned char* into, size_t size) {
  // Loops because read may return fewer bytes than asked. EINTR retries; 0 (the end) or any other
  // error stops with what was read so far.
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

// Checks run in order. No zeros loses nothing. Zeros that do not reach the end, or that fill the
// file from byte 0, lose text. A lone zero at the end is a terminator.
bool ZerosLoseNothing(const TextZeros& zeros) {
  if (!zeros.found) return true;
  if (!zeros.toTheEnd || zeros.at == 0) return false;
  if (zeros.count == 1) return true;  // a terminator
  // A block's padding: fewer zeros than the largest block whose boundary the file ends on.
  const unsigned long long bytes = zeros.count * zeros.unit, end = zeros.at + bytes;
  // Only the largest block size that the end is a multiple of is tried. Zeros at 4000 running 96
  // bytes end at 4096, and 96 < 4096 passes. A run ending at 1536 is tested only against 512. An
  // end on no 512-byte boundary fails.
  for (unsigned long long block = 4096; block >= 512; block /= 2)
    if (end % block == 0) return bytes < block;
  return false;
}

TextZeros FindTextZeros(const unsigned char* bytes, size_t size, TextUnits units) {
  TextZeros zeros;
  if (units == TextUnits::None || size == 0) return zeros;
  const size_t unit = UnitBytes(units);
  zeros.unit = static_cast<unsigned>(unit);
  const size_t whole = size - size % unit;  // a last unit cut short holds no character
  // at starts past the last whole unit, which means no zero was found.
  size_t at = whole;
  if (unit == 1) {
    // For bytes, memchr scans everything, since whole equals size when unit is 1. Wide text
    // compares whole units, so a zero byte inside a nonzero character is not taken for a zero.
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
  // end walks past the run's zero units. Reaching whole counts as running to the end, even when a
  // cut-short unit follows.
  size_t end = at;
  while (end < whole && UnitAt(bytes + end, units) == 0) end += unit;
  LineCount lines;
  // Lines are counted over the units before the run, so line is the one the first zero stands on.
  for (size_t i = 0; i < at; i += unit) lines.See(UnitAt(bytes + i, units));
  zeros.found = true;
  zeros.at = at;
  zeros.line = lines.LineOfNext();
  zeros.count = (end - at) / unit;
  zeros.toTheEnd = end >= whole;
  // A run at offset 0 has no line end before it; otherwise the unit just before the run decides.
  zeros.afterLineEnd = at > 0 && (lines.last == '\n' || lines.last == '\r');
  return zeros;
}

namespace {

// Up to size bytes of fd from offset on, without moving its place; fewer only at the file's end.
size_t ReadAt(int fd, unsigned long long offset, unsigned char* into, size_t size) {
  // pread reads at an absolute offset, so the descriptor's position is untouched, which
  // FindTextZerosFrom depends on.
  size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(fd, into + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

// The run of zero bytes that begins at first, within the first textBytes bytes of fd: its line,
// what stands before it and how far it goes, read from the file's start.
bool ZerosFrom(int fd, unsigned long long first, unsigned long long textBytes, TextZeros* zeros) {
  // Rereads from byte 0 in 256 KiB pieces. Bytes before first feed the line count; then zeros are
  // counted from first until a nonzero byte ends the run. The run reaches the end only if no
  // nonzero byte comes before textBytes or the file's end.
  std::vector<unsigned char> piece(256 << 10);
  LineCount lines;
  unsigned long long count = 0, offset = 0;
  bool toTheEnd = true;
  while (offset < textBytes) {
    const size_t want = static_cast<size_t>(std::min<unsigned long long>(piece.size(), textBytes - offset));
    const size_t got = ReadAt(fd, offset, piece.data(), want);
    if (got == 0) break;
    size_t i = 0;
    // When first lies in a later piece, this loop takes the whole piece, and the second loop
    // starts at i == got and does nothing.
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
  if (offset <= first) return false;  // the file is shorter than where its zero was seen
  *zeros = TextZeros();
  zeros->found = true;
  zeros->at = first;
  zeros->line = lines.LineOfNext();
  zeros->count = count;
  zeros->unit = 1;
  zeros->toTheEnd = toTheEnd;
  zeros->afterLineEnd = first > 0 && (lines.last == '\n' || lines.last == '\r');
  return true;
}

}  // namespace

// Wide text is read whole, because FindTextZeros needs its units aligned from the start. One-byte
// text is scanned only up to its first zero, and ZerosFrom then measures the run around it.
// Returns true with no run when none is found.
bool FindTextZerosInFile(const char* path, TextUnits units, TextZeros* zeros, unsigned long long textBytes) {
  *zeros = TextZeros();
  // None asks for no look: the result is true and empty, and the file is never opened.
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
    // Bytes past textBytes are dropped before the search, so the limit cuts wide text as it cuts
    // one-byte text.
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
      // first is the zero's offset in the file: the piece's start plus its place within the piece.
      first = offset + static_cast<size_t>(static_cast<const unsigned char*>(zero) - piece.data());
      break;
    }
    offset += got;
  }
  // If first is still ~0, no zero was found, and the result is true with the empty result set at
  // the top. Otherwise ZerosFrom rereads with pread, so the position left by the scan does not
  // matter.
  const bool read = first == ~0ull || ZerosFrom(fd, first, textBytes, zeros);
  close(fd);
  return read;
}

bool FindTextZerosFrom(std::FILE* file, unsigned long long first, TextZeros* zeros) {
  *zeros = TextZeros();
  // A null file gives false. textBytes is unbounded, so the run is measured to the file's end.
  return file && ZerosFrom(fileno(file), first, ~0ull, zeros);
}

bool FileEndsInZero(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  // last starts nonzero, so a failed fstat, an empty file or a short read is never taken for a
  // final zero.
  unsigned char last = 1;
  const bool read = fstat(fd, &info) == 0 && info.st_size > 0 &&
                    ReadAt(fd, static_cast<unsigned long long>(info.st_size) - 1, &last, 1) == 1;
  close(fd);
  return read && last == 0;
}

// text is cut at the first zero's byte offset, which for wide units falls on a unit boundary.
// refusal is always cleared and is filled only on refusal; note may be null.
bool CutTextAtZeros(std::string* text, TextUnits units, std::string* refusal, std::string* note) {
  refusal->clear();
  if (note) note->clear();
  const TextZeros zeros = FindTextZeros(reinterpret_cast<const unsigned char*>(text->data()), text->size(), units);
  if (!zeros.found) return true;
  if (!ZerosLoseNothing(zeros)) {
    *refusal = TextZerosRefusal(zeros);
    return false;
  }
  text->resize(static_cast<size_t>(zeros.at));
  if (note) *note = TextZerosNote(zeros);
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

// The branches are exclusive and taken in order: a file of nothing but zeros; a run to the end
// from a line's start; a run to the end from inside a line; a single zero with text after it; then
// any longer run with text after it.
std::string TextZerosRefusal(const TextZeros& zeros) {
  if (ZerosLoseNothing(zeros)) return std::string();
  std::string text;
  if (zeros.toTheEnd && zeros.at == 0)
    text = "it holds only zeros (" + ZerosOf(zeros.count, zeros.unit) + ")";
  else if (zeros.toTheEnd && zeros.afterLineEnd)
    text = "from byte offset " + std::to_string(zeros.at) + " (the start of line " + std::to_string(zeros.line) +
           ") to its end it holds only zeros (" + ZerosOf(zeros.count, zeros.unit) +
           "), more than the padding of a block and no terminator";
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

// The two wordings follow the two cases ZerosLoseNothing accepts: one zero is a terminator, and
// more than one is block padding.
std::string TextZerosNote(const TextZeros& zeros) {
  if (!zeros.found || !ZerosLoseNothing(zeros)) return std::string();
  return "The file ends in " + ZerosOf(zeros.count, zeros.unit) + " after its text (from byte offset " +
         std::to_string(zeros.at) + ", line " + std::to_string(zeros.line) +
         (zeros.count == 1 ? "), as a string written with its terminator does: it was passed over."
                           : "), as a file padded to a block does: they were passed over.");
}
