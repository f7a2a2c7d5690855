// Implicit modeller: setters, model bounds, signed distances of both passes,
// far samples holding no surface, capping, threads, stock VTK as a baseline, oversize volumes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <vtkCellArray.h>
#include <vtkDataSetAttributes.h>
#include <vtkExecutive.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkImplicitModeller.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkShortArray.h>
#include <vtkSmartPointer.h>

#include "VTK/vtkModifiedContourFilter.h"
#include "VTK/vtkModifiedImplicitModeller.h"
#include "tests/vtkfilters/VtkTestMeshes.h"

namespace
{
// The cap is float max-ish 1e38 as a float, widened to double, so it compares exactly with values
// read back from a float array.
const double kCap = static_cast<double>(1.0e38f);

// Each triangle gets three points of its own; no point is shared between triangles.
vtkSmartPointer<vtkPolyData> Triangles(const std::vector<std::array<double, 9>>& triangles)
{
  auto points = vtkSmartPointer<vtkPoints>::New();
  auto polys = vtkSmartPointer<vtkCellArray>::New();
  for (const auto& t : triangles)
  {
    vtkIdType ids[3];
    for (int k = 0; k < 3; ++k)
      ids[k] = points->InsertNextPoint(t[3 * k], t[3 * k + 1], t[3 * k + 2]);
    polys->InsertNextCell(3, ids);
  }
  auto mesh = vtkSmartPointer<vtkPolyData>::New();
  mesh->SetPoints(points);
  mesh->SetPolys(polys);
  return mesh;
}

// Cubic n × n × n samples in the given mode, with capping off so the faces keep their distances.
vtkSmartPointer<vtkModifiedImplicitModeller> Modeller(vtkPolyData* input, int n, int mode)
{
  auto modeller = vtkSmartPointer<vtkModifiedImplicitModeller>::New();
  modeller->SetInputData(input);
  modeller->SetSampleDimensions(n, n, n);
  modeller->SetProcessMode(mode);
  modeller->CappingOff();
  return modeller;
}

// First component of the output scalars at sample (i, j, k).
double Sample(vtkImageData* image, int i, int j, int k)
{
  return image->GetPointData()->GetScalars()->GetComponent(image->ComputePointId(std::array<int, 3>{ i, j, k }.data()), 0);
}
}

//==============================================================================
TEST(ImplicitModeller, SettersCheckAndClampTheirValues)
{
  auto modeller = vtkSmartPointer<vtkModifiedImplicitModeller>::New();
  // Collects the modeller's messages, so Saw can look for a text.
  auto messages = CatchMessages(modeller);
  const vtkMTimeType start = modeller->GetMTime();
  // Setting the current dimensions again must not bump MTime.
  modeller->SetSampleDimensions(50, 50, 50);
  EXPECT_EQ(modeller->GetMTime(), start);
  // One sample along an axis gives no volume, and a zero dimension is rejected outright; both keep
  // the previous 50s and leave MTime unchanged.
  modeller->SetSampleDimensions(100, 100, 1);
  EXPECT_TRUE(messages->Saw("Sample dimensions must define a volume!"));
  modeller->SetSampleDimensions(100, 0, 100);
  EXPECT_TRUE(messages->Saw("Bad Sample Dimensions, retaining previous values"));
  EXPECT_EQ(modeller->GetSampleDimensions()[1], 50);
  EXPECT_EQ(modeller->GetMTime(), start);

  struct Clamp
  {
    void (vtkModifiedImplicitModeller::*set)(double);
    double (vtkModifiedImplicitModeller::*get)();
    double given, stored;
  };
  // Maximum distance is clamped into [0, 1] and adjust distance to at least -1.
  const Clamp clamps[] = {
    { &vtkModifiedImplicitModeller::SetMaximumDistance, &vtkModifiedImplicitModeller::GetMaximumDistance, 1.5, 1.0 },
    { &vtkModifiedImplicitModeller::SetMaximumDistance, &vtkModifiedImplicitModeller::GetMaximumDistance, -0.2, 0.0 },
    { &vtkModifiedImplicitModeller::SetAdjustDistance, &vtkModifiedImplicitModeller::GetAdjustDistance, -3.0, -1.0 },
  };
  for (const Clamp& c : clamps)
  {
    (modeller->*c.set)(c.given);
    EXPECT_EQ((modeller->*c.get)(), c.stored);
  }
  // Process mode is clamped into [0, 1] and the thread count into [1, 64].
  modeller->SetProcessMode(7);
  EXPECT_EQ(modeller->GetProcessMode(), 1);
  modeller->SetProcessMode(-1);
  EXPECT_EQ(modeller->GetProcessMode(), 0);
  modeller->SetNumberOfThreads(0);
  EXPECT_EQ(modeller->GetNumberOfThreads(), 1);
  modeller->SetNumberOfThreads(200);
  EXPECT_EQ(modeller->GetNumberOfThreads(), 64);
  EXPECT_EQ(modeller->GetCapValue(), kCap);

  std::ostringstream print;
  vtkSmartPointer<vtkModifiedImplicitModeller>::New()->Print(print);
  // Print shows the process mode both as a number and by name.
  EXPECT_NE(print.str().find("Process Mode: 0\n"), std::string::npos);
  EXPECT_NE(print.str().find("Process Mode: PerVoxel\n"), std::string::npos);
  EXPECT_NE(print.str().find("Capping: On\n"), std::string::npos);
}

