// The filter as callers use it: surfaces of sampled spheres, invariance under scaling and
// moving, reproducibility, small inputs, the tolerance, and failures.
#include <gtest/gtest.h>

#include <vtkCallbackCommand.h>
#include <vtkCellArray.h>
#include <vtkCommand.h>
#include <vtkExecutive.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "VTK/vtkPowerCrustSurfaceReconstruction.h"
#include "tests/powercrust/PowerCrustTestData.h"

namespace {

// Each consecutive triple of xyz becomes one point, in order, so point i is xyz[3i], xyz[3i+1],
// xyz[3i+2]; the points are stored as doubles so the filter sees the test's values without float
// rounding, and no cells are added.
vtkSmartPointer<vtkPolyData> MakeInput(const std::vector<double>& xyz) {
  auto data = vtkSmartPointer<vtkPolyData>::New();
  vtkNew<vtkPoints> points;
  points->SetDataTypeToDouble();
  for (size_t i = 0; i < xyz.size(); i += 3) points->InsertNextPoint(&xyz[i]);
  data->SetPoints(points);
  return data;
}

// Copies each cell's point ids in storage order, so comparing two results with == checks both the
// ids and the order of the cells.
std::vector<std::vector<vtkIdType>> Cells(vtkCellArray* cells) {
  std::vector<std::vector<vtkIdType>> result;
  vtkIdType count;
  const vtkIdType* ids;
  cells->InitTraversal();
  while (cells->GetNextCell(count, ids)) result.emplace_back(ids, ids + count);
  return result;
}

// Counts taken over the fan triangulation of the crust faces; a closed, consistently oriented
// surface has both edge counts zero.
struct Topology {
  int edgesNotInTwoTriangles = 0;
  int edgesNotOppositelyUsed = 0;  // a consistently oriented surface uses each edge once each way
  long euler = 0;
  double volume = 0;  // signed: positive when the faces face outward
};

// The crust faces are convex, so a fan triangulates each of them.
Topology FanTopology(vtkPolyData* surface) {
  // edges counts the triangles on each undirected edge (smaller id first); directed counts each
  // edge as the triangles walk it.
  std::map<std::pair<vtkIdType, vtkIdType>, int> edges, directed;
  long triangles = 0;
  Topology result;
  for (const auto& face : Cells(surface->GetPolys()))
    for (size_t k = 1; k + 1 < face.size(); ++k) {
      const vtkIdType t[3] = {face[0], face[k], face[k + 1]};
      for (int e = 0; e < 3; ++e) {
        vtkIdType a = t[e], b = t[(e + 1) % 3];
        edges[{std::min(a, b), std::max(a, b)}]++;
        directed[{a, b}]++;
      }
      double p[3][3];
      for (int v = 0; v < 3; ++v) surface->GetPoint(t[v], p[v]);
      // The determinant of the three vertices over 6 is the signed volume of the tetrahedron they
      // make with the origin; summed over a closed surface these give the enclosed volume,
      // positive when the faces turn counter-clockwise seen from outside.
      result.volume += (p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) -
                        p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
                        p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0])) / 6;
      ++triangles;
    }
  // On a closed surface every undirected edge lies in exactly two triangles.
  for (const auto& edge : edges) result.edgesNotInTwoTriangles += edge.second != 2;
  for (const auto& edge : directed)
    result.edgesNotOppositelyUsed += edge.second != 1 || !directed.count({edge.first.second, edge.first.first});
  // V - E + F counts every output point. Each fan diagonal adds one edge and one triangle, so the
  // value matches the untriangulated faces: 2 for a sphere, 0 for a torus.
  result.euler = static_cast<long>(surface->GetNumberOfPoints()) - static_cast<long>(edges.size()) + triangles;
  return result;
}

// Collects the text of every ErrorEvent on the observed object; VTK passes the message as the call
// data, and the client data points back to this catcher.
struct ErrorCatcher {
  std::vector<std::string> messages;
  vtkNew<vtkCallbackCommand> command;
  explicit ErrorCatcher(vtkObject* object) {
    command->SetClientData(this);
    command->SetCallback([](vtkObject*, unsigned long, void* self, void* text) {
      static_cast<ErrorCatcher*>(self)->messages.emplace_back(static_cast<const char*>(text));
    });
    object->AddObserver(vtkCommand::ErrorEvent, command);
  }
};

