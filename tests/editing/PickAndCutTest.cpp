/*
 * Checks projection to window pixels, rectangle picking and deletion of vertices and triangles,
 * the cutting-plane normals, compact renumbering, the two-plane wedge cut and mirroring.
 * PixelProjection uses identity matrices over a 200 x 200 viewport, so rectangles can be given
 * directly in pixels. Each pick sequence needs picking switched on first with SetVertexPicking or
 * SetTrianglePicking. The following Delete call then acts on the last pick. The cutting tests set
 * the plane normals with ComputeCuttingPlaneNormals before CutModelWithPlanes reads them from the
 * globals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/model/Normals.h"
#include "editing/CuttingPlanes.h"
#include "editing/PickDelete.h"
#include "editing/Transforms.h"
#include "app/model/Geometry.h"
#include "tests/editing/EditingFixtures.h"

namespace {

using PickDelete = ModelTest;
using CuttingPlanes = ModelTest;

// Model coordinates are window pixels: identity matrices over a 2 x 2 clip square of 200 x 200 pixels,
// so the pixel is 100 (x + 1).
PickProjection PixelProjection() {
  PickProjection p{};
  // Indices 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix, giving identity for both matrices.
  for (int i = 0; i < 4; ++i) p.modelView[5 * i] = p.projection[5 * i] = 1.0;
  p.viewport[2] = p.viewport[3] = 200;
  return p;
}

// The inverse of the pixel mapping: pixel 60 gives -0.4, and 100 * (-0.4 + 1) = 60.
Float3 AtPixel(float x, float y) { return Float3{x / 100.0f - 1.0f, y / 100.0f - 1.0f, 0}; }

MeshData PixelGrid() {
  MeshData m;
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 5; ++i) m.vertices.push_back(AtPixel(50.0f * i, 50.0f * j));
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      // For the cell at column i and row j, a + 1 is to the right, a + 5 above and a + 6
      // diagonally across; both triangles share the a to a + 6 diagonal, giving 32 triangles.
      const int a = 5 * j + i;
      m.triangles.push_back(Int3{a, a + 1, a + 6});
      m.triangles.push_back(Int3{a, a + 6, a + 5});
    }
  return m;
}

}  // namespace

TEST(ProjectToWindow, GivesWindowPixels) {
  Float3 w;
  ASSERT_TRUE(ProjectToWindow(AtPixel(60, 140), PixelProjection(), &w));
  EXPECT_NEAR(w.x, 60.0f, 1e-3f);
  EXPECT_NEAR(w.y, 140.0f, 1e-3f);
  // Depth z = 0 maps to the middle of the window depth range, (0 + 1) / 2.
  EXPECT_NEAR(w.z, 0.5f, 1e-6f);
}

TEST_F(PickDelete, EitherDragDirectionPicksTheSamePointsEdgesIncluded) {
  LoadIntoModel(PixelGrid());
  SetVertexPicking(true);
  // Points at 0 and 50 on each axis lie on the border and count, giving 2 x 2 = 4.
  PickVerticesInRectangle(0, 0, 50, 50, PixelProjection());  // the rectangle's edges run through points
  EXPECT_EQ(gPickedVertexCount, 4);
  PickVerticesInRectangle(50, 50, 0, 0, PixelProjection());
  EXPECT_EQ(gPickedVertexCount, 4);
  PickVerticesInRectangle(200, 0, 0, 200, PixelProjection());
  EXPECT_EQ(gPickedVertexCount, 25);
}

TEST_F(PickDelete, TrianglesNeedAllThreeCornersInside) {
  LoadIntoModel(PixelGrid());
  SetTrianglePicking(true);
  // Only the four corners of cell (0, 0) fall inside; every neighbouring triangle uses a corner at
  // pixel 100.
  PickTrianglesInRectangle(-10, -10, 60, 60, PixelProjection());
  EXPECT_EQ(gPickedTriangleCount, 2);  // the first quad; the neighbours have a corner outside
  ASSERT_EQ(DeletePickedTriangles(), 1);
  // 32 - 2 = 30.
  EXPECT_EQ(gTriangleCount, 30);
  EXPECT_EQ(gPickedTriangleCount, 0);
  ExpectValidModel();
  // Picking stays on for the next drag.
  EXPECT_EQ(gPickTrianglesOn, 1);
}

TEST_F(PickDelete, CoincidentVerticesGoTogetherAndNothingElse) {
  MeshData cloud;
  // Indices 0 and 2 are at the same pixel, so a rectangle around one takes both.
  cloud.vertices = {AtPixel(25, 25), AtPixel(100, 100), AtPixel(25, 25), AtPixel(175, 175)};
  LoadIntoModel(cloud);
  AllocateColorArray();
  // Red holds the original index, so the survivors' colours show that colours moved with their
  // vertices.
  for (int v = 0; v < 4; ++v) gVertexColors[v] = ColorRGBA{float(v), 0, 0, 1};
  SetVertexPicking(true);
  PickVerticesInRectangle(10, 10, 30, 30, PixelProjection());
  ASSERT_EQ(gPickedVertexCount, 2);
  EXPECT_EQ(DeletePickedVertices(), 2);
  ASSERT_EQ(gVertexCount, 2);
  EXPECT_EQ(gVertexColors[0].r, 1.0f);
  EXPECT_EQ(gVertexColors[1].r, 3.0f);
  EXPECT_EQ(gPickedVertexCount, 0);
  EXPECT_EQ(DeletePickedVertices(), 0);  // a second Apply does nothing
}

TEST_F(PickDelete, RemovingPointsOfAMeshTakesTheirTrianglesAndRenumbers) {
  LoadIntoModel(PixelGrid());
  SetVertexPicking(true);
  // The centre is vertex 12; six triangles of this grid use it, so 32 - 6 = 26 remain.
  PickVerticesInRectangle(90, 90, 110, 110, PixelProjection());  // the centre vertex
  ASSERT_EQ(gPickedVertexCount, 1);
  EXPECT_EQ(DeletePickedVertices(), 1);
  EXPECT_EQ(gVertexCount, 24);
  EXPECT_EQ(gTriangleCount, 32 - 6);
  ExpectValidModel();
}

TEST_F(PickDelete, SwitchingOnForgetsTheLastPickAndListsFollowTheModel) {
  LoadIntoModel(PixelGrid());
  SetVertexPicking(true);
  PickVerticesInRectangle(0, 0, 200, 200, PixelProjection());
  SetVertexPicking(false);
  SetVertexPicking(true);
  EXPECT_EQ(gPickedVertexCount, 0);
  EXPECT_EQ(DeletePickedVertices(), 0);
  // The model grows after picking was switched on: the list grows with it.
  MeshData bigger = PixelGrid();
  // Fifty extra points bring the model to 75 vertices.
  for (int i = 0; i < 50; ++i) bigger.vertices.push_back(AtPixel(100, 100));
  const int on = gPickVerticesOn;
  const Float3* list = gPickedVertices;
  LoadIntoModel(bigger);  // ResetSystem frees the lists; the flag stays
  EXPECT_EQ(gPickVerticesOn, on);
  EXPECT_EQ(gPickedVertices, nullptr);
  (void)list;
  SetVertexPicking(true);
  SetTrianglePicking(true);
  // The pick list is allocated while the count is 0, then the count is restored to 75.
  gVertexCount = 0;  // a list sized for an empty model ...
  SetVertexPicking(true);
  gVertexCount = static_cast<int>(bigger.vertices.size());
  PickVerticesInRectangle(0, 0, 200, 200, PixelProjection());  // ... never takes more than it holds
  // All 75 points are picked, so the list must have grown to at least the model size.
  EXPECT_EQ(gPickedVertexCount, gVertexCount);
  EXPECT_GE(gPickedVertexCapacity, gVertexCount);
}

TEST(CuttingPlaneNormals, HorizontalAndUnit) {
  Float3 n1, n2;
  // With direction (1, 0, 0) and angles 0 and 0.15, the second normal is the first, (0, -1, 0),
  // turned by 0.15 rad about z.
  ComputeCuttingPlaneNormals(2.0f, Float3{1, 0, 0}, 0.0f, 0.15f, &n1, &n2);
  EXPECT_TRUE(Near(n1, Float3{0, -1, 0}));
  EXPECT_NEAR(n2.x, std::sin(0.15f), 1e-6f);
  EXPECT_NEAR(n2.y, -std::cos(0.15f), 1e-6f);
  ComputeCuttingPlaneNormals(2.0f, Float3{0, 0, 0}, 0.0f, 0.15f, &n1, &n2);
  // A zero direction gives a zero normal rather than a non-finite one.
  EXPECT_TRUE(Near(n1, Float3{}));
}

TEST(CompactIndices, RankAmongDistinctIds) {
  const int ids[] = {3, 3, 7, 9, 9, 9};
  int out[6];
  // Each id is replaced by its rank among the distinct values (3, 7, 9 become 0, 1, 2), and the
  // distinct count is returned.
  EXPECT_EQ(AssignCompactIndices(ids, out, 6), 3);
  const int expected[] = {0, 0, 1, 2, 2, 2};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], expected[i]);
}

TEST_F(CuttingPlanes, KeepsTheThinSliceAboveTheDepth) {
  // About the origin, and moved away with the planes hinged on the middle of the view (its framing centre).
  for (const Float3& hinge : {Float3{}, Float3{5.0f, -3.0f, 2.0f}}) {
    SCOPED_TRACE(hinge.x);
    // A fan of small triangles around the hinge's z-axis, above and below the hinge.
    MeshData m;
    for (int k = 0; k < 72; ++k)
      for (float z : {1.0f, -1.0f}) {
        // Triangle k spans angles 5k degrees + 0.01 rad to + 0.03 rad, and its inner corner is
        // raised by 0.1.
        const float a = k * 5 * 3.14159265f / 180 + 0.01f, b = a + 0.02f;
        const int base = static_cast<int>(m.vertices.size());
        m.vertices.push_back({hinge.x + std::cos(a), hinge.y + std::sin(a), hinge.z + z});
        m.vertices.push_back({hinge.x + std::cos(b), hinge.y + std::sin(b), hinge.z + z});
        m.vertices.push_back({hinge.x + 0.5f * std::cos(a), hinge.y + 0.5f * std::sin(a), hinge.z + z + 0.1f});
        m.triangles.push_back({base, base + 1, base + 2});
      }
    LoadIntoModel(m);
    AllocateColorArray();
    for (int v = 0; v < gVertexCount; ++v) gVertexColors[v] = ColorRGBA{gVertices[v].x, gVertices[v].y, 0, 1};
    gCuttingPlaneHinge = hinge;
    // The first argument is the hinge's height below the top of the bounding box.
    ComputeCuttingPlaneNormals(gBoundingBoxMax.z - hinge.z, Float3{1, 0, 0.5f}, 0.0f, 0.15f, &gCuttingPlaneNormal1,
                               &gCuttingPlaneNormal2);
    ASSERT_TRUE(CutModelWithPlanes(0.0f, 0.15f));
    // 0.15 rad is about 8.6 degrees: the triangles at 0 and 5 degrees.
    EXPECT_EQ(gTriangleCount, 2);
    EXPECT_EQ(gVertexCount, 6);
    for (int v = 0; v < gVertexCount; ++v) {
      EXPECT_GT(gVertices[v].z, hinge.z);
      // Red was set to x before the cut, so a match shows colours stayed with their vertices.
      EXPECT_EQ(gVertexColors[v].r, gVertices[v].x) << v;
    }
    ExpectValidModel();
  }
  // The hinge is a global, so it is reset for other tests.
  gCuttingPlaneHinge = Float3{};
}

TEST_F(CuttingPlanes, RenumbersByAscendingOldIdAndRefusesAnEmptyWedge) {
  MeshData m;
  for (int i = 0; i < 10; ++i) m.vertices.push_back({-5.0f, 0.0f, 1.0f});  // outside the wedge
  m.vertices[3] = {1.0f, 0.01f, 1};
  m.vertices[7] = {1.0f, 0.1f, 1};
  m.vertices[9] = {2.0f, 0.05f, 1};
  // Only vertices 3, 7 and 9 lie in the wedge, so only the second triangle can survive.
  m.triangles = {{0, 1, 2}, {7, 3, 9}};
  LoadIntoModel(m);
  ComputeCuttingPlaneNormals(2.0f, Float3{1, 0, 0}, 0.0f, 0.15f, &gCuttingPlaneNormal1, &gCuttingPlaneNormal2);
  ASSERT_TRUE(CutModelWithPlanes(0.0f, 0.15f));
  ASSERT_EQ(gTriangleCount, 1);
  ASSERT_EQ(gVertexCount, 3);
  // Old ids in ascending order 3, 7, 9 become 0, 1, 2, so {7, 3, 9} becomes {1, 0, 2}.
  EXPECT_EQ(gTriangles[0].v0, 1);
  EXPECT_EQ(gTriangles[0].v1, 0);
  EXPECT_EQ(gTriangles[0].v2, 2);
  EXPECT_EQ(gVertices[0].y, 0.01f);
  // Three Ctrl + Down from the start: a wedge of no width keeps nothing, and the model stays.
  double angle = 0.15;
  // Three steps of 0.05 from 0.15 leave a width of about zero.
  for (int i = 0; i < 3; ++i) angle -= 0.05;
  ComputeCuttingPlaneNormals(2.0f, Float3{1, 0, 0}, 0.0f, static_cast<float>(angle), &gCuttingPlaneNormal1,
                             &gCuttingPlaneNormal2);
  // A cut that keeps nothing returns false and leaves the model as it was.
  EXPECT_FALSE(CutModelWithPlanes(0.0f, static_cast<float>(angle)));
  EXPECT_EQ(gTriangleCount, 1);
}

TEST_F(CuttingPlanes, MirrorAndNegativeScaleKeepFacesOutwards) {
  for (int mirror = 0; mirror < 4; ++mirror) {
    LoadIntoModel(MakeIcosphere(1, 1.0f));
    if (mirror == 0) MirrorInPlaneYZ();
    if (mirror == 1) MirrorInPlaneXZ();
    if (mirror == 2) MirrorInPlaneXY();
    if (mirror == 3) ScaleModel(-2.0, ModelPart::All);
    float volume = 0, area = 0;
    Float3 centre;
    ComputeVolumeAreaAndCentre(&volume, &area, &centre);
    // Each mirror and the negative scale flip handedness; a positive volume shows the triangle
    // winding was turned to keep faces outward.
    EXPECT_GT(volume, 0.0f) << mirror;
  }
}