TEST(ImplicitModeller, ModelBoundsAndSearchDistance)
{
  // Input bounds (0, 10, 0, 4, 0, 2).
  auto box = Triangles({ { 0, 0, 0, 10, 0, 0, 0, 4, 2 } });
  auto modeller = vtkSmartPointer<vtkModifiedImplicitModeller>::New();
  modeller->SetInputData(box);
  modeller->SetSampleDimensions(11, 5, 3);
  modeller->Update();
  // Each axis is padded by the same 0.125 on both sides, and the reach comes to 1.0 for this
  // input, whose longest side is 10.
  const double expected[6] = { -0.125, 10.125, -0.125, 4.125, -0.125, 2.125 };
  for (int i = 0; i < 6; ++i)
    EXPECT_NEAR(modeller->GetModelBounds()[i], expected[i], 1e-12);
  EXPECT_NEAR(modeller->GetInternalMaxDistance(), 1.0, 1e-12);

  // Bounds flat on an axis count as unset; AdjustBounds off spans the input exactly.
  modeller->SetModelBounds(0, 1, 0, 1, 0, 0);
  modeller->AdjustBoundsOff();
  modeller->Update();
  double origin[3], spacing[3];
  modeller->GetOutput()->GetOrigin(origin);
  modeller->GetOutput()->GetSpacing(spacing);
  EXPECT_EQ(origin[0], 0.0);
  EXPECT_NEAR(origin[0] + 10 * spacing[0], 10.0, 1e-12);
  EXPECT_NEAR(origin[2] + 2 * spacing[2], 2.0, 1e-12);
}

TEST(ImplicitModeller, BoundsFollowANewOrChangedInput)
{
  auto small = ToPolyData(MakeIcosphere(1, 1.0f));
  auto large = ToPolyData(MakeIcosphere(1, 2.0f));
  auto modeller = Modeller(small, 12, 0);
  modeller->Update();
  const double first = modeller->GetModelBounds()[1];
  const double firstDistance = modeller->GetInternalMaxDistance();
  modeller->SetInputData(large);
  modeller->Update();
  // A sphere of twice the radius doubles both the upper x bound and the reach.
  EXPECT_NEAR(modeller->GetModelBounds()[1], 2.0 * first, 1e-6);
  EXPECT_NEAR(modeller->GetInternalMaxDistance(), 2.0 * firstDistance, 1e-6);

  // Moving the points of the same input moves the volume with them.
  large->GetPoints()->SetPoint(0, 5, 5, 5);
  // Marking the points modified is what makes the next Update see the moved point and recompute
  // the bounds.
  large->GetPoints()->Modified();
  modeller->Update();
  EXPECT_GT(modeller->GetModelBounds()[1], 5.0);

  // So does a changed search fraction.
  modeller->SetMaximumDistance(0.3);
  modeller->Update();
  // The reach is the fraction times the longest side, which now runs in x from the input's lower
  // bound to the moved point at 5.
  EXPECT_NEAR(modeller->GetInternalMaxDistance(), 0.3 * (5.0 - large->GetBounds()[0]), 1e-6);
}

