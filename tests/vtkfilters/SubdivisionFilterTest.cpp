// Catmull-Clark and square-root-of-3 subdivision: counts, positions, winding,
// borders, attributes and the step count.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCellData.h>
#include <vtkFloatArray.h>
#include <vtkIntArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "Mesh_Subdivisions/vtkCatmullClarkFilter.h"
#include "Mesh_Subdivisions/vtkSQ3SubdivisionFilter.h"
#include "tests/vtkfilters/VtkTestMeshes.h"

namespace
{
template <typename Filter>
vtkSmartPointer<vtkPolyData> Subdivide(vtkPolyData* input, int steps)
{
  // Deep-copying the output lets the filter be dropped here and lets a result be fed straight into
  // another call.
  auto filter = vtkSmartPointer<Filter>::New();
  filter->SetInputData(input);
  filter->SetNumberOfSubdivisions(steps);
  filter->Update();
  auto output = vtkSmartPointer<vtkPolyData>::New();
  output->DeepCopy(filter->GetOutput());
  return output;
}

// Points whose coordinates, sorted by magnitude, match the pattern within tolerance.
int CountPointsLike(vtkPolyData* mesh, double x, double y, double z)
{
  int count = 0;
  for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
  {
    double p[3];
    mesh->GetPoint(i, p);
    // Both sides are compared as sorted absolute values. The pattern therefore matches any sign
    // and axis order: (0, 0, 0.5) matches all six face centres of a cube centred on the origin.
    std::multiset<double> have = { std::abs(p[0]), std::abs(p[1]), std::abs(p[2]) };
    std::multiset<double> want = { x, y, z };
    auto a = have.begin();
    auto b = want.begin();
    bool same = true;
    for (; a != have.end(); ++a, ++b)
      same = same && std::abs(*a - *b) < 1e-6;
    count += same ? 1 : 0;
  }
  return count;
}

bool SameMesh(vtkPolyData* a, vtkPolyData* b)
{
  // Coordinates must be exactly equal and connectivity must match in the same order. That checks
  // determinism, not just the shape.
  if (a->GetNumberOfPoints() != b->GetNumberOfPoints() || a->GetNumberOfPolys() != b->GetNumberOfPolys())
    return false;
  for (vtkIdType i = 0; i < a->GetNumberOfPoints(); ++i)
  {
    double p[3], q[3];
    a->GetPoint(i, p);
    b->GetPoint(i, q);
    if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2])
      return false;
  }
  auto* ca = a->GetPolys()->GetConnectivityArray64();
  auto* cb = b->GetPolys()->GetConnectivityArray64();
  for (vtkIdType i = 0; i < ca->GetNumberOfValues(); ++i)
    if (ca->GetValue(i) != cb->GetValue(i))
      return false;
  return true;
}
}

//==============================================================================
TEST(CatmullClark, ClosedMeshesGiveFacesPlusEdgesPlusVerticesAndKeepTheirWinding)
{
  struct Case
  {
    const char* name;
    vtkSmartPointer<vtkPolyData> mesh;
    vtkIdType points, quads;
  };
  // Expected points are faces + edges + vertices. Expected quads are the sum of the face sizes: 6
  // × 4 = 24 for the cube, 4 × 3 = 12 for the tetrahedron and 12 × 3 = 36 for the triangulated
  // cube.
  const Case cases[] = {
    { "quad cube", MakeQuadCube(), 6 + 12 + 8, 24 },
    { "tetrahedron", ToPolyData(MakeTetrahedron()), 4 + 6 + 4, 12 },
    { "triangle cube", ToPolyData(MakeUnitCube()), 12 + 18 + 8, 36 },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    ASSERT_GT(SignedVolume(c.mesh), 0.0);
    auto out = Subdivide<vtkCatmullClarkFilter>(c.mesh, 1);
    EXPECT_EQ(out->GetNumberOfPoints(), c.points);
    EXPECT_EQ(out->GetNumberOfPolys(), c.quads);
    // Triangles also come out as quads, so no output cell has more than 4 points.
    EXPECT_EQ(out->GetPolys()->GetMaxCellSize(), 4);
    EXPECT_TRUE(IsClosedManifold(out));
    EXPECT_EQ(CountUnusedPoints(out), 0);
    // Outward input stays outward: a flipped surface has negative volume.
    EXPECT_GT(SignedVolume(out), 0.0);
  }
}

