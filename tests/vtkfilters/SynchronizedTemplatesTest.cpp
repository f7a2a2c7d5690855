// Synchronized templates: against flying edges, closed surfaces on integer
// volumes, edge points near grid points, attributes, pieces and threads.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include <vtkBitArray.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCellData.h>
#include <vtkFlyingEdges3D.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkShortArray.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include "VTK/vtkModifiedSynchronizedTemplates3D.h"
#include "tests/vtkfilters/VtkTestMeshes.h"

namespace
{
// Runs the caller's filter, or a fresh one when filter is null, with the listed values at indices
// 0, 1, .... It returns a deep copy of the output, so a later Update of the same filter cannot
// change a result already handed out. This matters because the thin-extents test reuses one filter
// three times.
vtkSmartPointer<vtkPolyData> Sweep(vtkImageData* image, std::initializer_list<double> values,
  vtkModifiedSynchronizedTemplates3D* filter = nullptr)
{
  // own keeps a filter made here alive until the copy is taken. A caller's filter is used as it
  // stands, with its settings such as ComputeNormalsOff.
  vtkSmartPointer<vtkModifiedSynchronizedTemplates3D> own;
  if (!filter)
  {
    own = vtkSmartPointer<vtkModifiedSynchronizedTemplates3D>::New();
    filter = own;
  }
  filter->SetInputData(image);
  int i = 0;
  for (double v : values)
    filter->SetValue(i++, v);
  filter->Update();
  auto out = vtkSmartPointer<vtkPolyData>::New();
  out->DeepCopy(filter->GetOutput());
  return out;
}

// An integer blob: 200 at the centre, falling by 6 per voxel of distance, at
// least 0. Contoured at 128 many grid points hold the value itself.
template <typename Array>
vtkSmartPointer<vtkImageData> IntegerBlob(int n, int step, int low, int high)
{
  auto image = vtkSmartPointer<vtkImageData>::New();
  image->SetDimensions(n, n, n);
  auto values = vtkSmartPointer<Array>::New();
  values->SetName("density");
  // c is the centre in index units; for n = 32 it is 15.5.
  const double c = (n - 1) / 2.0;
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
      {
        // The z term is weighted by 0.7, which stretches the blob along z. With n = 32 and step 6,
        // the middle of an x face gets 200 - 6·15.5 = 107, below 128, so the 128 surface closes
        // inside the grid.
        const double d = std::sqrt((i - c) * (i - c) + (j - c) * (j - c) + 0.7 * (k - c) * (k - c));
        const long v = std::lround(200 - step * d);
        // The value is clamped to [low, high] in long before the cast, so for unsigned char with
        // high 255 the cast stays in range. With low 127 and high 129 the field takes only three
        // values.
        values->InsertNextValue(static_cast<typename Array::ValueType>(std::max<long>(low, std::min<long>(high, v))));
      }
  image->GetPointData()->SetScalars(values);
  return image;
}

// A busy field (several blobs and waves) for thread and piece comparisons.
vtkSmartPointer<vtkImageData> WavyVolume(int n)
{
  auto image = vtkSmartPointer<vtkImageData>::New();
  image->SetDimensions(n, n, n);
  image->SetSpacing(0.1, 0.1, 0.1);
  auto values = vtkSmartPointer<vtkFloatArray>::New();
  values->SetName("wave");
  // Values are appended with i varying fastest, matching vtkImageData point ids.
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        values->InsertNextValue(static_cast<float>(std::sin(0.5 * i) * std::cos(0.4 * j) + std::sin(0.3 * k + 0.2 * i)));
  image->GetPointData()->SetScalars(values);
  return image;
}

bool SameOutput(vtkPolyData* a, vtkPolyData* b)
{
  // Counts are compared first, so the std::equal calls below, which read b over a's lengths, stay
  // inside b's arrays.
  if (a->GetNumberOfPoints() != b->GetNumberOfPoints() || a->GetNumberOfPolys() != b->GetNumberOfPolys())
    return false;
  auto* pa = vtkFloatArray::SafeDownCast(a->GetPoints()->GetData());
  auto* pb = vtkFloatArray::SafeDownCast(b->GetPoints()->GetData());
  auto* na = vtkFloatArray::SafeDownCast(a->GetPointData()->GetNormals());
  auto* nb = vtkFloatArray::SafeDownCast(b->GetPointData()->GetNormals());
  auto* ca = a->GetPolys()->GetConnectivityArray64();
  auto* cb = b->GetPolys()->GetConnectivityArray64();
  // The comparison is exact value by value, so both outputs must list points and triangles in the
  // same order, not merely describe the same surface.
  return std::equal(pa->GetPointer(0), pa->GetPointer(0) + pa->GetNumberOfValues(), pb->GetPointer(0)) &&
    std::equal(na->GetPointer(0), na->GetPointer(0) + na->GetNumberOfValues(), nb->GetPointer(0)) &&
    std::equal(ca->GetPointer(0), ca->GetPointer(0) + ca->GetNumberOfValues(), cb->GetPointer(0));
}
}