TEST(ImplicitModeller, OneTriangleGivesSignedDistancesInBothModes)
{
  // Samples on a 5^3 grid over (0, 1, 0, 1, -0.2, 0.2): x, y in steps of 0.25,
  // z in steps of 0.1. The triangle faces +z.
  auto triangle = Triangles({ { 0, 0, 0, 1, 0, 0, 0, 1, 0 } });
  struct Case
  {
    int mode;
    double above, below;
  };
  // Both modes give magnitude 0.1, the height of the sample above or below the plane, but with
  // opposite signs: per voxel is negative above the face, per cell positive.
  for (const Case& c : { Case{ 0, -0.1, 0.1 }, Case{ 1, 0.1, -0.1 } })
  {
    SCOPED_TRACE(c.mode == 0 ? "per voxel" : "per cell");
    auto modeller = Modeller(triangle, 5, c.mode);
    modeller->SetModelBounds(0, 1, 0, 1, -0.2, 0.2);
    modeller->AdjustBoundsOff();
    modeller->SetMaximumDistance(0.5);
    modeller->Update();
    vtkImageData* out = modeller->GetOutput();
    EXPECT_NEAR(Sample(out, 1, 1, 3), c.above, 1e-6); // (0.25, 0.25, 0.1)
    EXPECT_NEAR(Sample(out, 1, 1, 1), c.below, 1e-6); // (0.25, 0.25, -0.1)
    EXPECT_EQ(Sample(out, 1, 1, 2), 0.0);             // on the triangle
    // (1, 1, 0) lies sqrt(0.5) from the hypotenuse, beyond reach 0.5.
    EXPECT_EQ(std::abs(Sample(out, 4, 4, 2)), kCap);
  }
}

// A needle was measured at its first corner: listed from its narrow corner, its normal (and so the sign
// and size of the distances) came out of rounding, and it was taken for a line. Measured at its largest
// angle, it gives the same volume (within rounding) whichever corner comes first.
TEST(ImplicitModeller, ANeedleGivesTheSameVolumeWhicheverCornerComesFirst)
{
  // Facing (-0.36, -0.48, 0.8), 1e-15 wide.
  const double far[3] = { 0.48, 0.64, 0.6 }, apex[3] = { 0.0, 0.0, 0.0 }, side[3] = { -8e-16, 6e-16, 0.0 };
  const double* corners[3] = { far, apex, side };
  for (int mode : { 0, 1 })
  {
    std::vector<double> first;
    for (int r = 0; r < 3; ++r)
    {
      SCOPED_TRACE(std::string(mode == 0 ? "per voxel" : "per cell") + ", from corner " + std::to_string(r));
      std::array<double, 9> t;
      // Rotation r puts corner r first, keeping the winding, so the triangle's facing is the same
      // in every run.
      for (int k = 0; k < 3; ++k)
        std::copy(corners[(r + k) % 3], corners[(r + k) % 3] + 3, t.begin() + 3 * k);
      auto modeller = Modeller(Triangles({ t }), 7, mode);
      modeller->SetModelBounds(-0.2, 0.7, -0.2, 0.8, -0.3, 0.9);
      modeller->AdjustBoundsOff();
      modeller->SetMaximumDistance(0.5);
      modeller->Update();
      vtkDataArray* scalars = modeller->GetOutput()->GetPointData()->GetScalars();
      std::vector<double> values;
      for (vtkIdType i = 0; i < scalars->GetNumberOfTuples(); ++i)
        values.push_back(scalars->GetComponent(i, 0));
      // The first rotation's volume is the reference; every sample of the others must match it
      // within 1e-12.
      if (r == 0)
        first = values;
      ASSERT_EQ(values.size(), first.size());
      int differing = 0;
      for (size_t i = 0; i < values.size(); ++i)
        differing += std::fabs(values[i] - first[i]) > 1e-12;
      EXPECT_EQ(differing, 0);
    }
  }
}

