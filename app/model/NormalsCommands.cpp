#include "app/model/NormalsCommands.h"

#include <cmath>

#include "app/model/Adjacency.h"
#include "app/model/Geometry.h"
#include "app/model/Model.h"
#include "app/model/Normals.h"
#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"

namespace {

constexpr double kDefaultSharpEdgeDegrees = 70.0;
constexpr double kPi = 3.14159265358979323846;

bool HasMesh(int minimumVertices) {
  return gFaceNormals && gVertexNormals && gVertices && gTriangles && gVertexCount > minimumVertices &&
         gTriangleCount > 0;
}

void UploadVertexNormals() {
  RefreshView(ViewRefresh::VertexNormals, gVertexCount);
}

}  // namespace

float FeatureAngleCosine(double degrees) {
  const float c = static_cast<float>(std::cos(degrees * kPi / 180.0));
  return c < 0.0f ? 0.0f : c;
}

void OnRecomputeVertexNormalsAngleWeighted() {
  if (!RefuseWithoutModel() && HasMesh(0)) RecomputeVertexNormalsAngleWeighted();
}

void OnRecomputeVertexNormalsNelsonMax() {
  if (!RefuseWithoutModel() && HasMesh(0)) RecomputeVertexNormalsNelsonMax();
}

void OnRecomputeVertexNormalsWithFeatureAngle() {
  if (RefuseWithoutModel() || !HasMesh(2)) return;
  double degrees = kDefaultSharpEdgeDegrees;
  if (!AskPositiveNumber("Specify the angle that defines a sharp edge.", "70.0", &degrees))
    degrees = kDefaultSharpEdgeDegrees;
  const float cosThreshold = FeatureAngleCosine(degrees);
  // A stale table may describe other counts than the model has now: rebuild it as well as a missing one.
  if (!gVertexAdjacency || gVertexAdjacencyStale) {
    gAdjacencyBuildRunning = 1;
    FreeVertexAdjacency();  // sized after the merge inside the build
    BuildVertexAdjacency(gVertices, gTriangles, gVertexCount, gTriangleCount);
    gVertexAdjacencyStale = 0;
    gAdjacencyBuildRunning = 0;
  }
  // Each vertex starts from the normal of the last triangle that uses it.
  for (int i = 0; i < gTriangleCount; ++i) {
    const Int3& t = gTriangles[i];
    gVertexNormals[t.v0] = gFaceNormals[i];
    gVertexNormals[t.v1] = gFaceNormals[i];
    gVertexNormals[t.v2] = gFaceNormals[i];
  }
  RecomputeVertexNormalsFeatureAngle(cosThreshold);
  UploadVertexNormals();
  EndProgressBar();
}

void OnRecomputeFaceNormals() {
  if (RefuseWithoutModel() || !HasMesh(0)) return;
  ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
  UpdateVertexNormals();
  UploadVertexNormals();
}

void OnFlipMeshWithNormals() {
  if (RefuseWithoutModel() || !HasMesh(0)) return;
  FlipAllTriangles();
  ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
  UpdateVertexNormals();
  RefreshView(ViewRefresh::Model);
  // The edges are numbered from the corners, so the neighbour entries no longer match their edges.
  gTriangleNeighboursStale = 1;
}
