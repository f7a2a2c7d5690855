#include "editing/TriangleWinding.h"

#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

#include "app/model/Adjacency.h"
#include "app/model/Normals.h"
#include "app/seam/UserInterface.h"
#include "editing/DuplicateRemoval.h"

int gWindingFillRunning = 0;

// ---- view point and normals ------------------------------------------------------------

int TriangleOrientationXY(const Float3* p, int a, int b, int c) {
  const double area2 = static_cast<double>(p[a].x) * p[b].y - static_cast<double>(p[b].x) * p[a].y +
                       static_cast<double>(p[b].x) * p[c].y - static_cast<double>(p[c].x) * p[b].y +
                       static_cast<double>(p[c].x) * p[a].y - static_cast<double>(p[a].x) * p[c].y;
  if (area2 > 0.0) return -1;
  if (area2 < 0.0) return 1;
  return 0;
}

void FixWindingToViewPoint(const Float3* vertices, Int3* triangles, int triangleCount) {
  if (!vertices || !triangles || triangleCount <= 0) return;
  for (int t = 0; t < triangleCount; ++t)
    if (TriangleOrientationXY(vertices, triangles[t].v0, triangles[t].v1, triangles[t].v2) == 1)
      std::swap(triangles[t].v0, triangles[t].v2);
}

