/*
 * Reads PLY files through a buffered stream over a C file that tracks file offsets and the bytes
 * left. ply_parse_header reads the header into elements and their properties, and refuses element
 * counts that the rest of the file cannot hold; it returns a PlyInput positioned at the first body
 * byte. The caller then picks an element with ply_set_current_element and names the properties it
 * wants with ply_request_property, giving each a memory type and offsets into its own record. It
 * may gather the remaining properties with ply_collect_other_properties, then calls
 * ply_get_element once per instance. Lists and strings live in allocated blocks whose addresses
 * sit in record slots, and ply_release_record frees them. ASCII bodies are split into words one
 * line at a time, and binary items are byte-swapped when the file's byte order differs from the
 * host's.
 */
#include "formats/PlyIo.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "formats/FiniteValues.h"
#include "formats/TextIo.h"
#include "formats/TextZeros.h"

namespace {

// A line of text, as the other text readers take it.
constexpr size_t kMaxLineLength = 64u << 20;
// The largest buffer the stream starts with; Fill still grows the buffer when one request needs
// more.
constexpr size_t kStreamBufferSize = 1u << 20;

// Type codes 1 to 8 index all three tables, and slot 0 is the invalid code. The old names map to
// the same codes as the new ones, so "float" and "float32" are both 7.
const char* const kTypeNames[] = {"invalid", "int8", "int16", "int32", "uint8", "uint16", "uint32", "float32", "float64"};
const char* const kOldTypeNames[] = {"invalid", "char", "short", "int", "uchar", "ushort", "uint", "float", "double"};
const int kTypeSizes[] = {0, 1, 2, 4, 1, 2, 4, 4, 8};

// line is the caller's source line, passed in as __LINE__.
void ReportBombed(int line) { std::fprintf(stderr, "Memory allocation bombed on line %d in %s\n", line, "PlyIo.cpp"); }

// Zero-filled, and a request for 0 bytes still asks for 1, so a null result always means the
// allocation failed.
void* AllocateBlock(size_t bytes, int line) {
  void* block = std::calloc(1, bytes ? bytes : 1);
  if (!block) ReportBombed(line);
  return block;
}

// Slots sit at arbitrary offsets inside a record and may not be aligned for a pointer, so
// addresses are moved with memcpy.
inline void StorePointer(char* address, void* pointer) { std::memcpy(address, &pointer, sizeof pointer); }
inline void* LoadPointer(const char* address) {
  void* pointer;
  std::memcpy(&pointer, address, sizeof pointer);
  return pointer;
}

// Relies on the byte-order macros that GCC and Clang predefine.
inline bool HostIsBigEndian() { return __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__; }

// Reverses size bytes in place; the four bytes 01 02 03 04 become 04 03 02 01.
void SwapBytes(unsigned char* bytes, int size) {
  for (int i = 0, j = size - 1; i < j; ++i, --j) {
    unsigned char t = bytes[i];
    bytes[i] = bytes[j];
    bytes[j] = t;
  }
}

// Smallest number of bytes one instance of element occupies in the body.
long long MinimumInstanceBytes(const PlyElementInfo& element, int format) {
  // In ASCII every instance takes at least the one byte of its line end.
  if (format == kPlyAscii) return 1;  // at least its line end
  // A list counts only its count field, because it may be empty, and a string counts only its
  // 4-byte length. For example, float32 x, y, z plus uchar red come to 13 bytes.
  long long bytes = 0;
  for (const PlyPropertyInfo& p : element.properties) {
    if (p.kind == kPlyList) bytes += ply_type_size(p.countFileType);
    else if (p.kind == kPlyString) bytes += 4;
    else bytes += ply_type_size(p.fileType);
  }
  return bytes;
}

// True when every instance of element takes the same bytes (binary scalars only).
bool HasFixedSize(const PlyElementInfo& element, int format) {
  // ASCII words vary in width, and lists, strings and unknown types (size 0) vary or are unknown.
  if (format == kPlyAscii) return false;
  for (const PlyPropertyInfo& p : element.properties)
    if (p.kind != kPlyScalar || ply_type_size(p.fileType) == 0) return false;
  return true;
}

// The number of items of a list that the file can still hold; ASCII counts words.
bool ListFits(PlyInput* input, long long count, int itemType, size_t wordsLeft) {
  // In ASCII the count is compared with the words left on the line. In binary it is compared with
  // count times the item size against the bytes left, and an unknown file size (-1) accepts any
  // count.
  if (count < 0) return false;
  if (input->format == kPlyAscii) return static_cast<unsigned long long>(count) <= wordsLeft;
  long long remaining = input->stream.Remaining();
  return remaining < 0 || count * static_cast<long long>(ply_type_size(itemType)) <= remaining;
}

// Reads one item of type from the current ASCII words or the binary stream.
bool ReadItem(PlyInput* input, size_t* wordIndex, int type, PlyItem* item) {
  // ASCII takes the next word and advances the shared word index; binary takes the next bytes of
  // the stream.
  if (input->format == kPlyAscii) {
    if (*wordIndex >= input->words.size()) {
      std::fprintf(stderr, "ply_get_element: too few values on a line\n");
      return false;
    }
    return get_ascii_item(input->words[(*wordIndex)++], type, item);
  }
  return get_binary_item(&input->stream, input->format, type, item);
}

// In ASCII this only advances the index, and it fails when the index has run past the words on the
// line.
bool SkipItems(PlyInput* input, size_t* wordIndex, long long count, int type) {
  if (input->format == kPlyAscii) {
    *wordIndex += static_cast<size_t>(count);
    return *wordIndex <= input->words.size();
  }
  if (type < 1 || type > 8) {
    std::fprintf(stderr, "get_binary_item: bad type = %d\n", type);
    return false;
  }
  return input->stream.Skip(count * ply_type_size(type));
}

// Frees the list and string blocks of the given properties and nulls their slots, so a second
// release frees nothing. With wanted given, it handles only the properties whose flag equals
// takeWanted: wanted ones live in the caller's record, unwanted ones in the other record.
void ReleaseBlocks(const std::vector<PlyPropertyInfo>& properties, const std::vector<char>* wanted, bool takeWanted,
                   char* record) {
  for (size_t j = 0; j < properties.size(); ++j) {
    if (wanted && ((*wanted)[j] != 0) != takeWanted) continue;
    const PlyPropertyInfo& p = properties[j];
    if (p.kind == kPlyScalar) continue;
    std::free(LoadPointer(record + p.slot));
    StorePointer(record + p.slot, nullptr);
  }
}

// Clears the address slots that ply_get_element may fill, so a failed read can release them.
void ClearBlockSlots(const PlyElementInfo& element, char* record, char* other) {
  // Without this, a read that fails part way would free addresses left in the caller's record by
  // an earlier instance.
  for (size_t j = 0; j < element.properties.size(); ++j) {
    const PlyPropertyInfo& p = element.properties[j];
    if (p.kind == kPlyScalar) continue;
    if (element.wanted[j]) StorePointer(record + p.slot, nullptr);
    else if (other) StorePointer(other + p.slot, nullptr);
  }
}

}  // namespace

