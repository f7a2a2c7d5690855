#include "formats/AssimpFileChecks.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

#include "formats/TextIo.h"

namespace {

// ---- NFF -------------------------------------------------------------------------------

struct NffLine {
  std::string_view text;
  long long number;  // 1 for the file's first line
};

// The file's lines with their numbers. The library passes over empty lines where it looks for a
// record's next line (a line of blanks is a line to it).
std::vector<NffLine> NffLines(const std::string& text) {
  std::vector<NffLine> lines;
  long long number = 1;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = at;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    lines.push_back({std::string_view(text).substr(at, end - at), number});
    if (end >= text.size()) break;
    at = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    ++number;
  }
  return lines;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t pos = 0;
  for (std::string_view w = NextWord(line, &pos); !w.empty(); w = NextWord(line, &pos)) words.push_back(w);
  return words;
}

std::string NffLineText(const NffLine& line) {
  return "line " + std::to_string(line.number) + " (\"" + PrintableText(line.text, 60) + "\")";
}

// The next line that is not empty after index *at, or null at the file's end.
const NffLine* NextNffLine(const std::vector<NffLine>& lines, size_t* at) {
  while (++*at < lines.size())
    if (!lines[*at].text.empty()) return &lines[*at];
  return nullptr;
}

bool RefuseNff(std::string* refusal, const std::string& why, const char* made = "0") {
  *refusal = why + ": the library would read what is missing as " + made + " and show what the file does not give";
  return false;
}

}  // namespace

bool CheckNffRecords(const std::string& text, std::string* refusal) {
  const std::vector<NffLine> lines = NffLines(text);
  size_t at = 0;
  while (at < lines.size() && Words(lines[at].text).empty()) ++at;
  if (at < lines.size() && Words(lines[at].text)[0] == "nff") return true;  // Sense8's form
  size_t lastRecord = lines.size();  // the line of the file's last record (comments aside)
  for (at = 0; at < lines.size(); ++at) {
    const std::vector<std::string_view> words = Words(lines[at].text);
    if (words.empty()) continue;
    const std::string_view record = words[0];
    if (record[0] != '#') lastRecord = at;
    if (record == "s" || record == "dod" || record == "oct" || record == "tet" || record == "hex") {
      if (words.size() < 5)
        return RefuseNff(refusal, NffLineText(lines[at]) + " gives a shape without its centre (x y z) and radius",
                         "0 (a radius as 1)");
      continue;
    }
    if (record == "c") {
      const long long coneLine = lines[at].number;
      for (const char* end : {"base", "apex"}) {
        const NffLine* line = NextNffLine(lines, &at);
        if (!line)
          return RefuseNff(refusal, "the file is cut short: it ends inside the cone of line " + std::to_string(coneLine));
        if (Words(line->text).size() < 4)
          return RefuseNff(refusal, NffLineText(*line) + " gives a cone's " + end +
                                        " without its centre (x y z) and radius");
      }
      continue;
    }
    const size_t numbers = record == "p" ? 3 : record == "pp" ? 6 : record == "tpp" ? 8 : 0;
    if (numbers == 0) continue;
    const char* point = numbers == 3   ? "a polygon's point has (x y z)"
                        : numbers == 6 ? "a polygon patch's point has (x y z and a normal)"
                                       : "a textured patch's point has (x y z, a normal and u v)";
    const size_t recordLine = at;
    // The count as the library reads it: its leading digits.
    unsigned long long count = 0;
    if (words.size() > 1)
      for (char c : words[1]) {
        if (c < '0' || c > '9') break;
        count = count * 10 + static_cast<unsigned>(c - '0');
        if (count > lines.size()) break;
      }
    for (unsigned long long k = 0; k < count; ++k) {
      const NffLine* line = NextNffLine(lines, &at);
      if (!line)
        return RefuseNff(refusal, "the file is cut short: it ends after " + std::to_string(k) + " of the " +
                                      std::to_string(count) + " points of the polygon of line " +
                                      std::to_string(lines[recordLine].number));
      if (Words(line->text).size() < numbers)
        return RefuseNff(refusal, NffLineText(*line) + " holds fewer numbers than " + point);
    }
  }
  // A material colours the shapes after it: one that ends the file is where the file was cut,
  // and the library reads the shapes before it as if they were all.
  if (lastRecord < lines.size() && Words(lines[lastRecord].text)[0] == "f") {
    *refusal = "it ends with the material (f) of line " + std::to_string(lines[lastRecord].number) +
               ", which no shape follows: the file is cut short in or after that line, so the library would read "
               "only the shapes before the cut";
    return false;
  }
  return true;
}

