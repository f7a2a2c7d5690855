// Adaptive exact predicates. An expansion is a sum of doubles held in increasing order of
// magnitude with no two components overlapping; the error-free transformations below
// build and combine them without rounding. This relies on IEEE double arithmetic with
// round-to-nearest-even and no fused multiply-add contraction (the build never enables
// wider vector or FMA instructions).
#include "VTK/PowerCrustPredicates.h"

#include <cmath>
#include <vector>

namespace {

// ---- Error-free transformations ----

inline void FastTwoSum(double a, double b, double& x, double& y) {
  // Exact only when |a| >= |b| or one of them is zero: x is the rounded sum and y is its rounding
  // error, so x + y equals a + b with no rounding.
  x = a + b;
  double bvirt = x - a;
  y = b - bvirt;
}

// This form has no magnitude precondition and costs six operations. bvirt and avirt recover the
// parts of b and a that reached x, and y collects what each lost, so x + y equals a + b exactly.
inline void TwoSum(double a, double b, double& x, double& y) {
  x = a + b;
  double bvirt = x - a;
  double avirt = x - bvirt;
  double bround = b - bvirt;
  double around = a - avirt;
  y = around + bround;
}

// x must be the rounded a - b; y becomes the rounding error, so a - b equals x + y exactly.
inline void TwoDiffTail(double a, double b, double x, double& y) {
  double bvirt = a - x;
  double avirt = x + bvirt;
  double bround = bvirt - b;
  double around = a - avirt;
  y = around + bround;
}

inline void TwoDiff(double a, double b, double& x, double& y) {
  x = a - b;
  TwoDiffTail(a, b, x, y);
}

// Splits a into hi + lo, each with at most half the significand bits, so products of the halves
// are exact. With the splitter 2^27 + 1 from InitPredicateBounds, a 53-bit double splits into two
// parts of 26 or 27 bits each.
inline void Split(double splitter, double a, double& hi, double& lo) {
  double c = splitter * a;
  double abig = c - a;
  hi = c - abig;
  lo = a - hi;
}

// b arrives already split, so a caller scaling many values by the same b splits it only once. err1
// to err3 remove the exact partial products from x in turn, leaving y = a * b - x exactly.
inline void TwoProductPresplit(double splitter, double a, double b, double bhi, double blo, double& x,
                               double& y) {
  x = a * b;
  double ahi, alo;
  Split(splitter, a, ahi, alo);
  double err1 = x - ahi * bhi;
  double err2 = err1 - alo * bhi;
  double err3 = err2 - ahi * blo;
  y = alo * blo - err3;
}

inline void TwoProduct(double splitter, double a, double b, double& x, double& y) {
  double bhi, blo;
  Split(splitter, b, bhi, blo);
  TwoProductPresplit(splitter, a, b, bhi, blo, x, y);
}

// ---- Expansion arithmetic ----

// h = e + f; h needs room for elen + flen components. Both inputs have at least one.
int FastExpansionSumZeroElim(int elen, const double* e, int flen, const double* f, double* h) {
  int ei = 0, fi = 0, hi = 0;
  double q, qNew, hh;
  double enow = e[0], fnow = f[0];
  // Merge by magnitude: the test is true when |fnow| > |enow|, so the smaller component goes
  // first. For example, enow = 3 and fnow = -5 gives false == false, which takes e.
  if ((fnow > enow) == (fnow > -enow)) {
    q = enow;
    ++ei;
  } else {
    q = fnow;
    ++fi;
  }
  if (ei < elen && fi < flen) {
    enow = e[ei];
    fnow = f[fi];
    if ((fnow > enow) == (fnow > -enow)) {
      // The second component is at least as large as q, which FastTwoSum requires. The loop below
      // uses TwoSum because the accumulated q may outgrow the next component.
      FastTwoSum(enow, q, qNew, hh);
      ++ei;
    } else {
      FastTwoSum(fnow, q, qNew, hh);
      ++fi;
    }
    q = qNew;
    // Zero components are dropped, so the returned length can be less than elen + flen. Callers
    // must resize to it.
    if (hh != 0.0) h[hi++] = hh;
    while (ei < elen && fi < flen) {
      enow = e[ei];
      fnow = f[fi];
      if ((fnow > enow) == (fnow > -enow)) {
        TwoSum(q, enow, qNew, hh);
        ++ei;
      } else {
        TwoSum(q, fnow, qNew, hh);
        ++fi;
      }
      q = qNew;
      if (hh != 0.0) h[hi++] = hh;
    }
  }
  while (ei < elen) {
    TwoSum(q, e[ei++], qNew, hh);
    q = qNew;
    if (hh != 0.0) h[hi++] = hh;
  }
  while (fi < flen) {
    TwoSum(q, f[fi++], qNew, hh);
    q = qNew;
    if (hh != 0.0) h[hi++] = hh;
  }
  // The final q is kept when it is nonzero, or when nothing else survived, so a zero result is the
  // single component {0} and never empty.
  if (q != 0.0 || hi == 0) h[hi++] = q;
  return hi;
}

// h = b * e; h needs room for 2 * elen components.
int ScaleExpansionZeroElim(double splitter, int elen, const double* e, double b, double* h) {
  // b is split once for all components. Each step puts the low product through TwoSum with the
  // running q, then the high product through FastTwoSum, so at most two components come out per
  // input component.
  double bhi, blo;
  Split(splitter, b, bhi, blo);
  double q, hh;
  TwoProductPresplit(splitter, e[0], b, bhi, blo, q, hh);
  int hi = 0;
  if (hh != 0.0) h[hi++] = hh;
  for (int i = 1; i < elen; ++i) {
    double product1, product0, sum;
    TwoProductPresplit(splitter, e[i], b, bhi, blo, product1, product0);
    TwoSum(q, product0, sum, hh);
    if (hh != 0.0) h[hi++] = hh;
    FastTwoSum(product1, sum, q, hh);
    if (hh != 0.0) h[hi++] = hh;
  }
  if (q != 0.0 || hi == 0) h[hi++] = q;
  return hi;
}

// A plain floating-point sum of the components, close to the expansion's value but not exact.
// Callers compare it against an error bound before trusting its sign.
double Estimate(int elen, const double* e) {
  double q = e[0];
  for (int i = 1; i < elen; ++i) q += e[i];
  return q;
}

// Growable expansions for the exact last resort, which runs rarely.
using Expansion = std::vector<double>;

// a - b exactly, as one component when no rounding occurred, otherwise two, with the smaller
// first.
Expansion Difference(double a, double b) {
  double x, y;
  TwoDiff(a, b, x, y);
  if (y != 0.0) return {y, x};
  return {x};
}

Expansion Add(const Expansion& e, const Expansion& f) {
  // Sized for the worst case, then shrunk to the count that survived zero elimination.
  Expansion h(e.size() + f.size());
  h.resize(FastExpansionSumZeroElim(static_cast<int>(e.size()), e.data(), static_cast<int>(f.size()), f.data(),
                                    h.data()));
  return h;
}

// Negating every component keeps the magnitude order and the non-overlap, so the result is again a
// valid expansion.
Expansion Negated(Expansion e) {
  for (double& v : e) v = -v;
  return e;
}

Expansion Subtract(const Expansion& e, const Expansion& f) { return Add(e, Negated(f)); }

// Scales e by each component of f and sums the partial products exactly. Starting sum at {0} gives
// Add a non-empty first operand.
Expansion Multiply(double splitter, const Expansion& e, const Expansion& f) {
  Expansion sum{0.0};
  Expansion term(2 * e.size());
  for (double b : f) {
    // The previous pass shrank term to its used length; it is regrown to the 2 * e.size() room
    // that ScaleExpansionZeroElim may fill.
    term.resize(2 * e.size());
    term.resize(ScaleExpansionZeroElim(splitter, static_cast<int>(e.size()), e.data(), b, term.data()));
    sum = Add(sum, term);
  }
  return sum;
}

// The largest component carries the sign of the whole expansion.
double MostSignificant(const Expansion& e) { return e.back(); }

// The last resort: every difference, product and sum is an exact expansion, so the most
// significant component has the true sign of the determinant. Zero elimination leaves {0} only
// when the determinant is exactly zero.
double Orient3dExact(double splitter, const double* pa, const double* pb, const double* pc, const double* pd) {
  Expansion adx = Difference(pa[0], pd[0]), ady = Difference(pa[1], pd[1]), adz = Difference(pa[2], pd[2]);
  Expansion bdx = Difference(pb[0], pd[0]), bdy = Difference(pb[1], pd[1]), bdz = Difference(pb[2], pd[2]);
  Expansion cdx = Difference(pc[0], pd[0]), cdy = Difference(pc[1], pd[1]), cdz = Difference(pc[2], pd[2]);
  Expansion bc = Subtract(Multiply(splitter, bdx, cdy), Multiply(splitter, bdy, cdx));
  Expansion ca = Subtract(Multiply(splitter, cdx, ady), Multiply(splitter, cdy, adx));
  Expansion ab = Subtract(Multiply(splitter, adx, bdy), Multiply(splitter, ady, bdx));
  Expansion det = Add(Add(Multiply(splitter, adz, bc), Multiply(splitter, bdz, ca)), Multiply(splitter, cdz, ab));
  return MostSignificant(det);
}

// Second stage after Orient3d's estimate failed. It evaluates exactly on the rounded differences,
// then applies a first-order correction from the differences' rounding tails, and only then falls
// back to full exact arithmetic. Each stage returns as soon as its own error bound decides the
// sign.
double Orient3dAdapt(const PcPredicateBounds& bounds, const double* pa, const double* pb, const double* pc,
                     const double* pd, double permanent) {
  const double s = bounds.splitter;
  double adx = pa[0] - pd[0], bdx = pb[0] - pd[0], cdx = pc[0] - pd[0];
  double ady = pa[1] - pd[1], bdy = pb[1] - pd[1], cdy = pc[1] - pd[1];
  double adz = pa[2] - pd[2], bdz = pb[2] - pd[2], cdz = pc[2] - pd[2];

  // Exact 2x2 minors of the rounded differences, scaled by the rounded z differences.
  double minor[3][4];
  int minorLen[3];
  // Row m yields the minor p - q from the pairs: bdx*cdy - cdx*bdy, cdx*ady - adx*cdy and adx*bdy
  // - bdx*ady.
  const double pairs[3][4] = {{bdx, cdy, cdx, bdy}, {cdx, ady, adx, cdy}, {adx, bdy, bdx, ady}};
  for (int m = 0; m < 3; ++m) {
    double p1, p0, q1, q0;
    TwoProduct(s, pairs[m][0], pairs[m][1], p1, p0);
    TwoProduct(s, pairs[m][2], pairs[m][3], q1, q0);
    // Each two-component expansion is listed smallest first, and q is negated so that the sum
    // forms the difference.
    const double plus[2] = {p0, p1};
    const double minus[2] = {-q0, -q1};
    minorLen[m] = FastExpansionSumZeroElim(2, plus, 2, minus, minor[m]);
  }
  // The buffer sizes follow the growth: a minor has up to 4 components, scaling doubles that to 8,
  // and the sums reach 16 and then 24.
  double adet[8], bdet[8], cdet[8], abdet[16], fin[24];
  int alen = ScaleExpansionZeroElim(s, minorLen[0], minor[0], adz, adet);
  int blen = ScaleExpansionZeroElim(s, minorLen[1], minor[1], bdz, bdet);
  int clen = ScaleExpansionZeroElim(s, minorLen[2], minor[2], cdz, cdet);
  int ablen = FastExpansionSumZeroElim(alen, adet, blen, bdet, abdet);
  int finlen = FastExpansionSumZeroElim(ablen, abdet, clen, cdet, fin);
  double det = Estimate(finlen, fin);
  // Bound B covers only the error from rounding the differences, since the minors and their sums
  // were exact.
  double errbound = bounds.o3dErrBoundB * permanent;
  if (det >= errbound || -det >= errbound) return det;

  double adxtail, bdxtail, cdxtail, adytail, bdytail, cdytail, adztail, bdztail, cdztail;
  TwoDiffTail(pa[0], pd[0], adx, adxtail);
  TwoDiffTail(pb[0], pd[0], bdx, bdxtail);
  TwoDiffTail(pc[0], pd[0], cdx, cdxtail);
  TwoDiffTail(pa[1], pd[1], ady, adytail);
  TwoDiffTail(pb[1], pd[1], bdy, bdytail);
  TwoDiffTail(pc[1], pd[1], cdy, cdytail);
  TwoDiffTail(pa[2], pd[2], adz, adztail);
  TwoDiffTail(pb[2], pd[2], bdz, bdztail);
  TwoDiffTail(pc[2], pd[2], cdz, cdztail);
  if (adxtail == 0.0 && bdxtail == 0.0 && cdxtail == 0.0 && adytail == 0.0 && bdytail == 0.0 &&
      cdytail == 0.0 && adztail == 0.0 && bdztail == 0.0 && cdztail == 0.0) {
    return det;  // the differences were exact, so the minors above are the determinant
  }

  // First-order correction by the tails.
  errbound = bounds.o3dErrBoundC * permanent + bounds.resultErrBound * std::fabs(det);
  // Adds the terms that are linear in the tails. Products of two or three tails are left out,
  // because bound C accounts for their size.
  det += (adz * ((bdx * cdytail + cdy * bdxtail) - (bdy * cdxtail + cdx * bdytail)) +
          adztail * (bdx * cdy - bdy * cdx)) +
         (bdz * ((cdx * adytail + ady * cdxtail) - (cdy * adxtail + adx * cdytail)) +
          bdztail * (cdx * ady - cdy * adx)) +
         (cdz * ((adx * bdytail + bdy * adxtail) - (ady * bdxtail + bdx * adytail)) +
          cdztail * (adx * bdy - ady * bdx));
  if (det >= errbound || -det >= errbound) return det;

  return Orient3dExact(s, pa, pb, pc, pd);
}

// Translates every point by pe and lifts each one by its exact squared distance to pe. The result
// is the 4 x 4 determinant: 2 x 2 minors of x and y, 3 x 3 minors with z, then weighted by the
// lifts. It combines them exactly as InSphere's floating-point formula does, so the sign
// convention agrees.
double InSphereExact(double splitter, const double* pa, const double* pb, const double* pc, const double* pd,
                     const double* pe) {
  const double* pts[4] = {pa, pb, pc, pd};
  Expansion x[4], y[4], z[4], lift[4];
  for (int i = 0; i < 4; ++i) {
    x[i] = Difference(pts[i][0], pe[0]);
    y[i] = Difference(pts[i][1], pe[1]);
    z[i] = Difference(pts[i][2], pe[2]);
    lift[i] = Add(Add(Multiply(splitter, x[i], x[i]), Multiply(splitter, y[i], y[i])),
                  Multiply(splitter, z[i], z[i]));
  }
  auto minor2 = [&](int i, int j) {
    return Subtract(Multiply(splitter, x[i], y[j]), Multiply(splitter, x[j], y[i]));
  };
  Expansion ab = minor2(0, 1), bc = minor2(1, 2), cd = minor2(2, 3), da = minor2(3, 0);
  Expansion ac = minor2(0, 2), bd = minor2(1, 3);
  Expansion abc =
      Add(Subtract(Multiply(splitter, z[0], bc), Multiply(splitter, z[1], ac)), Multiply(splitter, z[2], ab));
  Expansion bcd =
      Add(Subtract(Multiply(splitter, z[1], cd), Multiply(splitter, z[2], bd)), Multiply(splitter, z[3], bc));
  Expansion cda = Add(Add(Multiply(splitter, z[2], da), Multiply(splitter, z[3], ac)), Multiply(splitter, z[0], cd));
  Expansion dab = Add(Add(Multiply(splitter, z[3], ab), Multiply(splitter, z[0], bd)), Multiply(splitter, z[1], da));
  Expansion det = Add(Subtract(Multiply(splitter, lift[3], abc), Multiply(splitter, lift[2], dab)),
                      Subtract(Multiply(splitter, lift[1], cda), Multiply(splitter, lift[0], bcd)));
  return MostSignificant(det);
}

// Cofactor expansion along the first of the given rows over the given columns.
Expansion DeterminantExact(double splitter, const double* m, int n, int row, const int* columns, int count) {
  // Entries are indexed as row * n + column. One column left means the minor is the single entry.
  if (count == 1) return {m[row * n + columns[0]]};
  Expansion sum{0.0};
  int minor[4];
  for (int j = 0; j < count; ++j) {
    double entry = m[row * n + columns[j]];
    // A zero entry contributes nothing, so its sub-determinant is never built.
    if (entry == 0.0) continue;
    int k = 0;
    for (int c = 0; c < count; ++c)
      if (c != j) minor[k++] = columns[c];
    Expansion sub = DeterminantExact(splitter, m, n, row + 1, minor, count - 1);
    Expansion term(2 * sub.size());
    // The sign alternates by position j in the remaining column list. For columns {0, 1}, this
    // gives m[0] * m[n + 1] - m[1] * m[n].
    term.resize(ScaleExpansionZeroElim(splitter, static_cast<int>(sub.size()), sub.data(), (j % 2) ? -entry : entry,
                                       term.data()));
    sum = Add(sum, term);
  }
  // If every entry in the row is zero, the {0} start comes back, which is an exact zero.
  return sum;
}

// The same expansion in floating point, with its permanent (absolute values throughout).
double DeterminantEstimate(const double* m, int n, int row, const int* columns, int count, double* permanent) {
  if (count == 1) {
    double entry = m[row * n + columns[0]];
    *permanent = std::fabs(entry);
    return entry;
  }
  double sum = 0, sumPermanent = 0;
  int minor[4];
  for (int j = 0; j < count; ++j) {
    double entry = m[row * n + columns[j]];
    int k = 0;
    for (int c = 0; c < count; ++c)
      if (c != j) minor[k++] = columns[c];
    double subPermanent;
    double sub = DeterminantEstimate(m, n, row + 1, minor, count - 1, &subPermanent);
    sum += (j % 2) ? -entry * sub : entry * sub;
    sumPermanent += std::fabs(entry) * subPermanent;
  }
  *permanent = sumPermanent;
  return sum;
}

// The 4 x 4 case, which every visibility test of a full hull asks for, written out: the
// 2 x 2 minors of the first two rows, the 3 x 3 minors of the first three, the last row.
// Its roundings per term are the same as the general expansion's.
double Determinant4Estimate(const double* m, double* permanent) {
  const double* a = m;
  const double* b = m + 4;
  const double* c = m + 8;
  const double* d = m + 12;
  double m01 = a[0] * b[1] - a[1] * b[0], p01 = std::fabs(a[0] * b[1]) + std::fabs(a[1] * b[0]);
  double m02 = a[0] * b[2] - a[2] * b[0], p02 = std::fabs(a[0] * b[2]) + std::fabs(a[2] * b[0]);
  double m03 = a[0] * b[3] - a[3] * b[0], p03 = std::fabs(a[0] * b[3]) + std::fabs(a[3] * b[0]);
  double m12 = a[1] * b[2] - a[2] * b[1], p12 = std::fabs(a[1] * b[2]) + std::fabs(a[2] * b[1]);
  double m13 = a[1] * b[3] - a[3] * b[1], p13 = std::fabs(a[1] * b[3]) + std::fabs(a[3] * b[1]);
  double m23 = a[2] * b[3] - a[3] * b[2], p23 = std::fabs(a[2] * b[3]) + std::fabs(a[3] * b[2]);
  double c0 = std::fabs(c[0]), c1 = std::fabs(c[1]), c2 = std::fabs(c[2]), c3 = std::fabs(c[3]);
  double m123 = c[1] * m23 - c[2] * m13 + c[3] * m12, p123 = c1 * p23 + c2 * p13 + c3 * p12;
  double m023 = c[0] * m23 - c[2] * m03 + c[3] * m02, p023 = c0 * p23 + c2 * p03 + c3 * p02;
  double m013 = c[0] * m13 - c[1] * m03 + c[3] * m01, p013 = c0 * p13 + c1 * p03 + c3 * p01;
  double m012 = c[0] * m12 - c[1] * m02 + c[2] * m01, p012 = c0 * p12 + c1 * p02 + c2 * p01;
  *permanent = std::fabs(d[0]) * p123 + std::fabs(d[1]) * p023 + std::fabs(d[2]) * p013 + std::fabs(d[3]) * p012;
  // This is the Laplace expansion along the fourth row with cofactor signs -, +, -, +. For
  // example, m123 is the minor of the first three rows on columns 1, 2 and 3, expanded along row
  // c.
  return -d[0] * m123 + d[1] * m023 - d[2] * m013 + d[3] * m012;
}

}  // namespace

