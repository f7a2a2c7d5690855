// Contour filter: the method chosen for each kind of input, the cell-by-cell
// path against stock VTK, scalar trees, selected arrays and settings.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include <vtkBitArray.h>
#include <vtkContourFilter.h>
#include <vtkDataSetTriangleFilter.h>
#include <vtkDoubleArray.h>
#include <vtkExecutive.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRectilinearGrid.h>
#include <vtkSmartPointer.h>
#include <vtkStructuredGrid.h>
#include <vtkUniformGrid.h>
#include <vtkUnstructuredGrid.h>

#include "VTK/vtkModifiedContourFilter.h"
#include "VTK/vtkModifiedSynchronizedTemplates3D.h"
#include "tests/vtkfilters/VtkTestMeshes.h"

namespace
{
// Radius 0.6 sphere field sampled on a dims[0] x dims[1] x dims[2] image over [-1, 1].
template <typename Image>
vtkSmartPointer<Image> SphereImage(int nx, int ny, int nz)
{
  // Each value is 0.6 minus the distance from the origin: positive inside radius 0.6, so the
  // contour at 0 is that sphere. Spacing 2/23 makes 24 samples span -1 to -1 + 23 × 2/23 = 1.
  auto image = vtkSmartPointer<Image>::New();
  image->SetDimensions(nx, ny, nz);
  // An axis with one sample gets origin 0, so a slice or a row passes through the sphere's centre.
  image->SetOrigin(-1, ny > 1 ? -1 : 0, nz > 1 ? -1 : 0);
  image->SetSpacing(2.0 / 23, 2.0 / 23, 2.0 / 23);
  auto values = vtkSmartPointer<vtkFloatArray>::New();
  values->SetName("field");
  for (vtkIdType id = 0; id < image->GetNumberOfPoints(); ++id)
  {
    double p[3];
    image->GetPoint(id, p);
    values->InsertNextValue(static_cast<float>(0.6 - std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2])));
  }
  image->GetPointData()->SetScalars(values);
  return image;
}

// Runs the filter with a single contour value. The output is deep-copied so the returned data
// outlives the filter that made it.
vtkSmartPointer<vtkPolyData> Contour(vtkDataSet* input, double value, bool tree = false)
{
  auto filter = vtkSmartPointer<vtkModifiedContourFilter>::New();
  filter->SetInputData(input);
  filter->SetValue(0, value);
  filter->SetUseScalarTree(tree);
  filter->Update();
  auto out = vtkSmartPointer<vtkPolyData>::New();
  out->DeepCopy(filter->GetOutput());
  return out;
}

// Copies the points in image point order, which is the order a structured grid with the same
// dimensions expects, so the image's scalars line up with them.
vtkSmartPointer<vtkPoints> GridPoints(vtkImageData* image)
{
  auto points = vtkSmartPointer<vtkPoints>::New();
  for (vtkIdType id = 0; id < image->GetNumberOfPoints(); ++id)
    points->InsertNextPoint(image->GetPoint(id));
  return points;
}
}

