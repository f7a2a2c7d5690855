#include "formats/OffFiles.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/seam/UserInterface.h"
#include "formats/FiniteValues.h"
#include "formats/LoadedModel.h"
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

// The whole file and a scanf-like cursor over it.
struct Scanner {
  std::string text;
  size_t pos = 0;

  bool Load(const char* path) {
    std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return false;
    // Regular files only, and no byte past the size found: a device never ends.
    const long long size = FileSizeOf(f);
    if (size < 0) {
      std::fclose(f);
      return false;
    }
    text.resize(static_cast<size_t>(size));
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    // A UTF-8 byte-order mark is no part of the header.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    return true;
  }
  bool AtEnd() const { return pos >= text.size(); }
  // Blanks, line ends and comments: a "#" begins one wherever it stands, up to its line's end.
  void SkipSpace() {
    for (;;) {
      while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
      if (pos >= text.size() || text[pos] != '#') return;
      SkipLine();
    }
  }
  // The word at the read position (after blanks and comments), not taken.
  std::string_view WordHere() {
    SkipSpace();
    size_t end = pos;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    return std::string_view(text).substr(pos, end - pos);
  }
  // Up to and including the next line end; the end of the file stops it too.
  void SkipLine() {
    size_t lf = text.find('\n', pos);
    pos = lf == std::string::npos ? text.size() : lf + 1;
  }
  bool Int(long long* value) {
    SkipSpace();
    const char* begin = text.c_str() + pos;
    const char* end;
    long long v = ParseLeadingInteger(begin, &end);
    if (end == begin) return false;
    *value = v;
    pos += static_cast<size_t>(end - begin);
    return true;
  }
  // The next number and its text.
  bool Number(double* value, std::string_view* word) {
    SkipSpace();
    const char* begin = text.c_str() + pos;
    const char* limit = begin;
    while (*limit && !std::isspace(static_cast<unsigned char>(*limit))) ++limit;
    const char* stop;
    if (!ParseDoubleToken(begin, limit, value, &stop)) return false;
    *word = std::string_view(begin, static_cast<size_t>(stop - begin));
    pos += static_cast<size_t>(stop - begin);
    return true;
  }
  // The line (from 1) that holds the character at at.
  long long LineAt(size_t at) const {
    return 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(at, text.size())), '\n');
  }
  bool Literal(const char* word) {
    SkipSpace();
    const size_t n = std::strlen(word);
    if (text.compare(pos, n, word) != 0) return false;
    pos += n;
    return true;
  }
};

// The counts, after the keyword (on its line or the next), first in a file without the
// keyword, else from the line after the first; the scanner then stands at the start of the vertex lines. The keyword comes
// first: with counts on its own line, the next line is the first vertex.
bool FindCounts(Scanner* s, long long* vertices, long long* faces) {
  s->pos = 0;
  if ((s->Literal("OFF") || s->Literal("COFF")) && s->Int(vertices) && s->Int(faces)) {
    s->SkipLine();
    return true;
  }
  // The keyword may be left out: the counts then stand first.
  s->pos = 0;
  if (s->Int(vertices) && s->Int(faces)) {
    s->SkipLine();
    return true;
  }
  s->pos = 0;
  s->SkipLine();
  if (s->Int(vertices) && s->Int(faces)) {
    s->SkipLine();
    return true;
  }
  return false;
}

// Tells the user why the file is refused, and gives the code the readers return.
int Refuse(int code, const std::string& why) {
  Report(code);
  RefuseFile(why);
  return code;
}