TEST(CatmullClark, CubePositionsFollowTheFaceEdgeAndVertexRules)
{
  auto out = Subdivide<vtkCatmullClarkFilter>(MakeQuadCube(), 1);
  // Face points at the face centres, edge points (a + b + F1 + F2) / 4, corners
  // ((n - 2) / n) v + (S_F + S_E) / n^2 = 5/18 for n = 3.
  EXPECT_EQ(CountPointsLike(out, 0.0, 0.0, 0.5), 6);
  EXPECT_EQ(CountPointsLike(out, 0.0, 0.375, 0.375), 12);
  // With corners at ±0.5, as the face points at 0.5 show, take the corner (0.5, 0.5, 0.5). It
  // keeps v/3 = 1/6. Its three face points sum to 0.5 per axis, and its three neighbouring corners
  // also sum to 0.5. (0.5 + 0.5)/9 = 1/9, and 1/6 + 1/9 = 5/18.
  EXPECT_EQ(CountPointsLike(out, 5.0 / 18.0, 5.0 / 18.0, 5.0 / 18.0), 8);
  // First cell's face point comes first, then its new edge points.
  double p[3];
  out->GetPoint(0, p);
  // A z of −0.5 means the first cell is the cube's bottom face.
  EXPECT_NEAR(p[2], -0.5, 1e-12);
}

TEST(CatmullClark, BordersUseMidpointsAndTheBorderVertexRule)
{
  // One quad: every edge and vertex is on the border.
  auto square = vtkSmartPointer<vtkPolyData>::New();
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->InsertNextPoint(0, 0, 0);
  points->InsertNextPoint(1, 0, 0);
  points->InsertNextPoint(1, 1, 0);
  points->InsertNextPoint(0, 1, 0);
  auto polys = vtkSmartPointer<vtkCellArray>::New();
  const vtkIdType quad[4] = { 0, 1, 2, 3 };
  polys->InsertNextCell(4, quad);
  square->SetPoints(points);
  square->SetPolys(polys);

  auto out = Subdivide<vtkCatmullClarkFilter>(square, 1);
  // One quad gives 1 face point + 4 edge points + 4 vertex points = 9 points, and 4 quads.
  ASSERT_EQ(out->GetNumberOfPoints(), 9);
  ASSERT_EQ(out->GetNumberOfPolys(), 4);
  // Order of first need: face point, four edge points, four vertex points.
  const double expected[9][2] = { { 0.5, 0.5 }, { 0.5, 0 }, { 1, 0.5 }, { 0.5, 1 }, { 0, 0.5 },
    { 0.125, 0.125 }, { 0.875, 0.125 }, { 0.875, 0.875 }, { 0.125, 0.875 } };
  // Border edge points are plain midpoints such as (0.5, 0). The corner (0, 0) keeps 3/4 of itself
  // and takes 1/8 of each border neighbour, (1, 0) and (0, 1), which gives (0.125, 0.125).
  for (int i = 0; i < 9; ++i)
  {
    double p[3];
    out->GetPoint(i, p);
    EXPECT_NEAR(p[0], expected[i][0], 1e-12) << i;
    EXPECT_NEAR(p[1], expected[i][1], 1e-12) << i;
  }
  // Counter-clockwise in, counter-clockwise out: every quad faces +z.
  auto iter = vtk::TakeSmartPointer(out->GetPolys()->NewIterator());
  for (iter->GoToFirstCell(); !iter->IsDoneWithTraversal(); iter->GoToNextCell())
  {
    vtkIdType n;
    const vtkIdType* ids;
    iter->GetCurrentCell(n, ids);
    double a[3], b[3], c[3];
    out->GetPoint(ids[0], a);
    out->GetPoint(ids[1], b);
    out->GetPoint(ids[2], c);
    // This is the z component of (b − a) × (c − a). It is positive only when the first three
    // corners turn counter-clockwise seen from +z.
    EXPECT_GT((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]), 0.0);
  }

  // An open scanned-like grid stays flat, finite and open with one quad per corner.
  auto grid = ToPolyData(MakeGrid(5, 4, 1.0f));
  auto flat = Subdivide<vtkCatmullClarkFilter>(grid, 2);
  // This count holds if the grid has 24 triangles: the first step makes three quads from each, and
  // the second makes four from each quad.
  EXPECT_EQ(flat->GetNumberOfPolys(), 24 * 3 * 4);
  for (vtkIdType i = 0; i < flat->GetNumberOfPoints(); ++i)
  {
    double p[3];
    flat->GetPoint(i, p);
    ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]));
    EXPECT_EQ(p[2], 0.0);
  }
  const EdgeUse use = CountEdgeUse(flat);
  // Border edges used by one cell must remain, and no edge may be shared by more than two cells.
  EXPECT_GT(use.once, 0);
  EXPECT_EQ(use.more, 0);
}

