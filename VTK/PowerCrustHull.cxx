// Incremental hull: each site is inserted by finding, through the history of replaced
// facets, one current facet that sees it, replacing every facet that sees it with the cone
// from the site over the horizon, and linking the new facets to each other.
//
// Visibility and flatness are exact orientation signs of integral site coordinates in the
// hull's current flat. (A floating-point basis reduction misjudges the exact degeneracies
// every run has: the four bounding corners of a cube face are co-circular, and a corner
// inserted after the other three then gave a flat facet and a division by zero.)
#include "VTK/PowerCrustHull.h"

#include "VTK/PowerCrustSites.h"

namespace {

constexpr int kWeightAxis = 3;

PcSimplex* NewSimplex(PowerCrustRun& run) { return run.simplices.Take(); }

// A copy has the vertices and neighbours of s but no normal of its own yet.
PcSimplex* CopySimplex(PowerCrustRun& run, const PcSimplex* s) {
  PcSimplex* ns = NewSimplex(run);
  *ns = *s;
  ns->normalDim = 0;
  ns->normalSign = 0;
  return ns;
}

// ---- Orientation in the current flat ----

// Coordinates of site v relative to base, over the axes of the current flat; the point
// at infinity is the direction of the fourth (lifted or weight) axis.
void FlatRow(const PowerCrustRun& run, const double* v, const double* base, double* row) {
  for (int a = 0; a < run.curDim; ++a) {
    const int axis = run.flatAxes[a];
    if (v == run.infinity) {
      row[a] = axis == kWeightAxis ? 1 : 0;
    } else if (axis < kWeightAxis) {
      row[a] = v[axis] - base[axis];
    } else if (run.lifting) {
      // Lifted relative to the base: a shear of the usual |v|^2 lifting that keeps every
      // orientation and keeps the values integral and well below 2^53.
      double dx = v[0] - base[0], dy = v[1] - base[1], dz = v[2] - base[2];
      row[a] = dx * dx + dy * dy + dz * dz;
    } else {
      row[a] = v[kWeightAxis] - base[kWeightAxis];
    }
  }
}

// Sign of the simplex of s's vertices followed by x, within the current flat; 0 when x
// lies in the hyperplane of s (or s has no finite vertex to measure from).
int OrientationInFlat(const PowerCrustRun& run, const PcSimplex* s, const double* x) {
  int baseSlot = -1;
  for (int i = 0; i < run.curDim && baseSlot < 0; ++i)
    if (s->neigh[i].vert != run.infinity) baseSlot = i;
  if (baseSlot < 0) return 0;
  const double* base = s->neigh[baseSlot].vert;
  double m[kPcHullDim * kPcHullDim];
  int row = 0;
  for (int i = 0; i < run.curDim; ++i)
    if (i != baseSlot) FlatRow(run, s->neigh[i].vert, base, &m[run.curDim * row++]);
  FlatRow(run, x, base, &m[run.curDim * row]);
  return DeterminantSign(run.predicates, m, run.curDim);
}

bool HasVertex(const PowerCrustRun& run, const PcSimplex* s, const double* v) {
  for (int j = 0; j < run.curDim; ++j)
    if (s->neigh[j].vert == v) return true;
  return false;
}

// The inner side of s: the side of the first vertex of the root (slots from the last,
// then its peak) that is off the facet's hyperplane.
void ComputeNormal(const PowerCrustRun& run, PcSimplex* s) {
  const PcSimplex* root = run.root;
  s->normalDim = static_cast<int16_t>(run.curDim);
  s->normalSign = 0;
  for (int i = run.curDim - 1; i >= -1; --i) {
    const double* q = i >= 0 ? root->neigh[i].vert : root->peak.vert;
    if (!q || HasVertex(run, s, q)) continue;
    int sign = OrientationInFlat(run, s, q);
    if (sign != 0) {
      s->normalSign = static_cast<int16_t>(sign);
      return;
    }
  }
}

// p sees s when it lies strictly on the outer side of s's hyperplane.
bool Sees(const PowerCrustRun& run, const double* p, PcSimplex* s) {
  if (run.curDim == 0) return false;
  if (s->normalDim != run.curDim) ComputeNormal(run, s);
  if (s->normalSign == 0) return false;
  int sign = OrientationInFlat(run, s, p);
  return sign != 0 && sign != s->normalSign;
}

// ---- Growing the hull's dimension ----

// True when p is off the flat of the sites inserted so far (root's first curDim slots);
// then the hull grows by one dimension and the new flat's axes are chosen.
bool OutOfFlat(PowerCrustRun& run, PcSimplex* root, const double* p) {
  const int m = run.curDim;  // finite sites spanning the flat
  if (m == 0) {
    ++run.curDim;
    run.flatAxes[0] = kWeightAxis;
    return true;
  }
  if (m >= kPcHullDim) return false;
  // Rows: the flat's directions and p, relative to its first site, over xyz.
  const double* base = root->neigh[0].vert;
  double d[kPcHullDim][3];
  for (int i = 1; i < m; ++i)
    for (int k = 0; k < 3; ++k) d[i - 1][k] = root->neigh[i].vert[k] - base[k];
  for (int k = 0; k < 3; ++k) d[m - 1][k] = p[k] - base[k];
  // p is off the flat when some m x m minor over m of the three axes is not zero.
  static const int kAxisChoices[3][3][3] = {
      {{0}, {1}, {2}}, {{0, 1}, {0, 2}, {1, 2}}, {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}}};
  const int choices = m == 3 ? 1 : 3;
  for (int c = 0; c < choices; ++c) {
    const int* axes = kAxisChoices[m - 1][c];
    double minor[9];
    for (int r = 0; r < m; ++r)
      for (int k = 0; k < m; ++k) minor[r * m + k] = d[r][axes[k]];
    if (DeterminantSign(run.predicates, minor, m) == 0) continue;
    for (int k = 0; k < m; ++k) run.flatAxes[k] = axes[k];
    run.flatAxes[m] = kWeightAxis;
    ++run.curDim;
    return true;
  }
  return false;
}

