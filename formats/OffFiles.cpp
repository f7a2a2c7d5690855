#include "formats/OffFiles.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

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
  bool Float(float* value) {
    SkipSpace();
    const char* begin = text.c_str() + pos;
    const char* limit = begin;
    while (*limit && !std::isspace(static_cast<unsigned char>(*limit))) ++limit;
    double v;
    const char* stop;
    if (!ParseDoubleToken(begin, limit, &v, &stop)) return false;
    *value = static_cast<float>(v);
    pos += static_cast<size_t>(stop - begin);
    return true;
  }
  bool Literal(const char* word) {
    SkipSpace();
    const size_t n = std::strlen(word);
    if (text.compare(pos, n, word) != 0) return false;
    pos += n;
    return true;
  }
};

// The counts, from the line after the first or after the keyword on the first line;
// the scanner then stands at the start of the vertex lines.
bool FindCounts(Scanner* s, long long* vertices, long long* faces) {
  s->pos = 0;
  s->SkipLine();
  if (s->Int(vertices) && s->Int(faces)) {
    s->SkipLine();
    return true;
  }
  s->pos = 0;
  if (s->Literal("OFF") && s->Int(vertices) && s->Int(faces)) {
    s->SkipLine();
    return true;
  }
  // "COFF %d %d" from where the first attempt stopped.
  if (s->Literal("COFF") && s->Int(vertices) && s->Int(faces)) {
    s->SkipLine();
    return true;
  }
  return false;
}

int ReadMesh(const char* path, int vertexCount, int faceCount, Float3* positions, Int3* triangles, ColorRGBA* colours) {
  Scanner s;
  long long v = 0, f = 0;
  if (!s.Load(path) || !FindCounts(&s, &v, &f)) {
    Report(kOffNoCounts);
    return kOffNoCounts;
  }
  for (int i = 0; i < vertexCount; ++i) {
    float x[6];
    const int wanted = colours ? 6 : 3;
    for (int k = 0; k < wanted; ++k)
      if (!s.Float(&x[k])) {
        Report(kOffBadVertex);
        return kOffBadVertex;
      }
    positions[i] = Float3{x[0], x[1], x[2]};
    if (colours) colours[i] = ColorRGBA{x[3] / 255.0f, x[4] / 255.0f, x[5] / 255.0f, 1.0f};
    s.SkipLine();
    UpdateProgressBar(i, static_cast<float>(vertexCount - 4));
  }
  int remaining = faceCount;
  while (remaining > 0 && !s.AtEnd()) {
    const char c = s.text[s.pos++];
    if (c == '#') {
      s.SkipLine();
    } else if (c == '2') {
      long long a, b;
      if (!s.Int(&a) || !s.Int(&b)) {
        Report(kOffBadEdge);
        return kOffBadEdge;
      }
      s.SkipSpace();
      --remaining;  // the slot stays (0, 0, 0)
    } else if (c == '3') {
      long long t[3];
      for (long long& index : t)
        if (!s.Int(&index)) {
          Report(kOffBadTriangle);
          return kOffBadTriangle;
        }
      s.SkipSpace();
      for (long long index : t)
        if (index < 0 || index >= vertexCount) {
          Report(kOffIndexOutOfRange);
          return kOffIndexOutOfRange;
        }
      triangles[remaining - 1] = Int3{static_cast<int>(t[0]), static_cast<int>(t[1]), static_cast<int>(t[2])};
      --remaining;
    } else if (c >= '4' && c <= '8') {
      Report(kOffPolygon);
      return kOffPolygon;
    }
  }
  // A file that ends before its faces are read is truncated.
  if (remaining > 0) {
    Report(kOffBadTriangle);
    return kOffBadTriangle;
  }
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

int ReadCOFFMesh(const char* path, int vertexCount, int faceCount, Float3* positions, Int3* triangles,
                 ColorRGBA* colours) {
  return ReadMesh(path, vertexCount, faceCount, positions, triangles, colours);
}

int ReadOFFMesh(const char* path, int vertexCount, int faceCount, Float3* positions, Int3* triangles) {
  return ReadMesh(path, vertexCount, faceCount, positions, triangles, nullptr);
}

bool ImportOFFFile(const char* path) {
  BeginProgressBar();
  int vertexCount = 0, faceCount = 0;
  ReadOFFCounts(path, &vertexCount, &faceCount);
  // Every vertex and face takes bytes of the file: larger counts are refused.
  const long long size = FileSizeOf(path);
  if (vertexCount <= 0 || faceCount <= 0 || (size >= 0 && (vertexCount > size || faceCount > size))) {
    ShowMessageBox(kOffMismatchText, "Error", MessageIcon::Error);
    EndProgressBar();
    return false;
  }
  const bool coloured = IsCOFFFile(path);
  LoadedModel model;
  AllocateLoadedModel(&model, vertexCount, faceCount, coloured);
  const int result = coloured ? ReadCOFFMesh(path, vertexCount, faceCount, model.vertices.get(),
                                             model.triangles.get(), model.colors.get())
                              : ReadOFFMesh(path, vertexCount, faceCount, model.vertices.get(), model.triangles.get());
  if (result != kOffRead) {
    ShowMessageBox(kOffMismatchText, "Error", MessageIcon::Error);
    EndProgressBar();
    return false;
  }
  EndProgressBar();
  model.vertexCount = vertexCount;
  model.triangleCount = faceCount;
  InstallLoadedModel(&model);
  return true;
}

bool WriteOFF(const char* path) {
  if (!gVertices || !gTriangles || gTriangleCount <= 0) return false;
  if (RefuseNonFiniteValues(NonFiniteValues(gVertices, gVertexCount))) return false;
  std::FILE* file = std::fopen(path, "w");
  if (!file) return false;
  const bool withColours = gVertexColors && AskYesNo("Do you want to export colors?", "Warning");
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
