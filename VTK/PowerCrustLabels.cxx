// Power diagram of the poles and their inside/outside labels.
#include "VTK/PowerCrustLabels.h"

#include <cmath>
#include <utility>

#include "VTK/PowerCrustHull.h"
#include "VTK/PowerCrustSites.h"

// Edge e joins slots kPcEdgeFirst[e] and kPcEdgeSecond[e], and the other two slots sit in Third
// and Fourth; for example, edge 3 joins slots 1 and 2 and leaves slots 3 and 0.
const int kPcEdgeFirst[6] = {0, 0, 0, 1, 1, 2};
const int kPcEdgeSecond[6] = {1, 2, 3, 2, 3, 3};
const int kPcEdgeThird[6] = {2, 3, 1, 3, 0, 0};
const int kPcEdgeFourth[6] = {3, 1, 2, 0, 2, 1};

// Orders the pair so that one triangle of the table serves both orders, and equal slots give -1;
// for example, (3, 1) becomes (1, 3) and gives edge 4, which kPcEdgeFirst and kPcEdgeSecond map
// back to slots 1 and 3. Slots must lie in 0..3.
int PcEdgeOfSlots(int a, int b) {
  if (a > b) std::swap(a, b);
  static const int kEdge[4][4] = {{-1, 0, 1, 2}, {0, -1, 3, 4}, {1, 3, -1, 5}, {2, 4, 5, -1}};
  return kEdge[a][b];
}

void PcPoleBall(const PowerCrustRun& run, const double* site, double* centre, double* radiusSq) {
  (void)run;
  for (int k = 0; k < 3; ++k) centre[k] = site[k] / kPcCoordinateScale;
  // The fourth coordinate is |centre|^2 - r^2, so r^2 comes back as |centre|^2 - lift; for
  // example, centre (1, 0, 0) with lift 0.75 gives r^2 = 0.25.
  double lift = site[3] / kPcCoordinateScale;
  double r2 = centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2] - lift;
  // Rounding of the weight can push a tiny ball's squared radius below zero.
  *radiusSq = r2 > 0 ? r2 : 0;
}

