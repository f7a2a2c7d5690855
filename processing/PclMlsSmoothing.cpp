// Moving-least-squares smoothing through PCL.
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <pcl/search/kdtree.h>
#include <pcl/surface/mls.h>

#include <cmath>

#include "app/model/PclConversions.h"
#include "processing/PclAlgorithms.h"
#include "processing/PclEveryPoint.h"

int MlsSmoothPoints(const Float3* points, int count, double searchRadius, bool polynomialFit,
                    std::vector<Float3>* out, unsigned threads) {
  out->clear();
  if (!points || count <= 0 || !(searchRadius > 0.0)) return 0;
  RequireRoomForPoints(static_cast<std::size_t>(count), kSearchBytesPerPoint);
  pcl::PointCloud<pcl::PointXYZ>::Ptr cloud(new pcl::PointCloud<pcl::PointXYZ>);
  ConvertArrayToPointCloudXYZ(points, count, cloud.get());
  if (cloud->empty()) return 0;
  pcl::search::KdTree<pcl::PointXYZ>::Ptr tree(new pcl::search::KdTree<pcl::PointXYZ>);
  pcl::MovingLeastSquares<pcl::PointXYZ, pcl::PointXYZ> mls;
  mls.setInputCloud(cloud);
  mls.setIndices(EveryPointIndex(cloud->size()));
  mls.setSearchMethod(tree);
  // Order 2 fits a polynomial (features kept); below 2 the points are projected onto the local plane.
  mls.setPolynomialOrder(polynomialFit ? 2 : 1);
  mls.setSearchRadius(searchRadius);
  mls.setComputeNormals(false);
  // Each point's fit is its own; the threads change only the order of the output, which the indices undo.
  mls.setNumberOfThreads(NormalEstimationThreads(threads));
  pcl::PointCloud<pcl::PointXYZ> result;
  mls.process(result);
  // Points the library could not fit keep their place, so the output stays aligned with the input.
  out->assign(points, points + count);
  int fitted = 0;
  pcl::PointIndicesPtr sources = mls.getCorrespondingIndices();
  if (!sources || sources->indices.size() != result.size()) return 0;
  for (std::size_t k = 0; k < result.size(); ++k) {
    const auto index = sources->indices[k];
    const pcl::PointXYZ& p = result[k];
    if (index < 0 || index >= count || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
    (*out)[index] = Float3{p.x, p.y, p.z};
    ++fitted;
  }
  return fitted;
}
