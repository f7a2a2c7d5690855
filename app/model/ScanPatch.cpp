/*
 * Creates, empties and frees the global array of scan patches. AllocatePatchList always releases
 * any previous list first, so a failed or zero-sized request leaves no list. ReleasePatchList
 * frees the data of the records in use before delete[] runs each record's destructor.
 */
#include "app/model/ScanPatch.h"

#include <new>

#include <vtkCurvatures.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTransform.h>

ScanPatch* gScanPatches = nullptr;
int gPatchCapacity = 0;

// Each record gets five new VTK objects of its own: normals in the initializer list, the rest in
// the body.
ScanPatch::ScanPatch()
    : normals(vtkSmartPointer<vtkPolyDataNormals>::New()) {
  polyData = vtkSmartPointer<vtkPolyData>::New();
  curvatures1 = vtkSmartPointer<vtkCurvatures>::New();
  curvatures2 = vtkSmartPointer<vtkCurvatures>::New();
  transform = vtkSmartPointer<vtkTransform>::New();
}

ScanPatch::~ScanPatch() {
  // Released in the reverse order of the slots.
  transform = nullptr;
  curvatures2 = nullptr;
  curvatures1 = nullptr;
  normals = nullptr;
  polyData = nullptr;
}

void ReleasePatchListData(ScanPatch* patches) {
  if (!patches) return;
  for (int i = 0; i < gPatchCount; ++i) {
    ScanPatch& patch = patches[i];
    // Only patches that hold points are emptied. The record and its objects are not touched.
    if (patch.polyData && patch.polyData->GetNumberOfPoints() > 0) {
      patch.polyData->Initialize();
      patch.polyData->ReleaseData();
    }
    vtkPolyData* output = patch.normals ? patch.normals->GetOutput() : nullptr;
    if (output && output->GetNumberOfPoints() > 0) {
      // The normals output is freed through its filter: the release-data flag is set and the
      // filter updated before the output's arrays go.
      patch.normals->ReleaseDataFlagOn();
      patch.normals->Update();
      output->ReleaseData();
    }
  }
}

void ReleasePatchList() {
  if (!gScanPatches) return;
  ReleasePatchListData(gScanPatches);
  delete[] gScanPatches;
  gScanPatches = nullptr;
  gPatchCapacity = 0;
}

bool AllocatePatchList(int count) {
  ReleasePatchList();
  // With a count of zero or less, the old list is already gone and none is made, so gScanPatches
  // stays null and gPatchCapacity stays 0.
  if (count <= 0) return false;
  // nothrow new gives null instead of throwing when the records cannot be made, and that null is
  // reported as false.
  gScanPatches = new (std::nothrow) ScanPatch[count];
  if (!gScanPatches) return false;
  gPatchCapacity = count;
  return true;
}
