/*
 * Converts between PCL point clouds or polygon meshes, VTK poly data and flat Float3 / ColorRGBA
 * arrays. ConvertPolygonMeshToPolyData parses the mesh's raw cloud blob itself: it finds the
 * coordinate, colour and normal fields by name and checks that each fits inside one point. It then
 * caps the point count by the bytes present and copies points, valid polygons, packed colours and
 * normals into VTK arrays. Conversions that write a cloud size it through ResizeCloud. Colour
 * bytes become floats by dividing by 255, and floats go back through ColorComponentToByte. Most
 * converters catch std::exception, pass it to ReportEscapedFailure and return with partial output.
 */
#include "app/model/PclConversions.h"

#include <pcl/PolygonMesh.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "app/model/VtkConversions.h"

namespace {

// The cloud shape rule: an organised cloud of the right size keeps its shape.
template <class Cloud>
void ResizeCloud(Cloud* cloud, std::size_t n) {
  // The point vector is resized first; the shape then changes only when width * height disagrees
  // with n. Example: a 640 x 480 cloud resized to 307200 stays 640 x 480, but resized to 1000 it
  // becomes 1000 x 1.
  cloud->points.resize(n);
  if (static_cast<std::size_t>(cloud->width) * cloud->height != n) {
    cloud->width = static_cast<std::uint32_t>(n);
    cloud->height = 1;
  }
}

// One field of a cloud blob as far as it can be read: its byte offset and width within a point.
struct BlobField {
  // present is true only for a field that was found by name and whose bytes lie within point_step.
  bool present = false;
  std::uint32_t offset = 0;
  std::uint8_t datatype = 0;
};

// Byte width per PCL datatype; FLOAT64 and any unrecognised value count as 8. Used for the fit
// check and to require a 4-byte colour field.
int FieldSize(std::uint8_t datatype) {
  switch (datatype) {
    case pcl::PCLPointField::INT8:
    case pcl::PCLPointField::UINT8:
      return 1;
    case pcl::PCLPointField::INT16:
    case pcl::PCLPointField::UINT16:
      return 2;
    case pcl::PCLPointField::INT32:
    case pcl::PCLPointField::UINT32:
    case pcl::PCLPointField::FLOAT32:
      return 4;
    default:
      return 8;
  }
}

// memcpy from the byte pointer reads a value at any offset without alignment or aliasing trouble;
// doubles are narrowed to float.
float ReadCoordinate(const std::uint8_t* point, const BlobField& field) {
  if (field.datatype == pcl::PCLPointField::FLOAT64) {
    double d;
    std::memcpy(&d, point + field.offset, sizeof d);
    return static_cast<float>(d);
  }
  float f;
  std::memcpy(&f, point + field.offset, sizeof f);
  return f;
}

bool IsCoordinateType(std::uint8_t datatype) {
  return datatype == pcl::PCLPointField::FLOAT32 || datatype == pcl::PCLPointField::FLOAT64;
}

// Valid only for points whose data type was set to float, so the downcast succeeds; the pointer
// runs x0, y0, z0, x1, and so on.
float* FloatPoints(vtkPoints* points) { return vtkFloatArray::SafeDownCast(points->GetData())->GetPointer(0); }

template <class Cloud>
void FillPolyDataPoints(const Cloud& cloud, vtkPolyData* data) {
  // Replaces the points of data with a new float array, one point per cloud entry; the existing
  // point data arrays are left as they are.
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToFloat();
  points->SetNumberOfPoints(static_cast<vtkIdType>(cloud.size()));
  float* xyz = FloatPoints(points);
  for (std::size_t i = 0; i < cloud.size(); ++i, xyz += 3) {
    xyz[0] = cloud[i].x;
    xyz[1] = cloud[i].y;
    xyz[2] = cloud[i].z;
  }
  data->SetPoints(points);
}

// A new 3-component "Colors" float array of n tuples and its values.
vtkSmartPointer<vtkFloatArray> NewColorArray(vtkIdType n, float** values) {
  auto colors = vtkSmartPointer<vtkFloatArray>::New();
  colors->SetName("Colors");
  colors->SetNumberOfComponents(3);
  colors->SetNumberOfTuples(n);
  *values = colors->GetPointer(0);
  return colors;
}

}  // namespace