std::string Counted(long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Reads the vertices and walks the faces. Triangle slots are taken from the last one
// backwards: a triangle takes one, a polygon of n corners n - 2 (fanned around its first
// corner); a face of fewer than 3 corners takes none and goes to shortFaces. With
// positions null nothing is stored: *slots tells how many the file needs. A vertex value
// that is no finite float refuses the file when refuseNonFinite is set. A fault is told
// to the user, naming what and where.
int ReadMesh(const char* path, int vertexCount, int faceCount, Float3* positions, Int3* triangles, ColorRGBA* colours,
             long long triangleCapacity, long long* slots, ShortFaces* shortFaces, bool refuseNonFinite) {
  Scanner s;
  long long v = 0, f = 0;
  if (!s.Load(path) || !FindCounts(&s, &v, &f))
    return Refuse(kOffNoCounts, "its vertex and face counts are missing (they follow the keyword \"OFF\")");
  const bool store = positions != nullptr;
  const int wanted = colours ? 6 : 3;
  for (int i = 0; i < vertexCount; ++i) {
    float x[6];
    for (int k = 0; k < wanted; ++k) {
      double value;
      std::string_view word;
      if (!s.Number(&value, &word)) {
        if (s.AtEnd())
          return Refuse(kOffBadVertex, "it ends after " + std::to_string(i) + " of its " +
                                           Counted(vertexCount, "vertex", "vertices"));
        return Refuse(kOffBadVertex, "line " + std::to_string(s.LineAt(s.pos)) + " holds " + QuotedWord(s.WordHere()) +
                                         ", which is not a number (vertex " + std::to_string(i) + " needs " +
                                         std::to_string(wanted) + ")");
      }
      if (refuseNonFinite && !IsFiniteFloat(value)) {
        RefuseNonFiniteFileValue(word, "line " + std::to_string(s.LineAt(s.pos)));
        return kOffNonFinite;
      }
      x[k] = static_cast<float>(value);
    }
    if (store) positions[i] = Float3{x[0], x[1], x[2]};
    if (store && colours) colours[i] = ColorRGBA{x[3] / 255.0f, x[4] / 255.0f, x[5] / 255.0f, 1.0f};
    s.SkipLine();
    if (store) UpdateProgressBar(i, static_cast<float>(vertexCount - 4));
  }
  long long slot = triangleCapacity;
  std::vector<int> corners;
  for (int face = 0; face < faceCount; ++face) {
    // Each face: its corner count, the corners, then whatever the line holds (a face colour).
    const std::string_view word = s.WordHere();
    const std::string where = "line " + std::to_string(s.LineAt(s.pos));
    if (word.empty())
      return Refuse(kOffBadTriangle, "it ends after " + std::to_string(face) + " of its " +
                                         Counted(faceCount, "face", "faces"));
    long long n = 0;
    if (!s.Int(&n) || n < 0 || s.pos != static_cast<size_t>(word.data() + word.size() - s.text.data()))
      return Refuse(kOffPolygon, where + " holds " + QuotedWord(word) + ", which is not the corner count of a face");
    // Every corner takes at least two bytes of the file.
    if (n > static_cast<long long>(s.text.size()))
      return Refuse(kOffPolygon, where + " holds a face of " + std::to_string(n) + " corners, more than the file holds");
    corners.resize(static_cast<size_t>(n));
    for (long long k = 0; k < n; ++k) {
      const std::string_view cornerWord = s.WordHere();
      long long index;
      if (cornerWord.empty())
        return Refuse(kOffBadTriangle, "it ends within face " + std::to_string(face) + " of its " +
                                           Counted(faceCount, "face", "faces"));
      if (!s.Int(&index) || s.pos != static_cast<size_t>(cornerWord.data() + cornerWord.size() - s.text.data()))
        return Refuse(kOffBadTriangle, "line " + std::to_string(s.LineAt(s.pos)) + " holds " + QuotedWord(cornerWord) +
                                           ", which is not a vertex index");
      if (n >= 3 && (index < 0 || index >= vertexCount))
        return Refuse(kOffIndexOutOfRange, "face " + std::to_string(face) + " names vertex " + std::to_string(index) +
                                               ", but the file's vertices are numbered 0 to " +
                                               std::to_string(vertexCount - 1));
      corners[static_cast<size_t>(k)] = static_cast<int>(index);
    }
    s.SkipLine();
    if (n < 3) {
      if (shortFaces) shortFaces->Add(face);
      continue;
    }
    // The fan in file order within the polygon's slots.
    if (store && slot < n - 2) {
      Report(kOffPolygon);
      return kOffPolygon;
    }
    slot -= n - 2;
    if (store)
      for (long long k = 1; k + 1 < n; ++k)
        triangles[slot + k - 1] = Int3{corners[0], corners[static_cast<size_t>(k)], corners[static_cast<size_t>(k + 1)]};
  }
  if (slots) *slots = triangleCapacity - slot;
  return kOffRead;
}

}  // namespace

void ReadOFFCounts(const char* path, int* vertexCount, int* faceCount) {
  *vertexCount = *faceCount = 0;
  Scanner s;
  long long v = 0, f = 0;
  if (!s.Load(path)) return;
  if (!FindCounts(&s, &v, &f)) {
    Report(kOffNoCounts);
    return;
  }
  *vertexCount = v < 0 ? 0 : v > 2147483647LL ? 2147483647 : static_cast<int>(v);
  *faceCount = f < 0 ? 0 : f > 2147483647LL ? 2147483647 : static_cast<int>(f);
}

