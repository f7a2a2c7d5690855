// Point-set outlier removal: kept counts, order by isolation, clamping, lone points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <array>
#include <random>

#include <vtkCellArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "VTK/vtkPointSetOutlierRemoval.h"

namespace
{
// Builds a cloud that has points but no cells, so any vertex cells the tests count in the output
// must come from the filter.
vtkSmartPointer<vtkPolyData> Cloud(const std::vector<std::array<double, 3>>& xyz)
{
  auto points = vtkSmartPointer<vtkPoints>::New();
  for (const auto& p : xyz)
    points->InsertNextPoint(p.data());
  auto cloud = vtkSmartPointer<vtkPolyData>::New();
  cloud->SetPoints(points);
  return cloud;
}

// The fixed seed gives the same cloud on every run. Each coordinate is uniform in [-1, 1), and n =
// 0 gives an empty vector.
std::vector<std::array<double, 3>> RandomPoints(int n, unsigned seed)
{
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<std::array<double, 3>> xyz(n);
  for (auto& p : xyz)
    p = { u(random), u(random), u(random) };
  return xyz;
}

// The output is deep-copied, so the result stays valid after the filter is released when this
// function returns.
vtkSmartPointer<vtkPolyData> Remove(vtkPolyData* cloud, double fraction)
{
  auto filter = vtkSmartPointer<vtkPointSetOutlierRemoval>::New();
  filter->SetInputData(cloud);
  filter->SetPercentToRemove(fraction);
  filter->Update();
  auto out = vtkSmartPointer<vtkPolyData>::New();
  out->DeepCopy(filter->GetOutput());
  return out;
}

// Nearest-other-point distance by brute force.
double Isolation(const std::vector<std::array<double, 3>>& xyz, const double p[3])
{
  double best = std::numeric_limits<double>::infinity();
  // Only the first zero distance is skipped, as the point itself. A second coincident copy still
  // counts, so each point of a duplicated pair scores 0. A lone point scores infinity.
  bool self = false;
  for (const auto& q : xyz)
  {
    const double d = std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
    if (d == 0.0 && !self)
    {
      self = true;
      continue;
    }
    best = std::min(best, d);
  }
  return best;
}
}

TEST(OutlierRemoval, KeptCountIsTheTruncatedFraction)
{
  struct Case
  {
    int points;
    double fraction;
    vtkIdType kept;
  };
  // The number kept is the truncation of points × (1 − fraction). For example, 3 points at 0.1
  // keep floor(2.7) = 2, 10 at 0.55 keep floor(4.5) = 4, and 1 at 0.5 keeps 0.
  const Case cases[] = {
    { 1000, 0.1, 900 }, { 3, 0.1, 2 }, { 10, 0.0, 10 }, { 10, 1.0, 0 }, { 10, 0.55, 4 },
    { 1, 0.0, 1 }, { 1, 0.5, 0 }, { 0, 0.2, 0 },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.points << " points, fraction " << c.fraction);
    auto out = Remove(Cloud(RandomPoints(c.points, 7)), c.fraction);
    EXPECT_EQ(out->GetNumberOfPoints(), c.kept);
    // Each kept point gets one vertex cell, and the output has no polygons or point arrays.
    EXPECT_EQ(out->GetNumberOfVerts(), c.kept);
    EXPECT_EQ(out->GetNumberOfPolys(), 0);
    EXPECT_EQ(out->GetPointData()->GetNumberOfArrays(), 0);
  }
}

TEST(OutlierRemoval, KeepsTheMostCrowdedPointsInOrderOfIsolation)
{
  auto xyz = RandomPoints(500, 11);
  xyz.push_back(xyz[17]); // a coincident pair: distance 0, first in line
  xyz.push_back({ 40, 40, 40 }); // far outliers: last in line
  xyz.push_back({ -40, 40, 40 });
  auto cloud = Cloud(xyz);
  // Reads the coordinates back as the cloud stores them, so Isolation compares exactly the values
  // the filter sees.
  for (vtkIdType i = 0; i < cloud->GetNumberOfPoints(); ++i)
    cloud->GetPoint(i, xyz[i].data()); // as stored, in single precision
  auto out = Remove(cloud, 0.25);
  // 500 random points plus 3 added make 503, and 503 × 0.75 = 377.25 truncates to 377.
  ASSERT_EQ(out->GetNumberOfPoints(), 377);
  double p[3];
  // Both copies of the coincident pair have isolation 0, so they come out first.
  out->GetPoint(0, p);
  EXPECT_EQ(p[0], xyz[17][0]);
  out->GetPoint(1, p);
  EXPECT_EQ(p[0], xyz[17][0]);
  // Starts below any distance, so the first point always passes the ordering check.
  double previous = -1.0;
  for (vtkIdType i = 0; i < out->GetNumberOfPoints(); ++i)
  {
    out->GetPoint(i, p);
    const double d = Isolation(xyz, p);
    EXPECT_GE(d, previous) << i;
    // Random points have |x| < 1, so this bound fails only if one of the outliers at |x| = 40
    // survived.
    EXPECT_LT(std::abs(p[0]), 2.0);
    previous = d;
  }
}

TEST(OutlierRemoval, FractionIsClampedAndStartsAtZero)
{
  auto filter = vtkSmartPointer<vtkPointSetOutlierRemoval>::New();
  EXPECT_EQ(filter->GetPercentToRemove(), 0.0);
  EXPECT_EQ(filter->GetPercentToRemoveMinValue(), 0.0);
  EXPECT_EQ(filter->GetPercentToRemoveMaxValue(), 1.0);
  filter->SetPercentToRemove(-0.5);
  EXPECT_EQ(filter->GetPercentToRemove(), 0.0);
  filter->SetPercentToRemove(1.5);
  EXPECT_EQ(filter->GetPercentToRemove(), 1.0);
  // Setting a value equal to the stored, already clamped one must leave the modified time
  // unchanged.
  const vtkMTimeType before = filter->GetMTime();
  filter->SetPercentToRemove(1.0);
  EXPECT_EQ(filter->GetMTime(), before);
}
