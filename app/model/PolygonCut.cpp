// The cut of faces into triangles. The rule: while more than three corners are left, cut an
// ear, a corner whose triangle faces the face's way; cut so, the triangles add up to the face,
// each point covered as often as the face winds round it, so a face that winds round each point
// once or not at all is covered once. ExactFinish is that rule as written, and the tests compare
// the cut with a search over every order of ears. What decides is speed and never getting stuck:
// - a face of few corners whose edges lie apart takes the plain ear cut, on the stack;
// - any other takes one sweep over its places (SweepCut, about n log n for every outline), which
//   also finds where it crosses itself; where passes meet at one place they are taken as the
//   face keeps them apart;
// - a face the sweep cannot take is looked at pair by pair (or by CrossingSweep): one that
//   crosses itself is told; the others are swept again once the corners that turn straight back
//   have gone, and what is left goes to the exact rule once the corners on the line of their
//   neighbours have gone, up to 2,000 corners (past that it is told as crossing). What is left
//   crosses itself where no place shows it: passes that lie on each other along edges swap
//   sides there, and come back or cover a part twice. A face that only touches itself is swept
//   at any size;
// - the orientation test is exact, with a cheap first try whose error is bounded.
#include "app/model/PolygonCut.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>

namespace {

// A turn smaller than this (its sine) against the face's way counts as straight on: a convex face
// written with rounding keeps its fan.
constexpr double kStraight = 1e-6;

inline void Sub(const double* a, const double* b, double out[3]) {
  out[0] = a[0] - b[0];
  out[1] = a[1] - b[1];
  out[2] = a[2] - b[2];
}
inline void Cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}
inline double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The triangle of sides a and b (normal d) is flat within rounding.
inline bool Flat(const double d[3], const double a[3], const double b[3]) {
  return Dot(d, d) <= kStraight * kStraight * Dot(a, a) * Dot(b, b);
}

void Fan(int n, std::vector<int>* corners) {
  const size_t at = corners->size();
  corners->resize(at + 3 * static_cast<size_t>(n - 2));
  int* c = corners->data() + at;
  for (int i = 1; i + 1 < n; ++i, c += 3) c[0] = 0, c[1] = i, c[2] = i + 1;
}

// The quad's diagonal 0-2 lies inside it (or one of its triangles is flat): its fan's two
// triangles face one way. A NaN gives false.
bool Diagonal02Inside(const double* p) {
  double a[3], b[3], c[3], d1[3], d2[3];
  Sub(p + 3, p, a);
  Sub(p + 6, p, b);
  Sub(p + 9, p, c);
  Cross(a, b, d1);
  Cross(b, c, d2);
  return Dot(d1, d2) >= 0 || Flat(d1, a, b) || Flat(d2, b, c);
}

double TriangleArea2(const double a[3], const double b[3], const double c[3]) {
  double u[3], v[3], w[3];
  Sub(b, a, u);
  Sub(c, a, v);
  Cross(u, v, w);
  return std::sqrt(Dot(w, w));
}

// The normal of the face weighted by its area (twice), from the fan at its first corner.
void AreaNormal(const double* p, int n, double normal[3]) {
  normal[0] = normal[1] = normal[2] = 0;
  double a[3], b[3], c[3];
  Sub(p + 3, p, a);
  for (int i = 2; i < n; ++i) {
    Sub(p + 3 * i, p, b);
    Cross(a, b, c);
    normal[0] += c[0], normal[1] += c[1], normal[2] += c[2];
    a[0] = b[0], a[1] = b[1], a[2] = b[2];
  }
}

// The plane the corners fit best: its unit normal, the eigenvector of the least eigenvalue of
// their spread about their mean (by Jacobi's turns), and the eigenvalues least to largest.
void BestFitPlane(const double* p, int n, double normal[3], double spread[3]) {
  double mean[3] = {0, 0, 0};
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) mean[k] += p[3 * i + k];
  for (double& m : mean) m /= n;
  double a[3][3] = {}, v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int i = 0; i < n; ++i) {
    double d[3];
    Sub(p + 3 * i, mean, d);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) a[r][c] += d[r] * d[c];
  }
  for (int sweep = 0; sweep < 50; ++sweep) {
    const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
    if (!(off > 1e-36 * (a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2]))) break;
    for (int r = 0; r < 2; ++r)
      for (int s = r + 1; s < 3; ++s) {
        if (a[r][s] == 0) continue;
        // The turn in the r-s plane that clears a[r][s].
        const double theta = (a[s][s] - a[r][r]) / (2 * a[r][s]);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::hypot(theta, 1.0));
        const double c = 1 / std::hypot(t, 1.0), sn = t * c;
        for (int k = 0; k < 3; ++k) {
          const double kr = a[k][r], ks = a[k][s];
          a[k][r] = c * kr - sn * ks, a[k][s] = sn * kr + c * ks;
        }
        for (int k = 0; k < 3; ++k) {
          const double rk = a[r][k], sk = a[s][k];
          a[r][k] = c * rk - sn * sk, a[s][k] = sn * rk + c * sk;
        }
        for (int k = 0; k < 3; ++k) {
          const double kr = v[k][r], ks = v[k][s];
          v[k][r] = c * kr - sn * ks, v[k][s] = sn * kr + c * ks;
        }
      }
  }
  int order[3] = {0, 1, 2};
  std::sort(order, order + 3, [&](int x, int y) { return a[x][x] < a[y][y]; });
  for (int k = 0; k < 3; ++k) normal[k] = v[k][order[0]], spread[k] = a[order[k]][order[k]];
}

// A face of little area for its size may have as much of it one way round as the other (a bow
// tie, a figure eight): a little off its plane, its area normal is then the noise of its corners
// and may lie in the plane, along which the face looks like some other outline (and a thin face
// is seen askew). Such a face whose corners fit a plane, their spread off it small against their
// spread along its narrower way, which is some part of the longer, and whose area normal leans
// from the plane's normal by more than 30 degrees, is seen along the plane's normal instead. A
// face that is nearly a line keeps its area normal: the plane it fits may be its corners' noise.
constexpr double kSmallArea = 0.1;    // the area normal's length against the size's square
constexpr double kFlatFit = 1e-2;     // least spread against the middle one (squares of lengths)
constexpr double kNotALine = 1e-4;    // middle spread against the largest one
constexpr double kLeaning = 0.75;     // the square of the cosine of 30 degrees

void NormalOfSmallArea(const double* p, int n, double normal[3]) {
  double lo[3] = {p[0], p[1], p[2]}, hi[3] = {p[0], p[1], p[2]};
  for (int i = 1; i < n; ++i)
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[3 * i + k]), hi[k] = std::max(hi[k], p[3 * i + k]);
  double size[3];
  Sub(hi, lo, size);
  const double nn = Dot(normal, normal), size2 = Dot(size, size);
  if (!(nn > 0 && nn <= kSmallArea * kSmallArea * size2 * size2)) return;
  double fit[3], spread[3];
  BestFitPlane(p, n, fit, spread);
  const double along = Dot(fit, normal);
  if (!(spread[0] <= kFlatFit * spread[1] && spread[1] >= kNotALine * spread[2] && spread[1] > 0 &&
        along * along <= kLeaning * nn))
    return;
  const double way = along < 0 ? -1.0 : 1.0;
  for (int k = 0; k < 3; ++k) normal[k] = way * fit[k];
}

int LargestAxis(const double normal[3]) {
  int axis = 0;
  for (int k = 1; k < 3; ++k)
    if (std::fabs(normal[k]) > std::fabs(normal[axis])) axis = k;
  return axis;
}

// The edge from corner j to corner k seen in the face's plane (along its normal), then along the
// normal's largest axis.
struct PlaneEdges {
  const double* p;
  double n[3], inverse;  // the normal, 1 / its length squared
  int ax, ay;
  void At(int j, int k, double* ex, double* ey) const {
    double e[3];
    Sub(p + 3 * k, p + 3 * j, e);
    const double t = Dot(e, n) * inverse;
    *ex = e[ax] - t * n[ax];
    *ey = e[ay] - t * n[ay];
  }
};

// Convex within rounding: seen in its plane every turn goes one way (or straight on) and the
// edges turn once round, their x and y signs changing twice at most.
bool ConvexFace(const double* p, int n, const double normal[3]) {
  const int axis = LargestAxis(normal);
  if (!(std::fabs(normal[axis]) > 0)) return false;  // on one line, or as much one way as the other
  const PlaneEdges edges{p, {normal[0], normal[1], normal[2]}, 1 / Dot(normal, normal), (axis + 1) % 3, (axis + 2) % 3};
  const double way = normal[axis] > 0 ? 1.0 : -1.0;
  double px = 0, py = 0;  // the last edge of some length
  int last = n - 1;
  // The last edge that is not a point starts the walk.
  for (int k = n - 1; k >= 0; --k) {
    edges.At(k, k + 1 == n ? 0 : k + 1, &px, &py);
    if (px != 0 || py != 0) {
      last = k;
      break;
    }
  }
  if (px == 0 && py == 0) return false;
  int flipsX = 0, flipsY = 0;
  int signX = px > 0 ? 1 : px < 0 ? -1 : 0, signY = py > 0 ? 1 : py < 0 ? -1 : 0;
  int j = last + 1 == n ? 0 : last + 1;
  for (int i = 0; i < n; ++i) {
    const int k = j + 1 == n ? 0 : j + 1;
    double ex, ey;
    edges.At(j, k, &ex, &ey);
    j = k;
    if (ex == 0 && ey == 0) continue;
    const double turn = way * (px * ey - py * ex);
    const bool straight = turn * turn <= kStraight * kStraight * (px * px + py * py) * (ex * ex + ey * ey);
    if (turn < 0 && !straight) return false;
    if (straight && px * ex + py * ey < 0) return false;  // turns back on itself

    const int sx = ex > 0 ? 1 : ex < 0 ? -1 : 0, sy = ey > 0 ? 1 : ey < 0 ? -1 : 0;
    if (sx != 0) {
      if (signX != 0 && sx != signX) ++flipsX;
      signX = sx;
    }
    if (sy != 0) {
      if (signY != 0 && sy != signY) ++flipsY;
      signY = sy;
    }
    px = ex, py = ey;
  }
  return flipsX <= 2 && flipsY <= 2;
}

