#include "formats/StlFiles.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/seam/UserInterface.h"
#include "formats/LoadedModel.h"
#include "formats/ModelFiles.h"
#include "editing/DuplicateRemoval.h"
#include "processing/MergeDuplicatePoints.h"
#include "formats/TextIo.h"
#include "formats/Writers.h"

const char* const kStlHeaderMismatchText = "File header doesn't match or incompatible file.";

namespace {

constexpr long long kBinaryHeader = 84;
constexpr long long kFacetBytes = 50;

struct BinaryFile {
  std::FILE* file;
  explicit BinaryFile(const char* path) : file(path ? std::fopen(path, "rb") : nullptr) {}
  ~BinaryFile() {
    if (file) std::fclose(file);
  }
};

uint32_t LittleEndian32(const unsigned char* b) {
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}

float LittleFloat(const unsigned char* b) {
  uint32_t bits = LittleEndian32(b);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The facet count at offset 80 and the file's size; false when shorter than a header.
bool BinaryHeader(std::FILE* file, uint32_t* count, long long* size, unsigned char* after, size_t* afterLength) {
  *size = FileSizeOf(file);
  unsigned char head[84 + 128];
  size_t got = std::fread(head, 1, sizeof head, file);
  if (got < kBinaryHeader) return false;
  *count = LittleEndian32(head + 80);
  if (after) {
    *afterLength = got - kBinaryHeader;
    std::memcpy(after, head + kBinaryHeader, *afterLength);
  }
  return true;
}

// A whitespace token stream over an ASCII STL file after its first line.
class Tokens {
 public:
  explicit Tokens(std::FILE* file) {
    char chunk[1 << 16];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text_.append(chunk, got);
    const size_t lf = text_.find('\n');
    pos_ = lf == std::string::npos ? text_.size() : lf + 1;
  }
  bool AtEnd() {
    SkipSpace();
    return pos_ >= text_.size();
  }
  // The next word; reached the end of the file while reading it when it ends the text.
  bool Word(bool* endMet) {
    SkipSpace();
    if (pos_ >= text_.size()) {
      *endMet = true;
      return false;
    }
    while (pos_ < text_.size() && !IsSpace(text_[pos_])) ++pos_;
    *endMet = pos_ >= text_.size();
    return true;
  }
  // A number as "%f" reads it; the position stays when none stands there.
  bool Number(float* value) {
    SkipSpace();
    double v;
    const char* begin = text_.data() + pos_;
    const char* end = text_.data() + text_.size();
    const char* q = begin;
    while (q < end && !IsSpace(*q)) ++q;
    const char* stop;
    if (!ParseDoubleToken(begin, q, &v, &stop)) return false;
    *value = static_cast<float>(v);
    pos_ += static_cast<size_t>(stop - begin);
    return true;
  }

 private:
  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
  void SkipSpace() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
  }
  std::string text_;
  size_t pos_ = 0;
};

// Walks the facets of an ASCII file; facet(normal, nine corners) for each one taken.
// False when a vertex line is malformed.
template <class Facet>
bool WalkASCII(std::FILE* file, Facet facet) {
  Tokens t(file);
  bool endMet = false;
  while (!t.AtEnd()) {
    float n[3], c[9];
    // "facet normal nx ny nz": on anything else the scan starts again a word later.
    if (!t.Word(&endMet) || !t.Word(&endMet)) break;
    if (!t.Number(&n[0]) || !t.Number(&n[1]) || !t.Number(&n[2])) continue;
    t.Word(&endMet);  // "outer"
    t.Word(&endMet);  // "loop"
    for (int k = 0; k < 3; ++k) {
      if (!t.Word(&endMet)) return false;
      if (!t.Number(&c[3 * k]) || !t.Number(&c[3 * k + 1]) || !t.Number(&c[3 * k + 2])) return false;
    }
    bool gotEndloop = t.Word(&endMet);
    bool gotEndfacet = gotEndloop && t.Word(&endMet);
    // A facet whose "endfacet" ends the file is not taken.
    if (!gotEndfacet || endMet) break;
    if (!facet(n, c)) return false;
  }
  return true;
}

}  // namespace

int IsBinarySTL(const char* path) {
  BinaryFile f(path);
  if (!f.file) {
    ShowMessageBox("Error encountered while importing *.stl file.", "Error", MessageIcon::Error);
    return 0;
  }
  uint32_t count = 0;
  long long size = 0;
  unsigned char after[128];
  size_t afterLength = 0;
  if (!BinaryHeader(f.file, &count, &size, after, &afterLength)) return 0;
  if (size == kBinaryHeader + kFacetBytes * static_cast<long long>(count)) return 1;
  for (size_t i = 0; i < afterLength; ++i)
    if (after[i] > 0x7F) return 1;
  return 0;
}

