// Exact-sign geometric predicates by adaptive-precision floating-point arithmetic
// (Shewchuk's method): a fast floating-point estimate with a proven error bound, refined
// by exact expansion arithmetic only when the estimate cannot decide the sign.
#pragma once

struct PcPredicateBounds {
  double epsilon;      // half an ulp of 1
  double splitter;     // 2^ceil(p/2) + 1, splits a double into two half-width parts
  double resultErrBound;
  double o3dErrBoundA;
  double o3dErrBoundB;
  double o3dErrBoundC;
  double inSphereErrBoundA;
};

void InitPredicateBounds(PcPredicateBounds* bounds);

// det | a-d ; b-d ; c-d |: positive when d lies below the plane through a, b, c seen with
// a, b, c counter-clockwise from above. The sign is exact; the value approximates the
// determinant.
double Orient3d(const PcPredicateBounds& bounds, const double* a, const double* b, const double* c,
                const double* d);

// Positive when e lies inside the sphere through a, b, c, d (which must have
// Orient3d(a, b, c, d) > 0), negative outside, 0 on it. Exact sign.
double InSphere(const PcPredicateBounds& bounds, const double* a, const double* b, const double* c,
                const double* d, const double* e);

// Sign (-1, 0, 1) of the determinant of the n x n matrix m (row-major, n from 1 to 4).
// Exact for any finite entries: a floating-point evaluation decides when its error bound
// allows, exact expansion arithmetic otherwise.
int DeterminantSign(const PcPredicateBounds& bounds, const double* m, int n);
