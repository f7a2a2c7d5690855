// Vector algebra of the smoothing steps over Float3, kept in a namespace so that it meets no other
// file's helpers; a step's .cpp says `using namespace smoothmath;`.
#pragma once

#include <cmath>

#include "app/model/Model.h"

namespace smoothmath {

inline Float3 operator+(const Float3& a, const Float3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Float3 operator-(const Float3& a, const Float3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Float3 operator*(const Float3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Float3& operator+=(Float3& a, const Float3& b) {
  a.x += b.x;
  a.y += b.y;
  a.z += b.z;
  return a;
}
inline Float3& operator-=(Float3& a, const Float3& b) {
  a.x -= b.x;
  a.y -= b.y;
  a.z -= b.z;
  return a;
}
inline float Dot(const Float3& a, const Float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Length(const Float3& a) { return std::sqrt(Dot(a, a)); }
inline float ClampUnit(float c) { return c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c); }
// The angle between two unit vectors: arc cosine of their dot product clamped to [-1, 1].
inline float AngleBetween(const Float3& a, const Float3& b) { return std::acos(ClampUnit(Dot(a, b))); }

}  // namespace smoothmath