// Gives 0 for any code outside 1..8, which callers treat as an unknown type.
int ply_type_size(int type) { return type >= 1 && type <= 8 ? kTypeSizes[type] : 0; }

// ---- the stream -----------------------------------------------------------------------

long long PlyStream::Remaining() const {
  // bufferStart is the file offset of buffer[0], so this is the file size minus the offset of the
  // read position, or -1 when the size is unknown.
  if (fileSize < 0) return -1;
  return fileSize - (bufferStart + static_cast<long long>(position));
}

// Makes at least n unread bytes present when the file still has them. It returns the unread count,
// which falls short of n only at the end of the file.
size_t PlyStream::Fill(size_t n) {
  if (end - position >= n) return end - position;
  // Moves the unread bytes to the front and advances bufferStart by as much, so file offsets stay
  // right.
  if (position > 0) {
    std::memmove(buffer.data(), buffer.data() + position, end - position);
    bufferStart += static_cast<long long>(position);
    end -= position;
    position = 0;
  }
  if (buffer.size() < n) buffer.resize(n);
  // Reads until n bytes are present or fread returns nothing.
  while (end < n) {
    size_t got = std::fread(buffer.data() + end, 1, buffer.size() - end, file);
    if (got == 0) break;
    // Each byte of text is looked at for a zero once, as it is read.
    if (lookForZeros && zeroAt < 0)
      if (const void* zero = std::memchr(buffer.data() + end, 0, got))
        zeroAt = bufferStart + static_cast<long long>(static_cast<const unsigned char*>(zero) - buffer.data());
    end += got;
  }
  return end - position;
}

// On failure the position does not move, so nothing is consumed.
bool PlyStream::Read(void* destination, size_t n) {
  if (end - position < n && Fill(n) < n) return false;
  std::memcpy(destination, buffer.data() + position, n);
  position += n;
  return true;
}

// Takes the data a buffer at a time through Fill(1), so even a large skip never grows the buffer.
// Negative counts, and files that end before n bytes, fail.
bool PlyStream::Skip(long long n) {
  if (n < 0) return false;
  while (n > 0) {
    size_t available = end - position;
    if (available == 0 && (available = Fill(1)) == 0) return false;
    size_t step = static_cast<unsigned long long>(n) < available ? static_cast<size_t>(n) : available;
    position += step;
    n -= static_cast<long long>(step);
  }
  return true;
}

// Returns a byte value, or EOF when the file is exhausted.
int PlyStream::GetChar() {
  if (position == end && Fill(1) == 0) return EOF;
  return buffer[position++];
}

// For each kept element, frees every record's blocks, then the record itself, then its property
// set.
PlyInput::~PlyInput() {
  for (PlyOtherElement& other : otherElements) {
    const PlyElementInfo* element = other.element;
    for (void* record : other.records) {
      if (element && record) ply_release_record(element, record);
      std::free(record);
    }
    delete other.propertySet;
  }
}

// ---- header -----------------------------------------------------------------------------

