/*
 * Defines the single shared set of drawing switches and the border-edge mark, and resets them;
 * showSilhouette, showTriangleIds and additiveBlend keep their values through a reset.
 */
#include "app/model/RenderFlags.h"

RenderFlags gRenderFlags;
int gBorderEdgesReady = 0;

void ResetRenderFlags() {
  RenderFlags& f = gRenderFlags;
  f.drawModel = 0;
  f.transparentMode = 0;
  f.showOffsetSurface = 0;
  f.showBoundingBox = 0;
  f.showVertexNormals = 0;
  f.showFaceNormals = 0;
  f.showMeshEdges = 0;
  f.cullBackFaces = 0;
  f.showInfo = 0;
  f.showBorderEdges = 0;
  f.removingDuplicates = 0;
  f.flatShading = 1;
  f.alphaTexture = 0;
  gBorderEdgesReady = 0;
}
