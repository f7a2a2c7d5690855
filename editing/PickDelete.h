// Pick and delete: while picking is switched on, every Alt + left drag in the view selects the vertices
// (point drawing) or the whole triangles (surface drawing) whose projections lie inside the rectangle;
// "Apply" deletes the selection.
#pragma once

#include "app/model/Model.h"

extern int gPickVerticesOn;
extern int gPickTrianglesOn;
// Copies of the picked vertices' positions; gPickedVertexCapacity entries, (1e9, 1e9, 1e9) until picked.
extern Float3* gPickedVertices;
extern int gPickedVertexCapacity;
extern int gPickedVertexCount;
// Indices of the picked triangles; gPickedTriangleCapacity entries.
extern int* gPickedTriangles;
extern int gPickedTriangleCapacity;
extern int gPickedTriangleCount;

// The GL state a pick projects with: column-major model-view and projection, and the viewport.
struct PickProjection {
  double modelView[16];
  double projection[16];
  int viewport[4];
};
// Window coordinates (x, y from the bottom, depth) of a point, as gluProject gives them; false when the
// point projects to infinity.
bool ProjectToWindow(const Float3& point, const PickProjection& projection, Float3* out);

// Switching picking on allocates a fresh list for the model's size and forgets the last pick; off frees it.
void SetVertexPicking(bool on);
void SetTrianglePicking(bool on);
// ResetSystem's share: frees both lists and zeroes both counts (the flags stay).
void ResetPickLists();

// The selections of one frame of a drag (corners in either order, bounds included; depth not looked at).
// The lists grow with the model, so no pick is ever stored past them.
void PickVerticesInRectangle(int startX, int startY, int endX, int endY, const PickProjection& projection);
void PickTrianglesInRectangle(int startX, int startY, int endX, int endY, const PickProjection& projection);

// "Apply" of "Pick And Delete Vertices": deletes every model vertex within 1e-4 of a picked copy (so
// coincident vertices go together), with its colour, texture coordinates, normal and offset; on a mesh also
// every triangle using a deleted vertex, and the rest are renumbered. Returns the number of vertices deleted.
int DeletePickedVertices();
// "Apply" of "Pick And Delete Triangles": deletes the picked triangles with cleaning. 1 when the model
// changed. Both clear the pick count.
int DeletePickedTriangles();
