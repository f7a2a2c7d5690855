#include "formats/ObjFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "app/model/PolygonCut.h"
#include "formats/AssimpImport.h"
#include "formats/CoordinateRounding.h"
#include "formats/FiniteValues.h"
#include "platform/ShellHelpers.h"
#include "app/seam/UserInterface.h"
#include "formats/LoadedModel.h"
#include "formats/ModelFiles.h"
#include "formats/TextIo.h"
#include "formats/Writers.h"
#include "app/seam/ViewHooks.h"

namespace {

// True when a word of line begins with "#": the rest of the line is a comment.
bool HoldsComment(std::string_view line) {
  for (size_t i = 0; i < line.size(); ++i)
    if (line[i] == '#' && (i == 0 || IsTextBlank(line[i - 1]))) return true;
  return false;
}

// The statements of an OBJ file, one a call: a line that ends in a backslash goes on in
// the next, joined where the backslash stood, as Assimp joins them (the value check must
// read what that library reads). A comment ends at its line end, backslash or not, so
// "# from C:\models\" keeps the line after it. LineNumber is the statement's first line.
class ObjStatements {
 public:
  explicit ObjStatements(std::FILE* file) : lines_(file) {}
  bool Next(std::string_view* statement) {
    if (!lines_.Next(statement)) return false;
    firstLine_ = lines_.LineNumber();
    commentEndsInBackslash_ = false;
    DropEndOfFileByte(statement);
    if (statement->empty() || statement->back() != '\\') return true;
    if (HoldsComment(*statement)) {
      commentEndsInBackslash_ = true;
      return true;
    }
    joined_.assign(statement->data(), statement->size() - 1);
    std::string_view more;
    while (lines_.Next(&more)) {
      DropEndOfFileByte(&more);
      const bool backslash = !more.empty() && more.back() == '\\';
      const bool goesOn = backslash && !HoldsComment(more);
      commentEndsInBackslash_ = backslash && !goesOn;
      joined_.append(more.data(), more.size() - (goesOn ? 1 : 0));
      // A statement is held whole: one longer than a line may be fails the read.
      if (joined_.size() > kMaxStatement) {
        tooLong_ = true;
        return false;
      }
      if (!goesOn) break;
    }
    *statement = joined_;
    return true;
  }
  bool Failed() const { return tooLong_ || lines_.Failed(); }
  // Why the statements stopped before the end of the file.
  std::string WhyStopped() const {
    return tooLong_ ? "the statement of lines " + std::to_string(firstLine_) + " to " +
                          std::to_string(lines_.LineNumber()) + ", joined by their backslashes, is longer than 64 MB, "
                          "the longest line the program reads"
                    : lines_.WhyStopped();
  }
  long long LineNumber() const { return firstLine_; }
  long long LastLineNumber() const { return lines_.LineNumber(); }
  bool LastLineEndedInCrLf() const { return lines_.LastLineEndedInCrLf(); }
  // The statement's last line holds a comment that ends in a backslash (Assimp joins the
  // next line to it, and so loses that line).
  bool CommentEndsInBackslash() const { return commentEndsInBackslash_; }

 private:
  // The DOS end-of-file byte (0x1A) that ends a file is no part of it.
  void DropEndOfFileByte(std::string_view* line) const {
    if (line->empty() || line->back() != '\x1A' || lines_.BytesLeft() != 0) return;
    while (!line->empty() && line->back() == '\x1A') line->remove_suffix(1);
  }
  static constexpr size_t kMaxStatement = 64u << 20;
  LineReader lines_;
  std::string joined_;
  long long firstLine_ = 0;
  bool tooLong_ = false;
  bool commentEndsInBackslash_ = false;
};

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The first token of a line and the position after it.
std::string_view FirstToken(std::string_view line, size_t* pos) {
  *pos = 0;
  return NextWord(line, pos);
}

enum class CornerForm { Plain, Texture, TextureNormal, Normal };

CornerForm FormOf(std::string_view corner) {
  if (corner.find("//") != std::string_view::npos) return CornerForm::Normal;
  const size_t slashes = static_cast<size_t>(std::count(corner.begin(), corner.end(), '/'));
  return slashes >= 2 ? CornerForm::TextureNormal : slashes == 1 ? CornerForm::Texture : CornerForm::Plain;
}

// An optional sign and at least one digit from p; *number the value (saturating far
// beyond any vertex count). False when no digit stands there.
bool ReadCornerNumber(const char*& p, const char* end, long long* number) {
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  if (p >= end || *p < '0' || *p > '9') return false;
  long long v = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) v = v < 100000000000LL ? v * 10 + (*p - '0') : v;
  *number = negative ? -v : v;
  return true;
}

