// Surfaces from the model's vertices: the reconstruction pipelines behind one method code,
// fitting a reconstructed surface onto the input's bounds, the driver that treats the base
// and the appended part apart, and the 2D Delaunay triangulation of the model in place.
#pragma once

#include <vtkSmartPointer.h>

class vtkPoints;
class vtkPolyData;

// Method codes of RunReconstructionPipeline.
enum ReconstructionMethod {
  kReconstructUnorganizedPoints = 1,
  kReconstructGaussianSplat = 2,
  kReconstructDelaunay2D = 3,
  kReconstructDelaunay3D = 4,
  kReconstructPowerCrust = 5
};

// The values of the 2D dialog; they outlive its window.
extern float gTriangulate2DSearchRadius;
extern int gTriangulate2DPreserveFeatures;
extern float gTriangulate2DAlpha;
extern float gTriangulate2DTolerance;
// Back to the start values (ResetSystem does not touch them; tests do).
void ResetTriangulate2DValues();

// Runs the pipeline of method on a points-only input and shallow-copies its result into
// *output. False when a stage threw (reported as "#11").
bool RunReconstructionPipeline(int method, double p1, double p2, double p3, double p4, int p5, int p6, int p7,
                               vtkSmartPointer<vtkPolyData> input, vtkSmartPointer<vtkPolyData>* output);
// The mesh moved and uniformly scaled onto the points' bounds: the scale is the ratio of the X
// extents, or of the mesh's largest extent when either X extent is 0; the mesh itself when it has
// no extent at all or VTK throws.
vtkSmartPointer<vtkPolyData> FitMeshToPointBounds(vtkSmartPointer<vtkPoints> points,
                                                  vtkSmartPointer<vtkPolyData> mesh);
// Reconstructs the current model (base and appended part apart) and replaces it; true when
// the model was replaced. The model stays as it was otherwise.
bool ReconstructModelSurface(int method, float p1, float p2, float p3, double p4, int p5, int p6, int p7);
// 2D Delaunay triangulation of the model's vertices with the 2D dialog's values: 1 done,
// 0 nothing done, 2 abandoned (exception or failed allocation).
int TriangulateModel2D();
