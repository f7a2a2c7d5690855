/*
 * Builds seeded point sets for the power-crust tests and runs a point set through every stage at
 * once. Sphere points follow a Fibonacci spiral with optional radial jitter; random points fill
 * the unit cube.
 */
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
    // z steps evenly from 1 - 1/count to -1 + 1/count, and each point turns a further golden
    // angle, π(3 − √5), about the axis.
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

PcSimplex* RunPowerCrustStages(PowerCrustRun& run, const std::vector<double>& points) {
  // Three doubles make one point, so the count is the array size over three.
  return PcRunAllStages(run, points.data(), static_cast<int>(points.size() / 3));
}
