/**
 * @class   vtkModifiedSynchronizedTemplates3D
 * @brief   isosurfaces of a 3D image by synchronized templates
 *
 * Sweeps the update extent of a 3D image once per contour value, slice by
 * slice. Every grid edge that a value crosses gets exactly one output point,
 * interpolated with t clamped into [0, 1], so a grid point that holds the
 * value itself (integer volumes contoured at an integer) still closes the
 * surface. The point's id is kept in an edge slot of the slice, where the up
 * to four cubes around the edge find it: no point is searched for or merged.
 * Each cube's triangles come from VTK's marching-cubes cases; a scalar is
 * inside when it is not below the value. Hidden points (HIDDENPOINT in the
 * point ghost array, as the implicit modeller marks samples out of reach)
 * hold no surface: a cube with a hidden corner makes no triangles, no point
 * lies on an edge that ends at one, and gradients beside them are one-sided.
 *
 * Output: triangles; per point the contour value in a float array named like
 * the contoured array (ComputeScalars), "Gradients" (ComputeGradients) and
 * "Normals" (ComputeNormals, the negated unit gradient: normals point towards
 * falling values); the input's other point arrays interpolated along the
 * edge; per triangle the cell data of the cube it came from. Points and
 * triangles of a later contour value follow all those of the earlier one.
 *
 * The sweep of one value runs on vtkSMPTools threads in slabs of slices; the
 * slabs are numbered in advance, so the output is the same for any number of
 * threads.
 *
 * Parameters (defaults): ComputeNormals (on), ComputeGradients (off),
 * ComputeScalars (on), ArrayComponent (0): the component of the selected
 * array to contour; the contour values (none).
 */

#ifndef vtkModifiedSynchronizedTemplates3D_h
#define vtkModifiedSynchronizedTemplates3D_h

#include "vtkContourValues.h"
#include "vtkPolyDataAlgorithm.h"

class vtkImageData;

class vtkModifiedSynchronizedTemplates3D : public vtkPolyDataAlgorithm
{
public:
  static vtkModifiedSynchronizedTemplates3D* New();
  vtkTypeMacro(vtkModifiedSynchronizedTemplates3D, vtkPolyDataAlgorithm);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  // The later of this filter's and its contour values' modification times.
  vtkMTimeType GetMTime() override;

  vtkSetMacro(ComputeNormals, vtkTypeBool);
  vtkGetMacro(ComputeNormals, vtkTypeBool);
  vtkBooleanMacro(ComputeNormals, vtkTypeBool);

  vtkSetMacro(ComputeGradients, vtkTypeBool);
  vtkGetMacro(ComputeGradients, vtkTypeBool);
  vtkBooleanMacro(ComputeGradients, vtkTypeBool);

  vtkSetMacro(ComputeScalars, vtkTypeBool);
  vtkGetMacro(ComputeScalars, vtkTypeBool);
  vtkBooleanMacro(ComputeScalars, vtkTypeBool);

  vtkSetMacro(ArrayComponent, int);
  vtkGetMacro(ArrayComponent, int);

  void SetValue(int i, double value) { this->ContourValues->SetValue(i, value); }
  double GetValue(int i) { return this->ContourValues->GetValue(i); }
  double* GetValues() { return this->ContourValues->GetValues(); }
  void GetValues(double* values) { this->ContourValues->GetValues(values); }
  void SetNumberOfContours(int n) { this->ContourValues->SetNumberOfContours(n); }
  int GetNumberOfContours() { return this->ContourValues->GetNumberOfContours(); }
  void GenerateValues(int n, double range[2]) { this->ContourValues->GenerateValues(n, range); }
  void GenerateValues(int n, double start, double end)
  {
    this->ContourValues->GenerateValues(n, start, end);
  }

  // Contours the extent ext (grid points) of the image's selected array into
  // the poly data of outInfo.
  void ThreadedExecute(vtkImageData* input, vtkInformation* inInfo, vtkInformation* outInfo,
    int* ext, vtkDataArray* inScalars);

protected:
  vtkModifiedSynchronizedTemplates3D();
  ~vtkModifiedSynchronizedTemplates3D() override;

  int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;
  int RequestUpdateExtent(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;
  int FillInputPortInformation(int port, vtkInformation* info) override;

  // The piece of the whole extent that the output asks for.
  void ComputeExecuteExtent(vtkInformation* inInfo, vtkInformation* outInfo, int ext[6]);

  vtkTypeBool ComputeNormals;
  vtkTypeBool ComputeGradients;
  vtkTypeBool ComputeScalars;
  vtkContourValues* ContourValues;
  int ExecuteExtent[6];
  int ArrayComponent;

private:
  vtkModifiedSynchronizedTemplates3D(const vtkModifiedSynchronizedTemplates3D&) = delete;
  void operator=(const vtkModifiedSynchronizedTemplates3D&) = delete;
};

#endif
