/*
 * Builds the signed distance samples of the modeller from the triangles of a data set's cells.
 * BuildFacets turns each cell of two or more dimensions and at least three points into facets, and
 * records the unit normal and centroid of the cell's first three points. SamplePerVoxel then
 * buckets the facets in a FacetGrid and runs ThreadedAppend on the threader, each thread searching
 * its own z slab for every sample's nearest facet. SamplePerCell instead walks the cells in order
 * and lowers the samples around each one. Both write through StoreDistance, which scales or caps
 * the value and clamps it into the output element type, and both set the reached byte of every
 * sample they write.
 */
#include "vtkModifiedImplicitModellerSampling.h"

#include "vtkAlgorithm.h"
#include "vtkCell.h"
#include "vtkCellType.h"
#include "vtkDataSet.h"
#include "vtkGenericCell.h"
#include "vtkIdList.h"
#include "vtkMath.h"
#include "vtkMultiThreader.h"
#include "vtkNew.h"
#include "vtkPoints.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <type_traits>
#include <vector>

using ImplicitModellerSampling::Conversion;
using ImplicitModellerSampling::Volume;

namespace
{
//==============================================================================
// Facets: the triangles of the input's cells, with each cell's plane.

struct Facet
{
  // The corners as given; the sign of a distance comes from the cell's normal in FacetSet, not
  // from the winding of these corners.
  double a[3], b[3], c[3];
  // The box of the three corners, used to bucket the facet and to skip it when the box is farther
  // away than the best distance so far.
  double lo[3], hi[3]; // bounding box
  // The input cell this facet came from; a triangulated polygon or a solid cell gives several
  // facets with the same cell.
  vtkIdType cell;
  // Set for corners collinear to rounding; ClosestOnFacet then measures only the three edges.
  bool degenerate;
};

// n = (b - a) x (c - a), taken at the triangle's largest angle from its two shorter edges, where
// rounding takes least: the same whichever corner comes first. Returns the product of those edges'
// squared lengths.
double CrossAtLargestAngle(const double a[3], const double b[3], const double c[3], double n[3])
{
  double e[3][3]; // b - a, c - b, a - c
  for (int i = 0; i < 3; ++i)
  {
    e[0][i] = b[i] - a[i];
    e[1][i] = c[i] - b[i];
    e[2][i] = a[i] - c[i];
  }
  // Squared edge lengths. Example: a = (0,0,0), b = (4,0,0), c = (0,3,0) give l = 16, 25, 9, so k
  // = 1, n = (a - c) x (b - a) = (0,-3,0) x (4,0,0) = (0,0,12), and the result is 9 * 16 = 144.
  const double l[3] = { vtkMath::Dot(e[0], e[0]), vtkMath::Dot(e[1], e[1]), vtkMath::Dot(e[2], e[2]) };
  // Across the longest edge k, the edges k + 1 and k + 2 in turn: their cross product is n.
  const int k = l[0] >= l[1] && l[0] >= l[2] ? 0 : (l[1] >= l[2] ? 1 : 2);
  // Each cyclic pair of edge vectors gives (b - a) x (c - a) in exact arithmetic, so the choice of
  // k changes only the rounding.
  vtkMath::Cross(e[(k + 1) % 3], e[(k + 2) % 3], n);
  // |n|^2 equals this product times the squared sine of the angle between the two edges, so
  // AddFacet can test that sine without a square root.
  return l[(k + 1) % 3] * l[(k + 2) % 3];
}

// Squared distance from p to a box; 0 inside it.
double BoxDistance2(const double p[3], const double lo[3], const double hi[3])
{
  double d2 = 0.0;
  for (int a = 0; a < 3; ++a)
  {
    const double gap = p[a] < lo[a] ? lo[a] - p[a] : (p[a] > hi[a] ? p[a] - hi[a] : 0.0);
    d2 += gap * gap;
  }
  return d2;
}

// Per-cell arrays are indexed by cell id, including cells that produced no facet.
struct FacetSet
{
  std::vector<Facet> facets;
  std::vector<vtkIdType> firstFacet; // facets of cell c: [firstFacet[c], firstFacet[c + 1])
  std::vector<double> normal;        // 3 per cell: unit normal of its first three points, or zero
  std::vector<double> centroid;      // 3 per cell: mean of its first three points
  // An empty box; BuildFacets resets it to +/- VTK_DOUBLE_MAX so that the first corner sets every
  // side.
  double bounds[6] = { 0, -1, 0, -1, 0, -1 };
};

void AddFacet(FacetSet& set, const double* a, const double* b, const double* c, vtkIdType cell)
{
  Facet f;
  for (int i = 0; i < 3; ++i)
  {
    f.a[i] = a[i];
    f.b[i] = b[i];
    f.c[i] = c[i];
    f.lo[i] = std::min({ a[i], b[i], c[i] });
    f.hi[i] = std::max({ a[i], b[i], c[i] });
  }
  f.cell = cell;
  double n[3];
  const double shorterEdges2 = CrossAtLargestAngle(a, b, c, n);
  // Degenerate when the squared sine of the largest angle is at most 1e-30; an exact zero cross
  // product always counts, including a facet with a zero-length edge.
  f.degenerate = vtkMath::Dot(n, n) <= 1e-30 * shorterEdges2 || vtkMath::Dot(n, n) == 0.0;
  set.facets.push_back(f);
  // Grows the union box of all facets, which sizes the search grid and limits the samples the
  // per-voxel pass visits.
  for (const double* p : { a, b, c })
  {
    for (int i = 0; i < 3; ++i)
    {
      set.bounds[2 * i] = std::min(set.bounds[2 * i], p[i]);
      set.bounds[2 * i + 1] = std::max(set.bounds[2 * i + 1], p[i]);
    }
  }
}

// Triangles of every cell of two or more dimensions and three or more points:
// triangles as they are, other surface cells triangulated, solid cells by the
// triangles of their faces.
FacetSet BuildFacets(vtkDataSet* input)
{
  FacetSet set;
  for (int i = 0; i < 3; ++i)
  {
    set.bounds[2 * i] = VTK_DOUBLE_MAX;
    set.bounds[2 * i + 1] = -VTK_DOUBLE_MAX;
  }
  const vtkIdType numCells = input->GetNumberOfCells();
  // One entry more than cells, so the last cell's range can end at facets.size(); normal and
  // centroid stay zero for skipped cells.
  set.firstFacet.assign(numCells + 1, 0);
  set.normal.assign(3 * numCells, 0.0);
  set.centroid.assign(3 * numCells, 0.0);
  set.facets.reserve(numCells);

  vtkNew<vtkGenericCell> cell;
  vtkNew<vtkIdList> ids;
  vtkNew<vtkPoints> triangles;
  double p[3][3];
  for (vtkIdType c = 0; c < numCells; ++c)
  {
    // Written before any skip, so a skipped cell gets an empty range.
    set.firstFacet[c] = static_cast<vtkIdType>(set.facets.size());
    input->GetCell(c, cell);
    const vtkIdType n = cell->GetNumberOfPoints();
    const int dimension = cell->GetCellDimension();
    // Vertices, lines, polylines and any cell of fewer than three points add no facet and keep a
    // zero normal.
    if (n < 3 || dimension < 2)
    {
      continue;
    }
    for (int k = 0; k < 3; ++k)
    {
      cell->GetPoints()->GetPoint(k, p[k]);
    }
    double normal[3];
    for (int i = 0; i < 3; ++i)
    {
      set.centroid[3 * c + i] = (p[0][i] + p[1][i] + p[2][i]) / 3.0;
    }
    // Collinear first points give a zero normal: the per-voxel pass then stores 0 for every sample
    // whose nearest facet is in this cell, and the per-cell pass treats every sample as positive.
    CrossAtLargestAngle(p[0], p[1], p[2], normal);
    const double length = vtkMath::Norm(normal);
    for (int i = 0; i < 3; ++i)
    {
      set.normal[3 * c + i] = length != 0.0 ? normal[i] / length : 0.0;
    }

    // A triangle is its own single facet and needs no triangulation call.
    if (cell->GetCellType() == VTK_TRIANGLE)
    {
      AddFacet(set, p[0], p[1], p[2], c);
      continue;
    }
    auto addTriangulation = [&](vtkCell* surface) {
      triangles->Reset();
      // Triangulate leaves the point coordinates in consecutive triples, one triple per triangle;
      // the loop reads whole triples only.
      surface->Triangulate(0, ids, triangles);
      double x[3][3];
      for (vtkIdType t = 0; t + 2 < triangles->GetNumberOfPoints(); t += 3)
      {
        for (int k = 0; k < 3; ++k)
        {
          triangles->GetPoint(t + k, x[k]);
        }
        AddFacet(set, x[0], x[1], x[2], c);
      }
    };
    if (dimension == 2)
    {
      addTriangulation(cell);
    }
    else
    {
      // A solid cell gives the triangles of every face, so a face shared by two solid cells
      // appears once for each of them.
      for (int f = 0; f < cell->GetNumberOfFaces(); ++f)
      {
        addTriangulation(cell->GetFace(f));
      }
    }
  }
  // Closes the range of the last cell.
  set.firstFacet[numCells] = static_cast<vtkIdType>(set.facets.size());
  return set;
}

double Distance2(const double p[3], const double q[3])
{
  return vtkMath::Distance2BetweenPoints(p, q);
}

// Closest point c on segment a-b to p; returns the squared distance.
double ClosestOnSegment(const double p[3], const double a[3], const double b[3], double c[3])
{
  double ab[3], ap[3];
  for (int i = 0; i < 3; ++i)
  {
    ab[i] = b[i] - a[i];
    ap[i] = p[i] - a[i];
  }
  const double length2 = vtkMath::Dot(ab, ab);
  // The projection parameter of p, clamped to [0, 1]; a zero-length segment gives t = 0, the point
  // a. Example: a = (0,0,0), b = (2,0,0), p = (3,1,0) give t = 6 / 4 = 1.5, clamped to 1, so c = b
  // and the squared distance is 2.
  double t = length2 > 0.0 ? vtkMath::Dot(ap, ab) / length2 : 0.0;
  t = std::min(1.0, std::max(0.0, t));
  for (int i = 0; i < 3; ++i)
  {
    c[i] = a[i] + t * ab[i];
  }
  return Distance2(p, c);
}

// Closest point c of a facet to p (by its Voronoi regions); returns the
// squared distance.
double ClosestOnFacet(const Facet& f, const double p[3], double c[3])
{
  if (f.degenerate)
  {
    // Edge a-b is measured first; a later edge replaces it only when strictly nearer.
    double best = ClosestOnSegment(p, f.a, f.b, c);
    double q[3];
    for (const auto& edge : { std::make_pair(f.a, f.c), std::make_pair(f.b, f.c) })
    {
      const double d = ClosestOnSegment(p, edge.first, edge.second, q);
      if (d < best)
      {
        best = d;
        std::copy(q, q + 3, c);
      }
    }
    return best;
  }
  double ab[3], ac[3], ap[3], bp[3], cp[3];
  for (int i = 0; i < 3; ++i)
  {
    ab[i] = f.b[i] - f.a[i];
    ac[i] = f.c[i] - f.a[i];
    ap[i] = p[i] - f.a[i];
    bp[i] = p[i] - f.b[i];
    cp[i] = p[i] - f.c[i];
  }
  // Regions are tested in a fixed order (vertex a, vertex b, edge a-b, vertex c, edge a-c, edge
  // b-c, then the interior), and the first one that holds p's projection gives c.
  const double d1 = vtkMath::Dot(ab, ap), d2 = vtkMath::Dot(ac, ap);
  if (d1 <= 0.0 && d2 <= 0.0)
  {
    std::copy(f.a, f.a + 3, c);
    return Distance2(p, c);
  }
  const double d3 = vtkMath::Dot(ab, bp), d4 = vtkMath::Dot(ac, bp);
  if (d3 >= 0.0 && d4 <= d3)
  {
    std::copy(f.b, f.b + 3, c);
    return Distance2(p, c);
  }
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0)
  {
    const double v = d1 / (d1 - d3);
    for (int i = 0; i < 3; ++i)
    {
      c[i] = f.a[i] + v * ab[i];
    }
    return Distance2(p, c);
  }
  const double d5 = vtkMath::Dot(ab, cp), d6 = vtkMath::Dot(ac, cp);
  if (d6 >= 0.0 && d5 <= d6)
  {
    std::copy(f.c, f.c + 3, c);
    return Distance2(p, c);
  }
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0)
  {
    const double w = d2 / (d2 - d6);
    for (int i = 0; i < 3; ++i)
    {
      c[i] = f.a[i] + w * ac[i];
    }
    return Distance2(p, c);
  }
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0)
  {
    const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
    for (int i = 0; i < 3; ++i)
    {
      c[i] = f.b[i] + w * (f.c[i] - f.b[i]);
    }
    return Distance2(p, c);
  }
  // Interior: va, vb and vc are proportional to the barycentric weights of a, b and c. Example: a
  // = (0,0,0), b = (1,0,0), c = (0,1,0), p = (0.25,0.25,2) give va = 0.5, vb = vc = 0.25, so c =
  // (0.25,0.25,0) and the squared distance is 4.
  const double denominator = 1.0 / (va + vb + vc);
  const double v = vb * denominator, w = vc * denominator;
  for (int i = 0; i < 3; ++i)
  {
    c[i] = f.a[i] + ab[i] * v + ac[i] * w;
  }
  return Distance2(p, c);
}