TEST(CatmullClark, StepCountZeroTwoAndModifiedTime)
{
  auto cube = MakeQuadCube();
  // For this filter, zero or negative step counts give an empty output, not the input.
  EXPECT_EQ(Subdivide<vtkCatmullClarkFilter>(cube, 0)->GetNumberOfPoints(), 0);
  EXPECT_EQ(Subdivide<vtkCatmullClarkFilter>(cube, -3)->GetNumberOfPolys(), 0);

  auto twice = Subdivide<vtkCatmullClarkFilter>(cube, 2);
  // Two steps at once must match one step applied twice, down to exact coordinates and
  // connectivity order.
  auto again = Subdivide<vtkCatmullClarkFilter>(Subdivide<vtkCatmullClarkFilter>(cube, 1), 1);
  EXPECT_TRUE(SameMesh(twice, again));
  // 6 quads × 4 × 4 = 96.
  EXPECT_EQ(twice->GetNumberOfPolys(), 96);
  // The input mesh must not be modified by the filter.
  EXPECT_EQ(cube->GetNumberOfPoints(), 8);
  EXPECT_EQ(cube->GetNumberOfPolys(), 6);

  auto filter = vtkSmartPointer<vtkCatmullClarkFilter>::New();
  const vtkMTimeType before = filter->GetMTime();
  filter->SetNumberOfSubdivisions(1);
  // Setting 1 leaves the modified time as it was, which shows 1 is the value a new filter starts
  // with.
  EXPECT_EQ(filter->GetMTime(), before);
  filter->SetNumberOfSubdivisions(3);
  EXPECT_GT(filter->GetMTime(), before);
}

//==============================================================================
TEST(Sqrt3Subdivision, OctahedronTriplesItsTrianglesWithTheInteriorWeights)
{
  auto out = Subdivide<vtkSQ3SubdivisionFilter>(MakeOctahedron(), 1);
  // 6 vertices + 8 face points = 14 points, and 8 triangles × 3 = 24 triangles.
  ASSERT_EQ(out->GetNumberOfPoints(), 14);
  ASSERT_EQ(out->GetNumberOfPolys(), 24);
  EXPECT_TRUE(IsClosedManifold(out));
  EXPECT_GT(SignedVolume(out), 0.0);
  // n = 4: beta = 0.12109375; the neighbours of (1, 0, 0) sum to zero.
  for (int v = 0; v < 6; ++v)
  {
    double p[3];
    out->GetPoint(v, p);
    // The vertex rule is (1 − nβ)v + β·Σneighbours, with β = (0.625 − (0.375 + 0.25
    // cos(2π/n))²)/n. For n = 4, cos = 0, so β = (0.625 − 0.140625)/4. Each vertex keeps an L1
    // norm of 1 − 4β = 0.515625.
    EXPECT_NEAR(std::abs(p[0]) + std::abs(p[1]) + std::abs(p[2]), 1.0 - 4 * 0.12109375, 1e-7) << v;
  }
  // Face points at the centroids (weights 0.33333, 0.33333, 0.33334).
  for (int f = 6; f < 14; ++f)
  {
    double p[3];
    out->GetPoint(f, p);
    // An octahedron face centroid has |x| = |y| = |z| = 1/3, which sums to 1. The tolerance allows
    // for the uneven weights.
    EXPECT_NEAR(std::abs(p[0]) + std::abs(p[1]) + std::abs(p[2]), 1.0, 1e-4) << f;
  }
  auto twice = Subdivide<vtkSQ3SubdivisionFilter>(MakeOctahedron(), 2);
  EXPECT_TRUE(SameMesh(twice, Subdivide<vtkSQ3SubdivisionFilter>(out, 1)));
  // Each of the 24 triangles becomes 3, giving 72.
  EXPECT_EQ(twice->GetNumberOfPolys(), 72);
}

