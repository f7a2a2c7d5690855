// Transforms of the model's vertices; the connectivity never changes.
#include "editing/Transforms.h"

#include <algorithm>
#include <cmath>

#include "app/model/Geometry.h"
#include "app/model/Model.h"
#include "app/model/Normals.h"
#include "app/model/ScanPatch.h"
#include "app/seam/UserInterface.h"
#include "editing/FiniteResult.h"
#include "scan/ScanState.h"
#include "app/seam/ViewHooks.h"

// Shared by every transform that refuses to run while scanning.
const char* const kScanningOnText = "Real-time surface scanning is ON, please stop it first.";

namespace {

// The vertex range of a part; the old part never reaches past the vertices that exist.
void PartRange(ModelPart part, int* begin, int* end) {
  // For example, with 100 base vertices out of 150, Old is [0, 100), New is [100, 150) and All is
  // [0, 150). A base count outside 0 to gVertexCount is clamped first.
  const int base = std::clamp(gBaseVertexCount, 0, gVertexCount);
  *begin = part == ModelPart::New ? base : 0;
  *end = part == ModelPart::Old ? base : gVertexCount;
}

// Sends all gVertexCount positions to the view, whichever part moved.
void UploadPositions() {
  RefreshView(ViewRefresh::Positions, gVertexCount);
}

// Axis 0, 1 or 2 negates x, y or z through the offset from x.
void Mirror(int axis) {
  if (TransformRefusedWhileScanning() || RefuseWithoutModel() || !gVertices) return;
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
  RefreshTransformedNormals();
}

// Reverses the winding of the part's triangles (a negative scale reflects them).
void FlipPartTriangles(ModelPart part) {
  if (!gTriangles) return;
  const int base = std::clamp(gBaseTriangleCount, 0, gTriangleCount);
  // Uses the same split as PartRange, but by triangle count, at gBaseTriangleCount.
  const int begin = part == ModelPart::New ? base : 0;
  const int end = part == ModelPart::Old ? base : gTriangleCount;
  for (int t = begin; t < end; ++t) std::swap(gTriangles[t].v0, gTriangles[t].v2);
  // The winding changed, so the triangle neighbour tables must be rebuilt before their next use.
  gTriangleNeighboursStale = 1;
}

}  // namespace

bool TransformRefusedWhileScanning() {
  if (!gSurfaceScanning) return false;
  ShowMessageBox(kScanningOnText, "Warning", MessageIcon::Information);
  return true;
}

// Needs both vertices and triangles. Without triangles nothing is recomputed or redrawn.
void RefreshTransformedNormals() {
  if (!gVertices || !gTriangles || gVertexCount <= 0 || gTriangleCount < 1) return;
  ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
  UpdateVertexNormals();
  RefreshView(ViewRefresh::Model);
}

void TranslateModel(double x, double y, double z, ModelPart part) {
  if (!gVertices || gVertexCount <= 0) return;
  int begin, end;
  PartRange(part, &begin, &end);
  for (int i = begin; i < end; ++i) {
    Float3& v = gVertices[i];
    // The sum is taken in double and rounded back to float.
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
    // Each vertex turns about X, then Y, then Z. Rotations do not commute, so this order is part
    // of the result.
    RotateAboutX(gVertices[i], static_cast<float>(xDegrees));
    RotateAboutY(gVertices[i], static_cast<float>(yDegrees));
    RotateAboutZ(gVertices[i], static_cast<float>(zDegrees));
  }
  if (part == ModelPart::All) UpdateModelBoundingBox();
  UploadPositions();
}

bool ScaleModel(double factor, ModelPart part) {
  if (!gVertices || gVertexCount <= 0) return false;
  int begin, end;
  PartRange(part, &begin, &end);
  // Scaling again and again by a large factor overflows.
  const KeptPositions kept = KeepModelPositions();
  ScaleFloat3Array(gVertices + begin, end - begin, static_cast<float>(factor));
  // After a refusal the restored positions are uploaded and the model's changed mark is put back.
  if (RefuseNonFiniteResult(kept)) {
    UploadPositions();
    KeepChangedMark(kept);
    return false;
  }
  if (part == ModelPart::All) UpdateModelBoundingBox();
  UploadPositions();
  // A negative factor reflects the part, so its triangles are flipped to face outwards and the
  // normals are recomputed.
  if (factor < 0.0) {
    FlipPartTriangles(part);
    RefreshTransformedNormals();
  }
  return true;
}

ScaleCheck CheckScale(double factor, ModelPart part, double largestFactor) {
  ScaleCheck check;
  // Tested in float: 1e-50 becomes 0.0f and is refused as zero.
  if (static_cast<float>(factor) == 0.0f) {
    check.refusal = ScaleRefusal::Zero;
    return check;
  }
  int begin = 0, end = 0;
  PartRange(part, &begin, &end);
  if (gVertices && begin < end) {
    Float3 low = gVertices[begin], high = gVertices[begin];
    for (int i = begin + 1; i < end; ++i) {
      const Float3& v = gVertices[i];
      low = Float3{std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
      high = Float3{std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
    }
    // The part's longest bounding-box side, taken in double from the float corners.
    check.sizeBefore = std::max({double{high.x} - low.x, double{high.y} - low.y, double{high.z} - low.z});
  }
  const double scale = std::fabs(factor);
  // For example, a part 10 across scaled by -0.5 becomes 5 across.
  check.sizeAfter = check.sizeBefore * scale;
  // The ends themselves are taken: 0.000001 typed is a little less than a millionth in binary.
  constexpr double kSlack = 1e-9;
  // A part already past an end may still be brought back towards the sizes shown.
  if (check.sizeBefore > 0.0 && scale < 1.0 && check.sizeAfter < kSmallestScaledSize * (1.0 - kSlack))
    check.refusal = ScaleRefusal::TooSmall;
  else if (scale > 1.0 && check.sizeAfter > kLargestScaledSize * (1.0 + kSlack))
    check.refusal = ScaleRefusal::TooLarge;
  else if (1.0 / scale > largestFactor * (1.0 + kSlack))
    check.refusal = ScaleRefusal::NotUndoable;
  return check;
}

void CenterAtBarycenter() {
  if (!gVertices || gVertexCount < 1) return;
  // Centres the points in place, with the same array as input and output.
  CenterPoints(gVertexCount, gVertices, gVertices);
  UpdateModelBoundingBox();
  UploadPositions();
  FrameModelInView(true);
}

// Menu form: checks only for a model, not for scanning.
void CenterAtBarycenter(Fl_Widget*, void*) {
  if (!RefuseWithoutModel()) CenterAtBarycenter();
}

void FitMeshInUnitBox(Fl_Widget*, void*) {
  if (TransformRefusedWhileScanning() || RefuseWithoutModel() || !gVertices) return;
  if (gVertexCount > 0) {
    // Fits from the stored bounding box, so the box is updated after the move.
    FitPointsInUnitBox(gBoundingBoxMin, gBoundingBoxMax, gVertices, gVertexCount);
    UploadPositions();
    UpdateModelBoundingBox();
  }
  if (gTriangles && gVertexCount > 0 && gTriangleCount > 0) {
    ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
    UpdateVertexNormals();
    RefreshView(ViewRefresh::Model);
  }
}

// The YZ plane negates x, XZ negates y and XY negates z.
void MirrorInPlaneYZ(Fl_Widget*, void*) { Mirror(0); }
void MirrorInPlaneXZ(Fl_Widget*, void*) { Mirror(1); }
void MirrorInPlaneXY(Fl_Widget*, void*) { Mirror(2); }
