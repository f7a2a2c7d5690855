// Poles, the power diagram and the labelling: the heap, the regular triangulation, the
// spread of labels and the final vote, and the tolerance's effect on second poles.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <queue>
#include <random>
#include <tuple>

#include "VTK/PowerCrustHull.h"
#include "VTK/PowerCrustLabels.h"
#include "VTK/PowerCrustPoles.h"
#include "VTK/PowerCrustSites.h"
#include "tests/powercrust/PowerCrustTestData.h"

namespace {

// ---- Heap ----

TEST(PowerCrustHeap, AgreesWithPriorityQueueUnderRandomOperations) {
  PowerCrustRun run;
  const int poles = 400;
  run.numPoles = poles;
  run.poles.assign(poles, PcPole{});
  PcHeapReset(run);
  // Reference: a priority queue with lazy deletion of changed keys.
  std::priority_queue<std::tuple<double, int, int>> reference;
  std::map<int, std::pair<double, int>> live;  // pole -> (priority, version)
  std::mt19937 random(5);
  std::uniform_real_distribution<double> priority(-2, 3);
  int next = 0;
  for (int step = 0; step < 5000; ++step) {
    int op = std::uniform_int_distribution<int>(0, 2)(random);
    if (op == 0 && next < poles) {
      double x = priority(random);
      PcHeapInsert(run, next, x);
      live[next] = {x, 0};
      reference.push({x, next, 0});
      ++next;
    } else if (op == 1 && !live.empty()) {
      // Change any live key up or down, the root's included.
      auto it = std::next(live.begin(), std::uniform_int_distribution<int>(0, int(live.size()) - 1)(random));
      double x = priority(random);
      PcHeapChangeKey(run, run.poles[it->first].heapPosition, x);
      it->second = {x, it->second.second + 1};
      reference.push({x, it->first, it->second.second});
    } else if (run.heapSize > 0) {
      while (true) {
        auto [x, pole, version] = reference.top();
        if (live.count(pole) && live[pole].second == version) break;
        reference.pop();
      }
      double expected = std::get<0>(reference.top());
      int pole = PcHeapPop(run);
      ASSERT_EQ(live.at(pole).first, expected) << "step " << step;
      live.erase(pole);
    }
    ASSERT_EQ(run.heapSize, static_cast<int>(live.size()));
    for (const auto& [pole, entry] : live) ASSERT_EQ(run.heap[run.poles[pole].heapPosition].pole, pole);
  }
}

TEST(PowerCrustHeap, UpdateIgnoresAStalePosition) {
  PowerCrustRun run;
  run.numPoles = 3;
  run.poles.assign(3, PcPole{});
  PcHeapReset(run);
  PcHeapInsert(run, 0, 1);
  PcHeapInsert(run, 1, 2);
  run.poles[0].inWeight = 5;
  PcHeapUpdatePriority(run, run.poles[1].heapPosition, 0);  // pole 0 is not there
  EXPECT_EQ(PcHeapPop(run), 1);
  PcHeapUpdatePriority(run, run.poles[0].heapPosition, 0);
  EXPECT_EQ(run.heap[1].priority, 5);
}

// ---- Labelling on hand-made poles ----

struct PoleGraph {
  PowerCrustRun run;
  explicit PoleGraph(int count) {
    run.numPoles = count;
    run.poles.assign(count, PcPole{});
    run.polePositions.assign(3 * static_cast<size_t>(count), 0.0);
    for (int k = 0; k < 3; ++k) {
      run.boundsMin[k] = -1e6;
      run.boundsMax[k] = 1e6;
    }
  }
  void Seed(int pole) { run.polePositions[3 * static_cast<size_t>(pole)] = 10; }  // beyond the doubled box
  void Adjacent(int a, int b, double w) {
    for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
      PcAdjacency* node = run.adjacencyNodes.Take();
      node->other = to;
      node->w = w;
      node->next = run.poles[from].adjacency;
      run.poles[from].adjacency = node;
    }
  }
  void Opposite(int a, int b, double cosine) {
    for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
      PcOpposite* link = run.oppositeLinks.Take();
      link->other = to;
      link->cosine = cosine;
      link->next = run.poles[from].opposite;
      run.poles[from].opposite = link;
    }
  }
  int16_t Label(int pole) const { return run.poles[pole].label; }
};