//==============================================================================
// A bucket grid over the facets: read-only once built, so every thread
// searches it at once. Nearest-first by rings of buckets around the sample.

struct FacetGrid
{
  // Covers the facets' union box; size holds the bucket width on each axis.
  double origin[3] = { 0, 0, 0 }, size[3] = { 1, 1, 1 };
  int divisions[3] = { 1, 1, 1 };
  std::vector<vtkIdType> first; // facets of bucket b: items[first[b] .. first[b + 1])
  std::vector<vtkIdType> items;
  // 0 for a bucket that holds a facet; otherwise the number of bucket steps, counted along the
  // axis of largest difference, to the nearest bucket that does.
  std::vector<int> emptyRings; // rings of empty buckets around each bucket

  vtkIdType Bucket(int x, int y, int z) const
  {
    // x varies fastest, then y, then z.
    return x + static_cast<vtkIdType>(divisions[0]) * (y + static_cast<vtkIdType>(divisions[1]) * z);
  }
  int Index(int axis, double x) const
  {
    const double t = std::floor((x - origin[axis]) / size[axis]);
    // Points below the grid and NaN coordinates fall in bucket 0, and points past the top in the
    // last bucket, so every lookup returns a valid index.
    if (!(t >= 0.0))
    {
      return 0;
    }
    return t >= divisions[axis] - 1 ? divisions[axis] - 1 : static_cast<int>(t);
  }
};