// A face whose corners lie off its plane by more than this (a sine) is cut in its plane; one
// within it keeps its coordinates as they are, so that corners on one line or at one place stay
// so exactly.
constexpr double kOffPlane = 1e-12;

// ---- exact orientation ------------------------------------------------------------------

inline void TwoSum(double a, double b, double* s, double* e) {
  *s = a + b;
  const double bv = *s - a, av = *s - bv;
  *e = (a - av) + (b - bv);
}

// The sign of the exact sum of the terms: they are summed into an expansion whose largest
// component, last, carries the sign.
int ExactSign(const double* terms, int count) {
  double h[40];
  int hn = 0;
  for (int i = 0; i < count; ++i) {
    double q = terms[i];
    int out = 0;
    for (int k = 0; k < hn; ++k) {
      double s, e;
      TwoSum(q, h[k], &s, &e);
      if (e != 0) h[out++] = e;
      q = s;
    }
    if (q != 0) h[out++] = q;
    hn = out;
  }
  return hn == 0 ? 0 : h[hn - 1] > 0 ? 1 : -1;
}

int OrientExact(double ax, double ay, double bx, double by, double cx, double cy) {
  // ax by - ax cy - cx by - ay bx + ay cx + cy bx: each product exactly as two doubles.
  const double f[6][2] = {{ax, by}, {-ax, cy}, {-cx, by}, {-ay, bx}, {ay, cx}, {cy, bx}};
  double terms[12];
  for (int k = 0; k < 6; ++k) {
    const double product = f[k][0] * f[k][1];
    terms[2 * k] = product;
    terms[2 * k + 1] = std::fma(f[k][0], f[k][1], -product);
  }
  return ExactSign(terms, 12);
}

}  // namespace

int Orientation(const double a[2], const double b[2], const double c[2]) {
  const double left = (a[0] - c[0]) * (b[1] - c[1]), right = (a[1] - c[1]) * (b[0] - c[0]);
  const double det = left - right;
  // The bound of the rounding of det (Shewchuk's first one): past it the sign is sure.
  const double bound = 3.3306690738754716e-16 * (std::fabs(left) + std::fabs(right));
  if (det > bound) return 1;
  if (-det > bound) return -1;
  // A factor of both products exactly 0 (c at a or b, or on a line of theirs along an axis).
  if ((a[0] == c[0] || b[1] == c[1]) && (a[1] == c[1] || b[0] == c[0])) return 0;
  return OrientExact(a[0], a[1], b[0], b[1], c[0], c[1]);
}

namespace {

struct P2 {
  double x, y;
};
inline int Orient(const P2& a, const P2& b, const P2& c) { return Orientation(&a.x, &b.x, &c.x); }
inline bool Before(const P2& a, const P2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }
inline bool SamePlace(const P2& a, const P2& b) { return a.x == b.x && a.y == b.y; }

// ---- crossing -------------------------------------------------------------------------
// A face crosses itself where its boundary passes from one side of itself to the other: two
// edges cross at a point inside both, or at one place the passes of the boundary through it
// (a corner's two edges, or an edge through the place) interleave around it; or it runs over a
// stretch two more times one way than the other (it goes round on top of itself there: the
// sides of that stretch differ by two in how often it winds round them, as where two edges
// cross). Edges that otherwise touch or lie on each other cross nothing: runs there and back, as
// a slit or a fold makes, leave the sides one apart.

// q, on the line through a and b, lies between them (or at one).
inline bool Within(const P2& a, const P2& b, const P2& q) {
  return std::min(a.x, b.x) <= q.x && q.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= q.y &&
         q.y <= std::max(a.y, b.y);
}

// Two edges cross at a point inside both.
bool ProperCross(const P2& a, const P2& b, const P2& c, const P2& d) {
  if (std::max(a.x, b.x) < std::min(c.x, d.x) || std::max(c.x, d.x) < std::min(a.x, b.x) ||
      std::max(a.y, b.y) < std::min(c.y, d.y) || std::max(c.y, d.y) < std::min(a.y, b.y))
    return false;
  const int o1 = Orient(a, b, c), o2 = Orient(a, b, d);
  if (o1 * o2 >= 0) return false;
  return Orient(c, d, a) * Orient(c, d, b) < 0;
}

// The direction from o to a comes before the one to b, counting from the +x axis round
// counter-clockwise (exactly): -1, 0 when alike, 1.
int CompareAround(const P2& o, const P2& a, const P2& b) {
  const bool lowerA = a.y < o.y || (a.y == o.y && a.x < o.x);
  const bool lowerB = b.y < o.y || (b.y == o.y && b.x < o.x);
  if (lowerA != lowerB) return lowerA ? 1 : -1;
  return -Orient(o, a, b);
}

// A corner and its place, sorted by place.
struct Placed {
  P2 at;
  int corner;
};

// A pass of the boundary through a place, and one of its edges there.
struct Spoke {
  int edge, pass;
};
struct SpokeKey {
  int offset, pass, k;
};

// Work space of the cut, kept by each thread so that a face allocates nothing once it has run.
struct Work {
  std::vector<int> kept, ring, order, open, prev, next, stack;
  std::vector<double> q;
  std::vector<P2> xy;
  std::vector<char> removed;
  std::vector<std::pair<int, int>> passes, spokes, chords;
  // The sweep's: each left slot's edge as a place is taken, the slots still there, each right
  // spoke's group, passes by position round the place, and whether a pass was met.
  std::vector<int> slots, live, groups, byPosition;
  std::vector<char> opened;
  std::vector<std::pair<int, int>> passSpokes, onRight;
  std::vector<Spoke> leftSpokes, rightSpokes, groupSpokes;
  std::vector<SpokeKey> spokeKeys;
  std::vector<Placed> placed;
};
Work& TheWork() {
  thread_local Work work;
  return work;
}

// The ring of m corners linked each to its neighbours, none removed.
void LinkRing(Work& w, int m) {
  w.prev.resize(static_cast<size_t>(m));
  w.next.resize(static_cast<size_t>(m));
  for (int i = 0; i < m; ++i) {
    w.prev[i] = i == 0 ? m - 1 : i - 1;
    w.next[i] = i + 1 == m ? 0 : i + 1;
  }
  w.removed.assign(static_cast<size_t>(m), 0);
}

// The passes through place o (each the two far ends of its edges, as corner numbers of p)
// interleave around it.
bool PassesInterleave(const P2& o, const P2* p, Work& w) {
  w.spokes.clear();
  for (size_t k = 0; k < w.passes.size(); ++k) {
    w.spokes.emplace_back(w.passes[k].first, static_cast<int>(k));
    w.spokes.emplace_back(w.passes[k].second, static_cast<int>(k));
  }
  std::sort(w.spokes.begin(), w.spokes.end(), [&](const std::pair<int, int>& a, const std::pair<int, int>& b) {
    return CompareAround(o, p[a.first], p[b.first]) < 0;
  });
  // Each pass as the ranks of its two directions, alike directions ranked alike.
  w.chords.assign(w.passes.size(), {-1, -1});
  int rank = 0;
  for (size_t k = 0; k < w.spokes.size(); ++k) {
    if (k > 0 && CompareAround(o, p[w.spokes[k - 1].first], p[w.spokes[k].first]) != 0) ++rank;
    std::pair<int, int>& chord = w.chords[static_cast<size_t>(w.spokes[k].second)];
    if (chord.first < 0) chord.first = rank;
    else chord.second = rank;
  }
  // By first rank, the longer first among alike ones: chords that do not interleave nest, so
  // one that starts inside the innermost open chord must end within it.
  std::sort(w.chords.begin(), w.chords.end(), [](const std::pair<int, int>& a, const std::pair<int, int>& b) {
    return a.first != b.first ? a.first < b.first : a.second > b.second;
  });
  w.open.clear();
  for (const auto& [first, second] : w.chords) {
    if (first == second) continue;  // a pass that turns back on itself
    while (!w.open.empty() && w.open.back() <= first) w.open.pop_back();
    if (!w.open.empty() && second > w.open.back()) return true;
    w.open.push_back(second);
  }
  return false;
}

// The plain test: every pair of edges, every place of a corner with the passes through it, and
// every stretch between places with the edges over it.
bool CrossesByPairs(const P2* p, int n, Work& w) {
  auto after = [n](int i) { return i + 1 == n ? 0 : i + 1; };
  auto before = [n](int i) { return i == 0 ? n - 1 : i - 1; };
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (ProperCross(p[i], p[after(i)], p[j], p[after(j)])) return true;
  for (int v = 0; v < n; ++v) {
    bool seen = false;
    for (int u = 0; u < v && !seen; ++u) seen = SamePlace(p[u], p[v]);
    if (seen) continue;
    w.passes.clear();
    for (int u = 0; u < n; ++u)
      if (SamePlace(p[u], p[v])) w.passes.emplace_back(before(u), after(u));
    for (int i = 0; i < n; ++i) {
      const P2 &a = p[i], &b = p[after(i)];
      if (SamePlace(a, p[v]) || SamePlace(b, p[v]) || Orient(a, b, p[v]) != 0) continue;
      if (Before(a, p[v]) == Before(p[v], b)) w.passes.emplace_back(i, after(i));  // inside the edge
    }
    if (w.passes.size() >= 2 && PassesInterleave(p[v], p, w)) return true;
  }
  // Each stretch between two places with no place between them, and the edges that run over it.
  for (int u = 0; u < n; ++u)
    for (int v = 0; v < n; ++v) {
      if (!Before(p[u], p[v])) continue;
      bool between = false;
      for (int k = 0; k < n && !between; ++k)
        between = !SamePlace(p[k], p[u]) && !SamePlace(p[k], p[v]) && Orient(p[u], p[v], p[k]) == 0 &&
                  Within(p[u], p[v], p[k]);
      if (between) continue;
      int runs = 0;
      for (int i = 0; i < n; ++i) {
        const P2 &a = p[i], &b = p[after(i)];
        if (Orient(a, b, p[u]) == 0 && Orient(a, b, p[v]) == 0 && Within(a, b, p[u]) && Within(a, b, p[v]))
          runs += Before(a, b) ? 1 : -1;
      }
      if (runs > 1 || runs < -1) return true;
    }
  return false;
}

// The sweep: places from left to right (then upwards); the edges the sweep line meets, kept in
// order from below. Two edges that cross at a point inside both are neighbours in that order
// just before the sweep reaches it (Shamos and Hoey); at each place its passes are gathered
// (the corners there and the edges through it, neighbours in the order too).
class CrossingSweep {
 public:
  CrossingSweep(const P2* p, int n, Work& w) : p_(p), n_(n), w_(w) {}