namespace {

// Linear walk over the pole's list, which keeps each pair of poles to one node each way even
// though many tetrahedra share an edge.
bool HasNeighbour(const PcPole& pole, int other) {
  for (const PcAdjacency* node = pole.adjacency; node; node = node->next)
    if (node->other == other) return true;
  return false;
}

// Pushes a pool node at the head of pole's list; edge and s record the tetrahedron edge where the
// pair was met.
void AddNode(PowerCrustRun& run, int pole, int other, int edge, double w, PcSimplex* s) {
  PcAdjacency* node = run.adjacencyNodes.Take();
  node->edge = static_cast<int16_t>(edge);
  node->w = w;
  node->simplex = s;
  node->other = other;
  node->next = run.poles[pole].adjacency;
  run.poles[pole].adjacency = node;
}

// Facets with the point at infinity get status 0 and no power vertex. Otherwise every vertex must
// be a pole site, the pole pairs of its edges are recorded, and the power vertex goes into
// s->vertex with status 1, or status -1 when the four centres are coplanar.
void PowerVertexVisit(PowerCrustRun& run, PcSimplex* s) {
  if (PcHasInfinity(run, s)) {
    s->status = 0;
    return;
  }
  int pole[4];
  double c[4][3], r2[4];
  for (int i = 0; i < 4; ++i) {
    pole[i] = PcSiteNumber(run, s->neigh[i].vert);
    if (pole[i] < 0 || pole[i] >= run.numPoles) throw PowerCrustFailure{"ASSERT:adjacency failure!"};
    PcPoleBall(run, s->neigh[i].vert, c[i], &r2[i]);
  }
  for (int e = 0; e < 6; ++e) {
    if (s->edgeStatus[e] != 0) continue;
    int i = kPcEdgeFirst[e], j = kPcEdgeSecond[e];
    int a = pole[i], b = pole[j];
    // Another tetrahedron on this edge already linked the two poles.
    if (HasNeighbour(run.poles[a], b)) continue;
    double dx = c[i][0] - c[j][0], dy = c[i][1] - c[j][1], dz = c[i][2] - c[j][2];
    double denominator = 2 * std::sqrt(r2[i]) * std::sqrt(r2[j]);
    // This is the cosine-like intersection depth (r_i^2 + r_j^2 - d^2) / (2 r_i r_j); for example,
    // r_i = r_j = 1 and d^2 = 1 gives 0.5. A zero radius gives 0, and balls that do not intersect
    // give a negative value.
    double w = denominator > 0 ? (r2[i] + r2[j] - (dx * dx + dy * dy + dz * dz)) / denominator : 0.0;
    AddNode(run, b, a, e, w, s);
    AddNode(run, a, b, e, w, s);
    s->edgeStatus[e] = 3;
  }
  // The point of equal power distance to the four balls.
  double d = Orient3d(run.predicates, c[1], c[2], c[3], c[0]);
  if (d == 0.0) {
    s->status = -1;
    return;
  }
  double bp[3], cp[3], dp[3];
  for (int k = 0; k < 3; ++k) {
    bp[k] = c[1][k] - c[0][k];
    cp[k] = c[2][k] - c[0][k];
    dp[k] = c[3][k] - c[0][k];
  }
  // Each w is |c_k - c_0|^2 minus the difference of squared radii, the power-equality plane of
  // balls k and 0. With equal radii it reduces to the circumcentre terms of PcCircumcentre.
  double wb = bp[0] * bp[0] + bp[1] * bp[1] + bp[2] * bp[2] - (r2[1] - r2[0]);
  double wc = cp[0] * cp[0] + cp[1] * cp[1] + cp[2] * cp[2] - (r2[2] - r2[0]);
  double wd = dp[0] * dp[0] + dp[1] * dp[1] + dp[2] * dp[2] - (r2[3] - r2[0]);
  double cd[3] = {cp[1] * dp[2] - cp[2] * dp[1], cp[2] * dp[0] - cp[0] * dp[2], cp[0] * dp[1] - cp[1] * dp[0]};
  double db[3] = {dp[1] * bp[2] - dp[2] * bp[1], dp[2] * bp[0] - dp[0] * bp[2], dp[0] * bp[1] - dp[1] * bp[0]};
  double bc[3] = {bp[1] * cp[2] - bp[2] * cp[1], bp[2] * cp[0] - bp[0] * cp[2], bp[0] * cp[1] - bp[1] * cp[0]};
  // Cramer's rule on the three plane equations: c0 plus (wb (cp x dp) + wc (dp x bp) + wd (bp x
  // cp)) / (2 d).
  for (int k = 0; k < 3; ++k) s->vertex[k] = c[0][k] + (wb * cd[k] + wc * db[k] + wd * bc[k]) / (2 * d);
  s->status = 1;
}

// The heap is 1-based: the children of i are 2i and 2i+1, and only those up to heapSize count. The
// larger child is swapped up, and both poles' heapPosition follow so that OfferWeight can find
// them. For example, with heapSize 2, node 1 only compares with node 2.
void SiftDown(PowerCrustRun& run, int i) {
  std::vector<PcHeapEntry>& heap = run.heap;
  for (;;) {
    int best = i;
    double bestPriority = heap[i].priority;
    int left = 2 * i, right = 2 * i + 1;
    if (left <= run.heapSize && heap[left].priority > bestPriority) {
      best = left;
      bestPriority = heap[left].priority;
    }
    if (right <= run.heapSize && heap[right].priority > bestPriority) best = right;
    if (best == i) return;
    std::swap(heap[i], heap[best]);
    run.poles[heap[i].pole].heapPosition = i;
    run.poles[heap[best].pole].heapPosition = best;
    i = best;
  }
}

// Moves the entry at i up to where its priority belongs.
void SiftUp(PowerCrustRun& run, int i) {
  std::vector<PcHeapEntry>& heap = run.heap;
  PcHeapEntry entry = heap[i];
  // The comparison is strict, so an equal priority stays below its parent. Parents move down into
  // the hole, and the entry is written once at the end.
  while (i > 1 && entry.priority > heap[i / 2].priority) {
    heap[i] = heap[i / 2];
    run.poles[heap[i].pole].heapPosition = i;
    i /= 2;
  }
  heap[i] = entry;
  run.poles[entry.pole].heapPosition = i;
}

// Weight a neighbour m receives from the freshly labelled pole k.
void OfferWeight(PowerCrustRun& run, int m, bool inside, double weight) {
  PcPole& pole = run.poles[m];
  double& target = inside ? pole.inWeight : pole.outWeight;
  // heapPosition 0 means the pole has never entered the heap, since positions start at 1. A queued
  // pole's weight only ever rises, and its priority is then recomputed from both weights; a new
  // entry starts at its weight alone.
  if (pole.heapPosition != 0) {
    if (target < weight) {
      target = weight;
      PcHeapUpdatePriority(run, pole.heapPosition, m);
    }
  } else {
    target = weight;
    PcHeapInsert(run, m, weight);
  }
}

void SpreadLabel(PowerCrustRun& run, int k) {
  const PcPole& pole = run.poles[k];
  const double in = pole.inWeight, out = pole.outWeight;
  // Equal weights settle nothing, so nothing spreads from this pole.
  if (in == out) return;
  // An opposite pole gets the other label, as strongly as the two poles are opposite.
  for (const PcOpposite* link = pole.opposite; link; link = link->next) {
    if (run.poles[link->other].label != kPcUnlabelled) continue;
    // Opposite poles have a negative cosine, so -in * cosine is positive; for example, in = 1 and
    // cosine = -0.9 offer an outside weight of 0.9.
    if (in > out)
      OfferWeight(run, link->other, false, -in * link->cosine);
    else
      OfferWeight(run, link->other, true, -out * link->cosine);
  }
  // A neighbour whose ball intersects deeply gets the same label.
  for (const PcAdjacency* node = pole.adjacency; node; node = node->next) {
    // Labelled neighbours and balls that do not intersect (w <= 0, or NaN) are skipped.
    if (run.poles[node->other].label != kPcUnlabelled || !(node->w > 0)) continue;
    if (in > out)
      OfferWeight(run, node->other, true, in * node->w);
    else
      OfferWeight(run, node->other, false, out * node->w);
  }
}

int16_t OppositeOf(int16_t label) {
  if (label == kPcInside) return kPcOutside;
  if (label == kPcOutside) return kPcInside;
  return kPcUnlabelled;
}

// Poles the heap never reached decide by their labelled neighbours and opposite poles.
void LabelRemaining(PowerCrustRun& run) {
  // Poles are taken in index order, so a label given here already counts as a neighbour for later
  // poles.
  for (int k = 0; k < run.numPoles; ++k) {
    PcPole& pole = run.poles[k];
    if (pole.label != kPcUnlabelled) continue;
    int16_t vote = kPcUnlabelled;
    for (const PcOpposite* link = pole.opposite; link; link = link->next) {
      int16_t other = run.poles[link->other].label;
      if (other == kPcUnlabelled) continue;
      // The vote holds the one label that all labelled opposite poles agree on; disagreement, or
      // no labelled opposite pole, leaves it unlabelled.
      if (vote == kPcUnlabelled)
        vote = other;
      else if (other != vote)
        vote = kPcUnlabelled;
    }
    // A pole with no links stays unlabelled.
    if (!pole.opposite && !pole.adjacency) continue;
    bool anyIn = false, anyOut = false;
    // Starting at -3 means that only positive maxima pass the tests below.
    double inMax = -3, outMax = -3;
    for (const PcAdjacency* node = pole.adjacency; node; node = node->next) {
      int16_t other = run.poles[node->other].label;
      if (other == kPcInside) {
        anyIn = true;
        if (node->w > inMax) inMax = node->w;
      } else if (other == kPcOutside) {
        anyOut = true;
        if (node->w > outMax) outMax = node->w;
      }
    }
    const int16_t opposite = OppositeOf(vote);
    int16_t label;
    // When both sides intersect deeply, an opposite-pole vote decides; otherwise the deeper side
    // wins, and a tie goes to outside. For example, inMax 0.4 and outMax 0.7 with no vote give
    // outside. With no deep neighbour, the label is the opposite of the vote and may stay
    // unlabelled.
    if (anyIn && anyOut && inMax > 0 && outMax > 0)
      label = vote != kPcUnlabelled ? opposite : static_cast<int16_t>(inMax > outMax ? kPcInside : kPcOutside);
    else if (anyIn && inMax > 0)
      label = kPcInside;
    else if (anyOut && outMax > 0)
      label = kPcOutside;
    else
      label = opposite;
    pole.label = label;
  }
}

}  // namespace

