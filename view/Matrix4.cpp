/*
 * Does column-major 4 x 4 matrix arithmetic with shortcuts for affine matrices, whose last row is
 * exactly (0, 0, 0, 1). Multiply and Transform test IsAffine on each call and skip the terms that
 * this row makes zero or one. The inverse comes from InvertTransposed, which works on the stored
 * elements and yields the transposed inverse; Inverse then transposes it back. Singular input
 * gives the identity, Matrix4's default value.
 */
#include "view/Matrix4.h"

Vector4 Vector4::ToPoint() const {
  Vector4 p;
  // Exactly 0 marks a direction and exactly 1 an already divided point; both are copied, so there
  // is no division by 0.
  if (w == 0.0f || w == 1.0f) {
    p.x = x;
    p.y = y;
    p.z = z;
  } else {
    p.x = x / w;
    p.y = y / w;
    p.z = z / w;
  }
  return p;
}

Matrix4 Matrix4::FromArray(const float* values) {
  Matrix4 r;
  for (int i = 0; i < 16; ++i) r.m[i] = values[i];
  return r;
}

bool Matrix4::IsAffine() const { return m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f && m[15] == 1.0f; }

Vector4 Matrix4::GetRow(int i) const {
  if (i < 0 || i > 3) return Vector4{};
  // Row i takes every fourth element starting at i, since storage runs column by column.
  return Vector4{m[i], m[4 + i], m[8 + i], m[12 + i]};
}

Matrix4 Matrix4::Multiply(const Matrix4& rhs) const {
  const float* a = m;
  const float* b = rhs.m;
  Matrix4 r;
  const bool leftAffine = IsAffine();
  const bool rightAffine = rhs.IsAffine();
  if (leftAffine && rightAffine) {
    // Rotation parts multiply; translation = left rotation x right translation + left translation.
    for (int c = 0; c < 3; ++c)
      for (int row = 0; row < 3; ++row)
        r.m[4 * c + row] = a[row] * b[4 * c] + a[4 + row] * b[4 * c + 1] + a[8 + row] * b[4 * c + 2];
    // Example: translations (1, 2, 3) then (4, 5, 6) with identity rotations give m[12] = 1 x 4 +
    // 1 = 5, and so (5, 7, 9) in all.
    for (int row = 0; row < 3; ++row)
      r.m[12 + row] = a[row] * b[12] + a[4 + row] * b[13] + a[8 + row] * b[14] + a[12 + row];
    r.m[3] = r.m[7] = r.m[11] = 0.0f;
    r.m[15] = 1.0f;
    return r;
  }
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      float sum = a[row] * b[4 * c] + a[4 + row] * b[4 * c + 1] + a[8 + row] * b[4 * c + 2];
      // The skipped terms are the zeros of an affine last row.
      if (rightAffine) {
        if (c == 3) sum += a[12 + row];
      } else if (leftAffine && row == 3) {
        sum = b[4 * c + 3];
        r.m[4 * c + row] = sum;
        continue;
      } else {
        sum += a[12 + row] * b[4 * c + 3];
      }
      r.m[4 * c + row] = sum;
    }
  }
  return r;
}

Matrix4 Matrix4::Scale(float s) const {
  Matrix4 r;
  for (int i = 0; i < 16; ++i) r.m[i] = m[i] * s;
  return r;
}

Matrix4 Matrix4::DivideBy(float s) const {
  // 0 returns the matrix unchanged rather than dividing by zero; 1 needs no work.
  if (s == 0.0f || s == 1.0f) return *this;
  return Scale(1.0f / s);
}

Vector4 Matrix4::Transform(const Vector4& v) const {
  Vector4 r;
  r.x = m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w;
  r.y = m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w;
  r.z = m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w;
  // An affine last row is (0, 0, 0, 1), so w passes through: a point with w = 1 stays at 1.
  if (IsAffine())
    r.w = v.w;
  else
    r.w = m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w;
  return r;
}

Matrix4 Matrix4::Transpose() const {
  Matrix4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) r.m[4 * row + c] = m[4 * c + row];
  return r;
}