TEST(Sqrt3Subdivision, VertexRulesByValenceAndBorder)
{
  // Tetrahedron: valence 3 keeps 0.4375 of itself and takes 0.1875 of each neighbour.
  auto tetra = ToPolyData(MakeTetrahedron());
  auto out = Subdivide<vtkSQ3SubdivisionFilter>(tetra, 1);
  ASSERT_EQ(out->GetNumberOfPolys(), 12);
  double p[3];
  out->GetPoint(0, p); // (0,0,0) with neighbours (1,0,0), (0,1,0), (0,0,1)
  // For n = 3, cos = −0.5, so l = 0.25 and β = (0.625 − 0.0625)/3 = 0.1875. The origin keeps 1 −
  // 3β = 0.4375 of zero and gains 0.1875 from each unit neighbour.
  EXPECT_NEAR(p[0], 0.1875, 1e-7);
  EXPECT_NEAR(p[1], 0.1875, 1e-7);
  EXPECT_NEAR(p[2], 0.1875, 1e-7);

  // A single triangle: three border triangles, corners 3/4 v + 1/8 of the others.
  MeshData one;
  one.vertices = { Float3{ 0, 0, 0 }, Float3{ 8, 0, 0 }, Float3{ 0, 8, 0 } };
  one.triangles = { Int3{ 0, 1, 2 } };
  auto single = Subdivide<vtkSQ3SubdivisionFilter>(ToPolyData(one), 1);
  // 3 corners + 1 face point = 4 points. Each border edge pairs with the face point to make 3
  // triangles.
  ASSERT_EQ(single->GetNumberOfPoints(), 4);
  ASSERT_EQ(single->GetNumberOfPolys(), 3);
  single->GetPoint(0, p);
  // Corner (0, 0) becomes 3/4·(0, 0) + 1/8·(8, 0) + 1/8·(0, 8) = (1, 1).
  EXPECT_NEAR(p[0], 1.0, 1e-6);
  EXPECT_NEAR(p[1], 1.0, 1e-6);
  single->GetPoint(1, p);
  // Corner (8, 0) becomes 3/4·(8, 0) + 1/8·(0, 0) + 1/8·(0, 8) = (6, 1).
  EXPECT_NEAR(p[0], 6.0, 1e-6);
  EXPECT_NEAR(p[1], 1.0, 1e-6);
  // A flat mesh has zero signed volume, so only a small negative value from rounding is allowed.
  EXPECT_GT(SignedVolume(single), -1e-12); // flat: no flipped triangles below
  auto iter = vtk::TakeSmartPointer(single->GetPolys()->NewIterator());
  for (iter->GoToFirstCell(); !iter->IsDoneWithTraversal(); iter->GoToNextCell())
  {
    vtkIdType n;
    const vtkIdType* ids;
    iter->GetCurrentCell(n, ids);
    double a[3], b[3], c[3];
    single->GetPoint(ids[0], a);
    single->GetPoint(ids[1], b);
    single->GetPoint(ids[2], c);
    // A positive z cross product for every triangle means none of the output triangles is flipped.
    EXPECT_GT((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]), 0.0);
  }
}

TEST(Sqrt3Subdivision, HighValenceVertexNeedsNoFixedList)
{
  // A closed double cone with 300 triangles around each apex.
  const int ring = 300;
  MeshData cone;
  cone.vertices.push_back(Float3{ 0, 0, 1 });
  cone.vertices.push_back(Float3{ 0, 0, -1 });
  for (int i = 0; i < ring; ++i)
  {
    const float a = 6.2831853f * i / ring;
    cone.vertices.push_back(Float3{ std::cos(a), std::sin(a), 0 });
  }
  for (int i = 0; i < ring; ++i)
  {
    const int a = 2 + i, b = 2 + (i + 1) % ring;
    cone.triangles.push_back(Int3{ 0, a, b });
    cone.triangles.push_back(Int3{ 1, b, a });
  }
  auto out = Subdivide<vtkSQ3SubdivisionFilter>(ToPolyData(cone), 1);
  // The double cone has 2 × 300 triangles, and each becomes three.
  EXPECT_EQ(out->GetNumberOfPolys(), 3 * 2 * ring);
  EXPECT_TRUE(IsClosedManifold(out));
  const double l = 0.375 + 0.25 * std::cos(6.28318530717958 / ring);
  const double beta = (0.625 - l * l) / ring;
  double p[3];
  out->GetPoint(0, p);
  // The apex (0, 0, 1) has 300 rim neighbours whose z values are all 0, so only its own weight 1 −
  // nβ remains in z. With cos(2π/300) near 1, that is about 0.77. This requires β to be computed
  // for any valence.
  EXPECT_NEAR(p[2], 1.0 - ring * beta, 1e-5); // the ring sums to z = 0
}

