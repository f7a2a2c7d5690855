// A triangle's cross product without the loss a narrow first corner brings: the cross product of the
// two edges at a corner loses to rounding about eps / sin(angle) of its length, all of it at a needle's
// narrow corner, so a needle listed from there lost its direction while the same needle listed from
// another corner kept it. Where the first corner is wide it is taken there, as always; elsewhere at
// the largest angle, from the two shorter edges, whichever corner comes first.
#pragma once

#include "app/model/Model.h"

// At or above this squared sine of its angle, the first corner loses no more than a few roundings.
constexpr float kWideCornerSineSquared = 1.0f / 16;

inline Float3 TriangleEdge(const Float3& from, const Float3& to) {
  return Float3{to.x - from.x, to.y - from.y, to.z - from.z};
}

inline Float3 CrossOf(const Float3& u, const Float3& v) {
  return Float3{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

inline float SquaredLength(const Float3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// Whether a cross product of squared length nn is taken at a wide corner, its edges of squared
// lengths uu and vv (false where their product leaves single precision).
inline bool AtAWideCorner(float nn, float uu, float vv) { return nn >= uu * kWideCornerSineSquared * vv; }

// Whether edge e (squared length ee) counts as longer than f: of two equally long, the one greater
// in x, then y, then z, so that the choice does not depend on which corner comes first.
inline bool CountsLonger(float ee, const Float3& e, float ff, const Float3& f) {
  if (ee != ff) return ee > ff;
  return e.x != f.x ? e.x > f.x : e.y != f.y ? e.y > f.y : e.z > f.z;
}

// Of a triangle's edges a = p1 - p0, b = p2 - p1 and c = p0 - p2, the two that meet at its largest
// angle (across the longest edge) as *u and *v, ordered so that u x v = (p1 - p0) x (p2 - p0), with
// their squared lengths.
inline void EdgesAtLargestAngle(const Float3& a, const Float3& b, const Float3& c, Float3* u, Float3* v, float* uu,
                                float* vv) {
  const float aa = SquaredLength(a), bb = SquaredLength(b), cc = SquaredLength(c);
  const bool aOverB = CountsLonger(aa, a, bb, b);
  if (aOverB && !CountsLonger(cc, c, aa, a)) {
    *u = b, *v = c, *uu = bb, *vv = cc;
  } else if (!aOverB && CountsLonger(bb, b, cc, c)) {
    *u = c, *v = a, *uu = cc, *vv = aa;
  } else {
    *u = a, *v = b, *uu = aa, *vv = bb;
  }
}

// (p1 - p0) x (p2 - p0), twice the triangle's area long, within a few roundings of the same
// whichever corner comes first.
inline Float3 TriangleCross(const Float3& p0, const Float3& p1, const Float3& p2) {
  const Float3 e1 = TriangleEdge(p0, p1), e2 = TriangleEdge(p0, p2), n = CrossOf(e1, e2);
  if (AtAWideCorner(SquaredLength(n), SquaredLength(e1), SquaredLength(e2))) return n;
  Float3 u, v;
  float uu, vv;
  EdgesAtLargestAngle(e1, TriangleEdge(p1, p2), TriangleEdge(p2, p0), &u, &v, &uu, &vv);
  return CrossOf(u, v);
}
