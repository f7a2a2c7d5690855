// The seam between the model arrays and VTK's poly data: points as three-component coordinates,
// triangles as three-point polygons, per-point colours as a three-component float array "Colors"
// (r, g, b in 0..1, the active scalars). Failures inside VTK are reported as "#11" and give false.
#pragma once

#include "app/model/Model.h"

class vtkAppendFilter;
class vtkPoints;
class vtkPolyData;
template <class T>
class vtkSmartPointer;

// A new poly data from the arrays (any of them may be null): points, one triangle cell per triangle,
// and "Colors" when colours are given. A point cloud gets no cells. With shareVertices the points use
// the vertex array itself, and with shareTriangles the cells (32-bit) the triangle array, without a
// copy: only for a poly data that dies before the arrays and that nothing writes to (a filter's input),
// and 32-bit cells only for a filter known to read them as it reads its own (vtkSmoothPolyDataFilter
// does not: it smooths differently).
bool ConvertArraysToPolyData(const Float3* vertices, const Int3* triangles, const ColorRGBA* colors,
                             int vertexCount, int triangleCount, vtkSmartPointer<vtkPolyData>& out,
                             bool shareVertices = false, bool shareTriangles = false);
// Copies points, triangles and colours into caller-sized arrays (any may be null): vertices and colours
// by the point count, triangles by PolyDataTriangleCount. Polygons other than valid triangles are
// skipped and *trianglesWritten tells how many triangles were written. Colours are read from the
// array PolyDataHasColors finds (a float one preferred; bytes scaled by 1/255); with four components the
// fourth is the alpha, with three the alpha stays.
bool ConvertPolyDataToArrays(vtkPolyData* data, Float3* vertices, Int3* triangles, ColorRGBA* colors,
                             int* trianglesWritten = nullptr);
// The number of triangles ConvertPolyDataToArrays writes: polygons of three valid point ids.
// Stops counting once it reaches stopAt.
int PolyDataTriangleCount(vtkPolyData* data, int stopAt = 0x7fffffff);
// out[i] = point i for every point; true at once for a null out.
bool ConvertVtkPointsToArray(vtkPoints* points, Float3* out);
// Overwrites the existing points' coordinates when count equals the point count; otherwise nothing.
void SetPolyDataPointsFromArray(const Float3* xyz, int count, vtkPolyData* data);
// 1 when the point data holds a readable colour array (3 or 4 components of any numeric type) named
// "Colors", "scalars" or "RGB".
int PolyDataHasColors(vtkPolyData* data);
// Adds "Colors" = (r, g, b) for every point as the active scalars.
void AddUniformColorsToPolyData(float r, float g, float b, vtkPolyData* data);
// Copies the points (and "Colors") of the filter's output into gVertices (gVertexColors), at most
// gVertexCount of them.
bool CopyAppendFilterOutputToModel(vtkAppendFilter* filter);
