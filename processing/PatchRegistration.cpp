/*
 * Aligns the scan patches to one another and rebuilds the model from them. RegisterAllPatches
 * keeps patch 0 fixed and passes each later patch with polygons to RegisterPatchSteps against a
 * Reference holding the union of the patches before it. Each step selects strongly curved points,
 * pairs them with the points where the lines along their normals cut nearby reference triangles,
 * fits a rigid landmark transform and moves the patch with ApplyPatchTransform, which also turns
 * its normals; the steps are reverted if the patch ends farther from the reference.
 * FastRegisterPatches instead fits each patch to the growing reference with VTK's ICP through
 * ComputePatchICP.
 */
#include "processing/PatchRegistration.h"

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCurvatures.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkIdList.h>
#include <vtkIterativeClosestPointTransform.h>
#include <vtkLandmarkTransform.h>
#include <vtkMatrix4x4.h>
#include <vtkPointData.h>
#include <vtkPointLocator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkVertexGlyphFilter.h>

#include <cmath>
#include <exception>

#include "app/model/Model.h"
#include "app/model/ScanPatch.h"
#include "app/seam/UserInterface.h"
#include "processing/PatchTools.h"
#include "processing/ProcessingFrame.h"
#include "scan/ScanState.h"

namespace {

double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Cross(a, b) is a × b, so swapping the arguments flips the result.
void Cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

void Sub(const double a[3], const double b[3], double out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = a[k] - b[k];
}

// The reference meshes, a searchable copy of their union and its locator.
struct Reference {
  // The append filter keeps every mesh added so far; data and locator are rebuilt from its output
  // on each Add.
  vtkSmartPointer<vtkAppendPolyData> append = vtkSmartPointer<vtkAppendPolyData>::New();
  vtkSmartPointer<vtkPolyData> data = vtkSmartPointer<vtkPolyData>::New();
  vtkSmartPointer<vtkPointLocator> locator = vtkSmartPointer<vtkPointLocator>::New();

  // Deep-copies mesh so later moves of the patch do not move the reference. Links are built
  // because FindPatchCorrespondences asks the union for the cells around a point, and the locator
  // is rebuilt so searches see the new points.
  void Add(vtkPolyData* mesh) {
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh);
    append->AddInputData(copy);
    append->Update();
    data = vtkSmartPointer<vtkPolyData>::New();
    data->ShallowCopy(append->GetOutput());
    data->BuildLinks();
    locator = vtkSmartPointer<vtkPointLocator>::New();
    locator->SetDataSet(data);
    locator->BuildLocator();
  }
};

// How far the patch lies from the reference: the mean distance from each of its points to
// the nearest reference point, a point with none within the radius counting as the radius.
double MeanGap(vtkPolyData* mesh, vtkPointLocator* locator, double radius) {
  // A null or empty mesh gives 0. Example with radius 1: gaps 0.1 and 0.3 and one point with no
  // reference point in reach give (0.1 + 0.3 + 1) / 3 ≈ 0.47.
  const vtkIdType n = mesh ? mesh->GetNumberOfPoints() : 0;
  if (n <= 0) return 0.0;
  double sum = 0.0;
  for (vtkIdType i = 0; i < n; ++i) {
    double x[3], dist2 = 0.0;
    mesh->GetPoint(i, x);
    sum += locator->FindClosestPointWithinRadius(radius, x, dist2) >= 0 ? std::sqrt(dist2) : radius;
  }
  return sum / static_cast<double>(n);
}