TEST(PowerCrustLabels, SpreadThroughOppositeAndDeepNeighbours) {
  PoleGraph g(6);
  g.Seed(0);
  g.Opposite(0, 1, -0.9);  // the other pole of an input point: inside
  g.Adjacent(1, 2, 0.8);   // deeply intersecting: inside too
  g.Adjacent(2, 3, -0.3);  // shallow: nothing spreads, and 3 has no labelled opposite
  g.Adjacent(0, 4, 0.5);   // deep neighbour of an outside pole: outside
  PcLabelPoles(g.run);
  EXPECT_EQ(g.Label(0), kPcOutside);
  EXPECT_EQ(g.run.poles[0].inWeight, 0);  // a seed keeps its weights
  EXPECT_EQ(g.Label(1), kPcInside);
  EXPECT_DOUBLE_EQ(g.run.poles[1].inWeight, 0.9);
  EXPECT_EQ(g.Label(2), kPcInside);
  EXPECT_DOUBLE_EQ(g.run.poles[2].inWeight, 0.9 * 0.8);
  EXPECT_EQ(g.Label(3), kPcUnlabelled);
  EXPECT_EQ(g.Label(4), kPcOutside);
  EXPECT_DOUBLE_EQ(g.run.poles[4].outWeight, 0.5);
  EXPECT_EQ(g.Label(5), kPcUnlabelled);  // no links at all
}

TEST(PowerCrustLabels, PoleWithEqualWeightsSpreadsNothing) {
  PoleGraph g(5);
  g.Seed(0);
  g.Seed(1);
  g.Opposite(0, 2, -1);  // in 1
  g.Adjacent(1, 2, 1);   // out 1
  g.Adjacent(2, 3, 0.9);
  PcLabelPoles(g.run);
  EXPECT_EQ(g.run.poles[2].inWeight, g.run.poles[2].outWeight);
  EXPECT_EQ(g.Label(2), kPcOutside);  // a tie labels outside ...
  EXPECT_EQ(g.run.poles[3].heapPosition, 0);  // ... and gives its neighbour nothing
}

// The final pass: pole 0 is reached by nothing and decides by its labelled neighbours
// (w of the deepest inside / outside one) and the vote of its opposite poles.
TEST(PowerCrustLabels, FinalPassDecidesByNeighboursAndOppositeVote) {
  constexpr double kNone = -10;
  struct Case {
    double inMax, outMax;
    std::vector<int16_t> opposite;
    int16_t expected;
  } cases[] = {
      {kNone, kNone, {kPcOutside}, kPcInside},
      {kNone, kNone, {kPcInside, kPcOutside}, kPcUnlabelled},            // the vote cancels
      {kNone, kNone, {kPcInside, kPcOutside, kPcInside}, kPcOutside},   // and restarts
      {kNone, 0.5, {}, kPcOutside},
      {kNone, -0.2, {kPcInside}, kPcOutside},
      {kNone, -0.2, {}, kPcUnlabelled},
      {0.3, kNone, {}, kPcInside},
      {-0.3, kNone, {kPcInside}, kPcOutside},
      {0.4, 0.6, {}, kPcOutside},
      {0.7, 0.6, {}, kPcInside},
      {0.4, 0.6, {kPcOutside}, kPcInside},
      {0.4, -0.1, {kPcInside}, kPcInside},
      {-0.5, 0.2, {kPcOutside}, kPcOutside},
      {-0.5, -0.2, {}, kPcUnlabelled},
      {-0.5, -0.2, {kPcInside}, kPcOutside},
  };
  for (const Case& c : cases) {
    PoleGraph g(8);
    int next = 1;
    auto labelled = [&](int16_t label) {
      g.run.poles[next].label = label;
      return next++;
    };
    if (c.inMax != kNone) {
      g.Adjacent(0, labelled(kPcInside), c.inMax);
      g.Adjacent(0, labelled(kPcInside), c.inMax - 1);  // only the deepest counts
    }
    if (c.outMax != kNone) g.Adjacent(0, labelled(kPcOutside), c.outMax);
    for (int16_t label : c.opposite) g.Opposite(0, labelled(label), -0.5);
    if (c.opposite.empty() && c.inMax == kNone && c.outMax == kNone) continue;
    PcLabelPoles(g.run);
    EXPECT_EQ(g.Label(0), c.expected) << "in " << c.inMax << " out " << c.outMax << " votes " << c.opposite.size();
  }
}

// ---- Poles and the power diagram of a sampled sphere ----

TEST(PowerCrustPoles, ToleranceDropsSecondPolesAsItShrinks) {
  const double origin[3] = {0, 0, 0};
  std::vector<double> points = MakeSpherePoints(600, 0.5, origin, 0.05);
  auto poleCount = [&](double tolerance) {
    PowerCrustRun run;
    run.tolerance = tolerance;
    PcReadFirstSites(run, points.data(), 600);
    PcShuffleSites(run);
    PcSimplex* root = PcBuildHull(run, 3, true);
    PcInitPoleTables(run, 600);
    PcFindPoles(run, root);
    PcStorePoles(run);
    return run.numPoles;
  };
  const int all = poleCount(10);
  EXPECT_EQ(poleCount(1.0), all);
  EXPECT_EQ(poleCount(M_PI / 4), all);  // K <= 0: no angle raises a threshold
  const int at06 = poleCount(0.6), at03 = poleCount(0.3), at01 = poleCount(0.1);
  EXPECT_LT(at06, all);
  EXPECT_LE(at03, at06);
  EXPECT_LE(at01, at03);
}