FacetGrid BuildGrid(const FacetSet& set, int maxLevel)
{
  FacetGrid grid;
  const vtkIdType numFacets = static_cast<vtkIdType>(set.facets.size());
  if (numFacets == 0)
  {
    // No facets: a single empty bucket.
    grid.first.assign(2, 0);
    grid.emptyRings.assign(1, 0);
    return grid;
  }
  // The level is clamped to 0..10, so a side has 1 to 1024 buckets.
  const int level = std::max(0, std::min(maxLevel, 10));
  const int maxDivisions = 1 << level;
  double largest = 0.0;
  for (int a = 0; a < 3; ++a)
  {
    largest = std::max(largest, set.bounds[2 * a + 1] - set.bounds[2 * a]);
  }
  // About sqrt(F) buckets along the largest side puts a few facets in each
  // bucket of a surface; never more than four buckets per facet in all.
  const double target = std::ceil(std::sqrt(static_cast<double>(numFacets)));
  double total = 1.0;
  for (int a = 0; a < 3; ++a)
  {
    const double side = set.bounds[2 * a + 1] - set.bounds[2 * a];
    // A side shorter than the largest gets proportionally fewer buckets; a flat side gets one.
    int n = largest > 0.0 ? static_cast<int>(std::ceil(target * side / largest)) : 1;
    grid.divisions[a] = std::max(1, std::min(n, maxDivisions));
    total *= grid.divisions[a];
  }
  // Example: 100 facets give target 10 and a cube of 10 x 10 x 10 = 1000 buckets. That is over the
  // limit of 400, so each side shrinks by the cube root of 0.4 (about 0.737) to 7, giving 343
  // buckets.
  const double limit = std::min(4.0 * static_cast<double>(numFacets), 16777216.0);
  if (total > limit)
  {
    const double shrink = std::cbrt(limit / total);
    for (int a = 0; a < 3; ++a)
    {
      grid.divisions[a] = std::max(1, static_cast<int>(grid.divisions[a] * shrink));
    }
  }
  for (int a = 0; a < 3; ++a)
  {
    const double side = set.bounds[2 * a + 1] - set.bounds[2 * a];
    grid.origin[a] = set.bounds[2 * a];
    // A zero side keeps width 1, so Index never divides by zero.
    grid.size[a] = side > 0.0 ? side / grid.divisions[a] : 1.0;
  }

  // Buckets that each facet's box touches, counted then filled.
  const vtkIdType numBuckets = grid.Bucket(0, 0, grid.divisions[2]);
  grid.first.assign(numBuckets + 1, 0);
  auto forBuckets = [&grid](const Facet& f, auto&& visit) {
    int lo[3], hi[3];
    for (int a = 0; a < 3; ++a)
    {
      lo[a] = grid.Index(a, f.lo[a]);
      hi[a] = grid.Index(a, f.hi[a]);
    }
    for (int z = lo[2]; z <= hi[2]; ++z)
      for (int y = lo[1]; y <= hi[1]; ++y)
        for (int x = lo[0]; x <= hi[0]; ++x)
          visit(grid.Bucket(x, y, z));
  };
  for (const Facet& f : set.facets)
  {
    // The first pass counts each facet in every bucket its box overlaps, stored at slot b + 1.
    forBuckets(f, [&grid](vtkIdType b) { grid.first[b + 1]++; });
  }
  for (vtkIdType b = 0; b < numBuckets; ++b)
  {
    // The prefix sums turn the counts into start offsets.
    grid.first[b + 1] += grid.first[b];
  }
  grid.items.resize(grid.first[numBuckets]);
  // Write cursors, one per bucket; within each bucket the facets end up in ascending index.
  std::vector<vtkIdType> fill(grid.first.begin(), grid.first.end() - 1);
  for (vtkIdType i = 0; i < numFacets; ++i)
  {
    forBuckets(set.facets[i], [&](vtkIdType b) { grid.items[fill[b]++] = i; });
  }

  // Chebyshev distance of every bucket to the nearest filled one, so a search
  // starts at the first ring that can hold a facet.
  grid.emptyRings.assign(numBuckets, -1);
  std::deque<vtkIdType> queue;
  for (vtkIdType b = 0; b < numBuckets; ++b)
  {
    if (grid.first[b + 1] > grid.first[b])
    {
      grid.emptyRings[b] = 0;
      queue.push_back(b);
    }
  }
  const int* d = grid.divisions;
  // Breadth-first over the 26 neighbours: each step moves every index by at most one, so the level
  // reached is the Chebyshev distance.
  while (!queue.empty())
  {
    const vtkIdType b = queue.front();
    queue.pop_front();
    const int x = static_cast<int>(b % d[0]), y = static_cast<int>((b / d[0]) % d[1]);
    const int z = static_cast<int>(b / (static_cast<vtkIdType>(d[0]) * d[1]));
    for (int dz = -1; dz <= 1; ++dz)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
          const int nx = x + dx, ny = y + dy, nz = z + dz;
          if (nx < 0 || ny < 0 || nz < 0 || nx >= d[0] || ny >= d[1] || nz >= d[2])
            continue;
          const vtkIdType n = grid.Bucket(nx, ny, nz);
          if (grid.emptyRings[n] < 0)
          {
            grid.emptyRings[n] = grid.emptyRings[b] + 1;
            queue.push_back(n);
          }
        }
  }
  return grid;
}

