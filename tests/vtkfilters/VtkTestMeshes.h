// Small VTK fixtures and checks shared by the filter tests.
#pragma once

#include <string>
#include <vector>

#include <vtkCommand.h>
#include <vtkSmartPointer.h>

#include "tests/support/MeshFixtures.h"

class vtkImageData;
class vtkObject;
class vtkPolyData;

vtkSmartPointer<vtkPolyData> ToPolyData(const MeshData& mesh);
vtkSmartPointer<vtkPolyData> MakeQuadCube();     // [-0.5, 0.5]^3, six outward quads
vtkSmartPointer<vtkPolyData> MakeOctahedron();   // unit octahedron, eight outward triangles

// Image of n^3 points over [-1, 1]^3 holding radius - |x - centre| as float:
// positive inside the sphere.
vtkSmartPointer<vtkImageData> MakeSphereVolume(int n, double radius);

// How many polygons use each undirected edge, as (edges used once, edges used
// twice, edges used more often).
struct EdgeUse
{
  long once = 0, twice = 0, more = 0;
};
EdgeUse CountEdgeUse(vtkPolyData* mesh);
bool IsClosedManifold(vtkPolyData* mesh);
int CountRegions(vtkPolyData* mesh);
double SignedVolume(vtkPolyData* mesh); // > 0 for outward-wound closed surfaces
long CountUnusedPoints(vtkPolyData* mesh);

// Collects the error and warning texts that an object reports.
class MessageCatcher : public vtkCommand
{
public:
  static MessageCatcher* New() { return new MessageCatcher; }
  void Execute(vtkObject*, unsigned long, void* data) override
  {
    texts.push_back(data ? static_cast<const char*>(data) : "");
  }
  bool Saw(const std::string& text) const;
  std::vector<std::string> texts;
};
// Attaches a catcher to the object's error and warning events.
vtkSmartPointer<MessageCatcher> CatchMessages(vtkObject* object);
