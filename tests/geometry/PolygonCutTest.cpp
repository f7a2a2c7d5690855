// The cut of faces of more than three corners that every reader shares.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "app/model/PolygonCut.h"

namespace {

struct Made {
  PolygonCut cut;
  int triangles = 0;
  double area = 0;  // each triangle once
  int reversed = 0;  // triangles facing -z
};

Made Cut(const std::vector<double>& xyz, ConvexQuad quads = ConvexQuad::Fan, std::vector<int>* out = nullptr) {
  std::vector<int> corners;
  Made made{CutPolygon(xyz.data(), static_cast<int>(xyz.size() / 3), &corners, quads)};
  for (size_t k = 0; k + 2 < corners.size(); k += 3) {
    const double *a = &xyz[3 * corners[k]], *b = &xyz[3 * corners[k + 1]], *c = &xyz[3 * corners[k + 2]];
    const double twice = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    made.area += std::fabs(twice) / 2;
    made.reversed += twice < 0;
    ++made.triangles;
  }
  if (out) *out = corners;
  return made;
}

// A star of n corners (every other one at radius 1, the others at 2), counter-clockwise.
std::vector<double> Star(int n) {
  std::vector<double> xyz;
  for (int i = 0; i < n; ++i) {
    const double r = i % 2 ? 1.0 : 2.0, t = 2 * M_PI * i / n;
    xyz.insert(xyz.end(), {r * std::cos(t), r * std::sin(t), 0.0});
  }
  return xyz;
}

// x, y pairs as corners at z = 0.
std::vector<double> Flat2d(const std::vector<double>& xy) {
  std::vector<double> xyz;
  for (size_t i = 0; i + 1 < xy.size(); i += 2) xyz.insert(xyz.end(), {xy[i], xy[i + 1], 0.0});
  return xyz;
}

// The outlines that took minutes to cut, n corners or about, counter-clockwise.
void Put(std::vector<double>& xyz, double x, double y) { xyz.insert(xyz.end(), {x, y, 0.0}); }
std::vector<double> LongEdgeL(int n) {  // an L whose bottom edge is written with n corners
  std::vector<double> xyz;
  for (int i = 0; i < n; ++i) Put(xyz, 10.0 * i / (n - 1), 0);
  Put(xyz, 10, 1), Put(xyz, 1, 1), Put(xyz, 1, 10), Put(xyz, 0, 10);
  return xyz;
}
std::vector<double> Petals(int n) {  // petals meeting at one point, the centre written once a petal
  std::vector<double> xyz;
  const int petals = n / 3;
  for (int k = 0; k < petals; ++k) {
    const double t = 2 * M_PI * k / petals, s = 2 * M_PI / petals;
    Put(xyz, 0, 0), Put(xyz, std::cos(t + 0.2 * s), std::sin(t + 0.2 * s)), Put(xyz, std::cos(t + 0.8 * s), std::sin(t + 0.8 * s));
  }
  return xyz;
}
std::vector<double> Washer(int n) {  // a square with a round hole, joined by a bridge
  std::vector<double> xyz;
  Put(xyz, -2, -2), Put(xyz, 2, -2), Put(xyz, 2, 2), Put(xyz, -2, 2), Put(xyz, -2, -2);
  const int hole = n - 6;
  for (int i = 0; i <= hole; ++i) {
    const double t = -3 * M_PI / 4 - 2 * M_PI * (i % hole) / hole;
    Put(xyz, std::cos(t), std::sin(t));
  }
  return xyz;
}
std::vector<double> Comb(int n) {
  std::vector<double> xyz;
  const int teeth = (n - 2) / 4;
  Put(xyz, 0, 0), Put(xyz, teeth * 2.0, 0);
  for (int k = teeth - 1; k >= 0; --k) Put(xyz, 2.0 * k + 2, 10), Put(xyz, 2.0 * k + 1, 10), Put(xyz, 2.0 * k + 1, 1), Put(xyz, 2.0 * k, 1);
  xyz.resize(xyz.size() - 3);
  Put(xyz, 0, 10);
  return xyz;
}
std::vector<double> DoubleSpiral(int n) {  // a band wound 20 times round
  std::vector<double> xyz;
  const int half = n / 2;
  for (int i = half - 1; i >= 0; --i) {
    const double t = 40 * M_PI * i / (half - 1), r = 1 + t;
    Put(xyz, r * std::cos(t), r * std::sin(t));
  }
  for (int i = 0; i < half; ++i) {
    const double t = 40 * M_PI * i / (half - 1), r = 4 + t;
    Put(xyz, r * std::cos(t), r * std::sin(t));
  }
  return xyz;
}

// Outlines that touch themselves all along, n corners or about, counter-clockwise.
std::vector<double> Spikes(int n) {  // a bar with spikes of no width standing on its top edge
  std::vector<double> xyz;
  const int spikes = (n - 4) / 3;
  Put(xyz, 0, 0), Put(xyz, spikes + 1, 0), Put(xyz, spikes + 1, 1);
  for (int k = spikes; k >= 1; --k) Put(xyz, k, 1), Put(xyz, k, 5), Put(xyz, k, 1);
  Put(xyz, 0, 1);
  return xyz;
}
std::vector<double> PlateOfHoles(int n) {  // round holes in a row, each joined to the edge by a bridge
  std::vector<double> xyz;
  const int round = 32, holes = (n - 4) / (round + 3);
  Put(xyz, 0, 0);
  for (int h = 0; h < holes; ++h) {
    const double x = 3.0 * h + 2;
    Put(xyz, x, 0);
    for (int i = 0; i <= round; ++i) {
      const double t = -M_PI / 2 - 2 * M_PI * i / round;
      Put(xyz, x + std::cos(t), 1.5 + std::sin(t));
    }
    Put(xyz, x, 0);
  }
  Put(xyz, 3.0 * holes + 3, 0), Put(xyz, 3.0 * holes + 3, 3), Put(xyz, 0, 3);
  return xyz;
}
std::vector<double> Folds(int n) {  // a bar whose bottom edge runs on, back and on again over each unit
  std::vector<double> xyz;
  const int units = (n - 2) / 3;
  Put(xyz, 0, 0);
  for (int k = 0; k < units; ++k) Put(xyz, k + 1, 0), Put(xyz, k, 0), Put(xyz, k + 1, 0);
  Put(xyz, units, 1), Put(xyz, 0, 1);
  return xyz;
}
std::vector<double> TangentHoles(int n) {  // a bar with a chain of round holes, each touching the next
  std::vector<double> xyz;
  const int half = 16, holes = (n - 6) / (2 * half);
  Put(xyz, 0, 0), Put(xyz, 2.0 * holes + 2, 0), Put(xyz, 2.0 * holes + 2, 4), Put(xyz, 0, 4), Put(xyz, 0, 2);
  for (int h = 0; h < holes; ++h)
    for (int i = 0; i < half; ++i) Put(xyz, 2.0 * h + 2 + std::cos(M_PI - M_PI * i / half), 2 + std::sin(M_PI - M_PI * i / half));
  for (int h = holes - 1; h >= 0; --h)
    for (int i = 0; i < half; ++i) Put(xyz, 2.0 * h + 2 + std::cos(-M_PI * i / half), 2 + std::sin(-M_PI * i / half));
  Put(xyz, 1, 2);
  return xyz;
}

// The face (x, y, z of each corner) with its edge from corner `edge` to the next written with
// `more` corners along it.
std::vector<double> WithLongEdge(const std::vector<double>& xyz, int edge, int more) {
  const int n = static_cast<int>(xyz.size() / 3);
  std::vector<double> face;
  for (int i = 0; i < n; ++i) {
    const double *a = &xyz[3 * i], *b = &xyz[3 * ((i + 1) % n)];
    Put(face, a[0], a[1]);
    if (i != edge) continue;
    for (int k = 1; k <= more; ++k) Put(face, a[0] + (b[0] - a[0]) * k / (more + 1.0), a[1] + (b[1] - a[1]) * k / (more + 1.0));
  }
  return face;
}

double ShoelaceArea(const std::vector<double>& xyz) {
  const size_t n = xyz.size() / 3;
  double twice = 0;
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    twice += xyz[3 * i] * xyz[3 * j + 1] - xyz[3 * j] * xyz[3 * i + 1];
  }
  return twice / 2;
}