int DeterminantSign(const PcPredicateBounds& bounds, const double* m, int n) {
  static const int kColumns[4] = {0, 1, 2, 3};
  double permanent;
  // n == 4 takes the unrolled path; smaller n recurses through the general expansion.
  double det = n == 4 ? Determinant4Estimate(m, &permanent) : DeterminantEstimate(m, n, 0, kColumns, n, &permanent);
  // Each term passes through at most 3n - 3 roundings; 32 ulps of the permanent bounds
  // the error of the whole evaluation with room to spare for n up to 4.
  double errbound = 32 * bounds.epsilon * permanent;
  if (det > errbound) return 1;
  if (-det > errbound) return -1;
  // When every absolute product term evaluated to zero, 0 is returned without the exact pass.
  if (permanent == 0) return 0;
  double exact = MostSignificant(DeterminantExact(bounds.splitter, m, n, 0, kColumns, n));
  // Reached only when the estimate lies within its error bound. The sign comes from the exact
  // expansion's most significant component.
  return (exact > 0) - (exact < 0);
}

void InitPredicateBounds(PcPredicateBounds* b) {
  // Find the machine epsilon and the splitter by halving until 1 + epsilon rounds to 1.
  bool everyOther = true;
  double half = 0.5;
  double epsilon = 1.0, splitter = 1.0, check = 1.0, lastCheck;
  do {
    lastCheck = check;
    epsilon *= half;
    if (everyOther) splitter *= 2.0;
    everyOther = !everyOther;
    check = 1.0 + epsilon;
  } while (check != 1.0 && check != lastCheck);
  // With 53-bit doubles the loop stops at epsilon = 2^-53 after 53 halvings. The splitter doubled
  // on 27 of them, so it becomes 2^27 + 1.
  splitter += 1.0;
  b->epsilon = epsilon;
  b->splitter = splitter;
  // Each bound is a multiple of epsilon that scales a permanent. A is for the plain estimate, B
  // after the exact minors, and C for the tail correction; resultErrBound is the relative error
  // allowed on a computed det.
  b->resultErrBound = (3.0 + 8.0 * epsilon) * epsilon;
  b->o3dErrBoundA = (7.0 + 56.0 * epsilon) * epsilon;
  b->o3dErrBoundB = (3.0 + 28.0 * epsilon) * epsilon;
  b->o3dErrBoundC = (26.0 + 288.0 * epsilon) * epsilon * epsilon;
  b->inSphereErrBoundA = (16.0 + 224.0 * epsilon) * epsilon;
}