// The vertex number of a corner read in form; false when the corner does not fit it
// ("1/x", "2.5" or a word are no corners).
bool CornerVertex(std::string_view corner, CornerForm form, long long* number) {
  const char* p = corner.data();
  const char* end = p + corner.size();
  long long other;
  if (!ReadCornerNumber(p, end, number)) return false;
  // The rest must be what the form expects after the vertex number.
  switch (form) {
    case CornerForm::Plain: return p == end;
    case CornerForm::Normal:
      return end - p >= 3 && p[0] == '/' && p[1] == '/' && ReadCornerNumber(p += 2, end, &other) && p == end;
    case CornerForm::Texture: return p < end && *p == '/' && ReadCornerNumber(++p, end, &other) && p == end;
    case CornerForm::TextureNormal:
      return p < end && *p == '/' && ReadCornerNumber(++p, end, &other) && p < end && *p == '/' &&
             ReadCornerNumber(++p, end, &other) && p == end;
  }
  return false;
}

// The word of line that starts at p.
std::string_view WordAt(std::string_view line, const char* p) {
  const char* end = line.data() + line.size();
  const char* q = p;
  while (q < end && !IsTextBlank(*q)) ++q;
  return std::string_view(p, static_cast<size_t>(q - p));
}

constexpr int kNoCorner = -2;

// The corners of a face line: calls add(vertexNumber) for each; the number read, -1 when
// add refused one, kNoCorner when a word is no corner of the form of the first (*bad, when
// given, is that word). A word from "#" on is a comment.
template <class Add>
int ReadCorners(std::string_view line, size_t pos, Add add, std::string_view* bad = nullptr) {
  std::string_view first = NextWord(line, &pos);
  if (first.empty() || first[0] == '#') return 0;
  const CornerForm form = FormOf(first);
  int n = 0;
  if (form == CornerForm::Plain) {
    // The common "f 1 2 3": numbers read straight from the line, each ended by a blank or the line's end.
    const char* p = first.data();
    const char* const end = line.data() + line.size();
    while (p < end) {
      const char* start = p;
      long long v = 0;
      if (*p == '#') break;
      if (!ReadCornerNumber(p, end, &v) || (p < end && !IsTextBlank(*p))) {
        if (bad) *bad = WordAt(line, start);
        return kNoCorner;
      }
      if (!add(v)) return -1;
      ++n;
      while (p < end && IsTextBlank(*p)) ++p;
    }
    return n;
  }
  for (std::string_view c = first; !c.empty() && c[0] != '#'; c = NextWord(line, &pos)) {
    long long number;
    if (!CornerVertex(c, form, &number)) {
      if (bad) *bad = c;
      return kNoCorner;
    }
    if (!add(number)) return -1;
    ++n;
  }
  return n;
}

// Up to wanted numbers after pos; the count read.
inline int ParseFloats(std::string_view line, size_t pos, float* out, int wanted) {
  int n = 0;
  const char* p = line.data() + pos;
  const char* end = line.data() + line.size();
  while (n < wanted) {
    while (p < end && IsSpace(*p)) ++p;
    double v;
    const char* stop;
    if (p >= end || !ParseDoubleToken(p, end, &v, &stop)) break;
    out[n++] = static_cast<float>(v);
    p = stop;
  }
  return n;
}

