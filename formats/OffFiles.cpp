#include "formats/OffFiles.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/PolygonCut.h"
#include "app/seam/UserInterface.h"
#include "formats/CoordinateRounding.h"
#include "formats/FiniteValues.h"
#include "formats/LoadedModel.h"
#include "formats/ModelFiles.h"
#include "formats/TextIo.h"
#include "formats/Writers.h"

const char* const kOffMismatchText =
    "File data doesn't match or incompatible. Please try to match your file with the sample obj file of this "
    "software.";

namespace {

void Report(int code) {
  const char* text = code == kOffNoCounts ? "Geomview (OFF) header format error: cannot get vertex/polygon count"
                     : code == kOffBadVertex ? "Geomview (OFF) file format error: vertex list"
                     : code == kOffBadEdge ? "Geomview (OFF) file format error: polygon 2"
                     : code == kOffBadTriangle ? "Geomview file format error: polygon 3"
                     : code == kOffIndexOutOfRange ? "Geomview file format error: vertex index out of range"
                                                   : "Geomview file format error.";
  std::fprintf(stderr, "\n\nFile descriptor %d: %s\n\n", code, text);
}

// A word ends at a blank or where a comment begins ("3 0 1 2#red").
inline bool EndsWord(char c) { return IsTextBlank(c) || c == '#'; }

// The words of an OFF file line by line, through a buffer of the reader's size (the
// file is never held whole); a comment runs from its "#" to the line's end.
class OffWords {
 public:
  explicit OffWords(std::FILE* file) : lines_(file) {}
  // The next word of the current line; empty at its end.
  std::string_view InLine() {
    while (at_ < line_.size() && IsTextBlank(line_[at_])) ++at_;
    if (at_ < line_.size() && line_[at_] == '#') at_ = line_.size();
    const size_t begin = at_;
    while (at_ < line_.size() && !EndsWord(line_[at_])) ++at_;
    return line_.substr(begin, at_ - begin);
  }
  // The next word, on this line or a later one; empty at the end of the file.
  std::string_view Next() {
    for (;;) {
      const std::string_view word = InLine();
      if (!word.empty() || !NextLine()) return word;
    }
  }
  // The first line from here that holds a word (this one while it does); false at the end.
  bool LineWithWords() {
    for (;;) {
      while (at_ < line_.size() && IsTextBlank(line_[at_])) ++at_;
      if (at_ < line_.size() && line_[at_] != '#') return true;
      if (!NextLine()) return false;
    }
  }
  // Passes over the rest of the line.
  void EndLine() { at_ = line_.size(); }
  // "line 12": the line of the last word read.
  std::string Line() const { return "line " + std::to_string(lines_.LineNumber()); }
  long long LineNumber() const { return lines_.LineNumber(); }
  // Why the file ends here: its end, or a line that could not be read.
  std::string Ends(const std::string& at) const {
    return lines_.Failed() ? lines_.WhyStopped() : at;
  }