// No points at all must still give valid, empty crust and medial outputs rather than an error.
TEST(PowerCrustFilter, EmptyInputGivesEmptyOutputs) {
  vtkNew<vtkPowerCrustSurfaceReconstruction> filter;
  filter->SetInputData(MakeInput({}));
  filter->Update();
  EXPECT_EQ(filter->GetOutput()->GetNumberOfPoints(), 0);
  EXPECT_EQ(filter->GetOutput()->GetNumberOfPolys(), 0);
  EXPECT_EQ(filter->GetMedialSurface()->GetNumberOfPoints(), 0);
}

TEST(PowerCrustFilter, SphereGivesClosedSurfaceFacingOutward) {
  const double centre[3] = {1, -2, 3}, radius = 2;
  vtkNew<vtkPowerCrustSurfaceReconstruction> filter;
  filter->SetInputData(MakeInput(MakeSpherePoints(1500, radius, centre, 0.0005)));
  filter->Update();
  vtkPolyData* crust = filter->GetOutput();
  // More faces than samples, as a triangulated closed surface over 1500 points needs.
  ASSERT_GT(crust->GetNumberOfPolys(), 1500);

  Topology topology = FanTopology(crust);
  EXPECT_EQ(topology.edgesNotInTwoTriangles, 0);
  EXPECT_EQ(topology.edgesNotOppositelyUsed, 0);
  EXPECT_EQ(topology.euler, 2);
  // Outward: the signed volume is the ball's (the volume of a far-off closed surface is
  // independent of the origin, so the centre need not be subtracted).
  EXPECT_NEAR(topology.volume, 4.0 / 3.0 * M_PI * radius * radius * radius, 0.02 * radius * radius * radius);

  for (vtkIdType i = 0; i < crust->GetNumberOfPoints(); ++i) {
    double p[3];
    crust->GetPoint(i, p);
    // Every crust vertex lies within 1% of the radius, here 2 ± 0.02.
    ASSERT_NEAR(std::hypot(p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]), radius, 0.01 * radius) << i;
  }

  // Poles with their weights |c|^2 - r^2; the medial triangles join inner poles, which sit
  // near the centre.
  vtkPolyData* medial = filter->GetMedialSurface();
  // Nearly two poles per sample, an inner and an outer one, for 1500 samples.
  EXPECT_GE(medial->GetNumberOfPoints(), 2900);
  vtkDataArray* weights = medial->GetPointData()->GetScalars();
  ASSERT_NE(weights, nullptr);
  ASSERT_EQ(weights->GetNumberOfTuples(), medial->GetNumberOfPoints());
  for (vtkIdType k = 0; k < medial->GetNumberOfPoints(); ++k) {
    double c[3];
    medial->GetPoint(k, c);
    // With weight |c|^2 - r^2, |c|^2 - weight is the pole ball's r^2, so it can never be negative.
    ASSERT_GE(c[0] * c[0] + c[1] * c[1] + c[2] * c[2] - weights->GetTuple1(k), 0.0) << "pole " << k;
  }
  ASSERT_GT(medial->GetNumberOfPolys(), 0);
  for (const auto& triangle : Cells(medial->GetPolys()))
    for (vtkIdType pole : triangle) {
      double c[3];
      medial->GetPoint(pole, c);
      // Each medial vertex lies within 0.5 of the centre, a quarter of the radius 2.
      ASSERT_LT(std::hypot(c[0] - centre[0], c[1] - centre[1], c[2] - centre[2]), 0.25 * radius);
    }
}

