/*
 * Contours the selected point scalars of any vtkDataSet into polydata, either by handing the
 * pipeline request to a synchronized-templates delegate or by contouring cells here.
 * ChooseDelegate picks and configures that delegate from the input type, the scalar type and how
 * many axes of the update extent are not flat. RequestUpdateExtent and RequestData both call it,
 * so both passes get the same answer for the same input. Inputs without a delegate go through a
 * temporary vtkContourGrid for unstructured grids, else through ContourCells, which creates
 * Locator and ScalarTree on first use and keeps them across runs. The filter holds one reference
 * to each delegate, the locator and the scalar tree, and releases them all in its destructor.
 */
#include "vtkModifiedContourFilter.h"

#include "vtkCell.h"
#include "vtkCellArray.h"
#include "vtkCellData.h"
#include "vtkCellType.h"
#include "vtkContourGrid.h"
#include "vtkCutter.h"
#include "vtkDataArray.h"
#include "vtkGarbageCollector.h"
#include "vtkGenericCell.h"
#include "vtkGridSynchronizedTemplates3D.h"
#include "vtkIdList.h"
#include "vtkImageData.h"
#include "vtkIncrementalPointLocator.h"
#include "vtkInformation.h"
#include "vtkInformationVector.h"
#include "vtkMergePoints.h"
#include "vtkModifiedSynchronizedTemplates3D.h"
#include "vtkNew.h"
#include "vtkObjectFactory.h"
#include "vtkPointData.h"
#include "vtkPoints.h"
#include "vtkPolyData.h"
#include "vtkRectilinearGrid.h"
#include "vtkRectilinearSynchronizedTemplates.h"
#include "vtkScalarTree.h"
#include "vtkSimpleScalarTree.h"
#include "vtkSmartPointer.h"
#include "vtkStreamingDemandDrivenPipeline.h"
#include "vtkStructuredGrid.h"
#include "vtkSynchronizedTemplates2D.h"
#include "vtkUniformGrid.h"
#include "vtkUnstructuredGrid.h"

#include <algorithm>
#include <cmath>

vtkStandardNewMacro(vtkModifiedContourFilter);

//------------------------------------------------------------------------------
vtkModifiedContourFilter::vtkModifiedContourFilter()
{
  // The delegates are created once and reused by every request; ChooseDelegate rewrites their
  // values and flags before each use.
  this->SynchronizedTemplates3D = vtkModifiedSynchronizedTemplates3D::New();
  this->ContourValues = vtkContourValues::New();
  this->ComputeNormals = 1;
  this->ComputeGradients = 0;
  this->ComputeScalars = 1;
  // Stays null until ContourCells creates a vtkMergePoints.
  this->Locator = nullptr;
  this->UseScalarTree = 0;
  this->ScalarTree = nullptr;
  this->SynchronizedTemplates2D = vtkSynchronizedTemplates2D::New();
  this->GridSynchronizedTemplates = vtkGridSynchronizedTemplates3D::New();
  this->RectilinearSynchronizedTemplates = vtkRectilinearSynchronizedTemplates::New();
  // The default selection is the active point scalars; RequestData forwards this selection to
  // whichever delegate or contour grid runs.
  this->SetInputArrayToProcess(
    0, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, vtkDataSetAttributes::SCALARS);
}

//------------------------------------------------------------------------------
vtkModifiedContourFilter::~vtkModifiedContourFilter()
{
  this->ContourValues->Delete();
  // Locator and ScalarTree were Registered with this filter as owner, so UnRegister(this) balances
  // exactly that reference.
  if (this->Locator)
  {
    this->Locator->UnRegister(this);
    this->Locator = nullptr;
  }
  if (this->ScalarTree)
  {
    this->ScalarTree->UnRegister(this);
    this->ScalarTree = nullptr;
  }
  this->SynchronizedTemplates3D->Delete();
  this->SynchronizedTemplates2D->Delete();
  this->GridSynchronizedTemplates->Delete();
  this->RectilinearSynchronizedTemplates->Delete();
}