namespace {

// ---- Ogre XML --------------------------------------------------------------------------

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == ':' || c == '.';
}

bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A number as a whole, blanks around it aside, as the library's parse takes it (a leading '+' too).
bool WholeNumber(std::string_view value) {
  while (!value.empty() && IsXmlBlank(value.front())) value.remove_prefix(1);
  while (!value.empty() && IsXmlBlank(value.back())) value.remove_suffix(1);
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty()) return false;
  double number = 0;
  const auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  return (error == std::errc() || error == std::errc::result_out_of_range) && stop == value.data() + value.size();
}

long long LineAt(const std::string& text, size_t at) {
  long long line = 1;
  for (size_t i = 0; i < at; ++i)
    if (text[i] == '\n') ++line;
  return line;
}

}  // namespace

bool CheckOgreXmlVertices(const std::string& text, std::string* refusal) {
  static const char* const kElements[] = {"position", "normal", "tangent", "binormal", "texcoord"};
  size_t at = 0;
  while ((at = text.find('<', at)) != std::string::npos) {
    // Comments and character data hold no element.
    if (text.compare(at, 4, "<!--") == 0) {
      const size_t end = text.find("-->", at + 4);
      if (end == std::string::npos) return true;
      at = end + 3;
      continue;
    }
    if (text.compare(at, 9, "<![CDATA[") == 0) {
      const size_t end = text.find("]]>", at + 9);
      if (end == std::string::npos) return true;
      at = end + 3;
      continue;
    }
    size_t p = at + 1;
    while (p < text.size() && IsNameChar(text[p])) ++p;
    const std::string_view name(text.data() + at + 1, p - at - 1);
    const size_t tagStart = at;
    at = p;
    bool checked = false;
    for (const char* element : kElements) checked = checked || name == element;
    if (!checked) continue;
    // The attributes up to the tag's end.
    for (;;) {
      while (p < text.size() && IsXmlBlank(text[p])) ++p;
      if (p >= text.size() || text[p] == '>' || text[p] == '/') break;
      const size_t nameStart = p;
      while (p < text.size() && IsNameChar(text[p])) ++p;
      const std::string_view attribute(text.data() + nameStart, p - nameStart);
      while (p < text.size() && IsXmlBlank(text[p])) ++p;
      if (attribute.empty() || p >= text.size() || text[p] != '=') break;  // the library says what is wrong
      ++p;
      while (p < text.size() && IsXmlBlank(text[p])) ++p;
      if (p >= text.size() || (text[p] != '"' && text[p] != '\'')) break;
      const char quote = text[p];
      const size_t valueEnd = text.find(quote, p + 1);
      if (valueEnd == std::string::npos) break;
      const std::string_view value(text.data() + p + 1, valueEnd - p - 1);
      p = valueEnd + 1;
      const bool number = attribute == "x" || attribute == "y" || attribute == "z" || attribute == "w" ||
                          attribute == "u" || attribute == "v";
      if (number && !WholeNumber(value)) {
        *refusal = "line " + std::to_string(LineAt(text, tagStart)) + ": a vertex's " + std::string(name) + " holds " +
                   std::string(attribute) + "=\"" + PrintableText(value, 40) +
                   "\", which is not a number: the library would read it as 0 or as the number it begins with";
        return false;
      }
    }
    at = p;
  }
  return true;
}

// ---- zero characters in text ----------------------------------------------------------

namespace {

bool EndsWithNoCase(const char* path, const char* ending) {
  const size_t n = std::strlen(path), e = std::strlen(ending);
  return n >= e && strcasecmp(path + n - e, ending) == 0;
}

bool BeginsWith(const unsigned char* head, size_t size, const char* magic) {
  const size_t n = std::strlen(magic);
  return size >= n && std::memcmp(head, magic, n) == 0;
}

// The formats the library reads as text; those with a binary form too are told apart below.
const char* const kTextEndings[] = {
    ".ac",  ".ase",     ".bvh",      ".cob",      ".csm",       ".dae", ".dxf", ".fbx", ".ifc",
    ".irr", ".irrmesh", ".lws",      ".md5",      ".md5anim",   ".md5camera",   ".md5mesh",
    ".mesh.xml",        ".meshxml",  ".mot",      ".nff",       ".obj", ".raw", ".smd", ".uc", ".x", ".xgl"};

unsigned UnitBytes(TextUnits units) {
  return units == TextUnits::Bytes ? 1u : units == TextUnits::Utf16LE || units == TextUnits::Utf16BE ? 2u : 4u;
}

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

}  // namespace