  bool Run() {
    edges_.resize(static_cast<size_t>(n_));
    for (int i = 0; i < n_; ++i) {
      const int j = After(i);
      edges_[i] = Before(p_[i], p_[j]) ? Edge{i, j} : Edge{j, i};
    }
    std::set<int, Less> status(Less{this});
    std::vector<std::set<int, Less>::iterator> where(static_cast<size_t>(n_), status.end());
    const std::vector<int>& order = w_.order;
    for (int g = 0, g1; g < n_; g = g1) {
      const P2 at = p_[order[g]];
      for (g1 = g; g1 < n_ && SamePlace(p_[order[g1]], at);) ++g1;
      auto range = status.equal_range(at);
      w_.passes.clear();
      for (int k = g; k < g1; ++k) w_.passes.emplace_back(BeforeOf(order[k]), After(order[k]));
      for (auto it = range.first; it != range.second; ++it)
        if (!SamePlace(p_[edges_[*it].hi], at)) w_.passes.emplace_back(edges_[*it].lo, edges_[*it].hi);
      if (w_.passes.size() >= 2 && PassesInterleave(at, p_, w_)) return true;
      if (RunsOverAStretchTwice(at, g, g1, range.first, range.second)) return true;
      for (int k = g; k < g1; ++k)
        for (int e : {BeforeOf(order[k]), order[k]})
          if (SamePlace(p_[edges_[e].hi], at)) status.erase(where[e]);
      for (int k = g; k < g1; ++k)
        for (int e : {BeforeOf(order[k]), order[k]})
          if (SamePlace(p_[edges_[e].lo], at)) where[e] = status.insert(e).first;
      range = status.equal_range(at);
      const bool hasBelow = range.first != status.begin();
      const auto below = hasBelow ? std::prev(range.first) : status.end();
      if (range.first == range.second) {
        if (hasBelow && range.second != status.end() && Cross(*below, *range.second)) return true;
        continue;
      }
      if (hasBelow && Cross(*below, *range.first)) return true;
      if (range.second != status.end() && Cross(*std::prev(range.second), *range.second)) return true;
    }
    return false;
  }

 private:
  struct Edge {
    int lo, hi;  // its ends, lo met first
  };
  // The order from below where the sweep line stands; a place compares with the edges through it
  // as alike.
  struct Less {
    using is_transparent = void;
    const CrossingSweep* s;
    bool operator()(int a, int b) const { return s->EdgeBelow(a, b); }
    bool operator()(int a, const P2& q) const { return s->Side(a, q) > 0; }
    bool operator()(const P2& q, int a) const { return s->Side(a, q) < 0; }
  };

  int After(int i) const { return i + 1 == n_ ? 0 : i + 1; }
  int BeforeOf(int i) const { return i == 0 ? n_ - 1 : i - 1; }
  int Side(int e, const P2& q) const { return Orient(p_[edges_[e].lo], p_[edges_[e].hi], q); }
  // 1 when edge e runs from its end met first to the other, else -1.
  int Way(int e) const { return edges_[e].lo == e ? 1 : -1; }

  // The edges leaving the place at corners g..g1-1 to the right, and those through it (first to
  // last), run over a stretch from it two more times one way than the other. Every stretch
  // begins at a place, where the edges over it begin or pass through.
  template <typename It>
  bool RunsOverAStretchTwice(const P2& at, int g, int g1, It first, It last) {
    std::vector<std::pair<int, int>>& runs = w_.chords;  // far end, way
    runs.clear();
    for (int k = g; k < g1; ++k)
      for (int e : {BeforeOf(w_.order[k]), w_.order[k]})
        if (SamePlace(p_[edges_[e].lo], at)) runs.emplace_back(edges_[e].hi, Way(e));
    for (auto it = first; it != last; ++it)
      if (!SamePlace(p_[edges_[*it].hi], at)) runs.emplace_back(edges_[*it].hi, Way(*it));
    if (runs.size() < 2) return false;
    // All lie to the right, within half a turn: by direction.
    std::sort(runs.begin(), runs.end(), [&](const std::pair<int, int>& a, const std::pair<int, int>& b) {
      return Orient(at, p_[a.first], p_[b.first]) > 0;
    });
    for (size_t k = 0, j; k < runs.size(); k = j) {
      int sum = runs[k].second;
      for (j = k + 1; j < runs.size() && Orient(at, p_[runs[k].first], p_[runs[j].first]) == 0; ++j)
        sum += runs[j].second;
      if (sum > 1 || sum < -1) return true;
    }
    return false;
  }
  // e, which begins no earlier than f, lies below f where it begins (then where it goes; edges
  // on one line by number).
  bool BelowWhereBegun(int e, int f) const {
    int s = Side(f, p_[edges_[e].lo]);
    if (s == 0) s = Side(f, p_[edges_[e].hi]);
    return s != 0 ? s < 0 : e < f;
  }
  bool EdgeBelow(int a, int b) const {
    if (a == b) return false;
    if (!Before(p_[edges_[a].lo], p_[edges_[b].lo])) return BelowWhereBegun(a, b);
    return !BelowWhereBegun(b, a);
  }
  bool Cross(int e, int f) const {
    return ProperCross(p_[edges_[e].lo], p_[edges_[e].hi], p_[edges_[f].lo], p_[edges_[f].hi]);
  }

  const P2* p_;
  int n_;
  Work& w_;
  std::vector<Edge> edges_;
};

// Corners of p by place (x, then y), into w.order.
void SortByPlace(const P2* p, int n, Work& w) {
  std::vector<Placed>& placed = w.placed;
  placed.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) placed[i] = {p[i], i};
  std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    return a.at.x != b.at.x ? a.at.x < b.at.x : a.at.y != b.at.y ? a.at.y < b.at.y : a.corner < b.corner;
  });
  w.order.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) w.order[i] = placed[i].corner;
}

// Faces of up to this many corners take the plain test.
constexpr int kFewCorners = 16;

bool Crosses(const P2* p, int n, Work& w) {
  if (n <= kFewCorners) return CrossesByPairs(p, n, w);
  SortByPlace(p, n, w);
  return CrossingSweep(p, n, w).Run();
}

// ---- faces of few corners -------------------------------------------------------------
// Most faces that are not convex have few corners and touch themselves nowhere. For them the
// pairs of edges are looked at once, and the plain ear cut runs on a few words of the stack;
// a face that touches itself, or one the plain cut cannot finish, takes the full way.

enum class FewCorners { Apart, Crossing, Touching };

// Whether the edges of a face of few corners cross, or may touch (an end on the line of another
// edge that is not its neighbour, which a corner met twice or one that turns back also makes).
FewCorners LookAtEdgePairs(const P2* p, int n) {
  bool touching = false;
  for (int i = 0; i + 2 < n; ++i) {
    const P2 &a = p[i], &b = p[i + 1];
    for (int j = i + 2; j < n && !(i == 0 && j == n - 1); ++j) {
      const P2 &c = p[j], &d = p[j + 1 == n ? 0 : j + 1];
      const int o1 = Orient(a, b, c), o2 = Orient(a, b, d);
      if (o1 == 0 || o2 == 0) {
        // Ends on the line of the other edge but off it (corners on one line) touch nothing.
        touching |= (o1 == 0 && Within(a, b, c)) || (o2 == 0 && Within(a, b, d)) ||
                    (o1 == 0 && o2 == 0 && (Within(c, d, a) || Within(c, d, b)));
        continue;
      }
      if (o1 == o2) continue;
      const int o3 = Orient(c, d, a), o4 = Orient(c, d, b);
      if (o3 == 0 || o4 == 0) touching = true;
      else if (o3 != o4) return FewCorners::Crossing;
    }
  }
  return touching ? FewCorners::Touching : FewCorners::Apart;
}

// The plain ear cut of a face of few corners (counter-clockwise) whose edges lie apart: a corner
// that turns forward goes when no other corner lies in its triangle or on its sides; a corner
// that goes straight on, only when no corner turns forward. False when it gets stuck.
bool CutFewCorners(const P2* p, int n, std::vector<int>* out) {
  int prev[kFewCorners], next[kFewCorners];
  for (int i = 0; i < n; ++i) prev[i] = i == 0 ? n - 1 : i - 1, next[i] = i + 1 == n ? 0 : i + 1;
  auto ear = [&](int b, bool flat) {
    const int a = prev[b], c = next[b];
    const int turn = Orient(p[a], p[b], p[c]);
    if (flat) return turn == 0;
    if (turn <= 0) return false;
    for (int v = next[c]; v != a; v = next[v])
      if (Orient(p[a], p[b], p[v]) >= 0 && Orient(p[b], p[c], p[v]) >= 0 && Orient(p[c], p[a], p[v]) >= 0)
        return false;
    return true;
  };
  int left = n, b = 0, tried = 0;
  bool flat = false;
  while (left > 3) {
    if (ear(b, flat)) {
      const int a = prev[b], c = next[b];
      out->insert(out->end(), {a, b, c});
      next[a] = c, prev[c] = a;
      --left, b = a, tried = 0, flat = false;
      continue;
    }
    b = next[b];
    if (++tried <= left) continue;
    if (flat) return false;
    flat = true, tried = 0;
  }
  const int a = prev[b], c = next[b];
  if (Orient(p[a], p[b], p[c]) < 0) return false;
  out->insert(out->end(), {a, b, c});
  return true;
}

