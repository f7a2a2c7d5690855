// Transforms of the model's vertices; the connectivity never changes.
#include "editing/Transforms.h"

#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Spinner.H>

#include <algorithm>
#include <cmath>

#include "app/model/Geometry.h"
#include "app/model/Model.h"
#include "app/model/Normals.h"
#include "app/model/ScanPatch.h"
#include "app/seam/UserInterface.h"
#include "editing/ToolDialogFrame.h"
#include "formats/PendingServices.h"
#include "scan/ScanState.h"
#include "view/ModelBuffers.h"

const char* const kScanningOnText = "Real-time surface scanning is ON, please stop it first.";

namespace {

bool RefusedWhileScanning() {
  if (!gSurfaceScanning) return false;
  ShowMessageBox(kScanningOnText, "Warning", MessageIcon::Information);
  return true;
}

// The vertex range of a part; the old part never reaches past the vertices that exist.
void PartRange(ModelPart part, int* begin, int* end) {
  const int base = std::clamp(gBaseVertexCount, 0, gVertexCount);
  *begin = part == ModelPart::New ? base : 0;
  *end = part == ModelPart::Old ? base : gVertexCount;
}

void UploadPositions() {
  UpdateFloat3Buffer(&gModelBuffers.positions, reinterpret_cast<const float*>(gVertices), gVertexCount);
}

void RefreshNormals() {
  if (!gVertices || !gTriangles || gVertexCount <= 0 || gTriangleCount < 1) return;
  ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
  UpdateVertexNormals();
  UpdateModelBuffers();
}

void Mirror(int axis) {
  if (RefusedWhileScanning() || !gVertices) return;
  if (gVertexCount > 0) {
    for (int i = 0; i < gVertexCount; ++i) {
      float* c = &gVertices[i].x;
      c[axis] = -c[axis];
    }
    UpdateModelBoundingBox();
    UploadPositions();
  }
  // A reflection turns every triangle inside out; reversing the winding keeps faces facing outwards.
  FlipAllTriangles();
  RefreshNormals();
}

// Reverses the winding of the part's triangles (a negative scale reflects them).
void FlipPartTriangles(ModelPart part) {
  if (!gTriangles) return;
  const int base = std::clamp(gBaseTriangleCount, 0, gTriangleCount);
  const int begin = part == ModelPart::New ? base : 0;
  const int end = part == ModelPart::Old ? base : gTriangleCount;
  for (int t = begin; t < end; ++t) std::swap(gTriangles[t].v0, gTriangles[t].v2);
  gTriangleNeighboursStale = 1;
}

}  // namespace

void TranslateModel(double x, double y, double z, ModelPart part) {
  if (!gVertices || gVertexCount <= 0) return;
  int begin, end;
  PartRange(part, &begin, &end);
  for (int i = begin; i < end; ++i) {
    Float3& v = gVertices[i];
    v.x = static_cast<float>(v.x + x);
    v.y = static_cast<float>(v.y + y);
    v.z = static_cast<float>(v.z + z);
  }
  // Only a move of the whole model moves the box.
  if (part == ModelPart::All) UpdateModelBoundingBox();
  UploadPositions();
}

void RotateModel(double xDegrees, double yDegrees, double zDegrees, ModelPart part) {
  if (!gVertices || gVertexCount <= 0) return;
  int begin, end;
  PartRange(part, &begin, &end);
  for (int i = begin; i < end; ++i) {
    RotateAboutX(gVertices[i], static_cast<float>(xDegrees));
    RotateAboutY(gVertices[i], static_cast<float>(yDegrees));
    RotateAboutZ(gVertices[i], static_cast<float>(zDegrees));
  }
  if (part == ModelPart::All) UpdateModelBoundingBox();
  UploadPositions();
}

