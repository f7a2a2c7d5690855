/*
 * Reads and writes FCS text meshes. Import takes two passes over the file: CheckFCSCounts scans
 * the header for the counts and checks them against the file size, then, once the model's storage
 * is allocated, ReadFCSMesh reopens the file, skips eleven header lines and reads
 * whitespace-separated number triples, the first vertexCount as positions and the next faceCount
 * as 0-based triangles. ImportFCSFile installs the model only when both passes succeed. WriteFCS
 * writes the same eleven-line header with an identity matrix, so its output lines up with the
 * reader's skip.
 */
#include "formats/FcsFiles.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "app/seam/UserInterface.h"
#include "formats/CoordinateRounding.h"
#include "formats/FiniteValues.h"
#include "formats/LoadedModel.h"
#include "formats/TextIo.h"
#include "formats/Writers.h"

namespace {

// Returns true whenever the line starts with prefix, even with no number after it, so the caller
// can stop at the faces line. Out-of-range values clamp: "Number of Faces : 9999999999" gives
// 2147483647.
bool CountAfter(std::string_view line, std::string_view prefix, int* value) {
  if (line.substr(0, prefix.size()) != prefix) return false;
  const std::string number(line.substr(prefix.size()));
  const char* stop = nullptr;
  long long n = ParseLeadingInteger(number.c_str(), &stop);
  if (stop == number.c_str()) return true;  // "%d" found no number: the value stays
  *value = n < -2147483647LL ? -2147483647 : n > 2147483647LL ? 2147483647 : static_cast<int>(n);
  return true;
}

}  // namespace

bool ReadFCSCounts(const char* path, int* vertexCount, int* faceCount) {
  TextFile f(path);
  if (!f.file) return false;
  LineReader reader(f.file);
  std::string_view line;
  // The loop stops at the first faces line, so a vertices line after it is never read. A count
  // whose line never appears keeps the caller's value.
  while (reader.Next(&line)) {
    if (CountAfter(line, "Number of Faces : ", faceCount)) break;
    CountAfter(line, "Number of Vertices : ", vertexCount);
  }
  return true;
}

bool ReadFCSMesh(const char* path, int vertexCount, int faceCount, Float3* vertices, Int3* triangles) {
  TextFile f(path);
  if (!f.file) return false;
  LineReader reader(f.file);
  std::string_view line;
  // A file that ends inside its header holds none of the vertices its counts promise.
  for (int i = 0; i < 11; ++i)
    if (!reader.Next(&line)) return false;
  const long long total = static_cast<long long>(vertexCount) + faceCount;
  double triple[3];
  double moved = 0.0;
  int n = 0;
  long long i = 0;
  // n carries across lines, so a triple may span them: "1 2" followed by "3" still makes one
  // vertex.
  while (reader.Next(&line)) {
    size_t pos = 0;
    for (std::string_view w = NextWord(line, &pos); !w.empty(); w = NextWord(line, &pos)) {
      const char* stop = nullptr;
      if (!ParseDoubleToken(w.data(), w.data() + w.size(), &triple[n], &stop) || stop != w.data() + w.size()) {
        std::fprintf(stderr, "ReadFCSMesh: \"%.*s\" is not a number\n", static_cast<int>(w.size()), w.data());
        return false;
      }
      if (!IsFiniteFloat(triple[n])) {
        RefuseNonFiniteFileValue(w, "line " + std::to_string(reader.LineNumber()));
        return false;
      }
      if (++n < 3) continue;
      n = 0;
      // Triples past total are still parsed and checked for finiteness, but stored nowhere.
      if (i < vertexCount) {
        vertices[i] = Float3{KeptCoordinate(triple[0], &moved), KeptCoordinate(triple[1], &moved),
                             KeptCoordinate(triple[2], &moved)};
      } else if (i < total) {
        Int3 t{SaturateToInt(triple[0]), SaturateToInt(triple[1]), SaturateToInt(triple[2])};
        // A corner outside 0..vertexCount-1 fails the whole read, so no triangle stored here can
        // index past the vertices.
        if (t.v0 < 0 || t.v1 < 0 || t.v2 < 0 || t.v0 >= vertexCount || t.v1 >= vertexCount || t.v2 >= vertexCount) {
          std::fprintf(stderr, "ReadFCSMesh: triangle %lld names a vertex outside 0..%d\n", i - vertexCount,
                       vertexCount - 1);
          return false;
        }
        triangles[i - vertexCount] = t;
      }
      ++i;
      UpdateProgressBar(static_cast<int>(i < 2147483647LL ? i : 2147483647LL), static_cast<float>(total));
    }
  }
  // A body that ends before the counts of the header are read is a truncated file.
  if (n != 0 || i < total) {
    std::fprintf(stderr, "ReadFCSMesh: the body ends after %lld of %lld triples\n", i, total);
    return false;
  }
  if (reader.Failed()) return false;
  NoteRoundedCoordinates(moved);
  return true;
}