// The face was cut inside itself, covered once: n - 2 triangles, each facing as it runs, of its own area.
void ExpectCutInside(const std::vector<double>& face, const Made& made, double tolerance, const std::string& what) {
  EXPECT_EQ(made.cut, PolygonCut::Inside) << what;
  EXPECT_EQ(made.triangles, static_cast<int>(face.size() / 3) - 2) << what;
  EXPECT_EQ(made.reversed, 0) << what;
  EXPECT_NEAR(made.area, ShoelaceArea(face), tolerance) << what;
}

// Whether the face (x, y of each corner at 0, 1 of every three) can be cut ear by ear so that no
// triangle faces the other way: every order is tried, rings already met by their corners.
bool CanBeCutFacingOneWay(const std::vector<double>& xyz) {
  const int n = static_cast<int>(xyz.size() / 3);
  std::vector<char> failed(size_t{1} << n, 0);
  auto turn = [&](int a, int b, int c) { return Orientation(&xyz[3 * a], &xyz[3 * b], &xyz[3 * c]); };
  std::function<bool(unsigned)> cut = [&](unsigned ring) {
    std::vector<int> left;
    for (int i = 0; i < n; ++i)
      if (ring >> i & 1) left.push_back(i);
    const int k = static_cast<int>(left.size());
    if (k == 3) return turn(left[0], left[1], left[2]) >= 0;
    if (failed[ring]) return false;
    for (int i = 0; i < k; ++i)
      if (turn(left[(i + k - 1) % k], left[i], left[(i + 1) % k]) >= 0 && cut(ring & ~(1u << left[i]))) return true;
    failed[ring] = 1;
    return false;
  };
  return cut((1u << n) - 1);
}

// A random way to face, w, and u and v spanning the plane across it (u x v = w).
void RandomPlane(std::mt19937& random, double u[3], double v[3], double w[3]) {
  std::uniform_real_distribution<double> unit(0, 1);
  for (int k = 0; k < 3; ++k) w[k] = 2 * unit(random) - 1;
  const double wl = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
  for (int k = 0; k < 3; ++k) w[k] /= wl;
  const double a[3] = {std::fabs(w[0]) < 0.6 ? 1.0 : 0.0, std::fabs(w[0]) < 0.6 ? 0.0 : 1.0, 0.0};
  u[0] = a[1] * w[2] - a[2] * w[1], u[1] = a[2] * w[0] - a[0] * w[2], u[2] = a[0] * w[1] - a[1] * w[0];
  const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  for (int k = 0; k < 3; ++k) u[k] /= ul;
  v[0] = w[1] * u[2] - w[2] * u[1], v[1] = w[2] * u[0] - w[0] * u[2], v[2] = w[0] * u[1] - w[1] * u[0];
}

// A random simple face of n corners (a star of random radii: edges come close at its notches),
// tilted to face a random way and each corner lifted off its plane by up to `off` of its size, as
// CAD exports and scans write faces; *normal is the way it faces.
std::vector<double> TiltedFaceOffItsPlane(std::mt19937& random, int n, double off, double normal[3]) {
  std::uniform_real_distribution<double> unit(0, 1);
  // Corners at random turns round the centre, no gap of half a turn: the star winds once round it.
  std::vector<double> turns(static_cast<size_t>(n)), xy;
  for (bool apart = false; !apart;) {
    for (double& t : turns) t = 2 * M_PI * unit(random);
    std::sort(turns.begin(), turns.end());
    apart = turns[0] + 2 * M_PI - turns[n - 1] < M_PI;
    for (int i = 1; i < n; ++i) apart &= turns[i] - turns[i - 1] < M_PI;
  }
  for (double t : turns) {
    const double r = 0.05 + unit(random);
    xy.insert(xy.end(), {r * std::cos(t), r * std::sin(t)});
  }
  double u[3], v[3], w[3];
  RandomPlane(random, u, v, w);
  std::vector<double> xyz;
  for (int i = 0; i < n; ++i) {
    const double h = off * (2 * unit(random) - 1);
    for (int k = 0; k < 3; ++k) xyz.push_back(xy[2 * i] * u[k] + xy[2 * i + 1] * v[k] + h * w[k]);
  }
  for (int k = 0; k < 3; ++k) normal[k] = w[k];
  return xyz;
}

