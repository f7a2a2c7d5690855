/*
 * Builds the ten sample meshes of the data folder and loads one into the program's global model.
 * Revolve turns a (radius, height) profile about z and underlies RevolveProfile, DeformedSphere,
 * Torus and Cylinder, while Box and HeightField index their grids directly. The makers merge parts
 * with AppendMesh and place them with TransformMesh, all sharing one layout of vertices, triangles
 * and per-vertex colours. Noise and point sampling draw from std::mt19937 with fixed seeds, so
 * each run gives the same shapes. SampleModels pairs file names with makers, and
 * LoadSampleIntoModel resets the model before copying a mesh in and deriving its bounding box and
 * normals.
 */
#include "tools/SampleMeshes.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

#include "app/model/Normals.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;
using Profile = std::vector<std::pair<float, float>>;

Float3 Add(Float3 a, Float3 b) { return Float3{a.x + b.x, a.y + b.y, a.z + b.z}; }
Float3 Sub(Float3 a, Float3 b) { return Float3{a.x - b.x, a.y - b.y, a.z - b.z}; }
Float3 Scale(Float3 a, float s) { return Float3{a.x * s, a.y * s, a.z * s}; }
Float3 Cross(Float3 a, Float3 b) { return Float3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Length(Float3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

// Points added along each profile segment so that none is longer than step.
Profile Resample(const Profile& profile, float step) {
  Profile out;
  for (size_t i = 0; i + 1 < profile.size(); ++i) {
    const auto [r0, z0] = profile[i];
    const auto [r1, z1] = profile[i + 1];
    // Each segment is cut into equal parts no longer than step, at least one. For example, (34, 0)
    // to (37, 1.5) at step 2 is 3.35 long, so it gets 2 parts. Only each part's start is kept, so
    // a point shared by two segments appears once, and the last point is added after the loop.
    const int parts = std::max(1, static_cast<int>(std::ceil(std::hypot(r1 - r0, z1 - z0) / step)));
    for (int k = 0; k < parts; ++k) {
      const float t = static_cast<float>(k) / parts;
      out.emplace_back(r0 + (r1 - r0) * t, z0 + (z1 - z0) * t);
    }
  }
  out.push_back(profile.back());
  return out;
}

// Rings of the profile turned about z over [start, start + sweep); a closed sweep joins the
// last column to the first, a closed loop joins the last ring to the first.
SampleMesh Revolve(const Profile& profile, int segments, float start, float sweep, bool closedSweep, bool closedLoop) {
  SampleMesh mesh;
  // In a closed sweep the column at start + sweep would coincide with column 0, so it is left out
  // and column 0 is reused. An open sweep needs segments + 1 columns to reach both ends.
  const int columns = closedSweep ? segments : segments + 1;
  const int ringCount = static_cast<int>(profile.size());
  std::vector<int> first(ringCount);  // index of each ring's first vertex; an axis point has one
  for (int i = 0; i < ringCount; ++i) {
    first[i] = static_cast<int>(mesh.vertices.size());
    const auto [r, z] = profile[i];
    // A point exactly on the axis gets one vertex instead of a ring of coincident ones, so the
    // bands next to it become fans.
    if (r == 0.0f) {
      mesh.vertices.push_back(Float3{0.0f, 0.0f, z});
      continue;
    }
    for (int j = 0; j < columns; ++j) {
      const float a = start + sweep * j / segments;
      mesh.vertices.push_back(Float3{r * std::cos(a), r * std::sin(a), z});
    }
  }
  auto at = [&](int ring, int column) {
    // Column index segments wraps to 0 only in a closed sweep, because an open sweep has a column
    // of its own for it. Any column of an axis point maps to that point's single vertex.
    return profile[ring].first == 0.0f ? first[ring] : first[ring] + column % columns;
  };
  // A closed loop adds one more band, from the last ring back to the first, because next wraps to
  // 0.
  const int bands = closedLoop ? ringCount : ringCount - 1;
  for (int i = 0; i < bands; ++i) {
    const int next = (i + 1) % ringCount;
    for (int j = 0; j < segments; ++j) {
      // The quad a-b-c-d spans two neighbouring rings and columns. Beside an axis point a equals b
      // (or c equals d), and the triangle that would collapse to a line is skipped, leaving one
      // fan triangle per column.
      const int a = at(i, j), b = at(i, j + 1), c = at(next, j + 1), d = at(next, j);
      if (a != b) mesh.triangles.push_back(Int3{a, b, c});
      if (c != d) mesh.triangles.push_back(Int3{a, c, d});
    }
  }
  return mesh;
}

float SmoothStep(float edge0, float edge1, float x) {
  // edge0 may exceed edge1, which reverses the ramp. MakeLionHead's (0.6, -0.1) gives 0 where x is
  // at least 0.6 and 1 where x is at most -0.1.
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

float Gauss(float x, float y, float cx, float cy, float sx, float sy) {
  const float dx = (x - cx) / sx, dy = (y - cy) / sy;
  // There is no factor of one half. One sx from the centre the value is exp(-1), about 0.37, and
  // the peak is exactly 1, so a caller's multiplier is the bump's height.
  return std::exp(-(dx * dx + dy * dy));
}

// The shapes are built with z up; the view shows y up, so standing shapes are turned.
SampleMesh StandUp(SampleMesh mesh) {
  // A turn of -90 degrees about x maps (x, y, z) to (x, z, -y), up to float rounding. The old
  // height becomes y, and what faced -y now faces +z.
  TransformMesh(&mesh, -90.0f, 0.0f, Float3{0, 0, 0});
  return mesh;
}

SampleMesh Ellipsoid(Float3 radii, Float3 centre, int rings = 24, int segments = 32) {
  // A constant radius of 1 leaves a plain ellipsoid, and TransformMesh with zero angles only
  // shifts it to centre.
  SampleMesh m = DeformedSphere(rings, segments, radii, [](const Float3&) { return 1.0f; });
  TransformMesh(&m, 0.0f, 0.0f, centre);
  return m;
}

}  // namespace

// ---- builders -----------------------------------------------------------------------------

SampleMesh RevolveProfile(const std::vector<std::pair<float, float>>& profile, int segments) {
  // The sweep is closed but the profile is not looped, so the profile's ends stay open unless they
  // lie on the axis.
  return Revolve(profile, segments, 0.0f, 2.0f * kPi, true, false);
}

SampleMesh DeformedSphere(int rings, int segments, Float3 radii,
                          const std::function<float(const Float3& direction)>& radius) {
  Profile unit;
  for (int i = 0; i <= rings; ++i) {
    const float phi = kPi - kPi * i / rings;  // from the bottom pole up
    // The poles are set to radius exactly 0 because the float sine of pi is not 0, and Revolve
    // collapses only rings whose radius equals 0. The rings + 1 points give rings bands, running
    // from z = -1 up to z = 1.
    unit.emplace_back(i == 0 || i == rings ? 0.0f : std::sin(phi), std::cos(phi));
  }
  SampleMesh mesh = RevolveProfile(unit, segments);
  for (Float3& v : mesh.vertices) {
    // The guard keeps the division finite for a vertex at the origin. Profile points lie on the
    // unit circle, so lengths are about 1.
    const Float3 direction = Scale(v, 1.0f / std::max(Length(v), 1e-6f));
    const float r = radius(direction);
    // radius(direction) scales the unit direction before the per-axis radii are applied, so a
    // value of 1.18 puts the point 18% further out along every axis radius.
    v = Float3{direction.x * r * radii.x, direction.y * r * radii.y, direction.z * r * radii.z};
  }
  return mesh;
}

SampleMesh Torus(float majorRadius, float minorRadius, int majorSegments, int minorSegments) {
  Profile loop;
  for (int i = 0; i < minorSegments; ++i) {
    // The cross-section circle has no repeated closing point, because Revolve's closed loop joins
    // its last ring to the first.
    const float a = 2.0f * kPi * i / minorSegments;
    loop.emplace_back(majorRadius + minorRadius * std::cos(a), minorRadius * std::sin(a));
  }
  return Revolve(loop, majorSegments, 0.0f, 2.0f * kPi, true, true);
}

SampleMesh Box(Float3 a, Float3 b) {
  SampleMesh m;
  // Bit 0 of i picks b.x over a.x, bit 1 picks b.y and bit 2 picks b.z, so vertex 3 is (b.x, b.y,
  // a.z).
  for (int i = 0; i < 8; ++i) m.vertices.push_back(Float3{(i & 1) ? b.x : a.x, (i & 2) ? b.y : a.y, (i & 4) ? b.z : a.z});
  // Quads face outward when a is the lower corner on every axis. Face {0, 2, 3, 1} runs +y, then
  // +x at z = a.z, and the cross product of those points to -z.
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : faces) {
    m.triangles.push_back(Int3{f[0], f[1], f[2]});
    m.triangles.push_back(Int3{f[0], f[2], f[3]});
  }
  return m;
}

SampleMesh Cylinder(float radius, float z0, float z1, int segments, int rings) {
  // The half-radius ring splits each cap into a fan and a ring of quads, giving rings + 5 profile
  // points. Cylinder(20, -100, 100, 128, 200) gives 2 + 203 x 128 = 25986 vertices and 2 x 128 +
  // 202 x 256 = 51968 triangles.
  Profile profile{{0.0f, z0}, {radius * 0.5f, z0}, {radius, z0}};
  for (int i = 1; i <= rings; ++i) profile.emplace_back(radius, z0 + (z1 - z0) * i / rings);
  profile.emplace_back(radius * 0.5f, z1);
  profile.emplace_back(0.0f, z1);
  return RevolveProfile(profile, segments);
}

SampleMesh HeightField(int columns, int rows, float x0, float x1, float y0, float y1,
                       const std::function<float(float x, float y)>& height) {
  SampleMesh m;
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i) {
      // columns - 1 and rows - 1 are divisors, so each count needs at least 2. Vertices are stored
      // row by row, at index j * columns + i.
      const float x = x0 + (x1 - x0) * i / (columns - 1), y = y0 + (y1 - y0) * j / (rows - 1);
      m.vertices.push_back(Float3{x, y, height(x, y)});
    }
  for (int j = 0; j + 1 < rows; ++j)
    for (int i = 0; i + 1 < columns; ++i) {
      // a, b, c and d are (i, j), (i + 1, j), (i + 1, j + 1) and (i, j + 1), so both triangles run
      // counter-clockwise seen from +z.
      const int a = j * columns + i, b = a + 1, c = a + columns + 1, d = a + columns;
      m.triangles.push_back(Int3{a, b, c});
      m.triangles.push_back(Int3{a, c, d});
    }
  return m;
}

