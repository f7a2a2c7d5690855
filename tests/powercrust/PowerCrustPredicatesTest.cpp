// The adaptive predicates against exact rational arithmetic, on random, nearly degenerate
// and exactly degenerate inputs.
#include <gtest/gtest.h>

#include <boost/multiprecision/cpp_int.hpp>

#include <cmath>
#include <random>

#include "VTK/PowerCrustPredicates.h"

namespace {

using Rational = boost::multiprecision::cpp_rational;

int Sign(const Rational& r) { return r > 0 ? 1 : (r < 0 ? -1 : 0); }
int Sign(double d) { return (d > 0) - (d < 0); }

Rational Det3(const Rational m[3][3]) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

Rational DetN(const std::vector<Rational>& m, int n) {
  if (n == 1) return m[0];
  Rational sum = 0;
  for (int j = 0; j < n; ++j) {
    std::vector<Rational> minor;
    for (int r = 1; r < n; ++r)
      for (int c = 0; c < n; ++c)
        if (c != j) minor.push_back(m[r * n + c]);
    Rational term = m[j] * DetN(minor, n - 1);
    sum += (j % 2) ? -term : term;
  }
  return sum;
}

int ExactOrient3d(const double* a, const double* b, const double* c, const double* d) {
  Rational m[3][3];
  for (int k = 0; k < 3; ++k) {
    m[0][k] = Rational(a[k]) - Rational(d[k]);
    m[1][k] = Rational(b[k]) - Rational(d[k]);
    m[2][k] = Rational(c[k]) - Rational(d[k]);
  }
  return Sign(Det3(m));
}

int ExactInSphere(const double* a, const double* b, const double* c, const double* d, const double* e) {
  const double* p[4] = {a, b, c, d};
  std::vector<Rational> m(16);
  for (int i = 0; i < 4; ++i) {
    Rational lift = 0;
    for (int k = 0; k < 3; ++k) {
      m[4 * i + k] = Rational(p[i][k]) - Rational(e[k]);
      lift += m[4 * i + k] * m[4 * i + k];
    }
    m[4 * i + 3] = lift;
  }
  // Rows (a-e, |a-e|^2) ...: positive determinant means e is inside for positive a, b, c, d.
  return Sign(DetN(m, 4));
}

struct Fixture {
  PcPredicateBounds bounds;
  std::mt19937 random{12345};
  Fixture() { InitPredicateBounds(&bounds); }
  double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); }
  // A point exactly representable on a plane through three given points is rare, so near
  // degeneracy comes from nudging a point on the plane by a few ulps.
  void NudgeUlps(double* p, int maxUlps) {
    for (int k = 0; k < 3; ++k) {
      int n = std::uniform_int_distribution<int>(-maxUlps, maxUlps)(random);
      for (int i = 0; i < std::abs(n); ++i) p[k] = std::nextafter(p[k], n > 0 ? INFINITY : -INFINITY);
    }
  }
};

TEST(PowerCrustPredicates, BoundsAreTheDoublePrecisionOnes) {
  PcPredicateBounds b;
  InitPredicateBounds(&b);
  EXPECT_EQ(b.epsilon, std::ldexp(1.0, -53));
  EXPECT_EQ(b.splitter, std::ldexp(1.0, 27) + 1);
}

