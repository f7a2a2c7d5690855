// COLLADA documents: the geometry of triangle lists read as one mesh (an object per
// geometry), or the positions alone as a point cloud, and the model written as
// COLLADA 1.4.1 (one geometry, or one per imported object while the model is unchanged).
// The readers read no scene: a document whose scene places its geometry is refused.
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
  double moved = 0.0;  // the largest change of a value of a float_array held as a float
};

struct ColladaGeometry {
  std::string id;
  std::map<std::string, ColladaSource> inputs;  // by semantic ("POSITION")
  std::vector<int> indices;                     // the joined vertex indices of its triangle sets
  bool hasMesh = false;
  bool everyMeshHasTriangles = true;
};

enum class ColladaRead { Read, NoDocument, NoGeometry, Malformed, Placed };

// The geometries of a document in order. NoDocument when it cannot be loaded; NoGeometry
// when it holds no geometry element (only cameras or lights, say); Placed when its scene places the geometry (a transform that is not the
// identity, an instance of a node or controller, a geometry instanced twice), which these
// readers do not read; Malformed when an array has fewer values than its count or a
// value no model holds, a p list is not one, two or three values per corner, or a number
// is not a number. *detail (when given) is the refusal for the user when the document was
// placed or a value no model holds, else empty. readIndices false skips the triangle
// lists (the point reader needs positions only).
ColladaRead ReadCOLLADAGeometries(const char* path, std::vector<ColladaGeometry>* geometries, bool readIndices,
                                  std::string* detail = nullptr);
// A geometry's points as x, y, z (the accessor's stride honoured); empty without positions. *moved, when
// given, grows to the largest change of their values held as floats.
std::vector<float> ColladaPositions(const ColladaGeometry& geometry, double* moved = nullptr);

bool ImportCOLLADAMesh(const char* path);
bool ImportCOLLADAPoints(const char* path);
bool WriteCOLLADA(const char* path);