// A random face that only touches itself, x, y of its corners (empty when the draw gave none):
// the outline of cells of a grid grown from one (cells meeting only at a corner pinch it), with
// walls of no width along cells' sides and diagonals grown from it as a tree (slits, and bridges
// to the outlines of holes), walked with the inside on the left and its passes kept apart; then a
// column of cells pressed to no width (edges folded over each other), sheared, and corners on a
// straight run dropped at random.
std::vector<double> TouchingFace(std::mt19937& random, int largest) {
  const int w = 2 + static_cast<int>(random() % largest), h = 2 + static_cast<int>(random() % largest);
  std::vector<char> cells(static_cast<size_t>(w * h), 0);
  auto in = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && cells[y * w + x]; };
  cells[random() % cells.size()] = 1;
  const int target = 1 + static_cast<int>(random() % cells.size());
  for (int k = 0, count = 1; k < 50 * w * h && count < target; ++k) {
    const int x = static_cast<int>(random() % w), y = static_cast<int>(random() % h);
    if (!in(x, y) && (in(x - 1, y) || in(x + 1, y) || in(x, y - 1) || in(x, y + 1))) cells[y * w + x] = 1, ++count;
  }
  // Grid points x + (w + 1) y, their neighbours along the outline and the walls, and their parts.
  const int stride = w + 1, points = (w + 1) * (h + 1);
  std::vector<int> part(static_cast<size_t>(points));
  for (int i = 0; i < points; ++i) part[i] = i;
  std::function<int(int)> find = [&](int a) { return part[a] == a ? a : part[a] = find(part[a]); };
  std::vector<std::vector<int>> next(static_cast<size_t>(points));
  auto join = [&](int a, int b) {
    next[a].push_back(b), next[b].push_back(a);
    part[find(a)] = find(b);
  };
  size_t sides = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!in(x, y)) continue;
      const int at = x + stride * y;
      if (!in(x, y - 1)) join(at, at + 1), ++sides;
      if (!in(x, y + 1)) join(at + stride, at + stride + 1), ++sides;
      if (!in(x - 1, y)) join(at, at + stride), ++sides;
      if (!in(x + 1, y)) join(at + 1, at + stride + 1), ++sides;
    }
  std::vector<char> crossed(cells.size(), 0);  // cells holding a diagonal wall
  size_t walls = 0;
  for (int k = 0, tries = w * h * static_cast<int>(random() % 4); k < tries; ++k) {
    const int kind = static_cast<int>(random() % 4), x = static_cast<int>(random() % w),
              y = static_cast<int>(random() % (h + 1));
    // Along a cell's bottom, its left side, its rising or its falling diagonal.
    const int x1 = kind == 1 ? x : x + 1, y1 = kind == 1 || kind == 2 ? y + 1 : kind == 3 ? y - 1 : y;
    if (y1 < 0 || y1 > h) continue;
    if (kind == 0 && !(in(x, y) && in(x, y - 1))) continue;
    if (kind == 1 && !(in(x, y) && in(x - 1, y))) continue;
    const int cell = kind == 3 ? x + w * y1 : x + w * y;
    if (kind >= 2 && (!in(x, std::min(y, y1)) || crossed[cell])) continue;
    const int a = x + stride * y, b = x1 + stride * y1;
    if ((next[a].empty() && next[b].empty()) || find(a) == find(b)) continue;
    join(a, b), ++walls;
    if (kind >= 2) crossed[cell] = 1;
  }
  int first = -1;
  for (int i = 0; i < points; ++i)
    if (!next[i].empty() && first < 0) first = i;
    else if (!next[i].empty() && find(i) != find(first)) return {};  // a hole left apart
  // From the bottom of the lowest cell: at each point the first way clockwise from the way back,
  // but at a point where two cells meet at a corner the first counter-clockwise (on to the other).
  int u0 = -1;
  for (int i = 0; i < w * h && u0 < 0; ++i)
    if (in(i % w, i / w) && !in(i % w, i / w - 1)) u0 = i % w + stride * (i / w);
  std::vector<int> ring;
  for (int u = u0, v = u0 + 1; ring.size() <= sides + 2 * walls;) {
    ring.push_back(u);
    const int vx = v % stride, vy = v / stride;
    const bool pinch = next[v].size() == 4 && in(vx - 1, vy - 1) == in(vx, vy) &&
                       in(vx - 1, vy) == in(vx, vy - 1) && in(vx, vy) != in(vx - 1, vy);
    const double back = std::atan2(u / stride - vy, u % stride - vx);
    int best = u;
    double bestTurn = 10;
    for (int q : next[v]) {
      if (q == u) continue;
      double turn = back - std::atan2(q / stride - vy, q % stride - vx);
      if (pinch) turn = -turn;
      while (turn <= 0) turn += 2 * M_PI;
      if (turn < bestTurn) bestTurn = turn, best = q;
    }
    u = v, v = best;
    if (u == u0 && v == u0 + 1) break;
  }
  if (ring.size() != sides + 2 * walls) return {};  // passes left apart
  // Pressed, without corners at the place of the one before.
  const int column = random() % 3 == 0 ? static_cast<int>(random() % w) : -1;
  std::vector<std::pair<int, int>> at;
  for (int q : ring) {
    const std::pair<int, int> place{q % stride - (q % stride > column && column >= 0 ? 1 : 0), q / stride};
    if (at.empty() || at.back() != place) at.push_back(place);
  }
  while (at.size() > 1 && at.back() == at.front()) at.pop_back();
  const double drop = static_cast<double>(random() % 3) / 2;
  const int shear = static_cast<int>(random() % 3) - 1, n = static_cast<int>(at.size());
  std::vector<double> xy;
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < n; ++i) {
    const auto &a = at[(i + n - 1) % n], &b = at[i], &c = at[(i + 1) % n];
    const int ux = b.first - a.first, uy = b.second - a.second, vx = c.first - b.first, vy = c.second - b.second;
    if (ux * vy == uy * vx && ux * vx + uy * vy > 0 && unit(random) < drop) continue;
    xy.insert(xy.end(), {static_cast<double>(b.first + shear * b.second), static_cast<double>(b.second)});
  }
  return xy.size() >= 6 ? xy : std::vector<double>();
}

// A face that crosses itself with as much area one way round as the other: a loop of k corners
// round (-1, 0) and its mirror image in x = 0 run the same way, the edges that join them crossing
// on x = 0 (a loop of two corners makes a bow tie whose lobes are alike, more a figure eight).
std::vector<double> EqualLoops(std::mt19937& random, int k) {
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> xy;
  for (int i = 0; i < k; ++i) {
    const double t = 2 * M_PI * (i + 0.2 + 0.6 * unit(random)) / k, r = 0.3 + 0.6 * unit(random);
    xy.insert(xy.end(), {-1 + r * std::cos(t), r * std::sin(t)});
  }
  for (int i = 0; i < k; ++i) xy.insert(xy.end(), {-xy[2 * i], xy[2 * i + 1]});
  return xy;
}