void AppendMesh(SampleMesh* a, const SampleMesh& b) {
  const int offset = static_cast<int>(a->vertices.size());
  a->vertices.insert(a->vertices.end(), b.vertices.begin(), b.vertices.end());
  for (const Int3& t : b.triangles) a->triangles.push_back(Int3{t.v0 + offset, t.v1 + offset, t.v2 + offset});
  // When either side has colours, a's list is first sized to its old vertex count, with grey 0.8
  // filling any gap. Then b's colours, or grey for each of b's vertices, follow, so the result
  // keeps one colour per vertex.
  if (!a->colours.empty() || !b.colours.empty()) {
    a->colours.resize(offset, ColorRGBA{0.8f, 0.8f, 0.8f, 1.0f});
    if (b.colours.empty())
      a->colours.resize(a->vertices.size(), ColorRGBA{0.8f, 0.8f, 0.8f, 1.0f});
    else
      a->colours.insert(a->colours.end(), b.colours.begin(), b.colours.end());
  }
}

void TransformMesh(SampleMesh* mesh, float rxDegrees, float rzDegrees, Float3 shift) {
  const float ax = rxDegrees * kPi / 180.0f, az = rzDegrees * kPi / 180.0f;
  const float cx = std::cos(ax), sx = std::sin(ax), cz = std::cos(az), sz = std::sin(az);
  for (Float3& v : mesh->vertices) {
    // A positive turn about x moves +y towards +z. The turn about z then acts on that result, and
    // the shift comes last. For example, -90 and -90 take (x, y, z) to (z, -x, -y).
    const Float3 p{v.x, v.y * cx - v.z * sx, v.y * sx + v.z * cx};
    v = Add(Float3{p.x * cz - p.y * sz, p.x * sz + p.y * cz, p.z}, shift);
  }
}