// The steps of one patch against the reference.
void RegisterPatchSteps(int index, Reference& reference, int iterations, double overlapRadius,
                        double curvatureThreshold, double stopChange, double normalAgreement) {
  ScanPatch& patch = gScanPatches[index];
  vtkPolyData* mesh = patch.normals->GetOutput();
  // Border points of open scans make vtkCurvatures warn once per point.
  const int warnings = vtkObject::GetGlobalWarningDisplay();
  vtkObject::GlobalWarningDisplayOff();
  // Both curvature filters stay on the patch; the selection below reads their scalars.
  patch.curvatures1 = vtkSmartPointer<vtkCurvatures>::New();
  patch.curvatures1->SetInputData(mesh);
  patch.curvatures1->SetCurvatureTypeToMaximum();
  patch.curvatures1->Update();
  patch.curvatures2 = vtkSmartPointer<vtkCurvatures>::New();
  patch.curvatures2->SetInputData(mesh);
  patch.curvatures2->SetCurvatureTypeToMinimum();
  patch.curvatures2->Update();
  vtkObject::SetGlobalWarningDisplay(warnings);
  // The curved point ids are chosen once; moves keep point ids, so the same points are paired in
  // every step.
  std::vector<int> ids;
  SelectPointsByCurvature(patch.normals, patch.curvatures1, patch.curvatures2, curvatureThreshold, &ids);
  // With no reference polygons the curvatures are still computed but the patch is not moved.
  if (reference.data->GetNumberOfPolys() <= 0) return;
  auto source = vtkSmartPointer<vtkPoints>::New();
  auto target = vtkSmartPointer<vtkPoints>::New();
  // ring holds the mean pair distances of the last five steps, each in slot step % 5.
  double ring[5] = {0, 0, 0, 0, 0};
  // Until step 6 change stays 1.0: with stopChange at or above 1.0 only one step runs, otherwise
  // min(iterations, 6) steps run at least, unless a step finds no pairs.
  double change = 1.0;
  int step = 0;
  // Pairs from a few curved points in one spot can agree with each other and still swing
  // the rest of the patch away: the steps stand only when the patch ends no farther from
  // the reference than it started.
  const double gapBefore = MeanGap(patch.normals->GetOutput(), reference.locator, overlapRadius);
  // The starting mesh, normals included, is kept so the steps can be reverted below.
  auto start = vtkSmartPointer<vtkPolyData>::New();
  start->DeepCopy(patch.normals->GetOutput());
  int applied = 0;
  do {
    ++step;
    double mean = 0.0;
    const int pairs = FindPatchCorrespondences(gScanPatches[index].normals, reference.locator, ids, overlapRadius,
                                               normalAgreement, source, target, &mean);
    // Without pairs there is nothing to fit: the patch stays where it is.
    if (pairs == 0) break;
    // A rigid fit of the patch's points onto their cut points; the matrix is copied out row-major,
    // matrix[4 * r + c] = m(r, c), the layout ApplyPatchTransform reads.
    auto landmarks = vtkSmartPointer<vtkLandmarkTransform>::New();
    landmarks->SetSourceLandmarks(source);
    landmarks->SetTargetLandmarks(target);
    landmarks->SetModeToRigidBody();
    landmarks->Update();
    double matrix[16];
    vtkMatrix4x4* m = landmarks->GetMatrix();
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) matrix[4 * r + c] = m->GetElement(r, c);
    ApplyPatchTransform(index, matrix);
    ++applied;
    // From step 6 on, change compares this step's mean with that of five steps earlier, still in
    // the slot before it is overwritten: at step 6 slot 1 holds step 1's mean.
    if (step >= 6) change = std::fabs(mean - ring[step % 5]);
    ring[step % 5] = mean;
  } while (change > stopChange && step < iterations);
  // The moves stand when at least one was applied and the gap did not grow; an equal gap keeps
  // them.
  if (applied == 0 || MeanGap(patch.normals->GetOutput(), reference.locator, overlapRadius) <= gapBefore) return;
  // Back where it started, normals included (as a move leaves them).
  vtkDataArray* normals = start->GetPointData()->GetNormals();
  // The saved start becomes the filter's input again; point-normal computation is off and the
  // saved normals are put back on the output.
  patch.normals->SetInputData(start);
  patch.normals->ComputePointNormalsOff();
  patch.normals->Update();
  if (normals) patch.normals->GetOutput()->GetPointData()->SetNormals(normals);
}