// The numbers of a "v" or "vt" line: at least least and up to most words after pos (later
// words are not read; a "#" ends the line), each a number through and through that is a
// finite float. False, after telling the user what of line lineNumber is at fault, when
// one is not or fewer stand there; "what" names the line's item ("a vertex").
template <class Number>
bool ReadLineNumbers(std::string_view line, size_t pos, Number* out, int least, int most, long long lineNumber,
                     const char* what, bool finiteOnly = true, size_t* after = nullptr) {
  int n = 0;
  for (; n < most; ++n) {
    const std::string_view word = NextWord(line, &pos);
    if (word.empty() || word[0] == '#') break;
    double value;
    if (!WholeNumberWord(word, &value)) {
      RefuseFileWord(word, "line " + std::to_string(lineNumber), "a number");
      return false;
    }
    if (finiteOnly && !IsFiniteFloat(value)) {
      RefuseNonFiniteFileValue(word, "line " + std::to_string(lineNumber));
      return false;
    }
    // A value past the floats is kept as no number, for the caller to leave its point out.
    out[n] = IsFiniteFloat(value) ? static_cast<Number>(value) : std::numeric_limits<Number>::quiet_NaN();
  }
  if (after) *after = pos;
  if (n >= least) return true;
  const std::string held = n == 0 ? "no number" : n == 1 ? "1 number" : std::to_string(n) + " numbers";
  RefuseFile("line " + std::to_string(lineNumber) + " holds " + held + " where " + what + " needs " +
             std::to_string(least));
  return false;
}

// Why a face corner naming vertex number `named` is refused: no vertex of the file has that
// number (numbers count from 1), or it counts back past the first of the `before` vertices
// read before its line. (Corner numbers stop growing at twelve digits: such a one is told as
// past the last.)
std::string NamesNoVertex(long long lineNumber, long long named, long long vertexCount, long long before) {
  const std::string where = "line " + std::to_string(lineNumber) + " names ";
  const std::string numbered = "the file's vertices are numbered 1 to " + std::to_string(vertexCount);
  if (named <= -100000000000LL) return where + "a vertex before the first in a face, counting back from that line";
  if (named < 0) {
    const std::string come = before == 0   ? std::string("no vertex comes")
                             : before == 1 ? std::string("only 1 vertex comes")
                                           : "only " + std::to_string(before) + " vertices come";
    return where + "vertex " + std::to_string(named) + " in a face, counting back from that line, but " + come +
           " before it";
  }
  return named >= 100000000000LL ? where + "a vertex past the last in a face: " + numbered
                                 : where + "vertex " + std::to_string(named) + " in a face, but " + numbered;
}