TextUnits TextUnitsOfFile(const char* path, const unsigned char* head, size_t size) {
  bool text = false;
  for (const char* ending : kTextEndings) text = text || EndsWithNoCase(path, ending);
  if (!text) return TextUnits::None;
  // The library reads a Caligari file as text only where its header says 'A' (ASCII), an X file
  // only where it says "txt "; binary DXF and FBX, and IFC zipped, say so at their beginning.
  if (EndsWithNoCase(path, ".cob") && !(size > 15 && head[15] == 'A')) return TextUnits::None;
  if (EndsWithNoCase(path, ".x") && !(size >= 12 && std::memcmp(head + 8, "txt ", 4) == 0)) return TextUnits::None;
  if (EndsWithNoCase(path, ".dxf") && BeginsWith(head, size, "AutoCAD Binary DXF")) return TextUnits::None;
  if (EndsWithNoCase(path, ".fbx") && BeginsWith(head, size, "Kaydara FBX Binary")) return TextUnits::None;
  if (EndsWithNoCase(path, ".ifc") && BeginsWith(head, size, "PK")) return TextUnits::None;
  // Wide text by its byte-order mark, as the library tells it (UTF-32's first).
  if (BeginsWith(head, size, "\xFF\xFE") && size >= 4 && head[2] == 0 && head[3] == 0) return TextUnits::Utf32LE;
  if (size >= 4 && std::memcmp(head, "\0\0\xFE\xFF", 4) == 0) return TextUnits::Utf32BE;
  if (BeginsWith(head, size, "\xFF\xFE")) return TextUnits::Utf16LE;
  if (BeginsWith(head, size, "\xFE\xFF")) return TextUnits::Utf16BE;
  return TextUnits::Bytes;
}

std::string ZeroInTextRefusal(const unsigned char* bytes, size_t size, TextUnits units) {
  if (units == TextUnits::None || size == 0) return std::string();
  const size_t unit = UnitBytes(units);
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
  if (at >= whole) return std::string();
  size_t end = at;
  while (end < whole && UnitAt(bytes + end, units) == 0) end += unit;
  // Lines end in LF, CR LF or CR alone.
  long long line = 1;
  for (size_t i = 0; i < at; i += unit) {
    const unsigned c = UnitAt(bytes + i, units);
    if (c == '\n' || (c == '\r' && (i + unit >= at || UnitAt(bytes + i + unit, units) != '\n'))) ++line;
  }
  const size_t count = (end - at) / unit;
  const std::string zeros = unit == 1 ? " zero bytes" : " zero characters";
  const std::string where = "byte offset " + std::to_string(at) + " (line " + std::to_string(line) + ")";
  std::string text;
  if (count == 1)
    text = std::string("it holds a") + (unit == 1 ? " zero byte" : " zero character") + " at " + where;
  else if (end >= whole)
    text = "from " + where + " to its end it holds only zeros (" + std::to_string(count) + zeros + ")";
  else
    text = "it holds " + std::to_string(count) + zeros + " from " + where + " on";
  return text +
         ", which no text file of this type holds: part of the file may have been lost there (a crash or a copy that "
         "did not finish leaves zeros in place of what was written)";
}

namespace {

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

bool CheckTextHoldsNoZero(const char* path, std::string* refusal) {
  refusal->clear();
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;  // the library says why it cannot read it
  // Read in pieces that stay in the cache: a mapping's page faults cost several times the look.
  std::vector<unsigned char> piece(256 << 10);
  size_t got = ReadUpTo(fd, piece.data(), piece.size());
  const TextUnits units = TextUnitsOfFile(path, piece.data(), got);
  bool zero = units != TextUnits::None && units != TextUnits::Bytes;  // wide text is looked at whole
  while (units == TextUnits::Bytes && got > 0 && !zero) {
    zero = std::memchr(piece.data(), 0, got) != nullptr;
    got = zero ? 0 : ReadUpTo(fd, piece.data(), piece.size());
  }
  if (!zero) {
    close(fd);
    return true;
  }
  // Where the zeros begin and how far they go, from the whole file.
  std::vector<unsigned char> bytes;
  struct stat info {};
  if (fstat(fd, &info) == 0 && info.st_size > 0 && lseek(fd, 0, SEEK_SET) == 0) {
    bytes.resize(static_cast<size_t>(info.st_size));
    bytes.resize(ReadUpTo(fd, bytes.data(), bytes.size()));
  }
  close(fd);
  *refusal = ZeroInTextRefusal(bytes.data(), bytes.size(), units);
  return refusal->empty();
}