int ConvertPolygonMeshToPolyData(const pcl::PolygonMesh& mesh, vtkSmartPointer<vtkPolyData>& out) {
  try {
    // out is replaced before anything is read and gets a point set at once, so GetPoints below is
    // non-null even when n is 0.
    out = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToFloat();
    out->SetPoints(points);
    auto cells = vtkSmartPointer<vtkCellArray>::New();

    const pcl::PCLPointCloud2& blob = mesh.cloud;
    const std::uint32_t step = blob.point_step;
    BlobField x, y, z, rgb, rgba, nx, ny, nz;
    // Any other fields are ignored; if a name appears twice in the blob, the later field wins.
    const std::pair<const char*, BlobField*> wanted[] = {{"x", &x},         {"y", &y},         {"z", &z},
                                                         {"rgb", &rgb},     {"rgba", &rgba},   {"normal_x", &nx},
                                                         {"normal_y", &ny}, {"normal_z", &nz}};
    for (const pcl::PCLPointField& field : blob.fields) {
      for (const auto& [name, target] : wanted) {
        if (field.name != name) continue;
        // A field that does not fit inside a point cannot be read.
        const bool fits = static_cast<std::uint64_t>(field.offset) + FieldSize(field.datatype) <= step;
        *target = BlobField{fits, field.offset, field.datatype};
      }
    }
    // Coordinates must all be FLOAT32 or FLOAT64; otherwise n is 0 and the result has no points,
    // polygons, colours or normals.
    const bool hasXyz = x.present && y.present && z.present && IsCoordinateType(x.datatype) &&
                        IsCoordinateType(y.datatype) && IsCoordinateType(z.datatype);
    // Example: width 100, height 1, step 32 and 3000 data bytes give 100, capped to 3000 / 32 = 93
    // points.
    std::uint64_t n = hasXyz ? static_cast<std::uint64_t>(blob.width) * blob.height : 0;
    // Never read past the blob's bytes.
    if (step == 0) n = 0;
    else if (n > blob.data.size() / step) n = blob.data.size() / step;

    points->SetNumberOfPoints(static_cast<vtkIdType>(n));
    if (n > 0) {
      float* xyz = FloatPoints(points);
      for (std::uint64_t i = 0; i < n; ++i, xyz += 3) {
        const std::uint8_t* p = blob.data.data() + i * step;
        xyz[0] = ReadCoordinate(p, x);
        xyz[1] = ReadCoordinate(p, y);
        xyz[2] = ReadCoordinate(p, z);
      }
    }

    // Polygons only over points that exist.
    if (n > 0 && !mesh.polygons.empty()) {
      // Sized by the valid polygons first, then filled straight into VTK's own arrays.
      const auto valid = [n](const pcl::Vertices& polygon) {
        if (polygon.vertices.empty()) return false;
        for (auto id : polygon.vertices)
          if (static_cast<std::uint64_t>(id) >= n) return false;
        return true;
      };
      // First pass counts only, so both arrays can be sized exactly before the second pass fills
      // them.
      vtkIdType cellCount = 0, idCount = 0;
      for (const auto& polygon : mesh.polygons)
        if (valid(polygon)) {
          ++cellCount;
          idCount += static_cast<vtkIdType>(polygon.vertices.size());
        }
      auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
      auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
      // offsets holds cellCount + 1 entries, where cell k spans connectivity[o[k], o[k+1]).
      // Example: a triangle then a quad give offsets 0, 3, 7 and 7 connectivity ids.
      offsets->SetNumberOfValues(cellCount + 1);
      connectivity->SetNumberOfValues(idCount);
      vtkIdType* o = offsets->GetPointer(0);
      vtkIdType* c = connectivity->GetPointer(0);
      vtkIdType cell = 0, used = 0;
      o[0] = 0;
      for (const auto& polygon : mesh.polygons) {
        if (!valid(polygon)) continue;
        for (auto id : polygon.vertices) c[used++] = static_cast<vtkIdType>(id);
        o[++cell] = used;
      }
      cells->SetData(offsets, connectivity);
      out->SetPolys(cells);
    }

    // rgb is preferred over rgba, and the colour is used only when its field is 4 bytes wide.
    const BlobField& color = rgb.present ? rgb : rgba;
    if (n > 0 && color.present && FieldSize(color.datatype) == 4) {
      float* rgbValues = nullptr;
      auto colors = NewColorArray(static_cast<vtkIdType>(n), &rgbValues);
      for (std::uint64_t i = 0; i < n; ++i, rgbValues += 3) {
        std::uint32_t v;
        std::memcpy(&v, blob.data.data() + i * step + color.offset, sizeof v);
        // The value is read in host byte order; bits 16–23 are red, 8–15 green and 0–7 blue, and
        // the top byte is ignored. Example: 0x00FF8000 gives (1, 0.502, 0).
        rgbValues[0] = ((v >> 16) & 255) / 255.0f;
        rgbValues[1] = ((v >> 8) & 255) / 255.0f;
        rgbValues[2] = (v & 255) / 255.0f;
      }
      out->GetPointData()->SetScalars(colors);
    }

    // Normals follow the same rule as coordinates: all three present and of a float type.
    if (n > 0 && nx.present && ny.present && nz.present && IsCoordinateType(nx.datatype) &&
        IsCoordinateType(ny.datatype) && IsCoordinateType(nz.datatype)) {
      auto normals = vtkSmartPointer<vtkFloatArray>::New();
      normals->SetNumberOfComponents(3);
      normals->SetNumberOfTuples(static_cast<vtkIdType>(n));
      float* v = normals->GetPointer(0);
      for (std::uint64_t i = 0; i < n; ++i, v += 3) {
        const std::uint8_t* p = blob.data.data() + i * step;
        v[0] = ReadCoordinate(p, nx);
        v[1] = ReadCoordinate(p, ny);
        v[2] = ReadCoordinate(p, nz);
      }
      out->GetPointData()->SetNormals(normals);
    }
    // Returns the number of points created, which is n here.
    return out->GetPoints() ? static_cast<int>(out->GetNumberOfPoints()) : 0;
  } catch (const std::exception&) {
    // On failure out may hold a partly built poly data, but 0 is returned.
    ReportEscapedFailure(std::current_exception());
    return 0;
  }
}

