/*
 * Builds the Create menu's solids as indexed triangle meshes. The generators write into arrays the
 * caller sized with the capacity and count helpers. The builders check their input, generate into
 * local vectors, then call ResetSystem, set gVertexCount and gTriangleCount, allocate the model
 * arrays and copy in. The sphere soup and torus grid repeat points, so they pass through
 * WeldPoints to share vertices. FinishNewModel then derives the box, normals, view buffers and
 * title, and each builder ends by turning model drawing on.
 */
#include "editing/Primitives.h"

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/Adjacency.h"
#include "app/model/Normals.h"
#include "app/model/RenderFlags.h"
#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"
#include "cnc/CncState.h"
#include "formats/ModelFiles.h"

// Shown by BuildSphereModel when iterations exceed kMaxSphereIterations; the model is then left as
// it was.
const char* const kSphereIterationsText = "Iterations must be less than 7.";

namespace {

// Per-axis weld distance and also the edge of WeldPoints' cells: with equal sizes, two points
// within it on an axis lie in the same or neighbouring cells, so the 3x3x3 search finds every
// match.
constexpr float kWeldTolerance = 1e-5f;
// Adjacency is built only below this many triangles: 4999 closed sides give 19996 triangles and
// get it, while 5000 give 20000 and do not.
constexpr int kCylinderAdjacencyLimit = 20000;

// A box test, inclusive on each axis, not a Euclidean distance: points 1e-5 apart on all three
// axes still match.
bool Near(const Float3& a, const Float3& b) {
  return std::fabs(a.x - b.x) <= kWeldTolerance && std::fabs(a.y - b.y) <= kWeldTolerance &&
         std::fabs(a.z - b.z) <= kWeldTolerance;
}

// Welds points equal within the tolerance on every axis: kept[] lists the first of each group in
// input order, mapOut[i] the kept index that point i joins (the earliest kept point it matches).
// Bucketed by tolerance-sized cells so large spheres and tori stay fast.
void WeldPoints(const Float3* points, int count, std::vector<Float3>* kept, std::vector<int>* mapOut) {
  struct CellHash {
    size_t operator()(const std::int64_t k) const { return std::hash<std::int64_t>()(k); }
  };
  // Cell coordinate per axis by flooring: 2.5e-5 falls in cell 2 and -0.5e-5 in cell -1, so points
  // on either side of zero get distinct cells.
  auto cellOf = [](float v) { return static_cast<std::int64_t>(std::floor(v / kWeldTolerance)); };
  auto key = [](std::int64_t x, std::int64_t y, std::int64_t z) {
    // Different cells can share a key; that only adds candidates, since Near still decides each
    // match.
    return (x * 73856093) ^ (y * 19349663) ^ (z * 83492791);
  };
  std::unordered_map<std::int64_t, std::vector<int>, CellHash> cells;
  kept->clear();
  mapOut->assign(count, 0);
  for (int i = 0; i < count; ++i) {
    const Float3& p = points[i];
    const std::int64_t cx = cellOf(p.x), cy = cellOf(p.y), cz = cellOf(p.z);
    int match = -1;
    for (std::int64_t dx = -1; dx <= 1; ++dx)
      for (std::int64_t dy = -1; dy <= 1; ++dy)
        for (std::int64_t dz = -1; dz <= 1; ++dz) {
          auto it = cells.find(key(cx + dx, cy + dy, cz + dz));
          if (it == cells.end()) continue;
          // The smallest matching kept index wins, so the result does not depend on the order the
          // cells are visited; a point near two groups joins the older one.
          for (int k : it->second)
            if (Near((*kept)[k], p) && (match < 0 || k < match)) match = k;
        }
    // A new group is filed only under its own cell; the neighbour search covers the rest.
    if (match < 0) {
      match = static_cast<int>(kept->size());
      kept->push_back(p);
      cells[key(cx, cy, cz)].push_back(match);
    }
    (*mapOut)[i] = match;
  }
}

// Box, normals and the view's buffers of a freshly built model; nothing for an empty one.
bool FinishNewModel(const char* fileName) {
  if (gVertexCount <= 0 || gTriangleCount <= 0 || !gVertices || !gTriangles) return false;
  UpdateModelBoundingBox();
  ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
  ComputeVertexNormals(gFaceNormals, gTriangles, gVertexCount, gTriangleCount, gVertexNormals);
  RefreshView(ViewRefresh::ModelRebuilt, gVertexCount);
  SetWindowTitle(std::string(" - ") + fileName);
  return true;
}

}  // namespace