// Per-thread scratch of a search: marks of the facets already measured.
struct SearchScratch
{
  std::vector<std::uint32_t> mark;
  // A facet has been measured in the current search when its mark equals query, so a new search
  // needs no clearing.
  std::uint32_t query = 0;
  explicit SearchScratch(size_t numFacets)
    : mark(numFacets, 0)
  {
  }
  void Next()
  {
    // On wraparound the marks are cleared once, so marks left from earlier searches cannot match.
    if (++query == 0)
    {
      std::fill(mark.begin(), mark.end(), 0);
      query = 1;
    }
  }
};

// The facet nearest to p within sqrt(radius2); ties go to the lower facet
// index, so the answer does not depend on the order of the search. A hint
// (the answer for the previous sample) only narrows the search early.
bool FindNearestFacet(const FacetSet& set, const FacetGrid& grid, const double p[3],
  double radius2, SearchScratch& scratch, double closest[3], vtkIdType& facet, vtkIdType hint)
{
  if (set.facets.empty())
  {
    return false;
  }
  // A facet listed in several buckets is measured only once per sample.
  scratch.Next();
  // The search starts at the reach, so no facet farther than sqrt(radius2) is returned.
  double best = radius2;
  facet = -1;
  double c[3];
  // The hint is accepted at an equal distance too; a lower-indexed facet at the same distance
  // still replaces it below.
  if (hint >= 0)
  {
    const double d2 = ClosestOnFacet(set.facets[hint], p, c);
    scratch.mark[hint] = scratch.query;
    if (d2 <= best)
    {
      best = d2;
      facet = hint;
      std::copy(c, c + 3, closest);
    }
  }

  // The buckets within the best distance so far; without a hint, a sample
  // whose rings of empty buckets reach beyond the radius has nothing near.
  const double radius = std::sqrt(best);
  int lo[3], hi[3];
  for (int a = 0; a < 3; ++a)
  {
    const double top = grid.origin[a] + grid.size[a] * grid.divisions[a];
    // A sample farther than the radius from the grid box cannot reach any facet but the hint.
    if (p[a] + radius < grid.origin[a] || p[a] - radius > top)
    {
      return facet >= 0;
    }
    lo[a] = grid.Index(a, p[a] - radius);
    hi[a] = grid.Index(a, p[a] + radius);
  }
  if (facet < 0)
  {
    int center[3], reach = 0;
    for (int a = 0; a < 3; ++a)
    {
      center[a] = grid.Index(a, p[a]);
      reach = std::max({ reach, center[a] - lo[a], hi[a] - center[a] });
    }
    // reach is the widest step from the sample's bucket to the edge of the range. If the nearest
    // filled bucket lies more rings away, the range holds no facet: a bucket 3 rings from any
    // facet with 2 buckets each way returns at once.
    if (grid.emptyRings[grid.Bucket(center[0], center[1], center[2])] > reach)
    {
      return false;
    }
  }

  // Squared gap from p to a bucket along one axis, zero inside it; the sum over the three axes is
  // the squared distance to the bucket.
  auto gap2 = [&](int a, int index) {
    const double low = grid.origin[a] + index * grid.size[a], high = low + grid.size[a];
    const double gap = p[a] < low ? low - p[a] : (p[a] > high ? p[a] - high : 0.0);
    return gap * gap;
  };
  for (int z = lo[2]; z <= hi[2]; ++z)
  {
    const double gz = gap2(2, z);
    if (gz > best)
    {
      continue;
    }
    for (int y = lo[1]; y <= hi[1]; ++y)
    {
      const double gzy = gz + gap2(1, y);
      if (gzy > best)
      {
        continue;
      }
      for (int x = lo[0]; x <= hi[0]; ++x)
      {
        const vtkIdType b = grid.Bucket(x, y, z);
        if (grid.first[b] == grid.first[b + 1] || gzy + gap2(0, x) > best)
        {
          continue;
        }
        for (vtkIdType k = grid.first[b]; k < grid.first[b + 1]; ++k)
        {
          const vtkIdType i = grid.items[k];
          if (scratch.mark[i] == scratch.query)
          {
            continue;
          }
          // Marked before the box test, so a facet rejected here is not tested again in another
          // bucket.
          scratch.mark[i] = scratch.query;
          const Facet& candidate = set.facets[i];
          if (BoxDistance2(p, candidate.lo, candidate.hi) > best)
          {
            continue;
          }
          const double d2 = ClosestOnFacet(candidate, p, c);
          // A strictly nearer facet wins, or an equally near one with a lower index.
          if (d2 < best || (d2 == best && (facet < 0 || i < facet)))
          {
            best = d2;
            facet = i;
            std::copy(c, c + 3, closest);
          }
        }
      }
    }
  }
  return facet >= 0;
}

