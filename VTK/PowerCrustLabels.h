// Power-crust power diagram and labelling: the power vertex of every tetrahedron of the
// regular triangulation of the poles, the pole adjacency with how deeply neighbouring
// balls intersect, and the inside/outside label of every pole, spread from the poles far
// outside the input through a max-heap.
#pragma once

#include "VTK/PowerCrustState.h"

// The tetrahedron edge table by neighbour slot: endpoints first and second, others third
// and fourth.
extern const int kPcEdgeFirst[6];
extern const int kPcEdgeSecond[6];
extern const int kPcEdgeThird[6];
extern const int kPcEdgeFourth[6];
// The edge between two different slots.
int PcEdgeOfSlots(int a, int b);

// A pole's position and squared radius (never negative) in unit-box units, from its site.
void PcPoleBall(const PowerCrustRun& run, const double* site, double* centre, double* radiusSq);

// Power vertices and pole adjacency, by one traversal of a four-dimensional second hull.
void PcComputePowerDiagram(PowerCrustRun& run, PcSimplex* root);
// Labels every pole it can reach: seeds outside the input, the heap, then a final pass.
void PcLabelPoles(PowerCrustRun& run);

// ---- The max-heap of poles by priority (positions 1 to run.heapSize) ----
void PcHeapReset(PowerCrustRun& run);
void PcHeapInsert(PowerCrustRun& run, int pole, double priority);
int PcHeapPop(PowerCrustRun& run);
void PcHeapChangeKey(PowerCrustRun& run, int position, double priority);
// Recomputes pole's priority from its weights when it still sits at position.
void PcHeapUpdatePriority(PowerCrustRun& run, int position, int pole);
