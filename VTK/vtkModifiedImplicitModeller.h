/**
 * @class   vtkModifiedImplicitModeller
 * @brief   signed distance field of a data set on a regular volume
 *
 * Samples the distance from the cells of the input (any vtkDataSet; cells of
 * fewer than three points take no part, solid cells count by their faces) on
 * a volume of SampleDimensions points spanning ModelBounds. Every sample
 * starts at CapValue; the samples within InternalMaxDistance of a cell take a
 * signed distance from the nearest one, judged against the plane of that
 * cell's first three points:
 *
 * - PerVoxel (ProcessMode 0): every sample finds its nearest cell; the value
 *   is the distance from that cell's plane through the closest point,
 *   positive inside and negative outside a mesh wound counter-clockwise seen
 *   from outside. The volume is cut into z slabs, one per thread of Threader;
 *   all threads share one read-only search grid over the input's triangles,
 *   so the result is the same for any NumberOfThreads.
 * - PerCell (ProcessMode 1): every cell updates the samples around it with
 *   its Euclidean distance, positive outside and negative inside; the nearest
 *   cell wins, the earlier cell on a tie.
 *
 * Samples out of reach keep CapValue. They hold no surface: the output marks
 * them as hidden points (vtkDataSetAttributes::HIDDENPOINT in the point ghost
 * array), and the contour filter makes no crossing on an edge that ends at
 * one, so the level set 0 holds only the surface near the input. A closed
 * input gives its surface alone, an open one (a scan patch) stays open with no
 * sheet at the edge of the reach, and an input without cells gives nothing.
 * Capping writes CapValue, the value of samples out of reach, on the six faces
 * and hides them too.
 *
 * ModelBounds, when unset (a minimum not below its maximum), come from the
 * input's bounds, enlarged by AdjustDistance times the largest side when
 * AdjustBounds is on; InternalMaxDistance is MaximumDistance times that
 * largest side. Both are computed again when the input or a parameter
 * changes. A volume whose samples overflow vtkIdType or would need more than
 * the machine's memory is refused with an error.
 *
 * Parameters (defaults): SampleDimensions (50, 50, 50), MaximumDistance
 * (0.1, 0..1), ModelBounds (unset), AdjustBounds (on), AdjustDistance
 * (0.0125, -1..1), Capping (on), CapValue (largest value of the output type),
 * ScaleToMaximumDistance (off; integer outputs: InternalMaxDistance maps to
 * CapValue), ProcessMode (0), LocatorMaxLevel (5: the search grid has at most
 * 2^LocatorMaxLevel buckets per axis), NumberOfThreads (the processor count,
 * 1..64), OutputScalarType (VTK_FLOAT).
 */

#ifndef vtkModifiedImplicitModeller_h
#define vtkModifiedImplicitModeller_h

#include "vtkImageAlgorithm.h"
#include "vtkThreads.h" // for VTK_MAX_THREADS

#include <vector>

class vtkDataArray;
class vtkDataSet;
class vtkMultiThreader;
namespace ImplicitModellerSampling
{
struct Volume;
}

class vtkModifiedImplicitModeller : public vtkImageAlgorithm
{
public:
  static vtkModifiedImplicitModeller* New();
  vtkTypeMacro(vtkModifiedImplicitModeller, vtkImageAlgorithm);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  // Model bounds and search distance from the given data set (or the input);
  // returns InternalMaxDistance, or VTK_FLOAT_MAX without a data set.
  double ComputeModelBounds(vtkDataSet* input = nullptr);

  vtkGetVectorMacro(SampleDimensions, int, 3);
  void SetSampleDimensions(int i, int j, int k);
  void SetSampleDimensions(const int dim[3]);

  vtkSetClampMacro(MaximumDistance, double, 0.0, 1.0);
  vtkGetMacro(MaximumDistance, double);

  void SetModelBounds(double xmin, double xmax, double ymin, double ymax, double zmin, double zmax);
  void SetModelBounds(const double bounds[6]);
  vtkGetVectorMacro(ModelBounds, double, 6);