StlCounts CountBinarySTL(const char* path) {
  BeginProgressBar();
  BinaryFile f(path);
  if (!f.file) {
    ShowMessageBox("Error encountered while importing binary *.stl file.", "Error", MessageIcon::Error);
    return {};
  }
  uint32_t count = 0;
  long long size = 0;
  if (!BinaryHeader(f.file, &count, &size, nullptr, nullptr)) return {};
  // The count must fit the file before anything is sized by it.
  if (count == 0 || count > 715827882u || (size >= 0 && kBinaryHeader + kFacetBytes * count > size)) return {};
  return {static_cast<int>(3 * count), static_cast<int>(count)};
}

bool ReadBinarySTL(const char* path, float scale, int capacity, Float3* normals, TriangleSoup soup) {
  BinaryFile f(path);
  if (!f.file) {
    ShowMessageBox("Error encountered while importing binary *.stl file.", "Error", MessageIcon::Error);
    return false;
  }
  uint32_t count = 0;
  long long size = 0;
  if (!BinaryHeader(f.file, &count, &size, nullptr, nullptr) || count > static_cast<uint32_t>(capacity)) return false;
  std::fseek(f.file, kBinaryHeader, SEEK_SET);
  std::vector<unsigned char> chunk(kFacetBytes * 8192);
  const float inverse = 1.0f / scale;
  for (uint32_t i = 0; i < count;) {
    const uint32_t n = std::min<uint32_t>(8192, count - i);
    if (std::fread(chunk.data(), kFacetBytes, n, f.file) != n) return false;
    for (uint32_t k = 0; k < n; ++k, ++i) {
      const unsigned char* b = chunk.data() + k * kFacetBytes;
      if (normals) normals[i] = Float3{LittleFloat(b), LittleFloat(b + 4), LittleFloat(b + 8)};
      float* corners = soup[i].corner;
      for (int c = 0; c < 9; ++c) corners[c] = LittleFloat(b + 12 + 4 * c) * inverse;
    }
    UpdateProgressBar(static_cast<int>(3 * i), 3.0f * count);
  }
  return true;
}

bool CountASCIISTL(const char* path, StlCounts* counts) {
  BeginProgressBar();
  BinaryFile f(path);
  if (!f.file) {
    ShowMessageBox("Error encountered while importing ascii *.stl file.", "Error", MessageIcon::Error);
    *counts = {};
    return true;
  }
  long long facets = 0;
  if (!WalkASCII(f.file, [&](const float*, const float*) { return ++facets < 715827882LL; })) return false;
  counts->facets = static_cast<int>(facets);
  counts->corners = static_cast<int>(3 * facets);
  return true;
}

int ReadASCIISTL(const char* path, float scale, int capacity, Float3* normals, TriangleSoup soup) {
  BinaryFile f(path);
  if (!f.file) {
    ShowMessageBox("Error encountered while importing ascii *.stl file.", "Error", MessageIcon::Error);
    return 0;
  }
  int facets = 0;
  const bool ok = WalkASCII(f.file, [&](const float* n, const float* c) {
    if (facets >= capacity) return false;
    if (normals) normals[facets] = Float3{n[0], n[1], n[2]};
    for (int k = 0; k < 9; ++k) soup[facets].corner[k] = c[k] / scale;
    ++facets;
    UpdateProgressBar(3 * facets, 3.0f * capacity);
    return true;
  });
  EndProgressBar();
  return ok ? 3 * facets : 0;
}

void TriangleSoupToMesh(const SoupTriangle* soup, int triangleCount, Float3* vertices, Int3* triangles) {
  for (int i = 0; i < triangleCount; ++i) {
    const float* c = soup[i].corner;
    for (int k = 0; k < 3; ++k) vertices[3 * i + k] = Float3{c[3 * k], c[3 * k + 1], c[3 * k + 2]};
    triangles[i] = Int3{3 * i, 3 * i + 1, 3 * i + 2};
  }
}

void ReindexSoupToVertices(int uniqueCount, const SoupTriangle* soup) {
  gProgressLastPercent = 0;
  for (int i = 0; i < uniqueCount; ++i) {
    const Float3& v = gVertices[i];
    for (int j = 0; j < gTriangleCount; ++j) {
      int* index = &gTriangles[j].v0;
      for (int k = 0; k < 3; ++k) {
        const float* c = soup[j].corner + 3 * k;
        if (std::fabs(c[0] - v.x) < 0.00001f && std::fabs(c[1] - v.y) < 0.00001f && std::fabs(c[2] - v.z) < 0.00001f)
          index[k] = i;
      }
    }
    UpdateProgressBar(i, static_cast<float>(uniqueCount));
  }
}

void ExitIfSoupAllocFailed(const void* address) {
  if (address) return;
  ShowMessageBox("Your computer RAM memory is not enough to process this operation.", "Error", MessageIcon::Error);
  PauseMilliseconds(1000);
  ShutdownApplication(1);
}