// The corner b, between a and c, turns straight back (a spike's tip or a slit's end), or lies
// at the place of the one before.
bool TurnsBack(const P2& a, const P2& b, const P2& c) {
  if (SamePlace(a, b)) return true;
  if (Orient(a, b, c) != 0) return false;
  if (a.x != b.x) return (a.x < b.x) == (c.x < b.x) && c.x != b.x;
  return (a.y < b.y) == (c.y < b.y) && c.y != b.y;
}

// Corners that turn straight back (with straightOn, every corner on the line of its
// neighbours) go first, a triangle of no area each, until none is left or three corners are; the
// corners left, in order, into *kept. A corner that turns back has two edges that leave its
// place along one line, where which lies above is only known where they part.
void CutTurnsBack(const P2* p, int m, Work& w, bool straightOn, std::vector<int>* out, std::vector<int>* kept) {
  LinkRing(w, m);
  w.stack.clear();
  for (int i = m - 1; i >= 0; --i) w.stack.push_back(i);
  int left = m;
  while (!w.stack.empty() && left > 3) {
    const int i = w.stack.back();
    w.stack.pop_back();
    const int a = w.prev[i], c = w.next[i];
    if (w.removed[i] || !(straightOn ? Orient(p[a], p[i], p[c]) == 0 : TurnsBack(p[a], p[i], p[c]))) continue;
    out->insert(out->end(), {a, i, c});
    w.removed[i] = 1;
    w.next[a] = c;
    w.prev[c] = a;
    --left;
    w.stack.push_back(a);
    w.stack.push_back(c);
  }
  kept->clear();
  for (int i = 0; i < m; ++i)
    if (!w.removed[i]) kept->push_back(i);
}

// ---- the sweep cut --------------------------------------------------------------------
// One sweep over the places from left to right (then upwards) cuts the face and looks for
// crossings as CrossingSweep does. The edges the sweep line meets are kept in order from below;
// above an edge that runs forward lies a stretch of the inside up to the next edge. A stretch
// keeps the corners met in it that no triangle has closed yet: a chain that turns back at each
// of them, cut as each new corner arrives (the cut of a face monotone along the sweep), or two
// such chains where two stretches met at a corner. A corner that opens a gap in a stretch is
// joined to the last corner met there.
// Where passes of the boundary meet at one place they are taken as the face keeps them apart
// (their chords round the place do not interleave): those ending there first, innermost first,
// then those that go on, from below, then those that begin there, outermost first. Edges that
// leave a place along one line are put in the order that keeps the passes apart, the face
// winding round each point once or not at all. Every triangle is checked to face the face's way.
// Nodes of one size from blocks kept between faces: the status of a face of a million corners
// would otherwise ask the heap for a node at every corner, and its nodes lie together.
class NodePool {
 public:
  void* Take(size_t size) {
    if (free_) {
      void* node = free_;
      free_ = *static_cast<void**>(node);
      return node;
    }
    if (size_ == 0) size_ = (std::max(size, sizeof(void*)) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
    if (blocks_.empty() || used_ + size_ > kBlock) {
      blocks_.emplace_back(new std::max_align_t[kBlock / sizeof(std::max_align_t)]);
      used_ = 0;
    }
    void* node = reinterpret_cast<char*>(blocks_.back().get()) + used_;
    used_ += size_;
    return node;
  }
  void Give(void* node) {
    *static_cast<void**>(node) = free_;
    free_ = node;
  }
  size_t size() const { return size_; }
  // Gives the blocks back once no node is taken.
  void Release() {
    blocks_.clear();
    free_ = nullptr;
    used_ = 0;
  }

 private:
  static constexpr size_t kBlock = 1 << 16;
  std::vector<std::unique_ptr<std::max_align_t[]>> blocks_;
  void* free_ = nullptr;
  size_t size_ = 0, used_ = 0;
};

template <typename T>
struct PoolAllocator {
  using value_type = T;
  NodePool* pool;
  explicit PoolAllocator(NodePool* p) : pool(p) {}
  template <typename U>
  PoolAllocator(const PoolAllocator<U>& other) : pool(other.pool) {}
  T* allocate(size_t n) {
    if (n == 1 && (pool->size() == 0 || sizeof(T) <= pool->size())) return static_cast<T*>(pool->Take(sizeof(T)));
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* node, size_t n) {
    if (n == 1 && sizeof(T) <= pool->size()) pool->Give(node);
    else ::operator delete(node);
  }
  template <typename U>
  bool operator==(const PoolAllocator<U>& other) const { return pool == other.pool; }
  template <typename U>
  bool operator!=(const PoolAllocator<U>& other) const { return pool != other.pool; }
};

enum class Swept { Cut, Crossing, Unsure };

class SweepCut {
 public:
  SweepCut() : w_(TheWork()), status_(Less(), PoolAllocator<Entry>(&pool_)) {}
  SweepCut(const SweepCut&) = delete;
  SweepCut& operator=(const SweepCut&) = delete;

  void GiveBack() {
    status_.clear();
    pool_.Release();
    edges_ = std::vector<Edge>();
    stretches_ = std::vector<Stretch>();
    freeStretches_ = std::vector<int>();
    nodes_ = std::vector<std::pair<int, int>>();
  }

  // The triangles of face p (n corners, counter-clockwise) as corner numbers into *out. Crossing
  // when two edges cross inside both; Unsure when the sweep cannot take the face (passes that
  // interleave at a place, a part that runs the other way round or goes round twice), *out then
  // holding triangles to drop.
  Swept Run(const P2* p, int n, std::vector<int>* out) {
    p_ = p;
    n_ = n;
    out_ = out;
    unsure_ = false;
    status_.clear();
    const size_t begin = out->size();
    Work& w = w_;
    SortByPlace(p_, n_, w);
    edges_.resize(static_cast<size_t>(n_));
    for (int i = 0; i < n_; ++i) {
      const int j = After(i);
      if (SamePlace(p_[i], p_[j])) return Swept::Unsure;
      const bool forward = Before(p_[i], p_[j]);
      edges_[i] = Edge{forward ? i : j, forward ? j : i, forward ? 1 : -1, 0, -1, -1, 0.0, status_.end()};
    }
    stretches_.clear();
    freeStretches_.clear();
    nodes_.clear();
    nodes_.reserve(static_cast<size_t>(n_));
    out->reserve(out->size() + 3 * static_cast<size_t>(n_));
    const std::vector<Placed>& placed = w.placed;
    for (int g = 0, g1; g < n_; g = g1) {
      const P2 at = placed[g].at;
      for (g1 = g + 1; g1 < n_ && SamePlace(placed[g1].at, at);) ++g1;
      const Swept made = AtPlace(at, g, g1);
      if (made != Swept::Cut) return made;
      if (unsure_) return Swept::Unsure;
    }
    if (!status_.empty() || out->size() - begin != 3 * static_cast<size_t>(n_ - 2)) return Swept::Unsure;
    return Swept::Cut;
  }

 private:

  // An edge in the status with what its order asks, so that a walk through the tree reads no
  // other record.
  struct Entry {
    P2 lo, hi;   // its ends, lo met first
    double tie;  // its order among edges on one line that began together
    int edge;
  };
  // e, which begins no earlier than f, lies below f where it begins; edges on one line in the
  // order given where they began together.
  static bool BelowWhereBegun(const Entry& e, const Entry& f) {
    int s = Orient(f.lo, f.hi, e.lo);
    if (s == 0) s = Orient(f.lo, f.hi, e.hi);
    if (s != 0) return s < 0;
    return e.tie != f.tie ? e.tie < f.tie : e.edge < f.edge;
  }
  struct Less {
    using is_transparent = void;
    bool operator()(const Entry& a, const Entry& b) const {
      if (a.edge == b.edge) return false;
      if (!Before(a.lo, b.lo)) return BelowWhereBegun(a, b);
      return !BelowWhereBegun(b, a);
    }
    bool operator()(const Entry& a, const P2& q) const { return Orient(a.lo, a.hi, q) > 0; }
    bool operator()(const P2& q, const Entry& a) const { return Orient(a.lo, a.hi, q) < 0; }
  };
  using Status = std::set<Entry, Less, PoolAllocator<Entry>>;
  // An edge of the face, with what the sweep keeps of it (in one record: the sweep meets the
  // edges in no order).
  struct Edge {
    int lo, hi;          // its ends, lo met first
    int way;             // 1 when it runs from lo to hi (the inside above it), -1 the other way
    int windAbove;       // how often the face winds round the points just above it
    int stretch;         // the stretch of the inside above it, -1 for none
    int pass;            // its pass at the place being taken
    double tie;          // its order among edges on one line that began together
    Status::iterator where;
  };

  // Corners no triangle has closed yet, as a stack whose entries never change, so that two
  // chains may share what lies below their tops.
  struct Chain {
    int top = -1, size = 0;
    int side = 0;  // where its corners past the first lie in their stretch: kBelow or kAbove
  };
  // A stretch of the inside: one chain, or two that met at the corner on top of both (a, whose
  // corners lie below that one, and b).
  struct Stretch {
    Chain a, b;
    bool met = false;
  };
  static constexpr int kBelow = 1, kAbove = -1;

  int After(int i) const { return i + 1 == n_ ? 0 : i + 1; }
  int BeforeOf(int i) const { return i == 0 ? n_ - 1 : i - 1; }
  static bool Cross(const Entry& e, const Entry& f) { return ProperCross(e.lo, e.hi, f.lo, f.hi); }
  Entry EntryOf(int e) const { return {p_[edges_[e].lo], p_[edges_[e].hi], edges_[e].tie, e}; }