double Orient3d(const PcPredicateBounds& bounds, const double* pa, const double* pb, const double* pc,
                const double* pd) {
  double adx = pa[0] - pd[0], bdx = pb[0] - pd[0], cdx = pc[0] - pd[0];
  double ady = pa[1] - pd[1], bdy = pb[1] - pd[1], cdy = pc[1] - pd[1];
  double adz = pa[2] - pd[2], bdz = pb[2] - pd[2], cdz = pc[2] - pd[2];
  double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
  double cdxady = cdx * ady, adxcdy = adx * cdy;
  double adxbdy = adx * bdy, bdxady = bdx * ady;
  // Cofactor expansion along the z column of the translated points, in plain floating point.
  double det = adz * (bdxcdy - cdxbdy) + bdz * (cdxady - adxcdy) + cdz * (adxbdy - bdxady);
  // The same terms with every product in absolute value. Multiplied by bound A, this bounds the
  // rounding error of det.
  double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * std::fabs(adz) +
                     (std::fabs(cdxady) + std::fabs(adxcdy)) * std::fabs(bdz) +
                     (std::fabs(adxbdy) + std::fabs(bdxady)) * std::fabs(cdz);
  double errbound = bounds.o3dErrBoundA * permanent;
  // A det beyond the bound has a certain sign and is returned directly. Otherwise the adaptive
  // stages take over with the same permanent.
  if (det > errbound || -det > errbound) return det;
  return Orient3dAdapt(bounds, pa, pb, pc, pd, permanent);
}