TEST(PowerCrustPoles, CircumcentreIsEquidistantAndFlatTetrahedraHaveNone) {
  PcPredicateBounds bounds;
  InitPredicateBounds(&bounds);
  double a[3] = {0.1, 0.2, 0.3}, b[3] = {1.1, 0.2, 0.4}, c[3] = {0.3, 1.5, 0.2}, d[3] = {0.4, 0.5, 1.7};
  double centre[3];
  ASSERT_TRUE(PcCircumcentre(bounds, a, b, c, d, centre));
  auto dist = [&](const double* p) {
    return std::sqrt((p[0] - centre[0]) * (p[0] - centre[0]) + (p[1] - centre[1]) * (p[1] - centre[1]) +
                     (p[2] - centre[2]) * (p[2] - centre[2]));
  };
  EXPECT_NEAR(dist(a), dist(b), 1e-12);
  EXPECT_NEAR(dist(a), dist(c), 1e-12);
  EXPECT_NEAR(dist(a), dist(d), 1e-12);
  double ia[3] = {0, 0, 0}, ib[3] = {2, 0, 0}, ic[3] = {0, 2, 0}, id[3] = {2, 2, 0};
  EXPECT_FALSE(PcCircumcentre(bounds, ia, ib, ic, id, centre));  // flat: no circumcentre
}

// The second hull is the regular triangulation of the poles: no pole lies below the
// hyperplane of any of its tetrahedra, and each power vertex has one power to its poles.
TEST(PowerCrustPoles, PowerDiagramOfSpherePolesIsRegular) {
  const double origin[3] = {0, 0, 0};
  std::vector<double> points = MakeSpherePoints(300, 0.5, origin, 0.01);
  PowerCrustRun run;
  PcSimplex* root = RunPowerCrustStages(run, points);
  ASSERT_EQ(run.curDim, 4);
  std::vector<PcSimplex*> facets;
  PcVisitFacets(run, PcFindCurrentFacet(run, root), [&](PcSimplex* s) { facets.push_back(s); });
  int violations = 0, checked = 0;
  for (PcSimplex* s : facets) {
    if (PcHasInfinity(run, s)) continue;
    const double* a = s->neigh[0].vert;
    auto side = [&](const double* e) {
      double m[16];
      for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k) m[4 * r + k] = s->neigh[r + 1].vert[k] - a[k];
      for (int k = 0; k < 4; ++k) m[12 + k] = e == run.infinity ? (k == 3) : e[k] - a[k];
      return DeterminantSign(run.predicates, m, 4);
    };
    const int up = side(run.infinity);
    for (int n = 0; n < run.numSites; ++n) {
      const double* e = PcSiteRef(run, n);
      if (e == a || e == s->neigh[1].vert || e == s->neigh[2].vert || e == s->neigh[3].vert) continue;
      int o = side(e);
      violations += o != 0 && o != up;
    }
    if (s->status != 1 && s->status != 3) continue;
    double power[4];
    for (int i = 0; i < 4; ++i) {
      double c[3], r2;
      PcPoleBall(run, s->neigh[i].vert, c, &r2);
      power[i] = (s->vertex[0] - c[0]) * (s->vertex[0] - c[0]) + (s->vertex[1] - c[1]) * (s->vertex[1] - c[1]) +
                 (s->vertex[2] - c[2]) * (s->vertex[2] - c[2]) - r2;
    }
    for (int i = 1; i < 4; ++i) EXPECT_NEAR(power[i], power[0], 1e-6 * (1 + std::fabs(power[0])));
    ++checked;
  }
  EXPECT_EQ(violations, 0);
  EXPECT_GT(checked, 100);
}

// An exact sphere sample is as degenerate as input gets (every Delaunay tetrahedron inside
// shares one circumsphere), and its inner poles all sit at the centre.
TEST(PowerCrustPoles, SphereLabelsInnerPolesInsideAtTheCentre) {
  const double origin[3] = {0, 0, 0};
  std::vector<double> points = MakeSpherePoints(1000, 0.5, origin);
  PowerCrustRun run;
  RunPowerCrustStages(run, points);
  int inside = 0, outside = 0;
  for (int k = 0; k < run.numPoles; ++k) {
    const double* c = &run.polePositions[3 * static_cast<size_t>(k)];
    double r = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    if (run.poles[k].label == kPcInside) {
      ++inside;
      EXPECT_LT(r, 0.005) << "pole " << k;
    } else {
      ASSERT_EQ(run.poles[k].label, kPcOutside) << "pole " << k;
      ++outside;
      EXPECT_GT(r, 0.5) << "pole " << k;
    }
  }
  EXPECT_GT(inside, 900);
  EXPECT_GT(outside, 900);
  ASSERT_FALSE(run.medialTriangles.empty());
  for (int pole : run.medialTriangles) EXPECT_EQ(run.poles[pole].label, kPcInside);
}

}  // namespace
