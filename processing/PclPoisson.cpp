// Poisson surface reconstruction through PCL.
#include <pcl/PolygonMesh.h>
#include <pcl/common/io.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <pcl/search/kdtree.h>
#include <pcl/surface/poisson.h>
#include <vtkPolyData.h>

#include "app/model/PclConversions.h"
#include "processing/PclAlgorithms.h"
#include "processing/PclEveryPoint.h"
#include "processing/PclNormals.h"

// The depth limit: the octree around a surface holds about 8 x 4^depth nodes (the 4^depth finest cells
// the surface crosses and the neighbours the solver spreads each sample into), at some 250 bytes per
// node with its matrix row, coefficients and normal. Depth 11 needs about 8 GiB; depth 12 would need
// about 34 GiB, more than this 24 GiB machine has (and points filling a volume grow as 8^depth).
static_assert(kMaxPoissonDepth == 11, "the memory estimate above is for depth 11");

void ReconstructPoisson(vtkPolyData* input, int kSearch, float depth, float solverDivide, float isoDivide,
                        vtkSmartPointer<vtkPolyData>* out, unsigned threads) {
  *out = vtkSmartPointer<vtkPolyData>::New();
  const int treeDepth = static_cast<int>(depth);
  if (!input || input->GetNumberOfPoints() < 3 || treeDepth < 1 || treeDepth > kMaxPoissonDepth || kSearch < 1)
    return;
  RequireRoomForPoints(static_cast<std::size_t>(input->GetNumberOfPoints()), kReconstructionBytesPerPoint);
  pcl::PointCloud<pcl::PointXYZ>::Ptr cloud(new pcl::PointCloud<pcl::PointXYZ>);
  ConvertPolyDataToPointCloudXYZ(input, cloud.get());
  if (cloud->size() < 3) return;
  const pcl::PointCloud<pcl::Normal>::Ptr normals = EstimateNormalsK<pcl::PointXYZ>(cloud, nullptr, kSearch, threads);
  // The estimator refuses bad settings by leaving the normals empty.
  if (normals->size() != cloud->size()) return;
  pcl::PointCloud<pcl::PointNormal>::Ptr withNormals(new pcl::PointCloud<pcl::PointNormal>);
  pcl::concatenateFields(*cloud, *normals, *withNormals);

  pcl::Poisson<pcl::PointNormal> poisson;
  poisson.setInputCloud(withNormals);
  poisson.setIndices(EveryPointIndex(withNormals->size()));
  poisson.setDepth(treeDepth);
  poisson.setSolverDivide(static_cast<int>(solverDivide));
  poisson.setIsoDivide(static_cast<int>(isoDivide));
  poisson.setConfidence(true);
  poisson.setManifold(true);
  pcl::PolygonMesh mesh;
  poisson.reconstruct(mesh);
  ConvertPolygonMeshToPolyData(mesh, *out);
}