namespace {

// The file offset of the first c at or after the read position (that of the buffer's end
// when none is read yet), looked for from *at on: each byte is looked at once, however
// many lines a fill holds.
long long FindInStream(const PlyStream& s, unsigned char c, long long* at) {
  // *at caches the last result, so a search for the same byte while one line is being assembled
  // does not rescan. If lfAt is 100 and the position is 50, the call returns 100 without looking.
  // When c is not found it returns the buffer's end, and the next call after a fill resumes from
  // there.
  const long long here = s.bufferStart + static_cast<long long>(s.position);
  const long long end = s.bufferStart + static_cast<long long>(s.end);
  if (*at < here) *at = here;
  if (*at < end && s.buffer[static_cast<size_t>(*at - s.bufferStart)] != c) {
    const unsigned char* from = s.buffer.data() + (*at - s.bufferStart);
    const void* found = std::memchr(from, c, static_cast<size_t>(end - *at));
    *at = found ? *at + (static_cast<const unsigned char*>(found) - from) : end;
  }
  return *at;
}

// The next line into input->line, zero-terminated, without its line end (LF, CR LF or a
// CR alone, which input->lineEnd tells); its length, or -1 at the end of the file and for
// a line longer than kMaxLineLength (input->lineTooLong then tells).
long long FetchLine(PlyInput* input) {
  PlyStream& s = input->stream;
  std::vector<char>& line = input->line;
  size_t count = 0;
  bool any = false;
  // Once a zero byte has ended the text, no further lines exist.
  if (input->textEnded) return -1;
  ++input->lineNumber;
  // lineEnd stays the file end until a terminator is found.
  input->lineEnd = kPlyFileEnd;
  const long long lineStart = s.bufferStart + static_cast<long long>(s.position);
  for (;;) {
    // Refills one byte at a time when the buffer is exhausted; a fill of nothing means the end of
    // the file.
    if (s.position == s.end && s.Fill(1) == 0) break;
    any = true;
    const long long here = s.bufferStart + static_cast<long long>(s.position);
    const long long end = s.bufferStart + static_cast<long long>(s.end);
    // stop is the nearer of the next LF and the next CR, or the buffer's end when neither is
    // loaded yet.
    const long long stop = std::min(FindInStream(s, '\n', &input->lfAt), FindInStream(s, '\r', &input->crAt));
    const size_t n = static_cast<size_t>(stop - here);
    // The limit is checked before any copying, so a line with no end never grows the line buffer
    // past kMaxLineLength.
    if (count + n > kMaxLineLength) {
      input->lineTooLong = true;
      return -1;
    }
    // The extra byte holds the terminating zero.
    if (line.size() < count + n + 1) line.resize(count + n + 1);
    std::memcpy(line.data() + count, s.buffer.data() + s.position, n);
    count += n;
    s.position += n;
    // A terminator lies in the buffer: it is consumed here and is not part of the line.
    if (stop < end) {
      input->lineEnd = s.buffer[s.position++] == '\n' ? kPlyLf : kPlyCr;
      // A CR followed by an LF is one CR LF line end; looking at the LF may need a fill.
      if (input->lineEnd == kPlyCr && (s.position < s.end || s.Fill(1) > 0) && s.buffer[s.position] == '\n') {
        ++s.position;
        input->lineEnd = kPlyCrLf;
      }
      break;
    }
  }
  // Not one byte was available: the end of the file, and no empty line.
  if (!any) return -1;
  // An empty first line still needs room for its terminating zero.
  if (line.empty()) line.resize(1);
  line[count] = '\0';
  // Zeros in the line: the text ends before zeros that lose nothing; any other stop the reader.
  if (s.zeroAt >= lineStart && s.zeroAt < lineStart + static_cast<long long>(count)) {
    TextZeros zeros;
    // A failed look at the zeros ends line reading without a refusal text.
    if (!FindTextZerosFrom(s.file, static_cast<unsigned long long>(s.zeroAt), &zeros)) return -1;
    if (!ZerosLoseNothing(zeros)) {
      input->refusal = TextZerosRefusal(zeros);
      return -1;
    }
    input->textEnded = true;
    // The line is cut where the zero begins.
    count = static_cast<size_t>(s.zeroAt - lineStart);
    line[count] = '\0';
    if (count == 0) return -1;  // the text ended with the line before
  }
  return static_cast<long long>(count);
}

// Splits the line of count bytes into words in place: blanks (space, tab, CR, form feed,
// vertical tab) separate them, and a word in double quotes runs to the closing quote (its
// tabs become spaces). The word that holds a NUL byte, if one does, is kept for the refusal.
void SplitLine(PlyInput* input, long long count) {
  input->words.clear();
  input->nulWord.clear();
  char* const line = input->line.data();
  // strlen stops at the first NUL, so a shorter result means the line holds a zero byte that did
  // not end the text. That zero's word is recovered by walking out to the blanks on each side.
  const long long text = static_cast<long long>(std::strlen(line));
  if (text < count) {
    long long begin = text, stop = text;
    while (begin > 0 && !IsTextBlank(line[begin - 1])) --begin;
    while (stop < count && !IsTextBlank(line[stop])) ++stop;
    input->nulWord.assign(line + begin, static_cast<size_t>(stop - begin));
  }
  // Words point into input->line, so they stay valid only until the next line is fetched.
  char* p = line;
  for (;;) {
    while (*p && IsTextBlank(*p)) ++p;
    if (*p == '\0') break;
    // A quoted word starts after its quote, and an unclosed quote runs to the line's end.
    if (*p == '"') {
      ++p;
      input->words.push_back(p);
      while (*p && *p != '"') {
        if (*p == '\t') *p = ' ';
        ++p;
      }
      if (*p == '\0') break;
      *p++ = '\0';
    } else {
      input->words.push_back(p);
      while (*p && !IsTextBlank(*p)) ++p;
      if (*p == '\0') break;
      *p++ = '\0';
    }
  }
}

}  // namespace

// Like ply_split_line but without keeping lineText, which only header comments need.
bool ply_split_body_line(PlyInput* input) {
  const long long count = FetchLine(input);
  if (count < 0) {
    input->words.clear();
    return false;
  }
  SplitLine(input, count);
  return true;
}