TEST(SynchronizedTemplates, MatchesFlyingEdgesOnASampledSphere)
{
  const double radius = 0.7;
  auto volume = MakeSphereVolume(48, radius);
  auto ours = Sweep(volume, { 0.0 });
  auto flying = vtkSmartPointer<vtkFlyingEdges3D>::New();
  flying->SetInputData(volume);
  flying->SetValue(0, 0.0);
  flying->Update();
  vtkPolyData* theirs = flying->GetOutput();

  // This guards the 1% tolerances below from passing on a trivially small surface.
  ASSERT_GT(theirs->GetNumberOfPolys(), 5000);
  // Counts may differ by up to 1% of flying edges' counts; for example, 6000 triangles allow a
  // difference of 60.
  EXPECT_NEAR(static_cast<double>(ours->GetNumberOfPolys()), static_cast<double>(theirs->GetNumberOfPolys()),
    0.01 * theirs->GetNumberOfPolys());
  EXPECT_NEAR(static_cast<double>(ours->GetNumberOfPoints()), static_cast<double>(theirs->GetNumberOfPoints()),
    0.01 * theirs->GetNumberOfPoints());
  EXPECT_TRUE(IsClosedManifold(ours));
  EXPECT_EQ(CountUnusedPoints(ours), 0);
  // Same winding as flying edges.
  EXPECT_GT(SignedVolume(ours) * SignedVolume(theirs), 0.0);

  // Points on the sphere; normals towards falling values, here outward.
  vtkDataArray* normals = ours->GetPointData()->GetNormals();
  ASSERT_NE(normals, nullptr);
  for (vtkIdType id = 0; id < ours->GetNumberOfPoints(); ++id)
  {
    double p[3], n[3];
    ours->GetPoint(id, p);
    normals->GetTuple(id, n);
    // MakeSphereVolume measures distance from (0.0123, -0.0071, 0.0037), so p is shifted to be
    // relative to that centre.
    p[0] -= 0.0123;
    p[1] += 0.0071;
    p[2] -= 0.0037;
    const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    // 2e-3 is about 4.7% of the spacing 2/47.
    ASSERT_NEAR(r, radius, 2e-3) << id;
    // For a unit normal this bounds the angle to the radius to about 8.1 degrees.
    EXPECT_GT((p[0] * n[0] + p[1] * n[1] + p[2] * n[2]) / r, 0.99) << id;
  }
  vtkDataArray* scalars = ours->GetPointData()->GetScalars();
  ASSERT_NE(scalars, nullptr);
  EXPECT_STREQ(scalars->GetName(), "field");
  // Every point of the contour holds the contour value, so the scalar range is [0, 0] and the
  // array keeps the input's name.
  EXPECT_EQ(scalars->GetRange()[0], 0.0);
  EXPECT_EQ(scalars->GetRange()[1], 0.0);
}

TEST(SynchronizedTemplates, IntegerVolumesGiveClosedSurfacesWithoutHoles)
{
  struct Case
  {
    const char* name;
    vtkSmartPointer<vtkImageData> image;
    double value;
  };
  // With 127.5 no integer grid value equals the contour value, so every crossing lies strictly
  // inside an edge. This gives a comparison case for the 128 cases on the same image.
  const Case cases[] = {
    { "unsigned char at 128", IntegerBlob<vtkUnsignedCharArray>(32, 6, 0, 255), 128.0 },
    { "short at 128", IntegerBlob<vtkShortArray>(32, 7, 0, 255), 128.0 },
    // Neighbours differ by at most 1: every crossed edge ends on the value.
    { "steps of one at 128", IntegerBlob<vtkShortArray>(32, 9, 127, 129), 128.0 },
    { "half way at 127.5", IntegerBlob<vtkShortArray>(32, 9, 127, 129), 127.5 },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    auto out = Sweep(c.image, { c.value });
    // 500 keeps each case from passing on a tiny or empty surface.
    ASSERT_GT(out->GetNumberOfPolys(), 500);
    EXPECT_TRUE(IsClosedManifold(out));
    EXPECT_EQ(CountRegions(out), 1);
    EXPECT_EQ(CountUnusedPoints(out), 0);
  }
}

