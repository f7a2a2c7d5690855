/*
 * Splits every triangle of the model by one of five schemes, editing the global arrays in place.
 * Each worker notes the counts and grows all model arrays to the scheme's worst-case capacity, all
 * or nothing. It then visits only the first t0 triangles, appending vertices with blended
 * attributes and new triangles and rewriting the visited slot. Bi-tri and 9-split find shared edge
 * points through indexes on the worker's stack, reached through gBiTriIndex and gPositionIndex;
 * Loop and Butterfly use the neighbour table and the middle triangles stored at t0 + t.
 * RunSubdivision resets the flags, runs one worker, then recomputes normals and frees the
 * adjacency tables.
 */
#include "editing/Subdivision.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <utility>
#include <vector>

#include "app/model/Adjacency.h"
#include "app/model/Normals.h"
#include "app/seam/UserInterface.h"
#include "editing/MeshIndexHelpers.h"
#include "editing/PickDelete.h"

namespace {

// ---- array growth --------------------------------------------------------------------------

// One array to grow: made first, put in place only when every array could be made, so that running
// short of memory leaves the model as it was.
template <class T>
struct Growth {
  // A reference to the model's global pointer, so that PutGrownInPlace swaps the global itself.
  T*& array;
  // The number handed to ReportOutOfMemory when this array cannot be made; ResizeModelArrays
  // reports only the first failure.
  int failureNumber;
  // Written to every slot from the old count up to the new one, e.g. alpha 1 with zero colour for
  // new vertex colors.
  T fill;
  // The new array between MakeGrown and PutGrownInPlace; stays null for an attribute the model
  // lacks.
  T* grown = nullptr;
};

template <class T>
bool MakeGrown(Growth<T>& g, long long newCount) {
  // An absent attribute array stays absent and counts as success: grown stays null, so
  // PutGrownInPlace leaves it alone.
  if (!g.array) return true;
  g.grown = NewModelArray<T>(newCount);
  return g.grown != nullptr;
}

template <class T>
void PutGrownInPlace(Growth<T>& g, int oldCount, long long newCount) {
  // Copies the old entries, fills the rest, frees the old block and points the global at the new
  // one; grown is cleared so the array now in use is no longer held here.
  if (!g.grown) return;
  std::copy(g.array, g.array + oldCount, g.grown);
  std::fill(g.grown + oldCount, g.grown + newCount, g.fill);
  delete[] g.array;
  g.array = g.grown;
  g.grown = nullptr;
}

template <class T>
void DropGrown(Growth<T>& g) {
  // Called for every growth once any failed, so arrays already made are freed while the globals
  // stay untouched.
  DeleteModelArray(g.grown);
}

// ---- new vertices --------------------------------------------------------------------------

int gVertexCapacity = 0;
// Both set by GrowFor; AppendVertex and IndexedAppend refuse to write past them.
int gTriangleCapacity = 0;
// Set when a worker starts rewriting triangles: from then on a failure cannot be taken back.
bool gSplitBegun = false;
// Set when the arrays could not grow (told): the worker did nothing.
bool gGrowthRefused = false;

// Appends a vertex at p whose attributes blend those of the sources by the weights.
int AppendVertex(const Float3& p, const int* sources, const float* weights, int n) {
  // The new vertex takes the next free slot. Each attribute present is the weighted sum of the
  // sources' values, e.g. a midpoint with weights 0.5 and 0.5 between colors (1,0,0,1) and
  // (0,0,1,1) gets (0.5,0,0.5,1). Vertex normals are not blended: RunSubdivision recomputes them.
  const int v = gVertexCount;
  if (v >= gVertexCapacity) return -1;  // cannot happen with the worst-case capacity
  gVertices[v] = p;
  if (gVertexColors) {
    ColorRGBA c{0, 0, 0, 0};
    for (int i = 0; i < n; ++i) {
      const ColorRGBA& s = gVertexColors[sources[i]];
      c.r += weights[i] * s.r, c.g += weights[i] * s.g, c.b += weights[i] * s.b, c.a += weights[i] * s.a;
    }
    gVertexColors[v] = c;
  }
  if (gTexCoords) {
    Float2 t{0, 0};
    for (int i = 0; i < n; ++i) t.u += weights[i] * gTexCoords[sources[i]].u, t.v += weights[i] * gTexCoords[sources[i]].v;
    gTexCoords[v] = t;
  }
  auto blend3 = [&](Float3* array) {
    if (!array) return;
    Float3 q{0, 0, 0};
    for (int i = 0; i < n; ++i) {
      const Float3& s = array[sources[i]];
      q.x += weights[i] * s.x, q.y += weights[i] * s.y, q.z += weights[i] * s.z;
    }
    array[v] = q;
  };
  blend3(gGeneratedTexCoords);
  blend3(gOffsetVertices);
  // The count rises only after every attribute is written, so the returned index names a complete
  // vertex.
  ++gVertexCount;
  return v;
}

Float3 Centroid(const Float3& a, const Float3& b, const Float3& c) {
  // The float nearest 1/3; the sum is scaled once instead of divided.
  const float k = 0.33333334f;
  return Float3{(a.x + b.x + c.x) * k, (a.y + b.y + c.y) * k, (a.z + b.z + c.z) * k};
}

// (2 near + far) / 3, as both triangles of a shared edge compute it.
Float3 Third(const Float3& nearPoint, const Float3& farPoint) {
  // Example: near (0,0,0) and far (3,0,0) give (1,0,0). Both triangles of an edge call it with the
  // same operand order, so each third point comes out bitwise equal and PositionIndex::Find meets
  // it.
  const float k = 0.33333334f;
  return Float3{(2 * nearPoint.x + farPoint.x) * k, (2 * nearPoint.y + farPoint.y) * k,
                (2 * nearPoint.z + farPoint.z) * k};
}

float Distance(const Float3& a, const Float3& b) {
  const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void ReportCounts(const char* triangleLabel, const char* vertexLabel) {
  std::printf("\t%s%d\n\t%s%d\n\n", triangleLabel, gTriangleCount, vertexLabel, gVertexCount);
}

// Stores the counts before the split; with no vertices or no triangles it tells the user to import
// a model and the worker stops before anything changes.
bool NoteCounts(int* v0, int* t0) {
  *v0 = gVertexCount;
  *t0 = gTriangleCount;
  if (*v0 <= 0 || *t0 <= 0) {
    ShowMessageBox(kImportModelFirstText, "Error", MessageIcon::Information);
    return false;
  }
  return true;
}

// Example: a 3-split of 1000 vertices and 2000 triangles needs 3000 and 6000. A capacity beyond
// the int range is refused before any allocation, reported with failure number 0; on either
// refusal gGrowthRefused tells RunSubdivision the model was left as it was.
bool GrowFor(SubdivisionScheme scheme, int v0, int t0) {
  long long vertices = 0, triangles = 0;
  SubdivisionCapacity(scheme, v0, t0, &vertices, &triangles);
  if (vertices > 0x7fffffffLL || triangles > 0x7fffffffLL) {
    ReportOutOfMemory(0, false);
    gGrowthRefused = true;
    return false;
  }
  if (!ResizeModelArrays(v0, t0, static_cast<int>(vertices), static_cast<int>(triangles))) {
    gGrowthRefused = true;
    return false;
  }
  gVertexCapacity = static_cast<int>(vertices);
  gTriangleCapacity = static_cast<int>(triangles);
  return true;
}

// ---- "3-Split" -------------------------------------------------------------------------------

void SplitTriangleAtCentroid(int t) {
  // Centroid point m with equal attribute weights; the pieces (v2,v0,m), (v1,v2,m) and (v0,v1,m)
  // each keep one original edge in its original direction, so the winding stays.
  const Int3 c = gTriangles[t];
  const int sources[3] = {c.v0, c.v1, c.v2};
  const float weights[3] = {1.0f / 3, 1.0f / 3, 1.0f / 3};
  const int m = AppendVertex(Centroid(gVertices[c.v0], gVertices[c.v1], gVertices[c.v2]), sources, weights, 3);
  AppendTriangle(c.v2, c.v0, m);
  AppendTriangle(c.v1, c.v2, m);
  SetTriangle(c.v0, c.v1, m, t);
}

// ---- "Bi-tri" ----------------------------------------------------------------------------------

// Per vertex, every triangle that was given a corner there (stale entries are filtered when read), kept
// as linked entries in flat arrays so that no list needs an allocation of its own.
class VertexTriangleLists {
 public:
  // head_[v] is the newest entry of v's list, -1 when empty; next_ and triangle_ hold one entry
  // each, linked toward older entries.
  explicit VertexTriangleLists(int vertexCapacity) : head_(static_cast<std::size_t>(vertexCapacity), -1) {}
  // A triangle with repeated corners is listed once per distinct corner.
  void Add(int t) {
    const Int3& c = gTriangles[t];
    Push(c.v0, t);
    if (c.v1 != c.v0) Push(c.v1, t);
    if (c.v2 != c.v0 && c.v2 != c.v1) Push(c.v2, t);
  }
  template <class Visit>
  void ForEach(int v, Visit visit) const {
    // Visits newest first; an entry may name a slot rewritten since, so each visitor checks the
    // corners.
    for (int e = head_[v]; e >= 0; e = next_[e]) visit(triangle_[e]);
  }

 private:
  void Push(int v, int t) {
    // Corners outside the capacity are not listed.
    if (v < 0 || v >= static_cast<int>(head_.size())) return;
    next_.push_back(head_[v]);
    triangle_.push_back(t);
    head_[v] = static_cast<int>(triangle_.size()) - 1;
  }
  std::vector<int> head_, next_, triangle_;
};

// The last triangle other than skip with both a and b as corners, found through the triangles of a and b
// instead of a scan over all of them; the answer equals the linear search's (FindEdgeNeighbour).
class EdgeIndex {
 public:
  explicit EdgeIndex(int vertexCapacity) : lists_(vertexCapacity) {}
  void Add(int t) { lists_.Add(t); }
  void Remove(int) {}  // entries of rewritten slots are checked when read
  // Walks only a's list. The t <= *triangle test keeps the highest-numbered match although
  // rewritten slots are re-added after higher ones, and drops the duplicate entry a re-added slot
  // leaves; the edge may run either way. Example: if slots 4 and 9 both hold edge a-b and skip is
  // 4, the result is 9 with its third corner.
  void FindLast(int a, int b, int skip, int* opposite, int* triangle) const {
    *opposite = -1;
    *triangle = -1;
    lists_.ForEach(a, [&](int t) {
      if (t == skip || t <= *triangle) return;
      const Int3& tri = gTriangles[t];
      const int c[3] = {tri.v0, tri.v1, tri.v2};
      int found = -1;
      for (int k = 0; k < 3; ++k) {
        const int p = c[k], q = c[(k + 1) % 3];
        if ((p == a && q == b) || (p == b && q == a)) found = c[(k + 2) % 3];
      }
      if (found < 0) return;  // a stale entry: the slot was rewritten
      *triangle = t;
      *opposite = found;
    });
  }

 private:
  VertexTriangleLists lists_;
};

// Points at the index on BiTriSplitAllTriangles's stack only while that worker runs; null
// otherwise, also after an out-of-memory exit.
EdgeIndex* gBiTriIndex = nullptr;

// SetTriangle overwrites slot t; entries under the old corners stay behind and are filtered as
// stale, the new corners get fresh entries.
void IndexedSet(int i0, int i1, int i2, int t) {
  gBiTriIndex->Remove(t);
  SetTriangle(i0, i1, i2, t);
  gBiTriIndex->Add(t);
}

// At capacity the append is skipped, keeping the count within the grown arrays.
void IndexedAppend(int i0, int i1, int i2) {
  if (gTriangleCount >= gTriangleCapacity) return;
  AppendTriangle(i0, i1, i2);
  gBiTriIndex->Add(gTriangleCount - 1);
}

// Edges named by the corners of the split triangle: v0-v1, v1-v2, v2-v0.
enum Edge { kEdge01, kEdge12, kEdge20 };

// Splits the triangle on the other side of the edge through its midpoint m.
void SplitNeighbour(Edge edge, int splitCase, const Int3& c, int m, int t) {
  // (a, b) is the split edge in the split triangle's direction; EdgeIndex matches it either way.
  int a = c.v0, b = c.v1;
  if (edge == kEdge12) a = c.v1, b = c.v2;
  if (edge == kEdge20) a = c.v2, b = c.v0;
  int g, n;
  // g is the neighbour's corner off the edge and n its slot; n < 0 means a border edge, which
  // needs no second split.
  gBiTriIndex->FindLast(a, b, t, &g, &n);
  if (n < 0) return;
  // The neighbour becomes two triangles meeting at m: one appended, slot n rewritten. For edges
  // 0-1 and 2-0 the two branches write the same triangles with the same winding, only starting at
  // another corner, e.g. (g, v1, m) and (m, g, v1).
  if (edge == kEdge01 && splitCase == 1) {
    IndexedAppend(g, c.v1, m);
    IndexedSet(g, m, c.v0, n);
  } else if (edge == kEdge01) {
    IndexedAppend(m, g, c.v1);
    IndexedSet(c.v0, g, m, n);
  } else if (edge == kEdge20 && splitCase == 1) {
    IndexedAppend(m, c.v2, g);
    IndexedSet(m, g, c.v0, n);
  } else if (edge == kEdge20) {
    IndexedAppend(c.v2, g, m);
    IndexedSet(c.v0, m, g, n);
  } else {
    IndexedAppend(m, c.v1, g);
    IndexedSet(m, g, c.v2, n);
  }
}

void BiTriSplitTriangle(int t) {
  const Int3 c = gTriangles[t];
  // Example: lengths 5, 3 and 4 for edges 0-1, 1-2 and 2-0 give case 1, splitting edges 0-1 and
  // 2-0.
  const int splitCase = ClassifyTriangleEdgeLengths(c.v0, c.v1, c.v2);
  // Case 0 falls back to a centroid split; the rewritten slot and both appended triangles, at
  // count - 2 and count - 1, are indexed so that later lookups see them.
  if (splitCase == 0) {
    gBiTriIndex->Remove(t);
    SplitTriangleAtCentroid(t);
    gBiTriIndex->Add(t);
    gBiTriIndex->Add(gTriangleCount - 2);
    gBiTriIndex->Add(gTriangleCount - 1);
    return;
  }
  const int v0 = c.v0, v1 = c.v1, v2 = c.v2;
  int m01 = -1, m12 = -1, m20 = -1;
  // Longest edge's midpoint first, then the second edge's.
  switch (splitCase) {
    case 1: m01 = AddEdgeMidpoint(v0, v1); m20 = AddEdgeMidpoint(v2, v0); break;
    case 2: m20 = AddEdgeMidpoint(v2, v0); m01 = AddEdgeMidpoint(v0, v1); break;
    case 3: m01 = AddEdgeMidpoint(v0, v1); m12 = AddEdgeMidpoint(v1, v2); break;
    case 4: m12 = AddEdgeMidpoint(v1, v2); m01 = AddEdgeMidpoint(v0, v1); break;
    case 5: m20 = AddEdgeMidpoint(v2, v0); m12 = AddEdgeMidpoint(v1, v2); break;
    default: m12 = AddEdgeMidpoint(v1, v2); m20 = AddEdgeMidpoint(v2, v0); break;
  }
  // Two pieces appended and slot t rewritten; every rewritten slot starts at v0.
  switch (splitCase) {
    case 1: IndexedAppend(m01, v1, v2); IndexedAppend(m01, v2, m20); IndexedSet(v0, m01, m20, t); break;
    case 2: IndexedAppend(m20, v1, v2); IndexedAppend(m20, m01, v1); IndexedSet(v0, m01, m20, t); break;
    case 3: IndexedAppend(m12, m01, v1); IndexedAppend(m12, v2, m01); IndexedSet(v0, m01, v2, t); break;
    case 4: IndexedAppend(m12, m01, v1); IndexedAppend(v0, m01, m12); IndexedSet(v0, m12, v2, t); break;
    case 5: IndexedAppend(m12, m20, v1); IndexedAppend(m12, v2, m20); IndexedSet(v0, v1, m20, t); break;
    default: IndexedAppend(v0, m12, m20); IndexedAppend(m12, v2, m20); IndexedSet(v0, v1, m12, t); break;
  }
  // Each split edge's neighbour is split at the same midpoint so that no new vertex is left lying
  // inside a neighbour's edge.
  if (splitCase <= 2) {
    SplitNeighbour(kEdge01, splitCase, c, m01, t);
    SplitNeighbour(kEdge20, splitCase, c, m20, t);
  } else if (splitCase <= 4) {
    SplitNeighbour(kEdge01, splitCase, c, m01, t);
    SplitNeighbour(kEdge12, splitCase, c, m12, t);
  } else {
    SplitNeighbour(kEdge20, splitCase, c, m20, t);
    SplitNeighbour(kEdge12, splitCase, c, m12, t);
  }
}

// ---- "9-Split" ----------------------------------------------------------------------------------

// The vertex FindVertexAtPosition returns, found through a position grid (open addressing; cells of about
// a quarter of the mean edge, at least 4e-5, so that the 1e-5 box around a point mostly meets one cell)
// and the triangles each vertex was given, instead of a scan over all triangles.
class PositionIndex {
 public:
  // The slot table is the smallest power of two at least 2 * capacity + 16, e.g. 256 for a
  // capacity of 100, so at most about half is used and every probe reaches an empty slot.
  PositionIndex(int vertexCapacity, double cellSize)
      : users_(vertexCapacity), vertexNext_(static_cast<std::size_t>(vertexCapacity), -1), cell_(cellSize) {
    std::size_t size = 16;
    while (size < 2 * static_cast<std::size_t>(vertexCapacity) + 16) size <<= 1;
    slots_.assign(size, -1);
  }
  // Prepends v to its cell's chain: the slot reference is either the cell's current head, replaced
  // by v, or a free slot claimed for the new cell. The slot's key stays right because it is read
  // from the head vertex's position.
  void AddVertex(int v) {
    int& first = FindSlot(Cell(gVertices[v]), true);
    vertexNext_[v] = first;
    first = v;
  }
  void AddTriangle(int t) { users_.Add(t); }
  // The first matching corner of the last triangle with a corner within 1e-5 of p, or -1.
  int Find(const Float3& p) {
    // The cells covering the 1e-5 box around p; with cells of at least 4e-5 that is one or two per
    // axis, at most eight cells.
    const Key lo = Cell(Float3{p.x - 1e-5f, p.y - 1e-5f, p.z - 1e-5f});
    const Key hi = Cell(Float3{p.x + 1e-5f, p.y + 1e-5f, p.z + 1e-5f});
    // best is the highest triangle using any vertex within 1e-5 of p; a vertex no triangle uses
    // yet gives -1 and is ignored.
    int best = -1;
    for (long long x = lo.x; x <= hi.x; ++x)
      for (long long y = lo.y; y <= hi.y; ++y)
        for (long long z = lo.z; z <= hi.z; ++z) {
          for (int v = FindSlot(Key{x, y, z}, false); v >= 0; v = vertexNext_[v])
            if (Matches(gVertices[v], p)) best = std::max(best, LastUser(v));
        }
    // The corner returned follows that triangle's corner order, so with two vertices at p it may
    // differ from the one the grid met.
    if (best < 0) return -1;
    const Int3& c = gTriangles[best];
    for (int v : {c.v0, c.v1, c.v2})
      if (Matches(gVertices[v], p)) return v;
    return -1;
  }

 private:
  struct Key {
    long long x, y, z;
    bool operator==(const Key& o) const { return x == o.x && y == o.y && z == o.z; }
  };
  // A slot holds the first vertex of its cell (-1: empty); the cell's key is that vertex's cell.
  int& FindSlot(const Key& k, bool insert) {
    // A lookup without insert returns a reference to this, reset to -1, so the chain walk in Find
    // ends at once.
    static int empty;
    empty = -1;
    const std::size_t mask = slots_.size() - 1;
    // Hash of the three cell coordinates, masked because the size is a power of two; collisions
    // probe linearly.
    std::size_t i = Mix(static_cast<std::uint64_t>(k.x) * 0x9E3779B97F4A7C15ULL ^
                        Mix(static_cast<std::uint64_t>(k.y) + Mix(static_cast<std::uint64_t>(k.z)))) & mask;
    while (slots_[i] >= 0) {
      // Cells are compared through the head vertex's position, so indexed vertices must not move
      // while the index is in use.
      if (Cell(gVertices[slots_[i]]) == k) return slots_[i];
      i = (i + 1) & mask;
    }
    return insert ? slots_[i] : empty;
  }
  // Scrambles the bits so that neighbouring cell coordinates land on distant slots.
  static std::uint64_t Mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
  }
  // floor(value / cell), e.g. 0.6 with cells of 0.25 gives 2; clamped to ±4e18 so that huge or
  // infinite values still convert to long long.
  long long Coordinate(float value) const {
    const double c = std::floor(static_cast<double>(value) / cell_);
    return static_cast<long long>(std::clamp(c, -4e18, 4e18));
  }
  Key Cell(const Float3& p) const { return Key{Coordinate(p.x), Coordinate(p.y), Coordinate(p.z)}; }
  // A box test per axis, strictly inside 1e-5.
  static bool Matches(const Float3& q, const Float3& p) {
    return std::fabs(q.x - p.x) < 1e-5f && std::fabs(q.y - p.y) < 1e-5f && std::fabs(q.z - p.z) < 1e-5f;
  }
  // The highest triangle that still has v as a corner.
  int LastUser(int v) const {
    int last = -1;
    users_.ForEach(v, [&](int t) {
      const Int3& c = gTriangles[t];
      if (t > last && (c.v0 == v || c.v1 == v || c.v2 == v)) last = t;
    });
    return last;
  }
  VertexTriangleLists users_;
  std::vector<int> vertexNext_;
  std::vector<int> slots_;
  double cell_;
};

PositionIndex* gPositionIndex = nullptr;

// Reuses the point the neighbour across this edge already made (its triangles use it, so Find
// meets it); otherwise appends one whose attributes take 2/3 of the near vertex and 1/3 of the far
// one, matching Third's position.
int FindOrAddThird(const Float3& p, int nearVertex, int farVertex) {
  const int found = gPositionIndex->Find(p);
  if (found >= 0) return found;
  const int sources[2] = {nearVertex, farVertex};
  const float weights[2] = {2.0f / 3, 1.0f / 3};
  const int v = AppendVertex(p, sources, weights, 2);
  gPositionIndex->AddVertex(v);
  return v;
}

// Two points per edge (p1, p2 on v0-v1; p3, p4 on v1-v2; p5, p6 on v2-v0, each pair's first nearer
// the edge's start) plus a new centroid m, never shared. Eight pieces are appended and slot t
// becomes the corner piece at v0, nine in all, each keeping the original winding.
void NineSplitTriangle(int t) {
  const Int3 c = gTriangles[t];
  const Float3 a = gVertices[c.v0], b = gVertices[c.v1], d = gVertices[c.v2];
  const int p1 = FindOrAddThird(Third(a, b), c.v0, c.v1);
  const int p2 = FindOrAddThird(Third(b, a), c.v1, c.v0);
  const int p3 = FindOrAddThird(Third(b, d), c.v1, c.v2);
  const int p4 = FindOrAddThird(Third(d, b), c.v2, c.v1);
  const int p5 = FindOrAddThird(Third(d, a), c.v2, c.v0);
  const int p6 = FindOrAddThird(Third(a, d), c.v0, c.v2);
  const int sources[3] = {c.v0, c.v1, c.v2};
  const float weights[3] = {1.0f / 3, 1.0f / 3, 1.0f / 3};
  const int m = AppendVertex(Centroid(a, b, d), sources, weights, 3);
  gPositionIndex->AddVertex(m);
  const int pieces[8][3] = {{p1, m, p6}, {p1, p2, m}, {p2, c.v1, p3}, {p2, p3, m},
                            {m, p3, p4}, {m, p4, p5}, {m, p5, p6}, {p4, c.v2, p5}};
  for (const auto& piece : pieces) {
    AppendTriangle(piece[0], piece[1], piece[2]);
    // Each piece is indexed so that the next triangle sharing an edge finds these points.
    gPositionIndex->AddTriangle(gTriangleCount - 1);
  }
  // Rewritten last, after c's corners were read; the slot's entries under the old corners are
  // filtered by LastUser.
  SetTriangle(c.v0, p1, p6, t);
  gPositionIndex->AddTriangle(t);
}

// ---- Loop and Butterfly ------------------------------------------------------------------------

bool gButterflyRule = false;
// t0 during a 1-to-4 split: the middle triangle of old triangle t sits at t0 + t, because
// AddMiddleTriangle appends exactly one per t in order.
int gOldTriangleCount = 0;

// Point on edge k of old triangle t, running from a to b with c opposite. Returns -1, so the
// caller makes a plain midpoint, without a neighbour table, on a border, when the neighbour is not
// an old triangle, or when the Butterfly stencil is incomplete.
int FindOrCreateEdgePoint(int a, int b, int c, int edge, int t) {
  if (!gTriangleNeighbours || t >= gTriangleNeighboursCount) return -1;
  const int n = gTriangleNeighbours[t].neighbour[edge];
  const int d = gTriangleNeighbours[t].oppositeVertex[edge];
  if (n < 0 || d < 0 || n >= gOldTriangleCount) return -1;
  // n came earlier, so its middle triangle already holds the shared point: corner k of a middle
  // triangle is the point of n's edge k, which starts at corner k, so b's place in n picks the
  // corner. Slot n still holds its old corners because corner triangles are made only in the
  // second pass.
  if (n <= t) {
    // Made while visiting n: the point of n's edge that starts at b.
    const Int3& e = gTriangles[gOldTriangleCount + n];
    const Int3& corners = gTriangles[n];
    if (b == corners.v0) return e.v0;
    if (b == corners.v1) return e.v1;
    return e.v2;
  }
  const Float3 &pa = gVertices[a], &pb = gVertices[b], &pc = gVertices[c], &pd = gVertices[d];
  Float3 p;
  // Loop edge rule: 3/8 of each end plus 1/8 of each far corner, e.g. a (0,0,0), b (1,0,0), c
  // (0.5,1,0) and d (0.5,-1,0) give (0.5,0,0).
  if (!gButterflyRule) {
    p = Float3{0.375f * (pa.x + pb.x) + 0.125f * (pc.x + pd.x), 0.375f * (pa.y + pb.y) + 0.125f * (pc.y + pd.y),
               0.375f * (pa.z + pb.z) + 0.125f * (pc.z + pd.z)};
  } else {
    // Butterfly adds the far corners of the triangles found beside the other edges of n and t
    // through FindTriangleSharingEdge and GetOppositeVertex; any one missing makes the caller use
    // a midpoint.
    int t1 = -1, t2 = -1, t3 = -1, t4 = -1;
    FindTriangleSharingEdge(n, d, a, &t1);
    FindTriangleSharingEdge(n, d, b, &t2);
    FindTriangleSharingEdge(t, b, c, &t3);
    FindTriangleSharingEdge(t, c, a, &t4);
    if (t1 < 0 || t2 < 0 || t3 < 0 || t4 < 0) return -1;
    const int e1 = GetOppositeVertex(n, t1, gTriangles), e2 = GetOppositeVertex(n, t2, gTriangles);
    const int e3 = GetOppositeVertex(t, t3, gTriangles), e4 = GetOppositeVertex(t, t4, gTriangles);
    if (e1 < 0 || e2 < 0 || e3 < 0 || e4 < 0) return -1;
    const Float3 &q1 = gVertices[e1], &q2 = gVertices[e2], &q3 = gVertices[e3], &q4 = gVertices[e4];
    auto rule = [](float a0, float b0, float c0, float d0, float w, float x, float y, float z) {
      // Weights 1/2, 1/8 and -1/16 add up to 1 (16 + 4 - 4 over 16), so equal positions give that
      // position back.
      return (8 * (a0 + b0) + 2 * (c0 + d0) - (w + x + y + z)) * 0.0625f;
    };
    p = Float3{rule(pa.x, pb.x, pc.x, pd.x, q1.x, q2.x, q3.x, q4.x), rule(pa.y, pb.y, pc.y, pd.y, q1.y, q2.y, q3.y, q4.y),
               rule(pa.z, pb.z, pc.z, pd.z, q1.z, q2.z, q3.z, q4.z)};
  }
  // Attributes from the edge's ends: the position rules may weigh outside the edge.
  const int sources[2] = {a, b};
  const float weights[2] = {0.5f, 0.5f};
  return AppendVertex(p, sources, weights, 2);
}

// Appends triangle t's middle triangle, whose corner k is the point of edge k (v0-v1, v1-v2,
// v2-v0).
void AddMiddleTriangle(int t) {
  const Int3 c = gTriangles[t];
  const int ends[3][3] = {{c.v0, c.v1, c.v2}, {c.v1, c.v2, c.v0}, {c.v2, c.v0, c.v1}};
  int e[3];
  for (int k = 0; k < 3; ++k) {
    e[k] = FindOrCreateEdgePoint(ends[k][0], ends[k][1], ends[k][2], k, t);
    // Every -1 case gets the plain midpoint of the edge.
    if (e[k] < 0) e[k] = AddEdgeMidpoint(ends[k][0], ends[k][1]);
  }
  AppendTriangle(e[0], e[1], e[2]);
}

// Runs only after every middle triangle exists: slot t is rewritten here, while first-pass lookups
// read old corners from slots n. The three corner pieces and the middle one keep the original
// winding.
void AddCornerTriangles(int t) {
  const Int3 c = gTriangles[t];
  const Int3 e = gTriangles[gOldTriangleCount + t];
  AppendTriangle(c.v1, e.v1, e.v0);
  AppendTriangle(c.v2, e.v2, e.v1);
  SetTriangle(c.v0, e.v0, e.v2, t);
}

// The Loop rule for a vertex at p with n neighbours whose positions add up to sum.
Float3 LoopPosition(const Float3& p, int n, double sx, double sy, double sz) {
  double beta;
  // Example: n = 3 gives beta 0.0625 and keeps 0.8125 of p; n = 6 gives c = 0.5 and beta (0.625 -
  // 0.25) / 6 = 0.0625, keeping 0.625 of p.
  if (n <= 3) {
    beta = 0.1875 / n;
  } else {
    const double c = 0.375 + 0.25 * std::cos(2.0 * 3.14159265358979323846 / n);
    beta = (0.625 - c * c) / n;
  }
  const double keep = 1.0 - n * beta;
  return Float3{static_cast<float>(keep * p.x + beta * sx), static_cast<float>(keep * p.y + beta * sy),
                static_cast<float>(keep * p.z + beta * sz)};
}

// The adjacency table leaves the lists of a vertex with kAdjacencyListLimit or more
// neighbours empty: such vertices (the apex of a large fan) take their neighbours from the
// first t0 triangles here, so that Loop moves them as it moves every other vertex.
void MoveVerticesWithoutLists(int v0, int t0, std::vector<Float3>* moved) {
  if (!gVertexAdjacency) return;
  auto unlisted = [&](int v) {
    return v >= 0 && v < v0 && v < gVertexAdjacencyCount && gVertexAdjacency[v].neighbourVertexCount == 0;
  };
  // Each (vertex, neighbour) pair from the edges of the old triangles; sorting and dropping
  // duplicates leaves each distinct neighbour once per vertex, so an edge shared by two triangles
  // counts once.
  std::vector<std::pair<int, int>> pairs;  // (vertex, neighbour)
  for (int t = 0; t < t0; ++t) {
    const int c[3] = {gTriangles[t].v0, gTriangles[t].v1, gTriangles[t].v2};
    for (int k = 0; k < 3; ++k) {
      if (!unlisted(c[k])) continue;
      for (int other : {c[(k + 1) % 3], c[(k + 2) % 3]})
        if (other != c[k] && other >= 0 && other < v0) pairs.emplace_back(c[k], other);
    }
  }
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  // One run of equal first entries per vertex; n counts its distinct neighbours, always at least
  // 1.
  for (std::size_t i = 0; i < pairs.size();) {
    const int v = pairs[i].first;
    double sx = 0, sy = 0, sz = 0;
    int n = 0;
    for (; i < pairs.size() && pairs[i].first == v; ++i, ++n) {
      const Float3& q = gVertices[pairs[i].second];
      sx += q.x, sy += q.y, sz += q.z;
    }
    (*moved)[static_cast<std::size_t>(v)] = LoopPosition(gVertices[v], n, sx, sy, sz);
  }
}

// Loop positions of the old vertices come from the untouched mesh and are copied in only at the
// end, because the edge points must read old positions; Butterfly keeps the old vertices where
// they are.
void OneToFourSplit(bool butterfly) {
  int v0, t0;
  if (!NoteCounts(&v0, &t0)) return;
  ReportCounts("Total Number of Triangles (before) = ", "Total Number of Vertices (before) = ");
  std::vector<Float3> moved;
  if (!butterfly) {
    moved.resize(static_cast<std::size_t>(v0));
    for (int v = 0; v < v0; ++v) moved[v] = ComputeLoopVertexPosition(v);
    MoveVerticesWithoutLists(v0, t0, &moved);
  }
  // The moved positions are computed before growth, so a refusal leaves the model as it was.
  if (!GrowFor(butterfly ? SubdivisionScheme::ButterflyModified : SubdivisionScheme::LoopModified, v0, t0)) return;
  gSplitBegun = true;
  BeginProgressBar();
  gButterflyRule = butterfly;
  gOldTriangleCount = t0;
  // First pass: one middle triangle per old triangle, at t0 + t.
  for (int t = 0; t < t0; ++t) {
    UpdateProgressBar(t, static_cast<float>(t0));
    AddMiddleTriangle(t);
  }
  EndProgressBar();
  for (int t = 0; t < t0; ++t) AddCornerTriangles(t);
  if (!butterfly) {
    std::copy(moved.begin(), moved.end(), gVertices);
    ReportCounts("Total Triangles (after) = ", "Total Vertices (after) = ");
  } else {
    ReportCounts("Total Number of Triangles = ", "Total Number of Vertices  = ");
  }
}

}  // namespace

