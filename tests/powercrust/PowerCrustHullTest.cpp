// The incremental hull: Delaunay tetrahedra in lifting mode, checked by brute force and
// against stock vtkDelaunay3D; degenerate inputs; adjacency; reproducibility.
#include <gtest/gtest.h>

#include <vtkDelaunay3D.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnstructuredGrid.h>

#include <pthread.h>

#include <array>
#include <vector>

#include "VTK/PowerCrustHull.h"
#include "VTK/PowerCrustSites.h"
#include "tests/powercrust/PowerCrustTestData.h"

namespace {

struct Tetrahedra {
  std::vector<std::array<int, 4>> finite;  // site numbers of the facets without infinity
  int withInfinity = 0;
  int adjacencyErrors = 0;  // neighbours that do not point back exactly once, or are history
};

Tetrahedra CollectFacets(PowerCrustRun& run, PcSimplex* root) {
  Tetrahedra result;
  PcSimplex* facet = PcFindCurrentFacet(run, root);
  if (!facet) return result;
  PcVisitFacets(run, facet, [&](PcSimplex* s) {
    for (int i = 0; i < 4; ++i) {
      const PcSimplex* n = s->neigh[i].simp;
      int back = 0;
      for (int j = 0; j < 4; ++j) back += n->neigh[j].simp == s;
      if (back != 1 || n->peak.vert) ++result.adjacencyErrors;
    }
    if (PcHasInfinity(run, s)) {
      ++result.withInfinity;
      return;
    }
    std::array<int, 4> t;
    for (int i = 0; i < 4; ++i) t[i] = PcSiteNumber(run, s->neigh[i].vert);
    result.finite.push_back(t);
  });
  return result;
}

// Every finite facet is a proper tetrahedron whose circumsphere holds no other site.
void ExpectEmptyCircumspheres(PowerCrustRun& run, const Tetrahedra& tets) {
  int violations = 0, flat = 0;
  for (const auto& t : tets.finite) {
    const double* a = PcSiteRef(run, t[0]);
    const double* b = PcSiteRef(run, t[1]);
    const double* c = PcSiteRef(run, t[2]);
    const double* d = PcSiteRef(run, t[3]);
    double o = Orient3d(run.predicates, a, b, c, d);
    if (o == 0) {
      ++flat;
      continue;
    }
    if (o < 0) std::swap(a, b);
    for (int n = 0; n < run.numSites; ++n) {
      if (n == t[0] || n == t[1] || n == t[2] || n == t[3]) continue;
      violations += InSphere(run.predicates, a, b, c, d, PcSiteRef(run, n)) > 0;
    }
  }
  EXPECT_EQ(violations, 0);
  EXPECT_EQ(flat, 0);
}

Tetrahedra DelaunayOf(PowerCrustRun& run, const std::vector<double>& points, bool corners) {
  const int count = static_cast<int>(points.size() / 3);
  if (corners)
    PcReadFirstSites(run, points.data(), count);
  else
    PcReadPointSites(run, points.data(), count);
  PcShuffleSites(run);
  PcSimplex* root = PcBuildHull(run, 3, true);
  EXPECT_EQ(run.curDim, 4);
  return CollectFacets(run, root);
}

TEST(PowerCrustHull, RandomPointsGiveEmptyCircumspheresAndVtkDelaunay3DsCount) {
  for (unsigned seed : {1u, 2u}) {
    std::vector<double> points = MakeRandomPoints(300, seed);
    PowerCrustRun run;
    Tetrahedra tets = DelaunayOf(run, points, false);
    EXPECT_EQ(tets.adjacencyErrors, 0);
    ExpectEmptyCircumspheres(run, tets);

    vtkNew<vtkPoints> vtkPts;
    vtkPts->SetDataTypeToDouble();
    for (size_t i = 0; i < points.size(); i += 3) vtkPts->InsertNextPoint(&points[i]);
    vtkNew<vtkPolyData> input;
    input->SetPoints(vtkPts);
    // vtkDelaunay3D starts from a bounding triangulation and loses thin tetrahedra on the
    // hull when its bounding points are near; far enough out it agrees exactly.
    vtkNew<vtkDelaunay3D> stock;
    stock->SetInputData(input);
    stock->SetTolerance(0);
    stock->SetOffset(1000);
    stock->Update();
    EXPECT_EQ(static_cast<vtkIdType>(tets.finite.size()), stock->GetOutput()->GetNumberOfCells()) << seed;
  }
}

TEST(PowerCrustHull, DegenerateInputsStayDelaunay) {
  // A noisy sphere inside the corners (the corners of each cube face are co-circular),
  // an exact lattice (every cell co-spherical) and a plane of points.
  const double origin[3] = {0, 0, 0};
  std::vector<double> lattice;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j)
      for (int k = 0; k < 6; ++k) lattice.insert(lattice.end(), {i * 0.1, j * 0.1, k * 0.1});
  std::vector<double> plane = MakeRandomPoints(300, 7);
  for (size_t i = 2; i < plane.size(); i += 3) plane[i] = 0.25;
  const std::vector<double> inputs[] = {MakeSpherePoints(300, 0.5, origin, 0.002), MakeSpherePoints(300, 0.5, origin),
                                        lattice, plane};
  for (const auto& points : inputs) {
    PowerCrustRun run;
    Tetrahedra tets = DelaunayOf(run, points, true);
    EXPECT_EQ(tets.adjacencyErrors, 0);
    ExpectEmptyCircumspheres(run, tets);
  }
}

