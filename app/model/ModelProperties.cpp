/*
 * Gathers the Model Properties figures. Volume, area and centre come from Geometry only when both
 * vertex and triangle arrays exist and there is at least one triangle; otherwise they stay 0. Box
 * figures are copied from the bounding-box globals.
 */
#include "app/model/ModelProperties.h"

#include <cstdio>

#include "app/model/Geometry.h"

ModelProperties ComputeModelProperties() {
  ModelProperties p;
  p.vertexCount = gVertexCount;
  p.triangleCount = gTriangleCount;
  if (gVertices && gTriangles && gTriangleCount > 0)
    ComputeVolumeAreaAndCentre(&p.volume, &p.area, &p.centre);
  p.boxMin = gBoundingBoxMin;
  p.boxMax = gBoundingBoxMax;
  // Sizes from the corners themselves: a stale or sum-of-magnitudes size would misreport off-centre models.
  p.size = {gBoundingBoxMax.x - gBoundingBoxMin.x, gBoundingBoxMax.y - gBoundingBoxMin.y,
            gBoundingBoxMax.z - gBoundingBoxMin.z};
  // A size of 2 × 3 × 4 gives a box volume of 24.
  p.boxVolume = p.size.x * p.size.y * p.size.z;
  return p;
}

std::string FormatCentre(const Float3& centre) {
  char text[400] = {};
  // snprintf truncates to fit the buffer.
  std::snprintf(text, sizeof text, "(%.3f, %.3f, %.3f)", centre.x, centre.y, centre.z);
  return text;
}