// Gives every simplex reachable from start the new site p in its new slot; a simplex that
// has a peak gets a copy over the peak's side. Returns the simplex that now faces start's
// caller (as the recursive form would), walking with an explicit stack.
PcSimplex* ExtendSimplices(PowerCrustRun& run, PcSimplex* start) {
  const int last = run.curDim - 1;
  std::vector<PcHullFrame>& frames = run.frames;
  frames.clear();
  PcSimplex* call = start;  // the next simplex to extend; none while returning
  PcSimplex* result = nullptr;
  for (;;) {
    if (call) {
      PcSimplex* s = call;
      call = nullptr;
      if (s->visit == run.pnum) {
        result = s->peak.vert ? s->neigh[last].simp : s;
      } else {
        s->visit = run.pnum;
        s->neigh[last].vert = run.p;
        s->normalDim = 0;
        if (!s->peak.vert) {
          frames.push_back(PcHullFrame{s, nullptr, nullptr, 0, false});
          call = s->peak.simp;
          continue;
        }
        PcSimplex* ns = CopySimplex(run, s);
        s->neigh[last].simp = ns;
        ns->peak.vert = nullptr;
        ns->peak.simp = s;
        ns->neigh[last] = s->peak;
        frames.push_back(PcHullFrame{s, ns, nullptr, 0, false});
        call = ns->neigh[0].simp;
        continue;
      }
    }
    // Hand result back to the pending step.
    if (frames.empty()) return result;
    PcHullFrame& f = frames.back();
    if (!f.other) {
      f.s->neigh[last].simp = result;
      result = f.s;
      frames.pop_back();
      continue;
    }
    f.other->neigh[f.slot].simp = result;
    if (++f.slot < run.curDim) {
      call = f.other->neigh[f.slot].simp;
      continue;
    }
    result = f.other;
    frames.pop_back();
  }
}