TEST(SynchronizedTemplates, CrossingsNextToAGridPointStillMakeTheirPoint)
{
  // One cube: corner (1, 0, 0) holds 1, the others 0.
  auto image = vtkSmartPointer<vtkImageData>::New();
  image->SetDimensions(2, 2, 2);
  auto values = vtkSmartPointer<vtkFloatArray>::New();
  // With x varying fastest, id 1 is corner (1, 0, 0). Only its three edges can be crossed, which
  // gives one triangle with three points.
  for (int i = 0; i < 8; ++i)
    values->InsertNextValue(i == 1 ? 1.0f : 0.0f);
  image->GetPointData()->SetScalars(values);
  struct Case
  {
    double value;
    vtkIdType points, triangles;
    double x; // where the crossing on the x-edge lies
  };
  // Interpolating from 0 to 1 along the x edge puts the crossing at x = value. The expectations
  // treat a corner equal to the value as lying with the corners above it: 1.0 still yields a
  // triangle, while 0.0 yields nothing.
  const Case cases[] = {
    { 0.5, 3, 1, 0.5 },
    { 0.9999999995, 3, 1, 0.9999999995 },
    { 0.999999998, 3, 1, 0.999999998 },
    { 1.0, 3, 1, 1.0 },
    { 1e-10, 3, 1, 1e-10 },
    { 0.0, 0, 0, 0.0 }, // every corner inside
    { 1.5, 0, 0, 0.0 }, // none inside
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.value);
    auto filter = vtkSmartPointer<vtkModifiedSynchronizedTemplates3D>::New();
    filter->ComputeNormalsOff();
    auto out = Sweep(image, { c.value }, filter);
    EXPECT_EQ(out->GetNumberOfPoints(), c.points);
    EXPECT_EQ(out->GetNumberOfPolys(), c.triangles);
    if (c.points > 0)
    {
      // The test expects point 0 to be the x-edge crossing. For 0.9999999995 and 0.999999998 the
      // gap to the corner (5e-10 and 2e-9) is below the tolerance, so these cases check that a
      // point is made at all.
      EXPECT_NEAR(out->GetPoint(0)[0], c.x, 1e-7);
    }
  }
}

TEST(SynchronizedTemplates, ThinExtentsWrongComponentsAndBitScalarsGiveNothing)
{
  auto thin = vtkSmartPointer<vtkImageData>::New();
  thin->SetDimensions(10, 10, 1);
  auto values = vtkSmartPointer<vtkFloatArray>::New();
  for (int i = 0; i < 100; ++i)
    values->InsertNextValue(static_cast<float>(i % 10));
  thin->GetPointData()->SetScalars(values);
  auto filter = vtkSmartPointer<vtkModifiedSynchronizedTemplates3D>::New();
  // The catcher stays on the filter for the whole test, and its texts are cleared at the bit-array
  // check so that the earlier message does not count.
  auto messages = CatchMessages(filter);
  EXPECT_EQ(Sweep(thin, { 4.5 }, filter)->GetNumberOfPoints(), 0);
  EXPECT_TRUE(messages->texts.empty());

  auto volume = MakeSphereVolume(12, 0.5);
  // The sphere's scalars have one component, so component 1 is out of range.
  filter->SetArrayComponent(1);
  EXPECT_EQ(Sweep(volume, { 0.0 }, filter)->GetNumberOfPoints(), 0);
  EXPECT_TRUE(messages->Saw("Scalars have 1 components. ArrayComponent must be smaller than 1"));

  auto bits = vtkSmartPointer<vtkBitArray>::New();
  for (vtkIdType i = 0; i < volume->GetNumberOfPoints(); ++i)
    bits->InsertNextValue(volume->GetPointData()->GetScalars()->GetTuple1(i) > 0);
  volume->GetPointData()->SetScalars(bits);
  messages->texts.clear();
  // Resetting the component leaves the array type as the only difference from a working run.
  filter->SetArrayComponent(0);
  EXPECT_EQ(Sweep(volume, { 0.5 }, filter)->GetNumberOfPoints(), 0);
  EXPECT_TRUE(messages->texts.empty());
}

