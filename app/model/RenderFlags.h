// The view's drawing switches, read by DisplayScene every frame and set by the commands
// that change the model.
#pragma once

struct RenderFlags {
  int drawModel = 0;
  int showBoundingBox = 0;
  int showVertexNormals = 0;
  int showFaceNormals = 0;
  int showMeshEdges = 0;
  int cullBackFaces = 0;
  int showInfo = 0;
  int showBorderEdges = 0;
  int showOffsetSurface = 0;
  int showSilhouette = 0;
  int showTriangleIds = 0;
  int flatShading = 1;
  int removingDuplicates = 0;
  int transparentMode = 0;
  int additiveBlend = 0;
  int alphaTexture = 0;  // a 4-channel picture's alpha cuts its clear pixels out of the mesh
};

extern RenderFlags gRenderFlags;
extern int gBorderEdgesReady;

// The switches ResetSystem returns to their start (the silhouette follows its menu mark),
// and the border edges marked as not computed.
void ResetRenderFlags();