// Simple faces of little area for their size, counter-clockwise, `width` across: a long thin L,
// a zigzag band, a sliver and a face whose bottom is a line.
std::vector<double> ThinFace(std::mt19937& random, int kind, double width) {
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> xy;
  const int k = 3 + static_cast<int>(random() % 10);
  if (kind == 0) return {0, 0, 1, 0, 1, width, width, width, width, 1, 0, 1};
  if (kind == 1) {
    for (int i = 0; i <= k; ++i) xy.insert(xy.end(), {static_cast<double>(i) / k, 0.2 * (i % 2)});
    for (int i = k; i >= 0; --i) xy.insert(xy.end(), {static_cast<double>(i) / k, 0.2 * (i % 2) + width});
    return xy;
  }
  for (int i = 0; i <= k; ++i)
    xy.insert(xy.end(), {static_cast<double>(i) / k, kind == 2 && i % k ? -width * unit(random) : 0});
  for (int i = k - 1; i > 0; --i)
    xy.insert(xy.end(), {(i + 0.4 * unit(random) - 0.2) / k, width * (0.5 + unit(random))});
  return xy;
}

// The corners x, y in the plane of u and v, each lifted along w by up to `lift` either way.
std::vector<double> InPlane(std::mt19937& random, const std::vector<double>& xy, double lift, const double u[3],
                            const double v[3], const double w[3]) {
  std::uniform_real_distribution<double> unit(-1, 1);
  std::vector<double> xyz;
  for (size_t i = 0; i + 1 < xy.size(); i += 2) {
    const double h = lift * unit(random);
    for (int k = 0; k < 3; ++k) xyz.push_back(xy[i] * u[k] + xy[i + 1] * v[k] + h * w[k]);
  }
  return xyz;
}

// The face (corners at whole numbers, each edge along an axis, a diagonal or a line of slope 2
// or 1/2) with a corner at every 1/k of each edge's least whole step, then bent by a small smooth
// map: corners at one place stay so, edges on each other stay so, but no three corners lie on one
// line.
std::vector<double> Bent(const std::vector<double>& xyz, int k, double bend) {
  const int n = static_cast<int>(xyz.size() / 3);
  std::vector<double> face;
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    const int x0 = static_cast<int>(xyz[3 * i]), y0 = static_cast<int>(xyz[3 * i + 1]);
    const int dx = static_cast<int>(xyz[3 * j]) - x0, dy = static_cast<int>(xyz[3 * j + 1]) - y0;
    const int steps = std::gcd(std::abs(dx), std::abs(dy));
    for (int s = 0; s < steps * k; ++s) {
      const double x = static_cast<double>(x0 * k + s * dx / steps) / k, y = static_cast<double>(y0 * k + s * dy / steps) / k;
      face.insert(face.end(), {x + bend * (y * y + 0.5 * x * y), y + bend * (x * x - 0.3 * x * y), 0.0});
    }
  }
  return face;
}

}  // namespace

// Convex faces keep the fan from their first corner, so no mesh of convex quads and polygons changes;
// the legacy VTK path's convex quad keeps its diagonal rule.
TEST(PolygonCut, ConvexFacesKeepTheirFan) {
  std::vector<int> corners;
  const std::vector<double> square = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  EXPECT_EQ(Cut(square, ConvexQuad::Fan, &corners).cut, PolygonCut::Fan);
  EXPECT_EQ(corners, (std::vector<int>{0, 1, 2, 0, 2, 3}));
  // 1-3 is the shorter diagonal of this kite.
  const std::vector<double> kite = {0, 0, 0, 2, -0.5, 0, 4, 0, 0, 2, 0.5, 0};
  Cut(kite, ConvexQuad::ShorterDiagonal, &corners);
  EXPECT_EQ(corners, (std::vector<int>{1, 2, 3, 1, 3, 0}));
  std::vector<double> octagon;
  for (int i = 0; i < 8; ++i) octagon.insert(octagon.end(), {std::cos(i * M_PI / 4), std::sin(i * M_PI / 4), 0.0});
  EXPECT_EQ(Cut(octagon, ConvexQuad::Fan, &corners).cut, PolygonCut::Fan);
  for (int t = 0; t < 6; ++t) EXPECT_EQ(corners[3 * t], 0) << t;
  // Corners on one line make the fan they always made.
  EXPECT_EQ(Cut({0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0}).cut, PolygonCut::Fan);
}

// A quad whose first diagonal lies outside it is cut along the other, in either quad rule.
TEST(PolygonCut, ADartIsCutAlongItsInsideDiagonal) {
  const std::vector<double> dart = {0, 0, 0, 1, 0.2, 0, 2, 0, 0, 1, 2, 0};
  for (ConvexQuad rule : {ConvexQuad::Fan, ConvexQuad::ShorterDiagonal}) {
    const Made made = Cut(dart, rule);
    EXPECT_EQ(made.cut, PolygonCut::Inside);
    EXPECT_EQ(made.reversed, 0);
    EXPECT_NEAR(made.area, 1.8, 1e-12);
  }
}

// Faces that cross themselves are fanned, and said so; the hexagon passed the winding test and the
// ear search and was cut with overlapping triangles; a square gone round twice, its second round
// written with edges of other lengths, was cut covering itself twice.
TEST(PolygonCut, FacesThatCrossThemselvesAreFanned) {
  std::vector<double> pentagram;
  for (int i = 0; i < 5; ++i) pentagram.insert(pentagram.end(), {std::cos(i * 4 * M_PI / 5), std::sin(i * 4 * M_PI / 5), 0.0});
  const std::vector<double> bowTie = {0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 1, 0};
  const std::vector<double> figureEight = {0, 0, 0, 1, 1, 0, 2, 0, 0, 3, 1, 0, 3, 0, 0, 2, 1, 0, 1, 0, 0, 0, 1, 0};
  const std::vector<double> hexagon = Flat2d({0, 1, 6, 0, 2, 6, 0, 0, 3, 3, 4, 1});
  const std::vector<double> twiceRound = Flat2d({0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1});
  const std::vector<double> twiceRoundSplit = Flat2d({0, 0, 2, 0, 2, 2, 0, 2, 0, 0, 1, 0, 2, 0, 2, 1, 2, 2, 1, 2, 0, 2, 0, 1});
  const std::vector<const std::vector<double>*> faces = {&pentagram, &bowTie,     &figureEight,
                                                         &hexagon,   &twiceRound, &twiceRoundSplit};
  for (const std::vector<double>* face : faces) {
    const Made made = Cut(*face);
    EXPECT_EQ(made.cut, PolygonCut::Crossing);
    EXPECT_EQ(made.triangles, static_cast<int>(face->size() / 3) - 2);
    std::vector<double> xy;
    for (size_t i = 0; i < face->size(); i += 3) xy.insert(xy.end(), {(*face)[i], (*face)[i + 1]});
    EXPECT_TRUE(OutlineCrossesItself(xy.data(), static_cast<int>(xy.size() / 2)));
    EXPECT_TRUE(OutlineCrossesItselfByPairs(xy.data(), static_cast<int>(xy.size() / 2)));
  }
}