TEST(ImplicitModeller, PerCellKeepsTheNearestCellAndTheFirstOnATie)
{
  // Two planes covering the volume, at z = 0 and z = 0.5. Samples along z fall at -0.25, 0, 0.25,
  // 0.5 and 0.75, so sample 2 is 0.25 from both planes: a tie.
  auto pair = Triangles({ { -1, -1, 0, 3, -1, 0, -1, 3, 0 }, { -1, -1, 0.5, 3, -1, 0.5, -1, 3, 0.5 } });
  auto modeller = Modeller(pair, 5, 1);
  modeller->SetModelBounds(0, 1, 0, 1, -0.25, 0.75);
  modeller->AdjustBoundsOff();
  modeller->SetMaximumDistance(1.0);
  modeller->Update();
  vtkImageData* out = modeller->GetOutput();
  EXPECT_NEAR(Sample(out, 1, 1, 0), -0.25, 1e-9); // below the first
  // On the tie, the first cell's value is kept: +0.25, above it. The second cell would give -0.25.
  EXPECT_NEAR(Sample(out, 1, 1, 2), 0.25, 1e-9);  // midway: the first cell's value
  EXPECT_NEAR(Sample(out, 1, 1, 3), -0.0, 1e-9);  // on the second
  EXPECT_NEAR(Sample(out, 1, 1, 4), 0.25, 1e-9);  // above the second
}

TEST(ImplicitModeller, FarSamplesKeepTheCapHoldNoSurfaceAndTheContourIsOneClosedSurface)
{
  auto sphere = ToPolyData(MakeIcosphere(3, 1.0f));
  for (int mode : { 0, 1 })
  {
    SCOPED_TRACE(mode == 0 ? "per voxel" : "per cell");
    // At reach 0.1 times the longest side, both the corner sample and the centre sample lie out of
    // reach.
    auto modeller = Modeller(sphere, 40, mode);
    modeller->SetMaximumDistance(0.1);
    modeller->Update();
    vtkImageData* out = modeller->GetOutput();
    // Out of reach, outside and inside alike: the cap, hidden from the contour.
    for (const std::array<int, 3>& at : { std::array<int, 3>{ 0, 0, 0 }, std::array<int, 3>{ 20, 20, 20 } })
    {
      EXPECT_EQ(Sample(out, at[0], at[1], at[2]), kCap);
      EXPECT_FALSE(out->IsPointVisible(out->ComputePointId(const_cast<int*>(at.data()))));
    }
    // This sample, on the z axis and near the sphere's top, is within reach, so it stays visible.
    EXPECT_TRUE(out->IsPointVisible(out->ComputePointId(std::array<int, 3>{ 20, 20, 39 - 1 }.data())));

    // The level set 0 is the sphere alone: closed, in one piece, no skirt at
    // the edge of the reach.
    auto contour = vtkSmartPointer<vtkModifiedContourFilter>::New();
    contour->SetInputConnection(modeller->GetOutputPort());
    contour->SetValue(0, 0.0);
    contour->Update();
    vtkPolyData* surface = contour->GetOutput();
    ASSERT_GT(surface->GetNumberOfPolys(), 1000);
    EXPECT_TRUE(IsClosedManifold(surface));
    EXPECT_EQ(CountRegions(surface), 1);
    EXPECT_EQ(CountUnusedPoints(surface), 0);
    // Visibility must not leak into the contour as a ghost array.
    EXPECT_EQ(surface->GetPointData()->GetArray(vtkDataSetAttributes::GhostArrayName()), nullptr);
    double bounds[6];
    surface->GetBounds(bounds);
    EXPECT_NEAR(bounds[1], 1.0, 0.06);
    EXPECT_NEAR(bounds[0], -1.0, 0.06);
    // Normals beside hidden samples come from the distances alone: outward.
    vtkDataArray* normals = surface->GetPointData()->GetNormals();
    ASSERT_NE(normals, nullptr);
    // The two modes sign distances oppositely (see the one-triangle test), so the outward
    // direction flips with the mode.
    const double outward = mode == 0 ? 1.0 : -1.0; // normals point towards falling values
    for (vtkIdType id = 0; id < surface->GetNumberOfPoints(); ++id)
    {
      double p[3], n[3];
      surface->GetPoint(id, p);
      normals->GetTuple(id, n);
      const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
      // The normal is unit length and p / r is the radial direction, so 0.8 requires the normal to
      // lie within about 37° of radial.
      ASSERT_GT(outward * (p[0] * n[0] + p[1] * n[1] + p[2] * n[2]) / r, 0.8) << id;
    }
  }
}