void AddScanNoise(SampleMesh* mesh, float amplitude, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> offset(-amplitude, amplitude);
  // Each axis gets its own uniform offset, drawn in vertex order, so the same seed and the same
  // vertices give the same noise.
  for (Float3& v : mesh->vertices) v = Add(v, Float3{offset(random), offset(random), offset(random)});
}

SampleMesh SampleSurfacePoints(const SampleMesh& mesh, int count, unsigned seed) {
  std::vector<double> cumulative;
  double total = 0.0;
  for (const Int3& t : mesh.triangles) {
    const Float3& p0 = mesh.vertices[t.v0];
    // cumulative[i] is the total area of triangles 0 to i, where each triangle's area is half the
    // length of its edges' cross product.
    total += 0.5 * Length(Cross(Sub(mesh.vertices[t.v1], p0), Sub(mesh.vertices[t.v2], p0)));
    cumulative.push_back(total);
  }
  SampleMesh points;
  // A mesh with no triangles, or only zero-area ones, yields an empty cloud.
  if (cumulative.empty() || total <= 0.0) return points;
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> pick(0.0, total);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int k = 0; k < count; ++k) {
    // lower_bound finds the first triangle whose running total reaches the pick, so each triangle
    // is chosen in proportion to its area. The min keeps the index in range.
    const size_t i = std::min(static_cast<size_t>(std::lower_bound(cumulative.begin(), cumulative.end(), pick(random)) -
                                                  cumulative.begin()),
                              cumulative.size() - 1);
    float u = unit(random), v = unit(random);
    // A pair past the diagonal u + v = 1 is mirrored back inside. This keeps points uniform over
    // the triangle rather than over the parallelogram.
    if (u + v > 1.0f) {
      u = 1.0f - u;
      v = 1.0f - v;
    }
    const Int3& t = mesh.triangles[i];
    const Float3& p0 = mesh.vertices[t.v0];
    // The result holds exactly count vertices and no triangles or colours, so it is a point cloud.
    points.vertices.push_back(
        Add(p0, Add(Scale(Sub(mesh.vertices[t.v1], p0), u), Scale(Sub(mesh.vertices[t.v2], p0), v))));
  }
  return points;
}