// Goes through a temporary Float3 buffer and then ConvertArrayToPointCloudXYZ. Null or empty input
// leaves cloud untouched.
void ConvertPolyDataToPointCloudXYZ(vtkPolyData* data, pcl::PointCloud<pcl::PointXYZ>* cloud) {
  if (!data || !cloud || data->GetNumberOfPoints() <= 0) return;
  try {
    const vtkIdType n = data->GetNumberOfPoints();
    std::vector<Float3> xyz(static_cast<std::size_t>(n));
    ConvertVtkPointsToArray(data->GetPoints(), xyz.data());
    ConvertArrayToPointCloudXYZ(xyz.data(), static_cast<int>(n), cloud);
  } catch (const std::exception&) {
    ReportEscapedFailure(std::current_exception());
  }
}

// Colours are written only when PolyDataHasColors reports them. Otherwise r, g and b of each point
// keep whatever the cloud held or new points were given.
void ConvertPolyDataToPointCloudXYZRGB(vtkPolyData* data, pcl::PointCloud<pcl::PointXYZRGB>* cloud) {
  if (!data || !cloud || data->GetNumberOfPoints() <= 0) return;
  try {
    const vtkIdType n = data->GetNumberOfPoints();
    ResizeCloud(cloud, static_cast<std::size_t>(n));
    std::vector<Float3> xyz(static_cast<std::size_t>(n));
    std::vector<ColorRGBA> colors;
    if (PolyDataHasColors(data)) colors.resize(static_cast<std::size_t>(n));
    ConvertVtkPointsToArray(data->GetPoints(), xyz.data());
    if (!colors.empty()) ConvertPolyDataToArrays(data, nullptr, nullptr, colors.data());
    for (vtkIdType i = 0; i < n; ++i) {
      pcl::PointXYZRGB& q = (*cloud)[i];
      q.x = xyz[i].x;
      q.y = xyz[i].y;
      q.z = xyz[i].z;
      if (colors.empty()) continue;
      q.r = ColorComponentToByte(colors[i].r);
      q.g = ColorComponentToByte(colors[i].g);
      q.b = ColorComponentToByte(colors[i].b);
    }
  } catch (const std::exception&) {
    ReportEscapedFailure(std::current_exception());
  }
}

