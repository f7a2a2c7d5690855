// Iterative closest point through PCL (the one file that instantiates PCL's ICP).
#include <pcl/common/transforms.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <pcl/registration/icp.h>
#include <pcl/registration/transformation_estimation_svd.h>

#include "processing/PclAlgorithms.h"
#include "processing/PclEveryPoint.h"

namespace {

// The new cloud keeps the input order, so cloud index i is points[i].
pcl::PointCloud<pcl::PointXYZ>::Ptr ToCloud(const std::vector<Float3>& points) {
  pcl::PointCloud<pcl::PointXYZ>::Ptr cloud(new pcl::PointCloud<pcl::PointXYZ>);
  cloud->resize(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) (*cloud)[i] = pcl::PointXYZ(points[i].x, points[i].y, points[i].z);
  return cloud;
}

// The library's registration, telling how many point pairs its last iteration found (they are kept
// anyway; counting them again would cost a search per point).
class PairCountingIcp : public pcl::IterativeClosestPoint<pcl::PointXYZ, pcl::PointXYZ> {
 public:
  // correspondences_ is filled by the library's alignment. Before any alignment it is null, and
  // the count is 0.
  int LastPairCount() const { return correspondences_ ? static_cast<int>(correspondences_->size()) : 0; }
};

}  // namespace

// The identity matrix and the unmoved source are written before any check, so every early return
// reports no motion.
IcpResult AlignPointsICP(const std::vector<Float3>& source, const std::vector<Float3>& target,
                         const IcpSettings& settings, float matrix[16], std::vector<Float3>* aligned) {
  // The test i % 5 == 0 picks entries 0, 5, 10 and 15, which form the diagonal of a 4x4 matrix in
  // either storage order.
  for (int i = 0; i < 16; ++i) matrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  aligned->assign(source.begin(), source.end());
  if (source.empty() || target.empty()) return IcpResult{};
  RequireRoomForPoints(source.size() + target.size(), kSearchBytesPerPoint);
  pcl::PointCloud<pcl::PointXYZ>::Ptr sourceCloud = ToCloud(source), targetCloud = ToCloud(target);

  PairCountingIcp icp;
  using Svd = pcl::registration::TransformationEstimationSVD<pcl::PointXYZ, pcl::PointXYZ>;
  // The pairs of every iteration are fitted by SVD.
  icp.setTransformationEstimation(Svd::Ptr(new Svd));
  icp.setInputTarget(targetCloud);
  icp.setInputSource(sourceCloud);
  icp.setIndices(EveryPointIndex(sourceCloud->size()));
  icp.setMaximumIterations(settings.maxIterations);
  icp.setRANSACIterations(settings.ransacIterations);
  icp.setMaxCorrespondenceDistance(settings.maxCorrespondenceDistance);
  // The transformation epsilon is fixed, and only the fitness epsilon comes from the settings.
  icp.setTransformationEpsilon(1e-8);
  icp.setEuclideanFitnessEpsilon(settings.fitnessEpsilon);
  pcl::PointCloud<pcl::PointXYZ> output;
  icp.align(output);

  const Eigen::Matrix4f m = icp.getFinalTransformation();
  // The output is stored column by column: matrix[c*4+r] = m(r,c). The x translation m(0,3)
  // therefore lands in matrix[12].
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) matrix[c * 4 + r] = m(r, c);
  pcl::PointCloud<pcl::PointXYZ> moved;
  // The aligned points are computed again from the original source with the final transform.
  pcl::transformPointCloud(*sourceCloud, moved, m);
  aligned->resize(moved.size());
  for (std::size_t i = 0; i < moved.size(); ++i) (*aligned)[i] = Float3{moved[i].x, moved[i].y, moved[i].z};
  IcpResult result;
  result.pairedPoints = icp.LastPairCount();
  using State = pcl::registration::DefaultConvergenceCriteria<float>::ConvergenceState;
  // Convergence is checked first. Otherwise the criteria's state tells a run with no pairs apart
  // from one that ran out of iterations.
  if (icp.hasConverged())
    result.outcome = IcpOutcome::Converged;
  else if (icp.getConvergeCriteria()->getConvergenceState() == State::CONVERGENCE_CRITERIA_NO_CORRESPONDENCES)
    result.outcome = IcpOutcome::NoCorrespondences;
  else
    result.outcome = IcpOutcome::NotConverged;
  return result;
}