// Other shapes close too, with their own Euler characteristic.
TEST(PowerCrustFilter, TorusAndNestedSpheresGiveClosedOrientedSurfaces) {
  std::vector<double> torus;
  for (int i = 0; i < 1600; ++i) {
    // u steps 32 times around the tube of radius 0.3, and v steps 50 times around the ring of
    // radius 1; 32 × 50 = 1600 points.
    double u = 2 * M_PI * (i % 32) / 32.0, v = 2 * M_PI * (i / 32) / 50.0;
    torus.insert(torus.end(), {(1 + 0.3 * std::cos(u)) * std::cos(v), (1 + 0.3 * std::cos(u)) * std::sin(v),
                               0.3 * std::sin(u)});
  }
  const double origin[3] = {0, 0, 0};
  std::vector<double> shells = MakeSpherePoints(1000, 1, origin, 0.005);
  // A sphere of radius 0.4 inside the unit sphere, so the crust has two separate closed surfaces.
  std::vector<double> inner = MakeSpherePoints(400, 0.4, origin, 0.005, 2);
  shells.insert(shells.end(), inner.begin(), inner.end());
  struct Case {
    const std::vector<double>& points;
    long euler;
  } cases[] = {{torus, 0}, {shells, 4}};
  for (const Case& c : cases) {
    vtkNew<vtkPowerCrustSurfaceReconstruction> filter;
    filter->SetInputData(MakeInput(c.points));
    filter->Update();
    Topology topology = FanTopology(filter->GetOutput());
    EXPECT_EQ(topology.edgesNotInTwoTriangles, 0);
    EXPECT_EQ(topology.edgesNotOppositelyUsed, 0);
    EXPECT_EQ(topology.euler, c.euler);
    // For the shell, the inner surface faces into the hollow and subtracts its ball, leaving about
    // 4/3·π·(1 - 0.064) > 0.
    EXPECT_GT(topology.volume, 0);
  }
}

TEST(PowerCrustFilter, ScaledAndMovedSphereGivesTheSameSurfaceScaled) {
  const double origin[3] = {0, 0, 0}, far[3] = {1e5, -2e5, 3e5};
  const double scale = 1000;
  std::vector<double> unit = MakeSpherePoints(800, 1, origin, 0.002);
  std::vector<double> big(unit.size());
  // The same sample scaled by 1000 and moved far from the origin, per coordinate (i % 3 picks x, y
  // or z).
  for (size_t i = 0; i < unit.size(); ++i) big[i] = unit[i] * scale + far[i % 3];

  vtkNew<vtkPowerCrustSurfaceReconstruction> small, large;
  small->SetInputData(MakeInput(unit));
  large->SetInputData(MakeInput(big));
  small->Update();
  large->Update();
  vtkPolyData* a = small->GetOutput();
  vtkPolyData* b = large->GetOutput();
  ASSERT_GT(a->GetNumberOfPolys(), 800);
  ASSERT_EQ(a->GetNumberOfPoints(), b->GetNumberOfPoints());
  // Same cells in the same order: the result depends only on the points' relative positions.
  EXPECT_EQ(Cells(a->GetPolys()), Cells(b->GetPolys()));
  for (vtkIdType i = 0; i < a->GetNumberOfPoints(); ++i) {
    double p[3], q[3];
    a->GetPoint(i, p);
    b->GetPoint(i, q);
    // An absolute 0.05 on coordinates near 3e5 is a relative error of about 1.7e-7.
    for (int c = 0; c < 3; ++c) ASSERT_NEAR(q[c], p[c] * scale + far[c], 0.05) << "point " << i;
  }
  EXPECT_EQ(FanTopology(b).euler, 2);
  EXPECT_EQ(small->GetMedialSurface()->GetNumberOfPolys(), large->GetMedialSurface()->GetNumberOfPolys());
}

TEST(PowerCrustFilter, RunsAreIdenticalAndLeaveNothingBehind) {
  const double origin[3] = {0, 0, 0};
  auto sphere = MakeInput(MakeSpherePoints(600, 1, origin, 0.01));
  auto cloud = MakeInput(MakeRandomPoints(400, 4));
  vtkNew<vtkPowerCrustSurfaceReconstruction> first, second;
  first->SetInputData(sphere);
  first->Update();
  second->SetInputData(cloud);
  second->Update();
  // The first filter, rerun on the cloud, gives what a fresh filter gives.
  first->SetInputData(cloud);
  first->Update();
  vtkPolyData* a = first->GetOutput();
  vtkPolyData* b = second->GetOutput();
  ASSERT_GT(b->GetNumberOfPolys(), 0);
  ASSERT_EQ(a->GetNumberOfPoints(), b->GetNumberOfPoints());
  for (vtkIdType i = 0; i < a->GetNumberOfPoints(); ++i) {
    double p[3], q[3];
    a->GetPoint(i, p);
    b->GetPoint(i, q);
    // Exact equality with no tolerance: nothing left from the sphere run may change the cloud's
    // result.
    ASSERT_TRUE(p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) << "point " << i;
  }
  EXPECT_EQ(Cells(a->GetPolys()), Cells(b->GetPolys()));
  vtkPolyData* ma = first->GetMedialSurface();
  vtkPolyData* mb = second->GetMedialSurface();
  EXPECT_EQ(ma->GetNumberOfPoints(), mb->GetNumberOfPoints());
  EXPECT_EQ(Cells(ma->GetPolys()), Cells(mb->GetPolys()));
}