//------------------------------------------------------------------------------
vtkMTimeType vtkModifiedContourFilter::GetMTime()
{
  // Changing a contour value or the locator therefore re-executes the filter; a change to the
  // scalar tree alone does not.
  vtkMTimeType time = std::max(this->Superclass::GetMTime(), this->ContourValues->GetMTime());
  if (this->Locator)
  {
    time = std::max(time, this->Locator->GetMTime());
  }
  return time;
}

//------------------------------------------------------------------------------
void vtkModifiedContourFilter::SetScalarTree(vtkScalarTree* tree)
{
  // Setting the same tree again is a no-op and does not mark the filter modified.
  if (this->ScalarTree == tree)
  {
    return;
  }
  // The new tree is registered before the old one is released, so the filter always holds one
  // reference to its current tree.
  if (tree)
  {
    tree->Register(this);
  }
  if (this->ScalarTree)
  {
    this->ScalarTree->UnRegister(this);
  }
  this->ScalarTree = tree;
  this->Modified();
}

//------------------------------------------------------------------------------
void vtkModifiedContourFilter::ReportReferences(vtkGarbageCollector* collector)
{
  this->Superclass::ReportReferences(collector);
  // Only the scalar tree is reported, so the collector can follow this filter's reference to it.
  vtkGarbageCollectorReport(collector, this->ScalarTree, "ScalarTree");
}

//------------------------------------------------------------------------------
int vtkModifiedContourFilter::FillInputPortInformation(int, vtkInformation* info)
{
  info->Set(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkDataSet");
  return 1;
}

//------------------------------------------------------------------------------
namespace
{
// Number of axes of the input's update extent that hold more than one point.
int ExtentDimensions(vtkInformation* inInfo)
{
  // The default is an empty extent with min above max on every axis, so without an UPDATE_EXTENT
  // no axis counts as flat and the result is 3. For an extent of 0..9, 0..9, 4..4 the z axis is
  // flat and the result is 2.
  int ext[6] = { 0, -1, 0, -1, 0, -1 };
  if (inInfo->Has(vtkStreamingDemandDrivenPipeline::UPDATE_EXTENT()))
  {
    inInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_EXTENT(), ext);
  }
  int dimensions = 3;
  for (int a = 0; a < 3; ++a)
  {
    if (ext[2 * a] == ext[2 * a + 1])
    {
      dimensions--;
    }
  }
  return dimensions;
}

template <typename Delegate>
void CopyValues(vtkContourValues* values, Delegate* delegate)
{
  const int n = values->GetNumberOfContours();
  // The count is set first so the delegate's list has room for every index; zero contours leaves
  // the delegate with none.
  delegate->SetNumberOfContours(n);
  for (int i = 0; i < n; ++i)
  {
    delegate->SetValue(i, values->GetValue(i));
  }
}

template <typename Delegate>
void CopyFlags(vtkModifiedContourFilter* self, Delegate* delegate)
{
  // Used for the 3D delegates only; the 2D delegate takes just ComputeScalars.
  delegate->SetComputeNormals(self->GetComputeNormals());
  delegate->SetComputeGradients(self->GetComputeGradients());
  delegate->SetComputeScalars(self->GetComputeScalars());
}
}