TEST(PowerCrustPredicates, Orient3dSignIsExact) {
  Fixture f;
  int zeros = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    double a[3], b[3], c[3], d[3];
    for (int k = 0; k < 3; ++k) {
      a[k] = f.Uniform(-1, 1);
      b[k] = f.Uniform(-1, 1);
      c[k] = f.Uniform(-1, 1);
    }
    // d on the plane of a, b, c (rounded), then nudged: the hard cases of the adaptive stages.
    double s = f.Uniform(-2, 2), t = f.Uniform(-2, 2);
    for (int k = 0; k < 3; ++k) d[k] = a[k] + s * (b[k] - a[k]) + t * (c[k] - a[k]);
    if (trial % 3 == 1) f.NudgeUlps(d, 2);
    if (trial % 3 == 2) {  // far from the origin, where the differences are inexact
      for (int k = 0; k < 3; ++k) {
        a[k] += 1e6;
        b[k] += 1e6;
        c[k] += 1e6;
        d[k] += 1e6;
      }
    }
    int expected = ExactOrient3d(a, b, c, d);
    zeros += expected == 0;
    ASSERT_EQ(Sign(Orient3d(f.bounds, a, b, c, d)), expected) << "trial " << trial;
  }
  // Integral points on a common plane are exactly degenerate.
  double p[4][3] = {{0, 0, 0}, {3, 1, 2}, {-1, 4, 3}, {2, 5, 5}};
  EXPECT_EQ(Orient3d(f.bounds, p[0], p[1], p[2], p[3]), 0.0);
  double below[3] = {0, 0, -1}, above[3] = {0, 0, 1};
  double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, o[3] = {0, 0, 0};
  EXPECT_GT(Orient3d(f.bounds, o, x, y, below), 0.0);  // below the counter-clockwise triangle
  EXPECT_LT(Orient3d(f.bounds, o, x, y, above), 0.0);
}

TEST(PowerCrustPredicates, InSphereSignIsExact) {
  Fixture f;
  for (int trial = 0; trial < 1500; ++trial) {
    double a[3], b[3], c[3], d[3], e[3];
    // Points on a common sphere (rounded), e nudged around it.
    double centre[3] = {f.Uniform(-1, 1), f.Uniform(-1, 1), f.Uniform(-1, 1)};
    double radius = f.Uniform(0.1, 2);
    double* pts[5] = {a, b, c, d, e};
    for (double* p : pts) {
      double z = f.Uniform(-1, 1), phi = f.Uniform(0, 2 * M_PI), r = std::sqrt(1 - z * z);
      p[0] = centre[0] + radius * r * std::cos(phi);
      p[1] = centre[1] + radius * r * std::sin(phi);
      p[2] = centre[2] + radius * z;
    }
    if (trial % 2) f.NudgeUlps(e, 3);
    if (ExactOrient3d(a, b, c, d) < 0) std::swap(a[0], b[0]), std::swap(a[1], b[1]), std::swap(a[2], b[2]);
    ASSERT_EQ(Sign(InSphere(f.bounds, a, b, c, d, e)), ExactInSphere(a, b, c, d, e)) << "trial " << trial;
  }
  // The centre of a positively oriented tetrahedron's circumsphere is inside it.
  double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1}, mid[3] = {0.5, 0.5, 0.5};
  double far[3] = {3, 3, 3}, on[3] = {1, 1, 1};
  ASSERT_GT(Orient3d(f.bounds, o, y, x, z), 0.0);
  EXPECT_GT(InSphere(f.bounds, o, y, x, z, mid), 0.0);
  EXPECT_LT(InSphere(f.bounds, o, y, x, z, far), 0.0);
  EXPECT_EQ(InSphere(f.bounds, o, y, x, z, on), 0.0);  // a cube corner is on the cube's sphere
}

TEST(PowerCrustPredicates, DeterminantSignIsExact) {
  Fixture f;
  for (int n = 1; n <= 4; ++n) {
    for (int trial = 0; trial < 800; ++trial) {
      std::vector<double> m(n * n);
      for (double& v : m) v = std::round(f.Uniform(-1e7, 1e7));
      if (n > 1 && trial % 2) {
        // The last row a combination of the others, exactly (integers) or off by one.
        int a = std::uniform_int_distribution<int>(-3, 3)(f.random);
        for (int k = 0; k < n; ++k) m[(n - 1) * n + k] = a * m[k] + (n > 2 ? m[n + k] : 0);
        if (trial % 4 == 1) m[(n - 1) * n + trial % n] += 1;
      }
      if (trial % 5 == 0)  // entries as large as lifted coordinates
        for (int k = 0; k < n; ++k) m[k * n + n - 1] *= 1e7;
      std::vector<Rational> exact(m.begin(), m.end());
      ASSERT_EQ(DeterminantSign(f.bounds, m.data(), n), Sign(DetN(exact, n))) << "n " << n << " trial " << trial;
    }
  }
}

}  // namespace
