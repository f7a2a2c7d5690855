/*
 * Checks the conversions between the model's flat arrays (Float3 points, Int3 triangles, ColorRGBA
 * colours) and vtkPolyData in both directions. Triangles are read back in the order of the cells,
 * with quads and cells holding ids past the points skipped, for cells in both storage widths. The
 * tests also cover which point array is read as colour, and copying an append filter's output into
 * the global model arrays. Two tests then compare the project's own code with VTK: the adjacency
 * table against GetVertexNeighbours on the converted mesh, and MergeDuplicatePoints against
 * vtkCleanPolyData.
 */
#include <gtest/gtest.h>
#include <vtkAppendFilter.h>
#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <functional>
#include <string>
#include <vector>

#include "app/model/Adjacency.h"
#include "app/model/VtkConversions.h"
#include "processing/MergeDuplicatePoints.h"
#include "tests/geometry/GeometryFixtures.h"

namespace {

// Builds poly data by hand instead of through ConvertArraysToPolyData, so the tests can make cells
// of any size, including quads and ids that point past the last point.
vtkSmartPointer<vtkPolyData> MakePolyData(const std::vector<Float3>& points,
                                          const std::vector<std::vector<vtkIdType>>& polys) {
  auto data = vtkSmartPointer<vtkPolyData>::New();
  vtkNew<vtkPoints> pts;
  for (const Float3& p : points) pts->InsertNextPoint(p.x, p.y, p.z);
  data->SetPoints(pts);
  vtkNew<vtkCellArray> cells;
  for (const auto& poly : polys) cells->InsertNextCell(static_cast<vtkIdType>(poly.size()), poly.data());
  data->SetPolys(cells);
  return data;
}

// Every tuple gets value, value + 1, value + 2 and so on, one per component. With 3 components and
// 0.25 each tuple is (0.25, 1.25, 2.25), so any tuple, here tuple 1, shows how each component is
// read.
template <class Array>
vtkSmartPointer<Array> MakeColorArray(const char* name, int components, int tuples, double value) {
  auto array = vtkSmartPointer<Array>::New();
  array->SetName(name);
  array->SetNumberOfComponents(components);
  array->SetNumberOfTuples(tuples);
  for (int i = 0; i < tuples; ++i)
    for (int c = 0; c < components; ++c) array->SetComponent(i, c, value + c);
  return array;
}

TEST(VtkConversions, PointCloudRoundTrip) {
  const Float3 points[3] = {{1, 2, 3}, {4, 5, 6}, {-1, 0, 1}};
  vtkSmartPointer<vtkPolyData> data;
  // Null triangle and colour pointers with a triangle count of 0 give a bare point cloud with no
  // cells and no point arrays.
  ASSERT_TRUE(ConvertArraysToPolyData(points, nullptr, nullptr, 3, 0, data));
  EXPECT_EQ(data->GetNumberOfPoints(), 3);
  EXPECT_EQ(data->GetNumberOfCells(), 0);
  EXPECT_EQ(data->GetPointData()->GetNumberOfArrays(), 0);
  Float3 back[3];
  // Starts at -1 so the test can see the call set it to 0 when there are no triangles.
  int written = -1;
  ASSERT_TRUE(ConvertPolyDataToArrays(data, back, nullptr, nullptr, &written));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(SamePosition(back[i], points[i]));
  EXPECT_EQ(written, 0);
}

TEST(VtkConversions, ColouredMeshRoundTripKeepsTheCallersAlpha) {
  const MeshData cube = MakeUnitCube();
  std::vector<ColorRGBA> colors(8);
  // Alpha 0.2 goes in, but the stored array has three components, so alpha does not survive the
  // trip into VTK.
  for (int i = 0; i < 8; ++i) colors[i] = ColorRGBA{i / 8.0f, 0.5f, 1.0f, 0.2f};
  vtkSmartPointer<vtkPolyData> data;
  ASSERT_TRUE(ConvertArraysToPolyData(cube.vertices.data(), cube.triangles.data(), colors.data(), 8, 12, data));
  vtkDataArray* scalars = data->GetPointData()->GetScalars();
  ASSERT_NE(scalars, nullptr);
  EXPECT_STREQ(scalars->GetName(), "Colors");
  EXPECT_EQ(scalars->GetNumberOfComponents(), 3);
  EXPECT_NE(vtkFloatArray::SafeDownCast(scalars), nullptr);
  EXPECT_EQ(data->GetNumberOfPolys(), 12);
  EXPECT_EQ(PolyDataHasColors(data), 1);

  std::vector<Float3> v(8);
  std::vector<Int3> t(12);
  // Pre-filled with alpha 0.7: reading the mesh back writes r, g and b and must leave the caller's
  // alpha untouched.
  std::vector<ColorRGBA> c(8, ColorRGBA{0, 0, 0, 0.7f});
  int written = 0;
  ASSERT_TRUE(ConvertPolyDataToArrays(data, v.data(), t.data(), c.data(), &written));
  EXPECT_EQ(written, 12);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(t[i].v2, cube.triangles[i].v2);
  for (int i = 0; i < 8; ++i) {
    EXPECT_FLOAT_EQ(c[i].r, i / 8.0f);
    EXPECT_EQ(c[i].a, 0.7f);
  }
}

TEST(VtkConversions, PolygonsOtherThanTrianglesAreSkippedAndCounted) {
  // Cells in VTK's 64-bit storage and in the 32-bit one (as some readers leave them).
  for (bool storage32 : {false, true}) {
    SCOPED_TRACE(storage32);
    // The cells are a triangle, a quad, a triangle, a triangle with id 9 past the five points, and
    // a triangle. Only three triangles are valid, and they are written as {0,1,2}, {1,4,2} and
    // {3,2,0}.
    auto data = MakePolyData({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}},
                             {{0, 1, 2}, {0, 1, 2, 3}, {1, 4, 2}, {0, 1, 9}, {3, 2, 0}});
    if (storage32) {
      vtkNew<vtkCellArray> cells;
      cells->Use32BitStorage();
      vtkIdType n;
      const vtkIdType* ids;
      // Copies every cell, in the same order, into a cell array forced to 32-bit storage.
      for (data->GetPolys()->InitTraversal(); data->GetPolys()->GetNextCell(n, ids);) cells->InsertNextCell(n, ids);
      ASSERT_FALSE(cells->IsStorage64Bit());
      data->SetPolys(cells);
    }
    EXPECT_EQ(PolyDataTriangleCount(data), 3);
    // Filled with -1 so any slot the conversion leaves alone stays recognisable.
    std::vector<Int3> t(5, Int3{-1, -1, -1});
    int written = 0;
    ASSERT_TRUE(ConvertPolyDataToArrays(data, nullptr, t.data(), nullptr, &written));
    EXPECT_EQ(written, 3);
    EXPECT_EQ(t[1].v1, 4);  // the quad is skipped: the next triangle moves up
    EXPECT_EQ(t[2].v0, 3);
    EXPECT_EQ(t[3].v0, -1);  // the caller's tail beyond the count is not written
  }
}