TEST(ImplicitModeller, AnOpenSurfaceEndsNearItsBorderWithoutASheetAtTheReach)
{
  // A square reaching beyond the volume on two sides and ending inside it on
  // the others: far samples above and below meet around its free edges.
  auto square = Triangles({ { -2, -2, 0, 0.3, -2, 0, 0.3, 0.3, 0 }, { -2, -2, 0, 0.3, 0.3, 0, -2, 0.3, 0 } });
  for (int mode : { 0, 1 })
  {
    SCOPED_TRACE(mode == 0 ? "per voxel" : "per cell");
    auto modeller = Modeller(square, 31, mode);
    modeller->SetModelBounds(-1, 1, -1, 1, -1, 1);
    modeller->AdjustBoundsOff();
    modeller->SetMaximumDistance(0.1); // reach 0.2
    auto contour = vtkSmartPointer<vtkModifiedContourFilter>::New();
    contour->SetInputConnection(modeller->GetOutputPort());
    contour->SetValue(0, 0.0);
    contour->Update();
    vtkPolyData* surface = contour->GetOutput();
    ASSERT_GT(surface->GetNumberOfPolys(), 100);
    EXPECT_EQ(CountRegions(surface), 1);
    // Edges used by a single triangle show the contour is open along the square's free edges, not
    // closed by a sheet.
    EXPECT_GT(CountEdgeUse(surface).once, 0);
    EXPECT_EQ(CountUnusedPoints(surface), 0);
    double bounds[6];
    surface->GetBounds(bounds);
    EXPECT_LT(bounds[1], 0.3 + 0.2 + 1e-6); // the free edge extends by the reach at most
    EXPECT_LT(bounds[3], 0.3 + 0.2 + 1e-6);
    // Flat within a sample (the per-cell distance bends at the free edge): no
    // sheet above or below at the edge of the reach.
    EXPECT_GT(bounds[4], -0.07);
    EXPECT_LT(bounds[5], 0.07);
  }
}

TEST(ImplicitModeller, InputsWithoutCellsGiveNoSurface)
{
  // Points alone reach no sample: every sample is capped and hidden, with
  // capping on or off, and the contour is empty.
  auto cloud = vtkSmartPointer<vtkPolyData>::New();
  auto points = vtkSmartPointer<vtkPoints>::New();
  for (int i = 0; i < 50; ++i)
    points->InsertNextPoint(std::cos(i * 0.7), std::sin(i * 0.7), 0.02 * i - 0.5);
  cloud->SetPoints(points);
  for (int mode : { 0, 1 })
    for (bool capping : { false, true })
    {
      SCOPED_TRACE(std::string(mode == 0 ? "per voxel" : "per cell") + (capping ? ", capping" : ""));
      auto modeller = Modeller(cloud, 12, mode);
      modeller->SetCapping(capping);
      auto contour = vtkSmartPointer<vtkModifiedContourFilter>::New();
      contour->SetInputConnection(modeller->GetOutputPort());
      contour->SetValue(0, 0.0);
      contour->Update();
      double range[2];
      modeller->GetOutput()->GetPointData()->GetScalars()->GetRange(range);
      // Both ends of the range at the cap means no sample got a distance.
      EXPECT_EQ(range[0], kCap);
      EXPECT_EQ(range[1], kCap);
      EXPECT_EQ(contour->GetOutput()->GetNumberOfPoints(), 0);
      EXPECT_EQ(contour->GetOutput()->GetNumberOfPolys(), 0);
    }
}

