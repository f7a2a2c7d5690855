// Power-crust sites: points held as coordinates rounded to millionths in large blocks,
// the eight bounding corners, and the reproducible shuffled order in which the hull
// receives them.
#pragma once

#include "VTK/PowerCrustState.h"

// Stage one: the input points (3 doubles each), then the eight corners; widens the input bounds.
void PcReadFirstSites(PowerCrustRun& run, const double* points, int count);
// The input points alone, as the first count sites (PcReadFirstSites without the corners).
void PcReadPointSites(PowerCrustRun& run, const double* points, int count);
// Stage two: the stored poles, with their weight coordinates as fourth coordinate.
void PcReadSecondSites(PowerCrustRun& run);
// Drops the current stage's site storage (the bounds stay).
void PcReleaseSites(PowerCrustRun& run);

// -1 for the point at infinity, -2 for none, -3 for an address in no block.
int PcSiteNumber(const PowerCrustRun& run, const double* site);
// None when n is not a site of the current stage.
const double* PcSiteRef(const PowerCrustRun& run, int n);

// One draw of the 48-bit linear congruential generator (drand48's), in [0, 1).
double PcDrawRandom(PowerCrustRun& run);
// Resets the generator's middle word and shuffles the insertion order of the current sites.
void PcShuffleSites(PowerCrustRun& run);
// The next site of the shuffled order, or none once all were handed out.
const double* PcNextSite(PowerCrustRun& run);