// The w of a "v" line whose x y z are read into *point, from pos on: a fourth number and no
// more (x y z r g b is a point and its colour) divides x y z; words that are no number are
// passed over. False, after telling the user, for a w that puts the point at no finite place
// (or is no finite float); a cloud's such point is NaN. *moved grows to the change of a coordinate
// as a float.
bool DivideByW(std::string_view line, size_t pos, const double xyz[3], Float3* point, long long lineNumber, bool cloud,
               double* moved) {
  const auto undivided = [&]() {
    *point = Float3{KeptCoordinate(xyz[0], moved), KeptCoordinate(xyz[1], moved), KeptCoordinate(xyz[2], moved)};
    return true;
  };
  std::string_view w;
  double value = 0;
  for (std::string_view word = NextWord(line, &pos); !word.empty() && word[0] != '#'; word = NextWord(line, &pos)) {
    double number;
    if (!WholeNumberWord(word, &number)) continue;
    if (!w.empty()) return undivided();
    w = word;
    value = number;
  }
  if (w.empty()) return undivided();
  if (!IsFiniteFloat(value) && !cloud) {
    RefuseNonFiniteFileValue(w, "line " + std::to_string(lineNumber));
    return false;
  }
  // Divided in floats, as Assimp divides.
  const float wf = static_cast<float>(value);
  const Float3 divided{static_cast<float>(xyz[0]) / wf, static_cast<float>(xyz[1]) / wf,
                       static_cast<float>(xyz[2]) / wf};
  const bool finite = IsFiniteFloat(value) && wf != 0.0f && std::isfinite(divided.x) && std::isfinite(divided.y) &&
                      std::isfinite(divided.z);
  if (!finite && !cloud) {
    RefuseFile("line " + std::to_string(lineNumber) + " holds a vertex with w = " + PrintableText(w, 40) +
               ", which puts it at no finite place");
    return false;
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  *point = finite ? divided : Float3{nan, nan, nan};
  if (finite) {
    GrowRoundingChange(xyz[0] / value, divided.x, moved);
    GrowRoundingChange(xyz[1] / value, divided.y, moved);
    GrowRoundingChange(xyz[2] / value, divided.z, moved);
  }
  return true;
}

// The point of a "v" line: x y z, or x y z w (DivideByW). False, after telling the user, as
// ReadLineNumbers and DivideByW; a cloud's point that holds a value not finite is NaN. *moved grows
// to the change of a coordinate as a float.
inline bool ReadVertex(std::string_view line, size_t pos, Float3* point, long long lineNumber, bool cloud,
                       double* moved) {
  double xyz[3] = {0, 0, 0};
  if (!ReadLineNumbers(line, pos, xyz, 3, 3, lineNumber, "a vertex", !cloud, &pos)) return false;
  if (pos != line.size()) return DivideByW(line, pos, xyz, point, lineNumber, cloud, moved);
  *point = Float3{KeptCoordinate(xyz[0], moved), KeptCoordinate(xyz[1], moved), KeptCoordinate(xyz[2], moved)};
  return true;
}

// What the counting walk finds: the counts, whether the file has a material library, the
// line elements and unknown statements left out, and why our reader refuses the file, or why
// the walk stopped before the file's end.
struct ObjCount {
  long long v = 0, t = 0, vt = 0;
  bool library = false;
  std::string refusal;  // the first, or empty
  ObjLinesLeftOut polylines;
  std::string stopped;
};

// False when the file cannot be opened.
bool CountObj(const char* path, ObjCount* count) {
  TextFile f(path);
  if (!f.file) return false;
  ObjStatements lines(f.file);
  std::string_view line;
  auto refuse = [&](const std::string& why) {
    if (count->refusal.empty()) count->refusal = why;
  };
  auto leaveOut = [&](std::string_view token) {
    if (count->polylines.unknownCount++ > 0) return;
    count->polylines.firstUnknownLine = lines.LineNumber();
    count->polylines.firstUnknown.assign(token.substr(0, 64));
  };
  while (lines.Next(&line)) {
    size_t pos;
    std::string_view token = FirstToken(line, &pos);
    if (token.empty()) continue;
    const unsigned char c = static_cast<unsigned char>(token[0]);
    if (c == 'L' || c < 0x20 || c > 0x7E) {
      // No statement begins so: passed over, as other readers pass it, and told.
      leaveOut(token);
    } else if (token == "l") {
      // Polylines make no triangle: passed over, and told.
      if (count->polylines.count++ == 0) count->polylines.firstLine = lines.LineNumber();
    } else if (c == 'f') {
      std::string_view bad;
      const int corners = ReadCorners(line, pos, [](long long) { return true; }, &bad);
      // "f 1 2 3 x" or "f 1 2 3.7": the corner is not dropped unseen. A bare "f" or "f 1 2"
      // makes no triangle: the first such line is named, not left out unsaid.
      if (corners == kNoCorner)
        refuse("line " + std::to_string(lines.LineNumber()) + " holds " + QuotedWord(bad) + ", which is not a face corner");
      else if (corners < 3)
        refuse("line " + std::to_string(lines.LineNumber()) + " holds a face of " +
               (corners == 0 ? std::string("no corners") : corners == 1 ? std::string("1 corner")
                                                                         : std::to_string(corners) + " corners") +
               ", where a face needs at least 3");
      else
        count->t += corners - 2;
    } else if (c == 'm') {
      count->library = true;
    } else if (c == 'v') {
      if (token.size() == 1) ++count->v;
      // Normals are computed here; "vp" (parameter vertices) is free-form data, passed over.
      else if (token[1] == 'n' || token == "vp") continue;
      else if (token[1] == 't') ++count->vt;
      else leaveOut(token);
    }
  }
  if (lines.Failed()) count->stopped = lines.WhyStopped();
  return true;
}

// The values of a file Assimp reads (it has a material library): Assimp drops a "v" line
// holding a word or two numbers, which moves every later vertex, and keeps an infinite
// "vt". False, after telling the user what of which line, when a line holds such a value
// (or a w that puts its vertex at no finite place, which Assimp refuses).
bool ObjValuesAreSound(const char* path) {
  TextFile f(path);
  if (!f.file) return true;  // Assimp says it cannot be read
  ObjStatements lines(f.file);
  std::string_view line;
  long long joiningComment = 0;  // a comment line before, ending in a backslash
  bool blankTaken = false;       // and a blank line after it
  while (lines.Next(&line)) {
    size_t pos;
    const std::string_view token = FirstToken(line, &pos);
    if (joiningComment > 0 && !token.empty() && token[0] != '#') {
      RefuseFile("line " + std::to_string(joiningComment) +
                 " ends in a backslash within a comment, so Assimp (which reads OBJ files with a material library) "
                 "would take line " + std::to_string(lines.LineNumber()) +
                 " into the comment and lose it; remove that backslash");
      return false;
    }
    // Assimp takes the first byte of the joined line whatever it is: the line end of a
    // blank line (LF alone) is taken, and the line after it joined too. Another such
    // comment goes on joining; any other line ends it.
    if (joiningComment > 0 && !blankTaken && line.empty() && !lines.LastLineEndedInCrLf()) {
      blankTaken = true;
    } else {
      blankTaken = false;
      joiningComment = lines.CommentEndsInBackslash() ? lines.LastLineNumber() : 0;
    }
    float values[2];
    Float3 point;
    double moved = 0.0;
    if (token == "v" && !ReadVertex(line, pos, &point, lines.LineNumber(), false, &moved)) return false;
    if (token == "vt" && !ReadLineNumbers(line, pos, values, 1, 2, lines.LineNumber(), "a texture coordinate"))
      return false;
  }
  return true;
}

}  // namespace

