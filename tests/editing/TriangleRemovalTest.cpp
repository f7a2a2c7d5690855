/*
 * Checks triangle deletion and the prompt-driven removal filters against the global model. The
 * helpers build a reference result through VTK's cell deletion and cleaner, an STL-style soup with
 * one collapsing triangle, and a two-triangle model loaded into the globals. Some tests call
 * DeleteTriangles on local copies of arrays and compare the result with the VTK reference index by
 * index. The other tests queue answers in Ui().lineAnswers, run a command on the loaded model, and
 * then check the counts, the per-vertex arrays, the stale flags and the messages.
 */
#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <vector>

#include "app/model/Adjacency.h"
#include "app/model/Normals.h"
#include "app/model/VtkConversions.h"
#include "editing/PickDelete.h"
#include "editing/RepairCommands.h"
#include "editing/TriangleRemoval.h"
#include "tests/editing/EditingFixtures.h"

namespace {

using TriangleRemoval = ModelTest;

// The reference: the same removal through VTK's cell deletion and cleaner.
void RemoveThroughVtk(const MeshData& mesh, const std::vector<int>& ids, std::vector<Float3>* points,
                      std::vector<Int3>* triangles) {
  vtkSmartPointer<vtkPolyData> data;
  ASSERT_TRUE(ConvertArraysToPolyData(mesh.vertices.data(), mesh.triangles.data(), nullptr,
                                      static_cast<int>(mesh.vertices.size()), static_cast<int>(mesh.triangles.size()),
                                      data));
  // DeleteCell only marks a cell, so one RemoveDeletedCells call after the loop compacts the list;
  // RemoveCellReference needs the links built here first.
  data->BuildLinks(0);
  for (int id : ids) {
    data->RemoveCellReference(id);
    data->DeleteCell(id);
  }
  data->RemoveDeletedCells();
  auto cleaner = vtkSmartPointer<vtkCleanPolyData>::New();
  cleaner->SetInputData(data);
  // A zero tolerance merges only exactly equal points. The conversion flags turn a triangle with
  // two equal corners into a line rather than keeping it as a polygon, so it drops out of the
  // triangle count.
  cleaner->SetTolerance(0.0);
  cleaner->ConvertLinesToPointsOn();
  cleaner->ConvertPolysToLinesOn();
  cleaner->ConvertStripsToPolysOn();
  cleaner->Update();
  vtkPolyData* out = cleaner->GetOutput();
  points->resize(static_cast<std::size_t>(out->GetNumberOfPoints()));
  // Both arrays are sized from the cleaner's output before ConvertPolyDataToArrays fills them.
  triangles->resize(static_cast<std::size_t>(PolyDataTriangleCount(out)));
  ASSERT_TRUE(ConvertPolyDataToArrays(out, points->data(), triangles->data(), nullptr));
}

// A cube as STL gives it (every triangle with corners of its own) plus a triangle that collapses.
MeshData SoupWithCollapse() {
  MeshData soup = MakeSoup(MakeUnitCube());
  // base is the index of the first added vertex; the added triangle's first two corners are equal,
  // so cleaning collapses it.
  const int base = static_cast<int>(soup.vertices.size());
  soup.vertices.push_back(Float3{0.5f, 0.5f, 0.5f});
  soup.vertices.push_back(Float3{0.5f, 0.5f, 0.5f});
  soup.vertices.push_back(Float3{9, 9, 9});
  soup.triangles.push_back(Int3{base, base + 1, base + 2});
  return soup;
}

void LoadRightTriangleAndFar() {
  MeshData m;
  // Triangle 0 has area 0.5 and edges up to about 1.41 long; triangle 1 has area 1 and two edges
  // about 10 long.
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {10, 0, 0}, {20, 0, 0}, {10, 0.2f, 0}};
  m.triangles = {{0, 1, 2}, {3, 4, 5}};
  LoadIntoModel(m);
}

}  // namespace

