/*
 * Cutting-plane state and geometry for model reduction. Two vertical planes through an axis at the
 * hinge are described by unit normals, built from a picked point and from that point turned by an
 * angle. The current model is then cut down to the triangles whose three corners lie in the wedge
 * between the planes and above a depth. ExtractTrianglesBetweenPlanes builds the kept triangle
 * list and an old-id table without touching the model. CutModelWithPlanes then gathers each
 * per-vertex array to the new numbering and recomputes normals.
 */
#include "editing/CuttingPlanes.h"

#include <algorithm>
#include <cmath>

#include "app/model/Normals.h"
#include "editing/PickDelete.h"

Float3 gCuttingPlanePoint;
Float3 gCuttingPlaneHinge;
int gCuttingPointPicked = 0;
double gCuttingPlaneAngle = 0.15;
Float3 gCuttingPlaneNormal1;
Float3 gCuttingPlaneNormal2;
float gCuttingDepth = 0.0f;
int gCuttingPlanesShown = 1;
int gCuttingPlanesDialogBuilt = 0;

namespace {

// The negated test also sends a NaN length to the zero vector; a zero normal makes every dot
// product 0, so the wedge test fails for every vertex.
Float3 UnitOrZero(float x, float y, float z) {
  const float length = std::sqrt(x * x + y * y + z * z);
  if (!(length >= 1e-6f)) return Float3{};
  return Float3{x / length, y / length, z / length};
}

float Dot(const Float3& a, const Float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Copies through a temporary, so the sources may come in any order; only the first sources.size()
// entries are rewritten, the allocation keeps its size, and a null array is skipped.
template <class T>
void GatherInto(T*& array, const std::vector<int>& sources) {
  if (!array) return;
  std::vector<T> copy(sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i) copy[i] = array[sources[i]];
  std::copy(copy.begin(), copy.end(), array);
}

}  // namespace

// Turns (p.x, p.y) counterclockwise by angle radians and ignores p.z. Example: (1, 0) turned by
// pi/2 gives h ≈ 0, k = 1.
void TurnAboutZ(const Float3& p, float angle, float* h, float* k) {
  const float c = std::cos(angle), s = std::sin(angle);
  *h = c * p.x - s * p.y;
  *k = s * p.x + c * p.y;
}

// (y, -x, 0) is perpendicular to both the vertical axis and (x, y), so it is the normal of the
// vertical plane through them. Scaling by height = top - depth flips both normals when top is
// below depth and zeroes them when the two are equal. Example: p = (0, 2) with height 3 gives (6,
// 0, 0), unit (1, 0, 0).
void ComputeCuttingPlaneNormals(float top, const Float3& p, float depth, float angle, Float3* normal1,
                                Float3* normal2) {
  float h, k;
  TurnAboutZ(p, angle, &h, &k);
  const float height = top - depth;
  *normal1 = UnitOrZero(p.y * height, -p.x * height, 0.0f);
  *normal2 = UnitOrZero(k * height, -h * height, 0.0f);
}

// Starts a new index at each change between neighbours. Example: ids {3, 3, 7, 9} give {0, 0, 1,
// 2} and return 3; n = 0 returns 0.
int AssignCompactIndices(const int* sortedIds, int* newIndices, int n) {
  int distinct = 0;
  for (int i = 0; i < n; ++i) {
    if (i > 0 && sortedIds[i] != sortedIds[i - 1]) ++distinct;
    newIndices[i] = distinct;
  }
  return n > 0 ? distinct + 1 : 0;
}

ExtractedMesh ExtractTrianglesBetweenPlanes(const Float3* vertices, const Int3* triangles, int vertexCount,
                                            int triangleCount, const Float3& n1, const Float3& n2, float depth,
                                            float angle, const Float3& hinge) {
  ExtractedMesh result;
  if (!vertices || !triangles) return result;
  // An index outside the vertex range counts as outside, so its triangle is dropped and never
  // reaches newIndex.
  auto inside = [&](int v) {
    if (v < 0 || v >= vertexCount) return false;
    const Float3& q = vertices[v];
    const Float3 p{q.x - hinge.x, q.y - hinge.y, q.z - hinge.z};
    const bool wedge = angle > 0.0f ? (Dot(n1, p) < 0.0f && Dot(n2, p) > 0.0f) : (Dot(n1, p) > 0.0f && Dot(n2, p) < 0.0f);
    return wedge && p.z > depth;
  };
  std::vector<Int3> kept;
  for (int t = 0; t < triangleCount; ++t) {
    const Int3& c = triangles[t];
    if (inside(c.v0) && inside(c.v1) && inside(c.v2)) kept.push_back(c);
  }
  // Compact numbering by ascending old id: the sorted distinct ids give the new order.
  std::vector<int> ids;
  ids.reserve(kept.size() * 3);
  for (const Int3& c : kept) ids.insert(ids.end(), {c.v0, c.v1, c.v2});
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  // Dense table from old id to new id; entries of dropped vertices stay -1 and are never read,
  // because every kept corner is in ids.
  std::vector<int> newIndex(static_cast<std::size_t>(std::max(vertexCount, 0)), -1);
  for (std::size_t i = 0; i < ids.size(); ++i) newIndex[ids[i]] = static_cast<int>(i);
  for (Int3& c : kept) c = Int3{newIndex[c.v0], newIndex[c.v1], newIndex[c.v2]};
  result.sourceVertices = std::move(ids);
  result.triangles = std::move(kept);
  return result;
}

bool CutModelWithPlanes(float depth, float angle) {
  if (!gVertices || !gTriangles || gVertexCount < 1 || gTriangleCount < 1) return false;
  ExtractedMesh mesh = ExtractTrianglesBetweenPlanes(gVertices, gTriangles, gVertexCount, gTriangleCount,
                                                     gCuttingPlaneNormal1, gCuttingPlaneNormal2, depth, angle,
                                                     gCuttingPlaneHinge);
  // Nothing inside leaves every array as it was, because no gather has run yet.
  if (mesh.sourceVertices.empty() || mesh.triangles.empty()) return false;
  const std::vector<int>& sources = mesh.sourceVertices;
  GatherInto(gVertices, sources);
  GatherInto(gVertexColors, sources);
  GatherInto(gTexCoords, sources);
  GatherInto(gGeneratedTexCoords, sources);
  GatherInto(gOffsetVertices, sources);
  std::copy(mesh.triangles.begin(), mesh.triangles.end(), gTriangles);
  gVertexCount = static_cast<int>(sources.size());
  gTriangleCount = static_cast<int>(mesh.triangles.size());
  gPickedVertexCount = 0;
  gPickedTriangleCount = 0;
  // Base counts are clamped, not renumbered; the picks are cleared because they name old indices.
  gBaseVertexCount = std::min(gBaseVertexCount, gVertexCount);
  gBaseTriangleCount = std::min(gBaseTriangleCount, gTriangleCount);
  FreeVertexAdjacency();
  FreeTriangleNeighbours();
  ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
  UpdateVertexNormals();
  return true;
}