// ---- public -------------------------------------------------------------------------------------

bool ResizeModelArrays(int oldVertexCount, int oldTriangleCount, int newVertexCount, int newTriangleCount) {
  // Refuses shrinking and negative counts before allocating anything.
  if (newVertexCount < oldVertexCount || newTriangleCount < oldTriangleCount || oldVertexCount < 0 ||
      oldTriangleCount < 0)
    return false;
  // Failure numbers: 0 for gVertices, gOffsetVertices and both normal arrays, 1 gTriangles, 2
  // gVertexColors, 3 gGeneratedTexCoords, 4 gTexCoords.
  Growth<Float3> vertices{gVertices, 0, Float3()}, generated{gGeneratedTexCoords, 3, Float3()},
      offsets{gOffsetVertices, 0, Float3()}, vertexNormals{gVertexNormals, 0, Float3()},
      faceNormals{gFaceNormals, 0, Float3()};
  Growth<Float2> texCoords{gTexCoords, 4, Float2()};
  Growth<ColorRGBA> colors{gVertexColors, 2, ColorRGBA{0, 0, 0, 1}};
  Growth<Int3> triangles{gTriangles, 1, Int3()};
  int failed = -1;
  const auto make = [&](auto& g, long long count) {
    // After the first failure the rest are not attempted, so its number is the one reported.
    if (failed < 0 && !MakeGrown(g, count)) failed = g.failureNumber;
  };
  make(vertices, newVertexCount);
  make(texCoords, newVertexCount);
  make(generated, newVertexCount);
  make(colors, newVertexCount);
  make(offsets, newVertexCount);
  make(vertexNormals, newVertexCount);
  make(faceNormals, newTriangleCount);
  make(triangles, newTriangleCount);
  // Every made array is dropped on failure, so the model keeps its old arrays and counts.
  if (failed >= 0) {
    DropGrown(vertices), DropGrown(texCoords), DropGrown(generated), DropGrown(colors), DropGrown(offsets);
    DropGrown(vertexNormals), DropGrown(faceNormals), DropGrown(triangles);
    ReportOutOfMemory(failed, false);
    return false;
  }
  // Only once every array exists are the globals swapped; vertex arrays keep oldVertexCount
  // entries, face normals and triangles oldTriangleCount.
  for (Growth<Float3>* g : {&vertices, &generated, &offsets, &vertexNormals})
    PutGrownInPlace(*g, oldVertexCount, newVertexCount);
  PutGrownInPlace(texCoords, oldVertexCount, newVertexCount);
  PutGrownInPlace(colors, oldVertexCount, newVertexCount);
  PutGrownInPlace(faceNormals, oldTriangleCount, newTriangleCount);
  PutGrownInPlace(triangles, oldTriangleCount, newTriangleCount);
  return true;
}

