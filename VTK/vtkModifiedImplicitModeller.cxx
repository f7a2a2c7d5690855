/*
 * Samples an input data set, through ImplicitModellerSampling, onto a regular grid of
 * SampleDimensions over the model bounds, producing vtkImageData with scalars of OutputScalarType.
 * RequestData runs three steps in order: StartAppend checks the type and size, allocates the
 * scalars and the Reached flags and fills the scalars with CapValue; Append recomputes the bounds
 * when they are stale and samples per cell or per voxel within InternalMaxDistance; EndAppend caps
 * the faces and hides unreached samples through a ghost array. Reached must keep the length of the
 * scalars; Append and EndAppend do nothing else when it does not. Bounds come from UserModelBounds
 * when they form a proper box, else from the input, enlarged by AdjustDistance times the largest
 * side.
 */
#include "vtkModifiedImplicitModeller.h"
#include "vtkModifiedImplicitModellerSampling.h"

#include "vtkDataArray.h"
#include "vtkDataSet.h"
#include "vtkDemandDrivenPipeline.h"
#include "vtkExecutive.h"
#include "vtkImageData.h"
#include "vtkInformation.h"
#include "vtkInformationVector.h"
#include "vtkMath.h"
#include "vtkMultiThreader.h"
#include "vtkNew.h"
#include "vtkObjectFactory.h"
#include "vtkPointData.h"
#include "vtkSmartPointer.h"
#include "vtkStreamingDemandDrivenPipeline.h"
#include "vtkUnsignedCharArray.h"

#include <unistd.h>

#include <algorithm>
#include <limits>
#include <new>

vtkStandardNewMacro(vtkModifiedImplicitModeller);

namespace Sampling = ImplicitModellerSampling;

//==============================================================================
vtkModifiedImplicitModeller::vtkModifiedImplicitModeller()
{
  // The threader is owned by this object and deleted in the destructor; NumberOfThreads starts at
  // its thread count.
  this->Threader = vtkMultiThreader::New();
  this->NumberOfThreads = this->Threader->GetNumberOfThreads();
  this->SampleDimensions[0] = this->SampleDimensions[1] = this->SampleDimensions[2] = 50;
  this->MaximumDistance = 0.1;
  for (int i = 0; i < 6; ++i)
  {
    this->ModelBounds[i] = 0.0;
    this->UserModelBounds[i] = 0.0;
  }
  this->Capping = 1;
  this->OutputScalarType = VTK_FLOAT;
  // The cap starts as the maximum of the float output type, 1.0e38.
  this->CapValue = vtkModifiedImplicitModeller::GetScalarTypeMax(this->OutputScalarType);
  this->DataAppended = 0;
  this->AdjustBounds = 1;
  this->AdjustDistance = 0.0125;
  this->ProcessMode = 0;
  this->LocatorMaxLevel = 5;
  this->ScaleToMaximumDistance = 0;
  this->BoundsComputed = 0;
  this->InternalMaxDistance = 0.0;
  this->BoundsInput = nullptr;
}

//------------------------------------------------------------------------------
vtkModifiedImplicitModeller::~vtkModifiedImplicitModeller()
{
  this->Threader->Delete();
}

//------------------------------------------------------------------------------
double vtkModifiedImplicitModeller::GetScalarTypeMax(int type)
{
  // Float and double return fixed values below their true maxima, 1.0e38 and 1.0e299; other
  // numeric types return their numeric_limits maximum, for example 255 for VTK_UNSIGNED_CHAR, and
  // an unknown type returns 0.
  switch (type)
  {
    case VTK_FLOAT:
      return static_cast<double>(1.0e38f);
    case VTK_DOUBLE:
      return 1.0e299;
    default:
      switch (type)
      {
        vtkTemplateMacro(return static_cast<double>(std::numeric_limits<VTK_TT>::max()));
        default:
          return 0.0;
      }
  }
}

//------------------------------------------------------------------------------
void vtkModifiedImplicitModeller::SetOutputScalarType(int type)
{
  // Changing the type resets the cap to the new type's maximum and overwrites any value given to
  // SetCapValue, so SetCapValue must be called after it.
  const double cap = vtkModifiedImplicitModeller::GetScalarTypeMax(type);
  if (type != this->OutputScalarType || cap != this->CapValue)
  {
    this->OutputScalarType = type;
    this->CapValue = cap;
    this->Modified();
  }
}