void ReportRegistrationFailure(const char* what) { ReportProcessingFailure(what); }

}  // namespace

// Cuts the infinite line through x and q with the plane of triangle a, b, c and tells whether the
// cut lies in the triangle. normal receives the unit normal of (c − b) × (a − b); cut is x when
// the triangle has no area or the line runs parallel to the plane, both false. Example: a =
// (0,0,0), b = (1,0,0), c = (0,1,0), x = (0.2,0.2,1), q = (0.2,0.2,−1) give normal (0,0,1), t =
// 0.5, cut (0.2,0.2,0), u = 0.6, v = w = 0.2: true.
bool IntersectLineTriangle(const double x[3], const double q[3], const double a[3], const double b[3],
                           const double c[3], double cut[3], double normal[3]) {
  double cb[3], ab[3];
  Sub(c, b, cb);
  Sub(a, b, ab);
  Cross(cb, ab, normal);
  const double length = std::sqrt(Dot(normal, normal));
  if (length != 0.0)
    for (int k = 0; k < 3; ++k) normal[k] /= length;
  double direction[3], toA[3];
  Sub(q, x, direction);
  Sub(a, x, toA);
  const double denominator = Dot(normal, direction);
  for (int k = 0; k < 3; ++k) cut[k] = x[k];
  if (length == 0.0 || std::fabs(denominator) < 1e-300) return false;
  // t is not limited to 0..1, so the cut may lie beyond q or behind x.
  const double t = Dot(normal, toA) / denominator;
  for (int k = 0; k < 3; ++k) cut[k] = x[k] + t * direction[k];
  // Barycentric coordinates of the cut point in the triangle's plane.
  double e0[3], e1[3], p[3];
  Sub(b, a, e0);
  Sub(c, a, e1);
  Sub(cut, a, p);
  const double d00 = Dot(e0, e0), d01 = Dot(e0, e1), d11 = Dot(e1, e1);
  const double d20 = Dot(p, e0), d21 = Dot(p, e1);
  const double det = d00 * d11 - d01 * d01;
  if (det <= 0.0) return false;
  const double v = (d11 * d20 - d01 * d21) / det;
  const double w = (d00 * d21 - d01 * d20) / det;
  const double u = 1.0 - v - w;
  // Points up to the tolerance outside an edge still count as inside.
  const double tol = kBarycentricTolerance;
  return u >= -tol && v >= -tol && w >= -tol;
}

void SelectPointsByCurvature(vtkPolyDataNormals* normals, vtkCurvatures* maxCurvature, vtkCurvatures* minCurvature,
                             double threshold, std::vector<int>* ids) {
  ids->clear();
  vtkPolyData* mesh = normals ? normals->GetOutput() : nullptr;
  if (!mesh || !maxCurvature || !minCurvature) return;
  vtkDataArray* kmax = maxCurvature->GetOutput()->GetPointData()->GetScalars();
  vtkDataArray* kmin = minCurvature->GetOutput()->GetPointData()->GetScalars();
  if (!kmax || !kmin) return;
  // Only ids present in the mesh and in both curvature arrays are tested.
  const vtkIdType n = std::min({mesh->GetNumberOfPoints(), kmax->GetNumberOfTuples(), kmin->GetNumberOfTuples()});
  for (vtkIdType i = 0; i < n; ++i)
    if (kmax->GetComponent(i, 0) > threshold || kmin->GetComponent(i, 0) < -threshold) ids->push_back(static_cast<int>(i));
}

