#include "editing/CrossSections.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/model/Geometry.h"
#include "formats/TextIo.h"

const char* const kCrossSectionRowLabels[kSectionRowCount] = {
    "X vs Z - Top View",  "Y vs Z - Top View",   "X vs Y - Back View",
    "Z vs Y - Back View", "Z vs X - Right View", "Y vs X - Right View"};
const char* const kCrossSectionOffsetLabels[kSectionRowCount] = {"Y - offset", "X - offset", "Z - offset",
                                                                 "X - offset", "Y - offset", "Z - offset"};
const char* const kCrossSectionChartTitles[kSectionRowCount] = {
    "Graph 'X vs Z' Represents Cross-section of XZ Plane of Top View",
    "Graph 'Y vs Z' Represents Cross-section of YZ Plane of Top View",
    "Graph 'X vs Y' Represents Cross-section of XY Plane of Back View",
    "Graph 'Z vs Y' Represents Cross-section of ZY Plane of Back View",
    "Graph 'Z vs X' Represents Cross-section of ZX Plane of Right View",
    "Graph 'Y vs X' Represents Cross-section of YX Plane of Right View"};
const char* const kCrossSectionFilterTitles[kSectionRowCount] = {
    "XZ-Top View (*.txt)",  "YZ-Top View (*.txt)",  "XY-Back View (*.txt)",
    "ZY-Back View (*.txt)", "ZX-Right View (*.txt)", "YX-Right View (*.txt)"};

CrossSectionAxes CrossSectionAxesOf(CrossSectionRow row) {
  switch (row) {
    case kSectionXZ: return {0, 2, 1};
    case kSectionYZ: return {1, 2, 0};
    case kSectionXY: return {0, 1, 2};
    case kSectionZY: return {2, 1, 0};
    case kSectionZX: return {2, 0, 1};
    default: return {1, 0, 2};
  }
}