// VTK's ear cut took minutes over a star of 100,000 corners and then fanned it. The cut covers the
// star once, every triangle facing as it runs (its speed is the benchmark's).
TEST(PolygonCut, AStarOfAHundredThousandCornersIsCutInsideItself) {
  const std::vector<double> star = Star(100000);
  const Made made = Cut(star);
  EXPECT_EQ(made.cut, PolygonCut::Inside);
  EXPECT_EQ(made.triangles, 99998);
  EXPECT_EQ(made.reversed, 0);
  EXPECT_NEAR(made.area, ShoelaceArea(star), 1e-9 * made.area);
}

// A face that only touches itself crosses nothing: cut inside itself, untold. They were told as
// crossing and fanned over area they do not have (a bridge, a spike, a slit of no width).
TEST(PolygonCut, FacesThatTouchThemselvesAreCutInside) {
  const struct {
    const char* what;
    std::vector<double> xy;
  } cases[] = {
      {"a square with a spike", {0, 0, 4, 0, 4, 2, 6, 2, 4, 2, 4, 4, 0, 4}},
      {"a square with a slit", {0, 0, 2, 0, 2, 2, 2, 0, 4, 0, 4, 4, 0, 4}},
      {"two squares joined by a bridge (a %)", {0, 0, 2, 0, 2, 2, 3, 3, 5, 3, 5, 5, 3, 5, 3, 3, 2, 2, 0, 2}},
      {"a hook and a dot joined by a bridge (a ?)",
       {0, 0, 1, 0, 1, 1, 0.5, 1, 0.5, 2, 0.75, 2, 0.75, 4, 2, 4, 2, 5, 0, 5, 0, 4, 0.25, 4, 0.25, 2, 0.5, 2, 0.5, 1, 0, 1}},
      {"a square with a square hole joined by a bridge", {0, 0, 6, 0, 6, 6, 0, 6, 0, 0, 2, 2, 2, 4, 4, 4, 4, 2, 2, 2}},
      {"two squares meeting at a corner", {0, 0, 1, 0, 1, 1, 2, 1, 2, 2, 1, 2, 1, 1, 0, 1}},
      {"two triangles meeting at a corner on one line", {0, 0, 2, 0, 4, 0, 3, 1, 2, 0, 1, 1}},
      // Random faces that the ear cut gave up on, shrunk: edges on one line run there and back
      // past a corner, a corner met twice, no area at all.
      {"a rectangle whose top edge runs past both its corners and back", {1, 0, 2, 0, 2, 3, 0, 3, 3, 3, 1, 3}},
      {"a triangle on a base written three times, with a slit", {2, 0, 1, 1, 1, 3, 1, 0, 3, 0, 0, 0}},
      {"a triangle with a slit and a spike from one corner", {0, 0, 0, 1, 1, 1, 0, 2, 0, 0, 1, 0}},
      {"a triangle whose top edge runs on and back", {2, 2, 0, 2, 3, 2, 1, 2, 1, 1, 0, 0}},
      {"a path out and back, with no area", {0, 0, 1, 0, 1, 1, 1, 0}},
      // A fold: a stretch run on, back and on again, one of its edges twice the same way with
      // the run back between them. Told as crossing, as a face going round twice on top of itself.
      {"a rectangle whose bottom edge folds back over itself", {0, 0, 3, 0, 4, 0, 2, 0, 3, 0, 4, 0, 6, 0, 6, 1, 0, 1}},
      {"a square whose slit folds back over itself", {0, 0, 2, 0, 2, 2, 2, 1, 2, 2, 2, 1, 2, 2, 2, 0, 4, 0, 4, 4, 0, 4}},
  };
  for (const auto& c : cases) {
    const std::vector<double> face = Flat2d(c.xy);
    ExpectCutInside(face, Cut(face), 1e-12, c.what);
  }
}

// The same at thousands of corners, where a cut that is slow for them could not be afforded.
TEST(PolygonCut, FacesThatTouchThemselvesAllAlongAreCutInsideAtSize) {
  const struct {
    const char* what;
    std::vector<double> xyz;
  } cases[] = {
      {"a bar with spikes", Spikes(20000)},
      {"a plate of holes joined by bridges", PlateOfHoles(20000)},
      {"a bar with a chain of touching holes", TangentHoles(20000)},
      {"a bar whose bottom edge folds over itself at every unit", Folds(20000)},
  };
  for (const auto& c : cases) {
    const Made made = Cut(c.xyz);
    ExpectCutInside(c.xyz, made, 1e-9 * made.area, c.what);
  }
}