TEST(ContourFilter, EachKindOfInputGetsItsMethod)
{
  auto volume = SphereImage<vtkImageData>(24, 24, 24);

  auto rectilinear = vtkSmartPointer<vtkRectilinearGrid>::New();
  rectilinear->SetDimensions(24, 24, 24);
  auto coordinates = vtkSmartPointer<vtkDoubleArray>::New();
  for (int i = 0; i < 24; ++i)
    coordinates->InsertNextValue(-1 + i * 2.0 / 23);
  rectilinear->SetXCoordinates(coordinates);
  rectilinear->SetYCoordinates(coordinates);
  rectilinear->SetZCoordinates(coordinates);
  // Same coordinates and the same scalar array as the image, so only the kind of dataset differs.
  rectilinear->GetPointData()->SetScalars(volume->GetPointData()->GetScalars());

  auto structured = vtkSmartPointer<vtkStructuredGrid>::New();
  structured->SetDimensions(24, 24, 24);
  structured->SetPoints(GridPoints(volume));
  structured->GetPointData()->SetScalars(volume->GetPointData()->GetScalars());

  // The triangle filter turns the image's voxels into tetrahedra, giving an unstructured grid.
  auto tetrahedra = vtkSmartPointer<vtkDataSetTriangleFilter>::New();
  tetrahedra->SetInputData(volume);
  tetrahedra->Update();

  auto bits = SphereImage<vtkImageData>(24, 24, 24);
  auto inside = vtkSmartPointer<vtkBitArray>::New();
  // 1 inside the sphere and 0 outside, so the value 0.5 lies between the two.
  for (vtkIdType id = 0; id < bits->GetNumberOfPoints(); ++id)
    inside->InsertNextValue(volume->GetPointData()->GetScalars()->GetTuple1(id) > 0 ? 1 : 0);
  bits->GetPointData()->SetScalars(inside);

  auto surface = ToPolyData(MakeIcosphere(2, 1.0f));
  auto height = vtkSmartPointer<vtkFloatArray>::New();
  for (vtkIdType id = 0; id < surface->GetNumberOfPoints(); ++id)
    height->InsertNextValue(static_cast<float>(5 * surface->GetPoint(id)[2]));
  surface->GetPointData()->SetScalars(height);

  struct Case
  {
    const char* name;
    vtkSmartPointer<vtkDataSet> input;
    double value;
    bool triangles, lines, verts, normals;
  };
  // Each case states which of triangles, lines and vertices must appear, and whether point normals
  // are produced; a single row of samples (24 × 1 × 1) contours to points.
  const Case cases[] = {
    { "3D image: own synchronized templates", volume, 0.0, true, false, false, true },
    { "one slice: 2D synchronized templates", SphereImage<vtkImageData>(24, 24, 1), 0.0, false, true, false, false },
    { "flat on two axes: cell by cell", SphereImage<vtkImageData>(24, 1, 1), 0.0, false, false, true, false },
    { "uniform grid: cell by cell", SphereImage<vtkUniformGrid>(24, 24, 24), 0.0, true, false, false, false },
    { "bit scalars: cell by cell", bits, 0.5, true, false, false, false },
    { "rectilinear grid", rectilinear, 0.0, true, false, false, true },
    { "structured grid", structured, 0.0, true, false, false, true },
    { "unstructured grid: contour grid", tetrahedra->GetOutput(), 0.0, true, false, false, false },
    { "surface: cell by cell", surface, 3.0, false, true, false, false },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    auto out = Contour(c.input, c.value);
    EXPECT_EQ(out->GetNumberOfPolys() > 0, c.triangles);
    EXPECT_EQ(out->GetNumberOfLines() > 0, c.lines);
    EXPECT_EQ(out->GetNumberOfVerts() > 0, c.verts);
    EXPECT_EQ(out->GetPointData()->GetNormals() != nullptr, c.normals);
  }

  // The 3D image goes to the synchronized templates with the filter's settings.
  auto direct = vtkSmartPointer<vtkModifiedSynchronizedTemplates3D>::New();
  direct->SetInputData(volume);
  direct->SetValue(0, 0.0);
  direct->Update();
  // The filter's output must match the templates run directly: same point and triangle counts.
  auto delegated = Contour(volume, 0.0);
  EXPECT_EQ(delegated->GetNumberOfPoints(), direct->GetOutput()->GetNumberOfPoints());
  EXPECT_EQ(delegated->GetNumberOfPolys(), direct->GetOutput()->GetNumberOfPolys());
}

TEST(ContourFilter, CellByCellMatchesStockVtkWithScalarsAboveTwo)
{
  // Heights 5 z in [-5, 5]: every crossing point of the value 3 lies at z = 0.6.
  auto surface = ToPolyData(MakeIcosphere(3, 1.0f));
  auto height = vtkSmartPointer<vtkFloatArray>::New();
  for (vtkIdType id = 0; id < surface->GetNumberOfPoints(); ++id)
    height->InsertNextValue(static_cast<float>(5 * surface->GetPoint(id)[2]));
  surface->GetPointData()->SetScalars(height);

  auto stock = vtkSmartPointer<vtkContourFilter>::New();
  stock->SetInputData(surface);
  stock->SetValue(0, 3.0);
  stock->Update();
  // The scalar tree changes only which cells are visited, so both runs must equal the stock
  // filter.
  for (bool tree : { false, true })
  {
    SCOPED_TRACE(tree ? "scalar tree" : "all cells");
    auto out = Contour(surface, 3.0, tree);
    EXPECT_EQ(out->GetNumberOfLines(), stock->GetOutput()->GetNumberOfLines());
    EXPECT_EQ(out->GetNumberOfPoints(), stock->GetOutput()->GetNumberOfPoints());
    // Guards against both outputs being empty, which would make the equalities above pass
    // trivially.
    ASSERT_GT(out->GetNumberOfPoints(), 10);
    for (vtkIdType id = 0; id < out->GetNumberOfPoints(); ++id)
      EXPECT_NEAR(out->GetPoint(id)[2], 0.6, 1e-5);
  }
}

