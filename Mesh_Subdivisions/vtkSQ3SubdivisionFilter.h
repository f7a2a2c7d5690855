/**
 * @class   vtkSQ3SubdivisionFilter
 * @brief   square-root-of-3 subdivision of a triangle mesh
 *
 * Each step smooths the existing vertices, inserts a face point in the middle
 * of every triangle and replaces every interior edge by the edge that joins
 * the face points of its two triangles, so a closed mesh triples its triangle
 * count per step. New triangles keep the orientation of the triangle they
 * come from.
 *
 * Vertex rules: an interior vertex of n neighbours keeps 1 - n beta of itself
 * and takes beta of each neighbour (beta = 3/16 for n <= 3, else
 * (0.625 - l^2) / n with l = 0.375 + 0.25 cos(2 pi / n)); a vertex on exactly
 * two border edges takes 3/4 of itself and 1/8 of each border neighbour; a
 * vertex in no polygon, or on another number of border edges, stays put.
 * Border edges (used by one triangle) become a triangle joining the edge to
 * the face point.
 *
 * Point data travels with the points: the old vertices keep theirs, face
 * points get the three-corner average. Every new triangle copies the cell
 * data of the triangle it comes from. Only polygons take part; vertex and line
 * cells are dropped by a step.
 *
 * Parameters:
 * - NumberOfSubdivisions (default 1): steps per execution; 0 or less passes
 *   the input through unchanged.
 */

#ifndef vtkSQ3SubdivisionFilter_h
#define vtkSQ3SubdivisionFilter_h

#include "vtkPolyDataAlgorithm.h"

class vtkSQ3SubdivisionFilter : public vtkPolyDataAlgorithm
{
public:
  static vtkSQ3SubdivisionFilter* New();
  vtkTypeMacro(vtkSQ3SubdivisionFilter, vtkPolyDataAlgorithm);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  vtkSetMacro(NumberOfSubdivisions, int);
  vtkGetMacro(NumberOfSubdivisions, int);

protected:
  vtkSQ3SubdivisionFilter();
  ~vtkSQ3SubdivisionFilter() override = default;

  int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;

  // One step on a mesh whose cells are all polygons (cell id = polygon index).
  static void Subdivide(vtkPolyData* mesh, vtkPolyData* output);

  int NumberOfSubdivisions;

private:
  vtkSQ3SubdivisionFilter(const vtkSQ3SubdivisionFilter&) = delete;
  void operator=(const vtkSQ3SubdivisionFilter&) = delete;
};

#endif