  // ---- chains and stretches

  void Push(Chain* c, int corner, int side) {
    nodes_.push_back({corner, c->top});
    c->top = static_cast<int>(nodes_.size()) - 1;
    ++c->size;
    c->side = side;
  }
  int Top(const Chain& c) const { return nodes_[c.top].first; }
  void Emit(int a, int b, int c) {
    if (Orient(p_[a], p_[b], p_[c]) < 0) unsure_ = true;
    out_->push_back(a);
    out_->push_back(b);
    out_->push_back(c);
  }
  // Triangles from u to each two neighbours of the chain (u on the other side, or the last corner).
  void FanFrom(const Chain& c, int u) {
    for (int x = c.top; nodes_[x].second >= 0; x = nodes_[x].second) {
      const int later = nodes_[x].first, earlier = nodes_[nodes_[x].second].first;
      if (c.side == kAbove) Emit(earlier, u, later);
      else Emit(earlier, later, u);
    }
  }
  // Corner u arrives on the given side of the chain's stretch.
  void Arrive(Chain* c, int u, int side) {
    if (c->size == 1) return Push(c, u, side);
    if (side != c->side) {
      FanFrom(*c, u);
      const int last = Top(*c);
      *c = Chain();
      Push(c, last, side);
      return Push(c, u, side);
    }
    // On the same side corners go while u sees past them (the chain turns towards the inside);
    // a corner at the place of its neighbour goes as a triangle of no area, the chain's shape
    // unchanged (its turn there is unknown).
    int x = c->top;
    for (; nodes_[x].second >= 0; x = nodes_[x].second, --c->size) {
      const int last = nodes_[x].first, earlier = nodes_[nodes_[x].second].first;
      if (!SamePlace(p_[earlier], p_[last]) && !SamePlace(p_[last], p_[u])) {
        const int turn = Orient(p_[earlier], p_[last], p_[u]);
        if (side == kBelow ? turn <= 0 : turn >= 0) break;
      }
      if (side == kBelow) Emit(earlier, last, u);
      else Emit(earlier, u, last);
    }
    c->top = x;
    Push(c, u, side);
  }
  void ArriveBelow(Stretch* s, int u) {
    Arrive(&s->a, u, kBelow);  // when met, fans a, whose corners lie above
    if (!s->met) return;
    Arrive(&s->b, u, kBelow);
    s->a = s->b;
    s->met = false;
  }
  void ArriveAbove(Stretch* s, int u) {
    if (s->met) Arrive(&s->b, u, kAbove);  // fans b, whose corners lie below
    Arrive(&s->a, u, kAbove);
    s->met = false;
  }
  // Corner u, turning back, joins stretch *s with the one above.
  void Meet(Stretch* s, Stretch* above, int u) {
    ArriveAbove(s, u);
    ArriveBelow(above, u);
    s->b = above->a;
    s->met = true;
  }
  // Corner u opens a gap in stretch *s: *s keeps the part below it, the part above is returned.
  Stretch Split(Stretch* s, int u) {
    Stretch above;
    if (s->met) {
      above.a = s->b;
      s->met = false;
      Arrive(&s->a, u, kAbove);
      Arrive(&above.a, u, kBelow);
      return above;
    }
    Chain joined;  // the last corner met, then u
    Push(&joined, Top(s->a), 0);
    if (s->a.size == 1 || s->a.side == kAbove) {
      Arrive(&s->a, u, kAbove);
      Push(&joined, u, kBelow);
      above.a = joined;
    } else {
      above.a = s->a;
      Arrive(&above.a, u, kBelow);
      Push(&joined, u, kAbove);
      s->a = joined;
    }
    return above;
  }
  // The stretch above edge e (-1: the one below everything), none when there is none.
  Stretch* StretchAbove(int e) {
    if (e < 0 || edges_[e].stretch < 0) {
      unsure_ = true;
      return nullptr;
    }
    return &stretches_[edges_[e].stretch];
  }
  void Begin(int e, const Stretch& s) {
    if (freeStretches_.empty()) {
      stretches_.push_back(s);
      edges_[e].stretch = static_cast<int>(stretches_.size()) - 1;
    } else {
      edges_[e].stretch = freeStretches_.back();
      freeStretches_.pop_back();
      stretches_[edges_[e].stretch] = s;
    }
  }
  // The stretch above edge e has gone.
  void Gone(int e) {
    if (edges_[e].stretch >= 0) freeStretches_.push_back(edges_[e].stretch);
    edges_[e].stretch = -1;
  }

  // ---- a place

  Swept AtPlace(const P2& at, int g, int g1) {
    Work& w = w_;
    Status& status = status_;
    const std::vector<int>& order = w.order;
    // The edges through the place: next to one that ends here, else by a search.
    Status::iterator first = status.end(), last = status.end();
    // (An edge of corner v ends here when v is its far end: neighbours lie at other places.)
    for (int k = g; k < g1 && first == status.end(); ++k)
      for (int e : {BeforeOf(order[k]), order[k]})
        if (edges_[e].hi == order[k]) {
          first = edges_[e].where;
          last = std::next(first);
          break;
        }
    if (first != status.end()) {
      while (first != status.begin() && Orient(std::prev(first)->lo, std::prev(first)->hi, at) == 0) --first;
    } else {
      first = last = status.lower_bound(at);
    }
    while (last != status.end() && Orient(last->lo, last->hi, at) == 0) ++last;
    const Status::iterator belowAt = first == status.begin() ? status.end() : std::prev(first), aboveAt = last;
    const int below = belowAt == status.end() ? -1 : belowAt->edge;
    const int above = aboveAt == status.end() ? -1 : aboveAt->edge;
    // The passes: the corners here, then the edges through the place. Their spokes on the left
    // (the edges coming in, from below) and on the right (those going on).
    std::vector<Spoke>& left = w.leftSpokes;
    std::vector<Spoke>& right = w.rightSpokes;
    left.clear();
    right.clear();
    const int corners = g1 - g;
    for (int k = g; k < g1; ++k)
      for (int e : {BeforeOf(order[k]), order[k]}) {
        edges_[e].pass = k - g;
        if (edges_[e].hi != order[k]) right.push_back({e, k - g});
      }
    int passes = corners;
    for (auto it = first; it != last; ++it) {
      const int e = it->edge;
      if (!SamePlace(it->hi, at)) {
        edges_[e].pass = passes++;
        right.push_back({e, edges_[e].pass});
      }
      left.push_back({e, edges_[e].pass});
    }
    const int a = static_cast<int>(left.size()), b = static_cast<int>(right.size()), all = a + b;
    // Each pass's two spokes by their place round the point: the right ones from below (0..b-1),
    // then the left ones from above.
    std::vector<std::pair<int, int>>& spokes = w.passSpokes;
    spokes.assign(static_cast<size_t>(passes), {-1, -1});
    auto note = [&](int pass, int position) {
      std::pair<int, int>& s = spokes[static_cast<size_t>(pass)];
      (s.first < 0 ? s.first : s.second) = position;
    };
    for (int i = 0; i < a; ++i) note(left[i].pass, b + a - 1 - i);
    const Swept ordered = OrderRight(at, a, below, corners);
    if (ordered != Swept::Cut) return ordered;
    for (int j = 0; j < b; ++j) note(right[j].pass, j);
    if (passes > 1 && !ChordsApart(passes, all)) return Swept::Unsure;
    auto goesOn = [&](int pass) {
      const std::pair<int, int>& s = spokes[static_cast<size_t>(pass)];
      return s.first < b || s.second < b;
    };
    auto comesIn = [&](int pass) {
      const std::pair<int, int>& s = spokes[static_cast<size_t>(pass)];
      return s.first >= b || s.second >= b;
    };
    // Passes ending here, innermost first.
    std::vector<int>& now = w.slots;  // the edge in each left slot as the place is taken, -1 gone
    now.resize(static_cast<size_t>(a));
    for (int i = 0; i < a; ++i) now[i] = left[i].edge;
    {
      std::vector<int>& open = w.open;  // slots of passes ending here, their other slot not met
      std::vector<int>& live = w.live;  // slots met that are still there
      open.clear();
      live.clear();
      for (int i = 0; i < a; ++i) {
        const int pass = left[i].pass;
        if (goesOn(pass)) {
          live.push_back(i);
        } else if (!open.empty() && left[open.back()].pass == pass) {
          const int lower = open.back();
          open.pop_back();
          live.pop_back();
          const int under = live.empty() ? below : left[live.back()].edge;
          EndingCorner(left[lower].edge, left[i].edge, order[g + pass], under);
          now[lower] = now[i] = -1;
        } else {
          open.push_back(i);
          live.push_back(i);
        }
      }
    }
    // Passes going on, from below: a corner takes its place on its stretch.
    for (int i = 0, under = below; i < a; ++i) {
      const int pass = left[i].pass;
      if (now[i] < 0) continue;
      if (pass < corners) {
        const std::pair<int, int>& s = spokes[static_cast<size_t>(pass)];
        const int old = left[i].edge, next = right[s.first < b ? s.first : s.second].edge, v = order[g + pass];
        if (edges_[old].way != edges_[next].way) return Swept::Unsure;
        Stretch* stretch = StretchAbove(edges_[old].way > 0 ? old : under);
        if (!stretch) return Swept::Unsure;
        if (edges_[old].way > 0) {
          ArriveBelow(stretch, v);
          edges_[next].stretch = edges_[old].stretch;
          edges_[old].stretch = -1;
        } else {
          ArriveAbove(stretch, v);
        }
        edges_[next].windAbove = edges_[old].windAbove;
        now[i] = next;
      }
      under = now[i];
    }
    // Passes beginning here, outermost first.
    for (int j = 0; j < b; ++j) {
      const int pass = right[j].pass;
      if (comesIn(pass)) continue;
      const std::pair<int, int>& s = spokes[static_cast<size_t>(pass)];
      if (j != std::min(s.first, s.second)) continue;
      const int lower = right[j].edge, upper = right[std::max(s.first, s.second)].edge, v = order[g + pass];
      const int under = j > 0 ? right[j - 1].edge : below;
      const int wind = under < 0 ? 0 : edges_[under].windAbove;
      edges_[lower].windAbove = wind + edges_[lower].way;
      edges_[upper].windAbove = wind;
      if (edges_[lower].way != (wind == 0 ? 1 : -1)) return Swept::Unsure;
      if (wind == 0) {
        Stretch started;
        Push(&started.a, v, 0);
        Begin(lower, started);
      } else {
        Stretch* stretch = StretchAbove(under);
        if (!stretch) return Swept::Unsure;
        const Stretch part = Split(stretch, v);
        Begin(upper, part);
      }
    }
    // The status: the edges ending here go, those beginning here come.
    for (const Spoke& s : left)
      if (s.pass < corners) status.erase(edges_[s.edge].where);
    Status::iterator hint = aboveAt;
    for (int j = b - 1; j >= 0; --j) {
      const int e = right[j].edge;
      if (right[j].pass < corners) edges_[e].where = status.emplace_hint(hint, EntryOf(e));
      hint = edges_[e].where;
    }
    // Edges that became neighbours.
    if (b > 0) {
      if (below >= 0 && Cross(*belowAt, *edges_[right[0].edge].where)) return Swept::Crossing;
      if (above >= 0 && Cross(*edges_[right[b - 1].edge].where, *aboveAt)) return Swept::Crossing;
    } else if (below >= 0 && above >= 0 && Cross(*belowAt, *aboveAt)) {
      return Swept::Crossing;
    }
    return Swept::Cut;
  }