float AxisValue(const Float3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

namespace {

void SetAxis(Float3* p, int axis, float v) { (axis == 0 ? p->x : axis == 1 ? p->y : p->z) = v; }

constexpr float kLineReach = 100000.0f;
constexpr float kTopTolerance = 1e-4f;

// Where the axis-parallel line through (sweep = d, fixed = offset) meets the triangle, within the line's
// reach. Worked out across the line (in the sweep-fixed plane), in double: a line through an edge or a
// vertex meets the triangles that share it, so a section through the mesh's own edges loses nothing.
// Triangles that contain the line's direction are passed over (the line runs in them or beside them).
bool CrossLineTriangle(const Float3& p0, const Float3& p1, const Float3& p2, const CrossSectionAxes& ax, float d,
                       float offset, Float3* hit) {
  const Float3* corners[3] = {&p0, &p1, &p2};
  double u[3], v[3], l[3];
  for (int k = 0; k < 3; ++k) {
    u[k] = static_cast<double>(AxisValue(*corners[k], ax.sweep)) - d;
    v[k] = static_cast<double>(AxisValue(*corners[k], ax.fixed)) - offset;
    l[k] = AxisValue(*corners[k], ax.line);
  }
  // w[k]: twice the signed area of the line's point with the edge opposite corner k.
  double w[3];
  for (int k = 0; k < 3; ++k) {
    const int a = (k + 1) % 3, b = (k + 2) % 3;
    w[k] = u[a] * v[b] - u[b] * v[a];
  }
  const double area = w[0] + w[1] + w[2];
  if (area == 0.0) return false;
  // A hair of slack for rounding, so that neighbours sharing the edge cannot both refuse it.
  const double slack = 1e-9 * std::fabs(area);
  for (double wk : w)
    if ((area > 0.0 ? wk : -wk) < -slack) return false;
  const double along = (w[0] * l[0] + w[1] * l[1] + w[2] * l[2]) / area;
  if (std::fabs(along) > kLineReach) return false;
  Float3 h{};
  SetAxis(&h, ax.sweep, d);
  SetAxis(&h, ax.fixed, offset);
  SetAxis(&h, ax.line, static_cast<float>(along));
  *hit = h;
  return true;
}

}  // namespace

int SampleCrossSection(CrossSectionRow row, const Float3& boxMin, const Float3& boxMax, float offset, int n,
                       Float3* samplesOut, int capacity) {
  if (!gVertices || !gTriangles || gTriangleCount <= 0 || n < 1 || !samplesOut || capacity <= 0) return 0;
  const CrossSectionAxes ax = CrossSectionAxesOf(row);
  const float lo = AxisValue(boxMin, ax.sweep), hi = AxisValue(boxMax, ax.sweep);
  if (hi < lo) return 0;
  const float step = (std::fabs(lo) + std::fabs(hi)) / static_cast<float>(n);
  std::vector<Float3> crossings;
  crossings.reserve(kMaxCrossingsPerLine);
  int count = 0;
  float d = lo;
  // A zero step (a flat or origin-centred-to-nothing box) would never advance: n + 1 positions at most.
  for (int position = 0; position <= n && d <= hi && count < capacity; ++position, d += step) {
    crossings.clear();
    // Past the list's room only the highest crossing so far is kept (in the last slot).
    for (int t = 0; t < gTriangleCount; ++t) {
      const Int3& tri = gTriangles[t];
      if (tri.v0 < 0 || tri.v1 < 0 || tri.v2 < 0 || tri.v0 >= gVertexCount || tri.v1 >= gVertexCount ||
          tri.v2 >= gVertexCount)
        continue;
      Float3 hit;
      if (!CrossLineTriangle(gVertices[tri.v0], gVertices[tri.v1], gVertices[tri.v2], ax, d, offset, &hit)) continue;
      if (hit.x * hit.x + hit.y * hit.y + hit.z * hit.z <= 0.0f) continue;
      if (static_cast<int>(crossings.size()) < kMaxCrossingsPerLine) {
        crossings.push_back(hit);
      } else if (AxisValue(hit, ax.line) > AxisValue(crossings.back(), ax.line)) {
        crossings.back() = hit;
      }
    }
    if (crossings.empty()) continue;
    float top = -3.4028235e38f;
    for (const Float3& c : crossings) top = std::max(top, AxisValue(c, ax.line));
    for (const Float3& c : crossings)
      if (std::fabs(AxisValue(c, ax.line) - top) <= kTopTolerance) {
        samplesOut[count++] = c;
        break;
      }
  }
  return count;
}

#define ORVANE_SECTION_SAMPLER(name, row)                                                                 \
  int name(const Float3& boxMin, const Float3& boxMax, float offset, int n, Float3* samplesOut) {        \
    return SampleCrossSection(row, boxMin, boxMax, offset, n, samplesOut, CrossSectionCapacity(n));       \
  }
ORVANE_SECTION_SAMPLER(SampleCrossSectionXZ, kSectionXZ)
ORVANE_SECTION_SAMPLER(SampleCrossSectionYZ, kSectionYZ)
ORVANE_SECTION_SAMPLER(SampleCrossSectionXY, kSectionXY)
ORVANE_SECTION_SAMPLER(SampleCrossSectionZY, kSectionZY)
ORVANE_SECTION_SAMPLER(SampleCrossSectionZX, kSectionZX)
ORVANE_SECTION_SAMPLER(SampleCrossSectionYX, kSectionYX)
#undef ORVANE_SECTION_SAMPLER

bool WriteCrossSection(CrossSectionRow row, const std::string& path, int n, float offset) {
  if (!gVertices || !gTriangles || gTriangleCount <= 0 || n < 1) return false;
  FILE* file = OpenForWriting(path.c_str(), "w");
  if (!file) return false;
  std::vector<Float3> samples(CrossSectionCapacity(n));
  const int count = SampleCrossSection(row, gBoundingBoxMin, gBoundingBoxMax, offset, n, samples.data(),
                                       static_cast<int>(samples.size()));
  const CrossSectionAxes ax = CrossSectionAxesOf(row);
  CNumericLocale cLocale;
  bool ok = true;
  for (int i = 0; i < count && ok; ++i)
    ok = std::fprintf(file, "%.9g %.9g\n", AxisValue(samples[i], ax.sweep), AxisValue(samples[i], ax.line)) > 0;
  // A full disk shows up at the close as often as at a write.
  return FinishWriting(file) && ok;
}
