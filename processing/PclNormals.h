// Point normals from the k nearest neighbours through PCL's OpenMP estimator. Each point's normal is
// computed on its own from the same neighbours, so any number of threads gives the serial estimator's
// normals bit for bit. Only PCL code includes this header.
#pragma once

#include <pcl/features/normal_3d_omp.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <pcl/search/kdtree.h>

#include "processing/PclAlgorithms.h"
#include "processing/PclEveryPoint.h"

// threads as NormalEstimationThreads takes it (0 = OpenMP's own setting). The tree may be null.
template <class PointT>
pcl::PointCloud<pcl::Normal>::Ptr EstimateNormalsK(const typename pcl::PointCloud<PointT>::ConstPtr& cloud,
                                                   typename pcl::search::KdTree<PointT>::Ptr tree, int k,
                                                   unsigned threads) {
  if (!tree) {
    tree.reset(new pcl::search::KdTree<PointT>);
    tree->setInputCloud(cloud);
  }
  pcl::NormalEstimationOMP<PointT, pcl::Normal> estimation(NormalEstimationThreads(threads));
  estimation.setInputCloud(cloud);
  estimation.setIndices(EveryPointIndex(cloud->size()));
  estimation.setSearchMethod(tree);
  estimation.setKSearch(k);
  pcl::PointCloud<pcl::Normal>::Ptr normals(new pcl::PointCloud<pcl::Normal>);
  estimation.compute(*normals);
  return normals;
}