void PcComputePowerDiagram(PowerCrustRun& run, PcSimplex* root) {
  // A hull that stays lower-dimensional has no tetrahedra to visit.
  if (run.curDim < run.rdim) return;
  PcSimplex* facet = PcFindCurrentFacet(run, root);
  if (!facet) return;
  PcVisitFacets(run, facet, [&](PcSimplex* s) { PowerVertexVisit(run, s); });
}

void PcHeapReset(PowerCrustRun& run) {
  // Slot 0 is unused, hence numPoles + 1 entries.
  run.heap.assign(static_cast<size_t>(run.numPoles) + 1, PcHeapEntry{0, 0.0});
  run.heapSize = 0;
}

void PcHeapInsert(PowerCrustRun& run, int pole, double priority) {
  // The heap grows by one entry when full.
  if (run.heapSize + 1 >= static_cast<int>(run.heap.size())) run.heap.resize(run.heapSize + 2, PcHeapEntry{0, 0.0});
  int i = ++run.heapSize;
  run.heap[i] = PcHeapEntry{pole, priority};
  SiftUp(run, i);
}

// Requires heapSize > 0. The last entry moves to the root and sinks; with a single entry it is
// copied onto itself.
int PcHeapPop(PowerCrustRun& run) {
  const int pole = run.heap[1].pole;
  run.heap[1] = run.heap[run.heapSize];
  run.poles[run.heap[1].pole].heapPosition = 1;
  --run.heapSize;
  if (run.heapSize > 0) SiftDown(run, 1);
  return pole;
}

