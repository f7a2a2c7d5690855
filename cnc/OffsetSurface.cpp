/*
 * Builds the offset surface from the current mesh. The current positions are copied into a fresh
 * gOffsetVertices, vertex normals are refreshed, and ComputeOffsetSurface is called; then the view
 * is refreshed and the tool-path height offset is set. GenerateOffsetSurface adds the scanning
 * check and the thickness prompt before BuildOffsetSurface.
 */
#include "cnc/OffsetSurface.h"

#include <cmath>

#include "app/model/Geometry.h"
#include "app/model/Model.h"
#include "app/model/Normals.h"
#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"
#include "cnc/CncState.h"
#include "scan/ScanState.h"

bool BuildOffsetSurface(float distance) {
  // Needs vertex normals as well as positions and triangles.
  if (!gVertexNormals || !gTriangles || gTriangleCount <= 0 || gVertexCount <= 0 || !gVertices) return false;
  // The distance is stored before it is validated, so even a rejected value is kept.
  gOffsetSurfaceDistance = distance;
  // A zero or unusable distance keeps the previous surface; the view stops drawing it.
  if (!(distance > 0.0f) || !std::isfinite(distance)) return false;
  // The old surface is freed only once the distance is known to be usable.
  DeleteModelArray(gOffsetVertices);
  gOffsetVertices = NewModelArray<Float3>(gVertexCount);
  ExitIfAllocFailed0(gOffsetVertices);
  if (!gOffsetVertices) return false;
  // The offset starts as an exact copy of the current positions.
  CopyFloat3Array(gVertices, gOffsetVertices, gVertexCount);
  UpdateVertexNormals();
  ComputeOffsetSurface();
  RefreshView(ViewRefresh::OffsetSurface, gVertexCount);
  // Tool-path heights add this offset to hits on the offset surface. For example, distance 5, a
  // hit at y 30 and radius 2 give 30 - 5 + 2 = 27.
  gCncState.toolPathHeightOffset = -gOffsetSurfaceDistance;
  ShowOffsetSurface(true);
  PrintCncReport(39, "   Offset surface has been generated successfully.", 38);
  return true;
}

bool GenerateOffsetSurface() {
  if (gSurfaceScanning) {
    ShowMessageBox(kStopScanningFirstText, "Warning", MessageIcon::Information);
    return false;
  }
  if (!gVertexNormals || !gTriangles || gTriangleCount <= 0 || gVertexCount <= 0) return false;
  double value = 0.0;
  // "5" is the suggested answer shown in the prompt.
  if (!AskPositiveNumber("Specify the offset thickness:", "5", &value)) return false;
  return BuildOffsetSurface(static_cast<float>(value));
}