TEST(VtkConversions, LargeCellArraysGiveTheTrianglesOfTheOrderedWalk) {
  // Large enough for the copy in blocks; a quad or an id past the points anywhere falls back to the
  // ordered walk, which skips them.
  const int pointCount = 50000, cellCount = 90000;
  std::vector<Float3> points(pointCount);
  for (int i = 0; i < pointCount; ++i) points[i] = Float3{float(i), float(i % 7), 0};
  const struct {
    const char* name;
    int quadAt, badIdAt;
  } cases[] = {
      {"all triangles", -1, -1}, {"a quad near the end", cellCount - 5, -1}, {"an id past the points", -1, 40000}};
  for (const auto& c : cases)
    for (bool storage32 : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (storage32 ? ", 32-bit" : ", 64-bit"));
      std::vector<Int3> expected;
      vtkNew<vtkCellArray> cells;
      if (storage32) cells->Use32BitStorage();
      for (int t = 0; t < cellCount; ++t) {
        // The ids are derived from t and wrap modulo pointCount, so they stay valid. For example t
        // = 1 gives a = 7, b = 14, d = 33.
        const vtkIdType a = (t * 7) % pointCount, b = (t * 13 + 1) % pointCount, d = (t * 31 + 2) % pointCount;
        if (t == c.quadAt) {
          const vtkIdType quad[4] = {a, b, d, 0};
          cells->InsertNextCell(4, quad);
          continue;
        }
        // At badIdAt the middle id equals pointCount, one past the last valid index, and that
        // triangle is left out of the expected list.
        const vtkIdType ids[3] = {a, t == c.badIdAt ? vtkIdType(pointCount) : b, d};
        cells->InsertNextCell(3, ids);
        if (t != c.badIdAt) expected.push_back(Int3{int(a), int(b), int(d)});
      }
      vtkSmartPointer<vtkPolyData> data;
      // Builds points only, then swaps in the prepared cells with SetPolys, so the chosen storage
      // width reaches ConvertPolyDataToArrays unchanged.
      ASSERT_TRUE(ConvertArraysToPolyData(points.data(), nullptr, nullptr, pointCount, 0, data));
      data->SetPolys(cells);
      std::vector<Int3> out(cellCount, Int3{-1, -1, -1});
      int written = 0;
      ASSERT_TRUE(ConvertPolyDataToArrays(data, nullptr, out.data(), nullptr, &written));
      ASSERT_EQ(written, static_cast<int>(expected.size()));
      for (int t = 0; t < written; ++t)
        ASSERT_TRUE(out[t].v0 == expected[t].v0 && out[t].v1 == expected[t].v1 && out[t].v2 == expected[t].v2) << t;
      // Every slot after the written count must still hold the -1 fill.
      for (int t = written; t < cellCount; ++t) ASSERT_EQ(out[t].v0, -1) << t;
    }
}

