// The PCL algorithms behind plain functions on the model's record types and VTK poly data, so that no
// PCL header reaches the rest of the program. Each algorithm lives in its own source file (PCL's
// templates are costly to compile); they throw what PCL throws and leave catching to their callers.
#pragma once

#include <string>
#include <vector>

#include <vtkSmartPointer.h>

#include "app/model/Model.h"

class vtkPolyData;

// Threads for OpenMP normal estimation: wanted (0 = OpenMP's own setting), never more than the cores, at
// least 1.
unsigned NormalEstimationThreads(unsigned wanted);

// ---- smoothing (PclSurfelSmoothing.cpp, PclMlsSmoothing.cpp) ------------------------------------------

// Surfel smoothing: normals estimated within searchRadius on up to threads threads, then each point moved
// along its smoothed normal with the given scale. out gets one point per input point; a point whose
// smoothing gives no finite position keeps its own.
void SurfelSmoothPoints(const Float3* points, int count, float searchRadius, float scale, unsigned threads,
                        std::vector<Float3>* out);
// Moving least squares: every point projected onto a local fit within searchRadius (second-order
// polynomial with polynomialFit, the local plane without). out gets one point per input point, in input
// order; a point the library cannot fit (fewer than 3 neighbours) keeps its place. Returns how many
// points were fitted.
// threads as NormalEstimationThreads takes them; the result does not depend on them.
int MlsSmoothPoints(const Float3* points, int count, double searchRadius, bool polynomialFit,
                    std::vector<Float3>* out, unsigned threads = 0);

// ---- registration (PclRegistration.cpp) --------------------------------------------------------------

struct IcpSettings {
  int maxIterations = 100;
  int ransacIterations = 100;
  double maxCorrespondenceDistance = 1.0;
  double fitnessEpsilon = 0.0001;
};
// How a registration ended: NoCorrespondences when fewer than 3 point pairs lay within the maximum
// correspondence distance (the library then stops).
enum class IcpOutcome { Converged, NotConverged, NoCorrespondences };
struct IcpResult {
  IcpOutcome outcome = IcpOutcome::NoCorrespondences;
  // Source points that had a target point within the maximum correspondence distance in the last
  // iteration: the part of the cloud the registration rests on.
  int pairedPoints = 0;
};
// Iterative closest point of source onto target (SVD estimation). matrix receives the final transform,
// column-major (translation in 12..14); aligned the moved source.
IcpResult AlignPointsICP(const std::vector<Float3>& source, const std::vector<Float3>& target,
                    const IcpSettings& settings, float matrix[16], std::vector<Float3>* aligned);

// ---- cleaning filters (PclFilters.cpp) ---------------------------------------------------------------

enum class CleaningFilter { PassThrough, StatisticalRemoval, RadiusOutlier, Downsampling, OutlierRemoval, VoxelGrid };
struct CleaningFilterSettings {
  CleaningFilter filter = CleaningFilter::StatisticalRemoval;
  float minimum = 0.0f, maximum = 100.0f;  // PassThrough
  std::string axis = "x";                  // "x", "y", "z" or empty
  int nPoints = 10;                        // Statistical Removal
  float threshold = 0.9f;
  float radius = 1.0f;                     // RadiusOutlier Removal
  int minNeighbors = 6;
  double tolerance = 0.001;                // Downsampling, relative to the bounding box
  double percentToRemove = 0.1;            // Outlier Removal, a fraction 0..1
  float leafSize = 0.3f;                   // Voxel Grid
};
// True for the three filters that can mark vertices of a mesh.
bool FilterWorksOnMeshes(CleaningFilter filter);
// The surviving points of the selected filter, with their colours when colors is given (alpha 1 for
// points whose colour the filter made). Returns the survivors' count.
int FilterColoredPoints(const Float3* points, const ColorRGBA* colors, int count,
                        const CleaningFilterSettings& settings, std::vector<Float3>* outPoints,
                        std::vector<ColorRGBA>* outColors);
// The indices of the points the selected filter drops (PassThrough, Statistical or RadiusOutlier
// Removal; empty for the others), in the order the filter reports them.
std::vector<int> FindFilteredOutVertices(const Float3* points, int count, const CleaningFilterSettings& settings);

// ---- surface reconstruction (PclGreedyTriangulation.cpp, PclPoisson.cpp, PclMarchingCubes.cpp) ------

struct GreedySettings {
  int kSearch = 20;
  double radius = 10.0;
  double mu = 1.3;
  int maxNeighbours = 20;
  double maxSurfaceAngleDeg = 45.0;
  double minAngleDeg = 10.0;
  double maxAngleDeg = 120.0;
  int fixNormals = 1;
  int fixFaces = 1;
};
// Greedy projection triangulation of input's points (colours travel along), point normals, the clean
// step and, with fixNormals, the winding repair. True when *out holds at least 2 points and 1 polygon.
// The reconstructions estimate their normals on threads threads (as NormalEstimationThreads takes them);
// the result does not depend on them.
bool TriangulateGreedyProjection(vtkPolyData* input, const GreedySettings& settings,
                                 vtkSmartPointer<vtkPolyData>* out, unsigned threads = 0);

// The deepest Poisson tree and the finest marching-cubes grid accepted (memory, see the sources).
constexpr int kMaxPoissonDepth = 11;
constexpr int kMaxHoppeResolution = 1000;
// Poisson reconstruction of input's points with normals from kSearch neighbours; depth and the divides
// truncated to integers. *out holds what the library made, possibly nothing. Depth outside
// 1..kMaxPoissonDepth gives an empty result without running.
void ReconstructPoisson(vtkPolyData* input, int kSearch, float depth, float solverDivide, float isoDivide,
                        vtkSmartPointer<vtkPolyData>* out, unsigned threads = 0);
// Marching cubes over Hoppe's signed distance on a gridResolution^3 grid spanning the points (normals from
// 100 neighbours, iso level 0.5). Resolutions below 2 or above kMaxHoppeResolution give an empty result
// without running.
void ReconstructMarchingCubesHoppe(vtkPolyData* input, int gridResolution, vtkSmartPointer<vtkPolyData>* out,
                                   unsigned threads = 0);
