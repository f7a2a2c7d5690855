// Power-crust incremental convex hull in four dimensions, with history. In lifting mode a
// site (x, y, z) is lifted by its squared distance, so the facets without the point at
// infinity are the Delaunay tetrahedra; in power mode the site brings its own fourth
// coordinate (a pole's weight) and the same facets are the regular triangulation.
#pragma once

#include "VTK/PowerCrustState.h"

// Builds the hull over the shuffled sites of PcNextSite and returns its root. The hull
// may stay lower-dimensional (run.curDim < run.rdim) when the sites span too little.
PcSimplex* PcBuildHull(PowerCrustRun& run, int pdim, bool lifting);
// Releases every simplex and basis record of the current hull.
void PcReleaseHull(PowerCrustRun& run);

// The entry of s whose simplex is target, or whose vertex is vertex; a missing entry
// means the hull is corrupt and ends the run ("adjacency failure!").
PcNeighbour* PcOpSimp(const PowerCrustRun& run, PcSimplex* s, const PcSimplex* target);
PcNeighbour* PcOpVert(const PowerCrustRun& run, PcSimplex* s, const double* vertex);

bool PcHasInfinity(const PowerCrustRun& run, const PcSimplex* s);

// Depth-first walk from start. visitor(t) returning true ends the walk with t; follow(t,
// slot) says whether to go on to t's neighbour in slot (-1 is the history link).
template <typename Visitor, typename Follow>
PcSimplex* PcVisitTriangulation(PowerCrustRun& run, PcSimplex* start, Visitor visitor, Follow follow) {
  const int32_t number = run.traversal--;
  std::vector<PcSimplex*>& stack = run.visitStack;
  stack.clear();
  stack.push_back(start);
  while (!stack.empty()) {
    PcSimplex* t = stack.back();
    stack.pop_back();
    if (!t || t->visit == number) continue;
    t->visit = number;
    if (visitor(t)) return t;
    PcSimplex* next = t->peak.simp;
    if (next && next->visit != number && follow(t, -1)) stack.push_back(next);
    for (int i = 0; i < run.curDim; ++i) {
      next = t->neigh[i].simp;
      if (next && next->visit != number && follow(t, i)) stack.push_back(next);
    }
  }
  return nullptr;
}

// A facet of the finished hull, found by following every link from the root.
PcSimplex* PcFindCurrentFacet(PowerCrustRun& run, PcSimplex* root);

// Runs visitor(t) on every facet of the finished hull (those with the point at infinity
// included), starting from a current facet.
template <typename Visitor>
void PcVisitFacets(PowerCrustRun& run, PcSimplex* facet, Visitor visitor) {
  PcVisitTriangulation(
      run, facet,
      [&](PcSimplex* t) {
        visitor(t);
        return false;
      },
      [](PcSimplex*, int slot) { return slot >= 0; });
}