 private:
  bool NextLine() {
    at_ = 0;
    if (lines_.Next(&line_)) return true;
    line_ = std::string_view();
    return false;
  }
  LineReader lines_;
  std::string_view line_;
  size_t at_ = 0;
};

// A word that is a whole number (an optional sign and digits, saturating far past any count).
bool WholeInteger(std::string_view word, long long* value) {
  size_t i = !word.empty() && (word[0] == '+' || word[0] == '-') ? 1 : 0;
  if (i >= word.size()) return false;
  long long v = 0;
  for (; i < word.size(); ++i) {
    if (word[i] < '0' || word[i] > '9') return false;
    v = v < 100000000000000000LL ? v * 10 + (word[i] - '0') : v;
  }
  *value = word[0] == '-' ? -v : v;
  return true;
}

// What the keyword says a vertex line holds: [ST][C][N][4][n]OFF. The point (x y z, and w
// after a 4), then a normal (N), a colour (C, r g b and maybe a), texture coordinates (ST).
struct OffForm {
  std::string keyword;  // as written; empty when the counts stand first
  bool texture = false, colours = false, normals = false, homogeneous = false, dimension = false;
  int Coordinates() const { return homogeneous ? 4 : 3; }
  int Needed() const { return Coordinates() + (normals ? 3 : 0) + (colours ? 3 : 0) + (texture ? 2 : 0); }
  const char* Name() const { return keyword.empty() ? "OFF" : keyword.c_str(); }
  // "x y z r g b", the numbers a vertex line needs.
  std::string Layout() const {
    return std::string(homogeneous ? "x y z w" : "x y z") + (normals ? " nx ny nz" : "") + (colours ? " r g b" : "") +
           (texture ? " s t" : "");
  }
  // What a line of n numbers (fewer than Needed) lacks first.
  std::string Missing(int n) const {
    static const char* const kCoordinates[] = {"x", "y", "z", "w"};
    if (n < Coordinates()) return std::string("its ") + kCoordinates[n] + " is";
    n -= Coordinates();
    if (normals && (n -= 3) < 0) return "its normal is";
    if (colours && (n -= 3) < 0) return "its colour is";
    return "its texture coordinates are";
  }
};

// The prefixes in their order; the letters in any case but N (normals) and n (the
// dimension follows), which are told apart by case unless the whole word is lower case.
bool ParseKeyword(std::string_view word, OffForm* form) {
  if (word.size() < 3) return false;
  const bool lower = std::none_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  auto upper = [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); };
  std::string_view rest = word;
  auto take = [&](std::string_view letters, bool anyCase) {
    if (rest.size() < letters.size()) return false;
    for (size_t i = 0; i < letters.size(); ++i)
      if ((anyCase ? upper(rest[i]) : rest[i]) != letters[i]) return false;
    rest.remove_prefix(letters.size());
    return true;
  };
  OffForm read;
  read.texture = take("ST", true);
  read.colours = take("C", true);
  read.normals = take("N", lower);
  read.homogeneous = take("4", false);
  read.dimension = take("n", false);
  if (!take("OFF", true) || !rest.empty()) return false;
  read.keyword = std::string(word);
  *form = read;
  return true;
}

bool SameLetters(std::string_view word, const char* upperCase) {
  if (word.size() != std::strlen(upperCase)) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if ((word[i] >= 'a' && word[i] <= 'z' ? word[i] - 32 : word[i]) != upperCase[i]) return false;
  return true;
}