TEST_F(TriangleRemoval, CleaningMatchesVtksCleaner) {
  const MeshData soup = SoupWithCollapse();
  // One single id, one list with a duplicate id, and one list that is not in ascending order.
  for (const std::vector<int>& ids : {std::vector<int>{0}, std::vector<int>{3, 5, 5, 11}, std::vector<int>{12, 1}}) {
    std::vector<Float3> expectedPoints;
    std::vector<Int3> expectedTriangles;
    RemoveThroughVtk(soup, ids, &expectedPoints, &expectedTriangles);
    std::vector<Float3> vertices = soup.vertices;
    std::vector<Int3> triangles = soup.triangles;
    int v = 0, t = 0;
    // The leading 1 asks for cleaning, and a return of 1 means success; v and t receive the new
    // counts.
    ASSERT_EQ(DeleteTriangles(1, vertices.data(), triangles.data(), nullptr, static_cast<int>(vertices.size()),
                              static_cast<int>(triangles.size()), &v, &t, ids.data(), static_cast<int>(ids.size())),
              1);
    ASSERT_EQ(v, static_cast<int>(expectedPoints.size()));
    ASSERT_EQ(t, static_cast<int>(expectedTriangles.size()));
    // Comparing by index means the cleaned points and triangles must come out in VTK's order, not
    // just as equal sets.
    for (int i = 0; i < v; ++i) EXPECT_TRUE(SamePosition(vertices[i], expectedPoints[i])) << i;
    for (int i = 0; i < t; ++i) {
      EXPECT_EQ(triangles[i].v0, expectedTriangles[i].v0) << i;
      EXPECT_EQ(triangles[i].v1, expectedTriangles[i].v1) << i;
      EXPECT_EQ(triangles[i].v2, expectedTriangles[i].v2) << i;
    }
  }
}

TEST_F(TriangleRemoval, WithoutCleaningThePointsStay) {
  const MeshData soup = SoupWithCollapse();
  std::vector<Float3> vertices = soup.vertices;
  std::vector<Int3> triangles = soup.triangles;
  const int ids[] = {0, 2};
  int v = 0, t = 0;
  // The leading 0 skips cleaning, so every vertex stays and the remaining triangles move down in
  // order: old triangle 1 lands at 0 and old 3 at 1.
  ASSERT_EQ(DeleteTriangles(0, vertices.data(), triangles.data(), nullptr, static_cast<int>(vertices.size()),
                            static_cast<int>(triangles.size()), &v, &t, ids, 2),
            1);
  EXPECT_EQ(v, static_cast<int>(soup.vertices.size()));
  EXPECT_EQ(t, static_cast<int>(soup.triangles.size()) - 2);
  EXPECT_EQ(triangles[0].v0, soup.triangles[1].v0);
  EXPECT_EQ(triangles[1].v0, soup.triangles[3].v0);
  // An empty list touches nothing.
  EXPECT_EQ(DeleteTriangles(1, vertices.data(), triangles.data(), nullptr, v, t, &v, &t, nullptr, 0), 0);
}

TEST_F(TriangleRemoval, ColoursAndTextureCoordinatesStayWithTheirVertices) {
  LoadIntoModel(MakeSoup(MakeIcosphere(1, 1.0f)));
  AllocateColorArray();
  gTexCoords = NewModelArray<Float2>(gVertexCount);
  // Each colour and texture coordinate is derived from its own vertex's position, so after
  // compaction any mismatch with gVertices shows an array that did not move with its vertex.
  for (int v = 0; v < gVertexCount; ++v) {
    const Float3& p = gVertices[v];
    gVertexColors[v] = ColorRGBA{p.x, p.y, p.z, 0.25f};
    gTexCoords[v] = Float2{p.y, p.z};
  }
  ASSERT_EQ(DeleteModelTriangles({0, 4, 9}), 1);
  ExpectValidModel();
  for (int v = 0; v < gVertexCount; ++v) {
    EXPECT_EQ(gVertexColors[v].r, gVertices[v].x) << v;
    EXPECT_EQ(gVertexColors[v].a, 0.25f) << v;
    EXPECT_EQ(gTexCoords[v].u, gVertices[v].y) << v;
  }
  // Deletion marks the adjacency and neighbour tables stale instead of rebuilding them.
  EXPECT_EQ(gVertexAdjacencyStale, 1);
  EXPECT_EQ(gTriangleNeighboursStale, 1);
}

