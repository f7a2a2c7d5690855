/*
 * Builds the cutters' column-major placement matrices, carries a cutter's own frame box into model
 * space as its tool box, and picks the placement and radius the cutting uses in the current tool
 * mode. ComputeToolBox writes gCncState's tool box fields, so a caller fills a placement with
 * CuttingPlacement first and then passes that matrix and radius in. The two tool meshes are loaded
 * by releasing the mesh, counting the OBJ, allocating all four arrays, reading, scaling, and then
 * computing face normals. Loading needs a triangle model to be present first.
 */
#include "cnc/CuttingTools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "app/model/Geometry.h"
#include "app/model/Normals.h"
#include "app/seam/UserInterface.h"
#include "formats/ObjFiles.h"
#include "platform/ShellHelpers.h"

const char* const kImportTriangularModelText = "Why don't you import a triangular model first?";

// Requires both arrays and at least three vertices and one triangle; a model with only points
// fails here.
bool HasTriangleModel() { return gVertices && gTriangles && gVertexCount > 2 && gTriangleCount > 0; }

// ---- placements and the tool box ----------------------------------------------------------

void TranslationMatrix(const Float3& t, float out[16]) {
  std::fill(out, out + 16, 0.0f);
  // Starts from the identity; the translation fills the last column (12, 13, 14) in column-major
  // order.
  out[0] = out[5] = out[10] = out[15] = 1.0f;
  out[12] = t.x;
  out[13] = t.y;
  out[14] = t.z;
}

void PlacementMatrix(const Float3& t, float degrees, int axis, float out[16]) {
  TranslationMatrix(t, out);
  // Degrees to radians; for -90 degrees, c is about 0 and s is -1.
  const double a = degrees * 3.14159265358979323846 / 180.0;
  const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
  // Columns of the rotation, as glRotatef builds it for a unit axis.
  if (axis == 0) {
    // About X only the Y and Z columns change; with -90 degrees the Z column (8, 9, 10) becomes
    // (0, 1, 0), so the cutter's +Z points along model +Y.
    out[5] = c, out[6] = s, out[9] = -s, out[10] = c;
  } else if (axis == 1) {
    // About Y the Z column becomes (s, 0, c), which tilts the cutter's axis in the XZ plane by the
    // angle.
    out[0] = c, out[2] = -s, out[8] = s, out[10] = c;
  } else {
    // Any axis value other than 0 or 1 is taken as Z.
    out[0] = c, out[1] = s, out[4] = -s, out[5] = c;
  }
}