// Two ring points per side plus two cap centres, and two side plus two cap triangles per side: 8
// sides give 18 vertices and 32 triangles. Fewer than 4 sides give 0.
int CylinderVertexCapacity(int sides) { return sides < 4 ? 0 : 2 * sides + 2; }
int CylinderTriangleCapacity(int sides) { return sides < 4 ? 0 : 4 * sides; }

bool GenerateCylinder(Float3* vertices, Int3* triangles, int sides, float halfLength, float topRadius,
                      float bottomRadius, int capMode, int* vertexCountOut, int* triangleCountOut) {
  const int s = std::abs(sides);
  const float L = std::fabs(halfLength), rA = std::fabs(topRadius), rB = std::fabs(bottomRadius);
  // Signs are dropped first, so -8 sides or a negative radius build the same cylinder as the
  // positive value.
  if (s < 4 || L == 0.0f || rA == 0.0f || rB == 0.0f || !vertices || !triangles) return false;
  // The step is 2π/s; a accumulates in float, so the last angle carries rounding.
  const float step = static_cast<float>(static_cast<double>(1.0f / s) * 6.283185307179586);
  float a = 0.0f;
  for (int i = 0; i < s; ++i, a += step) {
    // Even indices form the ring at -L with radius rA, odd ones the ring at +L with rB; angle 0
    // points along +z and turns towards +x.
    vertices[2 * i] = {rA * std::sin(a), -L, rA * std::cos(a)};
    vertices[2 * i + 1] = {rB * std::sin(a), L, rB * std::cos(a)};
  }
  int t = 0;
  // Each pair of neighbouring angles gives a quad of two triangles; the pair after the loop closes
  // the seam between the last side and side 0.
  for (int k = 0; k <= s - 2; ++k) {
    triangles[t++] = {2 * k + 1, 2 * k, 2 * k + 2};
    triangles[t++] = {2 * k + 3, 2 * k + 1, 2 * k + 2};
  }
  triangles[t++] = {2 * s - 1, 2 * s - 2, 0};
  triangles[t++] = {1, 2 * s - 1, 0};
  // The -L centre takes index 2s and fans over the even ring points; this end is always closed.
  vertices[2 * s] = {0.0f, -L, 0.0f};
  for (int i = 0; i <= 2 * s - 4; i += 2) triangles[t++] = {2 * s, i + 2, i};
  triangles[t++] = {2 * s, 0, 2 * s - 2};
  // Without capMode 1 the +L end stays open: 8 sides then give 17 vertices and 24 triangles.
  int v = 2 * s + 1;
  if (capMode == 1) {
    vertices[2 * s + 1] = {0.0f, L, 0.0f};
    for (int u = 3; u <= 2 * s - 1; u += 2) triangles[t++] = {2 * s + 1, u - 2, u};
    triangles[t++] = {2 * s + 1, 2 * s - 1, 1};
    v = 2 * s + 2;
  }
  if (vertexCountOut) *vertexCountOut = v;
  if (triangleCountOut) *triangleCountOut = t;
  return true;
}

int SphereSoupTriangleCount(int iterations) {
  // Each subdivision quadruples the count, clamped at kMaxSphereIterations as GenerateSphereSoup
  // is: 2 iterations give 8·16 = 128, and any count at or below 0 gives 8.
  int n = 8;
  for (int k = 0; k < iterations && k < kMaxSphereIterations; ++k) n *= 4;
  return n;
}