  // Corner v whose edges, neighbours now, both end here: the stretch between them ends, or the
  // stretches below and above them meet.
  void EndingCorner(int lower, int upper, int v, int under) {
    if (edges_[lower].windAbove == 1) {
      if (Stretch* s = StretchAbove(lower)) {
        FanFrom(s->a, v);
        if (s->met) FanFrom(s->b, v);
      }
      Gone(lower);
      return;
    }
    Stretch* s = StretchAbove(under);
    Stretch* next = StretchAbove(upper);
    if (!s || !next) return;
    Meet(s, next, v);
    Gone(upper);
  }

  // The passes' chords round the place (w.passSpokes) do not interleave.
  bool ChordsApart(int passes, int all) {
    std::vector<int>& byPosition = w_.byPosition;
    byPosition.assign(static_cast<size_t>(all), -1);
    for (int pass = 0; pass < passes; ++pass) {
      const std::pair<int, int>& s = w_.passSpokes[static_cast<size_t>(pass)];
      if (s.first < 0 || s.second < 0) return false;
      byPosition[s.first] = byPosition[s.second] = pass;
    }
    std::vector<char>& opened = w_.opened;
    opened.assign(static_cast<size_t>(passes), 0);
    std::vector<int>& open = w_.open;
    open.clear();
    for (int x = 0; x < all; ++x) {
      const int pass = byPosition[x];
      if (!opened[pass]) {
        opened[pass] = 1;
        open.push_back(pass);
      } else if (open.empty() || open.back() != pass) {
        return false;
      } else {
        open.pop_back();
      }
    }
    return true;
  }

  // The right spokes in order from below: by direction; edges along one line in the order that
  // keeps the passes apart (the one whose other spoke comes next round the place on top, a
  // corner turning straight back at the bottom with its two edges in the order that keeps the
  // face winding round once or not at all; edges that run to one place the same way with one
  // the other way between them, as a fold makes). Unsure when the face would wind round
  // otherwise.
  Swept OrderRight(const P2& at, int a, int below, int corners) {
    Work& w = w_;
    std::vector<Spoke>& right = w.rightSpokes;
    const int b = static_cast<int>(right.size()), all = a + b;
    auto far = [&](const Spoke& s) { return p_[edges_[s.edge].hi]; };
    std::sort(right.begin(), right.end(), [&](const Spoke& x, const Spoke& y) {
      const int turn = Orient(at, far(x), far(y));
      return turn != 0 ? turn > 0 : x.edge < y.edge;
    });
    // The first spoke of each direction, and where each pass's right spokes are.
    std::vector<int>& group = w.groups;
    group.resize(static_cast<size_t>(b));
    bool ties = false;
    for (int j = 0; j < b; ++j) {
      group[j] = j > 0 && Orient(at, far(right[j - 1]), far(right[j])) == 0 ? group[j - 1] : j;
      ties |= group[j] != j;
    }
    int wind = below < 0 ? 0 : edges_[below].windAbove;
    if (!ties) {
      for (const Spoke& s : right)
        if ((wind += edges_[s.edge].way) < 0 || wind > 1) return Swept::Unsure;
      return Swept::Cut;
    }
    std::vector<std::pair<int, int>>& onRight = w.onRight;
    onRight.assign(w.passSpokes.size(), {-1, -1});
    for (int j = 0; j < b; ++j) {
      std::pair<int, int>& s = onRight[static_cast<size_t>(right[j].pass)];
      (s.first < 0 ? s.first : s.second) = j;
    }
    for (int s = 0, t; s < b; s = t) {
      for (t = s + 1; t < b && group[t] == s;) ++t;
      if (t - s > 1) {
        // How far round from the group the other spoke of each pass lies: on the left or in a
        // group below (its place known), in a group above (that group's first place), or here
        // (a corner turning straight back, its edges taken together at the bottom).
        std::vector<SpokeKey>& keys = w.spokeKeys;
        keys.clear();
        for (int k = s; k < t; ++k) {
          const int pass = right[k].pass;
          const std::pair<int, int>& mine = onRight[static_cast<size_t>(pass)];
          int other = w.passSpokes[static_cast<size_t>(pass)].first;
          if (other < 0) {
            other = mine.first == k ? mine.second : mine.first;
            if (other >= s) other = group[other];
          }
          const bool back = other == s;
          keys.push_back({back ? all : (other - t + all) % all, back ? pass : -1, k});
        }
        std::stable_sort(keys.begin(), keys.end(), [](const SpokeKey& x, const SpokeKey& y) {
          return x.offset != y.offset ? x.offset > y.offset : x.pass < y.pass;
        });
        // Alike offsets (passes whose other spokes share a group above) in the order that keeps
        // the count at 0 or 1; a corner's two edges by the same rule.
        std::vector<Spoke>& sorted = w.groupSpokes;
        sorted.clear();
        int count = wind;
        for (size_t x = 0, y; x < keys.size(); x = y) {
          for (y = x + 1; y < keys.size() && keys[y].offset == keys[x].offset && keys[y].pass == keys[x].pass;) ++y;
          for (size_t z = x; z < y; ++z) {
            const int want = count == 0 ? 1 : -1;
            size_t pick = z;
            while (pick < y && edges_[right[keys[pick].k].edge].way != want) ++pick;
            if (pick == y) return Swept::Unsure;
            std::swap(keys[z], keys[pick]);
            sorted.push_back(right[keys[z].k]);
            count += want;
          }
        }
        std::copy(sorted.begin(), sorted.end(), right.begin() + s);
        for (int k = s; k < t; ++k) {
          std::pair<int, int>& spot = onRight[static_cast<size_t>(right[k].pass)];
          (group[spot.first] == s ? spot.first : spot.second) = k;
        }
        if (!TieKeys(s, t, corners)) return Swept::Unsure;
      }
      for (int k = s; k < t; ++k)
        if ((wind += edges_[right[k].edge].way) < 0 || wind > 1) return Swept::Unsure;
    }
    return Swept::Cut;
  }

  // Keys for edges of one line from the place, right[s, t), in their order: between those of
  // the edges through the place, which keep theirs.
  bool TieKeys(int s, int t, int corners) {
    const std::vector<Spoke>& right = w_.rightSpokes;
    double lower = -HUGE_VAL;
    for (int k = s; k < t;) {
      int through = k;
      while (through < t && right[through].pass < corners) ++through;
      const double upper = through < t ? edges_[right[through].edge].tie : HUGE_VAL;
      const int count = through - k;
      for (int x = 1; x <= count; ++x) {
        double key = x;
        if (lower != -HUGE_VAL && upper != HUGE_VAL) key = lower + (upper - lower) * x / (count + 1);
        else if (lower != -HUGE_VAL) key = lower + x;
        else if (upper != HUGE_VAL) key = upper - (count + 1 - x);
        edges_[right[k + x - 1].edge].tie = key;
      }
      if (through == t) break;
      if (upper <= lower) return false;
      lower = upper;
      k = through + 1;
    }
    return true;
  }

  const P2* p_ = nullptr;
  int n_ = 0;
  Work& w_;
  std::vector<int>* out_ = nullptr;
  bool unsure_ = false;
  std::vector<Edge> edges_;
  std::vector<Stretch> stretches_;
  std::vector<int> freeStretches_;
  std::vector<std::pair<int, int>> nodes_;
  NodePool pool_;
  Status status_;
};

// The sweep of this thread: its arrays stay for the next face.
SweepCut& TheSweep() {
  thread_local SweepCut sweep;
  return sweep;
}

// Faces of up to this many corners leave the work space's arrays for the next face; after a
// larger one they are given back (a face of millions of corners needs hundreds of megabytes).
constexpr int kKeptCorners = 1 << 16;

void GiveBackWork() {
  TheWork() = Work();
  TheSweep().GiveBack();
}

// ---- the exact rule --------------------------------------------------------------------
// The rule as written, for the faces the sweep cannot take because they are no face kept apart
// from itself at all: passes that lie on each other along edges swap sides there (which no
// place shows), and cover a part twice or swap back. The face winds round each point some
// number of times; cutting the ear of corner b takes its triangle's 1 from that count, so the
// ear is right when no edge reaches into its triangle and the face winds round a point of it.
// A triangle of no area changes nothing and always goes. Each test looks at every edge, so faces
// of more than kMostCorners corners are not tried: such a face is told as crossing. One that has
// no such ear has a part that runs the other way round.
class ExactFinish {
 public:
  ExactFinish(const P2* p, int m, Work& w) : p_(p), m_(m), w_(w) {}

