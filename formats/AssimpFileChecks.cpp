#include "formats/AssimpFileChecks.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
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
std::vector<NffLine> NffLines(std::string_view text) {
  std::vector<NffLine> lines;
  long long number = 1;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = at;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    lines.push_back({text.substr(at, end - at), number});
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

}  // namespace

TextUnits TextUnitsOfFile(const char* path, const unsigned char* head, size_t size) {
  bool text = false;
  for (const char* ending : kTextEndings) text = text || EndsWithNoCase(path, ending);
  if (!text) return TextUnits::None;
  // Wide text, by its byte-order mark or without one (no binary form begins so).
  const TextUnits units = TextUnitsOfBeginning(head, size);
  if (units != TextUnits::Bytes) return units;
  // The library reads a Caligari file as text only where its header says 'A' (ASCII), an X file
  // only where it says "txt "; binary DXF and FBX, and IFC zipped, say so at their beginning (of
  // the text, after a UTF-8 byte-order mark).
  const size_t mark = ByteOrderMarkLength(head, size);
  head += mark;
  size -= mark;
  if (EndsWithNoCase(path, ".cob") && !(size > 15 && head[15] == 'A')) return TextUnits::None;
  if (EndsWithNoCase(path, ".x") && !(size >= 12 && std::memcmp(head + 8, "txt ", 4) == 0)) return TextUnits::None;
  if (EndsWithNoCase(path, ".dxf") && BeginsWith(head, size, "AutoCAD Binary DXF")) return TextUnits::None;
  if (EndsWithNoCase(path, ".fbx") && BeginsWith(head, size, "Kaydara FBX Binary")) return TextUnits::None;
  if (EndsWithNoCase(path, ".ifc") && BeginsWith(head, size, "PK")) return TextUnits::None;
  return TextUnits::Bytes;
}

std::string ZeroInTextRefusal(const unsigned char* bytes, size_t size, TextUnits units) {
  return TextZerosRefusal(FindTextZeros(bytes, size, units));
}

// ---- text cut short ---------------------------------------------------------------------