std::string Counted(long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The keyword (or none: the counts stand first), the dimension of nOFF, then the counts,
// on the keyword's line or after it; the words then stand at the line after the counts.
// "" or why the file cannot be read.
std::string ReadHeader(OffWords* words, OffForm* form, long long* vertices, long long* faces) {
  std::string_view word = words->Next();
  long long value = 0;
  if (!word.empty() && !WholeInteger(word, &value)) {
    if (!ParseKeyword(word, form))
      return "its first word, " + QuotedWord(word) +
             ", is no OFF keyword (OFF, COFF, NOFF, STOFF, 4OFF, nOFF and their combinations) nor a vertex count";
    word = words->InLine();
    if (SameLetters(word, "BINARY"))
      return "it is binary OFF (\"" + form->keyword + " BINARY\"), which is not read: the program reads OFF text";
    if (word.empty()) word = words->Next();
    if (form->dimension) {
      long long dimension = 0;
      if (!WholeInteger(word, &dimension))
        return words->Ends("its dimension is missing (it follows the keyword \"" + form->keyword + "\")");
      if (dimension != 3)
        return "its vertices have " + std::to_string(dimension) + " coordinates (\"" + form->keyword +
               "\" with dimension " + std::to_string(dimension) + "), and 3 are read";
      word = words->Next();
    }
  }
  if (!WholeInteger(word, vertices) || !WholeInteger(words->Next(), faces))
    return words->Ends(std::string("its vertex and face counts are missing (they follow the keyword \"") +
                       form->Name() + "\")");
  words->EndLine();
  return "";
}

// Why the counts cannot size the arrays; "" when they can.
std::string CountsProblem(long long vertices, long long faces, long long size) {
  if (vertices <= 0) return "it holds no vertex (its vertex count is " + std::to_string(vertices) + ")";
  if (faces < 0) return "its face count is " + std::to_string(faces);
  // Every vertex and face takes bytes of the file: larger counts are refused before anything is sized by them.
  const std::string counts =
      "its counts of " + Counted(vertices, "vertex", "vertices") + " and " + Counted(faces, "face", "faces");
  if (vertices > size || faces > size) return counts + " are more than its " + std::to_string(size) + " bytes can hold";
  // A file of more than 2 GB may count more than the arrays hold.
  if (vertices > INT_MAX || faces > INT_MAX)
    return counts + " are more than the program reads (" + std::to_string(INT_MAX) + " of each)";
  return "";
}

// The bar over the walks of the vertices and faces: one step per element.
class OffProgress {
 public:
  explicit OffProgress(long long elements) {
    while ((elements >> shift_) > INT_MAX / 2) ++shift_;
    total_ = static_cast<float>(elements >> shift_);
    step_ = ProgressStep(total_);
  }
  void Step() {
    const long long done = done_++;
    if ((done & ((1LL << shift_) - 1)) != 0) return;
    const long long i = done >> shift_;
    if (step_ > 0 && i % step_ == 0) UpdateProgressBar(static_cast<int>(i), total_);
  }

 private:
  long long done_ = 0;
  int shift_ = 0;
  float total_ = 0;
  long long step_ = 0;
};

// Tells the user why the file is refused, and gives the code the readers return.
int Refuse(int code, const std::string& why) {
  Report(code);
  RefuseFile(why);
  return code;
}

// The first vertex line that held the numbers of several vertices: the lines after it
// were read as vertices, so the file then ends too soon, and that refusal names it first.
struct CrowdedLine {
  long long line = 0, numbers = 0, vertices = 0;
  std::string Before(const std::string& why) const {
    if (line == 0) return why;
    return "line " + std::to_string(line) + " holds " + std::to_string(numbers) + " numbers, as many as " +
           std::to_string(vertices) + " vertices, but each vertex of an OFF file has a line of its own (" + why + ")";
  }
};

// A colour value written with a decimal point or an exponent: the file's colours are 0..1.
bool WrittenAsFraction(std::string_view word) { return word.find_first_of(".eE") != std::string_view::npos; }

// What a walk of the file is given and gives back. With positions null nothing is stored:
// slots then tells how many triangles the faces need.
struct OffWalk {
  int vertexCount = 0, faceCount = 0;
  long long fileSize = 0;
  Float3* positions = nullptr;
  Int3* triangles = nullptr;
  ColorRGBA* colours = nullptr;  // filled when the keyword gives colours
  long long triangleCapacity = 0;
  bool refuseNonFinite = false;
  OffProgress* progress = nullptr;
  long long slots = 0;
  ShortFaces* shortFaces = nullptr;
  FannedFaces* fanned = nullptr;  // the polygons, when stored, for CutFannedFaces
  double moved = 0.0;  // the largest change of a coordinate as a float
};

// Reads the vertices and walks the faces. Each vertex has a line of its own: its point
// and what the keyword adds (a normal, a colour, texture coordinates); more numbers after
// those are passed over. Triangle slots are taken from the last one backwards: a triangle
// takes one, a polygon of n corners n - 2 (fanned around its first corner, and recorded in
// fanned for the cut); a face of fewer than 3 corners takes none and goes to shortFaces. A
// vertex value that is no finite float refuses the file when refuseNonFinite is set. A fault
// is told to the user, naming what and where.
int ReadMesh(const char* path, OffWalk* walk) {
  TextFile file(path);
  if (!file.file) return Refuse(kOffNoCounts, "it cannot be read");
  OffWords w(file.file);
  OffForm form;
  long long vertices = 0, faces = 0;
  std::string problem = ReadHeader(&w, &form, &vertices, &faces);
  if (problem.empty() && (vertices != walk->vertexCount || faces != walk->faceCount))
    problem = "it changed while it was read";
  if (!problem.empty()) return Refuse(kOffNoCounts, problem);
  const int vertexCount = walk->vertexCount, faceCount = walk->faceCount;
  const bool store = walk->positions != nullptr;
  const int needed = form.Needed();
  const int colourAt = form.Coordinates() + (form.normals ? 3 : 0);
  ColorRGBA* const colours = form.colours ? walk->colours : nullptr;
  CrowdedLine crowded;
  bool fractions = false;  // colours 0..1
  // Colours of whole numbers above 1: 0..255 also in a file of fractions.
  std::vector<unsigned char> wholeAbove1(store && colours ? static_cast<size_t>(vertexCount) : 0);
  double x[16];
  std::string_view words[16];
  double moved = 0.0;
  for (int i = 0; i < vertexCount; ++i) {
    if (!w.LineWithWords())
      return Refuse(kOffBadVertex, crowded.Before(w.Ends("it ends after " + std::to_string(i) + " of its " +
                                                         Counted(vertexCount, "vertex", "vertices"))));
    int n = 0;
    for (; n < needed; ++n) {
      const std::string_view word = words[n] = w.InLine();
      if (word.empty()) break;
      const char* stop;
      if (!ParseDoubleToken(word.data(), word.data() + word.size(), &x[n], &stop) ||
          stop != word.data() + word.size())
        return Refuse(kOffBadVertex, w.Line() + " holds " + QuotedWord(word) + ", which is not a number (vertex " +
                                         std::to_string(i) + " needs " + std::to_string(needed) + ")");
      if (walk->refuseNonFinite && !IsFiniteFloat(x[n])) {
        RefuseNonFiniteFileValue(word, w.Line());
        return kOffNonFinite;
      }
      if (colours && n >= colourAt && n < colourAt + 3 && WrittenAsFraction(word)) fractions = true;
    }
    if (n < needed)
      return Refuse(kOffBadVertex, w.Line() + " holds " + Counted(n, "number", "numbers") + " where vertex " +
                                         std::to_string(i) + " needs " + std::to_string(needed) + " (" +
                                         form.Layout() + "): " + form.Missing(n) + " missing");
    // What follows is passed over; a line of several vertices' numbers is remembered.
    long long more = 0;
    while (!w.InLine().empty()) ++more;
    if (more > 0 && crowded.line == 0 && (needed + more) % needed == 0) {
      crowded.line = w.LineNumber();
      crowded.numbers = needed + more;
      crowded.vertices = crowded.numbers / needed;
    }
    float point[3] = {static_cast<float>(x[0]), static_cast<float>(x[1]), static_cast<float>(x[2])};
    if (form.homogeneous) {
      // x y z w is the point (x/w, y/w, z/w).
      bool finite = x[3] != 0.0;
      for (int k = 0; finite && k < 3; ++k) finite = IsFiniteFloat(x[k] / x[3]);
      if (walk->refuseNonFinite && !finite)
        return Refuse(kOffBadVertex, w.Line() + " holds vertex " + std::to_string(i) + " with w = " +
                                         std::string(words[3].substr(0, 40)) + ", which puts it at no finite place");
      for (int k = 0; k < 3; ++k) point[k] = static_cast<float>(x[k] / x[3]);
    }
    if (store) {
      walk->positions[i] = Float3{point[0], point[1], point[2]};
      const double w = form.homogeneous ? x[3] : 1.0;
      GrowRoundingChange(x[0] / w, point[0], &moved);
      GrowRoundingChange(x[1] / w, point[1], &moved);
      GrowRoundingChange(x[2] / w, point[2], &moved);
    }
    if (store && colours) {
      colours[i] = ColorRGBA{static_cast<float>(x[colourAt]), static_cast<float>(x[colourAt + 1]),
                             static_cast<float>(x[colourAt + 2]), 1.0f};
      wholeAbove1[static_cast<size_t>(i)] = std::max({x[colourAt], x[colourAt + 1], x[colourAt + 2]}) > 1.0 &&
                                      !WrittenAsFraction(words[colourAt]) && !WrittenAsFraction(words[colourAt + 1]) &&
                                      !WrittenAsFraction(words[colourAt + 2]);
    }
    if (walk->progress) walk->progress->Step();
  }
  walk->moved = moved;
  // Colours written as whole numbers are 0..255, and any beyond the range is at its end.
  if (store && colours)
    for (int i = 0; i < vertexCount; ++i) {
      const float scale = !fractions || wholeAbove1[static_cast<size_t>(i)] ? 1.0f / 255.0f : 1.0f;
      ColorRGBA& c = colours[i];
      c = ColorRGBA{std::clamp(c.r * scale, 0.0f, 1.0f), std::clamp(c.g * scale, 0.0f, 1.0f),
                    std::clamp(c.b * scale, 0.0f, 1.0f), 1.0f};
    }
  long long slot = walk->triangleCapacity;
  for (int face = 0; face < faceCount; ++face) {
    // Each face: its corner count, the corners, then whatever the line holds (a face colour).
    const std::string_view word = w.Next();
    if (word.empty())
      return Refuse(kOffBadTriangle, crowded.Before(w.Ends("it ends after " + std::to_string(face) + " of its " +
                                                           Counted(faceCount, "face", "faces"))));
    long long n = 0;
    if (!WholeInteger(word, &n) || n < 0)
      return Refuse(kOffPolygon, w.Line() + " holds " + QuotedWord(word) + ", which is not the corner count of a face");
    // Every corner takes at least two bytes of the file; a polygon makes n - 2 triangles.
    if (n > walk->fileSize || n - 2 > INT_MAX)
      return Refuse(kOffPolygon, w.Line() + " holds a face of " + std::string(word) + " corners" +
                                     (n > walk->fileSize ? ", more than the file holds"
                                                         : ", more triangles than the program reads"));
    // The fan in file order within the polygon's slots, written as the corners are read.
    if (store && n >= 3 && slot < n - 2) {
      Report(kOffPolygon);
      return kOffPolygon;
    }
    const long long first = slot - (n >= 3 ? n - 2 : 0);
    int firstCorner = 0, previous = 0;
    for (long long k = 0; k < n; ++k) {
      const std::string_view cornerWord = w.Next();
      long long index;
      if (cornerWord.empty())
        return Refuse(kOffBadTriangle, crowded.Before(w.Ends("it ends within face " + std::to_string(face) +
                                                             " of its " + Counted(faceCount, "face", "faces"))));
      if (!WholeInteger(cornerWord, &index))
        return Refuse(kOffBadTriangle, w.Line() + " holds " + QuotedWord(cornerWord) + ", which is not a vertex index");
      if (n >= 3 && (index < 0 || index >= vertexCount))
        return Refuse(kOffIndexOutOfRange, "face " + std::to_string(face) + " names vertex " + std::to_string(index) +
                                               ", but the file's vertices are numbered 0 to " +
                                               std::to_string(vertexCount - 1));
      const int corner = static_cast<int>(index);
      if (k == 0) firstCorner = corner;
      if (store && k >= 2 && n >= 3) walk->triangles[first + k - 2] = Int3{firstCorner, previous, corner};
      previous = corner;
    }
    w.EndLine();
    if (walk->progress) walk->progress->Step();
    if (n < 3) {
      if (walk->shortFaces) walk->shortFaces->Add(face);
      continue;
    }
    if (store && walk->fanned) walk->fanned->Add(first, n);
    slot = first;
  }
  walk->slots = walk->triangleCapacity - slot;
  return kOffRead;
}

}  // namespace