// For each selected point, follows the line along its normal to the first agreeing reference
// triangle round its nearest reference point and pairs the point with the cut. The locator's data
// set must be a vtkPolyData with links built, as Reference::Add leaves it. source and target are
// refilled in pair order; meanDistance becomes the mean pair distance, 0 with no pairs.
int FindPatchCorrespondences(vtkPolyDataNormals* normals, vtkPointLocator* locator, const std::vector<int>& ids,
                             double radius, double normalAgreement, vtkPoints* source, vtkPoints* target,
                             double* meanDistance) {
  source->Reset();
  target->Reset();
  *meanDistance = 0.0;
  vtkPolyData* mesh = normals ? normals->GetOutput() : nullptr;
  vtkPolyData* reference = locator ? vtkPolyData::SafeDownCast(locator->GetDataSet()) : nullptr;
  vtkDataArray* pointNormals = mesh ? mesh->GetPointData()->GetNormals() : nullptr;
  if (!mesh || !reference || !pointNormals) return 0;
  auto cells = vtkSmartPointer<vtkIdList>::New();
  const vtkIdType pointCount = std::min(mesh->GetNumberOfPoints(), pointNormals->GetNumberOfTuples());
  for (int id : ids) {
    if (id < 0 || id >= pointCount) continue;
    double x[3], n[3], q[3];
    mesh->GetPoint(id, x);
    pointNormals->GetTuple(id, n);
    // q only sets the line's direction; the cut may lie on either side of x.
    for (int k = 0; k < 3; ++k) q[k] = x[k] + radius * n[k];
    double dist2 = 0.0;
    const vtkIdType nearest = locator->FindClosestPointWithinRadius(radius, x, dist2);
    if (nearest < 0) continue;
    // Only the cells sharing the nearest reference point are tried.
    reference->GetPointCells(nearest, cells);
    for (vtkIdType c = 0; c < cells->GetNumberOfIds(); ++c) {
      vtkIdType count = 0;
      const vtkIdType* corners = nullptr;
      reference->GetCellPoints(cells->GetId(c), count, corners);
      if (count != 3) continue;
      double a[3], b[3], cc[3], cut[3], m[3];
      reference->GetPoint(corners[0], a);
      reference->GetPoint(corners[1], b);
      reference->GetPoint(corners[2], cc);
      // The sign of the normal product is ignored, so triangles facing the other way still agree;
      // non-triangle cells are skipped.
      if (!IntersectLineTriangle(x, q, a, b, cc, cut, m) || std::fabs(Dot(m, n)) <= normalAgreement) continue;
      double d[3];
      Sub(x, cut, d);
      const double distance = std::sqrt(Dot(d, d));
      // The first triangle that is cut and agrees ends the search for this point, whether or not
      // its cut is near enough to pair.
      if (distance < radius) {
        source->InsertNextPoint(x);
        target->InsertNextPoint(cut);
        *meanDistance += distance;
      }
      break;
    }
  }
  const int pairs = static_cast<int>(source->GetNumberOfPoints());
  if (pairs > 0) *meanDistance /= pairs;
  return pairs;
}

// Moves the patch by a row-major 4×4 matrix and turns its point normals by the upper-left 3×3
// block only, so the translation leaves directions alone.
void ApplyPatchTransform(int patchIndex, const double matrix[16]) {
  if (!PatchRecordsExist(patchIndex + 1) || patchIndex < 0) return;
  ScanPatch& patch = gScanPatches[patchIndex];
  vtkPolyData* mesh = patch.normals->GetOutput();
  vtkDataArray* oldNormals = mesh->GetPointData()->GetNormals();
  auto rotated = vtkSmartPointer<vtkDoubleArray>::New();
  rotated->SetNumberOfComponents(3);
  rotated->SetName("Normals");
  if (oldNormals) {
    rotated->SetNumberOfTuples(oldNormals->GetNumberOfTuples());
    for (vtkIdType i = 0; i < oldNormals->GetNumberOfTuples(); ++i) {
      double n[3];
      oldNormals->GetTuple(i, n);
      const double r[3] = {matrix[0] * n[0] + matrix[1] * n[1] + matrix[2] * n[2],
                           matrix[4] * n[0] + matrix[5] * n[1] + matrix[6] * n[2],
                           matrix[8] * n[0] + matrix[9] * n[1] + matrix[10] * n[2]};
      rotated->SetTuple(i, r);
    }
  }
  auto transform = vtkSmartPointer<vtkTransform>::New();
  transform->Identity();
  transform->Concatenate(matrix);
  auto copy = vtkSmartPointer<vtkPolyData>::New();
  // The transform runs on a deep copy and its output is copied again, so the filter's new input
  // shares no data with the old mesh.
  copy->DeepCopy(mesh);
  auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
  filter->SetInputData(copy);
  filter->SetTransform(transform);
  filter->Update();
  auto moved = vtkSmartPointer<vtkPolyData>::New();
  moved->DeepCopy(filter->GetOutput());
  patch.normals->SetInputData(moved);
  // Point normals are not recomputed; the turned ones replace them on the output.
  patch.normals->ComputePointNormalsOff();
  patch.normals->Update();
  if (oldNormals) patch.normals->GetOutput()->GetPointData()->SetNormals(rotated);
}

