/**
 * @class   vtkModifiedContourFilter
 * @brief   contours of the point scalars of any data set
 *
 * Extracts the contours of the selected point scalars (by default the active
 * ones) at one or more values: triangles for volumes, line segments for
 * surfaces, points for lines. The kind of input picks the method:
 *
 * | input (scalars not of the bit type)              | contoured by                           |
 * |--------------------------------------------------|----------------------------------------|
 * | image data (no uniform grid), extent flat on one axis | vtkSynchronizedTemplates2D        |
 * | image data (no uniform grid), 3D extent          | vtkModifiedSynchronizedTemplates3D     |
 * | rectilinear grid, 3D extent                      | vtkRectilinearSynchronizedTemplates    |
 * | structured grid, 3D extent                       | vtkGridSynchronizedTemplates3D         |
 * | unstructured grid                                | vtkContourGrid                         |
 * | anything else                                    | this filter, cell by cell              |
 *
 * The delegates fill this filter's output. The cell-by-cell path merges
 * coincident points through Locator (a vtkMergePoints by default) and, with
 * UseScalarTree, visits only the cells whose range spans a value
 * (vtkSimpleScalarTree by default), value by value; without it the cells are
 * visited by dimension (lines, then surfaces, then solids), all values of a
 * cell together. Every cell type VTK knows is contoured; an id beyond VTK's
 * cell types is reported as "Unknown cell type" and skipped.
 *
 * Parameters (defaults): ComputeNormals (on), ComputeGradients (off) and
 * ComputeScalars (on), passed to the 3D delegates (ComputeScalars also to the
 * 2D one; off keeps the scalars from being interpolated in the cell-by-cell
 * path); UseScalarTree (off); the contour values (none).
 */

#ifndef vtkModifiedContourFilter_h
#define vtkModifiedContourFilter_h

#include "vtkContourValues.h"
#include "vtkPolyDataAlgorithm.h"

class vtkGridSynchronizedTemplates3D;
class vtkIncrementalPointLocator;
class vtkModifiedSynchronizedTemplates3D;
class vtkRectilinearSynchronizedTemplates;
class vtkScalarTree;
class vtkSynchronizedTemplates2D;

class vtkModifiedContourFilter : public vtkPolyDataAlgorithm
{
public:
  static vtkModifiedContourFilter* New();
  vtkTypeMacro(vtkModifiedContourFilter, vtkPolyDataAlgorithm);
  void PrintSelf(ostream& os, vtkIndent indent) override;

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

  // The latest of this filter's, its contour values' and its locator's times.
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

  vtkSetMacro(UseScalarTree, vtkTypeBool);
  vtkGetMacro(UseScalarTree, vtkTypeBool);
  vtkBooleanMacro(UseScalarTree, vtkTypeBool);

  void SetScalarTree(vtkScalarTree* tree);
  vtkGetObjectMacro(ScalarTree, vtkScalarTree);

  vtkGetObjectMacro(Locator, vtkIncrementalPointLocator);

protected:
  vtkModifiedContourFilter();
  ~vtkModifiedContourFilter() override;

  void ReportReferences(vtkGarbageCollector* collector) override;
  int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;
  int RequestUpdateExtent(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;
  int FillInputPortInformation(int port, vtkInformation* info) override;

  // The delegate for this input and scalar type, set up with the contour
  // values and flags; none for the cell-by-cell path.
  vtkAlgorithm* ChooseDelegate(vtkInformation* inInfo, int scalarType);

  // Contours every cell of input, as the class comment describes.
  int ContourCells(vtkDataSet* input, vtkDataArray* inScalars, vtkPolyData* output);

  vtkModifiedSynchronizedTemplates3D* SynchronizedTemplates3D;
  vtkContourValues* ContourValues;
  vtkTypeBool ComputeNormals;
  vtkTypeBool ComputeGradients;
  vtkTypeBool ComputeScalars;
  vtkIncrementalPointLocator* Locator;
  vtkTypeBool UseScalarTree;
  vtkScalarTree* ScalarTree;
  vtkSynchronizedTemplates2D* SynchronizedTemplates2D;
  vtkGridSynchronizedTemplates3D* GridSynchronizedTemplates;
  vtkRectilinearSynchronizedTemplates* RectilinearSynchronizedTemplates;

private:
  vtkModifiedContourFilter(const vtkModifiedContourFilter&) = delete;
  void operator=(const vtkModifiedContourFilter&) = delete;
};

#endif