bool IsCOFFFile(const char* path) {
  TextFile file(path);
  if (!file.file) return false;
  OffWords words(file.file);
  OffForm form;
  long long vertices, faces;
  ReadHeader(&words, &form, &vertices, &faces);
  if (form.colours) return true;
  std::fprintf(stderr, "\n\nFile descriptor %d: %s\n\n", 0, "OFF file doesn't have color information.");
  return false;
}

bool OFFHoldsVerticesOnly(const char* path) {
  TextFile file(path);
  if (!file.file) return false;
  OffWords words(file.file);
  OffForm form;
  long long vertices = 0, faces = 0;
  return ReadHeader(&words, &form, &vertices, &faces).empty() && vertices > 0 && faces == 0;
}

namespace {

// The colour of a cloud's points without colours of their own, as the other point readers give them.
constexpr ColorRGBA kOffCloudGrey{0.9f, 0.9f, 0.9f, 1.0f};

}  // namespace

namespace {

// The keyword and the counts, when they can size the arrays; else false, after telling why.
bool ReadCounts(const char* path, OffForm* form, long long* vertices, long long* faces, long long* size) {
  std::string problem = "it cannot be read";
  {
    TextFile file(path);
    // Regular files only: a device never ends.
    if (file.file && (*size = FileSizeOf(file.file)) >= 0) {
      OffWords words(file.file);
      problem = ReadHeader(&words, form, vertices, faces);
    }
  }
  if (problem.empty()) problem = CountsProblem(*vertices, *faces, *size);
  if (problem.empty()) return true;
  Report(kOffNoCounts);
  RefuseFile(problem);
  return false;
}

}  // namespace