int GenerateSphereSoup(SphereSoupTriangle* soup, int iterations) {
  // Octahedron on the unit sphere: poles on z and four equator points on the diagonals, 1/√2 on x
  // and y giving length 1.
  const float s = static_cast<float>(1.0 / std::sqrt(2.0));
  const Float3 p[6] = {{0, 0, 1}, {0, 0, -1}, {-s, -s, 0}, {s, -s, 0}, {s, s, 0}, {-s, s, 0}};
  const int start[8][3] = {{0, 3, 4}, {0, 4, 5}, {0, 5, 2}, {0, 2, 3}, {1, 4, 3}, {1, 5, 4}, {1, 2, 5}, {1, 3, 2}};
  for (int t = 0; t < 8; ++t)
    for (int c = 0; c < 3; ++c) soup[t].corner[c] = p[start[t][c]];
  auto midpoint = [](const Float3& a, const Float3& b) {
    Float3 m{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
    const float len = std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z);
    if (len == 0.0f) return Float3{};
    return Float3{m.x / len, m.y / len, m.z / len};
  };
  int n = 8;
  for (int k = 0; k < iterations && k < kMaxSphereIterations; ++k) {
    // Split in place: triangle t becomes its middle triangle and its three corner triangles go to
    // n+3t..n+3t+2, beyond the n still being read; the highest index, 4n-1, fits the soup's size
    // for these iterations.
    for (int t = 0; t < n; ++t) {
      const Float3 p0 = soup[t].corner[0], p1 = soup[t].corner[1], p2 = soup[t].corner[2];
      const Float3 m01 = midpoint(p0, p1), m12 = midpoint(p1, p2), m02 = midpoint(p0, p2);
      soup[t] = {{m01, m12, m02}};
      soup[n + 3 * t] = {{p0, m01, m02}};
      soup[n + 3 * t + 1] = {{m01, p1, m12}};
      soup[n + 3 * t + 2] = {{m12, p2, m02}};
    }
    n *= 4;
  }
  return n;
}

Float3 RotatePointAboutZ(float angleDegrees, const Float3& in) {
  if (angleDegrees == 0.0f) return in;
  const double r = angleDegrees * 3.141592653589793 / 180.0;
  const float c = static_cast<float>(std::cos(r)), s = static_cast<float>(std::sin(r));
  return {in.x * c - in.y * s, in.y * c + in.x * s, in.z};
}

bool GenerateTorusGrid(Float3* vertices, Int3* triangles, int rings, float innerRadius, float outerRadius) {
  if (rings < 1 || !vertices || !triangles) return false;
  // The grid is W = N+1 wide: column N and row N repeat column 0 and row 0 at 360 degrees, which
  // BuildTorusModel's weld merges.
  const int N = rings, W = N + 1;
  std::vector<Float3> row0(W);
  // Row 0 is a circle of radius outerRadius in the xy plane centred at (innerRadius, 0, 0),
  // sampled every 360/N degrees.
  for (int j = 0; j <= N; ++j) {
    const float angle = static_cast<float>(j) * 360.0f / static_cast<float>(N);
    Float3 q = RotatePointAboutZ(angle, Float3{outerRadius, 0.0f, 0.0f});
    q.x += innerRadius;
    row0[j] = q;
  }
  for (int i = 0; i <= N; ++i) {
    const float angle = static_cast<float>(i) * 360.0f / static_cast<float>(N);
    float c = 1.0f, s = 0.0f;
    if (angle != 0.0f) {
      const double r = angle * 3.141592653589793 / 180.0;
      c = static_cast<float>(std::cos(r));
      s = static_cast<float>(std::sin(r));
    }
    for (int j = 0; j <= N; ++j) {
      const Float3& q = row0[j];
      Float3 out = angle == 0.0f ? q : Float3{q.x * c + q.z * s, q.y, q.z * c - q.x * s};
      for (float* v : {&out.x, &out.y, &out.z})
        if (*v > -1e-10f && *v < 1e-10f) *v = 0.0f;
      vertices[i * W + j] = out;
    }
  }
  int t = 0;
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) {
      // b+N+1 is the same column one row on, so each cell gives two triangles: with N=2, cell 0
      // gives (0,3,1) and (1,3,4).
      const int b = i * W + j;
      triangles[t++] = {b, b + N + 1, b + 1};
      triangles[t++] = {b + 1, b + N + 1, b + N + 2};
    }
  return true;
}

