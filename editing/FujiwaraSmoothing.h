// Fujiwara's scale-dependent umbrella: every vertex moves by delta times the sum of its edge vectors
// over the sum of its edge lengths, so at most |delta| per iteration. One call is one iteration; all
// sums come from the positions at its start. Each returns false, model untouched, without work memory.
#pragma once

#include "editing/SmoothingMesh.h"

// Over the inner triangle edges. With excludeBorder the border vertices are driven by their border
// edges alone, so they slide along the border.
bool FujiwaraSmoothStep(const SmoothingMesh& mesh, float delta, bool excludeBorder);

// Over every vertex's neighbour list; with excludeBorder only the border vertices move, along the border.
bool BorderSmoothStep(const SmoothingMesh& mesh, float delta, bool excludeBorder);
