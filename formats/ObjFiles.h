// Wavefront OBJ: the model reader (two passes, polygons fanned around their first
// corner, the k-th "vt" to the k-th vertex), the writer, and the cutting-tool models.
#pragma once

#include <string>

#include "app/model/Model.h"

struct LoadedModel;

// 0 failed, 1 the file is now the model (a point cloud when it has vertices and no
// face), 2 it has a material library and faces (left to Assimp: ImportOBJWithAssimp).
// Line elements ("l") and statements the reader does not know are left out, and the user is told.
int ImportOBJFile(const char* path);
// A file ImportOBJFile left to Assimp: read there, what it leaves out told as ours tells it. A file
// Assimp cannot read is read by our reader, as the file without its material library is.
bool ImportOBJWithAssimp(const char* path);
// Tells the user of what ObjLinesLeftOut counts in the file, when it holds some.
void TellOBJLinesLeftOut(const char* path);
// What the readers leave out of a file: its line elements ("l"), which no reader of ours takes, and the
// statements that begin with a byte no statement begins with ("L", a control byte, a byte past ASCII) or
// with a "v" word that is no vertex, normal, texture or parameter vertex.
struct ObjLinesLeftOut {
  long long count = 0;
  long long firstLine = 0;
  long long unknownCount = 0;
  long long firstUnknownLine = 0;
  std::string firstUnknown;  // the first such statement's first word
  // "6 line elements ("l") of the file were left out: ..."; empty when there is none.
  std::string Sentence() const;
  // Shows that sentence as a warning, when there is one.
  void Tell() const;
};
// The counting pass: 1 counted (ours to read), 2 a material library and faces (Assimp's to
// read; its values checked as Assimp would misread them), 0 refused or unreadable. A file
// with a material library but no face is ours, by the same rules as one without; what our
// reader refuses in counting is refused with a library too.
int LoadOBJ(const char* path, int* vertexCount, int* triangleCount, int* texCoordCount,
            ObjLinesLeftOut* linesLeftOut = nullptr);
// The counting pass as ImportOBJFile takes it: LoadOBJ's answer, but 0 after saying so when the
// file holds no vertex, material library or not.
int CountOBJForImport(const char* path, int* vertexCount, int* triangleCount, int* texCoordCount,
                      ObjLinesLeftOut* linesLeftOut = nullptr);
// The filling pass into arrays sized by LoadOBJ (texCoords of max(T, V) entries or null).
// Vertex numbers must lie in 1 .. vertexCount, or count back from the vertex before the face
// (-1 is the last vertex read before it); any other fails the pass. A vertex of four numbers
// is x y z w, the point (x/w, y/w, z/w). A vertex value that is no finite float, or a w that
// puts it at no finite place, refuses the file with its own message, unless cloud is set: a
// cloud's such points are read as NaN, for the caller to leave them out. Polygons are cut into
// triangles (CutPolygon), faces that cross themselves told (WarnOfCrossingFaces); *trianglesRead
// is the triangles made, which repeated corners can make fewer than the count.
bool ReadOBJ(const char* path, Float3* vertices, Int3* triangles, Float2* texCoords, int vertexCount,
             int triangleCount, int texCoordCapacity, bool cloud = false, int* trianglesRead = nullptr);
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
