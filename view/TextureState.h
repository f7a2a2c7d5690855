// The view's textures and texture modes, set by the texturing tools and read by the drawing.
#pragma once

extern unsigned gModelTexture;       // texture of the model; 0 = none
extern unsigned gBackgroundTexture;  // drawn behind the scene instead of the gradient; 0 = none
extern int gUseImportedTexCoords;    // draw with the imported 2-float coordinates
extern int gFlatSurfaceTexturing;    // generated coordinates arranged per face direction

// Deletes a texture when it exists and zeroes its id.
void DeleteTexture(unsigned* id);
