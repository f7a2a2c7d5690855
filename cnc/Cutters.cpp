/*
 * Computes a cutter placement from a bounding box given as float arrays. It returns a copy of
 * previous with the workpiece size and cutter positions overwritten, and leaves the globals
 * untouched.
 */
#include "cnc/Cutters.h"

#include <cmath>

CutterSettings gCutterSettings;
CutterPlacement gCutterPlacement;

CutterPlacement PlaceCutters(const float boxMin[3], const float boxMax[3], const CutterSettings& s,
                             const CutterPlacement& previous) {
  CutterPlacement p = previous;
  // Sums of magnitudes: the workpiece spans the origin once the model is centred.
  p.workpieceLength = std::fabs(boxMax[0]) + std::fabs(boxMin[0]);
  p.workpieceDiameter = std::fabs(boxMax[1]) + std::fabs(boxMin[1]);
  const float r = p.workpieceDiameter * 0.5f;
  p.cl1[0] = -10.0f;
  p.cl1[1] = r + s.c1Radius - s.c1CutDepth;
  if (s.bitTool) p.cl1[2] = -5.0f;
  if (s.mill) p.cl1[2] = 0.0f;
  p.cutter[0] = -10.0f;
  p.cutter[1] = p.cl1[1];
  p.cutter[2] = -5.0f;
  p.cl2[0] = -10.0f - s.cutterOffset;
  p.cl2[1] = r + s.c2Radius - s.c2CutDepth;
  p.cl2[2] = 0.0f;
  return p;
}