//==============================================================================
// Conversion of a distance into the output element type.

template <typename T>
T ToElement(double v)
{
  if (std::is_floating_point<T>::value)
  {
    const double top = static_cast<double>(std::numeric_limits<T>::max());
    // Floating outputs clamp to the type's finite range; a NaN fails both comparisons and is
    // stored as NaN.
    return static_cast<T>(v > top ? top : (v < -top ? -top : v));
  }
  // Only NaN is unequal to itself; an integer output stores it as 0.
  if (v != v)
  {
    return T(0);
  }
  const double low = static_cast<double>(std::numeric_limits<T>::lowest());
  const double high = static_cast<double>(std::numeric_limits<T>::max());
  if (v <= low)
  {
    return std::numeric_limits<T>::lowest();
  }
  if (v >= high)
  {
    return std::numeric_limits<T>::max();
  }
  // Example for short: 40000 clamps to 32767 and -3.7 truncates to -3; for unsigned char every
  // negative value becomes 0.
  return static_cast<T>(v);
}

template <typename T>
void StoreDistance(T* out, vtkIdType index, double value, const Conversion& conversion)
{
  // A nonzero scale multiplies every distance; otherwise a nonzero cap limits only values above
  // it, and negative distances pass unchanged.
  if (conversion.scale != 0.0)
  {
    value *= conversion.scale;
  }
  else if (conversion.cap != 0.0 && value > conversion.cap)
  {
    value = conversion.cap;
  }
  out[index] = ToElement<T>(value);
}