TEST(VtkConversions, ModelTrianglesRoundTripInOrder) {
  const std::vector<Float3> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 1}};
  const std::vector<Int3> triangles = {{0, 1, 2}, {0, 2, 3}, {1, 4, 2}, {4, 3, 0}};
  vtkSmartPointer<vtkPolyData> data;
  ASSERT_TRUE(ConvertArraysToPolyData(points.data(), triangles.data(), nullptr, 5, 4, data));
  ASSERT_EQ(data->GetNumberOfPolys(), 4);
  EXPECT_TRUE(data->GetPolys()->IsStorage64Bit());  // the kind every stock filter reads
  vtkIdType n;
  const vtkIdType* ids;
  int t = 0;
  // Walks the cells in order: each must be a triangle with the same corners as the source triangle
  // of the same index.
  for (data->GetPolys()->InitTraversal(); data->GetPolys()->GetNextCell(n, ids); ++t) {
    ASSERT_EQ(n, 3);
    EXPECT_EQ(ids[0], triangles[t].v0);
    EXPECT_EQ(ids[1], triangles[t].v1);
    EXPECT_EQ(ids[2], triangles[t].v2);
  }
  std::vector<Float3> backPoints(5);
  std::vector<Int3> back(4);
  int written = 0;
  ASSERT_TRUE(ConvertPolyDataToArrays(data, backPoints.data(), back.data(), nullptr, &written));
  ASSERT_EQ(written, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(back[i].v0, triangles[i].v0);
    EXPECT_EQ(back[i].v1, triangles[i].v1);
    EXPECT_EQ(back[i].v2, triangles[i].v2);
  }
  // The last point (2, 0, 1) is the only one with a non-zero z, so this checks that the third
  // coordinate is copied back.
  EXPECT_EQ(backPoints[4].z, 1.0f);
}

// add installs the arrays on the point data. hasColors is what PolyDataHasColors must return.
// expected is point 1's colour after reading into a buffer whose alpha starts at 0.5.
struct ColorArrayCase {
  const char* name;
  std::function<void(vtkPointData*)> add;
  int hasColors;
  ColorRGBA expected;
};

TEST(VtkConversions, ColoursOfEveryReadableArray) {
  // Traced expectations: float Colors read as 0.25 and then 1, 1 because 1.25 and 2.25 end up as
  // 1. Byte values are divided by 255 (51 gives 0.2). The float array named "scalars" wins over
  // byte Colors. A four-component byte array also sets alpha, to 3/255 here. A one-component array
  // is no colour and leaves the buffer as it was.
  const ColorArrayCase cases[] = {
      {"float Colors", [](vtkPointData* pd) { pd->AddArray(MakeColorArray<vtkFloatArray>("Colors", 3, 2, 0.25)); }, 1,
       {0.25f, 1.0f, 1.0f, 0.5f}},
      {"byte Colors beside float scalars",
       [](vtkPointData* pd) {
         pd->AddArray(MakeColorArray<vtkUnsignedCharArray>("Colors", 3, 2, 10));
         pd->AddArray(MakeColorArray<vtkFloatArray>("scalars", 3, 2, 0.125));
       },
       1, {0.125f, 1.0f, 1.0f, 0.5f}},
      {"byte Colors only",
       [](vtkPointData* pd) { pd->AddArray(MakeColorArray<vtkUnsignedCharArray>("Colors", 3, 2, 51)); }, 1,
       {0.2f, 52 / 255.0f, 53 / 255.0f, 0.5f}},
      {"byte RGBA", [](vtkPointData* pd) { pd->AddArray(MakeColorArray<vtkUnsignedCharArray>("RGB", 4, 2, 0)); }, 1,
       {0.0f, 1 / 255.0f, 2 / 255.0f, 3 / 255.0f}},
      {"one-component scalars are no colours",
       [](vtkPointData* pd) { pd->AddArray(MakeColorArray<vtkFloatArray>("scalars", 1, 2, 0.9)); }, 0,
       {0.0f, 0.0f, 0.0f, 0.5f}},
  };
  for (const ColorArrayCase& c : cases) {
    auto data = MakePolyData({{0, 0, 0}, {1, 0, 0}}, {});
    c.add(data->GetPointData());
    EXPECT_EQ(PolyDataHasColors(data), c.hasColors) << c.name;
    ColorRGBA colors[2] = {{0, 0, 0, 0.5f}, {0, 0, 0, 0.5f}};
    ASSERT_TRUE(ConvertPolyDataToArrays(data, nullptr, nullptr, colors)) << c.name;
    EXPECT_NEAR(colors[1].r, c.expected.r, 1e-6f) << c.name;
    EXPECT_NEAR(colors[1].g, c.expected.g, 1e-6f) << c.name;
    EXPECT_NEAR(colors[1].b, c.expected.b, 1e-6f) << c.name;
    EXPECT_NEAR(colors[1].a, c.expected.a, 1e-6f) << c.name;
  }
}