// Patch 0 stays fixed; each later patch is registered against the union of every patch before it,
// moved or not, and then joins that union. Patches without polygons are not moved but still join.
// An exception ends the loop and is reported; patches already moved stay moved.
void RegisterAllPatches(int iterations, double overlapRadius, double curvatureThreshold, double stopChange,
                        double normalAgreement) {
  if (gPatchCount < 2 || !PatchRecordsExist(gPatchCount) || !PatchMesh(0)->GetPoints()) return;
  try {
    Reference reference;
    reference.Add(PatchMesh(0));
    for (int i = 1; i < gPatchCount; ++i) {
      if (PatchMeshPolygonCount(i) > 0)
        RegisterPatchSteps(i, reference, iterations, overlapRadius, curvatureThreshold, stopChange, normalAgreement);
      reference.Add(PatchMesh(i));
    }
  } catch (const std::exception& e) {
    ReportRegistrationFailure(e.what());
  }
}

// Registers only the last patch, against the one before it alone.
void RegisterLastPatch(int iterations, double overlapRadius, double curvatureThreshold, double stopChange,
                       double normalAgreement) {
  if (gPatchCount < 2 || !PatchRecordsExist(gPatchCount) || !PatchMesh(gPatchCount - 2)->GetPoints()) return;
  try {
    Reference reference;
    reference.Add(PatchMesh(gPatchCount - 2));
    if (PatchMeshPolygonCount(gPatchCount - 1) > 0)
      RegisterPatchSteps(gPatchCount - 1, reference, iterations, overlapRadius, curvatureThreshold, stopChange,
                         normalAgreement);
  } catch (const std::exception& e) {
    ReportRegistrationFailure(e.what());
  }
}

bool RegisterMeshesAndRebuild(int iterations, double overlapRadius, double curvatureThreshold) {
  if (gPatchCount < 2 || !PatchRecordsExist(gPatchCount) || !PatchMesh(0)->GetPoints()) return false;
  // The stop change and normal agreement come from fixed constants. A failure inside registration
  // is reported there and the rebuild still runs; the result is the rebuild's.
  RegisterAllPatches(iterations, overlapRadius, curvatureThreshold, kRegistrationStopChange,
                     kRegistrationNormalAgreement);
  return RebuildModelFromPatchMeshes(AppendPatches(gPatchCount), false, false);
}