TEST(ImplicitModeller, CappingWritesTheOutsideValueOnEveryFace)
{
  // The faces hold the value of samples out of reach and hold no surface: a
  // sphere reaching out of the volume is cut open one cell inside the faces.
  auto sphere = ToPolyData(MakeIcosphere(3, 1.0f));
  for (int mode : { 0, 1 })
  {
    SCOPED_TRACE(mode == 0 ? "per voxel" : "per cell");
    auto modeller = Modeller(sphere, 12, mode);
    modeller->CappingOn();
    // The x bounds, ±0.9, are narrower than the radius 1, so the sphere crosses the two x faces.
    modeller->SetModelBounds(-0.9, 0.9, -1.2, 1.2, -1.2, 1.2);
    modeller->AdjustBoundsOff();
    modeller->SetMaximumDistance(0.5);
    modeller->Update();
    vtkImageData* out = modeller->GetOutput();
    // Covers all six faces: index 0 and 11 on each axis in turn.
    for (int a = 0; a < 12; ++a)
      for (int b = 0; b < 12; ++b)
        for (int face : { 0, 11 })
          for (const std::array<int, 3>& at : { std::array<int, 3>{ face, a, b }, std::array<int, 3>{ a, face, b },
                 std::array<int, 3>{ a, b, face } })
          {
            ASSERT_EQ(Sample(out, at[0], at[1], at[2]), kCap);
            ASSERT_FALSE(out->IsPointVisible(out->ComputePointId(const_cast<int*>(at.data()))));
          }

    auto contour = vtkSmartPointer<vtkModifiedContourFilter>::New();
    contour->SetInputConnection(modeller->GetOutputPort());
    contour->SetValue(0, 0.0);
    contour->Update();
    vtkPolyData* surface = contour->GetOutput();
    ASSERT_GT(surface->GetNumberOfPolys(), 50);
    EXPECT_EQ(CountRegions(surface), 1);
    EXPECT_GT(CountEdgeUse(surface).once, 0);
    double bounds[6];
    surface->GetBounds(bounds);
    const double spacingX = 1.8 / 11;
    // The spacing in x is 1.8/11 ≈ 0.164. The surface must stay at least one spacing inside the x
    // faces, where the capped faces cut it open.
    EXPECT_GE(bounds[0], -0.9 + spacingX - 1e-6);
    EXPECT_LE(bounds[1], 0.9 - spacingX + 1e-6);
  }
}

TEST(ImplicitModeller, AgreesWithStockVtkWhereTheClosestPointIsOnAFace)
{
  auto sphere = ToPolyData(MakeIcosphere(2, 1.0f));
  auto ours = Modeller(sphere, 32, 0);
  ours->SetMaximumDistance(0.2);
  ours->Update();
  auto stock = vtkSmartPointer<vtkImplicitModeller>::New();
  stock->SetInputData(sphere);
  stock->SetSampleDimensions(32, 32, 32);
  // The stock filter's per-voxel distances serve as an unsigned baseline for the same sphere and
  // reach.
  stock->SetMaximumDistance(0.2);
  stock->SetProcessModeToPerVoxel();
  stock->CappingOff();
  stock->Update();

  vtkDataArray* a = ours->GetOutput()->GetPointData()->GetScalars();
  vtkDataArray* b = stock->GetOutput()->GetPointData()->GetScalars();
  ASSERT_EQ(a->GetNumberOfTuples(), b->GetNumberOfTuples());
  int compared = 0, inside = 0;
  for (vtkIdType i = 0; i < a->GetNumberOfTuples(); ++i)
  {
    const double mine = a->GetComponent(i, 0), theirs = b->GetComponent(i, 0);
    // Where the stock filter is out of reach, this one must be out of reach too.
    if (theirs > 1e30)
    {
      EXPECT_GT(std::abs(mine), 1e30) << i;
      continue;
    }
    ++compared;
    // Distance to the plane through the closest point never exceeds the
    // distance to that point; inside a convex mesh the two are the same.
    EXPECT_LE(std::abs(mine), theirs + 1e-6) << i;
    // Positive values are the inside samples, where the two filters must agree.
    if (mine > 0)
    {
      ++inside;
      EXPECT_NEAR(mine, theirs, 1e-5) << i;
    }
  }
  // Minimum counts keep the comparison from passing on a few samples.
  EXPECT_GT(compared, 3000);
  EXPECT_GT(inside, 1000);
}

TEST(ImplicitModeller, AnyThreadCountGivesTheSameVolume)
{
  auto sphere = ToPolyData(MakeIcosphere(3, 1.0f));
  struct Case
  {
    int dims[3];
  };
  // A cube and an uneven grid with few z slices, so the work splits unevenly among threads.
  for (const Case& c : { Case{ { 36, 36, 36 } }, Case{ { 20, 18, 5 } } })
  {
    // 2 is only a start value; the dimensions are set on the next line.
    auto reference = Modeller(sphere, 2, 0);
    reference->SetSampleDimensions(c.dims[0], c.dims[1], c.dims[2]);
    reference->SetNumberOfThreads(1);
    reference->Update();
    vtkFloatArray* expected = vtkFloatArray::SafeDownCast(reference->GetOutput()->GetPointData()->GetScalars());
    for (int threads : { 2, 3, 8 })
    {
      SCOPED_TRACE(threads);
      auto modeller = Modeller(sphere, 2, 0);
      modeller->SetSampleDimensions(c.dims[0], c.dims[1], c.dims[2]);
      modeller->SetNumberOfThreads(threads);
      modeller->Update();
      vtkFloatArray* got = vtkFloatArray::SafeDownCast(modeller->GetOutput()->GetPointData()->GetScalars());
      ASSERT_EQ(got->GetNumberOfValues(), expected->GetNumberOfValues());
      // Every value must be bit-identical to the single-thread run, not just close.
      EXPECT_TRUE(std::equal(got->GetPointer(0), got->GetPointer(0) + got->GetNumberOfValues(),
        expected->GetPointer(0)));
    }
  }
}