// Writes straight into gVertices and gTriangles, which must already hold 8 and 12 entries.
void FillBoxArrays(const Float3& minCorner, const Float3& maxCorner) {
  const float a = maxCorner.x, b = maxCorner.y, c = maxCorner.z;
  const float na = minCorner.x, nb = minCorner.y, nc = minCorner.z;
  const Float3 corners[8] = {{a, b, nc}, {a, b, c},  {a, nb, nc}, {a, nb, c},
                             {na, nb, nc}, {na, nb, c}, {na, b, nc}, {na, b, c}};
  // Two triangles per side: max x, min y, min x and max y around the ring, then min z and max z.
  const Int3 faces[12] = {{0, 1, 2}, {3, 2, 1}, {2, 3, 4}, {5, 4, 3}, {4, 5, 6}, {7, 6, 5},
                          {6, 7, 0}, {1, 0, 7}, {0, 2, 4}, {4, 6, 0}, {1, 5, 3}, {5, 1, 7}};
  for (int i = 0; i < 8; ++i) gVertices[i] = corners[i];
  for (int i = 0; i < 12; ++i) gTriangles[i] = faces[i];
}

bool BuildCylinderModel(int sides, float length, float topRadius, float bottomRadius, bool closed) {
  // Checked before the reset: a refused cylinder leaves the user's model alone.
  const int s = std::abs(sides);
  if (s < 4 || length == 0.0f || topRadius == 0.0f || bottomRadius == 0.0f) return false;
  std::vector<Float3> vertices(CylinderVertexCapacity(s));
  std::vector<Int3> triangles(CylinderTriangleCapacity(s));
  int vertexCount = 0, triangleCount = 0;
  if (!GenerateCylinder(vertices.data(), triangles.data(), s, length, topRadius, bottomRadius, closed ? 1 : 0,
                        &vertexCount, &triangleCount))
    return false;
  ResetSystem(true);
  gVertexAdjacencyStale = 1;
  gTriangleNeighboursStale = 1;
  FreeVertexAdjacency();
  FreeTriangleNeighbours();
  gVertexCount = vertexCount;
  gTriangleCount = triangleCount;
  AllocateModelArrays();
  // A rotation by about 90 degrees: (x, y, z) becomes about (y, -x, z), turning the generator's y
  // axis into x.
  const float theta = 1.5707964f, sn = std::sin(theta), cs = std::cos(theta);
  for (int i = 0; i < vertexCount; ++i) {
    const Float3& p = vertices[i];
    gVertices[i] = {p.y * sn + p.x * cs, p.y * cs - p.x * sn, p.z};
  }
  for (int i = 0; i < triangleCount; ++i) gTriangles[i] = triangles[i];
  if (!FinishNewModel("Cylinder.stl")) return false;
  if (gTriangleCount < kCylinderAdjacencyLimit) {
    BeginProgressBar();
    EnsureAdjacencyTables();
    EndProgressBar();
  }
  // The cylinder lies along X: it is the CNC simulation's workpiece as made.
  FitWorkpieceToBox(gBoundingBoxMin, gBoundingBoxMax);
  gRenderFlags.drawModel = 1;
  return true;
}

