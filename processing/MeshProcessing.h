// The VTK workers on the current mesh: decimation, hole filling, smoothing, subdivision,
// removal of unused points, merging of overlapping scans and voxelization. Each leaves the
// model as it was when its result holds no surface or a stage fails.
#pragma once

#include <string>

#include <vtkSmartPointer.h>

class vtkPolyData;

// ---- decimation ----
// The method flags of the decimation dialog (exactly one is 1); they outlive its window.
extern int gDecimationUsePro;
extern int gDecimationUseClustering;
extern int gDecimationUseQuadric;
extern const char* const kDecimationColorsDroppedText;
struct DecimationParameters {
  double reductionPercent = 70;
  double featureAngle = 45;
  int xDivisions = 95, yDivisions = 95, zDivisions = 95;
};
// Sets the method flags by the text of the picked menu item; false (unchanged) for any other text.
bool SelectDecimationMethodByText(const char* text);
// Runs the method whose argument is non-zero; true when the model was decimated. A method whose
// result has no colours drops the model's and says so (kDecimationColorsDroppedText).
bool DecimateModel(int usePro, int useClustering, int useQuadric, const DecimationParameters& parameters);

// ---- hole filling ----
// True when the model was replaced by the filled mesh.
bool FillModelHolesWorker(double holeSize);

// ---- smoothing ----
struct VtkSmoothingParameters {
  int iterations = 3;
  double featureAngle = 30, edgeAngle = 90, smoothingFactor = 1;
  bool excludeBorder = false, smoothEdge = false;
};
// laplacian 1: vtkSmoothPolyDataFilter, 0: vtkWindowedSincPolyDataFilter. Positions only.
bool SmoothModelVTK(int laplacian, const VtkSmoothingParameters& parameters);

// ---- subdivision ----
enum VtkSubdivisionType { kSubdivideLinear, kSubdivideLoop, kSubdivideButterfly, kSubdivideSqrt3, kSubdivideCatmullClark };
bool SubdivideModelVTK(int type);
// Drops the points no triangle uses and merges identical ones; gRemovedVertexCount tells how many went.
void RemoveUnusedPointsFromModel();

// ---- merge meshes and voxelize ----
// More samples than this are refused (a large model at a small voxel ratio).
constexpr long long kMaximumVoxelCount = 200LL * 200 * 200;
// The merge grid for bounds at voxelSize: |extent| / voxelSize rounded half away from zero.
void MergeGridDimensions(const double bounds[6], double voxelSize, int dimensions[3]);
// Fewer samples than this across the model's largest side give a merge too coarse to hold its surface.
constexpr int kMergeMinimumSamplesAcross = 10;
// When voxelSize leaves fewer than kMergeMinimumSamplesAcross samples across the largest side of bounds:
// the text that says so, with the model's size and a Voxels Ratio that would do (also written to
// finerRatio; 0 when even the dialog's smallest is too coarse); else empty.
std::string MergeCoarseGridText(const double bounds[6], double voxelSize, double* finerRatio = nullptr);
bool MergeMeshesVTK(double voxelSize, double maximumDistance, vtkSmartPointer<vtkPolyData> input,
                    vtkSmartPointer<vtkPolyData>* output);
bool MergeModelMeshes(double voxelSize, double maximumDistance);
bool VoxelizeMeshVTK(double contourValue, double maximumDistance, int dimX, int dimY, int dimZ,
                     vtkSmartPointer<vtkPolyData> input, vtkSmartPointer<vtkPolyData>* output);
bool VoxelizeModel(double contourValue, double maximumDistance, int dimX, int dimY, int dimZ);
