/*
 * Checks conversions among PCL polygon meshes and point clouds, VTK poly data and the model's flat
 * arrays. MakeBlob builds raw point blobs by hand so tests can drop fields, add polygons with bad
 * indices or claim more points than the bytes hold. Colour tests cover float-to-byte truncation
 * and clamping, and round trips go through poly data and back.
 */
#include <gtest/gtest.h>
#include <pcl/PolygonMesh.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "app/model/PclConversions.h"
#include "app/model/VtkConversions.h"
#include "tests/geometry/GeometryFixtures.h"

namespace {

// A blob of points with float fields at consecutive offsets (rgb as a packed 32-bit value).
pcl::PolygonMesh MakeBlob(const std::vector<std::string>& fieldNames, int points, std::uint32_t width = 0) {
  // Each field takes 4 bytes in the listed order, so point_step is 4 per field; a non-zero width
  // can claim more points than the data holds. Float fields hold i + 0.1 · f, so field 2 of point
  // 2 is 2.2, and rgb packs red 255, green 128, blue 0.
  pcl::PolygonMesh mesh;
  std::uint32_t offset = 0;
  for (const std::string& name : fieldNames) {
    pcl::PCLPointField field;
    field.name = name;
    field.offset = offset;
    field.datatype = name == "rgb" ? pcl::PCLPointField::UINT32 : pcl::PCLPointField::FLOAT32;
    field.count = 1;
    mesh.cloud.fields.push_back(field);
    offset += 4;
  }
  mesh.cloud.point_step = offset;
  mesh.cloud.width = width ? width : static_cast<std::uint32_t>(points);
  mesh.cloud.height = 1;
  mesh.cloud.data.resize(static_cast<std::size_t>(offset) * points);
  for (int i = 0; i < points; ++i) {
    for (std::size_t f = 0; f < fieldNames.size(); ++f) {
      std::uint8_t* at = mesh.cloud.data.data() + i * offset + f * 4;
      if (fieldNames[f] == "rgb") {
        const std::uint32_t packed = (255u << 16) | (128u << 8) | 0u;
        std::memcpy(at, &packed, 4);
      } else {
        const float value = static_cast<float>(i) + 0.1f * static_cast<float>(f);
        std::memcpy(at, &value, 4);
      }
    }
  }
  return mesh;
}

TEST(PclConversions, BlobWithColoursAndNoPolygons) {
  pcl::PolygonMesh mesh = MakeBlob({"x", "y", "z", "rgb"}, 3);
  vtkSmartPointer<vtkPolyData> data;
  // Colours become an array named Colors scaled to 0..1: 255 gives 1, 128 gives 128 / 255 ≈
  // 0.50196 and 0 gives 0.
  EXPECT_EQ(ConvertPolygonMeshToPolyData(mesh, data), 3);
  EXPECT_EQ(data->GetNumberOfCells(), 0);
  vtkDataArray* colors = data->GetPointData()->GetScalars();
  ASSERT_NE(colors, nullptr);
  EXPECT_STREQ(colors->GetName(), "Colors");
  EXPECT_FLOAT_EQ(static_cast<float>(colors->GetComponent(2, 0)), 1.0f);
  EXPECT_NEAR(colors->GetComponent(2, 1), 0.50196, 1e-5);
  EXPECT_EQ(colors->GetComponent(2, 2), 0.0);
  double p[3];
  data->GetPoint(2, p);
  EXPECT_FLOAT_EQ(static_cast<float>(p[2]), 2.2f);
}

// Without a z field no point is read, and the triangle and the colour array are dropped as well.
TEST(PclConversions, BlobWithoutZGivesNoPointsAndNoPolygons) {
  pcl::PolygonMesh mesh = MakeBlob({"x", "y", "rgb"}, 3);
  pcl::Vertices triangle;
  triangle.vertices = {0, 1, 2};
  mesh.polygons.push_back(triangle);
  vtkSmartPointer<vtkPolyData> data;
  EXPECT_EQ(ConvertPolygonMeshToPolyData(mesh, data), 0);
  EXPECT_EQ(data->GetNumberOfPoints(), 0);
  EXPECT_EQ(data->GetNumberOfPolys(), 0);  // polygons over missing points would crash VTK later
  EXPECT_EQ(data->GetPointData()->GetNumberOfArrays(), 0);
}

// The quad is kept but the triangle naming point 7 of 4 is dropped. Normal field 5 of point 1
// holds 1 + 0.5 = 1.5.
TEST(PclConversions, PolygonsNormalsAndShortBlobs) {
  pcl::PolygonMesh mesh = MakeBlob({"x", "y", "z", "normal_x", "normal_y", "normal_z"}, 4);
  pcl::Vertices quad, bad;
  quad.vertices = {0, 1, 2, 3};
  bad.vertices = {0, 1, 7};
  mesh.polygons = {quad, bad};
  vtkSmartPointer<vtkPolyData> data;
  ASSERT_EQ(ConvertPolygonMeshToPolyData(mesh, data), 4);
  EXPECT_EQ(data->GetNumberOfPolys(), 1);
  ASSERT_NE(data->GetPointData()->GetNormals(), nullptr);
  EXPECT_FLOAT_EQ(static_cast<float>(data->GetPointData()->GetNormals()->GetComponent(1, 2)), 1.5f);
  // A header that promises more points than the bytes hold: only the points that are there.
  pcl::PolygonMesh shortBlob = MakeBlob({"x", "y", "z"}, 2, 1000);
  EXPECT_EQ(ConvertPolygonMeshToPolyData(shortBlob, data), 2);
}

TEST(PclConversions, ColourBytesAreTruncatedAndClamped) {
  const Float3 xyz[4] = {{1, 2, 3}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  const ColorRGBA colors[4] = {{1, 0.5f, 0, 1}, {1.2f, -0.1f, 0.999f, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
  pcl::PointCloud<pcl::PointXYZRGB> cloud;
  ConvertArraysToPointCloudXYZRGB(xyz, colors, 4, &cloud);
  ASSERT_EQ(cloud.size(), 4u);
  EXPECT_EQ(cloud[0].r, 255);
  EXPECT_EQ(cloud[0].g, 127);
  EXPECT_EQ(cloud[0].b, 0);
  EXPECT_EQ(cloud[1].r, 255);  // 1.2 would wrap to 50
  EXPECT_EQ(cloud[1].g, 0);
  EXPECT_EQ(cloud[1].b, 254);
  EXPECT_EQ(cloud[0].z, 3.0f);
  Float3 back[4];
  ColorRGBA backColors[4];
  int count = 0;
  ConvertPointCloudXYZRGBToArrays(cloud, back, backColors, &count);
  EXPECT_EQ(count, 4);
  EXPECT_FLOAT_EQ(backColors[0].g, 127 / 255.0f);
  EXPECT_EQ(backColors[0].a, 1.0f);
  EXPECT_EQ(ColorComponentToByte(std::nanf("")), 0);
}

// A cloud keeps its 640 × 480 organised shape only when the count matches; 1000 points make it a
// single row of 1000.
TEST(PclConversions, OrganisedShapeKeptOnlyForTheSameCount) {
  pcl::PointCloud<pcl::PointXYZ> cloud;
  cloud.width = 640;
  cloud.height = 480;
  cloud.points.resize(640 * 480);
  std::vector<Float3> points(640 * 480, Float3{1, 1, 1});
  ConvertArrayToPointCloudXYZ(points.data(), 640 * 480, &cloud);
  EXPECT_EQ(cloud.width, 640u);
  EXPECT_EQ(cloud.height, 480u);
  ConvertArrayToPointCloudXYZ(points.data(), 1000, &cloud);
  EXPECT_EQ(cloud.width, 1000u);
  EXPECT_EQ(cloud.height, 1u);
  EXPECT_EQ(cloud.size(), 1000u);
}

// Empty clouds leave the count at 42 and never touch the null arrays; a null array with count 0 is
// accepted.
TEST(PclConversions, EmptyCloudWritesNothing) {
  pcl::PointCloud<pcl::PointXYZ> empty;
  int count = 42;
  ConvertPointCloudXYZToArray(empty, nullptr, &count);
  EXPECT_EQ(count, 42);
  pcl::PointCloud<pcl::PointXYZRGB> emptyRgb;
  ConvertPointCloudXYZRGBToArrays(emptyRgb, nullptr, nullptr, &count);
  EXPECT_EQ(count, 42);
  ConvertArrayToPointCloudXYZ(nullptr, 0, nullptr);
}

// 0.4 · 255 = 102 gives green 102. Writing the shifted cloud back replaces only the points, so
// point 1 moves from x 1 to 2 while the four polygons and the colours remain; the plain XYZ path
// then carries that x through to the arrays.
TEST(PclConversions, PolyDataRoundTripWithColours) {
  const MeshData tetra = MakeTetrahedron();
  std::vector<ColorRGBA> colors(4, ColorRGBA{0.2f, 0.4f, 1.0f, 1});
  vtkSmartPointer<vtkPolyData> data;
  ASSERT_TRUE(ConvertArraysToPolyData(tetra.vertices.data(), tetra.triangles.data(), colors.data(), 4, 4, data));
  pcl::PointCloud<pcl::PointXYZRGB> cloud;
  ConvertPolyDataToPointCloudXYZRGB(data, &cloud);
  ASSERT_EQ(cloud.size(), 4u);
  EXPECT_EQ(cloud[3].z, 1.0f);
  EXPECT_EQ(cloud[3].g, 102);
  for (auto& p : cloud) p.x += 1.0f;
  ConvertPointCloudXYZRGBToPolyData(cloud, data);
  double p[3];
  data->GetPoint(1, p);
  EXPECT_EQ(p[0], 2.0);
  EXPECT_EQ(data->GetNumberOfPolys(), 4);  // the rest of the poly data stays
  EXPECT_NEAR(data->GetPointData()->GetScalars()->GetComponent(0, 1), 0.4, 1e-6);

  pcl::PointCloud<pcl::PointXYZ> plain;
  ConvertPolyDataToPointCloudXYZ(data, &plain);
  ASSERT_EQ(plain.size(), 4u);
  ConvertPointCloudXYZToPolyData(plain, data);
  Float3 back[4];
  int count = 0;
  ConvertPointCloudXYZToArray(plain, back, &count);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(back[1].x, 2.0f);
}

}  // namespace
