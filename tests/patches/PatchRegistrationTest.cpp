/*
 * Checks rigid registration of patches: curvature-based steps for all patches or the last one, ICP
 * with a rebuild of the model, the pairing of points and the line-triangle intersection. Most
 * tests take an ellipsoid and a copy under a known motion, measure the largest distance between
 * corresponding points, register, and measure again; since the copy keeps point order, that
 * distance only falls to zero when the motion is undone. The reference patch, patch 0 or for
 * RegisterLastPatch the previous one, is checked to stay where it is.
 */
#include <gtest/gtest.h>
#include <vtkPlaneSource.h>
#include <vtkPoints.h>
#include <vtkPointLocator.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTransform.h>
#include <vtkTriangleFilter.h>

#include <cmath>

#include "app/model/ScanPatch.h"
#include "processing/PatchRegistration.h"
#include "processing/PatchTools.h"
#include "scan/ScanState.h"
#include "tests/patches/PatchFixtures.h"
#include "tests/support/UiRecorder.h"

namespace {

using Registration = PatchTest;

// Patch 0 the ellipsoid, patch 1 the same ellipsoid under a known rigid motion.
double MakeMovedEllipsoidPair(double angle, double tx, double ty, double tz) {
  MakePatchList(2);
  auto ellipsoid = MakeEllipsoid();
  auto motion = vtkSmartPointer<vtkTransform>::New();
  motion->Translate(tx, ty, tz);
  // With VTK's default pre-multiplication the points are turned first and then translated.
  motion->RotateWXYZ(angle, 0.3, 1.0, 0.5);
  SetPatchMeshInput(gScanPatches[0], ellipsoid);
  SetPatchMeshInput(gScanPatches[1], Moved(ellipsoid, motion));
  // The starting misalignment, which the tests compare against after registering.
  return LargestPointDistance(PatchMesh(0), PatchMesh(1));
}

TEST_F(Registration, CurvatureStepsRecoverARigidMotionOfAnEllipsoid) {
  const double before = MakeMovedEllipsoidPair(4.0, 0.03, -0.02, 0.02);
  // Makes sure the motion is large enough that a passing result is not trivial.
  ASSERT_GT(before, 0.05);
  // 0.3 is the pairing radius; the default stop change is replaced by 1e-7.
  RegisterAllPatches(100, 0.3, kRegistrationCurvatureThreshold, 1e-7, kRegistrationNormalAgreement);
  EXPECT_LT(LargestPointDistance(PatchMesh(0), PatchMesh(1)), 0.01);
  // Patch 0 is the reference and stays.
  EXPECT_EQ(LargestPointDistance(PatchMesh(0), MakeEllipsoid()), 0.0);
}

TEST_F(Registration, IcpRecoversARigidMotionOfAnEllipsoidAndRebuildsTheModel) {
  const double before = MakeMovedEllipsoidPair(6.0, 0.05, 0.03, -0.02);
  ASSERT_GT(before, 0.05);
  ASSERT_TRUE(FastRegisterPatches(200, 200, 1e-4));
  EXPECT_LT(LargestPointDistance(PatchMesh(0), PatchMesh(1)), 0.005);
  EXPECT_EQ(gPatchCount, 2);
  // The model is rebuilt from both meshes, so its vertex count is the sum of their points.
  EXPECT_EQ(gVertexCount, PatchMesh(0)->GetNumberOfPoints() + PatchMesh(1)->GetNumberOfPoints());
  EXPECT_GT(gTriangleCount, 0);
}

TEST_F(Registration, IcpRefusesWhileScanningHoldsTheModel) {
  MakeMovedEllipsoidPair(6.0, 0.05, 0.03, -0.02);
  const double before = LargestPointDistance(PatchMesh(0), PatchMesh(1));
  // While scanning holds the model, ICP must refuse: the meshes stay apart and the model stays
  // empty from the reset.
  gSurfaceScanning = 1;
  EXPECT_FALSE(FastRegisterPatches(200, 200, 1e-4));
  EXPECT_EQ(LargestPointDistance(PatchMesh(0), PatchMesh(1)), before);
  EXPECT_EQ(gVertexCount, 0);
  EXPECT_TRUE(Ui().HasMessage("Warning", "Stop scanning first"));
}

TEST_F(Registration, PatchesFartherThanTheRadiusFindNoPairAndStay) {
  // A shift of 5 units, far beyond the pairing radius of 0.3.
  const double before = MakeMovedEllipsoidPair(0.0, 5.0, 0.0, 0.0);
  RegisterAllPatches(100, 0.3, kRegistrationCurvatureThreshold, kRegistrationStopChange,
                     kRegistrationNormalAgreement);
  EXPECT_EQ(LargestPointDistance(PatchMesh(0), PatchMesh(1)), before);
  double p[3];
  PatchMesh(1)->GetPoint(0, p);
  // With no pairs found, the points must stay finite rather than turn into NaN.
  EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
}

TEST_F(Registration, NoPairGivesAZeroMeanNotADivisionByZero) {
  MakePatchList(1);
  SetPatchMeshInput(gScanPatches[0], MakeEllipsoid(10));
  auto reference = MakeEllipsoid(10);
  reference->BuildLinks();
  auto locator = vtkSmartPointer<vtkPointLocator>::New();
  locator->SetDataSet(reference);
  locator->BuildLocator();
  auto source = vtkSmartPointer<vtkPoints>::New();
  auto target = vtkSmartPointer<vtkPoints>::New();
  // mean starts at -1 so the test sees it is written; with no pair it must become 0.
  double mean = -1.0;
  EXPECT_EQ(FindPatchCorrespondences(gScanPatches[0].normals, locator, {}, 0.1, 0.8, source, target, &mean), 0);
  EXPECT_EQ(mean, 0.0);
}

TEST_F(Registration, LineTriangleCases) {
  const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0};
  struct Case {
    const char* name;
    double x[3], q[3];
    bool hit;
  };
  // The triangle lies in the plane z = 0; most lines are vertical, while the parallel one keeps z
  // at 1. The point (0.3, 0.7) lies on the edge x + y = 1, where rounding could place it just
  // outside.
  const Case cases[] = {
      {"inside", {0.2, 0.2, 1}, {0.2, 0.2, 2}, true},
      {"on an edge", {0.5, 0.0, 1}, {0.5, 0.0, -1}, true},
      {"on a corner", {1.0, 0.0, 1}, {1.0, 0.0, 2}, true},
      {"on the long edge, rounded", {0.3, 0.7, 1}, {0.3, 0.7, -1}, true},
      {"outside", {0.8, 0.8, 1}, {0.8, 0.8, 2}, false},
      {"parallel to the plane", {0.2, 0.2, 1}, {0.4, 0.2, 1}, false},
  };
  for (const Case& k : cases) {
    double cut[3], normal[3];
    EXPECT_EQ(IntersectLineTriangle(k.x, k.q, a, b, c, cut, normal), k.hit) << k.name;
    // The normal is ±z for every case, misses included, so it is written even when there is no
    // hit.
    EXPECT_NEAR(std::fabs(normal[2]), 1.0, 1e-12) << k.name;
  }
  double cut[3], normal[3];
  const double x[3] = {0.25, 0.25, 3}, q[3] = {0.25, 0.25, 5};
  ASSERT_TRUE(IntersectLineTriangle(x, q, a, b, c, cut, normal));
  // x lies at z 3 and q at z 5, so the plane z = 0 lies past x on the side away from q: the test
  // works on the whole line, not only the segment.
  EXPECT_NEAR(cut[2], 0.0, 1e-12);  // the cut lies beyond x, on the far side from q
}