// Used for header lines and ASCII body lines, and it keeps the raw text so comments retain their
// spacing.
bool ply_split_line(PlyInput* input) {
  const long long count = FetchLine(input);
  if (count < 0) {
    input->words.clear();
    input->lineText.clear();
    return false;
  }
  // The line text (a comment's) with its tabs as blanks.
  input->lineText.assign(input->line.data(), static_cast<size_t>(count));
  std::replace(input->lineText.begin(), input->lineText.end(), '\t', ' ');
  SplitLine(input, count);
  return true;
}

// New names are tried before old ones. Any other name gives kPlyUnknown, which
// ply_declare_property accepts and ply_type_size sizes as 0.
int ply_type_code(const char* name) {
  for (int code = 1; code <= 8; ++code)
    if (std::strcmp(name, kTypeNames[code]) == 0) return code;
  for (int code = 1; code <= 8; ++code)
    if (std::strcmp(name, kOldTypeNames[code]) == 0) return code;
  return kPlyUnknown;
}

// Expects "element name count". The count must be 0 to 2147483647 so it fits an int, and the
// element starts with no properties.
bool ply_declare_element(PlyInput* input, const std::vector<char*>& words) {
  if (words.size() < 3) return false;
  const char* end = nullptr;
  long long count = ParseLeadingInteger(words[2], &end);
  if (count < 0 || count > 2147483647LL) return false;
  PlyElementInfo element;
  element.name = words[1];
  element.instanceCount = static_cast<int>(count);
  input->elements.push_back(std::move(element));
  return true;
}

// The accepted forms are "property list countType itemType name", "property string name" and
// "property type name". Every new property starts unwanted.
bool ply_declare_property(PlyInput* input, const std::vector<char*>& words) {
  if (input->elements.empty()) return false;  // no element to join
  PlyPropertyInfo property;
  if (words.size() >= 2 && std::strcmp(words[1], "list") == 0) {
    if (words.size() < 5) return false;
    property.kind = kPlyList;
    property.countFileType = ply_type_code(words[2]);
    property.fileType = ply_type_code(words[3]);
    property.name = words[4];
  } else if (words.size() >= 2 && std::strcmp(words[1], "string") == 0) {
    if (words.size() < 3) return false;
    property.kind = kPlyString;
    property.fileType = property.countFileType = kPlyInt8;
    property.name = words[2];
  } else {
    if (words.size() < 3) return false;
    property.kind = kPlyScalar;
    property.fileType = ply_type_code(words[1]);
    property.name = words[2];
  }
  PlyElementInfo& element = input->elements.back();
  element.properties.push_back(std::move(property));
  element.wanted.push_back(0);
  return true;
}

// Each text is stored as given; TextAfter has already stripped the keyword.
void ply_keep_comment(PlyInput* input, const char* text) { input->comments.emplace_back(text); }
void ply_keep_obj_info(PlyInput* input, const char* text) { input->objInfo.emplace_back(text); }

namespace {

// The line text after the keyword's first n characters and the blanks after them.
const char* TextAfter(const char* text, size_t n) {
  // For "comment  made here" with n = 7, the result is "made here".
  if (std::strlen(text) < n) return "";
  text += n;
  while (*text == ' ' || *text == '\t') ++text;
  return text;
}

}  // namespace