void FixWindingByNormals(const Float3* vertices, Float3* faceNormals, Float3* vertexNormals, Int3* triangles,
                         int vertexCount, int triangleCount, int passes) {
  if (!vertices || !triangles || !faceNormals || !vertexNormals || triangleCount < 1) return;
  auto dot = [](const Float3& a, const Float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  for (int pass = 0; pass < passes; ++pass) {
    for (int t = 0; t < triangleCount; ++t) {
      Int3& c = triangles[t];
      const Float3& n = faceNormals[t];
      if (dot(n, vertexNormals[c.v0]) < 0.0f || dot(n, vertexNormals[c.v1]) < 0.0f ||
          dot(n, vertexNormals[c.v2]) < 0.0f)
        std::swap(c.v0, c.v2);
    }
    ComputeFaceNormals(vertices, triangles, triangleCount, faceNormals);
    ComputeVertexNormals(faceNormals, triangles, vertexCount, triangleCount, vertexNormals);
  }
}

// ---- the flood fill ------------------------------------------------------------------------

namespace {

// Reverses C's first edge that runs like one of R's (same start, same end); false when none does.
bool FlipIfSameDirection(const Int3& r, Int3& c) {
  const int rs[3] = {r.v0, r.v1, r.v2};
  auto runsLikeR = [&](int a, int b) {
    for (int k = 0; k < 3; ++k)
      if (rs[k] == a && rs[(k + 1) % 3] == b) return true;
    return false;
  };
  if (runsLikeR(c.v0, c.v1)) {
    std::swap(c.v0, c.v1);
    return true;
  }
  if (runsLikeR(c.v1, c.v2)) {
    std::swap(c.v1, c.v2);
    return true;
  }
  if (runsLikeR(c.v2, c.v0)) {
    std::swap(c.v0, c.v2);
    return true;
  }
  return false;
}

// One call of the recursive step, kept on an explicit stack: after the flip the fill visits neighbour 0,
// then neighbour 1, then continues with neighbour 2 in the same frame (the continuation does not deepen).
struct Frame {
  int reference;
  int triangle;
  int stage;  // 0 entering, 1 neighbour 0 done, 2 neighbour 1 done
};

struct FillLimits {
  std::size_t maxDepth;
  long long maxFlips;  // < 0: no limit
};

enum class FillEnd { Done, Stopped, DepthLimit };

// Runs the fill from (reference, triangle). marks null: the unmarked pass.
FillEnd Propagate(int reference, int triangle, Int3* triangles, const TriangleNeighbours* neighbours,
                  int triangleCount, unsigned char* marks, const FillLimits& limits, long long* flips,
                  std::vector<Frame>& stack) {
  auto valid = [&](int t) { return t >= 0 && t < triangleCount; };
  stack.clear();
  stack.push_back(Frame{reference, triangle, 0});
  while (!stack.empty()) {
    if (!gWindingFillRunning) return FillEnd::Stopped;
    Frame& f = stack.back();
    const int c = f.triangle;
    if (f.stage == 0) {
      if (!valid(c) || (marks && marks[c]) || !FlipIfSameDirection(triangles[f.reference], triangles[c])) {
        stack.pop_back();
        continue;
      }
      if (marks) marks[c] = 1;
      ++*flips;
      if (stack.size() >= limits.maxDepth || (limits.maxFlips >= 0 && *flips > limits.maxFlips))
        return FillEnd::DepthLimit;
      f.stage = 1;
      const int n0 = neighbours[c].neighbour[0];
      if (n0 != -1) stack.push_back(Frame{c, n0, 0});
    } else if (f.stage == 1) {
      f.stage = 2;
      const int n1 = neighbours[c].neighbour[1];
      if (n1 != -1) stack.push_back(Frame{c, n1, 0});
    } else {
      const int n2 = neighbours[c].neighbour[2];
      if (n2 == -1 || !valid(n2) || (marks && marks[n2])) {
        stack.pop_back();
        continue;
      }
      f = Frame{c, n2, 0};
    }
  }
  return FillEnd::Done;
}

// One pass over every triangle and its neighbours; false when it was stopped.
bool RunPass(Int3* triangles, const TriangleNeighbours* neighbours, int triangleCount, unsigned char* marks,
             const FillLimits& limits, WindingFillResult* result, std::vector<Frame>& stack) {
  gWindingFillRunning = 1;
  for (int i = 0; i < triangleCount; ++i) {
    for (int k = 0; k < 3; ++k) {
      const int n = neighbours[i].neighbour[k];
      if (n == -1) continue;
      const FillEnd end =
          Propagate(i, n, triangles, neighbours, triangleCount, marks, limits, &result->flips, stack);
      if (end == FillEnd::DepthLimit) {
        if (marks) {
          ++result->depthLimitHits;
          char text[64];
          std::snprintf(text, sizeof text, " %.6f ", static_cast<double>(stack.size() * sizeof(Frame)));
          ShowMessageBox(std::string("Something went wrong at #E0, this error may occure if mesh winiding is too "
                                     "complicated or mesh has overlapped unresolveable triangle windings.\n"
                                     "Do try with other 2D and 3D algorithms.") +
                             text,
                         "Information", MessageIcon::Information);
        }
        gWindingFillRunning = 0;
      }
      if (!gWindingFillRunning) return false;
    }
  }
  return true;
}

}  // namespace

WindingFillResult FixTriangleEdgeWinding(Int3* triangles, const TriangleNeighbours* neighbours, int triangleCount) {
  WindingFillResult result;
  if (!triangles || !neighbours || triangleCount <= 0) return result;
  std::vector<Frame> stack;
  const std::size_t count = static_cast<std::size_t>(triangleCount);
  // Without marks a triangle may be flipped again; a consistent surface needs few flips per triangle, a
  // non-orientable one flips without end.
  const FillLimits firstPass{4 * count + 1024, 8LL * triangleCount + 1024};
  if (RunPass(triangles, neighbours, triangleCount, nullptr, firstPass, &result, stack)) return result;
  // Each triangle is marked when flipped, so a marked pass cannot go deeper than the triangle count.
  const FillLimits markedPass{count + 2, -1};
  for (int pass = 0; pass < 3; ++pass) {
    std::vector<unsigned char> marks;
    try {
      marks.assign(count, 0);
    } catch (const std::exception&) {
      break;
    }
    ++result.markedPasses;
    RunPass(triangles, neighbours, triangleCount, marks.data(), markedPass, &result, stack);
  }
  gWindingFillRunning = 0;
  return result;
}

WindingFillResult FixTriangleEdgeWinding() {
  if (!gTriangleNeighbours || gTriangleNeighboursCount < gTriangleCount) return {};
  return FixTriangleEdgeWinding(gTriangles, gTriangleNeighbours, gTriangleCount);
}

// ---- the model ------------------------------------------------------------------------------

namespace {

bool HasMesh() { return gVertices && gTriangles && gVertexCount > 0 && gTriangleCount > 0; }

void FinishModel() {
  // The corner order changed, so the neighbour table's edge slots no longer match it.
  FreeVertexAdjacency();
  FreeTriangleNeighbours();
  ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
  UpdateVertexNormals();
}

}  // namespace

bool CorrectModelWindingToViewPoint() {
  if (!HasMesh()) return false;
  FixWindingToViewPoint(gVertices, gTriangles, gTriangleCount);
  FinishModel();
  return true;
}

bool CorrectModelWindingByNormals(int passes) {
  if (!HasMesh() || !gFaceNormals || !gVertexNormals) return false;
  FixWindingByNormals(gVertices, gFaceNormals, gVertexNormals, gTriangles, gVertexCount, gTriangleCount, passes);
  FinishModel();
  return true;
}

bool CorrectModelEdgeWinding() {
  if (!gVertices || !gTriangles || gVertexCount <= 1 || gTriangleCount == 0) return false;
  // Triangles meeting at duplicated vertices become neighbours.
  RemoveDuplicateVertices();
  BeginProgressBar();
  if (gTriangleNeighboursStale || !gTriangleNeighbours || gTriangleNeighboursCount < gTriangleCount) {
    AllocateTriangleNeighbours();
    FillTriangleNeighbours(nullptr);
    gTriangleNeighboursStale = 0;
  }
  EndProgressBar();
  try {
    FixTriangleEdgeWinding();
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    ReportAllocFailure11(0);
  }
  // Also after a failure: the triangles flipped so far must show with matching normals.
  FinishModel();
  return true;
}