  // The whole face into *out; false when it cannot.
  bool RunWhole(std::vector<int>* out) {
    if (m_ > kMostCorners) return false;
    Work& w = w_;
    out_ = out;
    LinkRing(w, m_);
    left_ = m_;
    return Finish(0);
  }

 private:
  static constexpr int kMostCorners = 2000;

  // Ears whose triangle holds no other corner first, as the plain ear cut takes them: where the
  // face covers a part twice another ear may leave a ring no ear finishes.
  bool Finish(int start) {
    Work& w = w_;
    int u = DropRepeats(start), tried = 0;
    bool empty = true;
    while (left_ > 3) {
      if (IsEar(u) && (!empty || HoldsNoCorner(u))) {
        const int a = w.prev[u];
        Cut(u);
        u = DropRepeats(a);
        tried = 0;
        empty = true;
        continue;
      }
      u = w.next[u];
      if (++tried <= left_) continue;
      if (!empty) return false;
      empty = false;
      tried = 0;
    }
    const int a = u, b = w.next[a], c = w.next[b];
    if (Orient(p_[a], p_[b], p_[c]) < 0) return false;
    out_->insert(out_->end(), {a, b, c});
    return true;
  }

  void Cut(int b) {
    Work& w = w_;
    const int a = w.prev[b], c = w.next[b];
    out_->insert(out_->end(), {a, b, c});
    w.removed[b] = 1;
    w.next[a] = c;
    w.prev[c] = a;
    --left_;
  }

  // A corner at the place of the one before goes as a triangle of no area; returns a live corner.
  int DropRepeats(int u) {
    for (int k = 0; k < left_ && left_ > 3;) {
      if (SamePlace(p_[u], p_[w_.next[u]])) Cut(w_.next[u]), k = 0;
      else u = w_.next[u], ++k;
    }
    return u;
  }

  // No live corner away from the triangle's three places lies in or on the triangle of b.
  bool HoldsNoCorner(int b) const {
    const Work& w = w_;
    const int ia = w.prev[b], ic = w.next[b];
    const P2 &a = p_[ia], &pb = p_[b], &c = p_[ic];
    for (int u = w.next[ic]; u != ia; u = w.next[u]) {
      const P2& q = p_[u];
      if (SamePlace(q, a) || SamePlace(q, pb) || SamePlace(q, c)) continue;
      if (Orient(a, pb, q) >= 0 && Orient(pb, c, q) >= 0 && Orient(c, a, q) >= 0) return false;
    }
    return true;
  }

  bool IsEar(int b) const {
    const Work& w = w_;
    const int ia = w.prev[b], ic = w.next[b];
    const P2 &a = p_[ia], &pb = p_[b], &c = p_[ic];
    const int turn = Orient(a, pb, c);
    if (turn <= 0) return turn == 0;
    for (int u = ic; u != ia; u = w.next[u])
      if (Reaches(a, pb, c, p_[u], p_[w.next[u]])) return false;
    return WindsRound(a, pb, c);
  }