TEST(PowerCrustFilter, TooFewPointsGiveNoPowerDiagram) {
  struct Case {
    std::vector<double> points;
    vtkIdType maxPoles;
  } cases[] = {{{1, 2, 3}, 0},
               {{1, 2, 3, 1, 2, 3, 1, 2, 3}, 0},  // one site after rounding
               {{1, 2, 3, 2, 2, 3}, 4}};          // at most four poles: no four-dimensional hull
  // Each case must give no crust faces, no medial faces, and at most maxPoles medial points.
  for (const Case& c : cases) {
    vtkNew<vtkPowerCrustSurfaceReconstruction> filter;
    filter->SetInputData(MakeInput(c.points));
    filter->Update();
    EXPECT_EQ(filter->GetOutput()->GetNumberOfPolys(), 0);
    EXPECT_LE(filter->GetMedialSurface()->GetNumberOfPoints(), c.maxPoles);
    EXPECT_EQ(filter->GetMedialSurface()->GetNumberOfPolys(), 0);
  }
}

TEST(PowerCrustFilter, ToleranceIsAParameterThatReruns) {
  const double origin[3] = {0, 0, 0};
  vtkNew<vtkPowerCrustSurfaceReconstruction> filter;
  // The default tolerance is 0.6.
  EXPECT_EQ(filter->GetTolerance(), 0.6);
  EXPECT_STREQ(filter->GetClassName(), "vtkPowerCrustSurfaceReconstruction");
  EXPECT_TRUE(filter->IsA("vtkPolyDataAlgorithm"));
  filter->SetInputData(MakeInput(MakeSpherePoints(600, 1, origin, 0.05)));
  filter->Update();
  const vtkIdType poles = filter->GetMedialSurface()->GetNumberOfPoints();
  vtkMTimeType before = filter->GetMTime();
  // Setting the value it already has leaves the modified time alone, so Update would not rerun; a
  // new value bumps it.
  filter->SetTolerance(0.6);
  EXPECT_EQ(filter->GetMTime(), before);
  filter->SetTolerance(1.0);
  EXPECT_GT(filter->GetMTime(), before);
  filter->Update();  // reruns: every second pole is kept now
  // A looser tolerance keeps more second poles.
  EXPECT_GT(filter->GetMedialSurface()->GetNumberOfPoints(), poles);
}

TEST(PowerCrustFilter, FailureIsReportedAndLeavesEmptyOutputs) {
  const double origin[3] = {0, 0, 0};
  vtkNew<vtkPowerCrustSurfaceReconstruction> filter;
  ErrorCatcher errors(filter);
  std::vector<double> points = MakeSpherePoints(300, 1, origin, 0.01);
  filter->SetInputData(MakeInput(points));
  filter->Update();
  ASSERT_GT(filter->GetOutput()->GetNumberOfPolys(), 0);
  ASSERT_TRUE(errors.messages.empty());

  // Index 40 = 3·13 + 1 is the y coordinate of point 13.
  points[40] = std::numeric_limits<double>::quiet_NaN();
  filter->SetInputData(MakeInput(points));
  // Attached only now, so it counts just the second Update's failure.
  ErrorCatcher pipelineErrors(filter->GetExecutive());  // the executive notes the failed request
  filter->Update();
  EXPECT_EQ(pipelineErrors.messages.size(), 1u);
  EXPECT_EQ(filter->GetOutput()->GetNumberOfPoints(), 0);
  EXPECT_EQ(filter->GetOutput()->GetNumberOfPolys(), 0);
  EXPECT_EQ(filter->GetMedialSurface()->GetNumberOfPoints(), 0);
  EXPECT_EQ(filter->GetMedialSurface()->GetNumberOfPolys(), 0);
  // The filter itself reports exactly one error, naming the non-finite coordinate.
  ASSERT_EQ(errors.messages.size(), 1u);
  EXPECT_NE(errors.messages[0].find("not a finite number"), std::string::npos);
}

}  // namespace
