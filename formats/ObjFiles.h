// Wavefront OBJ: the model reader (two passes, polygons fanned around their first
// corner, the k-th "vt" to the k-th vertex), the writer, and the cutting-tool models.
#pragma once

#include <string>

#include "app/model/Model.h"

struct LoadedModel;

// 0 failed, 1 the file is now the model (a point cloud when it has vertices and no
// face), 2 it has a material library and faces (left to Assimp: ImportOBJWithAssimp).
// Line elements ("l") are left out, and the user is told.
int ImportOBJFile(const char* path);
// A file ImportOBJFile left to Assimp: read there, its line elements told as ours tells them.
bool ImportOBJWithAssimp(const char* path);
// Tells the user of the file's line elements ("l"), which no reader takes, when it has some.
void TellOBJLinesLeftOut(const char* path);
// The line elements ("l") of a file, which no reader of ours takes.
struct ObjLinesLeftOut {
  long long count = 0;
  long long firstLine = 0;
  // "6 line elements ("l") of the file were left out: ..."; empty when there is none.
  std::string Sentence() const;
};
// The counting pass: 1 counted (ours to read), 2 a material library and faces (Assimp's to
// read; its values checked as Assimp would misread them), 0 refused or unreadable. A file
// with a material library but no face is ours, by the same rules as one without.
int LoadOBJ(const char* path, int* vertexCount, int* triangleCount, int* texCoordCount,
            ObjLinesLeftOut* linesLeftOut = nullptr);
// The counting pass as ImportOBJFile takes it: LoadOBJ's answer, but 0 after saying so when the
// file holds no vertex.
int CountOBJForImport(const char* path, int* vertexCount, int* triangleCount, int* texCoordCount,
                      ObjLinesLeftOut* linesLeftOut = nullptr);
// After Assimp failed to read a file LoadOBJ left to it, and said nothing since
// messagesBefore: tells why our own reader refuses the file, as it tells it for the same
// file without a material library (nothing when it would read it).
void TellWhyAssimpCouldNotReadOBJ(const char* path, int messagesBefore);
// The filling pass into arrays sized by LoadOBJ (texCoords of max(T, V) entries or null).
// Vertex numbers must lie in 1 .. vertexCount; any other fails the pass. A vertex value
// that is no finite float refuses the file with its own message, unless cloud is set: a
// cloud's such values are read as NaN, for the caller to leave their points out.
bool ReadOBJ(const char* path, Float3* vertices, Int3* triangles, Float2* texCoords, int vertexCount,
             int triangleCount, int texCoordCapacity, bool cloud = false);
// The file has vertices and no face of 3 corners or more: it opens as a point cloud. Says nothing.
bool OBJHoldsVerticesOnly(const char* path);
// The vertices of a file without faces (LoadOBJ's counts) as a grey point cloud, without
// the points whose values are not finite; the user is told of those and of the line
// elements left out. False, after telling why, when none is left or the file is refused.
bool ReadOBJPoints(const char* path, int vertexCount, const ObjLinesLeftOut& linesLeftOut, LoadedModel* cloud);
bool WriteOBJ(const char* path, int vertexCount, int triangleCount, const Float3* vertices, const Float3* vertexNormals,
              const Int3* triangles, const Float2* texCoords);

// Cutting-tool models: "v", "vn" and "f a//n b//n c//n" lines.
struct ToolObjCounts {
  int vertexCount = 0;
  int faceCount = 0;
  int lineCount = 0;
  int normalCount = 0;
};
// Null when the file cannot be opened; all zero for a face naming a vertex not yet read.
ToolObjCounts* CountToolOBJ(const char* path);
// Fills the arrays sized by the counts; never more than they hold.
void ReadToolOBJ(const char* path, const ToolObjCounts& counts, Float3* vertices, Float3* normals, Int3* triangles);
