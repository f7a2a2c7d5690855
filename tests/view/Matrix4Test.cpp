/*
 * Checks Matrix4 and Vector4 against hand-built matrices stored column by column, with element m[4
 * * column + row], so a translation sits in m[12..14]. Local helpers build Y rotations,
 * translations and a plain triple-loop product that serves as the reference for Multiply. The
 * tests cover Inverse (which yields identity for singular input), InvertTransposed, both the
 * affine and general paths of Multiply, and row access, scaling, division, transpose, Transform
 * and ToPoint.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "view/Matrix4.h"

namespace {

Matrix4 RotationY(float degrees) {
  // Degrees to radians: 30 gives pi/6, about 0.5236.
  const float a = degrees * static_cast<float>(M_PI) / 180.0f;
  Matrix4 m;
  m.m[0] = std::cos(a);
  // Column 0 becomes (cos, 0, -sin) and column 2 becomes (sin, 0, cos); every other element keeps
  // its identity value.
  m.m[2] = -std::sin(a);
  m.m[8] = std::sin(a);
  m.m[10] = std::cos(a);
  return m;
}

Matrix4 Translation(float x, float y, float z) {
  Matrix4 m;
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

Matrix4 NaiveProduct(const Matrix4& a, const Matrix4& b) {
  Matrix4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0.0f;
      // Entry (row, c) is row `row` of a dotted with column c of b, so the result applies b first,
      // then a.
      for (int k = 0; k < 4; ++k) s += a.m[4 * k + row] * b.m[4 * c + k];
      r.m[4 * c + row] = s;
    }
  return r;
}

void ExpectNear(const Matrix4& a, const Matrix4& b, float tolerance = 1e-5f) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}

TEST(Matrix4, InverseOfSingularMatrixIsIdentity) {
  Matrix4 singular;
  // With every element 2, all rows are equal and the determinant is zero.
  for (float& v : singular.m) v = 2.0f;
  ExpectNear(singular.Inverse(), Matrix4{});
  // Scaling by zero clears every element, so no inverse exists.
  Matrix4 zero = Matrix4{}.Scale(0.0f);
  ExpectNear(zero.Inverse(), Matrix4{});
}

TEST(Matrix4, InverseUndoesRotationThenTranslation) {
  // Turn by 30 degrees about Y, then shift by (1, 2, 3).
  const Matrix4 m = Translation(1, 2, 3).Multiply(RotationY(30));
  const Matrix4 inverse = m.Inverse();
  ExpectNear(m.Multiply(inverse), Matrix4{});
  ExpectNear(inverse.Multiply(m), Matrix4{});
  // The inverse turns by -30 degrees and undoes the shift.
  const Matrix4 expected = RotationY(-30).Multiply(Translation(-1, -2, -3));
  ExpectNear(inverse, expected);
  const Vector4 p = inverse.Transform(m.Transform(Vector4{4, 5, 6, 1}));
  EXPECT_NEAR(p.x, 4, 1e-5);
  EXPECT_NEAR(p.y, 5, 1e-5);
  EXPECT_NEAR(p.z, 6, 1e-5);
}

TEST(Matrix4, InvertTransposedGivesTheTransposeOfTheInverse) {
  const Matrix4 m = Translation(1, 2, 3).Multiply(RotationY(30));
  Matrix4 t;
  InvertTransposed(m, t);
  ExpectNear(t, m.Inverse().Transpose());
}

TEST(Matrix4, InverseOfAGeneralMatrix) {
  const float values[16] = {2, 0, 1, 0.5f, 1, 3, 0, 0.25f, 0, 1, 4, 1, 1, -2, 0.5f, 3};
  const Matrix4 m = Matrix4::FromArray(values);
  // The reference product keeps a fault in Multiply from hiding one in Inverse; 1e-4 allows for
  // rounding over a general 4x4.
  ExpectNear(NaiveProduct(m, m.Inverse()), Matrix4{}, 1e-4f);
}

TEST(Matrix4, MultiplyShortcutsMatchTheFullProduct) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-3.0f, 3.0f);
  auto make = [&](bool affine) {
    Matrix4 m;
    for (float& v : m.m) v = value(random);
    if (affine) {
      // A bottom row of (0, 0, 0, 1) makes the matrix affine; the loops try all four affine and
      // general pairings.
      m.m[3] = m.m[7] = m.m[11] = 0.0f;
      m.m[15] = 1.0f;
    }
    return m;
  };
  for (int leftAffine = 0; leftAffine < 2; ++leftAffine)
    for (int rightAffine = 0; rightAffine < 2; ++rightAffine) {
      const Matrix4 a = make(leftAffine), b = make(rightAffine);
      ExpectNear(a.Multiply(b), NaiveProduct(a, b), 1e-4f);
    }
}

TEST(Matrix4, RowsScaleDivideTransposeAndTransform) {
  float values[16];
  for (int i = 0; i < 16; ++i) values[i] = static_cast<float>(i + 1);
  const Matrix4 m = Matrix4::FromArray(values);
  // FromArray fills column by column, so row 1 of the values 1..16 is 2, 6, 10, 14.
  const Vector4 row1 = m.GetRow(1);
  EXPECT_EQ(row1.x, 2);
  EXPECT_EQ(row1.y, 6);
  EXPECT_EQ(row1.z, 10);
  EXPECT_EQ(row1.w, 14);
  // Row indices outside 0..3 give a zero vector.
  const Vector4 outside = m.GetRow(4);
  EXPECT_EQ(outside.x, 0);
  EXPECT_EQ(outside.y, 0);
  EXPECT_EQ(outside.z, 0);
  EXPECT_EQ(outside.w, 0);
  EXPECT_EQ(m.GetRow(-1).x, 0);
  EXPECT_EQ(m.Scale(2).m[5], 12);
  // m[5] holds 6: dividing by 0 or 1 returns it as is, and dividing by 4 gives 1.5.
  EXPECT_EQ(m.DivideBy(0).m[5], 6);  // unchanged copies
  EXPECT_EQ(m.DivideBy(1).m[5], 6);
  EXPECT_FLOAT_EQ(m.DivideBy(4).m[5], 1.5f);
  // Transposing moves element (row 0, column 1), which holds 5, into m[1].
  EXPECT_EQ(m.Transpose().m[1], 5);
  // An affine matrix keeps w; a general one computes it.
  const Vector4 affine = Translation(1, 2, 3).Transform(Vector4{1, 1, 1, 0});
  EXPECT_EQ(affine.x, 1);
  EXPECT_EQ(affine.w, 0);
  const Vector4 general = m.Transform(Vector4{1, 0, 0, 0});
  // The w of (1, 0, 0, 0) is m[3], the bottom of column 0, which holds 4.
  EXPECT_EQ(general.w, 4);
}

TEST(Vector4, ToPointDividesUnlessWIsZeroOrOne) {
  const Vector4 p = Vector4{2, 4, 6, 2}.ToPoint();
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.y, 2);
  EXPECT_EQ(p.z, 3);
  // With w 0, ToPoint leaves x, y and z undivided.
  const Vector4 q = Vector4{2, 4, 6, 0}.ToPoint();
  EXPECT_EQ(q.x, 2);
  EXPECT_EQ(q.y, 4);
  EXPECT_EQ(q.z, 6);
  const Vector4 r = Vector4{2, 4, 6, 1}.ToPoint();
  EXPECT_EQ(r.z, 6);
}

}  // namespace