std::string ObjLinesLeftOut::Sentence() const {
  std::string text;
  if (count > 0)
    text = (count == 1 ? std::string("1 line element (\"l\") of the file was left out")
                       : std::to_string(count) + " line elements (\"l\") of the file were left out") +
           ": the program reads no lines, only faces and points (" + (count == 1 ? "line " : "the first is on line ") +
           std::to_string(firstLine) + ").";
  if (unknownCount > 0)
    text += (text.empty() ? "" : " ") +
            (unknownCount == 1
                 ? std::string("1 statement of the file was left out: the program does not know it (")
                 : std::to_string(unknownCount) +
                       " statements of the file were left out: the program does not know them (the first is ") +
            QuotedWord(firstUnknown) + ", on line " + std::to_string(firstUnknownLine) + ").";
  return text;
}

void ObjLinesLeftOut::Tell() const {
  const std::string text = Sentence();
  if (!text.empty()) ShowMessageBox(text, "Warning", MessageIcon::Warning);
}

int LoadOBJ(const char* path, int* vertexCount, int* triangleCount, int* texCoordCount, ObjLinesLeftOut* linesLeftOut) {
  // What the count refuses is told at the end, on either road: a file with a material library
  // and faces is Assimp's to read, and a file with a library but no faces is ours.
  ObjCount count;
  if (!CountObj(path, &count)) return 0;
  if (!count.stopped.empty()) {
    RefuseFile(count.stopped);
    return 0;
  }
  if (count.v > 2147483647LL || count.t > 2147483647LL || count.vt > 2147483647LL) return 0;
  if (!count.refusal.empty()) {
    RefuseFile(count.refusal);
    return 0;
  }
  const bool assimpReads = count.library && count.t > 0;
  if (assimpReads && !ObjValuesAreSound(path)) return 0;
  *vertexCount = static_cast<int>(count.v);
  *triangleCount = static_cast<int>(count.t);
  *texCoordCount = static_cast<int>(count.vt);
  if (linesLeftOut) *linesLeftOut = count.polylines;
  return assimpReads ? 2 : 1;
}

bool OBJHoldsVerticesOnly(const char* path) {
  TextFile f(path);
  if (!f.file) return false;
  ObjStatements lines(f.file);
  std::string_view line;
  bool vertices = false;
  while (lines.Next(&line)) {
    size_t pos;
    const std::string_view token = FirstToken(line, &pos);
    if (token == "v") vertices = true;
    else if (!token.empty() && token[0] == 'f' && ReadCorners(line, pos, [](long long) { return true; }) >= 3)
      return false;
  }
  return vertices;
}

