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
  void SkipSpace() {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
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

// The counts, after the keyword (on its line or the next), else from the line after the
// first; the scanner then stands at the start of the vertex lines. The keyword comes
// first: with counts on its own line, the next line is the first vertex.
bool FindCounts(Scanner* s, long long* vertices, long long* faces) {
  s->pos = 0;
  if ((s->Literal("OFF") || s->Literal("COFF")) && s->Int(vertices) && s->Int(faces)) {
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

// Starts a token: the first character or one after white space.
bool AtTokenStart(const Scanner& s, size_t at) {
  return at == 0 || std::isspace(static_cast<unsigned char>(s.text[at - 1]));
}

// Reads the vertices and walks the faces. Triangle slots are taken from the last one
// backwards: a two-vertex face takes one (left (0, 0, 0)), a triangle one, a polygon of
// n corners n - 2 (fanned around its first corner). With positions null nothing is
// stored: *slots tells how many the file needs.
int ReadMesh(const char* path, int vertexCount, int faceCount, Float3* positions, Int3* triangles, ColorRGBA* colours,
             long long triangleCapacity, long long* slots) {
  Scanner s;
  long long v = 0, f = 0;
  if (!s.Load(path) || !FindCounts(&s, &v, &f)) {
    Report(kOffNoCounts);
    return kOffNoCounts;
  }
  const bool store = positions != nullptr;
  for (int i = 0; i < vertexCount; ++i) {
    float x[6];
    const int wanted = colours ? 6 : 3;
    for (int k = 0; k < wanted; ++k) {
      double value;
      std::string_view word;
      if (!s.Number(&value, &word)) {
        Report(kOffBadVertex);
        return kOffBadVertex;
      }
      if (!IsFiniteFloat(value)) {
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
  // A slot to fill; false when the arrays (sized by the counting walk) are full.
  auto take = [&]() {
    if (store && slot <= 0) {
      Report(kOffPolygon);
      return false;
    }
    --slot;
    return true;
  };
  auto inRange = [&](long long index) { return index >= 0 && index < vertexCount; };
  int remaining = faceCount;
  std::vector<int> corners;
  while (remaining > 0 && !s.AtEnd()) {
    const size_t at = s.pos;
    const char c = s.text[s.pos++];
    long long n = c - '0';
    if (c >= '0' && c <= '9' && AtTokenStart(s, at)) {
      // A whole corner count: "4", "12".
      s.pos = at;
      if (!s.Int(&n)) n = -1;
    }
    if (c == '#') {
      s.SkipLine();
    } else if (c == '-' && AtTokenStart(s, at)) {
      // A face begins with its corner count: none is negative.
      Report(kOffPolygon);
      return kOffPolygon;
    } else if (n == 2 && c == '2') {
      long long a, b;
      if (!s.Int(&a) || !s.Int(&b)) {
        Report(kOffBadEdge);
        return kOffBadEdge;
      }
      s.SkipLine();  // a face colour, as after any face
      if (!take()) return kOffPolygon;
      --remaining;  // the slot stays (0, 0, 0)
    } else if (n == 3 && c == '3') {
      long long t[3];
      for (long long& index : t)
        if (!s.Int(&index)) {
          Report(kOffBadTriangle);
          return kOffBadTriangle;
        }
      s.SkipLine();
      for (long long index : t)
        if (!inRange(index)) {
          Report(kOffIndexOutOfRange);
          return kOffIndexOutOfRange;
        }
      if (!take()) return kOffPolygon;
      if (store) triangles[slot] = Int3{static_cast<int>(t[0]), static_cast<int>(t[1]), static_cast<int>(t[2])};
      --remaining;
    } else if (n >= 4 && AtTokenStart(s, at)) {
      // A polygon: its corners, then whatever the line holds (a face colour) is skipped.
      // Every corner takes at least two bytes of the file.
      if (n > static_cast<long long>(s.text.size())) {
        Report(kOffPolygon);
        return kOffPolygon;
      }
      corners.resize(static_cast<size_t>(n));
      for (long long k = 0; k < n; ++k) {
        long long index;
        if (!s.Int(&index)) {
          Report(kOffPolygon);
          return kOffPolygon;
        }
        if (!inRange(index)) {
          Report(kOffIndexOutOfRange);
          return kOffIndexOutOfRange;
        }
        corners[static_cast<size_t>(k)] = static_cast<int>(index);
      }
      s.SkipLine();
      // The fan in file order within the polygon's slots.
      if (store && slot < n - 2) {
        Report(kOffPolygon);
        return kOffPolygon;
      }
      slot -= n - 2;
      if (store)
        for (long long k = 1; k + 1 < n; ++k)
          triangles[slot + k - 1] = Int3{corners[0], corners[static_cast<size_t>(k)], corners[static_cast<size_t>(k + 1)]};
      --remaining;
    } else if (c >= '4' && c <= '8') {
      Report(kOffPolygon);
      return kOffPolygon;
    } else if (c >= '0' && c <= '9' && AtTokenStart(s, at) && n >= 0) {
      // "0" or "1" as a whole token: ignored as before, character by character.
      s.pos = at + 1;
    }
  }
  // A file that ends before its faces are read is truncated.
  if (remaining > 0) {
    Report(kOffBadTriangle);
    return kOffBadTriangle;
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

long long CountOFFTriangles(const char* path, int vertexCount, int faceCount) {
  long long slots = 0;
  if (ReadMesh(path, vertexCount, faceCount, nullptr, nullptr, nullptr, 0, &slots) != kOffRead) return -1;
  return slots;
}

int ReadCOFFMesh(const char* path, int vertexCount, int faceCount, Float3* positions, Int3* triangles,
                 ColorRGBA* colours, int triangleCount) {
  return ReadMesh(path, vertexCount, faceCount, positions, triangles, colours,
                  triangleCount > 0 ? triangleCount : faceCount, nullptr);
}

int ReadOFFMesh(const char* path, int vertexCount, int faceCount, Float3* positions, Int3* triangles,
                int triangleCount) {
  return ReadMesh(path, vertexCount, faceCount, positions, triangles, nullptr,
                  triangleCount > 0 ? triangleCount : faceCount, nullptr);
}

bool ImportOFFFile(const char* path) {
  BeginProgressBar();
  const int messagesBefore = gMessageBoxesShown;
  auto fail = [messagesBefore]() {
    // A value the reader refused has been named already.
    if (gMessageBoxesShown == messagesBefore) ShowMessageBox(kOffMismatchText, "Error", MessageIcon::Error);
    EndProgressBar();
    return false;
  };
  int vertexCount = 0, faceCount = 0;
  ReadOFFCounts(path, &vertexCount, &faceCount);
  // Every vertex and face takes bytes of the file: larger counts are refused.
  const long long size = FileSizeOf(path);
  if (vertexCount <= 0 || faceCount <= 0 || (size >= 0 && (vertexCount > size || faceCount > size))) return fail();
  // Polygons make more triangles than faces: the arrays are sized by a counting walk.
  const long long triangleCount = CountOFFTriangles(path, vertexCount, faceCount);
  if (triangleCount <= 0 || triangleCount > 2147483647LL) return fail();
  const bool coloured = IsCOFFFile(path);
  LoadedModel model;
  AllocateLoadedModel(&model, vertexCount, triangleCount, coloured);
  const int triangles = static_cast<int>(triangleCount);
  const int result = coloured ? ReadCOFFMesh(path, vertexCount, faceCount, model.vertices.get(),
                                             model.triangles.get(), model.colors.get(), triangles)
                              : ReadOFFMesh(path, vertexCount, faceCount, model.vertices.get(), model.triangles.get(),
                                            triangles);
  if (result != kOffRead) return fail();
  EndProgressBar();
  model.vertexCount = vertexCount;
  model.triangleCount = triangles;
  InstallLoadedModel(&model);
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
