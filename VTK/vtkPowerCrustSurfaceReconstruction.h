// vtkPowerCrustSurfaceReconstruction - closed surface from an unorganised point set by the
// power crust.
//
// The filter reads only the points of its input data set. It triangulates them together
// with eight bounding corners (Delaunay), takes for every point its two poles (the far
// Voronoi vertices on either side of the surface, each the centre of a ball touching the
// point), builds the power diagram of the poles weighted by their squared radii, labels
// every pole inside or outside, and outputs the power-diagram faces that separate an
// inside pole from an outside pole: polygons over shared points, each facing away from
// its inside pole. Callers triangulate the polygons.
//
// As a by-product MedialSurface holds every pole as a point, its weight |c|^2 - r^2 as
// point scalar (double), and the triangles that join inside poles.
//
// Parameters:
//   Tolerance (0.6): a second pole nearer to its point than a threshold derived from this
//     ratio is dropped as noise; pi/4 or more keeps every second pole.
//
// A run works on the points moved and scaled into a unit box (the method is scale- and
// translation-invariant, and the exact arithmetic needs bounded coordinates) and maps the
// results back. When a run breaks down (a hull record misses a neighbour, or a basis
// reduction does not converge) the filter reports an error and RequestData returns 0 with
// both outputs empty.
#pragma once

#include <vtkPolyDataAlgorithm.h>

class vtkPolyData;

class vtkPowerCrustSurfaceReconstruction : public vtkPolyDataAlgorithm {
 public:
  static vtkPowerCrustSurfaceReconstruction* New();
  vtkTypeMacro(vtkPowerCrustSurfaceReconstruction, vtkPolyDataAlgorithm);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  vtkSetMacro(Tolerance, double);
  vtkGetMacro(Tolerance, double);

  // Poles with their weights and the medial triangles of the last run.
  vtkPolyData* GetMedialSurface() { return this->MedialSurface; }

 protected:
  vtkPowerCrustSurfaceReconstruction();
  ~vtkPowerCrustSurfaceReconstruction() override;

  int FillInputPortInformation(int port, vtkInformation* info) override;
  int RequestInformation(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;
  int RequestUpdateExtent(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;
  int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;

  double Tolerance;
  vtkPolyData* MedialSurface;

 private:
  vtkPowerCrustSurfaceReconstruction(const vtkPowerCrustSurfaceReconstruction&) = delete;
  void operator=(const vtkPowerCrustSurfaceReconstruction&) = delete;
};
