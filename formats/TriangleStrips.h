// Triangle strips as the readers turn them into triangles (PLY's tristrips, legacy VTK's
// TRIANGLE_STRIPS), so that a strip gives the same triangles whichever file holds it.
#pragma once

#include "app/model/Model.h"

// The triangles of a strip list: -1 restarts the strip, and every other index after the
// strip's first two makes a triangle with the two before it, the winding alternating so
// that all face one way. A triangle that names a vertex twice (where a strip turns) has
// no area and is left out. add(triangle) false stops the walk. The caller checks the
// indices against the vertices (a counting pass only counts).
template <class Index, class Add>
bool StripTriangles(long long count, const Index* v, Add add) {
  int run = 0;
  for (long long k = 0; k < count; ++k) {
    if (v[k] == -1) {
      run = 0;
      continue;
    }
    if (++run < 3) continue;
    const int a = static_cast<int>(v[k - 2]), b = static_cast<int>(v[k - 1]), c = static_cast<int>(v[k]);
    if (v[k - 2] == v[k - 1] || v[k - 1] == v[k] || v[k - 2] == v[k]) continue;
    if (!add(run % 2 == 0 ? Int3{b, a, c} : Int3{a, b, c})) return false;
  }
  return true;
}
