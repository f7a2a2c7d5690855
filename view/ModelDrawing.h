// The routines that draw the current model and its line overlays inside
// DisplayScene. Each sets up and restores the GL state it needs.
#pragma once

#include "app/model/Model.h"

class Fl_Widget;

void DrawMesh();
// Lines of the mesh; hidden lines removed unless "HLines" is on.
void DrawWireframe();
// Red outline of the model's silhouette (stencil).
void DrawSilhouette();
// Every step-th vertex as a point (buffer drawing for step 1).
void DrawPointCloud(int step);
void DrawPoints(const Float3* points, const ColorRGBA* colors, int count);
void DrawLineSegment(float x1, float y1, float z1, float x2, float y2, float z2);
void DrawMeshEdges();
void DrawOffsetSurface();
// Line lists; count is the number of line points (two per line).
void DrawFaceNormalLines(int count);
void DrawVertexNormalLines(int count);
void DrawBorderEdges(int count);

void ComputeFaceNormalLines();
void ComputeVertexNormalLines();
// Callbacks of the "FNorm" and "VNorm" toggles: allocate and fill, or free, the line lists.
void OnFaceNormalsToggle(Fl_Widget* button = nullptr, void* data = nullptr);
void OnVertexNormalsToggle(Fl_Widget* button = nullptr, void* data = nullptr);
// Line points of a normal line list that may be drawn (what it was computed for).
int FaceNormalLinePoints();
int VertexNormalLinePoints();

// Note the colour arguments' order: red, blue, green.
void DrawBoundingBox(const Float3& cornerA, const Float3& cornerB, float red, float blue, float green, float alpha);
// Corner coordinates and sizes, while "BBdim" is on.
void DrawBoxDimensions(const Float3& min, const Float3& max);
void DrawGrid();
// Outlines the picked triangles (indices into gTriangles).
void DrawPickedTriangles(const int* picked, int count);
// Rubber-band rectangle in window pixels; leaves a pixel projection in place.
void DrawSelectionRectangle(int x0, int y0, int x1, int y1);

// The texts DrawBoxDimensions draws beside the corner labels, and where.
struct BoxDimensionLabel {
  float x, y, z;
  const char* format;
  float value;
};
void BoxDimensionLabels(const Float3& min, const Float3& max, BoxDimensionLabel out[3]);
// The x-z lines DrawGrid draws in the plane y = minimum y: their offsets (-half .. half).
int GridLineOffsets(const Float3& min, const Float3& max, float gridLength, float gridSize, float* offsets,
                    int capacity, float* half);