Float3 TransformPoint(const float m[16], const Float3& p) {
  // Row i is m[i], m[4+i], m[8+i] plus the translation m[12+i]; w is taken as 1 and no perspective
  // divide is done.
  return Float3{m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

ToolBox ComputeToolBoxOf(float w, float length, const float m[16]) {
  const Float3 frame[8] = {{-w, -w, 0}, {w, -w, 0}, {-w, w, 0}, {w, w, 0},
                           {-w, -w, length}, {w, -w, length}, {-w, w, length}, {w, w, length}};
  ToolBox box;
  for (int i = 0; i < 8; ++i) box.corners[i] = TransformPoint(m, frame[i]);
  // Both bounds start at the first corner, so the loop only compares the other seven and needs no
  // sentinel values.
  box.max = box.min = box.corners[0];
  for (int i = 1; i < 8; ++i) {
    const Float3& c = box.corners[i];
    box.max = Float3{std::max(box.max.x, c.x), std::max(box.max.y, c.y), std::max(box.max.z, c.z)};
    box.min = Float3{std::min(box.min.x, c.x), std::min(box.min.y, c.y), std::min(box.min.z, c.z)};
  }
  return box;
}

void ComputeToolBox(float halfWidth, const float placement[16]) {
  // The half width is the cutter radius that CuttingPlacement returned, so the box is two radii
  // wide.
  const ToolBox box = ComputeToolBoxOf(halfWidth, gCncState.toolLength, placement);
  std::copy(box.corners, box.corners + 8, gCncState.toolBoxCorners);
  gCncState.toolBoxMax = box.max;
  gCncState.toolBoxMin = box.min;
}

float CutterToolAngle() { return gCncToolMode == CncToolMode::RotatedBit ? gCncState.toolAngle : 0.0f; }

bool CuttingPlacement(float out[16], float* radius) {
  const CncSimulationState& s = gCncState;
  switch (gCncToolMode) {
    case CncToolMode::RotatedBit:
      // The rotated bit turns by minus toolAngle about Y, around cutter1's position.
      PlacementMatrix(s.cutter1Position, -s.toolAngle, 1, out);
      *radius = s.cutter1Radius;
      return true;
    case CncToolMode::EndMill:
    case CncToolMode::BallMill:
      // Turned by -90 degrees about X: the cutter's axis points up, +Y.
      PlacementMatrix(s.cutter1Position, -90.0f, 0, out);
      *radius = s.cutter1Radius;
      return true;
    case CncToolMode::TwoToolsEndMill:
    case CncToolMode::TwoToolsBallMill:
      // The two-tool modes place the vertical cutter (cutter2), not the horizontal bit, because
      // the tool box cuts with the vertical one.
      PlacementMatrix(s.cutter2Position, -90.0f, 0, out);
      *radius = s.cutter2Radius;
      return true;
    default:
      // For AlignedBit and NoTool, neither out nor radius is written.
      return false;
  }
}

// ---- tool models ------------------------------------------------------------------------------

namespace {

// All four arrays or none: a tool that cannot be held is simply not drawn.
bool AllocateToolMesh(CuttingToolMesh& mesh, int vertexCount) {
  // The face arrays are sized from the mesh's triangleCount, so that count must already be set
  // when this is called.
  const int triangles = mesh.triangleCount;
  mesh.vertices = NewModelArray<Float3>(vertexCount);
  mesh.vertexNormals = NewModelArray<Float3>(vertexCount);
  mesh.faceNormals = NewModelArray<Float3>(triangles);
  mesh.triangles = NewModelArray<Int3>(triangles);
  // Success only when all four arrays exist; otherwise the arrays are released and the count is
  // reset, so the mesh reads as empty.
  if (mesh.vertices && mesh.vertexNormals && mesh.faceNormals && mesh.triangles) return true;
  std::fprintf(stderr, "Not enough memory for a cutting-tool model.\n");
  DeleteModelArray(mesh.vertices);
  DeleteModelArray(mesh.vertexNormals);
  DeleteModelArray(mesh.faceNormals);
  DeleteModelArray(mesh.triangles);
  mesh.triangleCount = 0;
  return false;
}

void ReleaseMesh(CuttingToolMesh& mesh) {
  DeleteModelArray(mesh.vertices);
  DeleteModelArray(mesh.vertexNormals);
  DeleteModelArray(mesh.faceNormals);
  DeleteModelArray(mesh.triangles);
  mesh.triangleCount = 0;
}

}  // namespace

// These wrappers use whatever triangleCount the mesh already holds.
void AllocateHorizontalBitArrays(int vertexCount) { AllocateToolMesh(gHorizontalBitMesh, vertexCount); }
void AllocateVerticalEndMillArrays(int vertexCount) { AllocateToolMesh(gVerticalEndMillMesh, vertexCount); }

bool LoadCuttingToolMesh(const char* path, float scale, CuttingToolMesh& mesh) {
  // The old mesh is released up front, so every failure below leaves the mesh empty.
  ReleaseMesh(mesh);
  std::unique_ptr<ToolObjCounts> counts(CountToolOBJ(path));
  if (!counts) return false;
  if (counts->vertexCount < 3 || counts->faceCount < 1) {
    // The progress bar is ended before the error is reported.
    EndProgressBar();
    std::fprintf(stderr, "No cutting-tool model in %s.\n", path);
    return false;
  }
  // The normal array holds one per vertex; extra "vn" lines are not kept.
  ToolObjCounts kept = *counts;
  // For example, 120 "vn" lines over 100 vertices are read as 100 normals, which matches the size
  // of vertexNormals.
  kept.normalCount = std::min(kept.normalCount, kept.vertexCount);
  mesh.triangleCount = kept.faceCount;
  if (!AllocateToolMesh(mesh, kept.vertexCount)) return false;
  // Reading uses the clamped counts, so it is sized to the arrays just allocated.
  ReadToolOBJ(path, kept, mesh.vertices, mesh.vertexNormals, mesh.triangles);
  // Scaling is applied to positions before face normals are computed from them; vertex normals
  // come from the file.
  ScaleFloat3Array(mesh.vertices, kept.vertexCount, scale);
  ComputeFaceNormals(mesh.vertices, mesh.triangles, mesh.triangleCount, mesh.faceNormals);
  return true;
}

void LoadCuttingTools() {
  if (!HasTriangleModel()) {
    ShowMessageBox(kImportTriangularModelText, "Error", MessageIcon::Error);
    return;
  }
  // The folder name is joined by plain concatenation, so gDataFolder must already end in a
  // separator.
  const std::string folder = gDataFolder + "3DCuttingTools/";
  // Without the first tool neither is loaded.
  if (!LoadCuttingToolMesh((folder + "HorizontalBit.obj").c_str(), 1.25f, gHorizontalBitMesh)) return;
  // If this second tool fails, the first tool stays loaded.
  LoadCuttingToolMesh((folder + "VerticalEndMill.obj").c_str(), 2.5f, gVerticalEndMillMesh);
}