bool ReadOBJ(const char* path, Float3* vertices, Int3* triangles, Float2* texCoords, int vertexCount,
             int triangleCount, int texCoordCapacity, bool cloud, int* trianglesRead) {
  TextFile f(path);
  if (!f.file) return false;
  ObjStatements lines(f.file);
  std::string_view line;
  int v = 0, t = 0, vt = 0;
  FannedFaces fanned;
  double moved = 0.0;
  const int progressStep = ProgressStep(static_cast<float>(triangleCount));
  while (lines.Next(&line)) {
    size_t pos;
    std::string_view token = FirstToken(line, &pos);
    if (token.empty()) continue;
    const char c = token[0];
    if (c == 'f') {
      if (t % progressStep == 0) UpdateProgressBar(t, static_cast<float>(triangleCount));
      int first = -1, previous = -1, k = 0;
      bool valid = true, namesNoVertex = false;
      long long named = 0;
      const int corners = ReadCorners(line, pos, [&](long long number) {
        // Vertex numbers count from 1, relative (negative) ones back from the last vertex read
        // before the face; 0, too large ones and those counting back past the first are refused.
        const long long absolute = number < 0 ? v + 1 + number : number;
        if (absolute < 1 || absolute > vertexCount) {
          valid = false;
          namesNoVertex = true;
          named = number;
          return false;
        }
        const int index = static_cast<int>(absolute - 1);
        if (k == 0) first = index;
        else if (k >= 2) {
          if (t >= triangleCount) {
            valid = false;
            return false;
          }
          triangles[t++] = Int3{first, previous, index};
        }
        previous = index;
        ++k;
        return true;
      });
      if (namesNoVertex) {
        RefuseFile(NamesNoVertex(lines.LineNumber(), named, vertexCount, v));
        return false;
      }
      if (!valid || corners < 3) return false;
      fanned.Add(t - (corners - 2), corners);
    } else if (c == 'v' && token.size() == 1) {
      if (v >= vertexCount) return false;
      // Three numbers: "v 5 5" has no z, and "zero" is no 0.
      if (!ReadVertex(line, pos, &vertices[v], lines.LineNumber(), cloud, &moved)) return false;
      ++v;
    } else if (c == 'v' && token[1] == 't') {
      // u and an optional v (0 when absent); an infinite one could not be written again.
      float uv[2] = {0, 0};
      if (!ReadLineNumbers(line, pos, uv, 1, 2, lines.LineNumber(), "a texture coordinate")) return false;
      if (texCoords && vt < texCoordCapacity) texCoords[vt] = Float2{uv[0], uv[1]};
      ++vt;
    }
  }
  if (lines.Failed()) return false;
  // Polygons that are not convex are cut inside themselves, once every vertex is read.
  long long crossing = 0;
  t = CutFannedFaces(vertices, triangles, t, fanned, &crossing);
  WarnOfCrossingFaces(crossing);
  if (trianglesRead) *trianglesRead = t;
  NoteRoundedCoordinates(moved);
  return true;
}

namespace {

// The colour of a cloud's points, as the other point readers give them.
constexpr ColorRGBA kObjCloudGrey{0.9f, 0.9f, 0.9f, 1.0f};

// Vertices without faces (points, or polylines left out) are a point cloud.
int ImportOBJPoints(const char* path, int vertexCount, const ObjLinesLeftOut& linesLeftOut) {
  LoadedModel cloud;
  if (!ReadOBJPoints(path, vertexCount, linesLeftOut, &cloud)) {
    EndProgressBar();
    return 0;
  }
  EndProgressBar();
  InstallLoadedPointCloud(&cloud);
  return 1;
}

// The file as our reader opens it, by LoadOBJ's counts (also those of a file with a material library).
int ImportCountedOBJ(const char* path, int vertexCount, int triangleCount, int texCount,
                     const ObjLinesLeftOut& linesLeftOut) {
  if (triangleCount == 0 && vertexCount >= 1) return ImportOBJPoints(path, vertexCount, linesLeftOut);
  if (!(vertexCount >= 3 || triangleCount >= 1)) {
    EndProgressBar();
    return 0;
  }
  LoadedModel model;
  AllocateLoadedModel(&model, vertexCount, triangleCount, false);
  const int texCapacity = std::max(texCount, vertexCount);
  std::unique_ptr<Float2[]> texWork;
  if (texCount > 0) {
    texWork.reset(NewModelArray<Float2>(texCapacity));
    if (!texWork) ThrowAllocationFailure(4);
  }
  int trianglesRead = 0;
  if (!ReadOBJ(path, model.vertices.get(), model.triangles.get(), texWork.get(), vertexCount, triangleCount,
               texCapacity, false, &trianglesRead)) {
    EndProgressBar();
    return 0;
  }
  if (texWork) {
    // The first vertex-count coordinates, one per vertex.
    model.texCoords.reset(NewModelArray<Float2>(vertexCount));
    if (!model.texCoords) ThrowAllocationFailure(4);
    std::copy(texWork.get(), texWork.get() + vertexCount, model.texCoords.get());
  }
  model.vertexCount = vertexCount;
  model.triangleCount = trianglesRead;
  InstallLoadedModel(&model);
  linesLeftOut.Tell();
  return 1;
}

}  // namespace