// ---- the ten samples ------------------------------------------------------------------------

SampleMesh MakeScannedCup() {
  // A mug 97 mm high: outer wall with a foot ring and a rounded rim, the inner wall and
  // the inner bottom.
  const Profile profile{{0, 0},     {34, 0},     {37, 1.5f},  {39, 5},    {40, 12},   {40, 88},
                        {39.5f, 94}, {38, 96.5f}, {36.5f, 96}, {36, 93},  {36, 12},   {34, 8},
                        {30, 6.5f}, {0, 6.5f}};
  // The profile begins and ends on the axis (under the foot, and on the inner bottom at z 6.5), so
  // both ends close with fans. Resampling at 2 mm keeps the long wall's bands short.
  SampleMesh cup = RevolveProfile(Resample(profile, 2.0f), 96);
  // The handle: an arc of a torus standing in the x-z plane, its ends in the wall.
  Profile loop;
  for (int i = 0; i < 16; ++i) {
    const float a = 2.0f * kPi * i / 16;
    loop.emplace_back(21.0f + 4.5f * std::cos(a), 4.5f * std::sin(a));
  }
  // The handle is an open sweep of plus or minus 1.3 rad at radius 21 around a 4.5 tube. After the
  // 90 degree turn, which maps (x, y, z) to (x, -z, y), its ends sit near x = 40.6 at z = 50 plus
  // or minus 20.2, crossing the wall between radii 36 and 40. Its middle reaches x = 56.
  SampleMesh handle = Revolve(loop, 40, -1.3f, 2.6f, false, true);
  TransformMesh(&handle, 90.0f, 0.0f, Float3{35.0f, 0.0f, 50.0f});
  AppendMesh(&cup, handle);
  // Noise is added after the handle is joined, so both parts are jittered from one stream.
  AddScanNoise(&cup, 0.15f, 11);
  // A separate seed keeps the colour variation independent of the noise draws.
  std::mt19937 random(12);
  std::uniform_real_distribution<float> shade(-0.03f, 0.03f);
  for (const Float3& v : cup.vertices) {
    // z is still the height here, before StandUp, so glaze runs from 0 at the foot to 0.15 at z
    // 97, where red is 0.87 plus the shade.
    const float glaze = 0.15f * v.z / 97.0f;
    const float s = shade(random);
    cup.colours.push_back(ColorRGBA{0.72f + glaze + s, 0.32f + glaze * 0.5f + s, 0.18f + s, 1.0f});
  }
  return StandUp(cup);
}

