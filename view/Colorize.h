// Per-vertex colour tools of "Rendering" > "Colorize".
#pragma once

// Asks "Enter the Value of Alpha (0 ~ 1):" and gives every vertex colour that alpha
// (values outside 0..1 do nothing); then additive blending is off.
void SetVertexColorAlpha();
