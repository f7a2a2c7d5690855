#include "tests/powercrust/PowerCrustTestData.h"

#include <cmath>
#include <random>

std::vector<double> MakeSpherePoints(int count, double radius, const double centre[3], double noise,
                                     unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> jitter(-noise, noise);
  std::vector<double> points;
  points.reserve(3 * static_cast<size_t>(count));
  const double golden = M_PI * (3 - std::sqrt(5.0));
  for (int i = 0; i < count; ++i) {
    double z = 1 - (2 * i + 1.0) / count;
    double r = std::sqrt(1 - z * z);
    double a = golden * i;
    double scale = radius * (noise > 0 ? 1 + jitter(random) : 1);
    points.push_back(centre[0] + scale * r * std::cos(a));
    points.push_back(centre[1] + scale * r * std::sin(a));
    points.push_back(centre[2] + scale * z);
  }
  return points;
}

std::vector<double> MakeRandomPoints(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> points(3 * static_cast<size_t>(count));
  for (double& x : points) x = unit(random);
  return points;
}

#include "VTK/PowerCrustFaces.h"
#include "VTK/PowerCrustHull.h"
#include "VTK/PowerCrustLabels.h"
#include "VTK/PowerCrustPoles.h"
#include "VTK/PowerCrustSites.h"

PcSimplex* RunPowerCrustStages(PowerCrustRun& run, const std::vector<double>& points) {
  const int count = static_cast<int>(points.size() / 3);
  PcReadFirstSites(run, points.data(), count);
  PcShuffleSites(run);
  PcSimplex* root = PcBuildHull(run, 3, true);
  PcInitPoleTables(run, count);
  PcFindPoles(run, root);
  PcStorePoles(run);
  PcReleaseHull(run);
  PcReleaseSites(run);
  PcReadSecondSites(run);
  PcShuffleSites(run);
  root = PcBuildHull(run, 4, false);
  PcComputePowerDiagram(run, root);
  PcLabelPoles(run);
  PcEmitCrust(run);
  PcEmitMedialTriangles(run, root);
  return root;
}
