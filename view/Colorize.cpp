#include "view/Colorize.h"

#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "view/ModelBuffers.h"
#include "app/model/RenderFlags.h"
#include "view/ViewFrame.h"

void SetVertexColorAlpha() {
  if (!gVertexColors || !gVertices || gVertexCount <= 0) return;
  double alpha = 0.0;
  if (!AskPositiveNumber("Enter the Value of Alpha (0 ~ 1):", "0.5", &alpha)) return;
  if (alpha < 0.0 || alpha > 1.0) return;
  for (int i = 0; i < gVertexCount; ++i) gVertexColors[i].a = static_cast<float>(alpha);
  MakeViewContextCurrent();
  UpdateColorBuffer(gVertexCount);
  gRenderFlags.additiveBlend = 0;
}