TEST_F(TriangleRemoval, AreaFilterAndItsPrompt) {
  struct Row {
    const char* answer;
    int trianglesLeft;
  };
  // Triangle 0 has area 0.5, triangle 1 area 1 (10 x 0.2 / 2). Cancel and a bad answer change nothing.
  const Row rows[] = {{"5.0", 2}, {"0.5", 0}, {"0.6", 1}, {kCancelAnswer, 2}, {"abc", 2}};
  // Each row starts from a fresh model, and defaultYesNo answers Yes to any question. Triangles at
  // or above the answered area go: 0.5 takes both, triangle 0 included at exactly 0.5, while 0.6
  // takes only triangle 1.
  for (const Row& r : rows) {
    LoadRightTriangleAndFar();
    Ui().lineAnswers = {r.answer};
    Ui().defaultYesNo = true;
    RemoveTrianglesByArea();
    EXPECT_EQ(gTriangleCount, r.trianglesLeft) << r.answer;
    ExpectValidModel();
  }
}

TEST_F(TriangleRemoval, EdgeLengthFilter) {
  LoadRightTriangleAndFar();
  Ui().lineAnswers = {"5.0"};
  // A limit of 5.0 removes triangle 1, whose edges reach 10, and its three vertices go with it.
  RemoveTrianglesByEdgeLength();
  ASSERT_EQ(gTriangleCount, 1);
  EXPECT_EQ(gVertexCount, 3);
  EXPECT_EQ(gFilteredTriangleCount, 1);
  EXPECT_EQ(gPickedTriangleCount, 0);
  // Cancel changes nothing.
  Ui().lineAnswers = {kCancelAnswer};
  RemoveTrianglesByEdgeLength();
  EXPECT_EQ(gTriangleCount, 1);
}

TEST_F(TriangleRemoval, OrientationUsesTheAbsoluteZ) {
  MeshData m;
  m.vertices = {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 0, 0}, {5, 1, 0}, {6, 0, 0}};
  m.triangles = {{0, 1, 2}, {3, 4, 5}};  // normal (1, 0, 0), then (0, 0, -1)
  LoadIntoModel(m);
  // The first normal has z 0 and the second has |z| 1, so an 85-degree limit removes only the
  // sideways triangle and keeps the downward one.
  Ui().lineAnswers = {"85.0"};
  RemoveTrianglesByFaceOrientation();
  ASSERT_EQ(gTriangleCount, 1);
  EXPECT_NEAR(gFaceNormals[0].z, -1.0f, 1e-6f);
  Ui().lineAnswers = {kCancelAnswer};
  RemoveTrianglesByFaceOrientation();
  EXPECT_EQ(gTriangleCount, 1);
}

TEST_F(TriangleRemoval, CornerAngleRemovesSharpAndFlatCorners) {
  const float pi = 3.14159265f;
  MeshData m;
  // 5-degree corner at vertex 0; 175-degree corner at vertex 4; a right triangle.
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {std::cos(5 * pi / 180), std::sin(5 * pi / 180), 0},
                {10, 0, 0}, {11, 0.04f, 0}, {12, 0, 0},
                {20, 0, 0}, {21, 0, 0}, {20, 1, 0}};
  m.triangles = {{0, 1, 2}, {3, 5, 4}, {6, 7, 8}};
  LoadIntoModel(m);
  // A limit of 10 catches both the 5-degree corner and the corner of about 175 degrees; the right
  // triangle's smallest corner is 45 degrees, so it stays.
  Ui().lineAnswers = {"10.0"};
  RemoveTrianglesByEdgeAngle();
  ASSERT_EQ(gTriangleCount, 1);
  // After compaction the survivor's first corner is the old vertex 6, which shows that the right
  // triangle is the one kept.
  EXPECT_EQ(gVertices[gTriangles[0].v0].x, 20.0f);
}