TEST(ImplicitModeller, IntegerOutputsScaleAndClampIntoTheirRange)
{
  auto sphere = ToPolyData(MakeIcosphere(2, 1.0f));
  auto modeller = Modeller(sphere, 16, 1);
  modeller->SetOutputScalarTypeToShort();
  // With short output, the cap becomes the largest short.
  EXPECT_EQ(modeller->GetCapValue(), 32767.0);
  modeller->ScaleToMaximumDistanceOn();
  modeller->SetMaximumDistance(0.25);
  modeller->Update();
  vtkShortArray* values = vtkShortArray::SafeDownCast(modeller->GetOutput()->GetPointData()->GetScalars());
  ASSERT_NE(values, nullptr);
  short lowest = 0, highest = 0;
  for (vtkIdType i = 0; i < values->GetNumberOfValues(); ++i)
  {
    lowest = std::min(lowest, values->GetValue(i));
    highest = std::max(highest, values->GetValue(i));
  }
  EXPECT_EQ(highest, 32767); // out of reach: the cap
  // Inside samples within reach are scaled by the reach, so the lowest value lies between about
  // half and the whole of -32767.
  EXPECT_LT(lowest, -16000);  // inside within reach, scaled by the reach
  EXPECT_GT(lowest, -32767);
}

TEST(ImplicitModeller, WithoutInputTheUpdateSucceedsAndKeepsTheOutput)
{
  auto modeller = vtkSmartPointer<vtkModifiedImplicitModeller>::New();
  // The output is empty before any update.
  EXPECT_EQ(modeller->GetOutput()->GetNumberOfPoints(), 0);
  auto messages = CatchMessages(modeller);
  modeller->Update();
  // An update without input reports nothing and leaves the output empty; only an explicit
  // ComputeModelBounds complains, and it returns the cap.
  EXPECT_TRUE(messages->texts.empty());
  EXPECT_EQ(modeller->GetOutput()->GetNumberOfPoints(), 0);
  EXPECT_EQ(modeller->ComputeModelBounds(), kCap);
  EXPECT_TRUE(messages->Saw("An input must be specified to Compute the model bounds."));
}

TEST(ImplicitModeller, OversizeVolumesAreRefusedBeforeAnythingIsAllocated)
{
  struct Case
  {
    int dims[3];
    const char* message;
  };
  // The first dims multiply to 2^64 samples, which no 64-bit integer holds; the second give 10^13
  // samples, a count that fits but is too much memory.
  const Case cases[] = {
    { { 1 << 21, 1 << 21, 1 << 22 }, "is too large" },
    { { 100000, 100000, 1000 }, "needs more memory than this machine has" },
  };
  auto triangle = Triangles({ { 0, 0, 0, 1, 0, 0, 0, 1, 0 } });
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.message);
    auto modeller = vtkSmartPointer<vtkModifiedImplicitModeller>::New();
    modeller->SetInputData(triangle);
    modeller->SetSampleDimensions(c.dims[0], c.dims[1], c.dims[2]);
    auto messages = CatchMessages(modeller);
    auto executiveMessages = CatchMessages(modeller->GetExecutive());
    modeller->Update();
    EXPECT_TRUE(messages->Saw(c.message));
    // Messages from the executive show the update failed, and the missing scalars show nothing was
    // allocated.
    EXPECT_FALSE(executiveMessages->texts.empty()); // the update failed
    EXPECT_EQ(modeller->GetOutput()->GetPointData()->GetScalars(), nullptr);
  }
}