bool BuildSphereModel(int iterations, float radius) {
  if (iterations > kMaxSphereIterations) {
    ShowMessageBox(kSphereIterationsText, "Error", MessageIcon::Error);
    return false;
  }
  // Only 0 is refused; the radius scales the welded unit positions as given.
  if (radius == 0.0f) return false;
  std::vector<SphereSoupTriangle> soup(SphereSoupTriangleCount(iterations));
  const int triangleCount = GenerateSphereSoup(soup.data(), iterations);
  if (triangleCount <= 0) return false;
  std::vector<Float3> corners(3 * static_cast<size_t>(triangleCount));
  for (int t = 0; t < triangleCount; ++t)
    for (int c = 0; c < 3; ++c) corners[3 * t + c] = soup[t].corner[c];
  std::vector<Float3> welded;
  std::vector<int> map;
  // Three corners per soup triangle, then welded: an octahedron's 24 corners become 6 vertices.
  WeldPoints(corners.data(), static_cast<int>(corners.size()), &welded, &map);

  ResetSystem(true);
  gVertexCount = static_cast<int>(welded.size());
  gTriangleCount = triangleCount;
  AllocateModelArrays();
  for (int i = 0; i < gVertexCount; ++i) gVertices[i] = welded[i];
  for (int t = 0; t < triangleCount; ++t) gTriangles[t] = {map[3 * t], map[3 * t + 1], map[3 * t + 2]};
  for (int i = 0; i < gVertexCount; ++i) {
    gVertices[i].x *= radius;
    gVertices[i].y *= radius;
    gVertices[i].z *= radius;
  }
  if (!FinishNewModel("Sphere.stl")) return false;
  PrepareNewModel(true);
  gRenderFlags.drawModel = 1;
  return true;
}

bool BuildBoxModel(float halfWidth, float halfHeight, float halfDepth) {
  if (halfWidth == 0.0f || halfHeight == 0.0f || halfDepth == 0.0f) return false;
  ResetSystem(true);
  gVertexCount = 8;
  gTriangleCount = 12;
  AllocateModelArrays();
  FillBoxArrays({-halfWidth, -halfHeight, -halfDepth}, {halfWidth, halfHeight, halfDepth});
  DeleteModelArray(gVertexColors);
  gVertexColors = NewModelArray<ColorRGBA>(8);
  if (!gVertexColors) {
    ReportOutOfMemory(1, false);
    return false;
  }
  const ColorRGBA green{0, 1, 0, 1}, red{1, 0, 0, 1};
  // One colour per corner index of FillBoxArrays: 0, 2 and 3 green, 1 cyan, 4 grey, 5 blue, 6 and
  // 7 red.
  const ColorRGBA colours[8] = {green, {0, 1, 1, 1}, green, green, {0.7f, 0.7f, 0.7f, 1}, {0, 0, 1, 1}, red, red};
  for (int i = 0; i < 8; ++i) gVertexColors[i] = colours[i];
  EnableVertexColors(8);
  if (!FinishNewModel("Rectangle.stl")) return false;
  PrepareNewModel(true);
  gRenderFlags.drawModel = 1;
  return true;
}

bool BuildTorusModel(int rings, float innerRadius, float outerRadius) {
  if (rings < 1) return false;
  // Counted in long long before the permission check: 4 rings give 25 grid points and 32
  // triangles, and the weld leaves 16 vertices when no other points coincide.
  const long long points = static_cast<long long>(rings + 1) * (rings + 1);
  const long long faces = 2LL * rings * rings;
  if (!AllocationPermitted(points, sizeof(Float3)) || !AllocationPermitted(faces, sizeof(Int3))) return false;
  std::vector<Float3> grid(static_cast<size_t>(points));
  std::vector<Int3> triangles(static_cast<size_t>(faces));
  if (!GenerateTorusGrid(grid.data(), triangles.data(), rings, innerRadius, outerRadius)) return false;
  std::vector<Float3> welded;
  std::vector<int> map;
  WeldPoints(grid.data(), static_cast<int>(points), &welded, &map);

  ResetSystem(true);
  gVertexCount = static_cast<int>(welded.size());
  gTriangleCount = static_cast<int>(faces);
  AllocateModelArrays();
  for (int i = 0; i < gVertexCount; ++i) gVertices[i] = welded[i];
  for (int t = 0; t < gTriangleCount; ++t) {
    const Int3& g = triangles[t];
    gTriangles[t] = {map[g.v0], map[g.v1], map[g.v2]};
  }
  if (!FinishNewModel("Torus.stl")) return false;
  PrepareNewModel(true);
  gRenderFlags.drawModel = 1;
  return true;
}
