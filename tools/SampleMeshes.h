// The sample models of the data folder, made from a few primitive builders: surfaces
// of revolution, height fields, deformed spheres, tori and boxes, merged into one mesh.
// Every shape is deterministic (its noise comes from a fixed seed). The builders work
// with z up; the standing samples are turned so that y is up, as the view shows them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/model/Model.h"

struct SampleMesh {
  std::vector<Float3> vertices;
  std::vector<Int3> triangles;     // counter-clockwise seen from outside; empty: a point cloud
  std::vector<ColorRGBA> colours;  // empty or one per vertex
};

// ---- builders -----------------------------------------------------------------------------

// The profile (radius, height) pairs turned about the z axis in `segments` steps. The
// profile runs so that the outside lies to its right when z points up; a first or last
// point of radius 0 closes that end with a fan.
SampleMesh RevolveProfile(const std::vector<std::pair<float, float>>& profile, int segments);
// A closed sphere of `rings` latitude bands scaled by (rx, ry, rz), each point pushed out
// along its direction by radius(direction) - 1 in units of the scale.
SampleMesh DeformedSphere(int rings, int segments, Float3 radii,
                          const std::function<float(const Float3& direction)>& radius);
// A closed torus about the z axis.
SampleMesh Torus(float majorRadius, float minorRadius, int majorSegments, int minorSegments);
// A closed box from corner a to corner b.
SampleMesh Box(Float3 a, Float3 b);
// A closed capped cylinder about the z axis from z0 to z1.
SampleMesh Cylinder(float radius, float z0, float z1, int segments, int rings);
// An open grid over [x0, x1] x [y0, y1] with z = height(x, y).
SampleMesh HeightField(int columns, int rows, float x0, float x1, float y0, float y1,
                       const std::function<float(float x, float y)>& height);

// Appends b to a (indices shifted).
void AppendMesh(SampleMesh* a, const SampleMesh& b);
// Moves every vertex: rotated about x by rx degrees, then about z by rz, then shifted.
void TransformMesh(SampleMesh* mesh, float rxDegrees, float rzDegrees, Float3 shift);
// Displaces every vertex by up to amplitude along each axis (a scanner's noise).
void AddScanNoise(SampleMesh* mesh, float amplitude, unsigned seed);
// Points spread over the mesh's triangles, about `count` of them, area-weighted.
SampleMesh SampleSurfacePoints(const SampleMesh& mesh, int count, unsigned seed);

// ---- the ten samples ------------------------------------------------------------------------

SampleMesh MakeScannedCup();       // a mug with a handle, noisy, glazed colours
SampleMesh MakeLionHead();         // a head with a rippled mane, snout and ears
SampleMesh MakeMechanicalPart();   // points of a flange with a hub, a bore and six bolt holes
SampleMesh MakeBunny();            // body, head, long ears and tail
SampleMesh MakeCow();              // body, head, four legs and two horns
SampleMesh MakeApplePoints();      // points of an apple with its dimples
SampleMesh MakeFaceSurface();      // a head-like height field: brows, eyes, nose, mouth, chin
SampleMesh MakeWheel();            // tyre, rim, hub and spokes
SampleMesh MakeCncCylinder();      // a closed cylinder of stock along x for the machining simulation
SampleMesh MakeWineGlass();        // foot, stem and bowl with a wall thickness

// The file names of the recent-files defaults with the shape each holds, in slot order.
struct SampleModel {
  const char* fileName;
  SampleMesh (*make)();
};
const std::vector<SampleModel>& SampleModels();

// Makes mesh the current model (arrays, bounding box, normals) for the writers.
void LoadSampleIntoModel(const SampleMesh& mesh);
