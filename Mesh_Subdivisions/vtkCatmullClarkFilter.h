/**
 * @class   vtkCatmullClarkFilter
 * @brief   Catmull-Clark subdivision of a polygonal mesh
 *
 * Every polygon of the input becomes a fan of quadrilaterals around a new
 * face point; every edge gets one edge point and every vertex is replaced by
 * a repositioned vertex point. The quads keep the winding of the polygon they
 * come from. Edges used by one polygon (the rim of a scanned patch) and edges
 * used by three or more are treated as creases: their edge point is the
 * midpoint and a vertex on exactly two such edges moves to
 * 3/4 v + 1/8 (a + b) along them; a vertex on any other number of crease
 * edges stays where it is.
 *
 * Points are numbered in order of first need: for each cell in turn its face
 * point, then the edge points it creates, then the vertex points it creates.
 * A closed mesh of F faces, E edges and V vertices gives F + E + V points and
 * one quad per face corner.
 *
 * Only polygons are subdivided; vertex, line and strip cells and all point and
 * cell attributes are dropped.
 *
 * Parameters:
 * - NumberOfSubdivisions (default 1): steps per execution; 0 or less leaves
 *   the output empty.
 */

#ifndef vtkCatmullClarkFilter_h
#define vtkCatmullClarkFilter_h

#include "vtkPolyDataAlgorithm.h"

class vtkCatmullClarkFilter : public vtkPolyDataAlgorithm
{
public:
  static vtkCatmullClarkFilter* New();
  vtkTypeMacro(vtkCatmullClarkFilter, vtkPolyDataAlgorithm);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  vtkSetMacro(NumberOfSubdivisions, int);
  vtkGetMacro(NumberOfSubdivisions, int);

protected:
  vtkCatmullClarkFilter();
  ~vtkCatmullClarkFilter() override = default;

  int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;

  // One subdivision step from input to output (points and quads only).
  static void Subdivide(vtkPolyData* input, vtkPolyData* output);

  int NumberOfSubdivisions;

private:
  vtkCatmullClarkFilter(const vtkCatmullClarkFilter&) = delete;
  void operator=(const vtkCatmullClarkFilter&) = delete;
};

#endif