bool CheckFCSCounts(const char* path, int* vertexCount, int* faceCount) {
  *vertexCount = *faceCount = 0;
  if (!ReadFCSCounts(path, vertexCount, faceCount)) return false;
  // A negative size means it is unknown; then only the sign of the counts is checked.
  const long long size = FileSizeOf(path);
  // Every vertex and face takes bytes of the body: counts the file cannot hold are refused.
  if (*vertexCount < 0 || *faceCount < 0 || (size >= 0 && (*vertexCount > size || *faceCount > size))) return false;
  // Faces need vertices to name: a face count alone is no mesh.
  return *vertexCount >= 3;
}

bool ImportFCSFile(const char* path) {
  // The message count taken here lets fail() tell whether the reader has already shown its own
  // message.
  const int messagesBefore = gMessageBoxesShown;
  auto fail = [messagesBefore]() {
    // A value the reader refused has been named already.
    if (gMessageBoxesShown == messagesBefore) ReportFileDataMismatch();
    EndProgressBar();
    return false;
  };
  int vertexCount = 0, faceCount = 0;
  if (!CheckFCSCounts(path, &vertexCount, &faceCount)) return fail();
  LoadedModel model;
  // The counts were vetted against the file size first, so storage is never sized by counts the
  // file cannot hold.
  AllocateLoadedModel(&model, vertexCount, faceCount, false);
  if (!ReadFCSMesh(path, vertexCount, faceCount, model.vertices.get(), model.triangles.get())) return fail();
  // The counts are set only after a successful read, so a failed import installs nothing.
  model.vertexCount = vertexCount;
  model.triangleCount = faceCount;
  InstallLoadedModel(&model);
  EndProgressBar();
  return true;
}

bool WriteFCS(const char* path, int vertexCount, int faceCount, const Float3* vertices, const Int3* triangles) {
  // A model without faces is refused. vertexCount is only used for the loop and the finiteness
  // count.
  if (!vertices || !triangles || faceCount <= 0) return false;
  if (RefuseNonFiniteValues(NonFiniteValues(vertices, vertexCount))) return false;
  std::FILE* file = OpenForWriting(path, "w");
  if (!file) return false;
  CNumericLocale cLocale;
  std::fprintf(file, "#Version 2.0\nShell type : GENERIC\nProjection Matrix\n");
  // Four rows of the identity matrix; %f prints them as "1.000000 0.000000 0.000000 0.000000" and
  // so on.
  for (int r = 0; r < 4; ++r)
    std::fprintf(file, "%f %f %f %f\n", r == 0 ? 1.0 : 0.0, r == 1 ? 1.0 : 0.0, r == 2 ? 1.0 : 0.0, r == 3 ? 1.0 : 0.0);
  std::fprintf(file, "Number of Vertices : %d\nNumber of Faces : %d\nHas Vertex Color : 0\nHas Face Color : 0\n",
               vertexCount, faceCount);
  for (int i = 0; i < vertexCount; ++i)
    std::fprintf(file, "%.9g %.9g %.9g\n", vertices[i].x, vertices[i].y, vertices[i].z);
  for (int i = 0; i < faceCount; ++i)
    std::fprintf(file, "%d %d %d\n", triangles[i].v0, triangles[i].v1, triangles[i].v2);
  return FinishWriting(file);
}

bool ExportFcs(const char* path) { return WriteFCS(path, gVertexCount, gTriangleCount, gVertices, gTriangles); }
