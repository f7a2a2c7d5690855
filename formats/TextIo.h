// What every reader and writer of the file formats shares: numbers read and written
// in the C locale whatever the process locale is, files written with a final check
// that everything reached the disk, and a line reader that takes LF, CR LF and CR
// alone and lines of any length.
#pragma once

#include <clocale>
#include <cstdio>
#include <locale.h>
#include <string>
#include <string_view>
#include <vector>

// ---- numbers -------------------------------------------------------------------

// Blank, tab, line feed, vertical tab, form feed, carriage return (the C locale's isspace).
inline bool IsTextBlank(char c) {
  const unsigned u = static_cast<unsigned char>(c);
  constexpr unsigned long long kBlanks = 1ull << ' ' | 1ull << '\t' | 1ull << '\n' | 1ull << '\v' | 1ull << '\f' | 1ull << '\r';
  return u <= ' ' && ((kBlanks >> u) & 1u) != 0;
}

// An optional sign and decimal digits after optional blanks (saturating);
// *end is where reading stopped (text itself when there was no number). A word
// without a number gives 0.
long long ParseLeadingInteger(const char* text, const char** end = nullptr);
// An optional sign, digits, an optional fraction and exponent (also inf/nan).
double ParseLeadingDouble(const char* text, const char** end = nullptr);
// The same over [begin, end): false when no number starts at begin.
bool ParseDoubleToken(const char* begin, const char* end, double* value, const char** stop);
// Truncation toward zero that never overflows (NaN gives 0).
int SaturateToInt(double value);
long long SaturateToInt64(double value);

// Formats and parses in the C locale for the life of the scope (this thread only).
class CNumericLocale {
 public:
  CNumericLocale();
  ~CNumericLocale();
  CNumericLocale(const CNumericLocale&) = delete;
  CNumericLocale& operator=(const CNumericLocale&) = delete;

 private:
  locale_t cLocale_;
  locale_t previous_;
};

// ---- files ---------------------------------------------------------------------

// Size of an open file in bytes, -1 when it cannot be told (a pipe).
long long FileSizeOf(std::FILE* file);
long long FileSizeOf(const char* path);
// fopen for a writer: when the file cannot be made, the system's reason is noted for the message.
std::FILE* OpenForWriting(const char* path, const char* mode);
// Closes the file and says whether every write reached it (ferror and fclose).
bool FinishWriting(std::FILE* file);

// A file opened for reading ("rb") and closed with the scope; file is null when it cannot be opened.
struct TextFile {
  std::FILE* file;
  explicit TextFile(const char* path) : file(path ? std::fopen(path, "rb") : nullptr) {}
  ~TextFile() {
    if (file) std::fclose(file);
  }
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
};

// "UTF-16" or "UTF-32" when the file begins as that text does (formats/TextZeros.h: by its
// byte-order mark, or its first characters without one), which our own readers (ASCII and UTF-8
// text) do not read; null otherwise, or when it cannot be read.
const char* WideTextEncoding(const char* path);

// The whole file as a reader of text held whole takes it: a gzip-compressed file (VRML97 allows
// one) unpacked, up to kMostUnpackedText bytes, and past kFreelyUnpackedText no more than
// kMostUnpackedPerPacked bytes for each compressed byte read so far. A model's text packs a few
// bytes to one; deflate packs a run of one byte about a thousand to one, so a file of a few
// megabytes that would unpack to gigabytes of blanks is refused after a few dozen megabytes, not
// held whole. False with *why for a compressed file that cannot be unpacked, or whose unpacked
// bytes are compressed again or binary (empty when the file cannot be read at all).
constexpr unsigned long long kMostUnpackedText = 2ull << 30;
constexpr unsigned long long kFreelyUnpackedText = 64ull << 20;
constexpr unsigned kMostUnpackedPerPacked = 100;
bool ReadWholeText(const char* path, std::string* bytes, std::string* why);

// Why a gzip-compressed file is no text as its beginning tells, unpacked: compressed again, or
// binary, in ReadWholeText's words; empty for any other file.
std::string CompressedBeginningRefusal(const char* path);

// The first characters of the text, as a reader that looks at how a file begins sees them: a
// gzip-compressed file unpacked, a byte-order mark left out, wide characters as one byte each
// (past ASCII: '?'). Empty when the file cannot be read.
std::string TextBeginning(const char* path, size_t most);

