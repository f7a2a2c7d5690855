// Surfel smoothing through PCL, and the thread rule of the OpenMP normal estimation.
#include <pcl/features/normal_3d_omp.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <pcl/search/kdtree.h>
#include <pcl/surface/surfel_smoothing.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "app/model/PclConversions.h"
#include "processing/PclAlgorithms.h"
#include "processing/PclEveryPoint.h"

// The result is always at least 1 and never more than the core count. For example, wanting 16
// threads on 8 cores gives 8, and wanting 3 gives 3.
unsigned NormalEstimationThreads(unsigned wanted) {
  unsigned cores = std::thread::hardware_concurrency();
  if (cores == 0) cores = 1;
  // Without a wish, OpenMP's own setting (OMP_NUM_THREADS) decides, still within the cores.
  if (wanted == 0) wanted = static_cast<unsigned>(std::max(1, omp_get_max_threads()));
  return wanted > cores ? cores : wanted;
}

void SurfelSmoothPoints(const Float3* points, int count, float searchRadius, float scale, unsigned threads,
                        std::vector<Float3>* out) {
  out->clear();
  // out stays empty on bad input, and callers treat an empty result as failure.
  if (!points || count <= 0) return;
  RequireRoomForPoints(static_cast<std::size_t>(count), kSearchBytesPerPoint);
  pcl::PointCloud<pcl::PointXYZ>::Ptr cloud(new pcl::PointCloud<pcl::PointXYZ>);
  ConvertArrayToPointCloudXYZ(points, count, cloud.get());
  // A cloud whose size differs from count would break the index match with points[i] below, so the
  // function returns with out empty.
  if (cloud->size() != static_cast<std::size_t>(count)) return;

  // One index list of every point is shared by the normal estimation and the smoothing.
  const pcl::IndicesPtr everyPoint = EveryPointIndex(cloud->size());

  pcl::search::KdTree<pcl::PointXYZ>::Ptr tree(new pcl::search::KdTree<pcl::PointXYZ>);
  tree->setInputCloud(cloud);
  pcl::NormalEstimationOMP<pcl::PointXYZ, pcl::Normal> estimation(NormalEstimationThreads(threads));
  estimation.setInputCloud(cloud);
  estimation.setIndices(everyPoint);
  estimation.setSearchMethod(tree);
  // Normals come from a radius search, not from k neighbours, so isolated points get no usable
  // normal.
  estimation.setRadiusSearch(searchRadius);
  pcl::PointCloud<pcl::Normal>::Ptr normals(new pcl::PointCloud<pcl::Normal>);
  estimation.compute(*normals);

  // The scale is given to the constructor, and the smoothing reuses the same tree as the normal
  // estimation.
  pcl::SurfelSmoothing<pcl::PointXYZ, pcl::Normal> smoothing(scale);
  smoothing.setInputCloud(cloud);
  smoothing.setInputNormals(normals);
  smoothing.setIndices(everyPoint);
  smoothing.setSearchMethod(tree);
  pcl::PointCloud<pcl::PointXYZ>::Ptr smoothed(new pcl::PointCloud<pcl::PointXYZ>);
  pcl::PointCloud<pcl::Normal>::Ptr smoothedNormals(new pcl::PointCloud<pcl::Normal>);
  smoothing.computeSmoothedCloud(smoothed, smoothedNormals);
  // Output index i must be input point i. A cloud of another size leaves out empty.
  if (smoothed->size() != cloud->size()) return;

  out->resize(cloud->size());
  for (std::size_t i = 0; i < smoothed->size(); ++i) {
    const pcl::PointXYZ& p = (*smoothed)[i];
    // A point without neighbours within the radius has no normal; its smoothing gives NaN.
    if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
      (*out)[i] = Float3{p.x, p.y, p.z};
    else
      (*out)[i] = points[i];
  }
}