namespace {

bool RefuseCut(std::string* refusal, const std::string& lacks) {
  *refusal = "it is cut short: " + lacks + ", so the library would read only what comes before the cut";
  return false;
}

// A file's lines, split as NffLines splits them (views into text).
std::vector<NffLine> Lines(std::string_view text) { return NffLines(text); }

bool StartsWithNoCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && strncasecmp(text.data(), start.data(), start.size()) == 0;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsTextBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsTextBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The comments a format's text may hold, which may hold braces of no block: MD5's (and the library
// reads those) are // to the line's end, an Unreal class's those and /* */ besides.
enum class Comments { None, Line, LineAndBlock };

// Braces left open at the end of the text, quoted strings and comments aside; *line is the line of
// the outermost one left open. A line ends in LF, CR LF or a CR alone, as the library reads them.
struct OpenBraces {
  long long depth = 0;
  long long line = 0;
};
OpenBraces BracesLeftOpen(std::string_view text, Comments comments) {
  OpenBraces open;
  std::vector<long long> lines;
  // The next of each character looked at, found with memchr: a file of megabytes holds few of them.
  const char kinds[] = {'{', '}', '"', '/'};
  size_t next[4] = {};
  auto find = [&](int kind, size_t from) {
    if (kind == 3 && comments == Comments::None) return std::string_view::npos;
    return text.find(kinds[kind], from);
  };
  for (int kind = 0; kind < 4; ++kind) next[kind] = find(kind, 0);
  for (size_t at = 0;;) {
    int kind = 0;
    for (int k = 1; k < 4; ++k)
      if (next[k] < next[kind]) kind = k;
    const size_t i = next[kind];
    if (i == std::string_view::npos) break;
    at = i + 1;
    const char after = i + 1 < text.size() ? text[i + 1] : '\0';
    if (kind == 0) {
      lines.push_back(static_cast<long long>(i));  // its offset: only the line of one left open is told
    } else if (kind == 1) {
      if (!lines.empty()) lines.pop_back();
    } else if (kind == 2) {
      const size_t close = text.find_first_of("\"\r\n", i + 1);  // a string does not run past its line
      if (close == std::string_view::npos) break;
      at = text[close] == '"' ? close + 1 : close;
    } else if (after == '/') {
      const size_t end = text.find_first_of("\r\n", i);
      if (end == std::string_view::npos) break;
      at = end;
    } else if (after == '*' && comments == Comments::LineAndBlock) {
      const size_t end = text.find("*/", i + 2);
      if (end == std::string_view::npos) break;
      at = end + 2;
    }
    for (int k = 0; k < 4; ++k)
      if (next[k] < at) next[k] = find(k, at);
  }
  open.depth = static_cast<long long>(lines.size());
  if (!lines.empty()) {
    // Lines end in LF, CR LF or a CR alone.
    const size_t end = static_cast<size_t>(lines.front());
    open.line = 1;
    for (size_t k = 0; k < end; ++k)
      if (text[k] == '\n' || (text[k] == '\r' && (k + 1 >= text.size() || text[k + 1] != '\n'))) ++open.line;
  }
  return open;
}

bool CheckBraces(std::string_view text, Comments comments, std::string* refusal) {
  const OpenBraces open = BracesLeftOpen(text, comments);
  if (open.depth == 0) return true;
  return RefuseCut(refusal, "the block opened on line " + std::to_string(open.line) + " is not closed (" +
                                std::to_string(open.depth) + (open.depth == 1 ? " brace" : " braces") +
                                " left open at its end)");
}

// The leading whole number of a word, or -1.
long long CountOf(std::string_view word) {
  if (word.empty() || word.size() > 12) return -1;
  long long n = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// ---- by format

// STEP (IFC): the data section and the file end in ENDSEC; and END-ISO-10303-21;.
bool CheckStepEnd(std::string_view text, std::string* refusal) {
  if (text.find("ISO-10303-21;") == std::string_view::npos) return true;  // the library says what it is not
  if (text.find("END-ISO-10303-21;") != std::string_view::npos) return true;
  return RefuseCut(refusal, "it lacks the END-ISO-10303-21; line that ends every IFC file");
}

// MD5: braces closed, and each count (numJoints, numMeshes, numverts, numtris, numweights,
// numFrames) met by as many records, each of them whole.
bool CheckMd5(std::string_view text, std::string* refusal) {
  if (!CheckBraces(text, Comments::Line, refusal)) return false;
  const std::vector<NffLine> lines = Lines(text);
  struct Count {
    const char* count;
    const char* record;
    size_t numbers;  // words a whole record holds, its name included
    long long declared = -1, held = 0, line = 0;
  };
  Count counts[] = {{"numverts", "vert", 6}, {"numtris", "tri", 5}, {"numweights", "weight", 7}};
  long long meshesDeclared = -1, meshes = 0, framesDeclared = -1, frames = 0;
  auto close = [&](Count& c) {
    if (c.declared >= 0 && c.held != c.declared) {
      RefuseCut(refusal, "the mesh of line " + std::to_string(c.line) + " counts " + std::to_string(c.declared) + " " +
                             c.record + " lines (" + c.count + ") but holds " + std::to_string(c.held));
      return false;
    }
    c.declared = -1;
    c.held = 0;
    return true;
  };
  for (const NffLine& line : lines) {
    const std::vector<std::string_view> words = Words(line.text);
    if (words.empty()) continue;
    if (words[0] == "mesh") {
      for (Count& c : counts)
        if (!close(c)) return false;
      ++meshes;
    }
    if (words[0] == "numMeshes" && words.size() > 1) meshesDeclared = CountOf(words[1]);
    if (words[0] == "numFrames" && words.size() > 1) framesDeclared = CountOf(words[1]);
    if (words[0] == "frame" && words.size() > 1 && CountOf(words[1]) >= 0) ++frames;
    for (Count& c : counts) {
      if (words[0] == c.count && words.size() > 1) {
        c.declared = CountOf(words[1]);
        c.line = line.number;
      } else if (words[0] == c.record) {
        ++c.held;
        if (words.size() < c.numbers)
          return RefuseCut(refusal, NffLineText(line) + " holds fewer numbers than a " + c.record + " line has");
      }
    }
  }
  for (Count& c : counts)
    if (!close(c)) return false;
  if (meshesDeclared >= 0 && meshes < meshesDeclared)
    return RefuseCut(refusal, "it counts " + std::to_string(meshesDeclared) + " meshes (numMeshes) but holds " +
                                  std::to_string(meshes));
  if (framesDeclared >= 0 && frames > 0 && frames < framesDeclared)
    return RefuseCut(refusal, "it counts " + std::to_string(framesDeclared) + " frames (numFrames) but holds " +
                                  std::to_string(frames));
  return true;
}

// SMD: each section (nodes, skeleton, triangles, vertexanimation) ends in an "end" line, and a
// triangle is a material line and three vertex lines.
bool CheckSmd(std::string_view text, std::string* refusal) {
  const std::vector<NffLine> lines = Lines(text);
  const NffLine* open = nullptr;
  bool triangles = false;
  long long inSection = 0;
  for (const NffLine& line : lines) {
    const std::string_view t = Trimmed(line.text);
    if (t.empty() || t.substr(0, 2) == "//") continue;
    if (!open) {
      if (t == "nodes" || t == "skeleton" || t == "triangles" || t == "vertexanimation") {
        open = &line;
        triangles = t == "triangles";
        inSection = 0;
      }
      continue;
    }
    if (t == "end") {
      if (triangles && inSection % 4 != 0)
        return RefuseCut(refusal, "the triangles of line " + std::to_string(open->number) +
                                      " end inside a triangle (a material line and three vertex lines make one)");
      open = nullptr;
      continue;
    }
    ++inSection;
  }
  if (!open) return true;
  return RefuseCut(refusal, "the " + std::string(Trimmed(open->text)) + " section of line " +
                                std::to_string(open->number) + " has no \"end\" line");
}

// An Unreal class: its defaultproperties block, which ends it, is there and closed.
bool CheckUnrealClass(std::string_view text, std::string* refusal) {
  if (!CheckBraces(text, Comments::LineAndBlock, refusal)) return false;
  for (const NffLine& line : Lines(text))
    if (StartsWithNoCase(Trimmed(line.text), "defaultproperties")) return true;
  return RefuseCut(refusal, "it lacks the defaultproperties block that ends an Unreal class (its #exec lines, "
                            "the mesh's scale among them, may be cut off too)");
}

// A LightWave scene or motion: each envelope ({ Envelope, its key count, the keys, }) and each
// motion of the old form (its channel count, then per channel a key count and the keys) is whole,
// the braces are closed, and a scene holds its camera.
bool CheckLightWaveMotion(std::string_view text, bool scene, std::string* refusal) {
  if (!CheckBraces(text, Comments::None, refusal)) return false;
  const std::vector<NffLine> lines = Lines(text);
  size_t at = 0;
  auto next = [&]() -> const NffLine* { return NextNffLine(lines, &at); };
  // The channels of the motion so far (NumChannels), and those it holds.
  long long channelsDeclared = -1, channelsHeld = 0, motionLine = 0;
  auto motionWhole = [&]() {
    if (channelsDeclared < 0 || channelsHeld >= channelsDeclared) return true;
    return RefuseCut(refusal, "the motion of line " + std::to_string(motionLine) + " counts " +
                                  std::to_string(channelsDeclared) + " channels (NumChannels) but holds " +
                                  std::to_string(channelsHeld));
  };
  for (at = 0; at < lines.size(); ++at) {
    const std::vector<std::string_view> words = Words(lines[at].text);
    if (words.empty()) continue;
    const long long recordLine = lines[at].number;
    if (words[0] == "NumChannels" && words.size() > 1) {
      if (!motionWhole()) return false;
      channelsDeclared = CountOf(words[1]);
      channelsHeld = 0;
      motionLine = recordLine;
      continue;
    }
    if (words[0] == "Channel") ++channelsHeld;
    if (words[0] == "{" && words.size() > 1 && words[1] == "Envelope") {
      const NffLine* count = next();
      const long long keys = count ? CountOf(Trimmed(count->text)) : -1;
      if (keys < 0) return true;  // the library says what is wrong
      for (long long k = 0; k < keys; ++k) {
        const NffLine* key = next();
        if (!key || Words(key->text).empty() || Words(key->text)[0] != "Key")
          return RefuseCut(refusal, "the envelope of line " + std::to_string(recordLine) + " counts " +
                                        std::to_string(keys) + " keys but holds " + std::to_string(k));
      }
      continue;
    }
    // The old form: "ObjectMotion (unnamed)" and the like, then the channel count on a line of its own.
    const std::string_view name = words[0];
    if (name.size() > 6 && name.substr(name.size() - 6) == "Motion" && (words.size() == 1 || words[1][0] == '(')) {
      const size_t motion = at;
      const NffLine* channelsLine = next();
      const std::vector<std::string_view> channelWords = channelsLine ? Words(channelsLine->text) : std::vector<std::string_view>();
      if (channelWords.size() != 1 || CountOf(channelWords[0]) < 0) {
        at = motion;  // the new form names its channels on lines of their own
        continue;
      }
      const long long channels = CountOf(channelWords[0]);
      for (long long c = 0; c < channels; ++c) {
        const NffLine* count = next();
        const std::vector<std::string_view> countWords = count ? Words(count->text) : std::vector<std::string_view>();
        const long long keys = countWords.size() == 1 ? CountOf(countWords[0]) : -1;
        if (keys < 0)
          return RefuseCut(refusal, "the motion of line " + std::to_string(recordLine) + " counts " +
                                        std::to_string(channels) + " channels but holds " + std::to_string(c));
        for (long long k = 0; k < keys; ++k) {
          const NffLine* key = next();
          if (!key || Words(key->text).size() < 6)
            return RefuseCut(refusal, "channel " + std::to_string(c) + " of the motion of line " +
                                          std::to_string(recordLine) + " counts " + std::to_string(keys) +
                                          " keys but holds " + std::to_string(k) + " whole ones");
        }
      }
    }
  }
  if (!motionWhole()) return false;
  // LightWave writes a scene's camera after its objects and lights: a copy cut before it may have
  // lost an object's motion, which would place the object elsewhere.
  bool camera = !scene;
  for (const NffLine& line : lines) camera = camera || StartsWithNoCase(Trimmed(line.text), "AddCamera");
  if (!camera) return RefuseCut(refusal, "it lacks the camera (AddCamera) that ends a scene's objects and lights");
  return true;
}

// Caligari text: the file ends in its END chunk.
bool CheckCaligariEnd(std::string_view text, std::string* refusal) {
  const std::vector<NffLine> lines = Lines(text);
  for (size_t i = lines.size(); i-- > 0;) {
    const std::string_view t = Trimmed(lines[i].text);
    if (t.empty()) continue;
    if (StartsWithNoCase(t, "END ")) return true;
    break;
  }
  return RefuseCut(refusal, "it lacks the END chunk that ends every Caligari file");
}

}  // namespace

bool CheckTextIsWhole(const char* path, const std::string& text, std::string* refusal) {
  std::string_view t(text);
  while (!t.empty() && t.back() == '\0') t.remove_suffix(1);  // zeros after the text lose nothing
  if (EndsWithNoCase(path, ".ifc")) return CheckStepEnd(t, refusal);
  if (EndsWithNoCase(path, ".md5mesh") || EndsWithNoCase(path, ".md5anim") || EndsWithNoCase(path, ".md5camera") ||
      EndsWithNoCase(path, ".md5"))
    return CheckMd5(t, refusal);
  if (EndsWithNoCase(path, ".smd")) return CheckSmd(t, refusal);
  if (EndsWithNoCase(path, ".uc")) return CheckUnrealClass(t, refusal);
  if (EndsWithNoCase(path, ".lws") || EndsWithNoCase(path, ".mot"))
    return CheckLightWaveMotion(t, EndsWithNoCase(path, ".lws"), refusal);
  if (EndsWithNoCase(path, ".ase")) return CheckBraces(t, Comments::None, refusal);
  if (EndsWithNoCase(path, ".cob")) return CheckCaligariEnd(t, refusal);
  return true;
}