template <typename T>
void FillValue(T* out, vtkIdType count, double value)
{
  // Converts once, then writes the same element to all count samples.
  std::fill(out, out + count, ToElement<T>(value));
}

//==============================================================================
// The per-voxel pass: z slabs on the threads of the modeller's threader.

struct PerVoxelJob
{
  vtkAlgorithm* progress;
  const FacetSet* facets;
  const FacetGrid* grid;
  // The raw output buffer, typed by `type` through the template switch in each thread.
  void* scalars;
  int type;
  // One byte per sample, set to 1 where a distance is written.
  unsigned char* reached;
  int dims[3];
  double origin[3], spacing[3];
  double distance;
  // The union box of the facets; samples farther than distance from it are never searched.
  double inputBounds[6];
  Conversion conversion;
};

// Sample index range around a box widened by d, per axis; false when empty.
bool IndexRange(const double box[6], double d, const int dims[3], const double origin[3],
  const double spacing[3], int range[6])
{
  for (int a = 0; a < 3; ++a)
  {
    // A zero or negative spacing gives the whole axis.
    if (spacing[a] <= 0.0)
    {
      range[2 * a] = 0;
      range[2 * a + 1] = dims[a] - 1;
      continue;
    }
    // Clamped to [-1, 1e9] in index units before the cast, so no offset overflows int. Example:
    // box x 0.3..0.5, d = 0.1, origin 0, spacing 0.1 give about 2..6, so samples 2 through 6 once
    // rounded outward and clamped to 0..dims-1.
    const double lo = std::max(-1.0, std::min((box[2 * a] - d - origin[a]) / spacing[a], 1.0e9));
    const double hi = std::max(-1.0, std::min((box[2 * a + 1] + d - origin[a]) / spacing[a], 1.0e9));
    range[2 * a] = std::max(0, static_cast<int>(std::floor(lo)));
    range[2 * a + 1] = std::min(dims[a] - 1, static_cast<int>(std::ceil(hi)));
    if (range[2 * a] > range[2 * a + 1])
    {
      return false;
    }
  }
  return true;
}

