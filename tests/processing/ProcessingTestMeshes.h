// Model fixtures and checks for the processing tests.
#pragma once

#include <vector>

#include <vtkSmartPointer.h>

#include "app/model/Model.h"
#include "tests/support/MeshFixtures.h"

class vtkPolyData;

// Triangles of the current model using each undirected edge exactly twice.
bool ModelIsClosed();
// Count of undirected edges used by one triangle only.
long ModelBorderEdges();
// A copy of the model's arrays, to tell whether a command left it as it was.
struct ModelSnapshot {
  std::vector<Float3> vertices;
  std::vector<Int3> triangles;
  bool hasColors = false;
  static ModelSnapshot Take();
  bool SameAsModel() const;
};
// Gives every vertex of the model a colour (red rising with the index).
void ColorModel();
// The upper half (z >= 0) of an icosphere: an open cap.
MeshData MakeHemisphere(int subdivisions, float radius);
// Sphere samples on a Fibonacci spiral, as a point cloud model.
void LoadSpherePoints(int count, float radius);
