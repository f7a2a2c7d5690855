// One scanned patch kept beside the model until the patches are aligned and merged, and the list of
// them. Included only by the scanning and processing code that works on patches.
#pragma once

#include <vtkSmartPointer.h>

#include "app/model/Model.h"

class vtkCurvatures;
class vtkPolyData;
class vtkPolyDataNormals;
class vtkTransform;

struct ScanPatch {
  vtkSmartPointer<vtkPolyData> polyData;         // the patch's points (and triangles)
  vtkSmartPointer<vtkPolyDataNormals> normals;   // on polyData; its output is the patch mesh
  vtkSmartPointer<vtkCurvatures> curvatures1;    // the patch tools' two curvature filters
  vtkSmartPointer<vtkCurvatures> curvatures2;
  vtkSmartPointer<vtkTransform> transform;       // the rigid transform of registration

  ScanPatch();
  ~ScanPatch();
  ScanPatch(const ScanPatch&) = delete;
  ScanPatch& operator=(const ScanPatch&) = delete;
};

// The list (a new[] array, null while there is none); gPatchCount (Model.h) is the number of records in
// use: the owners of the list set the count, releasing leaves it alone.
extern ScanPatch* gScanPatches;
// The number of records gScanPatches holds (0 without a list).
extern int gPatchCapacity;

// Releases the list and makes a new one of count empty records; false (no list) when the
// records cannot be made.
bool AllocatePatchList(int count);

// Frees the data of the first gPatchCount records (the poly data and the normals filter's output); the
// records and their objects stay.
void ReleasePatchListData(ScanPatch* patches);
// ReleasePatchListData on gScanPatches, then deletes the array; nothing without a list.
void ReleasePatchList();
