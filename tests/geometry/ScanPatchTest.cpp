/*
 * Tests the patch records and the two release calls on the global patch list. A record built by
 * its constructor already holds its five VTK objects. ReleasePatchList can be called twice and
 * leaves gPatchCount alone. ReleasePatchListData empties only the first gPatchCount records. The
 * fixture's TearDown frees the list and zeroes the count after every test, so the globals do not
 * carry over between tests.
 */
#include <gtest/gtest.h>
#include <vtkCurvatures.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>

#include "app/model/ScanPatch.h"
#include "app/model/VtkConversions.h"
#include "tests/support/MeshFixtures.h"

namespace {

// Gives a record a level-1 icosphere (42 points, as the last test checks) and runs its normals
// filter, so both the points and the filter output are non-empty before any release.
void FillPatch(ScanPatch& patch) {
  const MeshData sphere = MakeIcosphere(1, 1.0f);
  vtkSmartPointer<vtkPolyData> data;
  ASSERT_TRUE(ConvertArraysToPolyData(sphere.vertices.data(), sphere.triangles.data(), nullptr,
                                      static_cast<int>(sphere.vertices.size()),
                                      static_cast<int>(sphere.triangles.size()), data));
  patch.polyData->DeepCopy(data);
  patch.normals->SetInputData(patch.polyData);
  patch.normals->Update();
}

class ScanPatches : public testing::Test {
 protected:
  void TearDown() override {
    ReleasePatchList();
    gPatchCount = 0;
  }
};

TEST_F(ScanPatches, RecordsHoldTheirFiveObjects) {
  ScanPatch patch;
  EXPECT_NE(patch.polyData, nullptr);
  EXPECT_NE(patch.normals, nullptr);
  EXPECT_NE(patch.curvatures1, nullptr);
  EXPECT_NE(patch.curvatures2, nullptr);
  EXPECT_NE(patch.transform, nullptr);
}

TEST_F(ScanPatches, EmptyListReleasesTwice) {
  gScanPatches = new ScanPatch[4];
  gPatchCount = 4;
  ReleasePatchList();
  EXPECT_EQ(gScanPatches, nullptr);
  ReleasePatchList();
  EXPECT_EQ(gPatchCount, 4);  // the owners of the list set the count
}

TEST_F(ScanPatches, OnlyRecordsInUseLoseTheirData) {
  gScanPatches = new ScanPatch[100];
  for (int i = 0; i < 5; ++i) FillPatch(gScanPatches[i]);
  // Five records are filled but the count says three, so records 3 and 4 show whether the release
  // stops at gPatchCount.
  gPatchCount = 3;
  ReleasePatchListData(gScanPatches);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(gScanPatches[i].polyData->GetNumberOfPoints(), 0) << i;
    EXPECT_EQ(gScanPatches[i].normals->GetOutput()->GetNumberOfPoints(), 0) << i;
  }
  EXPECT_EQ(gScanPatches[3].polyData->GetNumberOfPoints(), 42);
  EXPECT_GT(gScanPatches[4].normals->GetOutput()->GetNumberOfPoints(), 0);
  ReleasePatchListData(nullptr);
}

}  // namespace
