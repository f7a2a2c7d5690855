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