template <typename T>
void AppendPerVoxel(const PerVoxelJob& job, const int ext[6], bool reportProgress)
{
  T* out = static_cast<T*>(job.scalars);
  const FacetSet& set = *job.facets;
  // One scratch per call, so one per thread, sized to all facets.
  SearchScratch scratch(set.facets.size());
  const double radius2 = job.distance * job.distance;
  const vtkIdType sliceSize = static_cast<vtkIdType>(job.dims[0]) * job.dims[1];
  const vtkIdType rows = static_cast<vtkIdType>(ext[3] - ext[2] + 1) * (ext[5] - ext[4] + 1);
  // Progress about fifty times over the rows of this slab, with step at least 1.
  const vtkIdType step = rows / 50 + 1;
  // The hint carries across the samples of this thread only; it is usually the nearest facet of
  // the previous sample.
  vtkIdType row = 0, hint = -1;
  double p[3], c[3];
  for (int k = ext[4]; k <= ext[5]; ++k)
  {
    p[2] = job.origin[2] + k * job.spacing[2];
    for (int j = ext[2]; j <= ext[3]; ++j, ++row)
    {
      p[1] = job.origin[1] + j * job.spacing[1];
      if (reportProgress && row % step == 0)
      {
        job.progress->UpdateProgress(static_cast<double>(row) / rows);
      }
      // Index i + j*nx + k*nx*ny, the VTK image point order.
      vtkIdType index = ext[0] + static_cast<vtkIdType>(j) * job.dims[0] + k * sliceSize;
      for (int i = ext[0]; i <= ext[1]; ++i, ++index)
      {
        p[0] = job.origin[0] + i * job.spacing[0];
        vtkIdType facet;
        if (!FindNearestFacet(set, *job.grid, p, radius2, scratch, c, facet, hint))
        {
          // A sample with no facet within reach keeps its fill value and stays unreached.
          continue;
        }
        hint = facet;
        // Distance from the plane of the nearest cell through the closest
        // point: -(n . u) |p - c| with u the unit direction from c to p.
        const double* n = &set.normal[3 * set.facets[facet].cell];
        // Uses the cell normal, not the facet's. Example: n = (0,0,1) and c = (0,0,0) give -0.2
        // for p = (0,0,0.2) and 0.2 for p = (0,0,-0.2).
        const double value = -(n[0] * (p[0] - c[0]) + n[1] * (p[1] - c[1]) + n[2] * (p[2] - c[2]));
        StoreDistance(out, index, value, job.conversion);
        job.reached[index] = 1;
      }
    }
  }
}

VTK_THREAD_RETURN_TYPE ThreadedAppend(void* arg)
{
  auto* info = static_cast<vtkMultiThreader::ThreadInfo*>(arg);
  const PerVoxelJob& job = *static_cast<PerVoxelJob*>(info->UserData);
  const int t = info->ThreadID, n = info->NumberOfThreads;

  // Slab rule: dims[2] / n slices each, the last thread to the end.
  const int slabSize = std::max(1, job.dims[2] / n);
  const int start = t * slabSize;
  // With more threads than slices, slabSize is 1 and the threads from dims[2] on do nothing.
  if (start >= job.dims[2])
  {
    return VTK_THREAD_RETURN_VALUE;
  }
  const int end = t == n - 1 ? job.dims[2] - 1 : std::min(job.dims[2] - 1, start + slabSize - 1);

  int ext[6];
  // The slab is cut down to the slices within reach of the facets' box.
  if (!IndexRange(job.inputBounds, job.distance, job.dims, job.origin, job.spacing, ext))
  {
    return VTK_THREAD_RETURN_VALUE;
  }
  if (ext[5] < start || ext[4] > end)
  {
    return VTK_THREAD_RETURN_VALUE;
  }
  ext[4] = std::max(ext[4], start);
  ext[5] = std::min(ext[5], end);

  switch (job.type)
  {
    // Only thread 0 reports progress.
    vtkTemplateMacro(AppendPerVoxel<VTK_TT>(job, ext, t == 0));
    default:
      vtkGenericWarningMacro("\nExecute: Unknown output ScalarType");
  }
  return VTK_THREAD_RETURN_VALUE;
}

//==============================================================================
// The per-cell pass: every cell updates the samples within reach of it.