TEST(SynchronizedTemplates, TwoValuesGiveTwoSeparateSurfacesInOrder)
{
  auto volume = MakeSphereVolume(24, 0.7);
  auto out = Sweep(volume, { 0.0, 0.3 });
  vtkDataArray* scalars = out->GetPointData()->GetScalars();
  vtkIdType firstOfSecond = -1;
  for (vtkIdType id = 0; id < out->GetNumberOfPoints(); ++id)
  {
    // The comparison uses 0.3f because a float 0.3 widened to double differs from the double 0.3.
    if (scalars->GetTuple1(id) == 0.3f && firstOfSecond < 0)
      firstOfSecond = id;
    if (firstOfSecond >= 0)
    {
      ASSERT_EQ(scalars->GetTuple1(id), 0.3f) << id;
    }
  }
  // Above 0 means both surfaces have points and the first one comes first.
  ASSERT_GT(firstOfSecond, 0);
  auto iter = vtk::TakeSmartPointer(out->GetPolys()->NewIterator());
  for (iter->GoToFirstCell(); !iter->IsDoneWithTraversal(); iter->GoToNextCell())
  {
    vtkIdType n;
    const vtkIdType* ids;
    iter->GetCurrentCell(n, ids);
    EXPECT_EQ(ids[0] < firstOfSecond, ids[1] < firstOfSecond);
    EXPECT_EQ(ids[0] < firstOfSecond, ids[2] < firstOfSecond);
  }
  // The field is 0.7 - r, so 0.3 is crossed at r = 0.4, a sphere nested inside the r = 0.7 one.
  EXPECT_EQ(CountRegions(out), 2);
}

TEST(SynchronizedTemplates, GradientsNormalsAndCopiedAttributes)
{
  // f = x + 2y + 3z: the gradient is (1, 2, 3) everywhere, borders included.
  auto image = vtkSmartPointer<vtkImageData>::New();
  image->SetDimensions(9, 8, 7);
  image->SetSpacing(0.5, 0.25, 1.0);
  image->SetOrigin(1, 2, 3);
  auto f = vtkSmartPointer<vtkFloatArray>::New();
  f->SetName("f");
  auto x = vtkSmartPointer<vtkFloatArray>::New();
  x->SetName("x");
  // f is taken at world positions. With this origin and spacing, f runs from 1 + 4 + 9 = 14 to 5 +
  // 7.5 + 27 = 39.5, so 25.3 is crossed.
  for (vtkIdType id = 0; id < image->GetNumberOfPoints(); ++id)
  {
    double p[3];
    image->GetPoint(id, p);
    f->InsertNextValue(static_cast<float>(p[0] + 2 * p[1] + 3 * p[2]));
    x->InsertNextValue(static_cast<float>(p[0]));
  }
  image->GetPointData()->SetScalars(f);
  image->GetPointData()->AddArray(x);
  auto cellIds = vtkSmartPointer<vtkIdTypeArray>::New();
  cellIds->SetName("cell");
  for (vtkIdType c = 0; c < image->GetNumberOfCells(); ++c)
    cellIds->InsertNextValue(c);
  image->GetCellData()->AddArray(cellIds);

  auto filter = vtkSmartPointer<vtkModifiedSynchronizedTemplates3D>::New();
  filter->ComputeGradientsOn();
  auto out = Sweep(image, { 25.3 }, filter);
  ASSERT_GT(out->GetNumberOfPolys(), 10);
  vtkDataArray* gradients = out->GetPointData()->GetVectors();
  vtkDataArray* normals = out->GetPointData()->GetNormals();
  vtkDataArray* copied = out->GetPointData()->GetArray("x");
  ASSERT_TRUE(gradients && normals && copied);
  EXPECT_STREQ(gradients->GetName(), "Gradients");
  // Interpolated input scalars stay the output's scalars under their own name.
  EXPECT_EQ(out->GetPointData()->GetArray("f"), out->GetPointData()->GetScalars());
  // This is |(1, 2, 3)|. Normals point towards falling values, so n = -(1, 2, 3)/√14 and n_z ≈
  // -0.802.
  const double length = std::sqrt(14.0);
  for (vtkIdType id = 0; id < out->GetNumberOfPoints(); ++id)
  {
    double p[3], g[3], n[3];
    out->GetPoint(id, p);
    gradients->GetTuple(id, g);
    normals->GetTuple(id, n);
    EXPECT_NEAR(p[0] + 2 * p[1] + 3 * p[2], 25.3, 1e-4);
    EXPECT_NEAR(g[0], 1.0, 1e-4);
    EXPECT_NEAR(g[1], 2.0, 1e-4);
    EXPECT_NEAR(g[2], 3.0, 1e-4);
    EXPECT_NEAR(n[2], -3.0 / length, 1e-5);
    EXPECT_NEAR(copied->GetTuple1(id), p[0], 1e-5);
  }
  // Every triangle carries the cell data of the cube it lies in.
  vtkDataArray* cells = out->GetCellData()->GetArray("cell");
  ASSERT_NE(cells, nullptr);
  // There is one cell-data tuple per triangle, in triangle order.
  ASSERT_EQ(cells->GetNumberOfTuples(), out->GetNumberOfPolys());
  auto iter = vtk::TakeSmartPointer(out->GetPolys()->NewIterator());
  vtkIdType t = 0;
  for (iter->GoToFirstCell(); !iter->IsDoneWithTraversal(); iter->GoToNextCell(), ++t)
  {
    vtkIdType n;
    const vtkIdType* ids;
    iter->GetCurrentCell(n, ids);
    double centre[3] = { 0, 0, 0 }, p[3];
    for (int k = 0; k < 3; ++k)
    {
      out->GetPoint(ids[k], p);
      for (int a = 0; a < 3; ++a)
        centre[a] += p[a] / 3;
    }
    double pcoords[3], weights[8];
    int ijk[3];
    // A triangle's centroid lies inside the cube that made it, so its structured coordinates give
    // that cube's id, which the "cell" array stores as its value.
    image->ComputeStructuredCoordinates(centre, ijk, pcoords);
    EXPECT_EQ(static_cast<vtkIdType>(cells->GetTuple1(t)), image->ComputeCellId(ijk));
    (void)weights;
  }
}

