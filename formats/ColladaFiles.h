// COLLADA documents: the geometry of triangle lists read as one mesh (an object per
// geometry), or the positions alone as a point cloud, and the model written as
// COLLADA 1.4.1 (one geometry, or one per imported object while the model is unchanged).
#pragma once

#include <map>
#include <string>
#include <vector>

// One numeric array of a source element.
struct ColladaSource {
  int type = 0;        // 5126 float_array, 5124 int_array
  int byteSize = 0;    // 4 x the value count
  int stride = 1;      // from the accessor; 1 without one
  std::vector<float> data;
};

struct ColladaGeometry {
  std::string id;
  std::map<std::string, ColladaSource> inputs;  // by semantic ("POSITION")
  std::vector<int> indices;                     // the joined vertex indices of its triangle sets
  bool hasMesh = false;
  bool everyMeshHasTriangles = true;
};

enum class ColladaRead { Read, NoDocument, Malformed };

// The geometries of a document in order. NoDocument when it cannot be loaded or holds
// no geometry; Malformed when an array has fewer values than its count, a p list is
// not one, two or three values per corner, or a number is not a number. readIndices
// false skips the triangle lists (the point reader needs positions only).
ColladaRead ReadCOLLADAGeometries(const char* path, std::vector<ColladaGeometry>* geometries, bool readIndices);
// A geometry's points as x, y, z (the accessor's stride honoured); empty without positions.
std::vector<float> ColladaPositions(const ColladaGeometry& geometry);

bool ImportCOLLADAMesh(const char* path);
bool ImportCOLLADAPoints(const char* path);
bool WriteCOLLADA(const char* path);