bool IsCOFFFile(const char* path) {
  Scanner s;
  if (!s.Load(path)) return false;
  s.SkipSpace();
  size_t end = s.pos;
  while (end < s.text.size() && !std::isspace(static_cast<unsigned char>(s.text[end]))) ++end;
  std::string word = s.text.substr(s.pos, end - s.pos);
  if (word.empty()) {
    std::fprintf(stderr, "\n\nFile descriptor %d: %s\n\n", 0, "OFF header format error");
    return false;
  }
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (word == "COFF") return true;
  std::fprintf(stderr, "\n\nFile descriptor %d: %s\n\n", 0, "OFF file doesn't have color information.");
  return false;
}

std::string OFFCountsProblem(const char* path, int* vertexCount, int* faceCount) {
  *vertexCount = *faceCount = 0;
  Scanner s;
  long long v = 0, f = 0;
  if (!s.Load(path)) return "it cannot be read";
  if (!FindCounts(&s, &v, &f)) {
    Report(kOffNoCounts);
    return "its vertex and face counts are missing (they follow the keyword \"OFF\")";
  }
  if (v <= 0) return "it holds no vertex (its vertex count is " + std::to_string(v) + ")";
  if (f < 0) return "its face count is " + std::to_string(f);
  // Every vertex and face takes bytes of the file: larger counts are refused before anything is sized by them.
  const long long size = static_cast<long long>(s.text.size());
  if (v > size || f > size)
    return "its counts of " + Counted(v, "vertex", "vertices") + " and " + Counted(f, "face", "faces") +
           " are more than its " + std::to_string(size) + " bytes can hold";
  *vertexCount = static_cast<int>(v);
  *faceCount = static_cast<int>(f);
  return "";
}

long long CountOFFTriangles(const char* path, int vertexCount, int faceCount, ShortFaces* shortFaces) {
  long long slots = 0;
  if (ReadMesh(path, vertexCount, faceCount, nullptr, nullptr, nullptr, 0, &slots, shortFaces, faceCount > 0) !=
      kOffRead)
    return -1;
  return slots;
}

int ReadCOFFMesh(const char* path, int vertexCount, int faceCount, Float3* positions, Int3* triangles,
                 ColorRGBA* colours, int triangleCount) {
  return ReadMesh(path, vertexCount, faceCount, positions, triangles, colours,
                  triangleCount > 0 ? triangleCount : faceCount, nullptr, nullptr, faceCount > 0);
}

int ReadOFFMesh(const char* path, int vertexCount, int faceCount, Float3* positions, Int3* triangles,
                int triangleCount) {
  return ReadMesh(path, vertexCount, faceCount, positions, triangles, nullptr,
                  triangleCount > 0 ? triangleCount : faceCount, nullptr, nullptr, faceCount > 0);
}

namespace {

// The colour of a cloud's points without colours of their own, as the other point readers give them.
constexpr ColorRGBA kOffCloudGrey{0.9f, 0.9f, 0.9f, 1.0f};

}  // namespace

bool ReadOFFFile(const char* path, LoadedModel* model) {
  int vertexCount = 0, faceCount = 0;
  const std::string problem = OFFCountsProblem(path, &vertexCount, &faceCount);
  if (!problem.empty()) {
    RefuseFile(problem);
    return false;
  }
  // Polygons make more triangles than faces: the arrays are sized by a counting walk.
  ShortFaces shortFaces;
  const long long triangleCount = faceCount > 0 ? CountOFFTriangles(path, vertexCount, faceCount, &shortFaces) : 0;
  if (triangleCount < 0 || triangleCount > 2147483647LL) return false;
  if (faceCount > 0 && triangleCount == 0) return shortFaces.Tell(0);
  const bool coloured = IsCOFFFile(path);
  // Vertices without faces are a point cloud: grey unless the file colours them.
  const bool cloud = faceCount == 0;
  AllocateLoadedModel(model, vertexCount, triangleCount, coloured || cloud);
  if (cloud && !coloured) std::fill(model->colors.get(), model->colors.get() + vertexCount, kOffCloudGrey);
  const int triangles = static_cast<int>(triangleCount);
  const int result = coloured ? ReadCOFFMesh(path, vertexCount, faceCount, model->vertices.get(),
                                             model->triangles.get(), model->colors.get(), triangles)
                              : ReadOFFMesh(path, vertexCount, faceCount, model->vertices.get(),
                                            model->triangles.get(), triangles);
  if (result != kOffRead) return false;
  model->vertexCount = cloud ? static_cast<int>(KeepFinitePoints(model->vertices.get(), model->colors.get(), vertexCount))
                             : vertexCount;
  model->triangleCount = triangles;
  return model->vertexCount > 0 && shortFaces.Tell(triangles);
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