TEST_F(Registration, LastPatchIsRegisteredToThePreviousOne) {
  MakePatchList(3);
  auto ellipsoid = MakeEllipsoid();
  auto far = vtkSmartPointer<vtkTransform>::New();
  far->Translate(10, 0, 0);
  auto motion = vtkSmartPointer<vtkTransform>::New();
  // Patch 2 lies 0.02 off patch 1 but 10 units from patch 0, so it can only be brought into place
  // by registering it to patch 1.
  motion->Translate(10.02, 0.02, 0);
  SetPatchMeshInput(gScanPatches[0], ellipsoid);
  SetPatchMeshInput(gScanPatches[1], Moved(ellipsoid, far));
  SetPatchMeshInput(gScanPatches[2], Moved(ellipsoid, motion));
  RegisterLastPatch(100, 0.3, kRegistrationCurvatureThreshold, 1e-7, kRegistrationNormalAgreement);
  EXPECT_LT(LargestPointDistance(PatchMesh(1), PatchMesh(2)), 0.005);
}

// A flat 20 x 20 patch lying exactly on a flat reference, with a sharp tent in one
// corner: only the tent's points are curved enough to pair, so every step fits a handful
// of pairs in one corner. They agree with each other and would swing the whole patch
// away (by 18 of its 20 units); the registration must leave it where it lies.
TEST_F(Registration, AFewPairsInOneCornerDoNotPullAPatchOffItsPlace) {
  // A resolution of 20 over 20 units gives 21 × 21 points at whole-number coordinates, split into
  // triangles.
  auto flat = [] {
    auto plane = vtkSmartPointer<vtkPlaneSource>::New();
    plane->SetOrigin(0, 0, 0);
    plane->SetPoint1(20, 0, 0);
    plane->SetPoint2(0, 20, 0);
    plane->SetResolution(20, 20);
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(plane->GetOutputPort());
    triangles->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(triangles->GetOutput());
    return out;
  };
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> raised;  // grid points lifted by 0.6
  };
  const Case cases[] = {
      {"one raised point", {{1, 1}}},
      {"a ridge of three", {{1, 1}, {2, 1}, {1, 2}}},
  };
  for (const Case& k : cases) {
    MakePatchList(2);
    SetPatchMeshInput(gScanPatches[0], flat());
    auto tented = flat();
    for (vtkIdType i = 0; i < tented->GetNumberOfPoints(); ++i) {
      double p[3];
      tented->GetPoint(i, p);
      for (const auto& [x, y] : k.raised)
        if (p[0] == x && p[1] == y) tented->GetPoints()->SetPoint(i, p[0], p[1], 0.6);
    }
    SetPatchMeshInput(gScanPatches[1], tented);
    auto before = vtkSmartPointer<vtkPolyData>::New();
    // A deep copy, so the comparison afterwards is against the unregistered points.
    before->DeepCopy(PatchMesh(1));
    // A radius of 5 lets the tent's points reach their pairs on the reference.
    RegisterLastPatch(100, 5.0, kRegistrationCurvatureThreshold, kRegistrationStopChange,
                      kRegistrationNormalAgreement);
    // Below 1e-9 means the patch has not moved at all.
    EXPECT_LT(LargestPointDistance(before, PatchMesh(1)), 1e-9) << k.name;
  }
}

}  // namespace