void ScaleModel(double factor, ModelPart part) {
  if (!gVertices || gVertexCount <= 0) return;
  int begin, end;
  PartRange(part, &begin, &end);
  ScaleFloat3Array(gVertices + begin, end - begin, static_cast<float>(factor));
  if (part == ModelPart::All) UpdateModelBoundingBox();
  UploadPositions();
  if (factor < 0.0) {
    FlipPartTriangles(part);
    RefreshNormals();
  }
}

void CenterAtBarycenter() {
  if (!gVertices || gVertexCount < 1) return;
  CenterPoints(gVertexCount, gVertices, gVertices);
  UpdateModelBoundingBox();
  UploadPositions();
}

void CenterAtBarycenter(Fl_Widget*, void*) { CenterAtBarycenter(); }

void FitMeshInUnitBox(Fl_Widget*, void*) {
  if (RefusedWhileScanning() || !gVertices) return;
  if (gVertexCount > 0) {
    FitPointsInUnitBox(gBoundingBoxMin, gBoundingBoxMax, gVertices, gVertexCount);
    UploadPositions();
    UpdateModelBoundingBox();
  }
  if (gTriangles && gVertexCount > 0 && gTriangleCount > 0) {
    ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
    UpdateVertexNormals();
    UpdateModelBuffers();
  }
}

void MirrorInPlaneYZ(Fl_Widget*, void*) { Mirror(0); }
void MirrorInPlaneXZ(Fl_Widget*, void*) { Mirror(1); }
void MirrorInPlaneXY(Fl_Widget*, void*) { Mirror(2); }

// ---- the three dialogs --------------------------------------------------------------

namespace {

Fl_Spinner* gTranslateX = nullptr;
Fl_Spinner* gTranslateY = nullptr;
Fl_Spinner* gTranslateZ = nullptr;
Fl_Check_Button* gTranslateOld = nullptr;
Fl_Check_Button* gTranslateNew = nullptr;
Fl_Spinner* gRotateX = nullptr;
Fl_Spinner* gRotateY = nullptr;
Fl_Spinner* gRotateZ = nullptr;
Fl_Check_Button* gRotateOld = nullptr;
Fl_Check_Button* gRotateNew = nullptr;
Fl_Spinner* gScaleFactor = nullptr;
Fl_Check_Button* gScaleOld = nullptr;
Fl_Check_Button* gScaleNew = nullptr;

const char* const kTranslatePartTip =
    "When a new object is merged into the old one using the Merge feature, then old or new object can be translated "
    "separately.";
const char* const kRotatePartTip =
    "When a new object is merged into the old one using the Merge feature, then old or new object can be rotated "
    "separately.";
const char* const kScalePartTip =
    "When a new object is merged into the old one using the Merge feature, then old or new object can be scaled "
    "separately.";

Fl_Check_Button* PartButton(const char* label, int y, const char* tip) {
  Fl_Check_Button* b = AddCheckButton(label, y, 70, tip);
  b->labelsize(11);
  b->selection_color(fl_rgb_color(0, 235, 0));
  return b;
}

// "Old Mesh" wins over "New Mesh".
ModelPart ChosenPart(Fl_Check_Button* oldPart, Fl_Check_Button* newPart) {
  if (oldPart->value()) return ModelPart::Old;
  if (newPart->value()) return ModelPart::New;
  return ModelPart::All;
}

}  // namespace

void ShowTranslateDialog(Fl_Widget*, void*) {
  Fl_Double_Window* w = BeginToolDialog(kToolTranslate, "Translate", CloseTranslateDialog);
  if (!w) return;
  gTranslateX = AddRealSpinner("X", 40, -1000000, 1000000, 0.001, 0, "Translation in X axis.");
  gTranslateY = AddRealSpinner("Y", 65, -1000000, 1000000, 0.001, 0, "Translation in Y axis.");
  gTranslateZ = AddRealSpinner("Z", 90, -1000000, 1000000, 0.001, 0, "Translation in Z axis.");
  gTranslateOld = PartButton("Old Mesh", 115, kTranslatePartTip);
  gTranslateNew = PartButton("New Mesh", 140, kTranslatePartTip);
  AddApplyButton(ApplyTranslate);
  EndToolDialog(w);
}