// Reads a text file line by line; a line may end in LF, CR LF, CR alone (old Mac
// text) or the end of the file; the line handed out has none of them. Lines of any length (up to maxLineLength,
// beyond which the reader fails) are read whole. A UTF-8 byte-order mark at the start
// before the first line is no part of it. Zeros that only end the text (formats/TextZeros.h) end
// the file; any other zero stops the reader (Failed, and WhyStopped says where they begin).
class LineReader {
 public:
  explicit LineReader(std::FILE* file, size_t maxLineLength = 64u << 20);
  // False at the end of the file or after a failure (Failed() tells which).
  bool Next(std::string_view* line);
  bool Failed() const { return failed_; }
  // The failure was a line longer than maxLineLength (not a read that failed).
  bool LineTooLong() const { return tooLong_; }
  long long LineNumber() const { return lineNumber_; }
  // Why Next stopped before the end of the file: the line too long, or the read that failed.
  std::string WhyStopped() const;
  // The last line handed out ended in CR LF.
  bool LastLineEndedInCrLf() const { return lastCrLf_; }
  // Bytes of the file not yet handed out (needs a known file size).
  long long BytesLeft() const;

 private:
  bool StopAtZero(std::string_view* line);
  size_t Find(char c, size_t* at) const;
  std::FILE* file_;
  std::vector<char> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  size_t lfAt_ = 0, crAt_ = 0;  // where Find looks on from
  bool eof_ = false;
  bool failed_ = false;
  bool tooLong_ = false;
  size_t maxLineLength_;
  long long lineNumber_ = 0;
  bool lastCrLf_ = false;
  long long fileSize_ = -1;
  long long consumed_ = 0;
  long long start_ = 0;              // where in the file the reader began
  size_t zeroAt_ = ~size_t{0};       // the first zero byte read, in buffer_
  std::string zeroRefusal_;          // why zeros stopped the reader
};

// "line 12 is longer than 64 MB, the longest line the program reads": a line-based
// reader's refusal of a line past its limit (64 MB unless given).
std::string LineTooLongText(long long line, size_t limit = 64u << 20);

// The length of the UTF-8 sequence at p (2 to 4 bytes of left), or 0 when none begins there.
inline size_t Utf8SequenceLength(const unsigned char* p, size_t left) {
  const unsigned char c = p[0];
  size_t n = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range: no overlong form, no surrogate
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
  if (n == 0 || n > left || p[1] < low || p[1] > high) return 0;
  for (size_t k = 2; k < n; ++k)
    if (p[k] < 0x80 || p[k] > 0xBF) return 0;
  return n;
}

// A file's text as a message shows it: control bytes and bytes that are no UTF-8 are
// written \xNN (a tab \t), so that a NUL or a stray byte neither ends the message nor
// garbles it; at most most characters, then "..." when the text goes on. (Inline: the
// import helper's checks quote words too.)
inline std::string PrintableText(std::string_view text, size_t most) {
  static const char kHex[] = "0123456789ABCDEF";
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  std::string out;
  size_t i = 0;
  for (size_t shown = 0; i < n && shown < most; ++shown) {
    const unsigned char c = p[i];
    const size_t sequence = c >= 0x80 ? Utf8SequenceLength(p + i, n - i) : c >= 0x20 && c < 0x7F ? 1 : 0;
    if (sequence > 0) {
      out.append(text.data() + i, sequence);
      i += sequence;
      continue;
    }
    out += c == '\t' ? std::string("\\t") : std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
    ++i;
  }
  if (i < n) out += "...";
  return out;
}

// Splits text into words separated by blanks, tabs, CR and LF.
void SplitWords(std::string_view text, std::vector<std::string_view>* words);
// The next word from position *pos (blanks and tabs skipped); empty at the end.
inline std::string_view NextWord(std::string_view text, size_t* pos) {
  size_t i = *pos;
  const size_t n = text.size();
  while (i < n && IsTextBlank(text[i])) ++i;
  size_t j = i;
  while (j < n && !IsTextBlank(text[j])) ++j;
  *pos = j;
  return text.substr(i, j - i);
}