SampleMesh MakeLionHead() {
  // The face looks along -y (towards the viewer once stood up); the mane ripples around
  // the back and sides.
  SampleMesh head = DeformedSphere(48, 64, Float3{50, 46, 52}, [](const Float3& d) {
    // Before the head is stood up, -y is the face. behind is 0 where d.y is at most -0.6 and 1
    // where d.y is at least 0.1.
    const float behind = SmoothStep(0.6f, -0.1f, -d.y);
    // The ripple has 14 lobes around the y axis and 9 waves along it, and lies in [0, 1]. So the
    // mane adds 18% to 30% of the radius, while the face keeps a radius of 1.
    const float ripple = 0.5f + 0.5f * std::sin(14.0f * std::atan2(d.z, d.x)) * std::cos(9.0f * d.y);
    return 1.0f + behind * (0.18f + 0.12f * ripple);
  });
  AppendMesh(&head, Ellipsoid(Float3{20, 22, 16}, Float3{0, -40, -8}));  // snout
  AppendMesh(&head, Ellipsoid(Float3{10, 6, 12}, Float3{-30, -8, 45}));  // ears
  AppendMesh(&head, Ellipsoid(Float3{10, 6, 12}, Float3{30, -8, 45}));
  AppendMesh(&head, Ellipsoid(Float3{7, 5, 5}, Float3{0, -60, 2}));      // nose
  return StandUp(head);
}

SampleMesh MakeMechanicalPart() {
  // A flange: disc (radius 50, 10 thick) with a hub (radius 20 up to z 40), a bore of
  // radius 10 and six bolt holes of radius 5 on the 35 pitch circle, sampled as a scan.
  std::mt19937 random(21);
  std::uniform_real_distribution<float> jitter(-0.1f, 0.1f);
  SampleMesh points;
  auto add = [&](float x, float y, float z) {
    points.vertices.push_back(Float3{x + jitter(random), y + jitter(random), z + jitter(random)});
  };
  auto inBoltHole = [](float x, float y) {
    for (int k = 0; k < 6; ++k) {
      const float a = kPi * k / 3.0f;
      if (std::hypot(x - 35.0f * std::cos(a), y - 35.0f * std::sin(a)) < 5.0f) return true;
    }
    return false;
  };
  const float step = 1.2f;
  for (float x = -50; x <= 50; x += step)
    for (float y = -50; y <= 50; y += step) {
      const float r = std::hypot(x, y);
      // Points beyond the rim or inside a bolt hole are dropped. The bore (r < 10) gets no bottom
      // or top points.
      if (r > 50.0f || inBoltHole(x, y)) continue;
      if (r >= 10.0f) add(x, y, 0.0f);                 // bottom face
      if (r >= 20.0f) add(x, y, 10.0f);                // top of the disc
      if (r >= 10.0f && r < 20.0f) add(x, y, 40.0f);   // top of the hub
    }
  auto wall = [&](float cx, float cy, float radius, float z0, float z1) {
    // Each circle gets about one point per step, but at least 12: radius 50 gives 261 points and
    // radius 5 gives 26.
    const int around = std::max(12, static_cast<int>(2.0f * kPi * radius / step));
    for (int i = 0; i < around; ++i) {
      const float a = 2.0f * kPi * i / around;
      for (float z = z0; z <= z1; z += step) add(cx + radius * std::cos(a), cy + radius * std::sin(a), z);
    }
  };
  wall(0, 0, 50, 0, 10);
  wall(0, 0, 20, 10, 40);
  wall(0, 0, 10, 0, 40);
  // Hole k sits at k x 60 degrees on the 35 circle, the same centres that inBoltHole tests.
  for (int k = 0; k < 6; ++k) wall(35.0f * std::cos(kPi * k / 3.0f), 35.0f * std::sin(kPi * k / 3.0f), 5, 0, 10);
  return points;
}

