// Model reduction with two cutting planes: two vertical half-planes hinged on the z-axis through the middle
// of the view (the origin for a centred model), the green one through a picked point and the red one turned
// from it about that axis by an angle; the model keeps the triangles wholly inside the wedge between them and
// above a depth counted from the middle.
#pragma once

#include <vector>

#include "app/model/Model.h"

extern Float3 gCuttingPlanePoint;     // picked with Ctrl + left press
extern Float3 gCuttingPlaneHinge;     // the view's framing centre at that press: the hinge and depth's zero
extern int gCuttingPointPicked;       // set by that press once the dialog was built
extern double gCuttingPlaneAngle;     // radians, start 0.15; Ctrl + Up / Down add / subtract 0.05
extern Float3 gCuttingPlaneNormal1;   // green plane, written when the planes are drawn
extern Float3 gCuttingPlaneNormal2;   // red plane
extern float gCuttingDepth;           // "Depth of Cutting"
extern int gCuttingPlanesShown;       // "On/Off Planes"
extern int gCuttingPlanesDialogBuilt; // the press sets gCuttingPointPicked only after this

// The two unit plane normals for the planes through (0, 0, depth)-(0, 0, top) and the point, and the
// point turned by angle about z, all counted from the hinge; a normal shorter than 1e-6 is zero.
void ComputeCuttingPlaneNormals(float top, const Float3& point, float depth, float angle, Float3* normal1,
                                Float3* normal2);
// The corners of the red plane's outer edge: the point turned by angle about z.
void TurnAboutZ(const Float3& point, float angle, float* h, float* k);

// Compact index of every entry of an ascending id list (equal ids share one); returns the distinct count.
int AssignCompactIndices(const int* sortedIds, int* newIndices, int n);

// The kept triangles of the current model: every corner, counted from the hinge, satisfies the wedge test
// with the given normals and lies above depth. They keep their order; vertices are renumbered by ascending
// old id.
struct ExtractedMesh {
  std::vector<int> sourceVertices;  // old id of every new vertex
  std::vector<Int3> triangles;
};
ExtractedMesh ExtractTrianglesBetweenPlanes(const Float3* vertices, const Int3* triangles, int vertexCount,
                                            int triangleCount, const Float3& normal1, const Float3& normal2,
                                            float depth, float angle, const Float3& hinge);

// "Apply" on the model without the guards and buffers: replaces the model by the extracted mesh, carrying
// colours, texture coordinates and offsets with their vertices, recomputes normals and marks the adjacency
// tables stale. False (model unchanged) when nothing lies inside.
bool CutModelWithPlanes(float depth, float angle);