// Returns an owned PlyInput, or null after printing why. On null, shortBody (when given) may carry
// a refusal text or the element whose count the file cannot hold.
PlyInput* ply_parse_header(std::FILE* file, int* elementCount, std::vector<std::string>* elementNames,
                           PlyShortBody* shortBody) {
  if (!file) return nullptr;
  auto* input = new PlyInput;
  input->stream.file = file;
  input->stream.fileSize = FileSizeOf(file);
  // No more buffer than a small file needs: files are opened more than once per read.
  const long long size = input->stream.fileSize;
  // A 1000-byte file gets 4096 bytes, a 100000-byte file 100001, and files of 1 MiB or more get
  // kStreamBufferSize.
  input->stream.buffer.resize(size >= 0 && size < static_cast<long long>(kStreamBufferSize)
                                  ? static_cast<size_t>(size < 4096 ? 4096 : size + 1)
                                  : kStreamBufferSize);
  // The caller may have read part of the file already; starting bufferStart at the current offset
  // keeps Remaining measured from there.
  if (input->stream.fileSize >= 0) {
    long here = std::ftell(file);
    if (here > 0) input->stream.bufferStart = here;
  }
  // When a zero refusal and a too-long line both apply, the zero refusal is the one kept.
  auto refuse = [&](const char* why) -> PlyInput* {
    if (why) std::fprintf(stderr, "ply_parse_header: %s\n", why);
    if (shortBody && input->lineTooLong) shortBody->refusal = LineTooLongText(input->lineNumber);
    if (shortBody && !input->refusal.empty()) shortBody->refusal = input->refusal;
    delete input;
    return nullptr;
  };
  // A UTF-8 byte-order mark before "ply" is no part of the header.
  PlyStream& s = input->stream;
  // The signature must begin the text, so it is tested before any line is read.
  if (s.Fill(3) >= 3 && std::memcmp(s.buffer.data() + s.position, "\xEF\xBB\xBF", 3) == 0) s.position += 3;
  // No line of a file that does not begin with "ply" is read (a line may be long).
  if (s.Fill(3) < 3 || std::memcmp(s.buffer.data() + s.position, "ply", 3) != 0 || !ply_split_line(input) ||
      input->words.empty() || std::strcmp(input->words[0], "ply") != 0)
    return refuse(nullptr);
  // Whether every header line so far ends in a CR alone.
  bool crAlone = input->lineEnd == kPlyCr;
  bool ended = false;
  while (ply_split_line(input)) {
    // crAloneBefore tells whether every line before this one ended in a CR alone, which matters
    // only at end_header.
    const bool crAloneBefore = crAlone;
    crAlone = crAlone && input->lineEnd == kPlyCr;
    // Blank lines are skipped.
    if (input->words.empty()) continue;
    const char* keyword = input->words[0];
    if (std::strcmp(keyword, "format") == 0) {
      // A format line needs exactly three words; the version is parsed but never checked.
      if (input->words.size() != 3) return refuse(nullptr);
      const char* name = input->words[1];
      if (std::strcmp(name, "ascii") == 0) input->format = kPlyAscii;
      else if (std::strcmp(name, "binary_big_endian") == 0) input->format = kPlyBinaryBigEndian;
      else if (std::strcmp(name, "binary_little_endian") == 0) input->format = kPlyBinaryLittleEndian;
      else return refuse(nullptr);
      input->version = static_cast<float>(ParseLeadingDouble(input->words[2]));
    } else if (std::strcmp(keyword, "element") == 0) {
      if (!ply_declare_element(input, input->words)) {
        // A count above the int range or below zero gets its own refusal text; other bad element
        // lines get only the printed message.
        const long long count = input->words.size() >= 3 ? ParseLeadingInteger(input->words[2]) : 0;
        const std::string line = "line " + std::to_string(input->lineNumber);
        if (shortBody && count > 2147483647LL)
          shortBody->refusal = line + " counts " + input->words[2] + " instances of element " +
                               QuotedWord(input->words[1]) + ", more than the program reads (2147483647)";
        if (shortBody && count < 0)
          shortBody->refusal = line + " holds " + QuotedWord(input->words[2]) +
                               ", which is not an instance count of element " + QuotedWord(input->words[1]) +
                               " (a count is 0 or more)";
        return refuse("bad element line");
      }
    } else if (std::strcmp(keyword, "property") == 0) {
      if (!ply_declare_property(input, input->words)) return refuse("bad property line");
    } else if (std::strcmp(keyword, "comment") == 0) {
      ply_keep_comment(input, TextAfter(input->lineText.c_str(), 7));
    } else if (std::strcmp(keyword, "obj_info") == 0) {
      ply_keep_obj_info(input, TextAfter(input->lineText.c_str(), 8));
    } else if (std::strcmp(keyword, "end_header") == 0) {
      // Binary data begins after end_header's own line end: its CR LF is one line end, unless
      // the lines before it end in a CR alone, when the LF is the data's first byte (still in
      // the buffer, read just now).
      if (input->format != kPlyAscii && crAloneBefore && input->lineEnd == kPlyCrLf) --s.position;
      // Zeros are looked for only in ASCII bodies, where they cannot be data.
      s.lookForZeros = input->format == kPlyAscii;
      ended = true;
      break;
    }
  }
  if (!ended) return refuse("the header has no end_header line");
  if (input->format == 0) return refuse("the header has no format line");
  // Every instance takes room in the body: counts the file cannot hold are refused
  // before anyone sizes an array by them.
  const long long remaining = input->stream.Remaining();
  if (remaining >= 0) {
    long long needed = 0;
    // While every instance so far has one size, the bytes left tell where the body ends.
    bool sizesKnown = true;
    for (const PlyElementInfo& e : input->elements) {
      const long long bytes = MinimumInstanceBytes(e, input->format);
      sizesKnown = sizesKnown && bytes > 0 && HasFixedSize(e, input->format);
      // The first test also catches elements whose instances take 0 bytes. For example, 3 vertices
      // of 12 bytes with 30 bytes left need 36, so the header is refused and whole becomes 30 / 12
      // = 2.
      if (e.instanceCount > remaining || needed + e.instanceCount * bytes > remaining) {
        if (shortBody) {
          shortBody->element = e.name;
          shortBody->instances = e.instanceCount;
          // whole counts the complete instances of this element that fit, and is known only while
          // every earlier element had a fixed size; otherwise it is -1.
          shortBody->whole = sizesKnown ? (remaining - needed) / bytes : -1;
        }
        return refuse("the element counts exceed the file");
      }
      needed += e.instanceCount * bytes;
    }
  }
  // Nothing has been requested yet, and no element has an other record.
  for (PlyElementInfo& e : input->elements) {
    std::fill(e.wanted.begin(), e.wanted.end(), 0);
    e.otherSlot = -1;
  }
  if (elementCount) *elementCount = static_cast<int>(input->elements.size());
  if (elementNames) {
    elementNames->clear();
    for (const PlyElementInfo& e : input->elements) elementNames->push_back(e.name);
  }
  return input;
}

// With duplicate names, this returns the first element of that name.
PlyElementInfo* ply_find_element(PlyInput* input, const char* name) {
  for (PlyElementInfo& e : input->elements)
    if (e.name == name) return &e;
  return nullptr;
}

// The instance counter, used in messages, restarts only when a different element becomes current.
void ply_set_current_element(PlyInput* input, PlyElementInfo* element) {
  if (input->current != element) input->instance = 0;
  input->current = element;
}

// ("vertex", 5) gives "vertex 5" and ("tristrips", 2) gives "triangle strip 2"; any other element
// is named through QuotedWord.
std::string ply_instance_name(const std::string& element, long long i) {
  const std::string number = std::to_string(i);
  if (element == "vertex" || element == "face") return element + " " + number;
  if (element == "tristrips") return "triangle strip " + number;
  return QuotedWord(element) + " element " + number;
}