SampleMesh MakeBunny() {
  SampleMesh bunny = Ellipsoid(Float3{32, 24, 26}, Float3{0, 0, 26});
  AppendMesh(&bunny, Ellipsoid(Float3{16, 15, 15}, Float3{30, 0, 48}));  // head
  // The ear is built at the origin so the tilt turns it about its own middle. A +15 degree turn
  // moves its top (0, 0, 20) to about (0, -5.2, 19.3), so the ears at y = 7 and -7 lean towards
  // each other.
  SampleMesh ear = Ellipsoid(Float3{4, 7, 20}, Float3{0, 0, 0}, 16, 20);
  SampleMesh left = ear, right = ear;
  TransformMesh(&left, -15.0f, 0.0f, Float3{26, -7, 72});
  TransformMesh(&right, 15.0f, 0.0f, Float3{26, 7, 72});
  AppendMesh(&bunny, left);
  AppendMesh(&bunny, right);
  AppendMesh(&bunny, Ellipsoid(Float3{7, 7, 7}, Float3{-33, 0, 24}, 12, 16));  // tail
  AppendMesh(&bunny, Ellipsoid(Float3{12, 8, 5}, Float3{18, -14, 4}, 12, 16));  // feet
  AppendMesh(&bunny, Ellipsoid(Float3{12, 8, 5}, Float3{18, 14, 4}, 12, 16));
  return StandUp(bunny);
}

SampleMesh MakeCow() {
  SampleMesh cow = Ellipsoid(Float3{60, 28, 30}, Float3{0, 0, 75});
  for (float x : {-42.0f, 42.0f})
    for (float y : {-16.0f, 16.0f}) {
      // The legs run from the ground to z 62, above the body's lowest point at z 45, so they reach
      // into it.
      SampleMesh leg = Cylinder(7.0f, 0.0f, 62.0f, 20, 6);
      TransformMesh(&leg, 0.0f, 0.0f, Float3{x, y, 0});
      AppendMesh(&cow, leg);
    }
  AppendMesh(&cow, Ellipsoid(Float3{20, 14, 16}, Float3{70, 0, 92}));     // head
  AppendMesh(&cow, Ellipsoid(Float3{8, 11, 7}, Float3{86, 0, 86}, 12, 16));  // muzzle
  // The horn profile starts and ends on the axis, so both ends are closed, and it narrows to
  // radius 0.5 at height 14.
  const Profile horn{{0, 0}, {3, 0}, {2, 8}, {0.5f, 14}, {0, 14}};
  SampleMesh left = RevolveProfile(horn, 12), right = left;
  TransformMesh(&left, -50.0f, 0.0f, Float3{68, -8, 104});
  TransformMesh(&right, 50.0f, 0.0f, Float3{68, 8, 104});
  AppendMesh(&cow, left);
  AppendMesh(&cow, right);
  SampleMesh tail = Cylinder(1.5f, 0.0f, 40.0f, 8, 4);
  TransformMesh(&tail, 0.0f, 0.0f, Float3{-60, 0, 45});
  AppendMesh(&cow, tail);
  return StandUp(cow);
}

