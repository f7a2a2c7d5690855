// Generated point sets for the power-crust tests.
#pragma once

#include <vector>

// count points spread evenly over a sphere (a Fibonacci spiral), 3 doubles each; with
// noise > 0 each radius is scaled by a random factor in [1 - noise, 1 + noise].
std::vector<double> MakeSpherePoints(int count, double radius, const double centre[3], double noise = 0,
                                     unsigned seed = 1);
// count points uniformly at random in [0, 1)^3.
std::vector<double> MakeRandomPoints(int count, unsigned seed);

struct PowerCrustRun;
struct PcSimplex;
// The stages of one run on points already in the unit box, as the filter runs them;
// returns the second hull's root (its records stay in run).
PcSimplex* RunPowerCrustStages(PowerCrustRun& run, const std::vector<double>& points);