TEST_F(TriangleRemoval, ByIndex) {
  LoadRightTriangleAndFar();
  // Answers that name no triangle remove nothing and say why (the index one past the last too).
  struct Refused {
    const char* answer;
    const char* message;
  } refused[] = {
      {"-1", "Why don't you insert a positive numerical number?"},
      {"2", "There is no triangle 2: the triangles of this model are numbered 0 to 1."},
      {" 7 ", "There is no triangle 7: the triangles of this model are numbered 0 to 1."},
  };
  for (const Refused& r : refused) {
    // Each refused answer is checked on a cleared recorder, so exactly one error box must appear;
    // " 7 " shows that surrounding spaces are accepted before the range check.
    Ui().Clear();
    Ui().lineAnswers = {r.answer};
    RemoveTriangleById();
    EXPECT_EQ(gTriangleCount, 2) << r.answer;
    ASSERT_EQ(Ui().messages.size(), 1u) << r.answer;
    EXPECT_EQ(Ui().messages[0].text, r.message);
    EXPECT_EQ(Ui().messages[0].caption, "Error");
  }
  Ui().Clear();
  Ui().lineAnswers = {"0"};
  RemoveTriangleById();
  ASSERT_EQ(gTriangleCount, 1);
  EXPECT_EQ(gVertexCount, 3);  // the vertices only triangle 0 used went with it
  // The far triangle's vertices move down to 0..2, so vertex 0 is now the point (10, 0, 0).
  EXPECT_EQ(gVertices[0].x, 10.0f);
}

TEST_F(TriangleRemoval, TrianglesOfVerticesInListOrder) {
  LoadIntoModel(MakeIcosphere(0, 1.0f));
  const int vertices[] = {5, 0, 5};
  const std::vector<int> ids = FindTrianglesOfVertices(vertices, 3);
  std::vector<int> expected;
  // The expected list walks the vertices in list order and adds each triangle once: first those of
  // vertex 5, then the rest of vertex 0's. The repeated 5 adds nothing.
  for (int v : {5, 0})
    for (int t = 0; t < gTriangleCount; ++t) {
      const Int3& c = gTriangles[t];
      if ((c.v0 == v || c.v1 == v || c.v2 == v) && std::find(expected.begin(), expected.end(), t) == expected.end())
        expected.push_back(t);
    }
  EXPECT_EQ(ids, expected);
  // Listing every vertex asks first; No gives nothing.
  std::vector<int> all(static_cast<std::size_t>(gVertexCount));
  for (int v = 0; v < gVertexCount; ++v) all[v] = v;
  // With No as the default answer, the confirmation asked for the full vertex list is declined.
  Ui().defaultYesNo = false;
  EXPECT_TRUE(FindTrianglesOfVertices(all.data(), gVertexCount).empty());
  EXPECT_EQ(Ui().questions.size(), 1u);
}

TEST(CornerCosines, ZeroLengthEdgesNeverFail) {
  float c[3];
  CornerCosines(Float3{0, 0, 0}, Float3{0, 0, 0}, Float3{1, 0, 0}, c);
  // With two coincident corners, the cosines at the zero-length corners come out as -1 instead of
  // failing; the third corner sees the same edge twice, so its cosine is near 1.
  EXPECT_EQ(c[0], -1.0f);
  EXPECT_EQ(c[1], -1.0f);
  EXPECT_GE(c[2], 1e-4f);
  EXPECT_EQ(CosineLimit(90.0), static_cast<float>(std::cos(90.0 * 3.14159265358979323846 / 180.0)));
  // A 120-degree limit gives 0, not cos 120 = -0.5.
  EXPECT_EQ(CosineLimit(120.0), 0.0f);
}