//------------------------------------------------------------------------------
void vtkModifiedImplicitModeller::SetCapValue(double value)
{
  if (value != this->CapValue)
  {
    this->CapValue = value;
    this->Modified();
  }
}

//------------------------------------------------------------------------------
void vtkModifiedImplicitModeller::SetSampleDimensions(int i, int j, int k)
{
  const int dim[3] = { i, j, k };
  this->SetSampleDimensions(dim);
}

void vtkModifiedImplicitModeller::SetSampleDimensions(const int dim[3])
{
  if (dim[0] == this->SampleDimensions[0] && dim[1] == this->SampleDimensions[1] &&
    dim[2] == this->SampleDimensions[2])
  {
    return;
  }
  // The check below is stricter: all three dimensions must exceed 1, so 50 x 50 x 1 is refused and
  // the previous values kept.
  if (dim[0] < 1 || dim[1] < 1 || dim[2] < 1)
  {
    vtkErrorMacro("Bad Sample Dimensions, retaining previous values");
    return;
  }
  int dataDimensions = 0;
  for (int i = 0; i < 3; ++i)
  {
    dataDimensions += dim[i] > 1 ? 1 : 0;
  }
  if (dataDimensions < 3)
  {
    vtkErrorMacro("Sample dimensions must define a volume!");
    return;
  }
  for (int i = 0; i < 3; ++i)
  {
    this->SampleDimensions[i] = dim[i];
  }
  this->Modified();
}

//------------------------------------------------------------------------------
void vtkModifiedImplicitModeller::SetModelBounds(const double bounds[6])
{
  this->SetModelBounds(bounds[0], bounds[1], bounds[2], bounds[3], bounds[4], bounds[5]);
}

void vtkModifiedImplicitModeller::SetModelBounds(
  double xmin, double xmax, double ymin, double ymax, double zmin, double zmax)
{
  const double bounds[6] = { xmin, xmax, ymin, ymax, zmin, zmax };
  // The comparison is against ModelBounds, which ComputeModelBounds may have enlarged; both copies
  // are set, and UserModelBounds is what later bound computations start from.
  if (std::equal(bounds, bounds + 6, this->ModelBounds))
  {
    return;
  }
  std::copy(bounds, bounds + 6, this->ModelBounds);
  std::copy(bounds, bounds + 6, this->UserModelBounds);
  this->Modified();
}

