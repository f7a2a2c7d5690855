// Crust faces and medial triangles of the labelled power diagram.
#include "VTK/PowerCrustFaces.h"

#include <algorithm>

#include "VTK/PowerCrustHull.h"
#include "VTK/PowerCrustLabels.h"
#include "VTK/PowerCrustPoles.h"
#include "VTK/PowerCrustSites.h"

namespace {

// Gives a simplex's power vertex an output id the first time a face uses it.
void EmitVertex(PowerCrustRun& run, PcSimplex* v, std::vector<int>& face) {
  if (v->status == 1) {
    v->id = static_cast<int32_t>(run.crustPoints.size() / 3);
    run.crustPoints.insert(run.crustPoints.end(), v->vertex, v->vertex + 3);
    v->status = 3;
  }
  if (v->status == 3) face.push_back(v->id);
}

int PoleOf(const PowerCrustRun& run, const double* site) {
  int n = PcSiteNumber(run, site);
  if (n < 0 || n >= run.numPoles) throw PowerCrustFailure{"ASSERT:adjacency failure!"};
  return n;
}

// The polygon of power vertices around edge e of s0, walked through the tetrahedra that
// share the edge.
void EmitFace(PowerCrustRun& run, int e, PcSimplex* s0, std::vector<int>& face) {
  const double* p = s0->neigh[kPcEdgeFirst[e]].vert;
  const double* q = s0->neigh[kPcEdgeSecond[e]].vert;
  int poleP = PoleOf(run, p), poleQ = PoleOf(run, q);
  const int outer = run.poles[poleP].label == kPcOutside ? poleP : poleQ;

  s0->edgeStatus[e] = 1;
  face.clear();
  const double* t = s0->neigh[kPcEdgeFourth[e]].vert;
  PcSimplex* next = s0->neigh[kPcEdgeThird[e]].simp;
  PcSimplex* v = s0;
  long stepsLeft = run.simplices.Count();
  while (next != s0) {
    if (!next || --stepsLeft < 0) throw PowerCrustFailure{"ASSERT:adjacency failure!"};
    if (next->status == 0) break;  // the ring reaches the unbounded side: the face stays open
    EmitVertex(run, v, face);
    int slotP = -1, slotQ = -1, slotT = -1;
    for (int i = 0; i < 4; ++i) {
      const double* vert = next->neigh[i].vert;
      if (vert == p)
        slotP = i;
      else if (vert == q)
        slotQ = i;
      else if (vert == t)
        slotT = i;
    }
    if (slotP < 0 || slotQ < 0 || slotT < 0) throw PowerCrustFailure{"ASSERT:adjacency failure!"};
    const int slotR = 6 - slotP - slotQ - slotT;
    next->edgeStatus[PcEdgeOfSlots(slotP, slotQ)] = 1;
    PcSimplex* after = next->neigh[slotT].simp;
    t = next->neigh[slotR].vert;
    v = next;
    next = after;
  }
  EmitVertex(run, v, face);
  if (face.size() < 3) return;

  // Face away from the inside pole. The face lies in the plane between the poles, and its
  // vertices circle the axis p -> q in the sense that the walk turned around the edge: from
  // the third vertex's side to the fourth's. That sense comes exactly from the tetrahedron
  // s0; only when s0 is flat does the polygon's own (Newell) normal decide, which the
  // power vertices of nearly flat tetrahedra can make unreliable.
  const bool outerIsQ = outer == poleQ;
  double cp[3], cq[3], c3[3], c4[3], r2;
  PcPoleBall(run, p, cp, &r2);
  PcPoleBall(run, q, cq, &r2);
  PcPoleBall(run, s0->neigh[kPcEdgeThird[e]].vert, c3, &r2);
  PcPoleBall(run, s0->neigh[kPcEdgeFourth[e]].vert, c4, &r2);
  const double turn = Orient3d(run.predicates, cq, c3, c4, cp);  // (q - p) . ((c3 - p) x (c4 - p))
  bool keep;
  if (turn != 0) {
    keep = (turn > 0) == outerIsQ;
  } else {
    double n[3] = {0, 0, 0};
    for (size_t i = 0; i < face.size(); ++i) {
      const double* a = &run.crustPoints[3 * static_cast<size_t>(face[i])];
      const double* b = &run.crustPoints[3 * static_cast<size_t>(face[(i + 1) % face.size()])];
      n[0] += (a[1] - b[1]) * (a[2] + b[2]);
      n[1] += (a[2] - b[2]) * (a[0] + b[0]);
      n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    double dot = 0;
    for (int c = 0; c < 3; ++c) dot += n[c] * (outerIsQ ? cq[c] - cp[c] : cp[c] - cq[c]);
    keep = dot >= 0;
  }
  if (!keep) std::reverse(face.begin(), face.end());
  run.crustPolygons.push_back(static_cast<int>(face.size()));
  run.crustPolygons.insert(run.crustPolygons.end(), face.begin(), face.end());
  ++run.crustPolygonCount;
}

void MedialVisit(PowerCrustRun& run, PcSimplex* s) {
  if (s->status != 1 && s->status != 3) return;
  int pole[4];
  for (int i = 0; i < 4; ++i) pole[i] = PoleOf(run, s->neigh[i].vert);
  bool flagged[6] = {false, false, false, false, false, false};
  for (int e = 0; e < 6; ++e) {
    if (s->edgeStatus[e] == 1) continue;
    if (run.poles[pole[kPcEdgeFirst[e]]].label == kPcInside && run.poles[pole[kPcEdgeSecond[e]]].label == kPcInside) {
      flagged[e] = true;
      s->edgeStatus[e] = 13;
    }
  }
  static const int kTriangleEdges[4][3] = {{0, 1, 3}, {1, 2, 5}, {0, 2, 4}, {3, 4, 5}};
  static const int kTriangleSlots[4][3] = {{0, 2, 1}, {0, 3, 2}, {0, 3, 1}, {1, 3, 2}};
  for (int t = 0; t < 4; ++t) {
    const int* edges = kTriangleEdges[t];
    if (!(flagged[edges[0]] && flagged[edges[1]] && flagged[edges[2]])) continue;
    for (int k = 0; k < 3; ++k) run.medialTriangles.push_back(pole[kTriangleSlots[t][k]]);
  }
}

}  // namespace

void PcEmitCrust(PowerCrustRun& run) {
  std::vector<int> face;
  for (int k = 0; k < run.numPoles; ++k) {
    const int16_t label = run.poles[k].label;
    if (label != kPcInside && label != kPcOutside) continue;
    const int16_t other = label == kPcInside ? kPcOutside : kPcInside;
    for (const PcAdjacency* node = run.poles[k].adjacency; node; node = node->next)
      if (k < node->other && run.poles[node->other].label == other) EmitFace(run, node->edge, node->simplex, face);
  }
}

void PcEmitMedialTriangles(PowerCrustRun& run, PcSimplex* root) {
  if (run.curDim < run.rdim) return;
  PcSimplex* facet = PcFindCurrentFacet(run, root);
  if (!facet) return;
  PcVisitFacets(run, facet, [&](PcSimplex* s) { MedialVisit(run, s); });
}

PcSimplex* PcRunAllStages(PowerCrustRun& run, const double* unit, int count) {
  // Delaunay tetrahedra of the points and the corners, their circumcentres, the poles.
  PcReadFirstSites(run, unit, count);
  PcShuffleSites(run);
  PcSimplex* root = PcBuildHull(run, 3, true);
  PcInitPoleTables(run, count);
  PcFindPoles(run, root);
  PcStorePoles(run);
  PcReleaseHull(run);
  PcReleaseSites(run);

  // Regular triangulation of the poles weighted by their balls, the power diagram and
  // the labels; then the faces between inside and outside.
  PcReadSecondSites(run);
  PcShuffleSites(run);
  root = PcBuildHull(run, 4, false);
  PcComputePowerDiagram(run, root);
  PcLabelPoles(run);
  PcEmitCrust(run);
  PcEmitMedialTriangles(run, root);
  return root;
}