bool ReadOBJPoints(const char* path, int vertexCount, const ObjLinesLeftOut& linesLeftOut, LoadedModel* cloud) {
  AllocateLoadedModel(cloud, vertexCount, 0, true);
  if (!ReadOBJ(path, cloud->vertices.get(), cloud->triangles.get(), nullptr, vertexCount, 0, 0, true)) return false;
  std::fill(cloud->colors.get(), cloud->colors.get() + vertexCount, kObjCloudGrey);
  // Points with values that are not finite are left out, as every cloud reader leaves them,
  // and told with the line elements left out in one message.
  cloud->vertexCount =
      static_cast<int>(KeepFinitePoints(cloud->vertices.get(), cloud->colors.get(), vertexCount, linesLeftOut.Sentence()));
  return cloud->vertexCount > 0;
}

void TellOBJLinesLeftOut(const char* path) {
  ObjCount count;
  if (CountObj(path, &count)) count.polylines.Tell();
}

bool ImportOBJWithAssimp(const char* path) {
  const int messagesBefore = gMessageBoxesShown;
  if (ImportWithAssimp(path)) {
    TellOBJLinesLeftOut(path);
    return true;
  }
  if (gMessageBoxesShown != messagesBefore) return false;
  // A library changes nothing the file gives: a file Assimp cannot read (its library a folder, a
  // "vt" of one number) opens, or is refused, as it is without the library.
  gReaderFailureReason.clear();
  int vertexCount = 0, triangleCount = 0, texCount = 0;
  ObjLinesLeftOut linesLeftOut;
  if (CountOBJForImport(path, &vertexCount, &triangleCount, &texCount, &linesLeftOut) == 0) {
    EndProgressBar();
    return false;
  }
  return ImportCountedOBJ(path, vertexCount, triangleCount, texCount, linesLeftOut) == 1;
}

int CountOBJForImport(const char* path, int* vertexCount, int* triangleCount, int* texCoordCount,
                      ObjLinesLeftOut* linesLeftOut) {
  const int counted = LoadOBJ(path, vertexCount, triangleCount, texCoordCount, linesLeftOut);
  if (counted == 0 || *vertexCount != 0) return counted;
  RefuseFile("it holds no vertex");
  return 0;
}

int ImportOBJFile(const char* path) {
  int vertexCount = 0, triangleCount = 0, texCount = 0;
  ObjLinesLeftOut linesLeftOut;
  const int counted = CountOBJForImport(path, &vertexCount, &triangleCount, &texCount, &linesLeftOut);
  if (counted == 2) return 2;
  if (counted == 0) {
    EndProgressBar();
    return 0;
  }
  return ImportCountedOBJ(path, vertexCount, triangleCount, texCount, linesLeftOut);
}