bool CheckOFFHeader(const char* path) {
  OffForm form;
  long long vertices = 0, faces = 0, size = -1;
  return ReadCounts(path, &form, &vertices, &faces, &size);
}

bool ReadOFFFile(const char* path, LoadedModel* model) {
  OffForm form;
  long long vertices = 0, faces = 0, size = -1;
  if (!ReadCounts(path, &form, &vertices, &faces, &size)) return false;
  OffWalk walk;
  walk.vertexCount = static_cast<int>(vertices);
  walk.faceCount = static_cast<int>(faces);
  walk.fileSize = size;
  // The bar moves through both walks of a mesh: counting the triangles, then reading them.
  OffProgress progress((faces > 0 ? 2 : 1) * (vertices + faces));
  walk.progress = &progress;
  // Polygons make more triangles than faces: the arrays are sized by a counting walk.
  ShortFaces shortFaces;
  long long triangleCount = 0;
  if (faces > 0) {
    walk.refuseNonFinite = true;
    walk.shortFaces = &shortFaces;
    if (ReadMesh(path, &walk) != kOffRead) return false;
    triangleCount = walk.slots;
    walk.shortFaces = nullptr;
  }
  if (triangleCount > INT_MAX) {
    Report(kOffPolygon);
    RefuseFile("its faces make " + std::to_string(triangleCount) + " triangles, more than the program reads (" +
               std::to_string(INT_MAX) + ")");
    return false;
  }
  if (faces > 0 && triangleCount == 0) return shortFaces.Tell(0);
  // Vertices without faces are a point cloud: grey unless the file colours them.
  const bool cloud = faces == 0;
  AllocateLoadedModel(model, vertices, triangleCount, form.colours || cloud);
  if (cloud && !form.colours) std::fill(model->colors.get(), model->colors.get() + vertices, kOffCloudGrey);
  walk.positions = model->vertices.get();
  walk.triangles = model->triangles.get();
  walk.colours = model->colors.get();
  walk.triangleCapacity = triangleCount;
  FannedFaces fanned;
  walk.fanned = &fanned;
  if (ReadMesh(path, &walk) != kOffRead) return false;
  model->vertexCount = cloud ? static_cast<int>(KeepFinitePoints(model->vertices.get(), model->colors.get(), vertices))
                             : walk.vertexCount;
  // Polygons that are not convex are cut inside themselves.
  long long crossing = 0;
  triangleCount = CutFannedFaces(model->vertices.get(), model->triangles.get(), static_cast<int>(triangleCount),
                                 fanned, &crossing);
  WarnOfCrossingFaces(crossing);
  model->triangleCount = static_cast<int>(triangleCount);
  if (model->vertexCount <= 0 || !shortFaces.Tell(triangleCount)) return false;
  NoteRoundedCoordinates(walk.moved);
  return true;
}