TEST(VtkConversions, PointsInPlaceAndUniformColours) {
  auto data = MakePolyData({{0, 0, 0}, {1, 0, 0}}, {});
  const Float3 three[3] = {{5, 5, 5}, {6, 6, 6}, {7, 7, 7}};
  SetPolyDataPointsFromArray(three, 3, data);  // wrong count: nothing
  double p[3];
  data->GetPoint(1, p);
  EXPECT_EQ(p[0], 1.0);
  // The count now matches the two points, so point 1 becomes (6, 6, 6).
  SetPolyDataPointsFromArray(three, 2, data);
  data->GetPoint(1, p);
  EXPECT_EQ(p[0], 6.0);
  // Adds a point array named "Colors" that becomes the active scalars. Component 2 of point 1 is
  // the blue value 0.3.
  AddUniformColorsToPolyData(0.1f, 0.2f, 0.3f, data);
  vtkDataArray* colors = data->GetPointData()->GetScalars();
  ASSERT_NE(colors, nullptr);
  EXPECT_STREQ(colors->GetName(), "Colors");
  EXPECT_FLOAT_EQ(static_cast<float>(colors->GetComponent(1, 2)), 0.3f);
  Float3 out[2];
  // A null output array is accepted and still reports success.
  EXPECT_TRUE(ConvertVtkPointsToArray(data->GetPoints(), nullptr));
  EXPECT_TRUE(ConvertVtkPointsToArray(data->GetPoints(), out));
  // Point 0 holds the 5 written by the second SetPolyDataPointsFromArray call.
  EXPECT_EQ(out[0].x, 5.0f);
}

using AppendFilterCopy = ModelTest;

// The model has three vertex slots for the four appended points. The copy must still succeed, and
// slot 2 must hold b's first point (x = 2) with its colour 0.5.
TEST_F(AppendFilterCopy, CopiesIntoTheModelWithoutOverrunningIt) {
  auto a = MakePolyData({{0, 0, 0}, {1, 0, 0}}, {});
  auto b = MakePolyData({{2, 0, 0}, {3, 0, 0}}, {});
  AddUniformColorsToPolyData(0.5f, 0.5f, 0.5f, a);
  AddUniformColorsToPolyData(0.5f, 0.5f, 0.5f, b);
  vtkNew<vtkAppendFilter> append;
  append->AddInputData(a);
  append->AddInputData(b);
  append->Update();
  gVertexCount = 3;  // smaller than the output
  gTriangleCount = 0;
  AllocateModelArrays();
  AllocateColorArray();
  ASSERT_TRUE(CopyAppendFilterOutputToModel(append));
  EXPECT_EQ(gVertices[2].x, 2.0f);
  EXPECT_EQ(gVertexColors[2].g, 0.5f);
}

// ---- the table builder against VTK's links ------------------------------------------------------