void InvertTransposed(const Matrix4& src, Matrix4& dst) {
  // Cramer's rule on the elements as stored: pair products of the lower and upper
  // halves give the cofactors, which form the transposed inverse directly.
  float tmp[12];
  float s[16];
  for (int i = 0; i < 16; ++i) s[i] = src.m[i];
  float* d = dst.m;
  tmp[0] = s[10] * s[15];
  tmp[1] = s[11] * s[14];
  tmp[2] = s[9] * s[15];
  tmp[3] = s[11] * s[13];
  tmp[4] = s[9] * s[14];
  tmp[5] = s[10] * s[13];
  tmp[6] = s[8] * s[15];
  tmp[7] = s[11] * s[12];
  tmp[8] = s[8] * s[14];
  tmp[9] = s[10] * s[12];
  tmp[10] = s[8] * s[13];
  tmp[11] = s[9] * s[12];
  d[0] = tmp[0] * s[5] + tmp[3] * s[6] + tmp[4] * s[7] - (tmp[1] * s[5] + tmp[2] * s[6] + tmp[5] * s[7]);
  d[1] = tmp[1] * s[4] + tmp[6] * s[6] + tmp[9] * s[7] - (tmp[0] * s[4] + tmp[7] * s[6] + tmp[8] * s[7]);
  d[2] = tmp[2] * s[4] + tmp[7] * s[5] + tmp[10] * s[7] - (tmp[3] * s[4] + tmp[6] * s[5] + tmp[11] * s[7]);
  d[3] = tmp[5] * s[4] + tmp[8] * s[5] + tmp[11] * s[6] - (tmp[4] * s[4] + tmp[9] * s[5] + tmp[10] * s[6]);
  d[4] = tmp[1] * s[1] + tmp[2] * s[2] + tmp[5] * s[3] - (tmp[0] * s[1] + tmp[3] * s[2] + tmp[4] * s[3]);
  d[5] = tmp[0] * s[0] + tmp[7] * s[2] + tmp[8] * s[3] - (tmp[1] * s[0] + tmp[6] * s[2] + tmp[9] * s[3]);
  d[6] = tmp[3] * s[0] + tmp[6] * s[1] + tmp[11] * s[3] - (tmp[2] * s[0] + tmp[7] * s[1] + tmp[10] * s[3]);
  d[7] = tmp[4] * s[0] + tmp[9] * s[1] + tmp[10] * s[2] - (tmp[5] * s[0] + tmp[8] * s[1] + tmp[11] * s[2]);
  tmp[0] = s[2] * s[7];
  tmp[1] = s[3] * s[6];
  tmp[2] = s[1] * s[7];
  tmp[3] = s[3] * s[5];
  tmp[4] = s[1] * s[6];
  tmp[5] = s[2] * s[5];
  tmp[6] = s[0] * s[7];
  tmp[7] = s[3] * s[4];
  tmp[8] = s[0] * s[6];
  tmp[9] = s[2] * s[4];
  tmp[10] = s[0] * s[5];
  tmp[11] = s[1] * s[4];
  d[8] = tmp[0] * s[13] + tmp[3] * s[14] + tmp[4] * s[15] - (tmp[1] * s[13] + tmp[2] * s[14] + tmp[5] * s[15]);
  d[9] = tmp[1] * s[12] + tmp[6] * s[14] + tmp[9] * s[15] - (tmp[0] * s[12] + tmp[7] * s[14] + tmp[8] * s[15]);
  d[10] = tmp[2] * s[12] + tmp[7] * s[13] + tmp[10] * s[15] - (tmp[3] * s[12] + tmp[6] * s[13] + tmp[11] * s[15]);
  d[11] = tmp[5] * s[12] + tmp[8] * s[13] + tmp[11] * s[14] - (tmp[4] * s[12] + tmp[9] * s[13] + tmp[10] * s[14]);
  d[12] = tmp[2] * s[10] + tmp[5] * s[11] + tmp[1] * s[9] - (tmp[4] * s[11] + tmp[0] * s[9] + tmp[3] * s[10]);
  d[13] = tmp[8] * s[11] + tmp[0] * s[8] + tmp[7] * s[10] - (tmp[6] * s[10] + tmp[9] * s[11] + tmp[1] * s[8]);
  d[14] = tmp[6] * s[9] + tmp[11] * s[11] + tmp[3] * s[8] - (tmp[10] * s[11] + tmp[2] * s[8] + tmp[7] * s[9]);
  d[15] = tmp[10] * s[10] + tmp[4] * s[8] + tmp[9] * s[9] - (tmp[8] * s[9] + tmp[11] * s[10] + tmp[5] * s[8]);
  // The first stored column dotted with its cofactors gives the determinant. Only an exact 0
  // counts as singular, so a nearly singular matrix is divided by a tiny value.
  const float det = s[0] * d[0] + s[1] * d[1] + s[2] * d[2] + s[3] * d[3];
  if (det == 0.0f) {
    dst = Matrix4{};
    return;
  }
  // Example: diag(2, 2, 2, 1) has cofactors diag(4, 4, 4, 8) and determinant 8, giving diag(0.5,
  // 0.5, 0.5, 1).
  dst = dst.DivideBy(det);
}

Matrix4 Matrix4::Inverse() const {
  Matrix4 t;
  InvertTransposed(*this, t);
  // Transposing the transposed inverse gives the inverse; for a singular matrix the identity stays
  // the identity.
  return t.Transpose();
}
