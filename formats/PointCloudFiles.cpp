#include "formats/PointCloudFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/model/Geometry.h"
#include "app/seam/UserInterface.h"
#include "formats/FiniteValues.h"
#include "formats/LoadedModel.h"
#include "formats/ModelFiles.h"
#include "formats/TextIo.h"
#include "app/seam/ViewHooks.h"

const char* const kPointHeaderMismatchText = "File header doesn't match or invalid file. ";

namespace {

constexpr ColorRGBA kPointGrey{0.9f, 0.9f, 0.9f, 1.0f};

// A word that is a number through and through; the last word of a line may carry
// trailing characters (a "%f" scan stops there and still succeeds).
bool WordNumber(std::string_view word, bool whole, double* value) {
  const char* stop = nullptr;
  if (!ParseDoubleToken(word.data(), word.data() + word.size(), value, &stop)) return false;
  return !whole || stop == word.data() + word.size();
}

// The line test shared by counting and reading: a point with its colour, or not a point.
bool ParsePointLine(std::string_view line, bool isXYZ, std::vector<std::string_view>* words, Float3* p,
                    ColorRGBA* colour, bool* hasColour) {
  SplitWords(line, words);
  const size_t n = words->size();
  double v[7];
  *hasColour = false;
  if (isXYZ) {
    if (n != 3 && n != 7) return false;
    for (size_t i = 0; i < n; ++i)
      if (!WordNumber((*words)[i], i + 1 < n, &v[i])) return false;
    *p = Float3{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
    if (n == 7) {
      *colour = ColorRGBA{static_cast<float>(v[3]), static_cast<float>(v[4]), static_cast<float>(v[5]),
                          static_cast<float>(v[6])};
      *hasColour = true;
    } else {
      *colour = kPointGrey;
      *hasColour = true;
    }
    return true;
  }
  // ASC: "x, y, z" with a blank after each comma.
  if (n != 3) return false;
  for (size_t i = 0; i < 3; ++i) {
    std::string_view w = (*words)[i];
    if (i < 2) {
      if (w.empty() || w.back() != ',') return false;
      w.remove_suffix(1);
    }
    if (!WordNumber(w, i < 2, &v[i])) return false;
  }
  *p = Float3{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
  return true;
}

// Reads up to three numbers from the start of a line ("%f %f %f"); the count read.
int LeadingNumbers(std::string_view line, double* v, int wanted) {
  size_t pos = 0;
  int n = 0;
  while (n < wanted) {
    std::string_view w = NextWord(line, &pos);
    if (w.empty()) break;
    const char* stop = nullptr;
    if (!ParseDoubleToken(w.data(), w.data() + w.size(), &v[n], &stop)) break;
    ++n;
    if (stop != w.data() + w.size()) break;  // "%f" stops inside the word: the next one fails
  }
  return n;
}

bool StartsWith(std::string_view line, const char* prefix) {
  return line.substr(0, std::strlen(prefix)) == prefix;
}

}  // namespace

int CountXYZPoints(const char* path, int isXYZ, int isASC) {
  BeginProgressBar();
  TextFile f(path);
  if (!f.file) return -1;
  LineReader reader(f.file);
  std::vector<std::string_view> words;
  std::string_view line;
  long long count = 0;
  Float3 p;
  ColorRGBA c;
  bool hasColour;
  while (reader.Next(&line))
    if (ParsePointLine(line, isXYZ != 0 || isASC == 0, &words, &p, &c, &hasColour)) ++count;
  if (reader.Failed() || count > 2147483647LL) return -1;
  return static_cast<int>(count);
}

bool ReadXYZPoints(const char* path, int total, Float3* vertices, ColorRGBA* colours, int isXYZ, int isASC) {
  TextFile f(path);
  if (!f.file) {
    EndProgressBar();
    return false;
  }
  LineReader reader(f.file);
  std::vector<std::string_view> words;
  std::string_view line;
  int i = 0;
  Float3 p;
  ColorRGBA c;
  bool hasColour;
  while (i < total && reader.Next(&line)) {
    if (!ParsePointLine(line, isXYZ != 0 || isASC == 0, &words, &p, &c, &hasColour)) continue;
    vertices[i] = p;
    if (hasColour && colours) colours[i] = c;
    UpdateProgressBar(i, static_cast<float>(total));
    ++i;
  }
  EndProgressBar();
  return !reader.Failed();
}

int CountPCloudPoints(const char* path) {
  BeginProgressBar();
  TextFile f(path);
  if (!f.file) {
    std::fprintf(stderr, "File not found.\n");
    return 0;
  }
  LineReader reader(f.file);
  std::string_view line;
  for (int i = 0; i < 4; ++i)
    if (!reader.Next(&line)) return 0;
  // Line 4: two words and the vertex count.
  size_t pos = 0;
  NextWord(line, &pos);
  NextWord(line, &pos);
  std::string number(NextWord(line, &pos));
  const char* stop = nullptr;
  long long count = ParseLeadingInteger(number.c_str(), &stop);
  return count > 0 && count <= 2147483647LL ? static_cast<int>(count) : 0;
}

bool ReadPCloudPoints(const char* path, int count, Float3* vertices) {
  std::fprintf(stderr, "File Reading in process...\n");
  TextFile f(path);
  LineReader reader(f.file);
  std::string_view line;
  for (int i = 0; f.file && i < 10; ++i)
    if (!reader.Next(&line)) {
      std::fclose(f.file);
      f.file = nullptr;
    }
  if (!f.file) {
    std::fprintf(stderr, "File not found.\n");
    EndProgressBar();
    return false;
  }
  float triple[3];
  int n = 0, read = 0;
  bool ok = true;
  while (ok && reader.Next(&line)) {
    size_t pos = 0;
    for (std::string_view w = NextWord(line, &pos); !w.empty(); w = NextWord(line, &pos)) {
      double v;
      if (!WordNumber(w, true, &v)) {
        // A token that is not a number ends the reading.
        ok = false;
        break;
      }
      triple[n++] = static_cast<float>(v);
      if (n == 3) {
        if (read < count) vertices[read] = Float3{triple[0], triple[1], triple[2]};
        ++read;
        n = 0;
        UpdateProgressBar(read, static_cast<float>(count));
      }
    }
  }
  EndProgressBar();
  // Fewer points than the header announces: a truncated file.
  return ok && read >= count && n == 0 && !reader.Failed();
}

int CountPTSPoints(const char* path) {
  TextFile f(path);
  if (!f.file) return -1;
  LineReader reader(f.file);
  std::string_view line;
  while (reader.Next(&line)) {
    if (StartsWith(line, "Number of Vertices : ")) {
      std::string number(line.substr(21));
      long long count = ParseLeadingInteger(number.c_str());
      return count > 0 && count <= 2147483647LL ? static_cast<int>(count) : 0;
    }
  }
  return 0;
}

bool ReadPTSPoints(const char* path, Float3* vertices, int count, float matrix[16]) {
  for (int i = 0; i < 16; ++i) matrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  TextFile f(path);
  if (!f.file) return false;
  LineReader reader(f.file);
  std::string_view line;
  int matrixRows = 0, points = 0;
  // The placement rows stand before the vertex count; after it every line of three
  // numbers is a point, whatever follows them (an intensity, say).
  bool inPoints = false;
  while (reader.Next(&line)) {
    double v[4];
    if (!inPoints) {
      if (StartsWith(line, "Number of Vertices : ")) {
        inPoints = true;
        continue;
      }
      if (LeadingNumbers(line, v, 4) == 4) {
        if (matrixRows < 4)
          for (int k = 0; k < 4; ++k) matrix[matrixRows * 4 + k] = static_cast<float>(v[k]);
        ++matrixRows;
      }
      continue;
    }
    if (LeadingNumbers(line, v, 3) == 3) {
      if (points < count) {
        vertices[points] = Float3{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
        UpdateProgressBar(points, static_cast<float>(count));
      }
      ++points;
    }
  }
  // Fewer points than the vertex count announces: a truncated file.
  return points >= count && !reader.Failed();
}

void UndoPTSPlacement(Float3* points, int count, const float m[16]) {
  // Rows 1 to 3 hold the rotation's columns, row 4 the translation.
  const float* r1 = m;
  const float* r2 = m + 4;
  const float* r3 = m + 8;
  const float* t = m + 12;
  for (int i = 0; i < count; ++i) {
    const float d[3] = {points[i].x - t[0], points[i].y - t[1], points[i].z - t[2]};
    points[i] = Float3{r1[0] * d[0] + r1[1] * d[1] + r1[2] * d[2], r2[0] * d[0] + r2[1] * d[1] + r2[2] * d[2],
                       r3[0] * d[0] + r3[1] * d[1] + r3[2] * d[2]};
  }
}

bool ImportPointCloudFile(const char* path, bool isXYZ, bool isASC, bool isPCloud, bool isPTS) {
  int count = 0;
  if (isXYZ) count = CountXYZPoints(path, 1, 0);
  else if (isASC) count = CountXYZPoints(path, 0, 1);
  else if (isPCloud) count = CountPCloudPoints(path);
  else if (isPTS) count = CountPTSPoints(path);
  // A header count needs at least a byte per point in the file.
  const long long size = FileSizeOf(path);
  if (count > 0 && size >= 0 && count > size) count = 0;
  if (count <= 0) {
    ShowMessageBox(kPointHeaderMismatchText, "Error", MessageIcon::Error);
    EndProgressBar();
    return false;
  }
  LoadedModel model;
  model.vertices.reset(NewModelArray<Float3>(count));
  ExitIfAllocFailed0(model.vertices.get());
  model.colors.reset(NewModelArray<ColorRGBA>(count));
  ExitIfAllocFailed2(model.colors.get());
  if (!model.vertices || !model.colors) return false;
  for (int i = 0; i < count; ++i) model.colors[i] = kPointGrey;
  bool read = false;
  if (isXYZ || isASC) {
    read = ReadXYZPoints(path, count, model.vertices.get(), model.colors.get(), isXYZ ? 1 : 0, isASC ? 1 : 0);
  } else if (isPCloud) {
    read = ReadPCloudPoints(path, count, model.vertices.get());
  } else {
    float matrix[16];
    read = ReadPTSPoints(path, model.vertices.get(), count, matrix);
    if (read) UndoPTSPlacement(model.vertices.get(), count, matrix);
  }
  if (!read) {
    ShowMessageBox(isPTS || isPCloud ? kFileDataMismatchText : kPointHeaderMismatchText, "Error", MessageIcon::Error);
    EndProgressBar();
    return false;
  }
  model.vertexCount = count;
  InstallLoadedPointCloud(&model);
  return true;
}

bool WriteXYZ(int quiet, const char* path, const Float3* vertices, const ColorRGBA* colours, int count) {
  if (!vertices || count <= 0) return false;
  if (RefuseNonFiniteValues(NonFiniteValues(vertices, count))) return false;
  const bool withColours = colours && (quiet || AskYesNo("Do you want to export colors also?", "Warning"));
  if (withColours && RefuseNonFiniteValues(NonFiniteValues(colours, count))) return false;
  std::FILE* file = std::fopen(path, "w");
  if (!file) return false;
  CNumericLocale cLocale;
  for (int i = 0; i < count; ++i) {
    const Float3& v = vertices[i];
    const ColorRGBA c = withColours ? colours[i] : kPointGrey;
    std::fprintf(file, "%.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", v.x, v.y, v.z, c.r, c.g, c.b, c.a);
  }
  std::fputc('\n', file);
  return FinishWriting(file);
}

bool WriteASC(const char* path, const Float3* vertices, int count) {
  if (!vertices || count <= 0) return false;
  if (RefuseNonFiniteValues(NonFiniteValues(vertices, count))) return false;
  std::FILE* file = std::fopen(path, "w");
  if (!file) return false;
  CNumericLocale cLocale;
  for (int i = 0; i < count; ++i) std::fprintf(file, "%.9g, %.9g, %.9g\n", vertices[i].x, vertices[i].y, vertices[i].z);
  std::fputc('\n', file);
  return FinishWriting(file);
}

bool WritePCloud(const char* path) {
  if (!gVertices || gVertexCount <= 0) return false;
  if (RefuseNonFiniteValues(NonFiniteValues(gVertices, gVertexCount))) return false;
  std::FILE* file = std::fopen(path, "w");
  if (!file) return false;
  CNumericLocale cLocale;
  std::fprintf(file,
               "pcloud\nformat ascii 1.0\ncomment Generated by ORVScanner v1.9.0\nelement vertex %d\n"
               "property float x\nproperty float y\nproperty float z\nelement face 0\n"
               "property list uchar int vertex\nend_header\n",
               gVertexCount);
  for (int i = 0; i < gVertexCount; ++i)
    std::fprintf(file, "%.9g %.9g %.9g\n", gVertices[i].x, gVertices[i].y, gVertices[i].z);
  return FinishWriting(file);
}

void AppendRandomVertexColors(int n) {
  if (!gVertexColors || n <= 0) return;
  ColorRGBA* grown = NewModelArray<ColorRGBA>(static_cast<long long>(gVertexCount) + n);
  ExitIfAllocFailed2(grown);
  if (!grown) return;
  std::copy(gVertexColors, gVertexColors + gVertexCount, grown);
  const ColorRGBA colour{RandomFraction(), RandomFraction(), RandomFraction(), 1.0f};
  for (int i = 0; i < n; ++i) grown[gVertexCount + i] = colour;
  DeleteModelArray(gVertexColors);
  gVertexColors = grown;
  RefreshView(ViewRefresh::ColorsRebuilt, gVertexCount + n);
}

bool ExportXyz(const char* path) { return WriteXYZ(0, path, gVertices, gVertexColors, gVertexCount); }
bool ExportAsc(const char* path) { return WriteASC(path, gVertices, gVertexCount); }
bool ExportPCloud(const char* path) { return WritePCloud(path); }