//------------------------------------------------------------------------------
vtkAlgorithm* vtkModifiedContourFilter::ChooseDelegate(vtkInformation* inInfo, int scalarType)
{
  vtkDataSet* input = vtkDataSet::SafeDownCast(inInfo->Get(vtkDataObject::DATA_OBJECT()));
  // A missing input or bit scalars always takes the non-delegate path.
  if (!input || scalarType == VTK_BIT)
  {
    return nullptr;
  }
  const int dimensions = ExtentDimensions(inInfo);
  // A vtkUniformGrid is image data too, but it is sent to the cell-by-cell path; image data with
  // fewer than two non-flat axes also gets no delegate.
  if (vtkImageData::SafeDownCast(input) && !vtkUniformGrid::SafeDownCast(input))
  {
    if (dimensions == 2)
    {
      CopyValues(this->ContourValues, this->SynchronizedTemplates2D);
      this->SynchronizedTemplates2D->SetComputeScalars(this->ComputeScalars);
      return this->SynchronizedTemplates2D;
    }
    if (dimensions == 3)
    {
      CopyValues(this->ContourValues, this->SynchronizedTemplates3D);
      CopyFlags(this, this->SynchronizedTemplates3D);
      return this->SynchronizedTemplates3D;
    }
    return nullptr;
  }
  // Rectilinear and structured grids get a delegate only with a full 3D extent; a flat one falls
  // back to ContourCells.
  if (dimensions != 3)
  {
    return nullptr;
  }
  if (vtkRectilinearGrid::SafeDownCast(input))
  {
    CopyValues(this->ContourValues, this->RectilinearSynchronizedTemplates);
    CopyFlags(this, this->RectilinearSynchronizedTemplates);
    return this->RectilinearSynchronizedTemplates;
  }
  if (vtkStructuredGrid::SafeDownCast(input))
  {
    CopyValues(this->ContourValues, this->GridSynchronizedTemplates);
    CopyFlags(this, this->GridSynchronizedTemplates);
    return this->GridSynchronizedTemplates;
  }
  return nullptr;
}

//------------------------------------------------------------------------------
int vtkModifiedContourFilter::RequestUpdateExtent(vtkInformation* request,
  vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  vtkInformation* inInfo = inputVector[0]->GetInformationObject(0);
  // No array exists yet in this pass, so the type comes from the pipeline information of the
  // active point scalars; without that information VTK_DOUBLE is assumed, which never excludes a
  // delegate.
  int scalarType = VTK_DOUBLE;
  vtkInformation* fieldInfo = vtkDataObject::GetActiveFieldInformation(
    inInfo, vtkDataObject::FIELD_ASSOCIATION_POINTS, vtkDataSetAttributes::SCALARS);
  if (fieldInfo && fieldInfo->Has(vtkDataObject::FIELD_ARRAY_TYPE()))
  {
    scalarType = fieldInfo->Get(vtkDataObject::FIELD_ARRAY_TYPE());
  }
  if (vtkAlgorithm* delegate = this->ChooseDelegate(inInfo, scalarType))
  {
    return delegate->ProcessRequest(request, inputVector, outputVector);
  }
  // Without a delegate the input is asked for exactly the requested extent.
  inInfo->Set(vtkStreamingDemandDrivenPipeline::EXACT_EXTENT(), 1);
  return 1;
}

//------------------------------------------------------------------------------
int vtkModifiedContourFilter::RequestData(vtkInformation* request,
  vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  vtkInformation* inInfo = inputVector[0]->GetInformationObject(0);
  vtkInformation* outInfo = outputVector->GetInformationObject(0);
  vtkDataSet* input = vtkDataSet::SafeDownCast(inInfo->Get(vtkDataObject::DATA_OBJECT()));
  if (!input)
  {
    return 0;
  }
  vtkDataArray* inScalars = this->GetInputArrayToProcess(0, inputVector);
  // Without scalars VTK_DOUBLE is passed, so the choice then rests on the input type and extent
  // alone.
  const int scalarType = inScalars ? inScalars->GetDataType() : VTK_DOUBLE;
  if (vtkAlgorithm* delegate = this->ChooseDelegate(inInfo, scalarType))
  {
    delegate->SetInputArrayToProcess(0, this->GetInputArrayInformation(0));
    return delegate->ProcessRequest(request, inputVector, outputVector);
  }

  // Nothing to contour: the output is left empty and the request still succeeds.
  if (!inScalars)
  {
    return 1;
  }
  vtkPolyData* output = vtkPolyData::SafeDownCast(outInfo->Get(vtkDataObject::DATA_OBJECT()));
  if (!output)
  {
    return 0;
  }

  if (input->GetDataObjectType() == VTK_UNSTRUCTURED_GRID)
  {
    // Only the contour values and the array selection are passed to the contour grid; the piece
    // request of this output is forwarded, with the piece count raised to at least 1.
    vtkNew<vtkContourGrid> grid;
    grid->SetInputData(input);
    CopyValues(this->ContourValues, grid.GetPointer());
    grid->SetInputArrayToProcess(0, this->GetInputArrayInformation(0));
    const int piece = outInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_PIECE_NUMBER());
    const int pieces = outInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_NUMBER_OF_PIECES());
    const int ghosts = outInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_NUMBER_OF_GHOST_LEVELS());
    grid->UpdatePiece(piece, std::max(pieces, 1), ghosts);
    output->ShallowCopy(grid->GetOutput());
    // Dropping the input afterwards leaves the temporary filter without a reference to the
    // caller's data set when it is destroyed.
    grid->SetInputData(nullptr);
    return 1;
  }
  return this->ContourCells(input, inScalars, output);
}

