// Rigid registration of patch meshes: the curvature-based steps (high-curvature points paired
// along their normals with the reference's triangles, a rigid fit per step) and the fast
// registration by VTK's iterative closest point. GUI thread; no toolkit calls.
#pragma once

#include <vector>

#include <vtkSmartPointer.h>

class vtkPoints;
class vtkPointLocator;
class vtkPolyData;
class vtkPolyDataNormals;
class vtkCurvatures;

// Parameters of the scanning module's alignment (stop change, then normal agreement); the
// "Register Meshes" dialog passes them in the same order.
constexpr double kRegistrationCurvatureThreshold = 0.5;
constexpr double kRegistrationStopChange = 0.0001;
constexpr double kRegistrationNormalAgreement = 0.8;
// How far outside a triangle, in barycentric units, a cut point still counts as on it.
constexpr double kBarycentricTolerance = 1e-9;

// True when the line through x and q meets triangle abc (edges and corners included, within
// kBarycentricTolerance); the cut point and the unit triangle normal are returned in every
// case (the cut point is x for a line parallel to the plane).
bool IntersectLineTriangle(const double x[3], const double q[3], const double a[3], const double b[3],
                           const double c[3], double cut[3], double normal[3]);
// The ids of the points whose maximum curvature is above threshold or whose minimum curvature
// is below -threshold, in increasing order.
void SelectPointsByCurvature(vtkPolyDataNormals* normals, vtkCurvatures* maxCurvature, vtkCurvatures* minCurvature,
                             double threshold, std::vector<int>* ids);
// The pairs of one step: each selected point, shot along its normal, paired with the cut point
// on a triangle at its nearest reference point. meanDistance is 0 without pairs. The number of pairs.
int FindPatchCorrespondences(vtkPolyDataNormals* normals, vtkPointLocator* locator, const std::vector<int>& ids,
                             double radius, double normalAgreement, vtkPoints* source, vtkPoints* target,
                             double* meanDistance);
// Moves patch patchIndex's mesh (points and normals) by the 4 x 4 matrix given row by row.
void ApplyPatchTransform(int patchIndex, const double matrix[16]);

// Patch 1 onto patch 0, every later patch onto the union of those before it. Moves meshes only.
void RegisterAllPatches(int iterations, double overlapRadius, double curvatureThreshold, double stopChange,
                        double normalAgreement);
// The newest patch onto the one before it.
void RegisterLastPatch(int iterations, double overlapRadius, double curvatureThreshold, double stopChange,
                       double normalAgreement);
// "Register Meshes": RegisterAllPatches with the scanning module's stop change and normal
// agreement, then the model rebuilt from the merged patch meshes. False when nothing changed.
bool RegisterMeshesAndRebuild(int iterations, double overlapRadius, double curvatureThreshold);

// source moved onto target by rigid ICP (every source point a landmark candidate, at most
// maxLandmarks per iteration, maxIterations iterations); matrixOut (may be null) receives the
// matrix in column order. Null after an exception (reported as "#11").
vtkSmartPointer<vtkPolyData> ComputePatchICP(int maxLandmarks, int maxIterations, double maxMeanDistance,
                                             vtkSmartPointer<vtkPolyData> source,
                                             vtkSmartPointer<vtkPolyData> target, double matrixOut[16]);
// Every patch with polygons onto patch 0 and those registered before it, then the model rebuilt
// from the merged meshes. Refused (false) while scanning holds the model.
bool FastRegisterPatches(int maxLandmarks, int maxIterations, double maxMeanDistance);
