// Meshes parsed by third-party libraries (Assimp, OpenCTM, VTK's legacy and DICOM
// readers). Those libraries crash, abort or ask for gigabytes on small malformed files,
// so the program runs them in a helper process of its own (formats/ImportHelper.h) and
// receives this record, byte-encoded, through a pipe. The parsers here are what the helper runs.
#pragma once

#include <string>
#include <vector>

#include "app/model/Model.h"

struct ForeignMesh {
  std::vector<Float3> vertices;
  std::vector<Float2> texCoords;  // empty, or one per vertex
  std::vector<Int3> triangles;    // every index names one of this mesh's vertices
  std::vector<ColorRGBA> colors;  // empty, or one per vertex (0..1)
  // VTK cells as the file had them, in order: corner count, then that many vertex indices
  // (the program triangulates them as it does every VTK result).
  std::vector<int> polygons;
  float red = -1.0f, green = -1.0f, blue = -1.0f;  // the material colour; -1 = none
  double moved = 0.0;  // the largest change of a coordinate the file holds wider than a float, held as one
};

struct ForeignScene {
  std::vector<ForeignMesh> meshes;
  // The library read the file, and the bridge refused what it holds (a value no model
  // holds, a transform of another count of numbers): no other reader may try the file.
  bool refused = false;
};

// Vtk: a legacy .vtk file; Dicom: the series of a folder contoured at a threshold.
enum class ForeignFormat { Assimp, Ctm, Vtk, Dicom };
const char* ForeignFormatName(ForeignFormat format);  // "assimp", "ctm", "vtk", "dicom"
bool ForeignFormatFromName(const std::string& name, ForeignFormat* format);

// The import flags of the program: triangulate, pre-transform, sort by primitive type,
// generate UV coordinates, and Assimp's own validation of the scene, which runs before
// every other step (a malformed scene never reaches them). Vertices are joined by the
// bridge, only where they are exactly equal: Assimp's own join merges any two within
// 1e-5 of each other, which loses the vertices of a model in small units.
constexpr unsigned kAssimpParseFlags = 0x48108 | 0x400;

// In-process parsers: the triangle meshes of the file (quads split, point and line
// meshes left out). False with the library's reason, or ours (scene->refused set): a
// vertex value or texture coordinate that is not a finite number, a COLLADA transform that
// CheckColladaTransforms refuses, a zero in text, a number NFF or Ogre XML lacks, an NFF file
// that ends in a material (formats/AssimpFileChecks.h),
// or a loss the library logs of a file cut short or of vertices it did not read, refuses the
// file. True, for Assimp, with the words on what the library logged it left out (lines of a
// RAW file), if anything. An allocation failure, also one Assimp caught itself, is thrown as
// std::bad_alloc (the helper's memory limit).
bool ParseWithAssimp(const char* path, ForeignScene* scene, std::string* reason);
bool ParseCtm(const char* path, ForeignScene* scene, std::string* reason);
bool ParseForeign(ForeignFormat format, const char* path, ForeignScene* scene, std::string* reason);

// ---- the helper's answer on the wire ----------------------------------------------
// Success with the scene, or failure with the library's reason (and the scene's refused flag).
std::string EncodeForeignAnswer(bool parsed, const ForeignScene& scene, const std::string& reason);
// The same bytes written to fd, the arrays straight from the scene; false when a write fails.
bool WriteForeignAnswer(int fd, bool parsed, const ForeignScene& scene, const std::string& reason);
// False when bytes are not one complete answer (a helper that died while writing);
// otherwise *parsed and the scene or the reason.
bool DecodeForeignAnswer(const std::vector<char>& bytes, bool* parsed, ForeignScene* scene, std::string* reason);
bool DecodeForeignAnswer(const char* bytes, size_t size, bool* parsed, ForeignScene* scene, std::string* reason);