SampleMesh MakeApplePoints() {
  SampleMesh apple = DeformedSphere(64, 72, Float3{40, 40, 36}, [](const Float3& d) {
    // pole is 0 at either pole and 1 at the equator. exp(-pole / 0.05) keeps each dimple near its
    // pole, falling to exp(-1) at pole 0.05. The five-lobe wave is weighted by |d.z|, so it
    // vanishes at the equator.
    const float pole = 1.0f - std::fabs(d.z);
    const float dimple = d.z > 0 ? 0.28f : 0.18f;
    return 1.0f - dimple * std::exp(-pole / 0.05f) + 0.04f * std::sin(5.0f * std::atan2(d.y, d.x)) * (1.0f - pole);
  });
  // The top dimple brings the surface down to 36 x 0.72, about 25.9, on the axis, so a stem from z
  // 24 starts inside the apple.
  SampleMesh stem = Cylinder(1.5f, 24.0f, 46.0f, 10, 4);
  AppendMesh(&apple, stem);
  // The stem's triangles count in the area weights, so some of the 20000 points lie on it. Only
  // the sampled points are kept.
  return StandUp(SampleSurfacePoints(apple, 20000, 31));
}

SampleMesh MakeFaceSurface() {
  // Seen from +z, the forehead at +y: an ellipsoidal base with the features as bumps and hollows.
  return HeightField(141, 181, -70, 70, -90, 90, [](float x, float y) {
    // Outside the ellipse e is negative and clamped, so the corners are flat at z 0, and the
    // middle rises to 55. A 141 x 181 grid over 140 x 180 gives one vertex per millimetre.
    const float e = 1.0f - (x / 78.0f) * (x / 78.0f) - (y / 98.0f) * (y / 98.0f);
    float z = 55.0f * std::sqrt(std::max(e, 0.0f));
    // SmoothStep fades the nose ridge out below y = -22 and leaves it whole above y = 10.
    z += 20.0f * Gauss(x, y, 0, 2, 7, 24) * SmoothStep(-22, 10, y);                   // nose bridge and tip
    z += 6.0f * Gauss(x, y, 0, -16, 11, 5);                                             // nostrils
    z -= 9.0f * (Gauss(x, y, -26, 24, 12, 7) + Gauss(x, y, 26, 24, 12, 7));           // eye sockets
    z += 4.0f * (Gauss(x, y, -26, 23, 6, 4) + Gauss(x, y, 26, 23, 6, 4));             // eyeballs
    z += 5.0f * (Gauss(x, y, -25, 38, 16, 4) + Gauss(x, y, 25, 38, 16, 4));           // brows
    z += 6.0f * (Gauss(x, y, -32, -5, 14, 14) + Gauss(x, y, 32, -5, 14, 14));         // cheeks
    z += 5.0f * Gauss(x, y, 0, -36, 16, 3.5f) - 3.0f * Gauss(x, y, 0, -40, 18, 1.5f);  // lips and their line
    z += 6.0f * Gauss(x, y, 0, -66, 14, 9);                                            // chin
    return z;
  });
}

SampleMesh MakeWheel() {
  // Axis along z: tyre, a rim band, a hub and six spokes.
  SampleMesh wheel = Torus(60.0f, 14.0f, 96, 24);
  Profile rim;
  const float rimLoop[][2] = {{44, -9}, {49, -9}, {49, 9}, {44, 9}};
  for (const auto& p : rimLoop) rim.emplace_back(p[0], p[1]);
  // The rectangle's first corner is repeated so that Resample also covers its fourth side.
  AppendMesh(&wheel, Revolve(Resample({rim[0], rim[1], rim[2], rim[3], rim[0]}, 3.0f), 96, 0.0f, 2.0f * kPi, true,
                             true));
  AppendMesh(&wheel, Cylinder(11.0f, -12.0f, 12.0f, 32, 4));
  for (int k = 0; k < 6; ++k) {
    // Each spoke runs from radius 9 to 46, overlapping the hub (radius 11) and the rim band (from
    // 44).
    SampleMesh spoke = Box(Float3{9, -3, -4}, Float3{46, 3, 4});
    TransformMesh(&spoke, 0.0f, 60.0f * k, Float3{0, 0, 0});
    AppendMesh(&wheel, spoke);
  }
  return wheel;
}