bool ImportOFFFile(const char* path) {
  BeginProgressBar();
  const int messagesBefore = gMessageBoxesShown;
  LoadedModel model;
  if (!ReadOFFFile(path, &model)) {
    // A reader that refused the file has said why.
    if (gMessageBoxesShown == messagesBefore) ShowMessageBox(kOffMismatchText, "Error", MessageIcon::Error);
    EndProgressBar();
    return false;
  }
  EndProgressBar();
  if (model.triangleCount == 0) InstallLoadedPointCloud(&model);
  else InstallLoadedModel(&model);
  return true;
}

bool WriteOFF(const char* path) {
  if (!gVertices || !gTriangles || gTriangleCount <= 0) return false;
  if (RefuseNonFiniteValues(NonFiniteValues(gVertices, gVertexCount))) return false;
  // Asked before the file is opened: nothing is written while the question is on screen.
  const bool withColours = gVertexColors && AskYesNo("Do you want to export colors?", "Warning");
  std::FILE* file = OpenForWriting(path, "w");
  if (!file) return false;
  CNumericLocale cLocale;
  std::fprintf(file, withColours ? "COFF\n%d %d 0\n" : "OFF\n%d %d 0\n", gVertexCount, gTriangleCount);
  for (int i = 0; i < gVertexCount; ++i) {
    const Float3& v = gVertices[i];
    if (withColours) {
      const ColorRGBA& c = gVertexColors[i];
      std::fprintf(file, "%.9g %.9g %.9g %d %d %d %d\n", v.x, v.y, v.z, SaturateToInt(c.r * 255.0f),
                   SaturateToInt(c.g * 255.0f), SaturateToInt(c.b * 255.0f), 255);
    } else {
      std::fprintf(file, "%.9g %.9g %.9g\n", v.x, v.y, v.z);
    }
  }
  for (int i = 0; i < gTriangleCount; ++i)
    std::fprintf(file, "3 %d %d %d\n", gTriangles[i].v0, gTriangles[i].v1, gTriangles[i].v2);
  return FinishWriting(file);
}

bool ExportOff(const char* path) { return WriteOFF(path); }