void ShowRotateDialog(Fl_Widget*, void*) {
  Fl_Double_Window* w = BeginToolDialog(kToolRotate, "Rotation Parameters", CloseRotateDialog);
  if (!w) return;
  gRotateX = AddRealSpinner("X (deg)", 40, -360, 360, 0.001, 0, "Rotate in X axis.");
  gRotateY = AddRealSpinner("Y (deg)", 65, -360, 360, 0.001, 0, "Rotate in Y axis.");
  gRotateZ = AddRealSpinner("Z (deg)", 90, -360, 360, 0.001, 0, "Rotate in Z axis.");
  gRotateOld = PartButton("Old Mesh", 115, kRotatePartTip);
  gRotateNew = PartButton("New Mesh", 140, kRotatePartTip);
  AddApplyButton(ApplyRotate);
  EndToolDialog(w);
}

void ShowScaleDialog(Fl_Widget*, void*) {
  Fl_Double_Window* w = BeginToolDialog(kToolScale, "Scaling", CloseScaleDialog);
  if (!w) return;
  gScaleFactor = AddRealSpinner("Scaling Factor", 40, -1000000, 1000000, 0.5, 1.0, "Specify the scaling factor value.");
  gScaleOld = PartButton("Old Mesh", 65, kScalePartTip);
  gScaleNew = PartButton("New Mesh", 90, kScalePartTip);
  AddApplyButton(ApplyScale);
  EndToolDialog(w);
}

void CloseTranslateDialog(Fl_Widget*, void*) { CloseToolDialog(kToolTranslate); }
void CloseRotateDialog(Fl_Widget*, void*) { CloseToolDialog(kToolRotate); }
void CloseScaleDialog(Fl_Widget*, void*) { CloseToolDialog(kToolScale); }

void ApplyTranslate(Fl_Widget*, void*) {
  if (RefusedWhileScanning() || !gToolWindows[kToolTranslate]) return;
  const double x = gTranslateX->value(), y = gTranslateY->value(), z = gTranslateZ->value();
  if (gVertices && gVertexCount > 0 && gPatchCount <= 0) {
    if (gTranslateOld->value()) gTranslateNew->value(0);
    TranslateModel(x, y, z, ChosenPart(gTranslateOld, gTranslateNew));
  } else if (gPatchCount > 0) {
    TransformAllPatches(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), 0, 0.0f);
  }
  RefreshNormals();
}

void ApplyRotate(Fl_Widget*, void*) {
  if (RefusedWhileScanning() || !gToolWindows[kToolRotate]) return;
  const double x = gRotateX->value(), y = gRotateY->value(), z = gRotateZ->value();
  if (gVertices && gVertexCount > 0 && gPatchCount <= 0) {
    RotateModel(x, y, z, ChosenPart(gRotateOld, gRotateNew));
  } else if (gPatchCount > 0) {
    if (x != 0.0) TransformAllPatches(1, 0, 0, 1, static_cast<float>(x));
    if (y != 0.0) TransformAllPatches(0, 1, 0, 1, static_cast<float>(y));
    if (z != 0.0) TransformAllPatches(0, 0, 1, 1, static_cast<float>(z));
  }
  RefreshNormals();
}

void ApplyScale(Fl_Widget*, void*) {
  if (RefusedWhileScanning() || !gToolWindows[kToolScale] || !gVertices) return;
  if (gVertexCount > 0) ScaleModel(gScaleFactor->value(), ChosenPart(gScaleOld, gScaleNew));
  if (gTriangles && gVertexCount > 0 && gTriangleCount > 0) {
    ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
    UpdateVertexNormals();
    UpdateModelBuffers();
  }
}
