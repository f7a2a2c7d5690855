// 3D Studio files: the reader walks the chunks itself (one object record per
// triangle mesh) and takes the material colours through lib3ds; the writer puts the
// model in one mesh object with one material.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/model/Model.h"
#include "formats/ImportedObjects.h"

// Refused: the file is malformed or a vertex value is no finite float, and the user has been told why.
enum class ThreeDsWalk { Read, CannotOpen, Malformed, Refused };

// Pass 1: the number of triangle-mesh chunks. Each pass, when it finds the file malformed,
// leaves in *why (when given) what is wrong for the user, or nothing when it cannot tell
// more than that (a file cut short is told where it ends).
ThreeDsWalk Count3DSObjects(const char* path, int* objectCount, std::string* why = nullptr);
// Pass 2: each record's vertex and face counts and name; records holds pass 1's count.
// Two vertex, face or mapping lists in one object, more mapping pairs than vertices,
// or a list outside any mesh make the file malformed.
ThreeDsWalk Count3DSObjectElements(const char* path, ImportedObject* records, int recordCount,
                                   std::string* why = nullptr);
// Pass 3: the records' arrays (sized by pass 2); a face naming a vertex the object does
// not have makes the file malformed.
ThreeDsWalk Read3DSObjects(const char* path, ImportedObject* records, int recordCount, std::string* why = nullptr);
// The three passes into new records with their arrays; on failure none are kept. A
// malformed file, and one with vertices whose values are not all finite, is refused
// with a message (Refused); a file that cannot be opened is not told (CannotOpen).
ThreeDsWalk Read3DSObjectRecords(const char* path, std::unique_ptr<ImportedObject[]>* records, int* recordCount);
// Diffuse colours of the objects' first-face materials, matched to the records by
// object name (lib3ds keeps its meshes in name order, not file order).
void Apply3DSMaterialColors(const char* path, ImportedObject* records, int recordCount);

extern const char* const kNoObjectText;  // "File does not have any object. Please try again with different file."

// ---- the writer ---------------------------------------------------------------

struct Material3DS {
  std::string name;
  float ambient[3] = {0, 0, 0}, diffuse[3] = {0, 0, 0}, specular[3] = {0, 0, 0};
  float shininess = 0, shininessStrength = 0, transparency = 0, transparencyFalloff = 0, reflectionBlur = 0,
        selfIllumination = 0;
  unsigned short shading = 0;
  struct Map {
    std::string fileName;
    float uScale = 1, vScale = 1, uOffset = 0, vOffset = 0, rotation = 0;
  } maps[8];
};

class Chunk3DSWriter {
 public:
  explicit Chunk3DSWriter(std::FILE* file) : file_(file) {}
  ~Chunk3DSWriter() { Close(); }
  Chunk3DSWriter(const Chunk3DSWriter&) = delete;
  Chunk3DSWriter& operator=(const Chunk3DSWriter&) = delete;

  void WriteHeader(float masterScale, const std::vector<Material3DS>& materials);
  long WriteMaterials(const std::vector<Material3DS>& materials);
  void WriteColor24(const float color[3]);
  long WriteMap(unsigned short id, const Material3DS::Map& map);
  void WriteNamedObject(const char* name, const float* points, unsigned short pointCount,
                        const unsigned short* faces, unsigned short faceCount);
  long WriteTriMesh(const float* points, unsigned short pointCount, const unsigned short* faces,
                    unsigned short faceCount);
  long WritePointArray(const float* points, unsigned short pointCount);
  long WriteFaceArray(const unsigned short* faces, unsigned short faceCount);
  long WriteString(const char* text);
  long BeginChunk(unsigned short id);
  void PatchLength(long at, uint32_t length);
  // Patches the editor and main lengths and closes the file; true when every write reached it.
  bool Close();

 private:
  long WritePercent(unsigned short id, float value);
  void Put(const void* data, size_t size);
  void PutU16(unsigned value);
  void PutU32(uint32_t value);
  void PutFloat(float value);

  std::FILE* file_;
  long mainLengthAt_ = -1;
  long editorLengthAt_ = -1;
  uint32_t mainLength_ = 0;
  uint32_t editorLength_ = 0;
  bool closedOk_ = false;
};

class Scene3DSExporter {
 public:
  Scene3DSExporter();
  // 1 when the file was written; uses gTriangles and the counts of the current model.
  int Save(const char* path, const Float3* vertices);

  std::vector<Material3DS> materials;
};

// The Export dialog's 3DS row.
bool Export3ds(const char* path);