//------------------------------------------------------------------------------
int vtkModifiedImplicitModeller::FillInputPortInformation(int, vtkInformation* info)
{
  info->Set(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkDataSet");
  // The input is optional; ProcessRequest answers for the case without a connection.
  info->Set(vtkAlgorithm::INPUT_IS_OPTIONAL(), 1);
  return 1;
}

//------------------------------------------------------------------------------
vtkTypeBool vtkModifiedImplicitModeller::ProcessRequest(
  vtkInformation* request, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  // Without an input the output keeps what it holds.
  if (request->Has(vtkDemandDrivenPipeline::REQUEST_DATA_NOT_GENERATED()))
  {
    // With no input connected the output is marked as not generated, so the executive leaves the
    // data it holds as it is.
    if (this->GetNumberOfInputConnections(0) == 0)
    {
      outputVector->GetInformationObject(0)->Set(vtkDemandDrivenPipeline::DATA_NOT_GENERATED(), 1);
    }
    return 1;
  }
  if (request->Has(vtkDemandDrivenPipeline::REQUEST_DATA()) &&
    this->GetNumberOfInputConnections(0) == 0)
  {
    // A data request without an input succeeds without running RequestData.
    return 1;
  }
  return this->Superclass::ProcessRequest(request, inputVector, outputVector);
}

//------------------------------------------------------------------------------
int vtkModifiedImplicitModeller::RequestInformation(vtkInformation* vtkNotUsed(request),
  vtkInformationVector** vtkNotUsed(inputVector), vtkInformationVector* outputVector)
{
  vtkInformation* outInfo = outputVector->GetInformationObject(0);
  vtkDataObject::SetPointDataActiveScalarInfo(outInfo, this->OutputScalarType, 1);
  // Sample dimensions of 50 give an extent of 0..49 on each axis.
  outInfo->Set(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT(), 0, this->SampleDimensions[0] - 1,
    0, this->SampleDimensions[1] - 1, 0, this->SampleDimensions[2] - 1);
  double origin[3], spacing[3];
  for (int i = 0; i < 3; ++i)
  {
    origin[i] = this->ModelBounds[2 * i];
    // Spacing comes from the current ModelBounds; bounds 0..1 with 50 samples give 1/49, and the
    // initial all-zero bounds give 0 until ComputeModelBounds runs.
    spacing[i] = this->SampleDimensions[i] <= 1
      ? 1.0
      : (this->ModelBounds[2 * i + 1] - this->ModelBounds[2 * i]) / (this->SampleDimensions[i] - 1);
  }
  outInfo->Set(vtkDataObject::ORIGIN(), origin, 3);
  outInfo->Set(vtkDataObject::SPACING(), spacing, 3);
  return 1;
}

//------------------------------------------------------------------------------
int vtkModifiedImplicitModeller::RequestData(vtkInformation* vtkNotUsed(request),
  vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  vtkImageData* output = vtkImageData::GetData(outputVector, 0);
  vtkDataSet* input = vtkDataSet::GetData(inputVector[0], 0);
  if (!input || !output)
  {
    return 0;
  }
  // A refused or failed allocation stops the request before any sampling.
  if (!this->StartAppend(output))
  {
    return 0;
  }
  this->Append(output, input);
  this->EndAppend(output);
  return 1;
}

//------------------------------------------------------------------------------
double vtkModifiedImplicitModeller::ComputeModelBounds(vtkDataSet* input)
{
  // 1. Source bounds: the caller's, else the data set's.
  double source[6] = { 0, 0, 0, 0, 0, 0 };
  const double* user = this->UserModelBounds;
  vtkDataSet* dataSet = nullptr;
  // User bounds count only when every min is strictly below its max; the initial zeros fail this,
  // so the data set's bounds are used.
  if (user[0] < user[1] && user[2] < user[3] && user[4] < user[5])
  {
    std::copy(user, user + 6, source);
  }
  else
  {
    dataSet = input;
    if (!dataSet && this->GetNumberOfInputConnections(0) > 0)
    {
      dataSet = vtkDataSet::SafeDownCast(this->GetInputDataObject(0, 0));
    }
    if (!dataSet)
    {
      vtkErrorMacro("An input must be specified to Compute the model bounds.");
      // The bounds, BoundsComputed and InternalMaxDistance are left unchanged on this path.
      return VTK_FLOAT_MAX;
    }
    dataSet->GetBounds(source);
    // An empty data set reports uninitialized bounds, which become all zeros, so the largest side,
    // the spacing and the reach all come out as 0.
    if (!vtkMath::AreBoundsInitialized(source))
    {
      std::fill(source, source + 6, 0.0);
    }
  }

  // 2. The largest side sets the enlargement and the search distance.
  double largest = 0.0;
  for (int i = 0; i < 3; ++i)
  {
    largest = std::max(largest, source[2 * i + 1] - source[2 * i]);
  }
  for (int i = 0; i < 3; ++i)
  {
    // Every axis grows by the same amount, taken from the largest side: sides of 2, 1 and 1 with
    // AdjustDistance 0.0125 move every face outward by 0.025.
    const double grow = this->AdjustBounds ? largest * this->AdjustDistance : 0.0;
    this->ModelBounds[2 * i] = source[2 * i] - grow;
    this->ModelBounds[2 * i + 1] = source[2 * i + 1] + grow;
  }

  // 3. Origin and spacing of the output and of the pipeline information.
  double origin[3], spacing[3];
  for (int i = 0; i < 3; ++i)
  {
    origin[i] = this->ModelBounds[2 * i];
    // The divisor is at least 1, so a single-sample axis cannot divide by zero.
    spacing[i] = (this->ModelBounds[2 * i + 1] - this->ModelBounds[2 * i]) /
      std::max(1, this->SampleDimensions[i] - 1);
  }
  // Output and pipeline information are both updated so they agree on the geometry.
  if (vtkImageData* output = this->GetOutput())
  {
    output->SetOrigin(origin);
    output->SetSpacing(spacing);
  }
  if (vtkInformation* outInfo = this->GetExecutive()->GetOutputInformation(0))
  {
    outInfo->Set(vtkDataObject::ORIGIN(), origin, 3);
    outInfo->Set(vtkDataObject::SPACING(), spacing, 3);
  }

  this->BoundsComputed = 1;
  // Append compares this with its input to decide whether the bounds must be computed again.
  this->BoundsInput = input ? input : dataSet;
  this->BoundsTime.Modified();
  // With a largest side of 2 and MaximumDistance 0.1 the reach is 0.2.
  this->InternalMaxDistance = largest * this->MaximumDistance;
  return this->InternalMaxDistance;
}

//------------------------------------------------------------------------------
bool vtkModifiedImplicitModeller::StartAppend(vtkImageData* output)
{
  // The type is checked before the size check, which needs CreateDataArray to succeed.
  if (!Sampling::IsNumericType(this->OutputScalarType))
  {
    vtkErrorMacro("Execute: Unknown output ScalarType " << this->OutputScalarType);
    return false;
  }

  // The sample count in vtkIdType; a volume that overflows it, or that would
  // not fit in this machine's memory, is refused before anything is allocated.
  vtkIdType count = 1;
  for (int i = 0; i < 3; ++i)
  {
    const vtkIdType n = this->SampleDimensions[i];
    // The product is tested by division before each multiplication, so count itself never
    // overflows vtkIdType.
    if (n < 1 || count > std::numeric_limits<vtkIdType>::max() / n)
    {
      vtkErrorMacro("The sample volume " << this->SampleDimensions[0] << " x "
                                         << this->SampleDimensions[1] << " x "
                                         << this->SampleDimensions[2] << " is too large.");
      return false;
    }
    count *= n;
  }
  auto scalars = vtk::TakeSmartPointer(vtkDataArray::CreateDataArray(this->OutputScalarType));
  // A float sample thus counts as 6 bytes.
  const double bytesPerSample = scalars->GetDataTypeSize() + 2.0; // the value, its reach flag and ghost flag
  // The total physical memory is the limit; when sysconf cannot report it, 9.0e18 bytes is used
  // instead.
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  const double memory = pages > 0 && pageSize > 0 ? static_cast<double>(pages) * pageSize : 0.0;
  if (static_cast<double>(count) * bytesPerSample > (memory > 0.0 ? memory : 9.0e18))
  {
    vtkErrorMacro("The sample volume " << this->SampleDimensions[0] << " x "
                                       << this->SampleDimensions[1] << " x "
                                       << this->SampleDimensions[2]
                                       << " needs more memory than this machine has.");
    return false;
  }
  scalars->SetNumberOfComponents(1);
  // A failed or short allocation is caught before the array is used.
  if (!scalars->SetNumberOfValues(count) || scalars->GetNumberOfValues() != count)
  {
    vtkErrorMacro("Cannot allocate " << count << " samples.");
    return false;
  }
  try
  {
    // A failure to allocate the flags throws std::bad_alloc, turned here into an error; the output
    // is still unchanged at this point.
    this->Reached.assign(static_cast<size_t>(count), 0);
  }
  catch (const std::bad_alloc&)
  {
    vtkErrorMacro("Cannot allocate " << count << " samples.");
    return false;
  }

  // The output is changed only after every allocation has succeeded.
  output->SetExtent(0, this->SampleDimensions[0] - 1, 0, this->SampleDimensions[1] - 1, 0,
    this->SampleDimensions[2] - 1);
  output->GetPointData()->SetScalars(scalars);
  this->UpdateProgress(0.0);
  this->DataAppended = 1;
  // Fill needs only the scalar pointer and type, and is given the sample count and the cap value.
  Sampling::Volume volume;
  volume.scalars = scalars->GetVoidPointer(0);
  volume.type = this->OutputScalarType;
  Sampling::Fill(volume, count, this->CapValue);
  return true;
}

//------------------------------------------------------------------------------
void vtkModifiedImplicitModeller::Append(vtkImageData* output, vtkDataSet* input)
{
  // Bounds made from another input, an older state of it, or other settings
  // are made again.
  if (!this->BoundsComputed || input != this->BoundsInput ||
    input->GetMTime() > this->BoundsTime.GetMTime() ||
    this->GetMTime() > this->BoundsTime.GetMTime())
  {
    // BoundsComputed starts at 0, and any setter that calls Modified makes this object newer than
    // BoundsTime, so the bounds follow the latest settings.
    this->ComputeModelBounds(input);
  }
  vtkDataArray* scalars = output->GetPointData()->GetScalars();
  // A length mismatch means StartAppend did not run for the current sample dimensions, so nothing
  // is sampled.
  if (!scalars || this->Reached.size() != static_cast<size_t>(scalars->GetNumberOfTuples()))
  {
    vtkErrorMacro("Sanity check failed.");
    return;
  }
  // The output geometry is reset to the geometry that the sampling uses.
  const Sampling::Volume volume = this->VolumeOf(scalars);
  output->SetOrigin(volume.origin);
  output->SetSpacing(volume.spacing);

  const double d = this->InternalMaxDistance;
  Sampling::Conversion conversion;
  // Integer outputs get the cap; with ScaleToMaximumDistance, a reach of 0.2 and a cap of 255 give
  // a scale of 1275 and a back factor of 1/1275.
  if (this->OutputScalarType != VTK_FLOAT && this->OutputScalarType != VTK_DOUBLE)
  {
    conversion.cap = this->CapValue;
    if (this->ScaleToMaximumDistance && d > 0.0 && this->CapValue != 0.0)
    {
      conversion.scale = this->CapValue / d;
      conversion.back = d / this->CapValue;
    }
  }
  // ProcessMode 1 samples per cell; any other value samples per voxel with the locator level and
  // the threader.
  if (this->ProcessMode == 1)
  {
    Sampling::SamplePerCell(input, volume, d, conversion, this);
  }
  else
  {
    Sampling::SamplePerVoxel(input, volume, d, conversion, this->LocatorMaxLevel, this->Threader,
      this->NumberOfThreads, this);
  }
}

//------------------------------------------------------------------------------
void vtkModifiedImplicitModeller::EndAppend(vtkImageData* output)
{
  vtkDataArray* scalars = output->GetPointData()->GetScalars();
  if (!scalars || this->Reached.size() != static_cast<size_t>(scalars->GetNumberOfTuples()))
  {
    vtkErrorMacro("Sanity check failed.");
    return;
  }
  // Capping runs before hiding, so the capped faces are hidden too.
  if (this->Capping)
  {
    this->Cap(scalars);
  }
  this->HideSamplesWithoutSurface(output);
  this->UpdateProgress(1.0);
}

//------------------------------------------------------------------------------
void vtkModifiedImplicitModeller::HideSamplesWithoutSurface(vtkImageData* output)
{
  // A sample out of reach (or capped) says nothing of the side it lies on: the
  // contour makes no crossing next to it, so an open surface gets no sheet at
  // the edge of the reach and an input without cells no surface at all.
  const vtkIdType count = output->GetNumberOfPoints();
  // Without matching flags no ghost array is added.
  if (this->Reached.size() != static_cast<size_t>(count))
  {
    return;
  }
  vtkNew<vtkUnsignedCharArray> ghosts;
  ghosts->SetName(vtkDataSetAttributes::GhostArrayName());
  ghosts->SetNumberOfValues(count);
  unsigned char* flags = ghosts->GetPointer(0);
  for (vtkIdType i = 0; i < count; ++i)
  {
    // Reached samples get 0; the rest are marked as hidden points.
    flags[i] = this->Reached[i] ? 0 : vtkDataSetAttributes::HIDDENPOINT;
  }
  // The array is added under the standard ghost array name.
  output->GetPointData()->AddArray(ghosts);
}

//------------------------------------------------------------------------------
ImplicitModellerSampling::Volume vtkModifiedImplicitModeller::VolumeOf(vtkDataArray* scalars)
{
  Sampling::Volume volume;
  volume.scalars = scalars->GetVoidPointer(0);
  volume.type = this->OutputScalarType;
  // This pointer stays valid until Reached is reallocated, which only StartAppend does.
  volume.reached = this->Reached.data();
  std::copy(this->SampleDimensions, this->SampleDimensions + 3, volume.dims);
  for (int i = 0; i < 3; ++i)
  {
    volume.origin[i] = this->ModelBounds[2 * i];
    // The same spacing formula as in ComputeModelBounds, so the volume matches the output
    // geometry.
    volume.spacing[i] = (this->ModelBounds[2 * i + 1] - this->ModelBounds[2 * i]) /
      std::max(1, this->SampleDimensions[i] - 1);
  }
  return volume;
}

//------------------------------------------------------------------------------
void vtkModifiedImplicitModeller::Cap(vtkDataArray* scalars)
{
  // The faces hold the cap, the value of samples out of reach: no surface
  // crosses them. Capped samples count as not reached.
  const double value = this->CapValue;
  const int* d = this->SampleDimensions;
  const vtkIdType sliceSize = static_cast<vtkIdType>(d[0]) * d[1];
  // The index runs x fastest: with 50 samples per axis, (1, 2, 3) maps to 1 + 2·50 + 3·2500 =
  // 7601; k is multiplied by a vtkIdType slice size, so large volumes do not overflow int.
  auto index = [&](int i, int j, int k) { return i + static_cast<vtkIdType>(j) * d[0] + k * sliceSize; };
  // The z faces are written first, then for each slice the x and y faces; edge samples are written
  // more than once with the same value.
  for (int j = 0; j < d[1]; ++j)
  {
    for (int i = 0; i < d[0]; ++i)
    {
      for (const vtkIdType at : { index(i, j, 0), index(i, j, d[2] - 1) })
      {
        scalars->SetComponent(at, 0, value);
        this->Reached[at] = 0;
      }
    }
  }
  for (int k = 0; k < d[2]; ++k)
  {
    for (int j = 0; j < d[1]; ++j)
    {
      for (const vtkIdType at : { index(0, j, k), index(d[0] - 1, j, k) })
      {
        scalars->SetComponent(at, 0, value);
        this->Reached[at] = 0;
      }
    }
    for (int i = 0; i < d[0]; ++i)
    {
      for (const vtkIdType at : { index(i, 0, k), index(i, d[1] - 1, k) })
      {
        scalars->SetComponent(at, 0, value);
        this->Reached[at] = 0;
      }
    }
  }
}

//------------------------------------------------------------------------------
void vtkModifiedImplicitModeller::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "Maximum Distance: " << this->MaximumDistance << "\n";
  os << indent << "OutputScalarType: " << this->OutputScalarType << "\n";
  os << indent << "Sample Dimensions: (" << this->SampleDimensions[0] << ", "
     << this->SampleDimensions[1] << ", " << this->SampleDimensions[2] << ")\n";
  os << indent << "ModelBounds: \n";
  os << indent << "  Xmin,Xmax: (" << this->ModelBounds[0] << ", " << this->ModelBounds[1] << ")\n";
  os << indent << "  Ymin,Ymax: (" << this->ModelBounds[2] << ", " << this->ModelBounds[3] << ")\n";
  os << indent << "  Zmin,Zmax: (" << this->ModelBounds[4] << ", " << this->ModelBounds[5] << ")\n";
  os << indent << "ScaleToMaximumDistance: " << (this->ScaleToMaximumDistance ? "On\n" : "Off\n");
  os << indent << "AdjustBounds: " << (this->AdjustBounds ? "On\n" : "Off\n");
  os << indent << "Adjust Distance: " << this->AdjustDistance << "\n";
  os << indent << "Process Mode: " << this->ProcessMode << "\n";
  os << indent << "Locator Max Level: " << this->LocatorMaxLevel << "\n";
  os << indent << "Capping: " << (this->Capping ? "On\n" : "Off\n");
  os << indent << "Cap Value: " << this->CapValue << "\n";
  os << indent << "Process Mode: " << (this->ProcessMode == 1 ? "PerCell\n" : "PerVoxel\n");
  os << indent << "Number Of Threads (for PerVoxel mode): " << this->NumberOfThreads << "\n";
}
