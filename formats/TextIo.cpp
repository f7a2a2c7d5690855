#include "formats/TextIo.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "formats/TextZeros.h"
#include "platform/FileReplacement.h"

// ---- numbers ---------------------------------------------------------------------

namespace {

inline bool IsBlank(char c) { return IsTextBlank(c); }

// Exact powers of ten as doubles.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Decimals ("123", "0.25", ".5", "7.", "1.5e+01"; the sign is taken already) of up to
// 19 digits, the bulk of every text mesh: a mantissa up to 2^53 times or divided by an
// exact power of ten (up to 10^22) is the correctly rounded value, the same double
// from_chars gives. False (nothing decided) for anything else.
inline bool FastDecimal(const char* p, const char* end, double* value, const char** stop) {
  uint64_t mantissa = 0;
  int digits = 0, fraction = 0;
  while (p < end && static_cast<unsigned>(*p - '0') < 10u) {
    mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    ++digits;
    ++p;
  }
  if (p < end && *p == '.') {
    ++p;
    while (p < end && static_cast<unsigned>(*p - '0') < 10u) {
      mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
      ++digits;
      ++fraction;
      ++p;
    }
  }
  if (digits == 0 || digits > 19 || mantissa > (uint64_t{1} << 53)) return false;
  int exponent = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    // "1.5e+01": an exponent of one to three digits, as "%e" writes them.
    const char* q = p + 1;
    bool negative = false;
    if (q < end && (*q == '+' || *q == '-')) negative = *q++ == '-';
    int expDigits = 0;
    for (; q < end && static_cast<unsigned>(*q - '0') < 10u; ++q, ++expDigits) {
      if (expDigits == 3) return false;
      exponent = exponent * 10 + (*q - '0');
    }
    if (expDigits == 0) return false;
    if (negative) exponent = -exponent;
    p = q;
  }
  const int power = exponent - fraction;
  if (power < -22 || power > 22) return false;
  // Both operands exact: one rounding, the correctly rounded value.
  const double m = static_cast<double>(mantissa);
  *value = power < 0 ? m / kExactPowersOfTen[-power] : m * kExactPowersOfTen[power];
  *stop = p;
  return true;
}

}  // namespace

