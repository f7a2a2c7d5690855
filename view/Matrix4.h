// A 4 x 4 float matrix and a 4-float vector in OpenGL's storage order, for the
// camera, picking and the projective-texture set-up outside OpenGL.
#pragma once

struct Vector4 {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

  // (x / w, y / w, z / w) unless w is exactly 0 or 1 (then x, y, z are copied);
  // the result's w is left 0.
  Vector4 ToPoint() const;
};

// Column-major: element (row r, column c) at m[4c + r]; translation at 12, 13, 14.
struct Matrix4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  static Matrix4 FromArray(const float* values);
  // Affine: the last row is exactly (0, 0, 0, 1).
  bool IsAffine() const;
  // Row i as a vector; (0, 0, 0, 0) outside 0..3.
  Vector4 GetRow(int i) const;
  // this x rhs.
  Matrix4 Multiply(const Matrix4& rhs) const;
  Matrix4 Scale(float s) const;
  // Every element times 1 / s; an unchanged copy when s is exactly 0 or 1.
  Matrix4 DivideBy(float s) const;
  // this x v.
  Vector4 Transform(const Vector4& v) const;
  Matrix4 Transpose() const;
  // The inverse; the identity for a singular matrix.
  Matrix4 Inverse() const;
};

// dst = the transposed inverse of src (cofactors over the determinant); identity when singular.
void InvertTransposed(const Matrix4& src, Matrix4& dst);