// ---- Inserting a site ----

void Push(std::vector<PcSimplex*>& stack, PcSimplex* s) {
  if (s) stack.push_back(s);
}

PcSimplex* Search(PowerCrustRun& run, PcSimplex* root) {
  std::vector<PcSimplex*>& stack = run.searchStack;
  stack.clear();
  Push(stack, root->peak.simp);
  root->visit = run.pnum;
  if (!Sees(run, run.p, root))
    for (int i = 0; i < run.curDim; ++i) Push(stack, root->neigh[i].simp);
  while (!stack.empty()) {
    PcSimplex* t = stack.back();
    stack.pop_back();
    if (t->visit == run.pnum) continue;
    t->visit = run.pnum;
    if (!Sees(run, run.p, t)) continue;
    if (!t->peak.vert) return t;
    for (int i = 0; i < run.curDim; ++i) Push(stack, t->neigh[i].simp);
  }
  return nullptr;
}

// Marks seen and every facet reachable through facets that see p as replaced, and makes
// a new facet over each horizon ridge (depth first, with an explicit stack).
void MakeFacets(PowerCrustRun& run, PcSimplex* first) {
  std::vector<PcHullFrame>& frames = run.frames;
  frames.clear();
  first->peak.vert = run.p;
  frames.push_back(PcHullFrame{first, nullptr, nullptr, 0, false});
  while (!frames.empty()) {
    PcHullFrame& f = frames.back();
    if (f.slot == run.curDim) {
      frames.pop_back();
      continue;
    }
    if (!f.descended) {
      f.descended = true;
      f.other = f.s->neigh[f.slot].simp;
      if (!f.other) throw PowerCrustFailure{"ASSERT:adjacency failure!"};
      PcSimplex* n = f.other;
      if (n->visit != run.pnum) {
        n->visit = run.pnum;
        if (Sees(run, run.p, n)) {
          n->peak.vert = run.p;
          frames.push_back(PcHullFrame{n, nullptr, nullptr, 0, false});  // f is not used after this
          continue;
        }
      }
    }
    PcSimplex* seen = f.s;
    PcSimplex* n = f.other;
    const int i = f.slot;
    ++f.slot;
    f.descended = false;
    if (n->peak.vert) continue;
    PcSimplex* ns = CopySimplex(run, seen);
    ns->visit = 0;
    ns->peak.vert = nullptr;
    ns->peak.simp = seen;
    ns->neigh[i].vert = run.p;
    PcOpSimp(run, n, seen)->simp = ns;
    seen->neigh[i].simp = ns;
    run.lastCreated = ns;
  }
}

// Marks s and queues it for linking, unless it is none or already linked.
void EnterConnect(PowerCrustRun& run, PcSimplex* s) {
  if (!s || s->visit == run.pnum) return;
  s->visit = run.pnum;
  PcSimplex* xf = s->peak.simp;
  run.frames.push_back(PcHullFrame{s, xf, PcOpSimp(run, xf, s)->vert, 0, false});
}