bool WriteOBJ(const char* path, int vertexCount, int triangleCount, const Float3* vertices, const Float3* vertexNormals,
              const Int3* triangles, const Float2* texCoords) {
  if (!vertices || !triangles || triangleCount <= 0) return false;
  if (RefuseNonFiniteValues(NonFiniteValues(vertices, vertexCount))) return false;
  const bool full = texCoords && vertexNormals &&
                    AskYesNo("Do you want to export vertex normals and UV coordinates?", "Warning");
  if (full &&
      RefuseNonFiniteValues(NonFiniteValues(vertexNormals, vertexCount) + NonFiniteValues(texCoords, vertexCount)))
    return false;
  std::FILE* file = OpenForWriting(path, "w");
  if (!file) return false;
  CNumericLocale cLocale;
  std::fprintf(file, "##########   Header   ##########\n#\n# OBJ Created by ORVScanner v1.9.0\n#\n# %s%s\n#\n",
               "Object: ", GetFileNameOfPath(path).c_str());
  std::fprintf(file, "# Vertices %d\n# Faces %d\n#\n########## End Header ##########\n\n", vertexCount, triangleCount);
  for (int i = 0; i < vertexCount; ++i)
    std::fprintf(file, "v %.9g %.9g %.9g\n", vertices[i].x, vertices[i].y, vertices[i].z);
  std::fputc('\n', file);
  if (full) {
    for (int i = 0; i < vertexCount; ++i)
      std::fprintf(file, "vn %.9g %.9g %.9g\n", vertexNormals[i].x, vertexNormals[i].y, vertexNormals[i].z);
    std::fputc('\n', file);
    for (int i = 0; i < vertexCount; ++i) std::fprintf(file, "vt %.9g %.9g\n", texCoords[i].u, texCoords[i].v);
    std::fputc('\n', file);
    for (int i = 0; i < triangleCount; ++i) {
      const int a = triangles[i].v0 + 1, b = triangles[i].v1 + 1, c = triangles[i].v2 + 1;
      std::fprintf(file, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c);
    }
  } else {
    for (int i = 0; i < triangleCount; ++i)
      std::fprintf(file, "f %d %d %d\n", triangles[i].v0 + 1, triangles[i].v1 + 1, triangles[i].v2 + 1);
  }
  return FinishWriting(file);
}

bool ExportObj(const char* path) {
  return WriteOBJ(path, gVertexCount, gTriangleCount, gVertices, gVertexNormals, gTriangles, gTexCoords);
}

// ---- cutting-tool models --------------------------------------------------------------

ToolObjCounts* CountToolOBJ(const char* path) {
  BeginProgressBar();
  TextFile f(path);
  if (!f.file) {
    std::fprintf(stderr, "File not found.\n");
    EndProgressBar();
    return nullptr;
  }
  auto* counts = new ToolObjCounts;
  ObjStatements lines(f.file);
  std::string_view line;
  while (lines.Next(&line)) {
    size_t pos;
    std::string_view token = FirstToken(line, &pos);
    if (token == "v") ++counts->vertexCount;
    else if (token == "vn") ++counts->normalCount;
    else if (token == "f") {
      ++counts->faceCount;
      bool valid = true;
      const int corners = ReadCorners(line, pos, [&](long long number) {
        valid = valid && number >= 1 && number <= counts->vertexCount;
        return valid;
      });
      if (!valid || corners != 3) {
        *counts = ToolObjCounts();
        return counts;
      }
    }
    ++counts->lineCount;
  }
  return counts;
}

void ReadToolOBJ(const char* path, const ToolObjCounts& counts, Float3* vertices, Float3* normals, Int3* triangles) {
  TextFile f(path);
  if (!f.file) {
    std::fprintf(stderr, "File not found\n");
    return;
  }
  ObjStatements lines(f.file);
  std::string_view line;
  int v = 0, n = 0, t = 0, lineIndex = 0;
  while (lines.Next(&line)) {
    size_t pos;
    std::string_view token = FirstToken(line, &pos);
    float xyz[3] = {0, 0, 0};
    if (token == "v" && v < counts.vertexCount) {
      ParseFloats(line, pos, xyz, 3);
      vertices[v++] = Float3{xyz[0], xyz[1], xyz[2]};
    } else if (token == "vn" && n < counts.normalCount) {
      // A tool file may hold more "vn" than "v": the array holds what was counted.
      ParseFloats(line, pos, xyz, 3);
      normals[n++] = Float3{xyz[0], xyz[1], xyz[2]};
    } else if (token == "f" && t < counts.faceCount) {
      int corner[3] = {0, 0, 0}, k = 0;
      ReadCorners(line, pos, [&](long long number) {
        if (k < 3) corner[k++] = static_cast<int>(std::clamp<long long>(number - 1, 0, counts.vertexCount - 1));
        return true;
      });
      triangles[t++] = Int3{corner[0], corner[1], corner[2]};
    }
    UpdateProgressBar(lineIndex++, static_cast<float>(counts.lineCount - 4));
  }
  EndProgressBar();
}