TEST(PowerCrustHull, RepeatedSiteIsLeftOut) {
  std::vector<double> points = MakeRandomPoints(50, 3);
  points.insert(points.end(), points.begin() + 30, points.begin() + 33);  // site 50 repeats site 10
  PowerCrustRun run;
  Tetrahedra tets = DelaunayOf(run, points, false);
  bool used10 = false, used50 = false;
  for (const auto& t : tets.finite)
    for (int v : t) {
      used10 |= v == 10;
      used50 |= v == 50;
    }
  EXPECT_NE(used10, used50);  // whichever came first is the vertex
}

TEST(PowerCrustHull, TooFewSitesLeaveTheHullFlat) {
  struct Case {
    std::vector<double> points;
    int dimension;
  } cases[] = {{{0, 0, 0}, 1},
               {{0, 0, 0, 0, 0, 0}, 1},
               {{0, 0, 0, 1, 2, 3, 2, 4, 6, 3, 6, 9}, 2},           // collinear
               {{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0.5, 0.2, 0}, 3},  // coplanar
               {{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, 4}};
  for (const Case& c : cases) {
    PowerCrustRun run;
    PcReadPointSites(run, c.points.data(), static_cast<int>(c.points.size() / 3));
    PcShuffleSites(run);
    PcBuildHull(run, 3, true);
    EXPECT_EQ(run.curDim, c.dimension) << c.points.size() / 3 << " points";
  }
}

TEST(PowerCrustHull, SameSitesGiveSameFacetsInSameOrder) {
  const double origin[3] = {0, 0, 0};
  std::vector<double> points = MakeSpherePoints(200, 0.5, origin, 0.01);
  PowerCrustRun a, b;
  Tetrahedra ta = DelaunayOf(a, points, true);
  Tetrahedra tb = DelaunayOf(b, points, true);
  EXPECT_EQ(ta.finite, tb.finite);
  EXPECT_EQ(ta.withInfinity, tb.withInfinity);
}

// Until the first bounding corner arrives, the hull of a flat scan is flat, and that corner
// sees the whole flat side: a walk that recursed would go thousands of calls deep.
TEST(PowerCrustHull, FlatScanNeedsNoDeepStack) {
  struct Job {
    std::vector<double> points = MakeRandomPoints(6000, 11);
    int dimension = 0;
    size_t facets = 0;
  } job;
  for (size_t i = 2; i < job.points.size(); i += 3) job.points[i] = 0;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  pthread_t thread;
  auto body = [](void* data) -> void* {
    Job& job = *static_cast<Job*>(data);
    PowerCrustRun run;
    Tetrahedra tets = DelaunayOf(run, job.points, true);
    job.dimension = run.curDim;
    job.facets = tets.finite.size();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, body, &job), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  EXPECT_EQ(job.dimension, 4);
  EXPECT_GT(job.facets, 6000u);
}

TEST(PowerCrustHull, MissingNeighbourIsAnAdjacencyFailure) {
  PowerCrustRun run;
  run.curDim = 4;
  PcSimplex s{}, other{};
  double site[3] = {0, 0, 0};
  try {
    PcOpSimp(run, &s, &other);
    FAIL() << "no failure";
  } catch (const PowerCrustFailure& failure) {
    EXPECT_STREQ(failure.text, "ASSERT:adjacency failure!");
  }
  EXPECT_THROW(PcOpVert(run, &s, site), PowerCrustFailure);
  s.neigh[2].vert = site;
  EXPECT_EQ(PcOpVert(run, &s, site), &s.neigh[2]);
}

}  // namespace