TEST(ContourFilter, ScalarTreeAndLocatorAreMadeOnceAndKept)
{
  auto grid = SphereImage<vtkUniformGrid>(16, 16, 16);
  auto filter = vtkSmartPointer<vtkModifiedContourFilter>::New();
  filter->SetInputData(grid);
  filter->SetValue(0, 0.0);
  // Neither the locator nor the scalar tree exists before the first update; each is created on an
  // update that needs it and then kept.
  EXPECT_EQ(filter->GetLocator(), nullptr);
  EXPECT_EQ(filter->GetScalarTree(), nullptr);
  filter->Update();
  const vtkIdType withoutTree = filter->GetOutput()->GetNumberOfPolys();
  ASSERT_NE(filter->GetLocator(), nullptr);
  filter->UseScalarTreeOn();
  filter->Update();
  ASSERT_NE(filter->GetScalarTree(), nullptr);
  // The tree only skips cells, so the triangle count must equal the run without it.
  EXPECT_EQ(filter->GetOutput()->GetNumberOfPolys(), withoutTree);

  const vtkMTimeType before = filter->GetMTime();
  // Changing a contour value must bump the filter's MTime so the next update reruns.
  filter->SetValue(0, 0.1);
  EXPECT_GT(filter->GetMTime(), before);

  std::ostringstream print;
  filter->Print(print);
  // Print must report the settings and a scalar tree that is now set, not "(none)".
  EXPECT_NE(print.str().find("Use Scalar Tree: On\n"), std::string::npos);
  EXPECT_NE(print.str().find("Compute Normals: On\n"), std::string::npos);
  EXPECT_EQ(print.str().find("Scalar Tree: (none)"), std::string::npos);
}

TEST(ContourFilter, SelectedArrayReachesEveryMethodAndMissingScalarsGiveNothing)
{
  // Uniform grids take the cell-by-cell path and plain images the synchronized templates, so the
  // array selection is checked on both.
  for (bool uniform : { false, true })
  {
    SCOPED_TRACE(uniform ? "cell by cell" : "synchronized templates");
    vtkSmartPointer<vtkImageData> image;
    if (uniform)
      image = SphereImage<vtkUniformGrid>(16, 16, 16);
    else
      image = SphereImage<vtkImageData>(16, 16, 16);
    auto flat = vtkSmartPointer<vtkFloatArray>::New();
    flat->SetName("flat");
    flat->SetNumberOfValues(image->GetNumberOfPoints());
    flat->Fill(5.0);
    image->GetPointData()->AddArray(flat);
    // The active scalars are a constant 5, which never crosses 0, so the first update gives no
    // triangles. Naming "field" afterwards must override the active array.
    image->GetPointData()->SetActiveScalars("flat");

    auto filter = vtkSmartPointer<vtkModifiedContourFilter>::New();
    filter->SetInputData(image);
    filter->SetValue(0, 0.0);
    filter->Update();
    EXPECT_EQ(filter->GetOutput()->GetNumberOfPolys(), 0);
    filter->SetInputArrayToProcess(0, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, "field");
    filter->Update();
    EXPECT_GT(filter->GetOutput()->GetNumberOfPolys(), 100);

    auto bare = vtkSmartPointer<vtkImageData>::New();
    bare->SetDimensions(8, 8, 8);
    auto none = vtkSmartPointer<vtkModifiedContourFilter>::New();
    none->SetInputData(bare);
    none->SetValue(0, 0.0);
    // An image with no scalars at all must still update successfully and give empty output.
    EXPECT_EQ(none->GetExecutive()->Update(), 1);
    EXPECT_EQ(none->GetOutput()->GetNumberOfPoints(), 0);
  }
}