//------------------------------------------------------------------------------
int vtkModifiedContourFilter::ContourCells(
  vtkDataSet* input, vtkDataArray* inScalars, vtkPolyData* output)
{
  const vtkIdType numCells = input->GetNumberOfCells();
  if (numCells < 1)
  {
    // An input with no cells gives an empty output.
    return 1;
  }
  const int numContours = this->ContourValues->GetNumberOfContours();
  double* values = this->ContourValues->GetValues();

  // 1. Output arrays sized for about numCells^0.75 entries per value.
  vtkIdType estimatedSize = static_cast<vtkIdType>(std::pow(static_cast<double>(numCells), 0.75));
  // With numCells 10000 the root gives 1000; two contours make 2000, which rounds down to 1024 and
  // stays at the 1024 floor. With one million cells and one value, 31622 rounds down to 30720.
  estimatedSize *= numContours;
  estimatedSize = std::max<vtkIdType>(estimatedSize / 1024 * 1024, 1024);
  vtkNew<vtkPoints> newPoints;
  newPoints->Allocate(estimatedSize, estimatedSize);
  vtkNew<vtkCellArray> newVerts, newLines, newPolys;
  newVerts->AllocateEstimate(estimatedSize, 1);
  newLines->AllocateEstimate(estimatedSize, 2);
  newPolys->AllocateEstimate(estimatedSize, 3);
  // The same array type as the input scalars, so GetTuples copies a cell's point values without
  // conversion; it is refilled for each cell.
  auto cellScalars = vtk::TakeSmartPointer(inScalars->NewInstance());
  cellScalars->SetNumberOfComponents(inScalars->GetNumberOfComponents());
  cellScalars->Allocate(static_cast<vtkIdType>(cellScalars->GetNumberOfComponents()) * 512, 1000);

  if (!this->Locator)
  {
    // Register followed by Delete leaves the filter holding the only reference to the default
    // locator.
    this->Locator = vtkMergePoints::New();
    this->Locator->Register(this);
    this->Locator->Delete();
  }
  // One locator over the input bounds merges coincident points across all cells and all contour
  // values.
  this->Locator->InitPointInsertion(newPoints, input->GetBounds(), estimatedSize);

  vtkPointData* inPD = input->GetPointData();
  vtkPointData* outPD = output->GetPointData();
  vtkCellData* inCD = input->GetCellData();
  vtkCellData* outCD = output->GetCellData();
  // Must come before InterpolateAllocate so the scalars are left out of the interpolated point
  // data.
  if (!this->ComputeScalars)
  {
    outPD->CopyScalarsOff();
  }
  outPD->InterpolateAllocate(inPD, estimatedSize, estimatedSize);
  outCD->CopyAllocate(inCD, estimatedSize, estimatedSize);

  if (this->UseScalarTree)
  {
    // 2a. Value by value, only the cells whose scalar range spans it.
    if (!this->ScalarTree)
    {
      // Same ownership pattern as the default locator.
      this->ScalarTree = vtkSimpleScalarTree::New();
      this->ScalarTree->Register(this);
      this->ScalarTree->Delete();
    }
    this->ScalarTree->SetDataSet(input);
    this->ScalarTree->SetScalars(inScalars);
    for (int v = 0; v < numContours; ++v)
    {
      // Each traversal is restarted for its value; GetNextCell fills cellId, cellPoints and
      // cellScalars and returns null when no further cell spans the value.
      this->ScalarTree->InitTraversal(values[v]);
      vtkIdType cellId;
      vtkIdList* cellPoints;
      while (vtkCell* cell = this->ScalarTree->GetNextCell(cellId, cellPoints, cellScalars))
      {
        cell->Contour(values[v], cellScalars, this->Locator, newVerts, newLines, newPolys, inPD,
          outPD, inCD, cellId, outCD);
      }
    }
  }
  else
  {
    // 2b. Lines, then surfaces, then solids; every value of a cell together.
    unsigned char cellTypeDimensions[VTK_NUMBER_OF_CELL_TYPES];
    // Maps each cell type to its topological dimension; the outer loop makes three passes over all
    // cells and contours in each pass only the cells of that dimension.
    vtkCutter::GetCellTypeDimensions(cellTypeDimensions);
    vtkNew<vtkGenericCell> cell;
    bool abort = false;
    for (int dimension = 1; dimension <= 3; ++dimension)
    {
      for (vtkIdType cellId = 0; cellId < numCells && !abort; ++cellId)
      {
        const int type = input->GetCellType(cellId);
        // An out-of-range type is reported only in the first pass but skipped in all three.
        if (type < 0 || type >= VTK_NUMBER_OF_CELL_TYPES)
        {
          if (dimension == 1)
          {
            vtkErrorMacro("Unknown cell type " << type);
          }
          continue;
        }
        if (cellTypeDimensions[type] != dimension)
        {
          continue;
        }
        input->GetCell(cellId, cell);
        inScalars->GetTuples(cell->PointIds, cellScalars);
        // Progress and abort are checked only in the solid pass, at every cell id divisible by
        // 5000; cellId 5000 of 20000 reports 0.25. An abort ends the pass at the next cell id.
        if (dimension == 3 && cellId % 5000 == 0)
        {
          this->UpdateProgress(static_cast<double>(cellId) / numCells);
          abort = this->GetAbortExecute() != 0;
        }
        for (int v = 0; v < numContours; ++v)
        {
          cell->Contour(values[v], cellScalars, this->Locator, newVerts, newLines, newPolys, inPD,
            outPD, inCD, cellId, outCD);
        }
      }
    }
  }

  // 3. Hand over what was made.
  output->SetPoints(newPoints);
  // Cell arrays that got no cells are not attached, so the output has no empty verts, lines or
  // polys.
  if (newVerts->GetNumberOfCells() > 0)
  {
    output->SetVerts(newVerts);
  }
  if (newLines->GetNumberOfCells() > 0)
  {
    output->SetLines(newLines);
  }
  if (newPolys->GetNumberOfCells() > 0)
  {
    output->SetPolys(newPolys);
  }
  // Resetting the locator lets the next run start a fresh point insertion.
  this->Locator->Initialize();
  // Squeeze releases the room left over from the size estimate.
  output->Squeeze();
  return 1;
}

//------------------------------------------------------------------------------
void vtkModifiedContourFilter::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "Compute Gradients: " << (this->ComputeGradients ? "On\n" : "Off\n");
  os << indent << "Compute Normals: " << (this->ComputeNormals ? "On\n" : "Off\n");
  os << indent << "Compute Scalars: " << (this->ComputeScalars ? "On\n" : "Off\n");
  // The contour values print themselves one indent deeper.
  this->ContourValues->PrintSelf(os, indent.GetNextIndent());
  os << indent << "Use Scalar Tree: " << (this->UseScalarTree ? "On\n" : "Off\n");
  if (this->ScalarTree)
  {
    os << indent << "Scalar Tree: " << this->ScalarTree << "\n";
  }
  else
  {
    os << indent << "Scalar Tree: (none)\n";
  }
  if (this->Locator)
  {
    os << indent << "Locator: " << this->Locator << "\n";
  }
  else
  {
    os << indent << "Locator: (none)\n";
  }
}
