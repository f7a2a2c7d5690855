// Small generated meshes for tests, and loading one as the current model.
#pragma once

#include <vector>

#include "app/model/Model.h"

struct MeshData {
  std::vector<Float3> vertices;
  std::vector<Int3> triangles;  // counter-clockwise seen from outside
};

MeshData MakeUnitCube();                            // [-0.5, 0.5]^3, 8 vertices, 12 triangles
MeshData MakeTetrahedron();                         // 4 vertices, 4 triangles
MeshData MakeIcosphere(int subdivisions, float radius);  // 12, 42, 162, ... vertices
MeshData MakeGrid(int columns, int rows, float spacing); // flat at z = 0, 2 (c-1)(r-1) triangles, open

// Makes mesh the current model: ResetSystem, arrays, bounding box, face and vertex normals.
void LoadIntoModel(const MeshData& mesh);