// Matches the first property of the wanted name in the current element, then copies the caller's
// memory types and slots into it and marks it wanted.
bool ply_request_property(PlyInput* input, const PlyPropertyInfo& wanted) {
  PlyElementInfo* element = input->current;
  if (!element) return false;
  for (size_t j = 0; j < element->properties.size(); ++j) {
    PlyPropertyInfo& p = element->properties[j];
    if (p.name != wanted.name) continue;
    // A list where a number is wanted (or the other way round) would be read into, and
    // released from, a slot of the wrong size: the property is not the one asked for.
    if (p.kind != wanted.kind) {
      std::fprintf(stderr, "Warning:  Property '%s' in element '%s' is not of the kind expected\n", wanted.name.c_str(),
                   element->name.c_str());
      return false;
    }
    p.memoryType = wanted.memoryType;
    p.slot = wanted.slot;
    p.countMemoryType = wanted.countMemoryType;
    p.countSlot = wanted.countSlot;
    element->wanted[j] = 1;
    return true;
  }
  std::fprintf(stderr, "Warning:  Can't find property '%s' in element '%s'\n", wanted.name.c_str(),
               element->name.c_str());
  return false;
}

// Packs the unwanted properties into one record, largest fields first, so each field's offset is a
// multiple of its size. Memory types copy file types. Unwanted float64 a, a list b with a uchar
// count, and int16 c get offsets a 0, b's address 8, c 16, b's count 18, for a size of 19.
void ply_layout_other_properties(PlyElementInfo* element) {
  int size = 0;
  for (int sizeClass : {8, 4, 2, 1}) {
    for (size_t j = 0; j < element->properties.size(); ++j) {
      if (element->wanted[j]) continue;
      PlyPropertyInfo& p = element->properties[j];
      p.memoryType = p.fileType;
      p.countMemoryType = p.countFileType;
      if (p.kind == kPlyList) {
        if (sizeClass == 8) {
          p.slot = size;
          size += 8;
        }
        if (sizeClass == ply_type_size(p.countMemoryType)) {
          p.countSlot = size;
          size += sizeClass;
        }
      } else if (p.kind == kPlyString) {
        if (sizeClass == 8) {
          p.slot = size;
          size += 8;
        }
      } else if (sizeClass == ply_type_size(p.memoryType)) {
        p.slot = size;
        size += sizeClass;
      }
    }
  }
  element->otherSize = size;
}

// slot is the offset in the caller's record where ply_get_element stores the address of each
// instance's other record. With no unwanted properties, otherSlot goes back to -1 and no other
// record is made. The returned set belongs to the caller.
PlyOtherPropertySet* ply_collect_other_properties(PlyInput* input, PlyElementInfo* element, int slot) {
  ply_set_current_element(input, element);
  element->otherSlot = slot;
  ply_layout_other_properties(element);
  auto* set = new PlyOtherPropertySet;
  set->elementName = element->name;
  set->recordSize = element->otherSize;
  for (size_t j = 0; j < element->properties.size(); ++j)
    if (!element->wanted[j]) set->properties.push_back(element->properties[j]);
  if (set->properties.empty()) element->otherSlot = -1;
  return set;
}

// Reads every instance of the current element, with all unrequested properties, into records owned
// by input. On failure it returns null, and the records read so far stay in otherElements for the
// destructor.
PlyOtherElement* ply_keep_other_element(PlyInput* input) {
  PlyElementInfo* current = input->current;
  if (!current) return nullptr;
  input->otherElements.emplace_back();
  PlyOtherElement& other = input->otherElements.back();
  other.name = current->name;
  other.instanceCount = current->instanceCount;
  // The current element itself, not the first of its name: each is read and released
  // with its own layout.
  PlyElementInfo* element = current;
  other.element = element;
  other.propertySet = ply_collect_other_properties(input, element, 0);
  other.records.reserve(static_cast<size_t>(other.instanceCount));
  for (int i = 0; i < other.instanceCount; ++i) {
    // Such a record holds only the address of its other record, at slot 0.
    void* record = AllocateBlock(sizeof(void*), __LINE__);
    if (!record) return nullptr;
    other.records.push_back(record);
    if (!ply_get_element(input, record)) return nullptr;
  }
  return &other;
}

// ---- instances ---------------------------------------------------------------------------

void ply_release_record(const PlyElementInfo* element, void* record) {
  char* r = static_cast<char*>(record);
  ReleaseBlocks(element->properties, &element->wanted, true, r);
  if (element->otherSlot >= 0) {
    char* other = static_cast<char*>(LoadPointer(r + element->otherSlot));
    if (other) {
      ReleaseBlocks(element->properties, &element->wanted, false, other);
      std::free(other);
    }
    StorePointer(r + element->otherSlot, nullptr);
  }
}