bool ImportSTLFile(const char* path) {
  auto fail = [](bool message) {
    if (message) ShowMessageBox(kStlHeaderMismatchText, "Error", MessageIcon::Error);
    EndProgressBar();
    return false;
  };
  // Shorter than a binary header is no STL file of either kind.
  const long long size = FileSizeOf(path);
  if (size >= 0 && size < kBinaryHeader) {
    BinaryFile probe(path);
    if (!probe.file) ShowMessageBox("Error encountered while importing *.stl file.", "Error", MessageIcon::Error);
    return fail(true);
  }
  bool binary = IsBinarySTL(path) == 1;
  StlCounts counts;
  if (binary) {
    counts = CountBinarySTL(path);
    // A high byte after the header, but a count that does not fit: an ASCII file with
    // an accented name, read as ASCII when it says so.
    if (counts.facets == 0) {
      BinaryFile f(path);
      char start[5] = {};
      if (f.file && std::fread(start, 1, 5, f.file) == 5 && std::strncmp(start, "solid", 5) == 0) binary = false;
    }
  }
  if (!binary && !CountASCIISTL(path, &counts)) return fail(true);
  if (counts.facets <= 0) return fail(true);

  const int facets = counts.facets;
  LoadedModel model;
  AllocateLoadedModel(&model, 3LL * facets, facets, false);
  // The vertex array has the soup's layout: three corners per triangle, read in place.
  TriangleSoup soup = reinterpret_cast<TriangleSoup>(model.vertices.get());
  static_assert(sizeof(SoupTriangle) == 3 * sizeof(Float3), "a soup triangle is three vertices");
  const bool read = binary ? ReadBinarySTL(path, 1.0f, facets, nullptr, soup)
                           : ReadASCIISTL(path, 1.0f, facets, nullptr, soup) == 3 * facets;
  if (!read) return fail(true);
  for (int i = 0; i < facets; ++i) model.triangles[i] = Int3{3 * i, 3 * i + 1, 3 * i + 2};
  model.vertexCount = 3 * facets;
  model.triangleCount = facets;
  if (facets > kStlUnifyAbove && AskYesNo("Do you want to unify duplicated vertices?", "Warning")) {
    int vertexCount = model.vertexCount, triangleCount = model.triangleCount;
    if (!MergeDuplicatePoints(model.vertices.get(), nullptr, model.triangles.get(), vertexCount, triangleCount,
                              model.vertices.get(), nullptr, model.triangles.get(), &vertexCount, &triangleCount) ||
        vertexCount < 2 || triangleCount < 1)
      return fail(false);
    const int removed = model.vertexCount - vertexCount;
    model.vertexCount = vertexCount;
    model.triangleCount = triangleCount;
    InstallLoadedModel(&model);
    gRemovedVertexCount = removed;
    return true;
  }
  InstallLoadedModel(&model);
  return true;
}

bool WriteSTL(const char* path, int triangleCount, const Float3* vertices, const Float3* faceNormals,
              const Int3* triangles) {
  if (!vertices || !faceNormals || !triangles || triangleCount <= 0) return false;
  if (AskYesNo("Binary = Yes       -      ASCII = No", "Warning")) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    char header[80] = "DefaultSTL";
    std::fwrite(header, 1, 80, file);
    const uint32_t count = static_cast<uint32_t>(triangleCount);
    unsigned char bytes[4] = {static_cast<unsigned char>(count), static_cast<unsigned char>(count >> 8),
                              static_cast<unsigned char>(count >> 16), static_cast<unsigned char>(count >> 24)};
    std::fwrite(bytes, 1, 4, file);
    std::vector<unsigned char> facet(50, 0);
    for (int i = 0; i < triangleCount; ++i) {
      float values[12];
      std::memcpy(values, &faceNormals[i], 12);
      std::memcpy(values + 3, &vertices[triangles[i].v0], 12);
      std::memcpy(values + 6, &vertices[triangles[i].v1], 12);
      std::memcpy(values + 9, &vertices[triangles[i].v2], 12);
      std::memcpy(facet.data(), values, 48);  // little-endian host
      std::fwrite(facet.data(), 1, 50, file);
    }
    return FinishWriting(file);
  }
  std::FILE* file = std::fopen(path, "w");
  if (!file) return false;
  CNumericLocale cLocale;
  std::fprintf(file, "solid\n");
  for (int i = 0; i < triangleCount; ++i) {
    const Float3& n = faceNormals[i];
    std::fprintf(file, "  facet normal %13e %13e %13e\n    outer loop\n", n.x, n.y, n.z);
    for (int v : {triangles[i].v0, triangles[i].v1, triangles[i].v2})
      std::fprintf(file, "      vertex  %13e %13e %13e\n", vertices[v].x, vertices[v].y, vertices[v].z);
    std::fprintf(file, "    endloop\n  endfacet\n");
  }
  std::fprintf(file, "endsolid\n");
  return FinishWriting(file);
}

bool ExportStl(const char* path) { return WriteSTL(path, gTriangleCount, gVertices, gFaceNormals, gTriangles); }
