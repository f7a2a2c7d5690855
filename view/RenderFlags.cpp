/*
 * Holds the shared render switches and the border-edges flag.
 */
#include "view/RenderFlags.h"

RenderFlags gRenderFlags;
int gBorderEdgesReady = 0;
