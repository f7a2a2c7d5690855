// Marching cubes over Hoppe's signed distance through PCL.
#include <pcl/PolygonMesh.h>
#include <pcl/common/io.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <pcl/search/kdtree.h>
#include <pcl/surface/marching_cubes_hoppe.h>
#include <vtkPolyData.h>

#include "app/model/PclConversions.h"
#include "processing/PclAlgorithms.h"
#include "processing/PclEveryPoint.h"
#include "processing/PclNormals.h"

// The resolution limit: the grid holds resolution^3 floats; 1000^3 x 4 bytes is 4 GB, a sixth of this
// machine's 24 GiB, which leaves room for the cloud, its search tree and the output mesh (the next
// step, 1260^3, would already take a third).
static_assert(static_cast<long long>(kMaxHoppeResolution) * kMaxHoppeResolution * kMaxHoppeResolution * 4 <=
                  4000000000LL,
              "the grid must stay within the memory estimate above");

void ReconstructMarchingCubesHoppe(vtkPolyData* input, int gridResolution, vtkSmartPointer<vtkPolyData>* out,
                                   unsigned threads) {
  *out = vtkSmartPointer<vtkPolyData>::New();
  // A grid of fewer than two cells a side has no cube to march through.
  if (!input || input->GetNumberOfPoints() < 3 || gridResolution < 2 || gridResolution > kMaxHoppeResolution)
    return;
  RequireRoomForPoints(static_cast<std::size_t>(input->GetNumberOfPoints()), kReconstructionBytesPerPoint);
  pcl::PointCloud<pcl::PointXYZ>::Ptr cloud(new pcl::PointCloud<pcl::PointXYZ>);
  ConvertPolyDataToPointCloudXYZ(input, cloud.get());
  if (cloud->size() < 3) return;
  const pcl::PointCloud<pcl::Normal>::Ptr normals = EstimateNormalsK<pcl::PointXYZ>(cloud, nullptr, 100, threads);
  // The estimator refuses bad settings by leaving the normals empty.
  if (normals->size() != cloud->size()) return;
  pcl::PointCloud<pcl::PointNormal>::Ptr withNormals(new pcl::PointCloud<pcl::PointNormal>);
  pcl::concatenateFields(*cloud, *normals, *withNormals);

  pcl::MarchingCubesHoppe<pcl::PointNormal> cubes;
  cubes.setGridResolution(gridResolution, gridResolution, gridResolution);
  cubes.setPercentageExtendGrid(0.0f);
  cubes.setIsoLevel(0.5f);
  cubes.setInputCloud(withNormals);
  cubes.setIndices(EveryPointIndex(withNormals->size()));
  pcl::PolygonMesh mesh;
  cubes.reconstruct(mesh);
  ConvertPolygonMeshToPolyData(mesh, *out);
}