  vtkSetMacro(AdjustBounds, vtkTypeBool);
  vtkGetMacro(AdjustBounds, vtkTypeBool);
  vtkBooleanMacro(AdjustBounds, vtkTypeBool);

  vtkSetClampMacro(AdjustDistance, double, -1.0, 1.0);
  vtkGetMacro(AdjustDistance, double);

  vtkSetMacro(Capping, vtkTypeBool);
  vtkGetMacro(Capping, vtkTypeBool);
  vtkBooleanMacro(Capping, vtkTypeBool);

  void SetCapValue(double value);
  vtkGetMacro(CapValue, double);

  vtkSetMacro(ScaleToMaximumDistance, vtkTypeBool);
  vtkGetMacro(ScaleToMaximumDistance, vtkTypeBool);
  vtkBooleanMacro(ScaleToMaximumDistance, vtkTypeBool);

  vtkSetClampMacro(ProcessMode, int, 0, 1);
  vtkGetMacro(ProcessMode, int);
  void SetProcessModeToPerVoxel() { this->SetProcessMode(0); }
  void SetProcessModeToPerCell() { this->SetProcessMode(1); }

  vtkSetMacro(LocatorMaxLevel, int);
  vtkGetMacro(LocatorMaxLevel, int);

  vtkSetClampMacro(NumberOfThreads, int, 1, VTK_MAX_THREADS);
  vtkGetMacro(NumberOfThreads, int);

  // Also resets CapValue to the largest value of the type.
  void SetOutputScalarType(int type);
  vtkGetMacro(OutputScalarType, int);
  void SetOutputScalarTypeToFloat() { this->SetOutputScalarType(VTK_FLOAT); }
  void SetOutputScalarTypeToDouble() { this->SetOutputScalarType(VTK_DOUBLE); }
  void SetOutputScalarTypeToShort() { this->SetOutputScalarType(VTK_SHORT); }
  void SetOutputScalarTypeToUnsignedChar() { this->SetOutputScalarType(VTK_UNSIGNED_CHAR); }

  vtkGetMacro(InternalMaxDistance, double);
  vtkGetMacro(DataAppended, int);

  // Largest value of a VTK scalar type (1e38 as a float for VTK_FLOAT,
  // 1e299 for VTK_DOUBLE, 0 for non-numeric types).
  static double GetScalarTypeMax(int type);

protected:
  vtkModifiedImplicitModeller();
  ~vtkModifiedImplicitModeller() override;

  vtkTypeBool ProcessRequest(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;
  int FillInputPortInformation(int port, vtkInformation* info) override;
  int RequestInformation(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;
  int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;

  // The append sequence of one update: fill the volume with CapValue, sample
  // the distances of one data set, then cap and hide the samples out of reach.
  bool StartAppend(vtkImageData* output);
  void Append(vtkImageData* output, vtkDataSet* input);
  void EndAppend(vtkImageData* output);
  void Cap(vtkDataArray* scalars);
  void HideSamplesWithoutSurface(vtkImageData* output);
  // The volume of these scalars as the distance passes see it.
  ImplicitModellerSampling::Volume VolumeOf(vtkDataArray* scalars);

  vtkMultiThreader* Threader;
  int NumberOfThreads;
  int SampleDimensions[3];
  double MaximumDistance;
  double ModelBounds[6];
  vtkTypeBool Capping;
  double CapValue;
  int DataAppended;
  vtkTypeBool AdjustBounds;
  double AdjustDistance;
  int ProcessMode;
  int LocatorMaxLevel;
  int OutputScalarType;
  vtkTypeBool ScaleToMaximumDistance;
  int BoundsComputed;
  double InternalMaxDistance;

  // What the computed bounds were made from: the bounds the caller set, the
  // data set and the time, so a changed input or parameter computes them anew.
  double UserModelBounds[6];
  vtkDataSet* BoundsInput;
  vtkTimeStamp BoundsTime;

  // 1 for every sample that received a distance in this update (and was not
  // capped).
  std::vector<unsigned char> Reached;

private:
  vtkModifiedImplicitModeller(const vtkModifiedImplicitModeller&) = delete;
  void operator=(const vtkModifiedImplicitModeller&) = delete;
};

#endif