// Small faces that touch or cross themselves at a place, one straight edge written with 2,100
// more corners: too many for the exact rule, so the sweep must get them right itself.
TEST(PolygonCut, LargeFacesThatTouchOrCrossAtAPlaceAreTakenAsTheyAre) {
  const struct {
    const char* what;
    std::vector<double> xy;
    int longEdge;  // the edge from this corner to the next is written with many corners
    PolygonCut cut;
  } cases[] = {
      {"a pass at a shared corner reaches into an ear's angle", {2, 2, 1, 3, 4, 1, 4, 4, 1, 3, 2, 2, 0, 2, 1, 1}, 2,
       PolygonCut::Inside},
      {"two loops meeting at a corner on an edge", {0, 0, 1, 0, 1, 2, 0, 2, 1, 3, 0, 4, 0, 2}, 0, PolygonCut::Inside},
      {"an ear's diagonal leaves its corner outwards", {1, 4, 1, 1, 1, 0, 3, 4, 1, 1, 2, 3}, 0, PolygonCut::Inside},
      {"edges that cross where a corner meets another", {0, 0, 4, 4, 3, 3, 2, 3, 1, 1, 4, 1, 3, 3}, 2,
       PolygonCut::Crossing},
      // Faces that only touch themselves, which the exact finish took only up to 2,000 corners:
      // past that they were fanned, up to 2,102 triangles facing the other way.
      {"two loops through two shared places", {1, 2, 2, 2, 0, 0, 2, 0, 1, 1, 2, 2, 0, 2, 1, 1}, 3, PolygonCut::Inside},
      {"loops through three shared places", {1, 2, 0, 1, 0, 2, 2, 2, 1, 2, 1, 0, 2, 0, 2, 2, 0, 2, 0, 0}, 0,
       PolygonCut::Inside},
      // Random faces the sweep took only by these rules, shrunk.
      {"a loop hanging from a corner, whose corners at one place lie on one chain",
       {3, -1, 4, 0, 0, 0, 1, -4, 2, -4, 3, -2, 3, -4, 4, -4, 3, -2}, 0, PolygonCut::Inside},
      {"a corner turning straight back with edges of two lengths, on a line the face runs along again",
       {3, 4, 3, 0, 3, 2, 1, 3, 1, 1, 1, 0, 3, 1}, 2, PolygonCut::Inside},
      {"corners met twice at three places, whose edges leave two of them along the same lines",
       {0, 0, 2, 0, 0, 2, 2, 2, 1, 2, 2, 1, 2, 2, 0, 2, 2, 0, 0, 1, 1, 0, 0, 1}, 0, PolygonCut::Inside},
  };
  for (const auto& c : cases) {
    std::vector<double> face = WithLongEdge(Flat2d(c.xy), c.longEdge, 2100);
    if (ShoelaceArea(face) < 0)
      for (size_t i = 0, k = face.size() - 3; i < k; i += 3, k -= 3) std::swap_ranges(&face[i], &face[i + 3], &face[k]);
    const Made made = Cut(face);
    if (c.cut == PolygonCut::Inside) ExpectCutInside(face, made, 1e-9, c.what);
    else EXPECT_EQ(made.cut, c.cut) << c.what;
  }
}

