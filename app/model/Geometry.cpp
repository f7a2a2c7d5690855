/*
 * Geometry helpers for single points and for the current model's global arrays: rotations about an
 * axis in degrees, array copies, scaling and column-major 4x4 transforms, a rigid inverse, an
 * offset surface, winding flips, an in-place median, and measures and intersection tests on
 * triangles. ComputeOffsetSurface reads gOffsetSurfaceDistance, which callers set first, and
 * FlipAllTriangles marks the triangle neighbour table stale because that table depends on corner
 * order. Most functions do nothing when given null arrays or non-positive counts.
 */
#include "app/model/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <utility>

#include "app/model/TriangleCross.h"

// How far ComputeOffsetSurface moves each vertex along its normal; at 0 the offset surface equals
// the model.
float gOffsetSurfaceDistance = 0.0f;

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

inline Float3 Sub(const Float3& a, const Float3& b) { return Float3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline float Dot(const Float3& a, const Float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Length(const Float3& a) { return std::sqrt(Dot(a, a)); }

// For example, 90 degrees becomes about 1.5708 radians.
inline float Radians(float degrees) { return static_cast<float>(degrees / kDegreesPerRadian); }

// At least margin away from both ends of a range.
inline bool ClearOfEnds(float value, float low, float high, float margin) {
  return std::fabs(value - low) >= margin && std::fabs(value - high) >= margin;
}

}  // namespace

// ---- rotations ----------------------------------------------------------------------------

void RotateAboutX(Float3& p, float degrees) {
  const float a = Radians(degrees), c = std::cos(a), s = std::sin(a);
  // A positive angle turns +y toward -z: at 90 degrees, (0,1,0) becomes (0,0,-1).
  const float y = p.y * c + p.z * s, z = p.z * c - p.y * s;
  p.y = y;
  p.z = z;
}

void RotateAboutY(Float3& p, float degrees) {
  const float a = Radians(degrees), c = std::cos(a), s = std::sin(a);
  // At 90 degrees, (1,0,0) becomes (0,0,1).
  const float z = p.z * c + p.x * s, x = p.x * c - p.z * s;
  p.x = x;
  p.z = z;
}

void RotateAboutZ(Float3& p, float degrees) {
  const float a = Radians(degrees), c = std::cos(a), s = std::sin(a);
  // At 90 degrees, (1,0,0) becomes (0,-1,0).
  const float x = p.x * c + p.y * s, y = p.y * c - p.x * s;
  p.x = x;
  p.y = y;
}

// ---- arrays ---------------------------------------------------------------------------------

void CopyFloat3Array(const Float3* src, Float3* dst, int count) {
  if (src && dst && count > 0) std::copy(src, src + count, dst);
}

void CopyInt3Array(const Int3* src, Int3* dst, int count) {
  if (src && dst && count > 0) std::copy(src, src + count, dst);
}

void CopyFloat2Array(const Float2* src, Float2* dst, int count) {
  if (src && dst && count > 0) std::copy(src, src + count, dst);
}

void ScaleFloat3Array(Float3* points, int count, float factor) {
  if (!points) return;
  // Scales about the origin, not about the model's centre.
  for (int i = 0; i < count; ++i) points[i] = Float3{points[i].x * factor, points[i].y * factor, points[i].z * factor};
}

void TransformPoints(Float3* points, int count, const float m[16]) {
  if (!points || !m) return;
  for (int i = 0; i < count; ++i) {
    const Float3 p = points[i];
    // The matrix is column-major with the translation in m[12..14]; the bottom row is ignored and
    // there is no perspective divide.
    points[i] = Float3{m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                       m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
  }
}

void InvertRigidTransform(const float m[16], float out[16]) {
  float r[16];
  // The upper 3x3 is transposed, and the translation becomes the negated transposed rotation times
  // the old translation. This inverts the matrix only when that 3x3 is orthonormal.
  r[0] = m[0], r[1] = m[4], r[2] = m[8];
  r[4] = m[1], r[5] = m[5], r[6] = m[9];
  r[8] = m[2], r[9] = m[6], r[10] = m[10];
  r[12] = -(m[0] * m[12] + m[1] * m[13] + m[2] * m[14]);
  r[13] = -(m[4] * m[12] + m[5] * m[13] + m[6] * m[14]);
  r[14] = -(m[8] * m[12] + m[9] * m[13] + m[10] * m[14]);
  r[3] = m[3], r[7] = m[7], r[11] = m[11], r[15] = m[15];
  std::copy(r, r + 16, out);  // out may be m itself
}

void ComputeOffsetSurface() {
  // Each vertex needs a normal, and gOffsetVertices must hold gVertexCount entries.
  if (!gOffsetVertices || !gVertices || !gVertexNormals) return;
  const float d = gOffsetSurfaceDistance;
  for (int i = 0; i < gVertexCount; ++i) {
    const Float3 &p = gVertices[i], &n = gVertexNormals[i];
    gOffsetVertices[i] = Float3{p.x + d * n.x, p.y + d * n.y, p.z + d * n.z};
  }
}

void FlipAllTriangles() {
  if (!gTriangles) return;
  // The neighbour table's edge slots follow the corner order.
  gTriangleNeighboursStale = 1;
  // Swapping the first and last corner reverses the winding, and with it each triangle's normal;
  // v1 stays in place.
  for (int i = 0; i < gTriangleCount; ++i) std::swap(gTriangles[i].v0, gTriangles[i].v2);
}

void SortIntsDescending(int* values, int count) {
  if (values && count > 1) std::sort(values, values + count, std::greater<int>());
}

// Returns values from 0 to 0.9999 in steps of 1/10000, following the std::rand seed.
float RandomFraction() { return static_cast<float>(std::rand() % 10000) / 10000.0f; }

// Quickselect reorders a in place and returns the element of rank (count-1)/2, the lower median
// for even counts: with 4 values it returns the second smallest.
float MedianOfFloats(float* a, int count) {
  if (!a || count <= 0) return 0.0f;
  const int k = (count - 1) / 2;
  int low = 0, high = count - 1;
  for (;;) {
    // One or two elements are left and k lies among them, so ordering that pair finishes the
    // search.
    if (high <= low + 1) {
      if (high == low + 1 && a[high] < a[low]) std::swap(a[low], a[high]);
      return a[k];
    }
    // Median of three at low, the middle element parked at low + 1 as a sentinel.
    const int mid = (low + high) / 2;
    std::swap(a[mid], a[low + 1]);
    if (a[low] > a[high]) std::swap(a[low], a[high]);
    if (a[low + 1] > a[high]) std::swap(a[low + 1], a[high]);
    if (a[low] > a[low + 1]) std::swap(a[low], a[low + 1]);
    // Now a[low] <= a[low + 1] <= a[high]; partition around the median a[low + 1].
    int i = low + 1, j = high;
    const float pivot = a[low + 1];
    for (;;) {
      // The median-of-three ordering leaves a[high] >= pivot and a[low+1] == pivot, which stops
      // both scans before they run out of the range.
      do ++i;
      while (a[i] < pivot);
      do --j;
      while (a[j] > pivot);
      if (j < i) break;
      std::swap(a[i], a[j]);
    }
    a[low + 1] = a[j];
    a[j] = pivot;
    // The pivot now sits at j; the search keeps only the side that holds k. When j equals k, both
    // bounds cross and the next pass returns the pivot.
    if (j >= k) high = j - 1;
    if (j <= k) low = i;
  }
}

// ---- measures and tests ---------------------------------------------------------------------------

float TriangleArea(const Float3& p0, const Float3& p1, const Float3& p2) {
  return 0.5f * Length(TriangleCross(p0, p1, p2));
}

void ComputeVolumeAreaAndCentre(float* volumeOut, float* areaOut, Float3* centreOut) {
  // Sums in double: a model of millions of triangles loses its volume to rounding in single precision.
  double volume = 0.0, area = 0.0;
  double vx = 0.0, vy = 0.0, vz = 0.0;  // volume-weighted tetrahedron centroids
  double ax = 0.0, ay = 0.0, az = 0.0;  // area-weighted face centroids
  if (gVertices && gTriangles) {
    for (int i = 0; i < gTriangleCount; ++i) {
      const Float3 &p0 = gVertices[gTriangles[i].v0], &p1 = gVertices[gTriangles[i].v1],
                   &p2 = gVertices[gTriangles[i].v2];
      // Half the length of the cross product is the triangle's area.
      const double a = 0.5 * Length(TriangleCross(p0, p1, p2));
      // The signed volume of the tetrahedron from the origin to the triangle. For (1,0,0),
      // (0,1,0), (0,0,1) it is 1/6, and summed over a closed, consistently wound mesh it gives the
      // enclosed volume.
      const double g = Dot(p0, CrossOf(p1, p2)) / 6.0;
      area += a;
      volume += g;
      const double sx = double(p0.x) + p1.x + p2.x, sy = double(p0.y) + p1.y + p2.y, sz = double(p0.z) + p1.z + p2.z;
      // A tetrahedron's centroid is the mean of its four corners, one of which is the origin,
      // hence the sum divided by 4.
      vx += g * sx / 4.0, vy += g * sy / 4.0, vz += g * sz / 4.0;
      ax += a * sx / 3.0, ay += a * sy / 3.0, az += a * sz / 3.0;
    }
  }
  Float3 centre;
  // If the volume is zero, the area-weighted face centroid is used; if the area is zero too,
  // centre keeps Float3's default value.
  if (volume != 0.0)
    centre = Float3{float(vx / volume), float(vy / volume), float(vz / volume)};
  else if (area > 0.0)
    centre = Float3{float(ax / area), float(ay / area), float(az / area)};
  if (volumeOut) *volumeOut = static_cast<float>(volume);
  if (areaOut) *areaOut = static_cast<float>(area);
  if (centreOut) *centreOut = centre;
}

bool IntersectSegmentTriangle(const Float3& p0, const Float3& p1, const Float3& p2, const Float3& a,
                              const Float3& b, Float3* hit) {
  Float3 n = TriangleCross(p0, p1, p2);
  const float length = Length(n);
  // A degenerate triangle has a zero or NaN normal length, and the comparison rejects both.
  if (!(length > 0.0f)) return false;
  n = Float3{n.x / length, n.y / length, n.z / length};
  const float da = Dot(n, Sub(a, p0)), db = Dot(n, Sub(b, p0));
  // This rejects segments whose ends have signed distances with a product of at least 1e-4, which
  // means both on the same side, and segments almost parallel to the plane.
  if (da * db >= 1e-4f || std::fabs(da - db) < 1e-5f) return false;
  // This is the fraction along a to b where the plane is crossed: with da 1 and db -3, t is 0.25.
  const float t = da / (da - db);
  const Float3 h{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
  const Float3* corners[3] = {&p0, &p1, &p2};
  for (int k = 0; k < 3; ++k) {
    const Float3& s = *corners[k];
    const Float3& e = *corners[(k + 1) % 3];
    // Twice the signed area of (edge start, edge end, h) measured along n: positive inside for either winding.
    if (Dot(CrossOf(Sub(e, s), Sub(h, s)), n) < 1e-4f) return false;
  }
  if (hit) *hit = h;
  return true;
}

bool IsInsideSymmetricRange(float value, float centre, float halfWidth, float margin) {
  const float low = centre - halfWidth, high = centre + halfWidth;
  // For example, with value 0.95, centre 0, half-width 1 and margin 0.1, the value is inside but
  // only 0.05 from the upper end, so the result is false.
  return low < value && value < high && ClearOfEnds(value, low, high, margin);
}

bool IsInsideAsymmetricRange(float value, float centre, float above, float below, float margin) {
  const float low = centre - below, high = centre + above;
  return low < value && value < high && ClearOfEnds(value, low, high, margin);
}

// The upper bound comes before the lower one in the parameters; the range is open, and the value
// must also be at least margin from each end.
bool IsStrictlyBetween(float value, float upper, float lower, float margin) {
  return lower < value && value < upper && ClearOfEnds(value, lower, upper, margin);
}