// Reads the current element's next instance into record, at the slots its requests gave. Any
// failure releases what this instance had allocated and returns false; refusal texts go to
// input->refusal.
bool ply_get_element(PlyInput* input, void* record) {
  PlyElementInfo* element = input->current;
  if (!element) return false;
  char* r = static_cast<char*>(record);
  char* other = nullptr;
  if (element->otherSlot >= 0) {
    // The other record is allocated and linked into the caller's record before anything is read,
    // so fail can find and free it.
    other = static_cast<char*>(AllocateBlock(static_cast<size_t>(element->otherSize), __LINE__));
    if (!other) return false;
    StorePointer(r + element->otherSlot, other);
  }
  ClearBlockSlots(*element, r, other);
  auto fail = [&]() {
    ply_release_record(element, record);
    return false;
  };
  // In ASCII each instance is one whole line.
  if (input->format == kPlyAscii && !ply_split_line(input)) {
    std::fprintf(stderr, "ply_get_element: unexpected end of file\n");
    if (input->lineTooLong) input->refusal = LineTooLongText(input->lineNumber);
    return fail();
  }
  if (input->format == kPlyAscii && !input->nulWord.empty()) {
    input->refusal = "line " + std::to_string(input->lineNumber) + " holds " + QuotedWord(input->nulWord) +
                     ", which is not a number";
    return fail();
  }
  size_t wordIndex = 0;
  PlyItem item;
  for (size_t j = 0; j < element->properties.size(); ++j) {
    const PlyPropertyInfo& p = element->properties[j];
    const bool wanted = element->wanted[j] != 0;
    // Unwanted properties go to the other record, or are read and discarded when there is none.
    char* base = wanted ? r : other;
    const bool stored = base != nullptr;
    if (p.kind == kPlyList) {
      if (!ReadItem(input, &wordIndex, p.countFileType, &item)) return fail();
      if (stored && !store_item(base + p.countSlot, p.countMemoryType, item)) return fail();
      const long long count = item.i;
      // These are the words after the list count on the line, kept at 0 or more even when the
      // index has run past them.
      const size_t wordsLeft = input->words.size() - (wordIndex < input->words.size() ? wordIndex : input->words.size());
      if (!ListFits(input, count, p.fileType, wordsLeft)) {
        std::fprintf(stderr, "ply_get_element: list count %lld of '%s' does not fit the file\n", count, p.name.c_str());
        const bool ascii = input->format == kPlyAscii;
        const std::string where =
            ascii ? "line " + std::to_string(input->lineNumber) : ply_instance_name(element->name, input->instance);
        // Binary lists too long for the bytes left fail with the printed message only.
        if (count < 0)
          input->refusal = where + " holds " + QuotedWord(ascii ? input->words[wordIndex - 1] : std::to_string(count)) +
                           ", which is not a list length (a length is 0 or more)";
        else if (ascii)
          input->refusal = where + " ends within list " + QuotedWord(p.name) + " of element " +
                           QuotedWord(element->name) + ": its length is " + std::to_string(count) + ", and " +
                           (wordsLeft == 1 ? std::string("1 value follows") : std::to_string(wordsLeft) + " values follow");
        return fail();
      }
      // An empty list allocates nothing, and its slot keeps the null address set by
      // ClearBlockSlots.
      if (count == 0) continue;  // the slot keeps its null address
      if (!stored) {
        if (!SkipItems(input, &wordIndex, count, p.fileType)) return fail();
        continue;
      }
      const int itemSize = ply_type_size(p.memoryType);
      if (itemSize == 0) {
        std::fprintf(stderr, "store_item: bad type = %d\n", p.memoryType);
        return fail();
      }
      // Holds count items of the memory type; 3 int32 items take 12 bytes. The address is stored
      // before filling so that fail frees the block.
      char* block = static_cast<char*>(AllocateBlock(static_cast<size_t>(count) * itemSize, __LINE__));
      if (!block) return fail();
      StorePointer(base + p.slot, block);
      for (long long k = 0; k < count; ++k) {
        if (!ReadItem(input, &wordIndex, p.fileType, &item)) return fail();
        if (!store_item(block + k * itemSize, p.memoryType, item)) return fail();
      }
    } else if (p.kind == kPlyString) {
      // In ASCII the string is the next word, and a quoted word keeps its spaces; the zero-filled
      // copy ends in its terminator.
      char* copy = nullptr;
      if (input->format == kPlyAscii) {
        if (wordIndex >= input->words.size()) {
          std::fprintf(stderr, "ply_get_element: too few values on a line\n");
          return fail();
        }
        const char* word = input->words[wordIndex++];
        if (stored) {
          size_t length = std::strlen(word);
          copy = static_cast<char*>(AllocateBlock(length + 1, __LINE__));
          if (!copy) return fail();
          std::memcpy(copy, word, length);
        }
      } else {
        unsigned char bytes[4];
        if (!input->stream.Read(bytes, 4)) return fail();
        if ((input->format == kPlyBinaryBigEndian) != HostIsBigEndian()) SwapBytes(bytes, 4);
        int32_t length;
        std::memcpy(&length, bytes, 4);
        long long remaining = input->stream.Remaining();
        // The length is checked against the bytes left before anything is allocated.
        if (length < 0 || (remaining >= 0 && length > remaining)) {
          std::fprintf(stderr, "ply_get_element: string length %d does not fit the file\n", length);
          return fail();
        }
        copy = static_cast<char*>(AllocateBlock(static_cast<size_t>(length) + 1, __LINE__));
        if (!copy) return fail();
        if (!input->stream.Read(copy, static_cast<size_t>(length))) {
          std::free(copy);
          return fail();
        }
        // An unstored binary string is still read, because that is what moves the stream past it.
        if (!stored) {
          std::free(copy);
          copy = nullptr;
        }
      }
      if (stored) StorePointer(base + p.slot, copy);
    } else {
      if (!ReadItem(input, &wordIndex, p.fileType, &item)) return fail();
      if (stored && !store_item(base + p.slot, p.memoryType, item)) return fail();
    }
  }
  // Counts only completed instances, which the messages name.
  ++input->instance;
  return true;
}

