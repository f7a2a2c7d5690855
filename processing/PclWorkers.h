// The PCL commands' work on the current model and on the scan patches: surfel and moving-least-squares
// smoothing, point-cloud registration, the cleaning filters and the three reconstructions. Each worker
// computes its result before it touches the model, so a failure or an empty result leaves the model as
// it was. They let PCL's exceptions pass; the commands catch them.
#pragma once

#include <functional>

#include "app/model/Model.h"
#include "processing/PclAlgorithms.h"

class vtkPolyData;

// The values of the smoothing dialogs; they outlive their windows.
extern float gSurfelSearchRadius;
extern float gSurfelSmoothingScale;
extern float gRefineSearchRadius;
extern int gRefinePreserveFeatures;
// Back to the start values (5, 1.5, 5, off).
void ResetPclCommandValues();

// Threads the OpenMP normal estimation may use (0 = OpenMP's own setting; never more than the cores).
extern unsigned gNormalEstimationThreads;

// The commands' guard: runs work and turns any exception into the "#11" report (text printed, message
// shown, progress bar reset) and false. With busyFlag the flag is held around the work (refused while any
// busy flag is set) and cleared on every way out.
bool RunPclCommand(int* busyFlag, const std::function<bool()>& work);

// Surfel smoothing of the model's vertices in place; a mesh keeps its triangles and gets new normals.
// True when the positions changed.
bool SurfelSmoothModel(float searchRadius, float scale);
// Moving least squares on the model's vertices in place with gTriangulate2DPreserveFeatures: 1 when at
// least 3 points were fitted and the positions written, else 0 (model unchanged). Normals and buffers
// are left to the caller.
int RefineVerticesMovingLeastSquares(double searchRadius);
// The "Refine Smoothing" command's work: the patches when there are any (their meshes, or their point
// sets), the model otherwise. True when the model changed.
bool RefineSmoothModel(float searchRadius, int preserveFeatures);

// Aligns every patch after the first onto the previous one (incremental) or onto all earlier ones,
// then puts the aligned points into the model; the patch list stays. A patch whose registration found
// no correspondences or did not converge stays where it was; one message names such patches and those
// whose registration rested on fewer than a tenth of their points. Returns the patches aligned.
int RegisterPointCloudsICP(int incremental, const IcpSettings& settings);

// Outcome of a cleaning filter on the model or the patches.
enum class CleaningOutcome { Nothing, Changed, EmptyResultKept, Declined };
CleaningOutcome ApplyCleaningFilters(const CleaningFilterSettings& settings);

// Greedy projection triangulation of every patch (when there are patches) or of the model's vertices.
// True when the model was replaced.
bool GreedyTriangulateModel(const GreedySettings& settings);
// Poisson and Hoppe marching cubes on the model's vertices: the new mesh replaces the model only when it
// has a surface; its vertices take the colour of their nearest input point when the model had colours.
bool PoissonReconstructModel(int kSearch, float depth, float solverDivide, float isoDivide);
bool MarchingCubesReconstructModel(int gridResolution);

// Gives every point of result the colour of the nearest of the count points ("Colors").
void ColorByNearestPoint(vtkPolyData* result, const Float3* points, const ColorRGBA* colors, int count);