TEST(Sqrt3Subdivision, AttributesTravelAndNonPolygonCellsKeepTheirOwnIds)
{
  // Two triangles sharing an edge, a vertex cell first and a lone point that
  // no cell uses. Cell data counts the vertex cell first.
  auto mesh = vtkSmartPointer<vtkPolyData>::New();
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->InsertNextPoint(0, 0, 0);
  points->InsertNextPoint(1, 0, 0);
  points->InsertNextPoint(0, 1, 0);
  points->InsertNextPoint(1, 1, 0);
  points->InsertNextPoint(5, 5, 5); // in no polygon
  mesh->SetPoints(points);
  auto verts = vtkSmartPointer<vtkCellArray>::New();
  const vtkIdType lone = 4;
  verts->InsertNextCell(1, &lone);
  mesh->SetVerts(verts);
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  const vtkIdType line[2] = { 1, 2 }; // lies on the shared edge
  lines->InsertNextCell(2, line);
  mesh->SetLines(lines);
  auto polys = vtkSmartPointer<vtkCellArray>::New();
  const vtkIdType t0[3] = { 0, 1, 2 }, t1[3] = { 1, 3, 2 };
  polys->InsertNextCell(3, t0);
  polys->InsertNextCell(3, t1);
  mesh->SetPolys(polys);
  auto colour = vtkSmartPointer<vtkFloatArray>::New();
  colour->SetName("colour");
  for (float c : { 10.f, 20.f, 30.f, 40.f, 50.f })
    colour->InsertNextValue(c);
  mesh->GetPointData()->SetScalars(colour);
  auto tag = vtkSmartPointer<vtkIntArray>::New();
  tag->SetName("tag");
  for (int t : { 100, 200, 1, 2 }) // vertex cell, line cell, two triangles
    tag->InsertNextValue(t);
  mesh->GetCellData()->AddArray(tag);

  auto out = Subdivide<vtkSQ3SubdivisionFilter>(mesh, 1);
  // 2 border edges each + one flipped interior edge (2 triangles).
  ASSERT_EQ(out->GetNumberOfPolys(), 6);
  // 5 input points (the lone one included) + 2 face points = 7.
  ASSERT_EQ(out->GetNumberOfPoints(), 7);
  double p[3];
  out->GetPoint(4, p);
  // The point that no cell uses is copied unchanged at its own index.
  EXPECT_EQ(p[0], 5.0);
  EXPECT_EQ(p[2], 5.0);
  auto* outColour = vtkFloatArray::SafeDownCast(out->GetPointData()->GetArray("colour"));
  ASSERT_NE(outColour, nullptr);
  for (int v = 0; v < 5; ++v)
    EXPECT_EQ(outColour->GetValue(v), 10.f * (v + 1)) << v;
  // A face point's colour is the mean of its triangle's three corner colours.
  EXPECT_NEAR(outColour->GetValue(5), 20.0, 1e-3); // mean of 10, 20, 30
  EXPECT_NEAR(outColour->GetValue(6), 30.0, 1e-3); // mean of 20, 40, 30
  auto* outTag = vtkIntArray::SafeDownCast(out->GetCellData()->GetArray("tag"));
  ASSERT_NE(outTag, nullptr);
  int fromFirst = 0, fromSecond = 0;
  for (vtkIdType c = 0; c < outTag->GetNumberOfValues(); ++c)
  {
    fromFirst += outTag->GetValue(c) == 1;
    fromSecond += outTag->GetValue(c) == 2;
  }
  // Every output polygon carries the tag of the triangle it came from.
  EXPECT_EQ(fromFirst + fromSecond, 6);
  EXPECT_EQ(fromFirst, 4); // its two border edges and the flip it made
}

TEST(Sqrt3Subdivision, ZeroStepsPassTheInputThrough)
{
  auto octa = MakeOctahedron();
  auto colour = vtkSmartPointer<vtkFloatArray>::New();
  colour->SetNumberOfValues(6);
  colour->Fill(7.0);
  octa->GetPointData()->SetScalars(colour);
  auto out = Subdivide<vtkSQ3SubdivisionFilter>(octa, 0);
  // Unlike Catmull-Clark above, zero steps return the input unchanged, including its point data.
  EXPECT_TRUE(SameMesh(out, octa));
  ASSERT_NE(out->GetPointData()->GetScalars(), nullptr);
  EXPECT_EQ(out->GetPointData()->GetScalars()->GetTuple1(3), 7.0);

  auto empty = vtkSmartPointer<vtkPolyData>::New();
  // An empty input gives an empty output, not an error.
  EXPECT_EQ(Subdivide<vtkSQ3SubdivisionFilter>(empty, 1)->GetNumberOfPoints(), 0);
}
