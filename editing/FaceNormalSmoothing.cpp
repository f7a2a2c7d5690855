// Face-normal smoothing and its feature enhancement.
#include "editing/FaceNormalSmoothing.h"

#include "editing/SmoothingMath.h"

using namespace smoothmath;

namespace {

// v / |v|, or fallback when v has no length (or is not finite).
Float3 UnitOr(const Float3& v, const Float3& fallback) {
  const float length = Length(v);
  // The negated test also catches a NaN length.
  if (!(length > 0.0f)) return fallback;
  const Float3 unit = v * (1.0f / length);
  return IsFinite3(unit) ? unit : fallback;
}

}  // namespace

// The sum starts from triangle t's own normal, so that normal always takes part.
Float3 ComputeSmoothedFaceNormal(int t, const Float3* normals, const SmoothingMesh& m) {
  Float3 sum = normals[t];
  for (int k = 0; k < 3; ++k) {
    // A negative result means no triangle lies across that edge, and it adds nothing.
    const int u = TriangleAcross(m, t, k);
    if (u >= 0) sum += normals[u];
  }
  return UnitOr(sum, normals[t]);
}

void SmoothFaceNormalsPass(Float3* normals, const SmoothingMesh& m) {
  for (int t = 0; t < m.triangleCount; ++t) normals[t] = ComputeSmoothedFaceNormal(t, normals, m);
}

void EnhanceFaceNormalFeatures(Float3* normals, const Float3* start, int triangleCount, float weightA,
                               float weightB) {
  for (int t = 0; t < triangleCount; ++t) {
    const Float3 o = start[t], s = normals[t];
    // Example: A = 0, B = 1 gives back the start normal as a unit vector; a larger A pushes the
    // result further from the smoothed normal.
    normals[t] = UnitOr(o * weightB + (o - s) * weightA, s);
  }
}