template <typename T>
void AppendPerCell(vtkAlgorithm* self, const FacetSet& set, T* out,
  unsigned char* reached, const int dims[3], const double origin[3], const double spacing[3],
  double d, const Conversion& conversion)
{
  const double d2 = d * d;
  // firstFacet holds one entry more than cells, so this is the input's cell count.
  const vtkIdType numCells = static_cast<vtkIdType>(set.firstFacet.size()) - 1;
  const vtkIdType step = std::max<vtkIdType>(1, numCells / 50);
  const vtkIdType sliceSize = static_cast<vtkIdType>(dims[0]) * dims[1];
  double p[3], c[3];
  for (vtkIdType cell = 0; cell < numCells; ++cell)
  {
    const vtkIdType first = set.firstFacet[cell], last = set.firstFacet[cell + 1];
    // A cell without facets changes no sample but still counts toward progress.
    if (first < last)
    {
      double box[6] = { VTK_DOUBLE_MAX, -VTK_DOUBLE_MAX, VTK_DOUBLE_MAX, -VTK_DOUBLE_MAX,
        VTK_DOUBLE_MAX, -VTK_DOUBLE_MAX };
      for (vtkIdType f = first; f < last; ++f)
      {
        for (const double* x : { set.facets[f].a, set.facets[f].b, set.facets[f].c })
        {
          for (int a = 0; a < 3; ++a)
          {
            box[2 * a] = std::min(box[2 * a], x[a]);
            box[2 * a + 1] = std::max(box[2 * a + 1], x[a]);
          }
        }
      }
      int ext[6];
      if (IndexRange(box, d, dims, origin, spacing, ext))
      {
        const double* n = &set.normal[3 * cell];
        const double* m = &set.centroid[3 * cell];
        for (int k = ext[4]; k <= ext[5]; ++k)
        {
          p[2] = origin[2] + k * spacing[2];
          for (int j = ext[2]; j <= ext[3]; ++j)
          {
            p[1] = origin[1] + j * spacing[1];
            vtkIdType index = ext[0] + static_cast<vtkIdType>(j) * dims[0] + k * sliceSize;
            for (int i = ext[0]; i <= ext[1]; ++i, ++index)
            {
              p[0] = origin[0] + i * spacing[0];
              double s = VTK_DOUBLE_MAX;
              for (vtkIdType f = first; f < last; ++f)
              {
                // The squared distance to the nearest facet of the cell, so a split cell acts as
                // one surface.
                s = std::min(s, ClosestOnFacet(set.facets[f], p, c));
              }
              // The stored value, brought back into distance units by conversion.back when
              // nonzero; it starts as the fill value.
              double prev = static_cast<double>(out[index]);
              if (conversion.back != 0.0)
              {
                prev *= conversion.back;
              }
              // Only a strictly nearer cell within reach writes, so on a tie the earlier cell
              // keeps the sample.
              if (s < prev * prev && s <= d2)
              {
                // The side of the plane through the cell's centroid: n = (0,0,1), centroid (0,0,0)
                // and p = (0,0,-0.5) at distance 0.5 give -0.5.
                const double side =
                  n[0] * (p[0] - m[0]) + n[1] * (p[1] - m[1]) + n[2] * (p[2] - m[2]);
                StoreDistance(out, index, side < 0.0 ? -std::sqrt(s) : std::sqrt(s), conversion);
                reached[index] = 1;
              }
            }
          }
        }
      }
    }
    if (cell % step == 0)
    {
      self->UpdateProgress(static_cast<double>(cell + 1) / numCells);
    }
  }
}

}

//==============================================================================
bool ImplicitModellerSampling::IsNumericType(int type)
{
  // vtkTemplateMacro expands to one case per VTK numeric scalar type, so only those types return
  // true.
  switch (type)
  {
    vtkTemplateMacro(return true);
    default:
      return false;
  }
}

bool ImplicitModellerSampling::IsSignedType(int type)
{
  switch (type)
  {
    vtkTemplateMacro(return std::numeric_limits<VTK_TT>::is_signed);
    default:
      return false;
  }
}

//------------------------------------------------------------------------------
void ImplicitModellerSampling::Fill(const Volume& volume, vtkIdType count, double value)
{
  // Types outside vtkTemplateMacro's list leave the buffer untouched.
  switch (volume.type)
  {
    vtkTemplateMacro(FillValue(static_cast<VTK_TT*>(volume.scalars), count, value));
  }
}

//------------------------------------------------------------------------------
void ImplicitModellerSampling::SamplePerVoxel(vtkDataSet* input, const Volume& volume, double d,
  const Conversion& conversion, int locatorMaxLevel, vtkMultiThreader* threader, int threads,
  vtkAlgorithm* progress)
{
  const FacetSet facets = BuildFacets(input);
  // Without facets no sample changes: all keep the fill value and stay unreached.
  if (facets.facets.empty())
  {
    return;
  }
  const FacetGrid grid = BuildGrid(facets, locatorMaxLevel);
  PerVoxelJob job;
  job.progress = progress;
  // The facets and the grid live on this frame, and SingleMethodExecute returns only when every
  // thread is done, so these pointers stay valid. Threads write disjoint z slabs of scalars and
  // reached.
  job.facets = &facets;
  job.grid = &grid;
  job.scalars = volume.scalars;
  job.type = volume.type;
  job.reached = volume.reached;
  std::copy(volume.dims, volume.dims + 3, job.dims);
  std::copy(volume.origin, volume.origin + 3, job.origin);
  std::copy(volume.spacing, volume.spacing + 3, job.spacing);
  job.distance = d;
  std::copy(facets.bounds, facets.bounds + 6, job.inputBounds);
  job.conversion = conversion;
  threader->SetNumberOfThreads(threads);
  threader->SetSingleMethod(ThreadedAppend, &job);
  threader->SingleMethodExecute();
}

//------------------------------------------------------------------------------
void ImplicitModellerSampling::SamplePerCell(vtkDataSet* input, const Volume& volume, double d,
  const Conversion& conversion, vtkAlgorithm* progress)
{
  // Runs on the calling thread, in cell order, which decides ties.
  const FacetSet facets = BuildFacets(input);
  switch (volume.type)
  {
    vtkTemplateMacro(AppendPerCell(progress, facets, static_cast<VTK_TT*>(volume.scalars),
      volume.reached, volume.dims, volume.origin, volume.spacing, d, conversion));
  }
}