TEST(AdjacencyReference, MatchesVtkPointLinks) {
  // An extra vertex that no triangle uses is appended, so a vertex with no links is compared as
  // well.
  MeshData mesh = MakeIcosphere(2, 1.0f);
  mesh.vertices.push_back(Float3{3, 3, 3});  // unused
  const int n = static_cast<int>(mesh.vertices.size());
  std::vector<VertexAdjacency> table(static_cast<std::size_t>(n));
  FillVertexAdjacency(mesh.vertices.data(), mesh.triangles.data(), n, static_cast<int>(mesh.triangles.size()),
                      table.data());
  vtkSmartPointer<vtkPolyData> data;
  ASSERT_TRUE(ConvertArraysToPolyData(mesh.vertices.data(), mesh.triangles.data(), nullptr, n,
                                      static_cast<int>(mesh.triangles.size()), data));
  // Counts are compared first, then ids position by position, so the table must list neighbours
  // and incident triangles in the same order as the VTK query.
  for (int v = 0; v < n; ++v) {
    vtkNew<vtkIdList> neighbours, incident;
    GetVertexNeighbours(v, data, neighbours, incident);
    ASSERT_EQ(table[v].neighbourVertexCount, neighbours->GetNumberOfIds()) << v;
    ASSERT_EQ(table[v].incidentTriangleCount, incident->GetNumberOfIds()) << v;
    for (int j = 0; j < table[v].neighbourVertexCount; ++j)
      EXPECT_EQ(table[v].neighbourVertices[j], neighbours->GetId(j)) << v;
    for (int j = 0; j < table[v].incidentTriangleCount; ++j)
      EXPECT_EQ(table[v].incidentTriangles[j], incident->GetId(j)) << v;
  }
}

// ---- the merge against VTK's clean filter ---------------------------------------------------------

TEST(MergeReference, SameTrianglesAsVtkClean) {
  MeshData soup = MakeSoup(MakeIcosphere(1, 1.0f));
  // One triangle collapses once its corners merge.
  soup.vertices.push_back(soup.vertices[0]);
  // The three new vertices repeat the positions of vertices 0, 1 and 0. After merging, the
  // triangle inserted at index 7 has two equal corners, and every triangle after it must keep its
  // order.
  soup.vertices.push_back(soup.vertices[1]);
  soup.vertices.push_back(soup.vertices[0]);
  const int n = static_cast<int>(soup.vertices.size());
  soup.triangles.insert(soup.triangles.begin() + 7, Int3{n - 3, n - 2, n - 1});
  const int t = static_cast<int>(soup.triangles.size());

  vtkSmartPointer<vtkPolyData> data;
  ASSERT_TRUE(ConvertArraysToPolyData(soup.vertices.data(), soup.triangles.data(), nullptr, n, t, data));
  vtkNew<vtkCleanPolyData> clean;
  clean->SetInputData(data);
  // A tolerance of 0 merges exact duplicates only. The conversion settings turn a polygon that
  // collapses into a line, so it leaves the poly count, as the merge must drop it too.
  clean->SetTolerance(0.0);
  clean->ConvertLinesToPointsOn();
  clean->ConvertPolysToLinesOn();
  clean->ConvertStripsToPolysOn();
  clean->Update();
  vtkPolyData* reference = clean->GetOutput();

  std::vector<Float3> v = soup.vertices;
  std::vector<Int3> tri = soup.triangles;
  int vertexCount = 0, triangleCount = 0;
  // Input and output are the same arrays, so the merge runs in place. A return of 1 is required.
  ASSERT_EQ(MergeDuplicatePoints(v.data(), nullptr, tri.data(), n, t, v.data(), nullptr, tri.data(), &vertexCount,
                                 &triangleCount),
            1);
  EXPECT_EQ(vertexCount, reference->GetNumberOfPoints());
  ASSERT_EQ(triangleCount, reference->GetNumberOfPolys());
  std::vector<Int3> referenceTriangles(static_cast<std::size_t>(triangleCount));
  ASSERT_TRUE(ConvertPolyDataToArrays(reference, nullptr, referenceTriangles.data(), nullptr));
  // The same triangles in the same order, corner by corner (the vertex numbering may differ).
  for (int i = 0; i < triangleCount; ++i) {
    const vtkIdType ids[3] = {referenceTriangles[i].v0, referenceTriangles[i].v1, referenceTriangles[i].v2};
    const int ours[3] = {tri[i].v0, tri[i].v1, tri[i].v2};
    for (int k = 0; k < 3; ++k) {
      double p[3];
      reference->GetPoint(ids[k], p);
      // Corners are compared by position, not by id, because the two merges may number the
      // surviving vertices differently.
      EXPECT_TRUE(SamePosition(v[ours[k]], Float3{float(p[0]), float(p[1]), float(p[2])})) << i << " " << k;
    }
  }
}

}  // namespace