// Links the new facets to each other across the ridges that contain p, walking from one
// new facet to the next (depth first, with an explicit stack).
void Connect(PowerCrustRun& run, PcSimplex* start) {
  run.frames.clear();
  EnterConnect(run, start);
  while (!run.frames.empty()) {
    PcHullFrame& f = run.frames.back();
    if (f.slot == run.curDim) {
      run.frames.pop_back();
      continue;
    }
    const int i = f.slot++;
    PcSimplex* s = f.s;
    PcSimplex* xf = f.other;
    const double* qf = f.vertex;
    if (s->neigh[i].vert == run.p) continue;
    PcSimplex* xb = s->neigh[i].simp;
    if (xb->peak.vert) {
      // Turn around the ridge through the replaced facets until a new one is reached.
      const double* qb = qf;
      const double* qq = nullptr;
      PcSimplex* xfi = xf;
      PcSimplex* xbi = nullptr;
      for (;;) {
        qq = PcOpSimp(run, xb, xfi)->vert;
        xbi = PcOpVert(run, xb, qb)->simp;
        if (!xbi->peak.vert) break;
        qb = qq;
        xfi = xb;
        xb = xbi;
      }
      s->neigh[i].simp = xbi;
      PcOpVert(run, xbi, qq)->simp = s;
      EnterConnect(run, xbi);
    } else {
      PcSimplex* b = PcOpVert(run, xf, s->neigh[i].vert)->simp;
      if (b->peak.vert) continue;
      s->neigh[i].simp = b;
      PcOpVert(run, b, qf)->simp = s;
      EnterConnect(run, b);
    }
  }
}

void InsertVisible(PowerCrustRun& run, PcSimplex* root) {
  PcSimplex* seen = Search(run, root);
  if (!seen) return;  // inside the hull, or a repeat of an inserted site
  run.lastCreated = nullptr;
  MakeFacets(run, seen);
  Connect(run, run.lastCreated);
}

bool TakeNextSite(PowerCrustRun& run) {
  run.p = PcNextSite(run);
  if (!run.p) return false;
  run.pnum = PcSiteNumber(run, run.p) + 2;
  if (run.pnum < 1) run.pnum = 1;
  return true;
}

void InsertSites(PowerCrustRun& run, PcSimplex* root) {
  while (run.curDim < run.rdim) {
    if (!TakeNextSite(run)) return;
    if (OutOfFlat(run, root, run.p)) {
      // The new slot first holds the peak (the point at infinity), then p.
      root->neigh[run.curDim - 1].vert = root->peak.vert;
      ExtendSimplices(run, root);
    } else {
      InsertVisible(run, root);
    }
  }
  while (TakeNextSite(run)) InsertVisible(run, root);
}

}  // namespace

PcNeighbour* PcOpSimp(const PowerCrustRun& run, PcSimplex* s, const PcSimplex* target) {
  for (int i = 0; i < run.curDim; ++i)
    if (s->neigh[i].simp == target) return &s->neigh[i];
  throw PowerCrustFailure{"ASSERT:adjacency failure!"};
}

PcNeighbour* PcOpVert(const PowerCrustRun& run, PcSimplex* s, const double* vertex) {
  for (int i = 0; i < run.curDim; ++i)
    if (s->neigh[i].vert == vertex) return &s->neigh[i];
  throw PowerCrustFailure{"ASSERT:adjacency failure!"};
}

bool PcHasInfinity(const PowerCrustRun& run, const PcSimplex* s) {
  for (int i = 0; i < run.rdim; ++i)
    if (s->neigh[i].vert == run.infinity) return true;
  return false;
}

PcSimplex* PcBuildHull(PowerCrustRun& run, int pdim, bool lifting) {
  run.curDim = 0;
  run.pdim = pdim;
  run.lifting = lifting;
  run.rdim = lifting ? pdim + 1 : pdim;
  if (run.rdim != kPcHullDim) throw PowerCrustFailure{"the hull is four-dimensional"};
  run.p = run.infinity;

  PcSimplex* root = NewSimplex(run);
  PcSimplex* s = CopySimplex(run, root);
  root->peak.vert = run.p;
  root->peak.simp = s;
  s->peak.simp = root;
  run.root = root;
  InsertSites(run, root);
  return root;
}

void PcReleaseHull(PowerCrustRun& run) {
  run.simplices.Release();
  run.root = nullptr;
  run.lastCreated = nullptr;
  run.curDim = 0;
}

PcSimplex* PcFindCurrentFacet(PowerCrustRun& run, PcSimplex* root) {
  return PcVisitTriangulation(
      run, root, [](PcSimplex* t) { return t->peak.vert == nullptr; }, [](PcSimplex*, int) { return true; });
}