double InSphere(const PcPredicateBounds& bounds, const double* pa, const double* pb, const double* pc,
                const double* pd, const double* pe) {
  double aex = pa[0] - pe[0], bex = pb[0] - pe[0], cex = pc[0] - pe[0], dex = pd[0] - pe[0];
  double aey = pa[1] - pe[1], bey = pb[1] - pe[1], cey = pc[1] - pe[1], dey = pd[1] - pe[1];
  double aez = pa[2] - pe[2], bez = pb[2] - pe[2], cez = pc[2] - pe[2], dez = pd[2] - pe[2];

  double aexbey = aex * bey, bexaey = bex * aey;
  double bexcey = bex * cey, cexbey = cex * bey;
  double cexdey = cex * dey, dexcey = dex * cey;
  double dexaey = dex * aey, aexdey = aex * dey;
  double aexcey = aex * cey, cexaey = cex * aey;
  double bexdey = bex * dey, dexbey = dex * bey;
  // 2 x 2 minors of the x and y columns for every pair of the four translated points. They are
  // reused by the four 3 x 3 minors below.
  double ab = aexbey - bexaey, bc = bexcey - cexbey, cd = cexdey - dexcey;
  double da = dexaey - aexdey, ac = aexcey - cexaey, bd = bexdey - dexbey;

  double abc = aez * bc - bez * ac + cez * ab;
  double bcd = bez * cd - cez * bd + dez * bc;
  double cda = cez * da + dez * ac + aez * cd;
  double dab = dez * ab + aez * bd + bez * da;

  double alift = aex * aex + aey * aey + aez * aez;
  double blift = bex * bex + bey * bey + bez * bez;
  double clift = cex * cex + cey * cey + cez * cez;
  double dlift = dex * dex + dey * dey + dez * dez;
  // Expansion along the lift column of the translated 4 x 4 matrix.
  double det = (dlift * abc - clift * dab) + (blift * cda - alift * bcd);

  double aezp = std::fabs(aez), bezp = std::fabs(bez), cezp = std::fabs(cez), dezp = std::fabs(dez);
  double abp = std::fabs(aexbey) + std::fabs(bexaey), bcp = std::fabs(bexcey) + std::fabs(cexbey);
  double cdp = std::fabs(cexdey) + std::fabs(dexcey), dap = std::fabs(dexaey) + std::fabs(aexdey);
  double acp = std::fabs(aexcey) + std::fabs(cexaey), bdp = std::fabs(bexdey) + std::fabs(dexbey);
  double permanent = (cdp * bezp + bdp * cezp + bcp * dezp) * alift + (dap * cezp + acp * dezp + cdp * aezp) * blift +
                     (abp * dezp + bdp * aezp + dap * bezp) * clift + (bcp * aezp + acp * bezp + abp * cezp) * dlift;
  double errbound = bounds.inSphereErrBoundA * permanent;
  if (det > errbound || -det > errbound) return det;
  // Unlike Orient3d, there is no intermediate stage: a failed estimate goes straight to exact
  // arithmetic.
  return InSphereExact(bounds.splitter, pa, pb, pc, pd, pe);
}