void SubdivisionCapacity(SubdivisionScheme scheme, int vertexCount, int triangleCount, long long* vertices,
                         long long* triangles) {
  // Per old triangle: 3-split one vertex and three triangles; 9-split seven vertices (every third
  // point counted new) and nine triangles; Loop and Butterfly three edge points and four
  // triangles. Example: 600 vertices and 1000 triangles under 9-split need 7600 and 9000.
  const long long v = vertexCount, t = triangleCount;
  switch (scheme) {
    case SubdivisionScheme::ThreeSplit:
      *vertices = v + t, *triangles = 3 * t;
      break;
    case SubdivisionScheme::BiTri:
      // Two midpoints and at most four triangles (two of its own, one per split neighbour) per visit.
      *vertices = v + 2 * t, *triangles = 5 * t;
      break;
    case SubdivisionScheme::NineSplit:
      *vertices = v + 7 * t, *triangles = 9 * t;
      break;
    default:
      *vertices = v + 3 * t, *triangles = 4 * t;
      break;
  }
}

// Returns 0 for an equilateral triangle, else the case naming the longest edge and then the
// second: 1 edges 0-1 then 2-0, 2 2-0 then 0-1, 3 0-1 then 1-2, 4 1-2 then 0-1, 5 2-0 then 1-2, 6
// 1-2 then 2-0. Lengths within 1e-5 count as equal.
int ClassifyTriangleEdgeLengths(int v0, int v1, int v2) {
  const float l01 = Distance(gVertices[v0], gVertices[v1]);
  const float l12 = Distance(gVertices[v1], gVertices[v2]);
  const float l20 = Distance(gVertices[v2], gVertices[v0]);
  auto eq = [](float a, float b) { return std::fabs(a - b) < 1e-5f; };
  auto lt = [&](float a, float b) { return a < b && !eq(a, b); };
  if (eq(l01, l12) && eq(l12, l20) && eq(l01, l20)) return 0;
  if ((lt(l12, l20) || eq(l12, l20)) && lt(l20, l01) && lt(l12, l01)) return 1;
  if (lt(l12, l01) && (lt(l01, l20) || eq(l01, l20)) && lt(l12, l20)) return 2;
  if (lt(l20, l12) && (lt(l12, l01) || eq(l12, l01)) && lt(l20, l01)) return 3;
  if ((lt(l20, l01) || eq(l20, l01)) && lt(l01, l12) && lt(l20, l12)) return 4;
  if ((lt(l01, l12) || eq(l01, l12)) && lt(l12, l20) && lt(l01, l20)) return 5;
  if (lt(l01, l20) && (lt(l20, l12) || eq(l20, l12)) && lt(l01, l12)) return 6;
  // Reached when the approximate equality is not transitive, e.g. lengths 1.0, 1.000006 and
  // 1.000012: adjacent values compare equal, the ends do not, and no case matches.
  return 0;
}

