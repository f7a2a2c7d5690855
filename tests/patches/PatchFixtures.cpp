/*
 * Builds the meshes, point clouds and patch lists that the patch tests feed to the model code, and
 * resets the global model state around each test. MakeEllipsoid scales a unit sphere through Moved
 * and only then computes point normals, so the normals fit the scaled shape. Every VTK pipeline's
 * output is deep-copied, so the returned data keeps no tie to its filter. SetUp and TearDown both
 * release the patch list, zero the patch count and the scanning flag, and reset the system, so
 * each test starts from an empty model whatever the last one left.
 */
#include "tests/patches/PatchFixtures.h"

#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSphereSource.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <cmath>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/ScanPatch.h"
#include "app/model/VtkConversions.h"
#include "scan/ScanState.h"

vtkSmartPointer<vtkPolyData> MakeEllipsoid(int resolution) {
  auto sphere = vtkSmartPointer<vtkSphereSource>::New();
  sphere->SetRadius(1.0);
  sphere->SetThetaResolution(resolution);
  sphere->SetPhiResolution(resolution);
  sphere->Update();
  auto scale = vtkSmartPointer<vtkTransform>::New();
  scale->Scale(1.0, 0.7, 0.5);
  auto scaled = Moved(sphere->GetOutput(), scale);
  auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
  normals->SetInputData(scaled);
  // Splitting is off so each point keeps one normal and no point is duplicated along sharp edges;
  // the point count and order then stay those of the sphere, which LargestPointDistance relies on.
  normals->ComputePointNormalsOn();
  normals->SplittingOff();
  normals->Update();
  auto out = vtkSmartPointer<vtkPolyData>::New();
  out->DeepCopy(normals->GetOutput());
  return out;
}

vtkSmartPointer<vtkPolyData> Moved(vtkPolyData* data, vtkTransform* transform) {
  auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
  filter->SetInputData(data);
  filter->SetTransform(transform);
  filter->Update();
  auto out = vtkSmartPointer<vtkPolyData>::New();
  out->DeepCopy(filter->GetOutput());
  return out;
}

vtkSmartPointer<vtkPolyData> CloudOf(const std::vector<Float3>& points) {
  vtkSmartPointer<vtkPolyData> data;
  // Only points are handed over; data starts empty and is filled by the conversion call.
  ConvertArraysToPolyData(points.data(), nullptr, nullptr, static_cast<int>(points.size()), 0, data);
  return data;
}

std::vector<Float3> LinePoints(int n, float start, float step, float y) {
  std::vector<Float3> points;
  // For example LinePoints(3, 0, 1, 2) gives (0, 2, 0), (1, 2, 0) and (2, 2, 0).
  for (int i = 0; i < n; ++i) points.push_back(Float3{start + i * step, y, 0.0f});
  return points;
}

void MakePatchList(int count) {
  // Being an ASSERT inside a void helper, a failed allocation returns from this helper only; the
  // calling test carries on.
  ASSERT_TRUE(AllocatePatchList(count));
  gPatchCount = count;
}

double LargestPointDistance(vtkPolyData* a, vtkPolyData* b) {
  double largest = 0.0;
  // Points are matched by index, so both sets must share point order; only the first min(count)
  // points are compared.
  const vtkIdType n = std::min(a->GetNumberOfPoints(), b->GetNumberOfPoints());
  for (vtkIdType i = 0; i < n; ++i) {
    double p[3], q[3];
    a->GetPoint(i, p);
    b->GetPoint(i, q);
    largest = std::max(largest, std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                                          (p[2] - q[2]) * (p[2] - q[2])));
  }
  return largest;
}

void PatchTest::SetUp() {
  ResetSystem(true);
  ReleasePatchList();
  gPatchCount = 0;
  gSurfaceScanning = 0;
}

void PatchTest::TearDown() {
  ReleasePatchList();
  gPatchCount = 0;
  gSurfaceScanning = 0;
  // Unlike SetUp, TearDown also returns the scan state to its default.
  gScanState = ScanState();
  ResetSystem(true);
}