void ConvertPointCloudXYZToPolyData(const pcl::PointCloud<pcl::PointXYZ>& cloud, vtkPolyData* data) {
  if (!data || cloud.empty()) return;
  try {
    FillPolyDataPoints(cloud, data);
  } catch (const std::exception&) {
    ReportEscapedFailure(std::current_exception());
  }
}

// Whether data had colours is read before its points are replaced. Only then is its scalar array
// replaced by a fresh "Colors" array sized to the cloud; otherwise the old point data is kept as
// it was.
void ConvertPointCloudXYZRGBToPolyData(const pcl::PointCloud<pcl::PointXYZRGB>& cloud, vtkPolyData* data) {
  if (!data || cloud.empty()) return;
  try {
    const bool hadColors = PolyDataHasColors(data) != 0;
    FillPolyDataPoints(cloud, data);
    if (!hadColors) return;
    float* c = nullptr;
    auto colors = NewColorArray(static_cast<vtkIdType>(cloud.size()), &c);
    for (std::size_t i = 0; i < cloud.size(); ++i, c += 3) {
      c[0] = cloud[i].r / 255.0f;
      c[1] = cloud[i].g / 255.0f;
      c[2] = cloud[i].b / 255.0f;
    }
    data->GetPointData()->SetScalars(colors);
  } catch (const std::exception&) {
    ReportEscapedFailure(std::current_exception());
  }
}

// ResizeCloud only settles width and height here, since the vector already holds count points; a
// previous shape that matches count is kept.
void ConvertArrayToPointCloudXYZ(const Float3* xyz, int count, pcl::PointCloud<pcl::PointXYZ>* cloud) {
  if (!xyz || !cloud || count <= 0) return;
  try {
    // Each point built once in place rather than made and then overwritten.
    cloud->points.clear();
    cloud->points.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) cloud->points.emplace_back(xyz[i].x, xyz[i].y, xyz[i].z);
    ResizeCloud(cloud, static_cast<std::size_t>(count));
  } catch (const std::exception&) {
    ReportEscapedFailure(std::current_exception());
  }
}

// xyz must have room for cloud.size() entries. An empty cloud returns early, so neither xyz nor
// countOut is written, and countOut is not set to 0.
void ConvertPointCloudXYZToArray(const pcl::PointCloud<pcl::PointXYZ>& cloud, Float3* xyz, int* countOut) {
  if (cloud.empty()) return;
  if (xyz)
    for (std::size_t i = 0; i < cloud.size(); ++i) xyz[i] = Float3{cloud[i].x, cloud[i].y, cloud[i].z};
  if (countOut) *countOut = static_cast<int>(cloud.size());
}

// A null xyz or colors leaves those members of each point as they were, so positions and colours
// can be updated separately.
void ConvertArraysToPointCloudXYZRGB(const Float3* xyz, const ColorRGBA* colors, int count,
                                     pcl::PointCloud<pcl::PointXYZRGB>* cloud) {
  if (!cloud || count <= 0) return;
  try {
    ResizeCloud(cloud, static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      pcl::PointXYZRGB& q = (*cloud)[i];
      if (xyz) {
        q.x = xyz[i].x;
        q.y = xyz[i].y;
        q.z = xyz[i].z;
      }
      if (colors) {
        q.r = ColorComponentToByte(colors[i].r);
        q.g = ColorComponentToByte(colors[i].g);
        q.b = ColorComponentToByte(colors[i].b);
      }
    }
  } catch (const std::exception&) {
    ReportEscapedFailure(std::current_exception());
  }
}

// Only r, g and b are written; the alpha of each ColorRGBA is left unchanged. Empty clouds return
// without touching countOut.
void ConvertPointCloudXYZRGBToArrays(const pcl::PointCloud<pcl::PointXYZRGB>& cloud, Float3* xyz,
                                     ColorRGBA* colors, int* countOut) {
  if (cloud.empty()) return;
  for (std::size_t i = 0; i < cloud.size(); ++i) {
    const pcl::PointXYZRGB& p = cloud[i];
    if (xyz) xyz[i] = Float3{p.x, p.y, p.z};
    if (colors) {
      colors[i].r = p.r / 255.0f;
      colors[i].g = p.g / 255.0f;
      colors[i].b = p.b / 255.0f;
    }
  }
  if (countOut) *countOut = static_cast<int>(cloud.size());
}
