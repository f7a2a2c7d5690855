// Material removal: the model's vertices that lie inside a cutter move onto its surface
// (radially out of a bit, onto a ball, onto a vertical cutter's end face). No remeshing:
// only positions change; normals and buffers are the caller's.
//
// Each pass visits the triangles in index order. A triangle takes part when, on each axis the
// pass names, one of its vertices lies in the pass's open range; then its first vertex that
// lies inside the cutter is moved (one per triangle and pass) and the move counts at once for
// the triangles after it. Every function returns the number of vertices it moved.
#pragma once

// Single-tool modes (gCncToolMode): placement is the cutter's own frame (unused by the
// aligned bit); the tool box of gCncState must belong to it.
int CutWithSingleTool(const float placement[16]);
// Two-tool modes: the horizontal bit, then the end of the vertical cutter (placement and the
// tool box belong to the vertical cutter).
int CutWithTwoTools(const float placement[16]);
// The ball of the vertical cutter in TwoToolsBallMill.
int CutWithTwoToolBall();
// One frame of cutting for the current mode: the tool box from the cutting placement, then
// the passes above in order. The work the display pass once did, run by the simulation step.
int CutMeshWithTools();