vtkSmartPointer<vtkPolyData> ComputePatchICP(int maxLandmarks, int maxIterations, double maxMeanDistance,
                                             vtkSmartPointer<vtkPolyData> source,
                                             vtkSmartPointer<vtkPolyData> target, double matrixOut[16]) {
  try {
    // Null or empty inputs give nullptr, as does any exception.
    if (!source || !target || source->GetNumberOfPoints() < 1 || target->GetNumberOfPoints() < 1) return nullptr;
    // Vertex glyphs give every point a vertex cell, so bare point sets can serve as ICP source and
    // target.
    auto sourceGlyphs = vtkSmartPointer<vtkVertexGlyphFilter>::New();
    sourceGlyphs->SetInputData(source);
    sourceGlyphs->Update();
    auto targetGlyphs = vtkSmartPointer<vtkVertexGlyphFilter>::New();
    targetGlyphs->SetInputData(target);
    targetGlyphs->Update();
    auto icp = vtkSmartPointer<vtkIterativeClosestPointTransform>::New();
    icp->SetSource(sourceGlyphs->GetOutput());
    icp->SetTarget(targetGlyphs->GetOutput());
    icp->GetLandmarkTransform()->SetModeToRigidBody();
    icp->SetMaximumNumberOfLandmarks(maxLandmarks);
    icp->SetMaximumNumberOfIterations(maxIterations);
    // No centroid matching: ICP starts from the present placement. With the mean-distance check
    // off, maxMeanDistance does not end the iterations early.
    icp->StartByMatchingCentroidsOff();
    icp->SetMeanDistanceModeToRMS();
    icp->SetMaximumMeanDistance(maxMeanDistance);
    icp->CheckMeanDistanceOff();
    icp->Modified();
    icp->Update();
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    // The fitted transform is applied to the original source, not its glyphs, so the moved mesh
    // keeps its own cells.
    filter->SetInputData(source);
    filter->SetTransform(icp);
    filter->Update();
    icp->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(filter->GetOutput());
    if (matrixOut) {
      vtkMatrix4x4* m = icp->GetMatrix();
      for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k) matrixOut[4 * j + k] = m->GetElement(k, j);
    }
    return out;
  } catch (const std::exception& e) {
    ReportProcessingFailure(e.what());
  } catch (...) {
    ReportProcessingFailure(nullptr);
  }
  return nullptr;
}

bool FastRegisterPatches(int maxLandmarks, int maxIterations, double maxMeanDistance) {
  if (gSurfaceScanning) {
    // The patches and the model belong to the scan while it runs.
    ShowMessageBox(kStopScanningFirstText, "Warning", MessageIcon::Information);
    return false;
  }
  // Patch 0 must have polygons; it stays fixed and seeds the reference.
  if (gPatchCount < 2 || !PatchRecordsExist(gPatchCount) || PatchMeshPolygonCount(0) <= 0) return false;
  auto reference = vtkSmartPointer<vtkAppendPolyData>::New();
  auto first = vtkSmartPointer<vtkPolyData>::New();
  first->DeepCopy(PatchMesh(0));
  reference->AddInputData(first);
  reference->Update();
  for (int j = 1; j < gPatchCount; ++j) {
    // Patches without polygons, and patches whose ICP fails, are neither moved nor added to the
    // reference.
    if (PatchMeshPolygonCount(j) <= 0) continue;
    auto source = vtkSmartPointer<vtkPolyData>::New();
    source->DeepCopy(PatchMesh(j));
    auto target = vtkSmartPointer<vtkPolyData>::New();
    // Each patch is fitted to a copy of the reference as it stands: patch 0 plus every patch
    // already fitted.
    target->DeepCopy(reference->GetOutput());
    vtkSmartPointer<vtkPolyData> moved = ComputePatchICP(maxLandmarks, maxIterations, maxMeanDistance, source,
                                                         target, nullptr);
    if (!moved) continue;
    SetPatchMeshInput(gScanPatches[j], moved);
    auto added = vtkSmartPointer<vtkPolyData>::New();
    // The moved mesh joins the reference, so later patches are fitted to it in its new place.
    added->DeepCopy(PatchMesh(j));
    reference->AddInputData(added);
    reference->Update();
  }
  // The result is the rebuild's, whether or not any patch moved.
  return RebuildModelFromPatchMeshes(AppendPatches(gPatchCount), false, false);
}