void PcHeapChangeKey(PowerCrustRun& run, int i, double priority) {
  run.heap[i].priority = priority;
  // The root has no parent to compare with: a lowered root key must sink.
  if (i > 1 && priority > run.heap[i / 2].priority)
    SiftUp(run, i);
  else
    SiftDown(run, i);
}

void PcHeapUpdatePriority(PowerCrustRun& run, int i, int k) {
  // A stale position, whether out of range or now held by another pole, is ignored.
  if (i < 1 || i > run.heapSize || run.heap[i].pole != k || run.poles[k].heapPosition != i) return;
  const PcPole& pole = run.poles[k];
  double priority;
  // A pole offered both labels ranks below its net margin by 1; for example, in 0.8 and out 0.3
  // give -0.5, which is below any single-label pole with a positive weight.
  if (pole.inWeight == 0)
    priority = pole.outWeight;
  else if (pole.outWeight == 0)
    priority = pole.inWeight;
  else if (pole.inWeight > pole.outWeight)
    priority = pole.inWeight - pole.outWeight - 1;
  else
    priority = pole.outWeight - pole.inWeight - 1;
  PcHeapChangeKey(run, i, priority);
}

void PcLabelPoles(PowerCrustRun& run) {
  PcHeapReset(run);
  // Seeds: poles farther out than the input's own extent are outside.
  double low[3], high[3];
  for (int c = 0; c < 3; ++c) {
    // The bounds are widened by their own extent on each side; for example, min 0 and max 10 give
    // low -10 and high 20. Pole positions are in unit-box units, so they are multiplied back
    // before comparing.
    high[c] = 2 * run.boundsMax[c] - run.boundsMin[c];
    low[c] = 2 * run.boundsMin[c] - run.boundsMax[c];
  }
  for (int k = 0; k < run.numPoles; ++k) {
    const double* position = &run.polePositions[3 * k];
    bool far = false;
    for (int c = 0; c < 3; ++c) {
      double x = position[c] * kPcCoordinateScale;
      if (x > high[c] || x < low[c]) far = true;
    }
    if (!far) continue;
    run.poles[k].outWeight = 1;
    run.poles[k].label = kPcOutside;
    PcHeapInsert(run, k, 1);
  }
  while (run.heapSize > 0) {
    int k = PcHeapPop(run);
    PcPole& pole = run.poles[k];
    // The label is fixed when the pole leaves the heap, and a tie goes to outside.
    pole.label = pole.inWeight > pole.outWeight ? kPcInside : kPcOutside;
    SpreadLabel(run, k);
  }
  LabelRemaining(run);
}