long long ParseLeadingInteger(const char* text, const char** end) {
  const char* p = text;
  while (IsBlank(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  if (*p < '0' || *p > '9') {
    if (end) *end = text;
    return 0;
  }
  unsigned long long value = 0;
  const unsigned long long limit = negative ? static_cast<unsigned long long>(LLONG_MAX) + 1ull : LLONG_MAX;
  for (; *p >= '0' && *p <= '9'; ++p) {
    const unsigned digit = static_cast<unsigned>(*p - '0');
    // Below 10^17 another digit cannot pass the limit: no test needed.
    if (value < 100000000000000000ull) value = value * 10 + digit;
    else value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
  }
  if (end) *end = p;
  if (negative) return value == static_cast<unsigned long long>(LLONG_MAX) + 1ull ? LLONG_MIN : -static_cast<long long>(value);
  return static_cast<long long>(value);
}

bool ParseDoubleToken(const char* begin, const char* end, double* value, const char** stop) {
  const char* p = begin;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // from_chars takes no '+' and a '-' only once: the sign is ours.
  if (p >= end || *p == '-' || *p == '+') {
    if (stop) *stop = begin;
    return false;
  }
  double v = 0.0;
  const char* fastStop = nullptr;
  if (FastDecimal(p, end, &v, &fastStop)) {
    *value = negative ? -v : v;
    if (stop) *stop = fastStop;
    return true;
  }
  std::from_chars_result r = std::from_chars(p, end, v, std::chars_format::general);
  if (r.ec == std::errc::invalid_argument) {
    if (stop) *stop = begin;
    return false;
  }
  if (r.ec == std::errc::result_out_of_range) {
    // strtod's answer: the overflow goes to infinity, the underflow to zero.
    const char* q = r.ptr;
    bool tiny = false;
    for (const char* e = p; e < q; ++e)
      if (*e == 'e' || *e == 'E') tiny = e + 1 < q && e[1] == '-';
    v = tiny ? 0.0 : HUGE_VAL;
  }
  *value = negative ? -v : v;
  if (stop) *stop = r.ptr;
  return true;
}

double ParseLeadingDouble(const char* text, const char** end) {
  const char* p = text;
  while (IsBlank(*p)) ++p;
  const char* q = p;
  while (*q && !IsBlank(*q)) ++q;
  double v = 0.0;
  const char* stop = text;
  if (!ParseDoubleToken(p, q, &v, &stop)) {
    if (end) *end = text;
    return 0.0;
  }
  if (end) *end = stop;
  return v;
}

int SaturateToInt(double value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return INT_MAX;
  if (value <= -2147483648.0) return INT_MIN;
  return static_cast<int>(value);
}

long long SaturateToInt64(double value) {
  if (!(value == value)) return 0;
  if (value >= 9223372036854775807.0) return LLONG_MAX;
  if (value <= -9223372036854775808.0) return LLONG_MIN;
  return static_cast<long long>(value);
}

CNumericLocale::CNumericLocale() {
  cLocale_ = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  previous_ = cLocale_ ? uselocale(cLocale_) : static_cast<locale_t>(0);
}

CNumericLocale::~CNumericLocale() {
  if (!cLocale_) return;
  uselocale(previous_);
  freelocale(cLocale_);
}

// ---- files -------------------------------------------------------------------------

long long FileSizeOf(std::FILE* file) {
  struct stat info;
  if (!file || fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<long long>(info.st_size);
}

long long FileSizeOf(const char* path) {
  struct stat info;
  if (!path || stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<long long>(info.st_size);
}

std::FILE* OpenForWriting(const char* path, const char* mode) {
  std::FILE* file = path ? std::fopen(path, mode) : nullptr;
  if (!file) NoteWriteError(path ? errno : EINVAL);
  return file;
}

bool FinishWriting(std::FILE* file) {
  if (!file) return false;
  // A write that failed earlier left its errno (successful calls leave errno alone); the
  // flush of what is still buffered usually fails again with the same one.
  const int earlier = errno;
  const bool flushFailed = std::fflush(file) != 0;
  int error = flushFailed ? errno : std::ferror(file) ? earlier : 0;
  const bool writeFailed = flushFailed || std::ferror(file) != 0;
  const bool closeFailed = std::fclose(file) != 0;
  if (closeFailed && !error) error = errno;
  if (writeFailed || closeFailed) NoteWriteError(error);
  return !writeFailed && !closeFailed;
}

const char* WideTextEncoding(const char* path) {
  TextFile in(path);
  unsigned char head[16] = {};
  const size_t got = in.file ? std::fread(head, 1, sizeof head, in.file) : 0;
  return UnitsName(TextUnitsOfBeginning(head, got));
}

namespace {

// What unpacked bytes are when they begin as packed data that a reader of text does not unpack.
const char* PackedAgainAs(const std::string& bytes) {
  const struct {
    const char* magic;
    size_t length;
    const char* what;
  } kinds[] = {{"\x1F\x8B", 2, "gzip-compressed"},
               {"BZh", 3, "bzip2-compressed"},
               {"\xFD" "7zXZ\0", 6, "xz-compressed"},
               {"\x28\xB5\x2F\xFD", 4, "zstd-compressed"},
               {"PK\x03\x04", 4, "a zip archive"},
               {"7z\xBC\xAF\x27\x1C", 6, "a 7-Zip archive"}};
  for (const auto& kind : kinds)
    if (bytes.compare(0, kind.length, kind.magic, kind.length) == 0) return kind.what;
  return nullptr;
}

// Control characters that no text holds: all but the blanks, a zero, Ctrl-Z (which ended old DOS
// text) and escape.
bool NoTextByte(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u < 0x20 && u != 0 && u != 0x1A && u != 0x1B && !IsTextBlank(c);
}

// How far the unpacked bytes were looked at, piece by piece as they come.
struct UnpackedLook {
  bool begun = false;                   // their beginning was looked at
  bool done = false;                    // nothing more to look for
  size_t firstZero = std::string::npos;
};

// False with *why for unpacked bytes that are no text: compressed again (told by their first bytes)
// or binary. Bytes of text have no zero with other bytes after it, bar UTF-16 and UTF-32 text; zeros
// with other bytes after them, among controls no text holds, are binary data (zeros in text, that
// lost part of itself before it was packed, are left to the reader, which tells where they stand).
// from: where the bytes just unpacked begin; last: no more come.
bool LookAtUnpacked(const std::string& bytes, size_t from, bool last, UnpackedLook* look, std::string* why) {
  if (look->done) return true;
  if (!look->begun) {
    if (bytes.size() < 8 && !last) return true;
    look->begun = true;
    from = 0;
    if (const char* what = PackedAgainAs(bytes)) {
      *why = std::string(what) == "gzip-compressed"
                 ? "it is gzip-compressed twice, which this reader does not read (unpack it once first)"
                 : std::string("it is gzip-compressed, and what it unpacks to is ") + what +
                       ", which this reader does not read (unpack it first)";
      return false;
    }
    const TextUnits units = TextUnitsOfBeginning(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (units != TextUnits::Bytes) {
      look->done = true;  // wide text holds zeros; its reader looks at them
      return true;
    }
  }
  if (look->firstZero == std::string::npos) {
    const void* zero = std::memchr(bytes.data() + from, 0, bytes.size() - from);
    if (!zero) return true;
    look->firstZero = static_cast<size_t>(static_cast<const char*>(zero) - bytes.data());
  }
  size_t after = std::max(from, look->firstZero);
  while (after < bytes.size() && bytes[after] == 0) ++after;
  if (after == bytes.size()) return true;  // zeros that end the bytes so far
  look->done = true;
  const size_t zero = look->firstZero, begin = zero > 4096 ? zero - 4096 : 0, end = std::min(bytes.size(), zero + 4096);
  if (std::none_of(bytes.begin() + static_cast<long>(begin), bytes.begin() + static_cast<long>(end), NoTextByte))
    return true;
  *why = "it is gzip-compressed, and what it unpacks to is binary data, not text";
  return false;
}

// The length of what the file's last gzip member unpacks to, modulo 4 GB, as its last four bytes
// tell it (0 for a file too short to hold them). Members before it, bytes after it or a forged
// trailer make it wrong, so it is a hint for the room reserved and no more.
unsigned long long GzipLengthHint(const char* path, long long packedSize) {
  if (packedSize < 18) return 0;
  TextFile file(path);
  unsigned char tail[4] = {};
  if (!file.file || std::fseek(file.file, -4, SEEK_END) != 0 || std::fread(tail, 1, 4, file.file) != 4) return 0;
  return tail[0] | tail[1] << 8 | tail[2] << 16 | static_cast<unsigned long long>(tail[3]) << 24;
}

// A compressed file open for reading, closed with the scope (also on the way out of a read that ran
// out of memory). zlib's own failure to allocate is std::bad_alloc: memory, not the file's fault.
class GzipReader {
 public:
  explicit GzipReader(const char* path) {
    errno = 0;
    in_ = gzopen(path, "rb");
    if (!in_ && errno == ENOMEM) throw std::bad_alloc();
  }
  ~GzipReader() {
    if (in_) gzclose(in_);
  }
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;
  gzFile get() const { return in_; }
  // gzread, whose failure to allocate its buffers or its inflate state is thrown.
  int Read(char* into, unsigned most) {
    const int got = gzread(in_, into, most);
    int code = Z_OK;
    gzerror(in_, &code);
    if (code == Z_MEM_ERROR) throw std::bad_alloc();
    return got;
  }

 private:
  gzFile in_ = nullptr;
};

bool UnpackGzip(const char* path, std::string* bytes, std::string* why) {
  const long long packedSize = FileSizeOf(path);
  GzipReader reader(path);
  gzFile in = reader.get();
  if (!in) return false;
  gzbuffer(in, 1 << 17);
  // Room once for what the file says it unpacks to, but never more than a file of its size may
  // unpack to: a trailer that lies costs no more than the most that would be read.
  unsigned long long most = kMostUnpackedText;
  if (packedSize >= 0)
    most = std::min(most, std::max(kFreelyUnpackedText, kMostUnpackedPerPacked * static_cast<unsigned long long>(packedSize)));
  bytes->reserve(static_cast<size_t>(std::min(GzipLengthHint(path, packedSize), most)));
  std::vector<char> piece(1 << 20);
  UnpackedLook look;
  int got = 0;
  const auto refuse = [&](const std::string& reason) {
    *why = reason;
    return false;
  };
  while ((got = reader.Read(piece.data(), static_cast<unsigned>(piece.size()))) > 0) {
    if (bytes->size() + static_cast<size_t>(got) > kMostUnpackedText)
      return refuse("it is gzip-compressed and unpacks to more than " + std::to_string(kMostUnpackedText >> 30) +
                    " GB of text, more than the program reads");
    const size_t from = bytes->size();
    bytes->append(piece.data(), static_cast<size_t>(got));
    // Judged as it comes: a bomb of a few megabytes is refused before it fills memory.
    const z_off_t packedRead = gzoffset(in);
    if (bytes->size() > kFreelyUnpackedText && packedRead > 0 &&
        bytes->size() / kMostUnpackedPerPacked > static_cast<unsigned long long>(packedRead))
      return refuse("it is gzip-compressed and unpacks to more than " + std::to_string(kMostUnpackedPerPacked) +
                    " bytes for each byte of it (past " + std::to_string(kFreelyUnpackedText >> 20) +
                    " MB of text), far more than the text of a model packs into: it is mostly the same bytes "
                    "over and over");
    if (!LookAtUnpacked(*bytes, from, false, &look, why)) return refuse(*why);
  }
  // A stream cut short ends the reading as its end would, with Z_BUF_ERROR left.
  int code = Z_OK;
  const char* message = gzerror(in, &code);
  const bool whole = got == 0 && code == Z_OK;
  if (!whole)
    return refuse(std::string("it is gzip-compressed, and its compressed data is damaged or cut short (zlib: ") +
                  (message && *message ? message : "a read failed") + ")");
  if (!LookAtUnpacked(*bytes, bytes->size(), true, &look, why)) return refuse(*why);
  return true;
}

}  // namespace

bool ReadWholeText(const char* path, std::string* bytes, std::string* why) {
  bytes->clear();
  why->clear();
  TextFile file(path);
  if (!file.file) return false;
  unsigned char magic[2] = {};
  if (std::fread(magic, 1, 2, file.file) == 2 && magic[0] == 0x1F && magic[1] == 0x8B) return UnpackGzip(path, bytes, why);
  std::rewind(file.file);
  // Room for the whole file at once: growing by doubling copies it over and over.
  const long long size = FileSizeOf(file.file);
  if (size > 0) bytes->reserve(static_cast<size_t>(size));
  char buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.file)) > 0) bytes->append(buffer, got);
  return std::ferror(file.file) == 0;
}

std::string CompressedBeginningRefusal(const char* path) {
  {
    TextFile file(path);
    unsigned char magic[2] = {};
    if (!file.file || std::fread(magic, 1, 2, file.file) != 2 || magic[0] != 0x1F || magic[1] != 0x8B) return std::string();
  }
  std::string head(1 << 16, '\0');
  int got = 0;
  {
    GzipReader reader(path);
    if (!reader.get()) return std::string();
    got = reader.Read(head.data(), static_cast<unsigned>(head.size()));
  }
  head.resize(got > 0 ? static_cast<size_t>(got) : 0);
  UnpackedLook look;
  std::string why;
  return LookAtUnpacked(head, 0, head.size() < (1u << 16), &look, &why) ? std::string() : why;
}

std::string TextBeginning(const char* path, size_t most) {
  std::vector<unsigned char> head(4 * most + 4);
  size_t got = 0;
  {
    TextFile file(path);
    unsigned char magic[2] = {};
    if (!file.file) return std::string();
    if (std::fread(magic, 1, 2, file.file) == 2 && magic[0] == 0x1F && magic[1] == 0x8B) {
      GzipReader reader(path);
      const int read = reader.get() ? reader.Read(reinterpret_cast<char*>(head.data()), static_cast<unsigned>(head.size())) : -1;
      got = read > 0 ? static_cast<size_t>(read) : 0;
    } else {
      std::rewind(file.file);
      got = std::fread(head.data(), 1, head.size(), file.file);
    }
  }
  const TextUnits units = TextUnitsOfBeginning(head.data(), got);
  const unsigned unit = UnitBytes(units);
  // The character's byte in its unit: the low one, first in little-endian order.
  const size_t low = units == TextUnits::Utf16BE ? 1 : units == TextUnits::Utf32BE ? 3 : 0;
  std::string text;
  for (size_t at = ByteOrderMarkLength(head.data(), got); at + unit <= got && text.size() < most; at += unit) {
    bool ascii = true;
    for (unsigned k = 0; k < unit; ++k) ascii = ascii && (k == low || head[at + k] == 0);
    text += ascii || unit == 1 ? static_cast<char>(head[at + low]) : '?';
  }
  return text;
}

LineReader::LineReader(std::FILE* file, size_t maxLineLength)
    : file_(file), maxLineLength_(maxLineLength) {
  fileSize_ = FileSizeOf(file);
  const long here = file ? std::ftell(file) : 0;
  if (here > 0) start_ = here;
  if (fileSize_ >= 0 && here > 0) fileSize_ -= here;
  // A megabyte at a time, but no more than a small file needs (readers open files several times).
  const long long wanted = fileSize_ >= 0 && fileSize_ < (1 << 20) ? fileSize_ + 1 : 1 << 20;
  buffer_.resize(static_cast<size_t>(wanted < 4096 ? 4096 : wanted));
}

std::string LineTooLongText(long long line, size_t limit) {
  const std::string most = limit >= (1u << 20) ? std::to_string(limit >> 20) + " MB" : std::to_string(limit) + " bytes";
  return "line " + std::to_string(line) + " is longer than " + most + ", the longest line the program reads";
}

std::string LineReader::WhyStopped() const {
  if (!zeroRefusal_.empty()) return zeroRefusal_;
  if (tooLong_) return LineTooLongText(lineNumber_ + 1, maxLineLength_);
  return "it cannot be read past line " + std::to_string(lineNumber_) + " (a read failed)";
}

long long LineReader::BytesLeft() const { return fileSize_ < 0 ? -1 : fileSize_ - consumed_; }

// The first c at or after begin_ (end_ when none is read yet), looked for from *at: each
// byte is looked at once however many lines a fill holds, also in a file without LF.
size_t LineReader::Find(char c, size_t* at) const {
  if (*at < begin_) *at = begin_;
  if (*at < end_ && buffer_[*at] != c) {
    const void* found = std::memchr(buffer_.data() + *at, c, end_ - *at);
    *at = found ? static_cast<size_t>(static_cast<const char*>(found) - buffer_.data()) : end_;
  }
  return *at;
}

bool LineReader::Next(std::string_view* line) {
  if (failed_ || !file_) return false;
  for (;;) {
    // A line ends at LF, at CR LF, or at a CR alone (old Mac text); a CR that is the
    // last byte read waits for the next to tell which.
    const size_t lf = Find('\n', &lfAt_), cr = Find('\r', &crAt_);
    size_t stop = end_, next = end_;
    if (cr < lf && (cr + 1 < end_ || eof_)) {
      stop = cr;
      next = cr + 1 < end_ && buffer_[cr + 1] == '\n' ? cr + 2 : cr + 1;
    } else if (lf < cr) {
      stop = lf;
      next = lf + 1;
    }
    if (zeroAt_ < end_ && zeroAt_ < (stop < end_ ? stop : end_)) return StopAtZero(line);
    if (stop < end_ || (eof_ && end_ > begin_)) {
      lastCrLf_ = next == stop + 2;
      *line = std::string_view(buffer_.data() + begin_, stop - begin_);
      if (lineNumber_ == 0 && line->substr(0, 3) == "\xEF\xBB\xBF") line->remove_prefix(3);
      consumed_ += static_cast<long long>(next - begin_);
      begin_ = next;
      ++lineNumber_;
      return true;
    }
    if (eof_) return false;
    // Move the partial line to the front and read more behind it.
    if (begin_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      lfAt_ -= begin_;
      crAt_ -= begin_;
      if (zeroAt_ != ~size_t{0}) zeroAt_ -= begin_;
      begin_ = 0;
    }
    if (end_ == buffer_.size()) {
      if (buffer_.size() >= maxLineLength_) {
        failed_ = tooLong_ = true;
        return false;
      }
      buffer_.resize(buffer_.size() * 2);
    }
    size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
    if (got == 0) {
      eof_ = true;
      if (std::ferror(file_)) {
        failed_ = true;
        return false;
      }
    }
    // Each byte is looked at for a zero once, as it is read.
    if (zeroAt_ == ~size_t{0}) {
      const void* zero = std::memchr(buffer_.data() + end_, 0, got);
      if (zero) zeroAt_ = static_cast<size_t>(static_cast<const char*>(zero) - buffer_.data());
    }
    end_ += got;
  }
}

// The line that would be handed out holds the first zero: text that goes on after
// zeros, or zeros inside a line, stop the reader; zeros that only end the text end the file.
bool LineReader::StopAtZero(std::string_view* line) {
  TextZeros zeros;
  zeros.found = true;
  zeros.at = static_cast<unsigned long long>(start_ + consumed_) + (zeroAt_ - begin_);
  zeros.line = lineNumber_ + 1;
  zeros.afterLineEnd = zeroAt_ == begin_ && consumed_ > 0;
  // The run of zeros, and whether anything follows it, from what is read and the rest of the file.
  size_t i = zeroAt_;
  while (i < end_ && buffer_[i] == 0) ++i;
  zeros.count = i - zeroAt_;
  zeros.toTheEnd = i == end_;
  std::vector<char> rest(zeros.toTheEnd && !eof_ ? 1 << 16 : 0);
  while (zeros.toTheEnd && !eof_) {
    const size_t got = std::fread(rest.data(), 1, rest.size(), file_);
    if (got == 0) break;
    size_t k = 0;
    while (k < got && rest[k] == 0) ++k;
    zeros.count += k;
    zeros.toTheEnd = k == got;
  }
  if (!ZerosLoseNothing(zeros)) {
    zeroRefusal_ = TextZerosRefusal(zeros);
    failed_ = true;
    return false;
  }
  // The text ends where the zeros begin.
  eof_ = true;
  end_ = zeroAt_;
  zeroAt_ = ~size_t{0};
  lfAt_ = crAt_ = begin_;
  return Next(line);
}

void SplitWords(std::string_view text, std::vector<std::string_view>* words) {
  words->clear();
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    while (i < n && IsBlank(text[i])) ++i;
    if (i >= n) break;
    size_t j = i;
    while (j < n && !IsBlank(text[j])) ++j;
    words->push_back(text.substr(i, j - i));
    i = j;
  }
}

