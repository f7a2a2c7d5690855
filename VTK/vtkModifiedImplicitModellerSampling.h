// Distance sampling of vtkModifiedImplicitModeller: the per-voxel and per-cell
// passes that write signed distances into its volume. Used by the modeller
// only.
#ifndef vtkModifiedImplicitModellerSampling_h
#define vtkModifiedImplicitModellerSampling_h

#include "vtkType.h"

class vtkAlgorithm;
class vtkDataSet;
class vtkMultiThreader;

namespace ImplicitModellerSampling
{
// The output volume as the passes see it.
struct Volume
{
  void* scalars = nullptr;         // one value per sample, of VTK scalar type `type`
  int type = VTK_FLOAT;
  unsigned char* reached = nullptr; // set to 1 where a pass writes a distance
  int dims[3] = { 0, 0, 0 };
  double origin[3] = { 0, 0, 0 };
  double spacing[3] = { 1, 1, 1 };
};

// How a distance becomes an element of an integer type: clamped at cap, or
// scaled by scale (back undoes the scale when a stored value is read).
// Floating-point types use neither.
struct Conversion
{
  double cap = 0.0;
  double scale = 0.0;
  double back = 0.0;
};

// Types vtkTemplateMacro knows, and those of them that hold negative values.
bool IsNumericType(int type);
bool IsSignedType(int type);

// Writes value into the first count samples.
void Fill(const Volume& volume, vtkIdType count, double value);

// Every sample within d of a cell takes the distance from the plane of its
// nearest cell through the closest point, negative on the side the cell faces;
// z slabs on `threads` threads of threader, progress reported by thread 0.
void SamplePerVoxel(vtkDataSet* input, const Volume& volume, double d, const Conversion& conversion,
  int locatorMaxLevel, vtkMultiThreader* threader, int threads, vtkAlgorithm* progress);

// Every cell writes its Euclidean distance, positive on the side it faces, into
// the samples within d of it that hold a larger magnitude.
void SamplePerCell(vtkDataSet* input, const Volume& volume, double d, const Conversion& conversion,
  vtkAlgorithm* progress);

}

#endif