// Faces a little off their plane, tilted: seen along an axis of the world rather than in their
// plane, edges that come close passed over each other, and such faces were told as crossing or
// cut with a sliver facing the other way. Each is cut in its plane: never told, every triangle
// facing as the face does, covering its area once.
TEST(PolygonCut, FacesALittleOffTheirPlaneAreCutInTheirPlane) {
  std::mt19937 random(95);
  for (const double off : {1e-5, 1e-4, 1e-3}) {
    int told = 0, reversed = 0;
    for (int f = 0; f < 1500; ++f) {
      double w[3];
      const int n = 20 + static_cast<int>(random() % 60);
      const std::vector<double> face = TiltedFaceOffItsPlane(random, n, off, w);
      std::vector<int> corners;
      if (CutPolygon(face.data(), n, &corners) == PolygonCut::Crossing) {
        ++told;
        continue;
      }
      // The face's plane: its area normal, whose length is twice its area.
      double plane[3] = {0, 0, 0};
      for (int i = 0; i < n; ++i) {
        const double *a = &face[3 * i], *b = &face[3 * ((i + 1) % n)];
        plane[0] += a[1] * b[2] - a[2] * b[1], plane[1] += a[2] * b[0] - a[0] * b[2], plane[2] += a[0] * b[1] - a[1] * b[0];
      }
      const double twice = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
      ASSERT_GT(plane[0] * w[0] + plane[1] * w[1] + plane[2] * w[2], 0);
      double covered = 0;
      int against = 0;
      for (size_t k = 0; k < corners.size(); k += 3) {
        const double *a = &face[3 * corners[k]], *b = &face[3 * corners[k + 1]], *c = &face[3 * corners[k + 2]];
        const double e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, g[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double along = ((e[1] * g[2] - e[2] * g[1]) * plane[0] + (e[2] * g[0] - e[0] * g[2]) * plane[1] +
                              (e[0] * g[1] - e[1] * g[0]) * plane[2]) / twice;
        against += along < -1e-12;
        covered += std::fabs(along);
      }
      reversed += against > 0;
      EXPECT_EQ(against, 0) << n << " corners " << off << " off their plane, face " << f;
      EXPECT_NEAR(covered, twice, 1e-9) << n << " corners " << off << " off their plane, face " << f;
    }
    EXPECT_EQ(told, 0) << off;
    EXPECT_EQ(reversed, 0) << off;
  }
}

// Faces that cross themselves with as much area one way round as the other (bow ties whose lobes
// are alike, figure eights whose loops are) have an area normal of about nothing. A little off
// their plane it was their corners' noise and could lie in the plane: seen along it, many were cut
// as if inside themselves, untold. Each is told and fanned as its twin in an exact plane is.
TEST(PolygonCut, FacesOfNoAreaALittleOffTheirPlaneAreToldAsCrossing) {
  std::mt19937 random(383);
  for (const double lift : {1e-5, 1e-4, 1e-3, 1e-2}) {
    int untold[2] = {0, 0}, otherwise = 0;
    for (int f = 0; f < 200; ++f) {
      const bool bowTie = f % 2 == 0;
      const int k = bowTie ? 2 : 4 + static_cast<int>(random() % 5), n = 2 * k;
      const std::vector<double> xy = EqualLoops(random, k);
      std::vector<int> twin, corners;
      ASSERT_EQ(CutPolygon(Flat2d(xy).data(), n, &twin), PolygonCut::Crossing) << f;
      double u[3], v[3], w[3];
      RandomPlane(random, u, v, w);
      const std::vector<double> face = InPlane(random, xy, 4 * lift, u, v, w);  // the faces are 4 wide
      untold[bowTie] += CutPolygon(face.data(), n, &corners) != PolygonCut::Crossing;
      otherwise += corners != twin;
    }
    EXPECT_EQ(untold[1], 0) << "bow ties lifted " << lift << " of their size";
    EXPECT_EQ(untold[0], 0) << "figure eights lifted " << lift << " of their size";
    EXPECT_EQ(otherwise, 0) << lift;
  }
}

// Simple faces of little area for their size, lifted off their plane by less than their width,
// are not taken for faces of no area: never told, each covered once, every triangle facing its
// way.
TEST(PolygonCut, ThinFacesALittleOffTheirPlaneAreCutInside) {
  std::mt19937 random(17);
  const char* kinds[] = {"a long thin L", "a zigzag band", "a sliver", "a face whose bottom is a line"};
  for (int kind = 0; kind < 4; ++kind)
    for (const double width : {1e-2, 1e-3, 1e-4, 1e-5})
      for (int f = 0; f < 25; ++f) {
        const std::vector<double> xy = ThinFace(random, kind, width);
        const int n = static_cast<int>(xy.size() / 2);
        double u[3], v[3], w[3];
        RandomPlane(random, u, v, w);
        const std::vector<double> face = InPlane(random, xy, 0.1 * width, u, v, w);
        std::vector<int> corners;
        const std::string what =
            std::string(kinds[kind]) + " " + std::to_string(width) + " wide, face " + std::to_string(f);
        ASSERT_NE(CutPolygon(face.data(), n, &corners), PolygonCut::Crossing) << what;
        // Each triangle's area seen along w is its area in the plane.
        double covered = 0;
        for (size_t t = 0; t < corners.size(); t += 3) {
          const double *a = &face[3 * corners[t]], *b = &face[3 * corners[t + 1]], *c = &face[3 * corners[t + 2]];
          const double e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, g[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
          const double along =
              (e[1] * g[2] - e[2] * g[1]) * w[0] + (e[2] * g[0] - e[0] * g[2]) * w[1] + (e[0] * g[1] - e[1] * g[0]) * w[2];
          EXPECT_GE(along, -1e-15) << what << ", triangle " << t / 3;
          covered += std::fabs(along) / 2;
        }
        EXPECT_NEAR(covered, ShoelaceArea(Flat2d(xy)), 1e-12) << what;
      }
}

// Faces no sweep can keep apart from themselves, whose passes swap sides along edges that lie on
// each other and swap back or cover a part twice, yet can be cut with every triangle facing one
// way: the exact rule cuts them. Its choice of ears where no edge reaches in and round which the face winds
// keeps it from ears that leave a ring it cannot finish (then the face was told as crossing).
TEST(PolygonCut, FacesOnlyTheExactRuleCutsAreCutInside) {
  const struct {
    const char* what;
    std::vector<double> xy;
  } cases[] = {
      // Random faces, shrunk: passes that cross another at a place and back (the first two), a
      // part covered twice (the third).
      {"twelve corners at seven places", {2, 2, 0, 2, 1, 2, 1, 1, 0, 0, 2, 0, 2, 2, 2, 1, 0, 0, 1, 1, 0, 2, 0, 0}},
      {"twelve corners at seven other places", {1, 1, 2, 2, 0, 2, 0, 1, 1, 1, 0, 2, 2, 2, 0, 0, 1, 1, 1, 0, 2, 2, 1, 2}},
      {"nine corners at eight places", {1, 2, 0, 3, 1, 1, 3, 1, 3, 3, 2, 2, 0, 3, 2, 1, 3, 2}},
  };
  for (const auto& c : cases) {
    std::vector<double> face = Flat2d(c.xy);
    if (ShoelaceArea(face) < 0)
      for (size_t i = 1; i < face.size(); i += 3) face[i] = -face[i];
    ASSERT_FALSE(OutlineCrossesItself(c.xy.data(), static_cast<int>(c.xy.size() / 2))) << c.what;
    ASSERT_TRUE(CanBeCutFacingOneWay(face)) << c.what;
    ExpectCutInside(face, Cut(face), 1e-12, c.what);
    // Each edge along an axis written with 2,100 more corners: too many for the exact rule but
    // for the corners on the line of their neighbours, which go first (such faces were told as
    // crossing and fanned, some triangles the other way).
    const int n = static_cast<int>(face.size() / 3);
    for (int e = 0; e < n; ++e) {
      const int next = (e + 1) % n;
      if (face[3 * e] != face[3 * next] && face[3 * e + 1] != face[3 * next + 1]) continue;
      const std::vector<double> large = WithLongEdge(face, e, 2100);
      ExpectCutInside(large, Cut(large), 1e-9, std::string(c.what) + ", edge " + std::to_string(e) + " long");
    }
    // Written with a corner at every 1/k of each edge's step and bent: no corner lies on the line
    // of its neighbours, so the exact rule takes the face whole, at 52 to 272 corners (with its
    // reach at 20 corners they were told as crossing).
    for (const int k : {4, 16})
      for (const double bend : {0.01, -0.03}) {
        const std::vector<double> bent = Bent(face, k, bend);
        const std::string what = std::string(c.what) + ", bent " + std::to_string(bend) + " at 1/" + std::to_string(k);
        std::vector<double> xy;
        for (size_t i = 0; i < bent.size(); i += 3) xy.insert(xy.end(), {bent[i], bent[i + 1]});
        ASSERT_FALSE(OutlineCrossesItself(xy.data(), static_cast<int>(xy.size() / 2))) << what;
        ExpectCutInside(bent, Cut(bent), 1e-12, what);
      }
  }
}

// A notched pentagon: the turn back at its corner 2 is small but no rounding; fanned it would
// cover area 11.
TEST(PolygonCut, ASmallTurnBackIsNoConvexFace) {
  const Made made = Cut(Flat2d({3, 5, 0, 1, 1, 1, 5, 2, 3, 3}));
  EXPECT_EQ(made.cut, PolygonCut::Inside);
  EXPECT_EQ(made.reversed, 0);
  EXPECT_NEAR(made.area, 7.0, 1e-12);
}

// The outlines whose cut took minutes (their speed is the benchmark's): each is cut inside itself,
// covered once, every triangle facing as it runs; also seen from below and tilted, where the cut
// is made along another axis.
TEST(PolygonCut, OrdinaryOutlinesOfManyCornersAreCutInside) {
  const struct {
    const char* what;
    std::vector<double> xyz;
  } cases[] = {
      {"an L with a long straight edge", LongEdgeL(20000)}, {"petals at one point", Petals(20000)},
      {"a washer", Washer(20000)},        {"a comb", Comb(20000)},
      {"a double spiral", DoubleSpiral(20000)}, {"a star", Star(20000)},
  };
  for (const auto& c : cases) {
    const Made made = Cut(c.xyz);
    ExpectCutInside(c.xyz, made, 1e-9 * made.area, c.what);
    // Turned to face -y: x, z, y (corners in the same order) faces the other way round.
    std::vector<double> turned(c.xyz.size());
    for (size_t i = 0; i < c.xyz.size(); i += 3) turned[i] = c.xyz[i], turned[i + 1] = 0.25 * c.xyz[i], turned[i + 2] = c.xyz[i + 1];
    std::vector<int> corners;
    EXPECT_EQ(CutPolygon(turned.data(), static_cast<int>(turned.size() / 3), &corners), PolygonCut::Inside) << c.what;
    double normal = 0;  // the y of the triangles' normals, summed: negative as the face's own
    for (size_t k = 0; k < corners.size(); k += 3) {
      const double *a = &turned[3 * corners[k]], *b = &turned[3 * corners[k + 1]], *d = &turned[3 * corners[k + 2]];
      const double ny = (b[2] - a[2]) * (d[0] - a[0]) - (b[0] - a[0]) * (d[2] - a[2]);
      EXPECT_LE(ny, 1e-9) << c.what << ", triangle " << k / 3;
      normal += ny;
    }
    EXPECT_NEAR(-normal / 2, ShoelaceArea(c.xyz), 1e-9 * made.area) << c.what;
  }
}

// Random faces of small whole coordinates, where corners on one line, corners at one place and
// edges on each other are common: the sweep finds a crossing exactly where every pair of edges
// and every place looked at in turn does; a face that crosses is fanned and told, any other cut
// inside or fanned as convex, never a triangle facing the other way, the area its own. Some
// touching faces were told as crossing and fanned; only one with a part that runs the other way
// round (two loops joined at a point or by a bridge, one of them clockwise) may be.
TEST(PolygonCut, TheSweepFindsTheCrossingsThePlainTestFinds) {
  std::mt19937 random(12345);
  int crossing = 0, inside = 0, turned = 0;
  for (int t = 0; t < 20000; ++t) {
    const int n = 4 + static_cast<int>(random() % 9), span = 2 + static_cast<int>(random() % 5);
    std::vector<double> xy;
    for (int i = 0; i < 2 * n; ++i) xy.push_back(static_cast<double>(random() % span));
    const bool crosses = OutlineCrossesItselfByPairs(xy.data(), n);
    std::string face;
    for (double v : xy) face += std::to_string(static_cast<int>(v)) + " ";
    ASSERT_EQ(OutlineCrossesItself(xy.data(), n), crosses) << face;
    std::vector<double> xyz = Flat2d(xy);
    if (ShoelaceArea(xyz) < 0)
      for (size_t i = 1; i < xyz.size(); i += 3) xyz[i] = -xyz[i];  // counter-clockwise, to face +z
    const Made made = Cut(xyz);
    bool onOneLine = true;  // such a face makes the fan it always made, untold
    for (int i = 2; i < n && onOneLine; ++i)
      for (int j = 1; j < i && onOneLine; ++j)
        onOneLine = (xy[2 * j] - xy[0]) * (xy[2 * i + 1] - xy[1]) == (xy[2 * j + 1] - xy[1]) * (xy[2 * i] - xy[0]);
    if (onOneLine) {
      EXPECT_EQ(made.cut, PolygonCut::Fan) << face;
    } else if (crosses) {
      ++crossing;
      EXPECT_EQ(made.cut, PolygonCut::Crossing) << face;
    } else if (made.cut == PolygonCut::Crossing) {
      // Only a face with a part that runs the other way round, which no cut can take facing
      // one way, may be told.
      ++turned;
      EXPECT_FALSE(CanBeCutFacingOneWay(xyz)) << face;
    } else {
      inside += made.cut == PolygonCut::Inside;
      EXPECT_EQ(made.reversed, 0) << face;
      EXPECT_NEAR(made.area, ShoelaceArea(xyz), 1e-12) << face;
    }
  }
  EXPECT_GT(crossing, 1000);
  EXPECT_GT(inside, 2000);
  EXPECT_LT(turned, 100);
}

// Random faces that only touch themselves (pinched where cells meet at a corner, slits and bridges
// of no width, edges folded over each other) are cut inside themselves at every size, never told
// as crossing; a fold's edge run twice the same way was told.
TEST(PolygonCut, RandomFacesThatOnlyTouchThemselvesAreCutInside) {
  std::mt19937 random(2024);
  int faces = 0;
  for (int t = 0; t < 3000; ++t) {
    const std::vector<double> xy = TouchingFace(random, t % 20 == 0 ? 40 : 6);
    if (xy.empty()) continue;
    ++faces;
    std::string face;
    for (double v : xy) face += std::to_string(static_cast<int>(v)) + " ";
    const int n = static_cast<int>(xy.size() / 2);
    EXPECT_FALSE(OutlineCrossesItself(xy.data(), n)) << face;
    if (n <= 12) {
      EXPECT_FALSE(OutlineCrossesItselfByPairs(xy.data(), n)) << face;
    }
    const std::vector<double> xyz = Flat2d(xy);
    const Made made = Cut(xyz);
    EXPECT_NE(made.cut, PolygonCut::Crossing) << face;
    EXPECT_EQ(made.reversed, 0) << face;
    EXPECT_NEAR(made.area, ShoelaceArea(xyz), 1e-9) << face;
  }
  EXPECT_GT(faces, 2000);
}

// What a reader fanned is recut in place: many convex quads keep their fans; a dart past them
// (its bit in a later word of the quads) is cut along its inside diagonal, a bow tie is counted
// as crossing and keeps its fan, a notched hexagon is cut inside itself.
TEST(PolygonCut, FannedFacesOfAReaderAreRecut) {
  std::vector<Float3> vertices;
  std::vector<Int3> triangles;
  FannedFaces fanned;
  auto face = [&](const std::vector<double>& xy) {
    const int base = static_cast<int>(vertices.size()), n = static_cast<int>(xy.size() / 2);
    for (int k = 0; k < n; ++k) vertices.push_back({static_cast<float>(xy[2 * k]), static_cast<float>(xy[2 * k + 1]), 0});
    fanned.Add(static_cast<long long>(triangles.size()), n);
    for (int k = 1; k + 1 < n; ++k) triangles.push_back({base, base + k, base + k + 1});
  };
  for (int q = 0; q < 40; ++q) face({0, 0, 1, 0, 1, 1, 0, 1});
  face({0, 0, 1, 0.2, 2, 0, 1, 2});              // a dart: 0-2 lies outside it
  face({0, 0, 1, 1, 1, 0, 0, 1});                // a bow tie
  face({0, 0, 4, 0, 4, 4, 2, 1, 0, 4, -1, 2});   // a notched hexagon
  const std::vector<Int3> convex(triangles.begin(), triangles.begin() + 80);
  long long crossing = 0;
  const int count = CutFannedFaces(vertices.data(), triangles.data(), static_cast<int>(triangles.size()), fanned, &crossing);
  ASSERT_EQ(count, 88);
  EXPECT_EQ(crossing, 1);
  for (int t = 0; t < 80; ++t) EXPECT_TRUE(triangles[t].v0 == convex[t].v0 && triangles[t].v2 == convex[t].v2) << t;
  const int dart = 160;
  EXPECT_EQ(triangles[80].v0, dart + 1);
  EXPECT_EQ(triangles[81].v0, dart + 1);
  for (int t : {80, 81, 84, 85, 86, 87}) {
    const Float3 &a = vertices[triangles[t].v0], &b = vertices[triangles[t].v1], &c = vertices[triangles[t].v2];
    EXPECT_GT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0.0f) << t;
  }
}