// Appends the midpoint of a and b with attributes averaged half and half; used by bi-tri splits
// and as the 1-to-4 fallback.
int AddEdgeMidpoint(int a, int b) {
  const Float3 &p = gVertices[a], &q = gVertices[b];
  const int sources[2] = {a, b};
  const float weights[2] = {0.5f, 0.5f};
  return AppendVertex(Float3{(p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f, (p.z + q.z) * 0.5f}, sources, weights, 2);
}

// The Loop position from the vertex's adjacency list, with neighbour sums in double; without a
// table entry or list the vertex keeps its position, and MoveVerticesWithoutLists covers vertices
// whose list is empty.
Float3 ComputeLoopVertexPosition(int vertex) {
  const Float3 p = gVertices[vertex];
  if (!gVertexAdjacency || vertex >= gVertexAdjacencyCount) return p;
  const VertexAdjacency& record = gVertexAdjacency[vertex];
  const int n = record.neighbourVertexCount;
  if (n <= 0 || !record.neighbourVertices) return p;
  double sx = 0, sy = 0, sz = 0;
  for (int i = 0; i < n; ++i) {
    const Float3& q = gVertices[record.neighbourVertices[i]];
    sx += q.x, sy += q.y, sz += q.z;
  }
  return LoopPosition(p, n, sx, sy, sz);
}

// Only the first t0 slots are visited, so pieces appended during the loop are not split again.
void ThreeSplitAllTriangles() {
  int v0, t0;
  if (!NoteCounts(&v0, &t0)) return;
  ReportCounts("Total Triangles (before) = ", "Total Vertices (before) = ");
  if (!GrowFor(SubdivisionScheme::ThreeSplit, v0, t0)) return;
  gSplitBegun = true;
  BeginProgressBar();
  for (int t = 0; t < t0; ++t) {
    UpdateProgressBar(t, static_cast<float>(t0));
    SplitTriangleAtCentroid(t);
  }
  EndProgressBar();
  ReportCounts("Total Triangles (after) = ", "Total Vertices (after) = ");
}

void BiTriSplitAllTriangles() {
  int v0, t0;
  if (!NoteCounts(&v0, &t0)) return;
  ReportCounts("Total Triangles (before) = ", "Total Vertices (before) = ");
  if (!GrowFor(SubdivisionScheme::BiTri, v0, t0)) return;
  // Sized to the grown vertex capacity so that midpoints get lists too; filled with the old
  // triangles before any split.
  EdgeIndex index(gVertexCapacity);
  gBiTriIndex = &index;
  for (int t = 0; t < t0; ++t) index.Add(t);
  gSplitBegun = true;
  BeginProgressBar();
  for (int t = 0; t < t0; ++t) {
    UpdateProgressBar(t, static_cast<float>(t0));
    BiTriSplitTriangle(t);
  }
  EndProgressBar();
  gBiTriIndex = nullptr;
  ReportCounts("Total Triangles = ", "Total Vertices  = ");
}

void NineSplitAllTriangles() {
  int v0, t0;
  if (!NoteCounts(&v0, &t0)) return;
  ReportCounts("Total Triangles (before) = ", "Total Vertices (before) = ");
  if (!GrowFor(SubdivisionScheme::NineSplit, v0, t0)) return;
  // The mean length of each old triangle's edge 0-1 sets the grid cell: a quarter of it, at least
  // 4e-5 (a mean of 0.01 gives 0.0025); a non-finite mean falls back to 4e-5. t0 > 0 here, as
  // NoteCounts checked.
  double edges = 0.0;
  for (int t = 0; t < t0; ++t) edges += Distance(gVertices[gTriangles[t].v0], gVertices[gTriangles[t].v1]);
  const double meanEdge = edges / t0;
  PositionIndex index(gVertexCapacity, std::max(4e-5, std::isfinite(meanEdge) ? 0.25 * meanEdge : 4e-5));
  gPositionIndex = &index;
  // Every old vertex and triangle is indexed before the first split.
  for (int v = 0; v < v0; ++v) index.AddVertex(v);
  for (int t = 0; t < t0; ++t) index.AddTriangle(t);
  gSplitBegun = true;
  BeginProgressBar();
  for (int t = 0; t < t0; ++t) {
    UpdateProgressBar(t, static_cast<float>(t0));
    NineSplitTriangle(t);
  }
  EndProgressBar();
  gPositionIndex = nullptr;
  ReportCounts("Total Number of Triangles = ", "Total Number of Vertices  = ");
}

void LoopSubdivideAllTriangles() { OneToFourSplit(false); }
void ButterflySubdivideAllTriangles() { OneToFourSplit(true); }

bool RunSubdivision(SubdivisionScheme scheme) {
  // Without face normals, triangles or vertices nothing runs and nothing changes.
  if (!gFaceNormals || !gTriangles || gTriangleCount == 0 || !gVertices) return false;
  // Color display and normal overlays are switched off before the model changes.
  gColorsShown = 0;
  SetMenuCheck(kColorsMenuPath, false);
  SetViewToggle(kToggleVertexNormals, false);
  SetViewToggle(kToggleFaceNormals, false);
  const bool oneToFour = scheme == SubdivisionScheme::LoopModified || scheme == SubdivisionScheme::ButterflyModified;
  // Loop and Butterfly read the adjacency and neighbour tables, built here under their own
  // progress bar.
  if (oneToFour) {
    BeginProgressBar();
    EnsureAdjacencyTables();
    EndProgressBar();
  }
  // Reset per run: the catch and the refusal path read only what this run's worker set.
  gSplitBegun = false;
  gGrowthRefused = false;
  try {
    switch (scheme) {
      case SubdivisionScheme::LoopModified: LoopSubdivideAllTriangles(); break;
      case SubdivisionScheme::ButterflyModified: ButterflySubdivideAllTriangles(); break;
      case SubdivisionScheme::NineSplit: NineSplitAllTriangles(); break;
      case SubdivisionScheme::ThreeSplit: ThreeSplitAllTriangles(); break;
      case SubdivisionScheme::BiTri: BiTriSplitAllTriangles(); break;
    }
  } catch (const std::bad_alloc& e) {
    // The workers' own tables ran out of memory. Before the first split the model is whole (its
    // arrays only grew) and the command is refused; a split half done cannot be taken back.
    gBiTriIndex = nullptr;
    // Both index pointers named stack objects that the unwinding destroyed, so they are cleared.
    gPositionIndex = nullptr;
    EndProgressBar();
    FreeVertexAdjacency();
    FreeTriangleNeighbours();
    // gSplitBegun tells the report whether the model may already be half split.
    ReportOutOfMemory(AllocationFailureNumber(e, 0), gSplitBegun);
    return false;
  }
  // Growth refused: the model is unchanged, but tables built for this run are still freed.
  if (gGrowthRefused) {
    FreeVertexAdjacency();
    FreeTriangleNeighbours();
    return false;
  }
  // Normals are recomputed over all triangles, new ones included.
  ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
  UpdateVertexNormals();
  // Only 1-to-4 splits can leave the old bounding box: Loop moves old vertices and Butterfly's
  // negative weights can place points outside, while centroids, midpoints and thirds stay inside
  // their triangles.
  if (oneToFour) UpdateModelBoundingBox();
  // Picked triangles were split; their ids no longer name what was picked.
  gPickedTriangleCount = 0;
  // The tables describe the mesh before the split, so they are freed.
  FreeVertexAdjacency();
  FreeTriangleNeighbours();
  return true;
}