TEST(SynchronizedTemplates, PiecesAndThreadsGiveTheSameTriangles)
{
  auto volume = WavyVolume(40);
  vtkSmartPointer<vtkPolyData> one, many;
  // LocalScope caps the SMP backend at 1 and then 4 threads for the run inside it. SameOutput then
  // requires bit-identical points, normals and connectivity.
  vtkSMPTools::LocalScope(vtkSMPTools::Config{ 1 }, [&]() { one = Sweep(volume, { 0.2, -0.4 }); });
  vtkSMPTools::LocalScope(vtkSMPTools::Config{ 4 }, [&]() { many = Sweep(volume, { 0.2, -0.4 }); });
  ASSERT_GT(one->GetNumberOfPolys(), 10000);
  EXPECT_TRUE(SameOutput(one, many));

  // With copied arrays too.
  auto extra = vtkSmartPointer<vtkFloatArray>::New();
  // The extra array is interpolated onto the output but not compared. The check is that carrying
  // it leaves points, normals and triangles the same across thread counts.
  extra->DeepCopy(volume->GetPointData()->GetScalars());
  extra->SetName("copy");
  volume->GetPointData()->AddArray(extra);
  vtkSMPTools::LocalScope(vtkSMPTools::Config{ 1 }, [&]() { one = Sweep(volume, { 0.2 }); });
  vtkSMPTools::LocalScope(vtkSMPTools::Config{ 4 }, [&]() { many = Sweep(volume, { 0.2 }); });
  EXPECT_TRUE(SameOutput(one, many));

  // Two pieces split the cubes between them.
  vtkIdType pieces = 0;
  for (int piece = 0; piece < 2; ++piece)
  {
    auto filter = vtkSmartPointer<vtkModifiedSynchronizedTemplates3D>::New();
    filter->SetInputData(volume);
    filter->SetValue(0, 0.2);
    // UpdatePiece asks for piece 0 or 1 of 2 with no ghost levels. Comparing against one, which is
    // now the single-value run, shows the two pieces split the cubes with none lost or done twice.
    filter->UpdatePiece(piece, 2, 0);
    pieces += filter->GetOutput()->GetNumberOfPolys();
  }
  EXPECT_EQ(pieces, one->GetNumberOfPolys());
}
