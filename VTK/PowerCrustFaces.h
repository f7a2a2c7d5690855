// Power-crust output: the crust faces (power-diagram faces between an inside and an
// outside pole, each facing away from its inside pole) and the medial triangles (the
// triangles of the regular triangulation whose poles are all inside).
#pragma once

#include "VTK/PowerCrustState.h"

// Appends every crust face to run.crustPoints / run.crustPolygons.
void PcEmitCrust(PowerCrustRun& run);
// Appends the medial triangles to run.medialTriangles, by one traversal of a
// four-dimensional second hull.
void PcEmitMedialTriangles(PowerCrustRun& run, PcSimplex* root);

// Every stage of one run on count points already in the unit box, in order: first hull,
// poles, second (weighted) hull, power diagram, labels, crust, medial triangles.
// Returns the second hull's root; its records stay in run.
PcSimplex* PcRunAllStages(PowerCrustRun& run, const double* unit, int count);
