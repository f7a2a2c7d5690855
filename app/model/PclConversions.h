// Conversions between the model arrays, VTK poly data and PCL clouds. Colours are floats 0..1 on the
// model and VTK side and bytes of PCL's packed rgb on the other (red bits 16-23, green 8-15, blue 0-7).
// A cloud filled here takes the count as width x 1 unless its width x height already equals it.
// Only PCL code includes this header; it names the PCL types without their headers.
#pragma once

#include "app/model/Model.h"

class vtkPolyData;
template <class T>
class vtkSmartPointer;
namespace pcl {
struct PointXYZ;
struct PointXYZRGB;
struct PolygonMesh;
template <typename PointT>
class PointCloud;
}  // namespace pcl

// A new poly data from the mesh's cloud blob (x, y, z; rgb or rgba; normal_x/y/z) and its polygons.
// Returns the number of points, 0 when there are none or on failure. A blob without x, y or z gives no
// points and then no polygons; polygons naming a missing point are dropped.
int ConvertPolygonMeshToPolyData(const pcl::PolygonMesh& mesh, vtkSmartPointer<vtkPolyData>& out);
void ConvertPolyDataToPointCloudXYZ(vtkPolyData* data, pcl::PointCloud<pcl::PointXYZ>* cloud);
// Also the colours of data's colour array (as ConvertPolyDataToArrays finds it) as bytes.
void ConvertPolyDataToPointCloudXYZRGB(vtkPolyData* data, pcl::PointCloud<pcl::PointXYZRGB>* cloud);
// Replaces data's points with the cloud's; the rest of data stays. Nothing for an empty cloud.
void ConvertPointCloudXYZToPolyData(const pcl::PointCloud<pcl::PointXYZ>& cloud, vtkPolyData* data);
// The same; when data had colours, a new "Colors" array from the cloud's bytes.
void ConvertPointCloudXYZRGBToPolyData(const pcl::PointCloud<pcl::PointXYZRGB>& cloud, vtkPolyData* data);
void ConvertArrayToPointCloudXYZ(const Float3* xyz, int count, pcl::PointCloud<pcl::PointXYZ>* cloud);
// Copies the points when xyz is given and stores the count; an empty cloud writes nothing.
void ConvertPointCloudXYZToArray(const pcl::PointCloud<pcl::PointXYZ>& cloud, Float3* xyz, int* countOut);
// Colour bytes are the integer part of component x 255, clamped to 0..255.
void ConvertArraysToPointCloudXYZRGB(const Float3* xyz, const ColorRGBA* colors, int count,
                                     pcl::PointCloud<pcl::PointXYZRGB>* cloud);
// Positions and colours (byte / 255, alpha untouched) that are asked for; an empty cloud writes nothing.
void ConvertPointCloudXYZRGBToArrays(const pcl::PointCloud<pcl::PointXYZRGB>& cloud, Float3* xyz,
                                     ColorRGBA* colors, int* countOut);

// The colour byte of a 0..1 component: integer part of value x 255, clamped (NaN gives 0).
inline unsigned char ColorComponentToByte(float value) {
  const float scaled = value * 255.0f;
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return static_cast<unsigned char>(scaled);
}