SampleMesh MakeCncCylinder() {
  // The CNC module's workpiece turns about X: stock 40 across and 200 long, centred as Create >
  // Cylinder makes it. The cutters only move vertices, so they lie about 1 mm apart (the default
  // cutters reach 4 mm to each side), within the 65535 vertices and faces a 3DS mesh can hold.
  SampleMesh stock = Cylinder(20.0f, -100.0f, 100.0f, 128, 200);
  // The turn maps (x, y, z) to (z, -x, -y), so the cylinder's axis lies along x.
  TransformMesh(&stock, -90.0f, -90.0f, Float3{0, 0, 0});  // its z axis onto x
  return stock;
}

SampleMesh MakeWineGlass() {
  const Profile profile{{0, 0},     {34, 0},  {35, 1.5f}, {33, 3},  {12, 6},    {5, 10},  {4, 30},
                        {4, 62},    {6, 70},  {14, 76},   {24, 84}, {31, 96},   {34, 112}, {33.5f, 128},
                        {31, 142},  {30, 150}, {29, 150.5f}, {28.5f, 149}, {29.5f, 140}, {32, 127}, {32.5f, 113},
                        {29.5f, 98}, {22.5f, 87}, {12, 80}, {0, 78}};
  // The profile runs from the foot's centre out and up the outside to the rim at 150.5, then down
  // the inside to the bowl's bottom at z 78. Both ends lie on the axis.
  SampleMesh glass = RevolveProfile(Resample(profile, 3.0f), 72);
  for (const Float3& v : glass.vertices) {
    const float t = v.z / 150.0f;
    glass.colours.push_back(ColorRGBA{0.70f + 0.1f * t, 0.82f + 0.05f * t, 0.90f, 1.0f});
  }
  return StandUp(glass);
}

const std::vector<SampleModel>& SampleModels() {
  // The list is built on the first call and stores only function pointers, so no mesh is made
  // until a caller invokes make.
  static const std::vector<SampleModel> models = {
      {"ScannedCup.ply", MakeScannedCup},   {"lion.lwo", MakeLionHead},          {"mech_0.xyz", MakeMechanicalPart},
      {"bunny.iv", MakeBunny},              {"cow.dae", MakeCow},                {"apple_0.asc", MakeApplePoints},
      {"3Dface_c.obj", MakeFaceSurface},    {"wheel.ctm", MakeWheel},            {"CylinderForCNC.3ds", MakeCncCylinder},
      {"glass.off", MakeWineGlass},
  };
  return models;
}

void LoadSampleIntoModel(const SampleMesh& mesh) {
  // The reset comes first, so a previous model's data is cleared before the counts change.
  ResetModel();
  // The counts are assigned before AllocateModelArrays. The copies below then write that many
  // vertices and triangles into gVertices and gTriangles.
  gVertexCount = static_cast<int>(mesh.vertices.size());
  gTriangleCount = static_cast<int>(mesh.triangles.size());
  AllocateModelArrays();
  std::copy(mesh.vertices.begin(), mesh.vertices.end(), gVertices);
  std::copy(mesh.triangles.begin(), mesh.triangles.end(), gTriangles);
  // Colours are taken only when there is exactly one per vertex. Otherwise no colour array is
  // allocated.
  if (mesh.colours.size() == mesh.vertices.size() && !mesh.colours.empty()) {
    AllocateColorArray();
    std::copy(mesh.colours.begin(), mesh.colours.end(), gVertexColors);
  }
  UpdateModelBoundingBox();
  // The bounding box is updated for point clouds too, but normals need triangles, so a cloud skips
  // them.
  if (gTriangleCount > 0) {
    ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
    UpdateVertexNormals();
  }
}
