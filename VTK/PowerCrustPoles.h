// Power-crust poles: the Voronoi vertices of the first hull (circumcentres of its
// Delaunay tetrahedra) and, for every input point, its first pole (the farthest vertex of
// its Voronoi cell) and second pole (the farthest one at 90 degrees or more from the first).
#pragma once

#include "VTK/PowerCrustState.h"

// Circumcentre of the tetrahedron a, b, c, d; false when it is flat (orientation exactly 0).
bool PcCircumcentre(const PcPredicateBounds& bounds, const double* a, const double* b, const double* c,
                    const double* d, double* centre);

// Allocates the per-site pole tables for the first stage's sites (inputCount input points).
void PcInitPoleTables(PowerCrustRun& run, int inputCount);
// First and second poles with their thresholds, by two traversals of a four-dimensional
// first hull; does nothing when the hull stayed flatter.
void PcFindPoles(PowerCrustRun& run, PcSimplex* root);
// Numbers the kept poles in input-point order, records their positions and squared radii,
// and links the two poles of each point as opposite poles.
void PcStorePoles(PowerCrustRun& run);