namespace {

// An integer item of v, saturated to the type's int or unsigned.
void IntegerItem(long long v, int type, PlyItem* item) {
  if (type == kPlyUint32) {
    // Like strtoul: a negative number wraps around.
    item->u = v > 4294967295LL ? 4294967295u : static_cast<unsigned>(static_cast<unsigned long long>(v));
    item->i = static_cast<int>(item->u);
    item->d = item->u;
    return;
  }
  item->i = v > 2147483647LL ? 2147483647 : v < -2147483647LL - 1 ? -2147483647 - 1 : static_cast<int>(v);
  item->u = static_cast<unsigned>(item->i);
  item->d = item->i;
}

// u is the 64-bit saturated value cut to its low 32 bits.
void FloatItem(double d, PlyItem* item) {
  item->d = d;
  item->i = SaturateToInt(d);
  item->u = static_cast<unsigned>(SaturateToInt64(d));
}

}  // namespace

// Parses the word's leading number. 8-bit and 16-bit types are not narrowed here; store_item does
// that.
bool get_ascii_item(const char* word, int type, PlyItem* item) {
  switch (type) {
    case kPlyInt8: case kPlyInt16: case kPlyInt32: case kPlyUint8: case kPlyUint16: case kPlyUint32:
      IntegerItem(ParseLeadingInteger(word), type, item);
      return true;
    case kPlyFloat32: case kPlyFloat64:
      FloatItem(ParseLeadingDouble(word), item);
      return true;
    default:
      std::fprintf(stderr, "get_ascii_item: bad type = %d\n", type);
      return false;
  }
}

// Same as get_ascii_item but for a number already parsed as a double.
bool get_number_item(double number, int type, PlyItem* item) {
  switch (type) {
    case kPlyInt8: case kPlyInt16: case kPlyInt32: case kPlyUint8: case kPlyUint16: case kPlyUint32:
      IntegerItem(SaturateToInt64(number), type, item);
      return true;
    case kPlyFloat32: case kPlyFloat64:
      FloatItem(number, item);
      return true;
    default:
      std::fprintf(stderr, "get_number_item: bad type = %d\n", type);
      return false;
  }
}

// Reads the type's bytes, reverses them when the file's byte order differs from the host's, and
// fills all three item fields.
bool get_binary_item(PlyStream* stream, int format, int type, PlyItem* item) {
  if (type < 1 || type > 8) {
    std::fprintf(stderr, "get_binary_item: bad type = %d\n", type);
    return false;
  }
  unsigned char bytes[8];
  const int size = kTypeSizes[type];
  if (!stream->Read(bytes, static_cast<size_t>(size))) return false;
  if ((format == kPlyBinaryBigEndian) != HostIsBigEndian()) SwapBytes(bytes, size);
  switch (type) {
    case kPlyInt8: { int8_t v; std::memcpy(&v, bytes, 1); item->i = v; break; }
    case kPlyInt16: { int16_t v; std::memcpy(&v, bytes, 2); item->i = v; break; }
    case kPlyInt32: { int32_t v; std::memcpy(&v, bytes, 4); item->i = v; break; }
    case kPlyUint8: { uint8_t v; std::memcpy(&v, bytes, 1); item->u = v; break; }
    case kPlyUint16: { uint16_t v; std::memcpy(&v, bytes, 2); item->u = v; break; }
    case kPlyUint32: { uint32_t v; std::memcpy(&v, bytes, 4); item->u = v; break; }
    case kPlyFloat32: { float v; std::memcpy(&v, bytes, 4); item->d = v; break; }
    case kPlyFloat64: { double v; std::memcpy(&v, bytes, 8); item->d = v; break; }
  }
  // Codes up to kPlyInt32 are signed and codes up to kPlyUint32 unsigned; the remaining codes are
  // floating point.
  if (type <= kPlyInt32) {
    item->u = static_cast<unsigned>(item->i);
    item->d = item->i;
  } else if (type <= kPlyUint32) {
    item->i = static_cast<int>(item->u);
    item->d = item->u;
  } else {
    item->i = SaturateToInt(item->d);
    item->u = static_cast<unsigned>(SaturateToInt64(item->d));
  }
  return true;
}

// Narrows the item to the memory type by a plain cast, so an item whose u is 300 stored as uint8
// becomes 44. memcpy allows unaligned addresses.
bool store_item(void* address, int memoryType, const PlyItem& item) {
  switch (memoryType) {
    case kPlyInt8: { int8_t v = static_cast<int8_t>(item.i); std::memcpy(address, &v, 1); return true; }
    case kPlyInt16: { int16_t v = static_cast<int16_t>(item.i); std::memcpy(address, &v, 2); return true; }
    case kPlyInt32: { int32_t v = item.i; std::memcpy(address, &v, 4); return true; }
    case kPlyUint8: { uint8_t v = static_cast<uint8_t>(item.u); std::memcpy(address, &v, 1); return true; }
    case kPlyUint16: { uint16_t v = static_cast<uint16_t>(item.u); std::memcpy(address, &v, 2); return true; }
    case kPlyUint32: { uint32_t v = item.u; std::memcpy(address, &v, 4); return true; }
    case kPlyFloat32: { float v = static_cast<float>(item.d); std::memcpy(address, &v, 4); return true; }
    case kPlyFloat64: { std::memcpy(address, &item.d, 8); return true; }
    default:
      std::fprintf(stderr, "store_item: bad type = %d\n", memoryType);
      return false;
  }
}

// Deleting the input also frees the other elements it kept.
void ply_free_input(PlyInput* input) { delete input; }
