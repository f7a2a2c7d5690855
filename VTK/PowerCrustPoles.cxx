// Voronoi vertices and poles of the first hull.
#include "VTK/PowerCrustPoles.h"

#include <cmath>

#include "VTK/PowerCrustHull.h"
#include "VTK/PowerCrustSites.h"

namespace {

// Sites hold coordinates multiplied by kPcCoordinateScale; dividing gives the units of the Voronoi
// vertices.
void ModelCoordinates(const double* site, double* out) {
  for (int k = 0; k < 3; ++k) out[k] = site[k] / kPcCoordinateScale;
}

double DistanceSq(const double* a, const double* b) {
  double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// Only the bounding corners lie outside the input bounds.
bool OutsideInputBounds(const PowerCrustRun& run, const double* site) {
  for (int k = 0; k < 3; ++k)
    if (site[k] < run.boundsMin[k] || site[k] > run.boundsMax[k]) return true;
  return false;
}

// Finite tetrahedra store their circumcentre in s->vertex with status 1, or -1 when flat. For each
// sample, the farthest such vertex becomes its first pole. Bounding corners have their entry
// cleared, so they never get a pole.
void FirstPoleVisit(PowerCrustRun& run, PcSimplex* s) {
  if (PcHasInfinity(run, s)) {
    s->status = 0;
  } else {
    double v[4][3];
    for (int i = 0; i < 4; ++i) ModelCoordinates(s->neigh[i].vert, v[i]);
    s->status = PcCircumcentre(run.predicates, v[0], v[1], v[2], v[3], s->vertex) ? 1 : -1;
  }
  for (int i = 0; i < 4; ++i) {
    const double* site = s->neigh[i].vert;
    int n = PcSiteNumber(run, site);
    if (n < 0) continue;
    if (OutsideInputBounds(run, site)) {
      run.firstPoleOf[n] = nullptr;
      continue;
    }
    if (s->status != 1) continue;
    double v[3];
    ModelCoordinates(site, v);
    PcSimplex*& first = run.firstPoleOf[n];
    // Equal distances keep the earlier simplex.
    if (!first || (first->status == 1 && DistanceSq(s->vertex, v) > DistanceSq(first->vertex, v))) first = s;
  }
}

// u1 points from the sample to its first pole and u2 to this Voronoi vertex. The second pole is
// the farthest vertex at 90 degrees or more from u1 (cosine <= 0).
void SecondPoleVisit(PowerCrustRun& run, PcSimplex* s, double k) {
  if (s->status != 1) return;
  const double tolerance = run.tolerance;
  for (int i = 0; i < 4; ++i) {
    int n = PcSiteNumber(run, s->neigh[i].vert);
    if (n < 0) continue;
    const PcSimplex* first = run.firstPoleOf[n];
    if (!first || first->status != 1) continue;
    double v[3];
    ModelCoordinates(s->neigh[i].vert, v);
    double u1[3], u2[3];
    for (int c = 0; c < 3; ++c) {
      u1[c] = first->vertex[c] - v[c];
      u2[c] = s->vertex[c] - v[c];
    }
    double l1 = std::sqrt(u1[0] * u1[0] + u1[1] * u1[1] + u1[2] * u1[2]);
    double g = std::sqrt(u2[0] * u2[0] + u2[1] * u2[1] + u2[2] * u2[2]);
    if (l1 == 0 || g == 0) continue;
    double cosine = (u1[0] * u2[0] + u1[1] * u2[1] + u1[2] * u2[2]) / (l1 * g);
    // A Voronoi vertex well off to the side says how flat the cell is there; second poles
    // nearer than that are noise.
    if (tolerance < 1) {
      if (-k < cosine && cosine < k) {
        // For example, tolerance 0.1, g 2 and cosine 0 give t = 20 * (1 - 0.1) = 18.
        double t = (g / tolerance) * (std::sqrt(1 - cosine * cosine) - tolerance);
        if (t > run.threshold[n]) run.threshold[n] = t;
      }
    } else {
      run.threshold[n] = 0;
    }
    if (cosine <= 0) {
      PcSimplex*& second = run.secondPoleOf[n];
      if (!second || (second->status == 1 && DistanceSq(v, s->vertex) > DistanceSq(v, second->vertex)))
        second = s;
    }
  }
}

int StorePole(PowerCrustRun& run, PcSimplex* s, const double* v) {
  const int k = run.numPoles++;
  // Status 3 marks the vertex as stored, so a vertex shared by several samples becomes one pole;
  // id is its index.
  s->status = 3;
  s->id = k;
  for (int c = 0; c < 3; ++c) run.polePositions.push_back(s->vertex[c]);
  // The squared radius is the squared distance to the sample whose pole this is.
  run.poleRadiusSq.push_back(DistanceSq(s->vertex, v));
  run.poles.push_back(PcPole{});
  return k;
}

void LinkOpposite(PowerCrustRun& run, int from, int to, double cosine) {
  PcOpposite* link = run.oppositeLinks.Take();
  link->other = to;
  link->cosine = cosine;
  // Head insertion, so links are read newest first.
  link->next = run.poles[from].opposite;
  run.poles[from].opposite = link;
}

}  // namespace

// Returns false and leaves centre untouched when the four points are coplanar. Otherwise the
// centre is a plus (|b-a|^2 (c x d) + |c-a|^2 (d x b) + |d-a|^2 (b x c)) / (2 det), over the
// offsets from a.
bool PcCircumcentre(const PcPredicateBounds& bounds, const double* a, const double* b, const double* c,
                    const double* d, double* centre) {
  double det = Orient3d(bounds, b, c, d, a);
  if (det == 0.0) return false;
  double bp[3], cp[3], dp[3];
  for (int k = 0; k < 3; ++k) {
    bp[k] = b[k] - a[k];
    cp[k] = c[k] - a[k];
    dp[k] = d[k] - a[k];
  }
  double bl = bp[0] * bp[0] + bp[1] * bp[1] + bp[2] * bp[2];
  double cl = cp[0] * cp[0] + cp[1] * cp[1] + cp[2] * cp[2];
  double dl = dp[0] * dp[0] + dp[1] * dp[1] + dp[2] * dp[2];
  double cd[3] = {cp[1] * dp[2] - cp[2] * dp[1], cp[2] * dp[0] - cp[0] * dp[2], cp[0] * dp[1] - cp[1] * dp[0]};
  double db[3] = {dp[1] * bp[2] - dp[2] * bp[1], dp[2] * bp[0] - dp[0] * bp[2], dp[0] * bp[1] - dp[1] * bp[0]};
  double bc[3] = {bp[1] * cp[2] - bp[2] * cp[1], bp[2] * cp[0] - bp[0] * cp[2], bp[0] * cp[1] - bp[1] * cp[0]};
  for (int k = 0; k < 3; ++k) centre[k] = a[k] + (bl * cd[k] + cl * db[k] + dl * bc[k]) / (2 * det);
  return true;
}

void PcInitPoleTables(PowerCrustRun& run, int inputCount) {
  run.inputCount = inputCount;
  // The tables are indexed by site number, and the reserve allows two poles per input sample.
  run.firstPoleOf.assign(run.numSites, nullptr);
  run.secondPoleOf.assign(run.numSites, nullptr);
  run.threshold.assign(run.numSites, 0.0);
  run.numPoles = 0;
  run.poles.clear();
  run.poles.reserve(2 * static_cast<size_t>(inputCount));
  run.polePositions.clear();
  run.poleRadiusSq.clear();
}

void PcFindPoles(PowerCrustRun& run, PcSimplex* root) {
  if (run.curDim < run.rdim) return;
  PcSimplex* facet = PcFindCurrentFacet(run, root);
  if (!facet) return;
  // Every first pole must be final before the second pass measures angles against it.
  PcVisitFacets(run, facet, [&](PcSimplex* s) { FirstPoleVisit(run, s); });
  // Vertices with |cosine| < cos(2 tolerance) count as off to the side in SecondPoleVisit.
  const double k = std::cos(2 * run.tolerance);
  PcVisitFacets(run, facet, [&](PcSimplex* s) { SecondPoleVisit(run, s, k); });
}

void PcStorePoles(PowerCrustRun& run) {
  for (int i = 0; i < run.inputCount; ++i) {
    const double* site = PcSiteRef(run, i);
    if (!site) continue;
    double v[3];
    ModelCoordinates(site, v);
    PcSimplex* first = run.firstPoleOf[i];
    PcSimplex* second = run.secondPoleOf[i];
    if (first && first->status != 3) StorePole(run, first, v);
    if (second && second->status != 3) {
      // A second pole nearer to the sample than its threshold is dropped, and no opposite link is
      // made for it.
      if (run.threshold[i] * run.threshold[i] > DistanceSq(v, second->vertex)) continue;
      StorePole(run, second, v);
    }
    // The first pole may have been stored earlier for another sample; the link is made in both
    // directions with the same cosine.
    if (first && second && first->status == 3 && second->status == 3) {
      double a[3], b[3];
      for (int c = 0; c < 3; ++c) {
        a[c] = first->vertex[c] - v[c];
        b[c] = second->vertex[c] - v[c];
      }
      double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
      double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
      double cosine = (la > 0 && lb > 0) ? (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (la * lb) : 0.0;
      LinkOpposite(run, first->id, second->id, cosine);
      LinkOpposite(run, second->id, first->id, cosine);
    }
  }
}
