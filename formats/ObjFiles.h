// Wavefront OBJ: the model reader (two passes, polygons fanned around their first
// corner, the k-th "vt" to the k-th vertex), the writer, and the cutting-tool models.
#pragma once

#include <string>

#include "app/model/Model.h"

// 0 failed, 1 the file is now the model (a point cloud when it has vertices and no
// face), 2 it uses a material library (left to Assimp). Line elements ("l") are left
// out, and the user is told.
int ImportOBJFile(const char* path);
// The line elements ("l") of a file, which no reader of ours takes.
struct ObjLinesLeftOut {
  long long count = 0;
  long long firstLine = 0;
  // "6 line elements ("l") of the file were left out: ..."; empty when there is none.
  std::string Sentence() const;
};
// The counting pass: 1 counted, 2 material library, 0 refused or unreadable.
int LoadOBJ(const char* path, int* vertexCount, int* triangleCount, int* texCoordCount,
            ObjLinesLeftOut* linesLeftOut = nullptr);
// The counting pass as ImportOBJFile takes it: LoadOBJ's answer, but 0 after saying so when the
// file holds no vertex.
int CountOBJForImport(const char* path, int* vertexCount, int* triangleCount, int* texCoordCount,
                      ObjLinesLeftOut* linesLeftOut = nullptr);
// The filling pass into arrays sized by LoadOBJ (texCoords of max(T, V) entries or null).
// Vertex numbers must lie in 1 .. vertexCount; any other fails the pass. A vertex value
// that is no finite float refuses the file with its own message.
bool ReadOBJ(const char* path, Float3* vertices, Int3* triangles, Float2* texCoords, int vertexCount,
             int triangleCount, int texCoordCapacity);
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