  // The closed edge u-v reaches into the open triangle abc (counter-clockwise): no line of the
  // triangle's sides or of the edge keeps them apart.
  static bool Reaches(const P2& a, const P2& b, const P2& c, const P2& u, const P2& v) {
    const P2* side[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
    for (const auto& s : side)
      if (Orient(*s[0], *s[1], u) <= 0 && Orient(*s[0], *s[1], v) <= 0) return false;
    const int oa = Orient(u, v, a), ob = Orient(u, v, b), oc = Orient(u, v, c);
    return !((oa >= 0 && ob >= 0 && oc >= 0) || (oa <= 0 && ob <= 0 && oc <= 0));
  }

  // The live ring winds round the centre of the triangle abc (once or more), counted exactly.
  bool WindsRound(const P2& a, const P2& b, const P2& c) const {
    const Work& w = w_;
    int winding = 0, start = 0;
    while (w.removed[start]) ++start;
    // 3 (y - centre's y), and 3 times the turn from u to v to the centre, exactly.
    auto above = [&](const P2& u) {
      const double terms[6] = {u.y, u.y, u.y, -a.y, -b.y, -c.y};
      return ExactSign(terms, 6) > 0;
    };
    auto side = [&](const P2& u, const P2& v) {
      double terms[36];
      int k = 0;
      for (const P2* x : {&a, &b, &c}) {
        const double f[6][2] = {{u.x, v.y}, {-u.x, x->y}, {-x->x, v.y}, {-u.y, v.x}, {u.y, x->x}, {x->y, v.x}};
        for (const auto& g : f) {
          const double product = g[0] * g[1];
          terms[k++] = product;
          terms[k++] = std::fma(g[0], g[1], -product);
        }
      }
      return ExactSign(terms, 36);
    };
    for (int u = start;;) {
      const int v = w.next[u];
      const bool uAbove = above(p_[u]), vAbove = above(p_[v]);
      if (!uAbove && vAbove && side(p_[u], p_[v]) > 0) ++winding;
      if (uAbove && !vAbove && side(p_[u], p_[v]) < 0) --winding;
      if ((u = v) == start) break;
    }
    return winding >= 1;
  }

  const P2* p_;
  int m_;
  Work& w_;
  int left_ = 0;
  std::vector<int>* out_ = nullptr;
};

// The cut of the face p (m corners) once its corners that turn straight back have gone, by the
// sweep, or (exact) once every corner on the line of its neighbours has gone, by the exact rule
// (a face that is long only for the corners along its edges is then short for it), into *out
// after the triangles of no area they left.
bool CutWithoutTurnsBack(const P2* p, int m, Work& w, bool exact, std::vector<int>* out) {
  std::vector<int> kept;
  CutTurnsBack(p, m, w, exact, out, &kept);
  std::vector<P2> rest(kept.size());
  for (size_t k = 0; k < kept.size(); ++k) rest[k] = p[kept[k]];
  const int left = static_cast<int>(rest.size());
  const size_t at = out->size();
  if (left == 3) {
    out->insert(out->end(), {0, 1, 2});
    if (Orient(rest[0], rest[1], rest[2]) < 0) return false;
  } else if (exact ? !ExactFinish(rest.data(), left, w).RunWhole(out)
                   : TheSweep().Run(rest.data(), left, out) != Swept::Cut) {
    return false;
  }
  for (size_t k = at; k < out->size(); ++k) (*out)[k] = kept[(*out)[k]];
  return true;
}

enum class InsideCut { Cut, Flat, Crossing };

// The cut of a face that is not convex: Flat when its corners lie on one line (or it touches
// itself with no area), Crossing when it crosses itself.
InsideCut CutInside(const double* p, int n, std::vector<int>* corners) {
  Work& w = TheWork();
  // Corners at the place of the one before are taken once, the first too when the ring closes.
  std::vector<int>& kept = w.kept;
  kept.clear();
  auto same = [&](int i, int j) {
    return p[3 * i] == p[3 * j] && p[3 * i + 1] == p[3 * j + 1] && p[3 * i + 2] == p[3 * j + 2];
  };
  for (int i = 0; i < n; ++i)
    if (kept.empty() || !same(i, kept.back())) kept.push_back(i);
  while (kept.size() > 1 && same(kept.back(), kept.front())) kept.pop_back();
  const int m = static_cast<int>(kept.size());
  if (m < 3) return InsideCut::Flat;
  std::vector<double>& q = w.q;
  q.resize(3 * static_cast<size_t>(m));
  for (int k = 0; k < m; ++k)
    for (int c = 0; c < 3; ++c) q[3 * k + c] = p[3 * kept[k] + c];
  double normal[3];
  AreaNormal(q.data(), m, normal);
  // The fan's triangles without their signs: the spread against which the face's area is nothing.
  double spread = 0;
  {
    double a[3], b[3], c[3];
    Sub(&q[3], &q[0], a);
    for (int i = 2; i < m; ++i) {
      Sub(&q[3 * i], &q[0], b);
      Cross(a, b, c);
      spread += std::sqrt(Dot(c, c));
      a[0] = b[0], a[1] = b[1], a[2] = b[2];
    }
  }
  if (!(spread > 0)) {
    // Every triangle of the fan is flat: on one line, or every other corner at the first.
    double far[3] = {0, 0, 0}, d[3], c[3];
    for (int i = 1; i < m; ++i) {
      Sub(&q[3 * i], &q[0], d);
      if (Dot(d, d) > Dot(far, far)) far[0] = d[0], far[1] = d[1], far[2] = d[2];
    }
    for (int i = 1; i < m; ++i) {
      Sub(&q[3 * i], &q[0], d);
      Cross(far, d, c);
      spread += std::sqrt(Dot(c, c));
    }
    if (!(spread > 0)) return InsideCut::Flat;
  }
  const bool noArea = !(std::sqrt(Dot(normal, normal)) > 1e-9 * spread);
  if (noArea) {
    // As much of it one way as the other: seen along the axis over which the triangles of its
    // first corner, its farthest one and each other spread most.
    double far[3] = {0, 0, 0}, d[3], c[3];
    for (int i = 1; i < m; ++i) {
      Sub(&q[3 * i], &q[0], d);
      if (Dot(d, d) > Dot(far, far)) far[0] = d[0], far[1] = d[1], far[2] = d[2];
    }
    normal[0] = normal[1] = normal[2] = 0;
    for (int i = 1; i < m; ++i) {
      Sub(&q[3 * i], &q[0], d);
      Cross(far, d, c);
      for (int k = 0; k < 3; ++k) normal[k] += std::fabs(c[k]);
    }
  } else {
    NormalOfSmallArea(q.data(), m, normal);
  }
  // Seen in its plane (along its normal), then along the normal's largest axis, turned to run
  // counter-clockwise; corners that meet there are taken once. A face with no area has no plane.
  const int axis = LargestAxis(normal);
  const int ax = (axis + 1) % 3, ay = (axis + 2) % 3;
  const double flip = normal[axis] < 0 ? -1.0 : 1.0;
  const double nn = Dot(normal, normal);
  bool inPlane = false;
  for (int k = 1; k < m && !noArea && !inPlane; ++k) {
    double d[3];
    Sub(&q[3 * k], &q[0], d);
    const double off = Dot(d, normal);
    inPlane = off * off > kOffPlane * kOffPlane * Dot(d, d) * nn;
  }
  std::vector<int>& ring = w.ring;
  std::vector<P2>& xy = w.xy;
  ring.clear();
  xy.clear();
  for (int k = 0; k < m; ++k) {
    const double* at3 = &q[3 * k];
    P2 at{at3[ax], flip * at3[ay]};
    if (inPlane) {
      double d[3];
      Sub(at3, &q[0], d);
      const double t = Dot(d, normal) / nn;
      at = P2{at3[ax] - t * normal[ax], flip * (at3[ay] - t * normal[ay])};
    }
    if (xy.empty() || !SamePlace(at, xy.back())) xy.push_back(at), ring.push_back(k);
  }
  while (xy.size() > 1 && SamePlace(xy.back(), xy.front())) xy.pop_back(), ring.pop_back();
  const int r = static_cast<int>(xy.size());
  if (r < 3) return InsideCut::Flat;
  const FewCorners few = r <= kFewCorners ? LookAtEdgePairs(xy.data(), r) : FewCorners::Touching;
  if (few == FewCorners::Crossing) return InsideCut::Crossing;
  const size_t before = corners->size();
  bool cut = few == FewCorners::Apart && CutFewCorners(xy.data(), r, corners);
  if (!cut) {
    corners->resize(before);
    const Swept swept = TheSweep().Run(xy.data(), r, corners);
    if (swept == Swept::Crossing) return InsideCut::Crossing;
    cut = swept == Swept::Cut;
    // A face the sweep could not take: one that crosses itself is told; one with a corner that
    // turns straight back, whose edges leave along one line, is swept again without such
    // corners; what is left (a face that covers a part twice, or two of whose passes cross
    // another at one place) is cut by the exact rule.
    for (int way = 0; !cut && way < 3; ++way) {
      corners->resize(before);
      if (way == 0 && Crosses(xy.data(), r, w)) return InsideCut::Crossing;
      cut = way < 2 ? CutWithoutTurnsBack(xy.data(), r, w, way == 1, corners)
                    : ExactFinish(xy.data(), r, w).RunWhole(corners);
    }
  }
  if (!cut || corners->size() - before != 3 * static_cast<size_t>(r - 2)) {
    corners->resize(before);
    return InsideCut::Crossing;
  }
  if (r != n)  // else no corner was dropped: the ring's numbers are the face's
    for (size_t k = before; k < corners->size(); ++k) (*corners)[k] = kept[ring[(*corners)[k]]];
  return InsideCut::Cut;
}

// The outline without corners at the place of the one before.
const std::vector<P2>& Outline(const double* xy, int n) {
  std::vector<P2>& out = TheWork().xy;
  out.clear();
  for (int i = 0; i < n; ++i) {
    const P2 at{xy[2 * i], xy[2 * i + 1]};
    if (out.empty() || !SamePlace(at, out.back())) out.push_back(at);
  }
  while (out.size() > 1 && SamePlace(out.back(), out.front())) out.pop_back();
  return out;
}

}  // namespace

bool OutlineCrossesItself(const double* xy, int n) {
  const std::vector<P2>& p = Outline(xy, n);
  if (p.size() < 3) return false;
  SortByPlace(p.data(), static_cast<int>(p.size()), TheWork());
  return CrossingSweep(p.data(), static_cast<int>(p.size()), TheWork()).Run();
}

bool OutlineCrossesItselfByPairs(const double* xy, int n) {
  const std::vector<P2>& p = Outline(xy, n);
  if (p.size() < 3) return false;
  return CrossesByPairs(p.data(), static_cast<int>(p.size()), TheWork());
}

bool QuadCutAlong13(const double p[4][3]) {
  const double a02 = std::min(TriangleArea2(p[0], p[1], p[2]), TriangleArea2(p[0], p[2], p[3]));
  const double a13 = std::min(TriangleArea2(p[1], p[2], p[3]), TriangleArea2(p[1], p[3], p[0]));
  auto length2 = [&](int i, int j) {
    double d = 0;
    for (int k = 0; k < 3; ++k) d += (p[i][k] - p[j][k]) * (p[i][k] - p[j][k]);
    return d;
  };
  return (a02 <= 0.0 && a13 > 0.0) || (a13 > 0.0 && length2(1, 3) < length2(0, 2));
}

PolygonCut CutPolygon(const double* p, int n, std::vector<int>* corners, ConvexQuad quads) {
  corners->clear();
  if (n < 3) return PolygonCut::Fan;
  for (int i = 0; i < 3 * n; ++i)
    if (!std::isfinite(p[i])) {
      Fan(n, corners);
      return PolygonCut::Fan;
    }
  if (n == 3) {
    corners->insert(corners->end(), {0, 1, 2});
    return PolygonCut::Fan;
  }
  if (n == 4) {
    // The fan's two triangles face one way when 0-2 lies inside; the other diagonal's when 1-3 does.
    const bool inside02 = Diagonal02Inside(p);
    if (inside02 && quads == ConvexQuad::Fan) {
      Fan(4, corners);
      return PolygonCut::Fan;
    }
    const double turned[12] = {p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[0], p[1], p[2]};
    const bool inside13 = Diagonal02Inside(turned);
    if (inside02 && !inside13) {
      Fan(4, corners);
      return PolygonCut::Fan;
    }
    if (inside13 && !inside02) {
      corners->insert(corners->end(), {1, 2, 3, 1, 3, 0});
      return PolygonCut::Inside;
    }
    if (inside02 && inside13) {
      const double q[4][3] = {{p[0], p[1], p[2]}, {p[3], p[4], p[5]}, {p[6], p[7], p[8]}, {p[9], p[10], p[11]}};
      if (QuadCutAlong13(q)) corners->insert(corners->end(), {1, 2, 3, 1, 3, 0});
      else Fan(4, corners);
      return PolygonCut::Fan;
    }
  }
  double normal[3];
  AreaNormal(p, n, normal);
  NormalOfSmallArea(p, n, normal);
  if (n > 4 && ConvexFace(p, n, normal)) {
    Fan(n, corners);
    return PolygonCut::Fan;
  }
  // A quad here has neither diagonal inside it: a bow tie.
  const InsideCut made = CutInside(p, n, corners);
  if (n > kKeptCorners) GiveBackWork();
  if (made == InsideCut::Cut) return PolygonCut::Inside;
  Fan(n, corners);
  return made == InsideCut::Flat ? PolygonCut::Fan : PolygonCut::Crossing;
}

std::string CrossingFacesWarning(long long count) {
  if (count <= 0) return std::string();
  return count == 1 ? std::string("1 face of the file crosses itself and was fanned from its first corner, so its "
                                  "drawn shape may cover area the face does not.")
                    : std::to_string(count) +
                          " faces of the file cross themselves and were each fanned from their first corner, so "
                          "their drawn shapes may cover area the faces do not.";
}

int CutFannedFaces(const Float3* vertices, Int3* triangles, int triangleCount, const FannedFaces& fanned,
                   long long* crossing) {
  std::vector<int> ids, cut;
  std::vector<double> p;
  const Int3 hole{-1, -1, -1};
  const auto at = [&](int i, double* out) {
    const Float3& v = vertices[i];
    out[0] = v.x, out[1] = v.y, out[2] = v.z;
  };
  long long dropped = 0;
  const auto recut = [&](int first, int n) {
    if (first < 0 || n < 4 || static_cast<long long>(first) + n - 2 > triangleCount) return;
    const Int3* fan = triangles + first;
    ids.resize(static_cast<size_t>(n));
    ids[0] = fan[0].v0;
    ids[1] = fan[0].v1;
    for (int k = 0; k + 2 < n; ++k) ids[k + 2] = fan[k].v2;
    p.resize(3 * static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) at(ids[k], &p[3 * static_cast<size_t>(k)]);
    const PolygonCut made = CutPolygon(p.data(), n, &cut);
    if (made == PolygonCut::Crossing && crossing) ++*crossing;
    if (made != PolygonCut::Inside) return;
    const int count = static_cast<int>(cut.size() / 3);
    Int3* out = triangles + first;
    for (int t = 0; t < count; ++t) out[t] = Int3{ids[cut[3 * t]], ids[cut[3 * t + 1]], ids[cut[3 * t + 2]]};
    for (int t = count; t < n - 2; ++t) out[t] = hole;
    dropped += n - 2 - count;
  };
  // Quads with no more than the test of their first diagonal.
  for (size_t word = 0; word < fanned.quads.size(); ++word)
    for (std::uint64_t bits = fanned.quads[word]; bits != 0; bits &= bits - 1) {
      const long long first = static_cast<long long>(word) * 64 + __builtin_ctzll(bits);
      if (first + 2 > triangleCount) break;
      const Int3* fan = triangles + first;
      double q[12];
      at(fan[0].v0, q);
      at(fan[0].v1, q + 3);
      at(fan[0].v2, q + 6);
      at(fan[1].v2, q + 9);
      if (!Diagonal02Inside(q)) recut(static_cast<int>(first), 4);
    }
  for (const auto& [first, n] : fanned.faces) recut(first, n);
  if (dropped == 0) return triangleCount;
  int kept = 0;
  for (int t = 0; t < triangleCount; ++t)
    if (triangles[t].v0 >= 0) triangles[kept++] = triangles[t];
  return kept;
}
